#include "platform/NlLibrary.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <dlfcn.h>

namespace jx::platform {

QString TNlLibrary::CoreSoname = QStringLiteral("libnl-3.so.200");
QString TNlLibrary::RouteSoname = QStringLiteral("libnl-route-3.so.200");

namespace {

// Written once under the mutex, before Loaded turns true; read-only after.
TNlApi GApi;
std::atomic<bool> GLoaded{false};
QMutex GLoadLock;

QString DlText()
{
    const char* E = ::dlerror();
    return E ? QString::fromLocal8Bit(E) : QStringLiteral("unknown error");
}

bool LoadFailed(QString* Error, const QString& Why)
{
    if (Error)
        *Error = QStringLiteral("Unable to load the netlink library: ") + Why;
    return false;
}

// Resolves one entry from Handle; false (with Missing set) when it is not there.
template <typename F>
bool Resolve(void* Handle, const char* Name, F& Entry, QString& Missing)
{
    Entry = reinterpret_cast<F>(::dlsym(Handle, Name));
    if (!Entry && Missing.isEmpty())
        Missing = QString::fromLatin1(Name);
    return Entry != nullptr;
}

} // namespace

bool TNlLibrary::Load(QString* Error)
{
    if (GLoaded.load(std::memory_order_acquire))
        return true;
    QMutexLocker Lock(&GLoadLock);
    if (GLoaded.load(std::memory_order_relaxed))
        return true;
    // The route library needs the core one: the core first, so that a
    // missing core library is named as such.
    void* Core = ::dlopen(CoreSoname.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Core)
        return LoadFailed(Error, DlText());
    void* Route = ::dlopen(RouteSoname.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Route) {
        const QString Why = DlText();
        ::dlclose(Core);
        return LoadFailed(Error, Why);
    }
    TNlApi Api;
    QString Missing;
#define JX_NL_CORE(Name) Resolve(Core, #Name, Api.Name, Missing);
#define JX_NL_ROUTE(Name) Resolve(Route, #Name, Api.Name, Missing);
    JX_NL_CORE_FUNCTIONS(JX_NL_CORE)
    JX_NL_ROUTE_FUNCTIONS(JX_NL_ROUTE)
#undef JX_NL_CORE
#undef JX_NL_ROUTE
    if (!Missing.isEmpty()) {
        ::dlclose(Route);
        ::dlclose(Core);
        return LoadFailed(Error, QStringLiteral("%1 or %2 has no function %3").arg(CoreSoname, RouteSoname, Missing));
    }
    // Both stay loaded for the life of the process.
    GApi = Api;
    GLoaded.store(true, std::memory_order_release);
    return true;
}

bool TNlLibrary::Loaded() { return GLoaded.load(std::memory_order_acquire); }

const TNlApi& TNlLibrary::Api() { return GApi; }

} // namespace jx::platform
