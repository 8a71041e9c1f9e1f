/*
 * Opens a set of shared libraries on first use and lets the caller's Resolve fetch symbols from
 * them. Open either succeeds as a whole or closes what it had opened, so a later call can try
 * again.
 */
#include "platform/LazyLibrary.h"

#include <QMutexLocker>
#include <dlfcn.h>

namespace jx::platform {

namespace {

QString DlText()
{
    const char* E = ::dlerror();
    return E ? QString::fromLocal8Bit(E) : QStringLiteral("unknown error");
}

} // namespace

void* TSymbolResolver::Symbol(int Index, const char* Name, bool Data)
{
    void* Address = Index >= 0 && size_t(Index) < FHandles.size() ? ::dlsym(FHandles[size_t(Index)], Name) : nullptr;
    // Only the first missing name is kept, for the message in Open.
    if (!Address && FMissing.isEmpty())
        FMissing = (Data ? QStringLiteral("variable ") : QStringLiteral("function ")) + QString::fromLatin1(Name);
    return Address;
}

TLazyLibrary::TLazyLibrary(QString ErrorPrefix, std::initializer_list<const QString*> Sonames)
    : FErrorPrefix(std::move(ErrorPrefix))
    , FSonames(Sonames)
{
}

bool TLazyLibrary::Fail(QString* Error, const QString& Why) const
{
    if (Error)
        *Error = FErrorPrefix + Why;
    return false;
}

bool TLazyLibrary::Open(QString* Error, const std::function<void(TSymbolResolver&)>& Resolve)
{
    // Pairs with the release store at the end: a thread that sees true also sees what Resolve
    // stored.
    if (FLoaded.load(std::memory_order_acquire))
        return true;
    QMutexLocker Lock(&FLoadLock);
    // Another thread may have finished loading while this one waited for the lock.
    if (FLoaded.load(std::memory_order_relaxed))
        return true;
    TSymbolResolver Resolver;
    auto CloseAll = [&] {
        for (auto H = Resolver.FHandles.rbegin(); H != Resolver.FHandles.rend(); ++H)
            ::dlclose(*H);
    };
    QStringList Names;
    for (const QString* Soname : FSonames) {
        Names << *Soname;
        void* Handle = ::dlopen(Soname->toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            // Fetched before CloseAll, because dlclose can change the text dlerror gives.
            const QString Why = DlText();
            CloseAll();
            return Fail(Error, Why);
        }
        Resolver.FHandles.push_back(Handle);
    }
    Resolve(Resolver);
    if (!Resolver.Complete()) {
        CloseAll();
        return Fail(Error, QStringLiteral("%1 has no %2").arg(Names.join(QStringLiteral(" or ")), Resolver.FMissing));
    }
    // The libraries stay loaded for the life of the process.
    FLoaded.store(true, std::memory_order_release);
    return true;
}

} // namespace jx::platform
