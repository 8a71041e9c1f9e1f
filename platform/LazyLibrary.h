#pragma once
// Shared libraries loaded by soname when the first caller needs them rather
// than linked: a program that never reaches the feature never maps them.
// One TLazyLibrary opens a set of libraries once (thread-safe)
// and lets its owner resolve a table of entries from them; the tables keep
// the types the libraries' headers declare (decltype), so no call loses its
// signature. NlLibrary, the document renderer's XSLT table and the capture
// monitor's pcap table are built on it.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

namespace jx::platform {

// Looks entries up in the libraries of one load attempt.
class TSymbolResolver {
public:
    // The function Name of the library at Index (in the order the sonames
    // were given) into Entry; Entry is null and the attempt fails when the
    // library has no such symbol.
    template <typename F>
    void Function(int Index, const char* Name, F& Entry)
    {
        Entry = reinterpret_cast<F>(Symbol(Index, Name, false));
    }
    // The address of the variable Name that the library exports (libxml2's
    // allocator hooks, for one) into Entry.
    template <typename T>
    void Data(int Index, const char* Name, T*& Entry)
    {
        Entry = static_cast<T*>(Symbol(Index, Name, true));
    }
    // True while every entry asked for so far was found.
    bool Complete() const { return FMissing.isEmpty(); }

private:
    friend class TLazyLibrary;
    void* Symbol(int Index, const char* Name, bool Data);

    std::vector<void*> FHandles;
    QString FMissing; // the first entry not found, with what it is
};

class TLazyLibrary {
public:
    // ErrorPrefix begins every error text ("Unable to load the netlink
    // library: "). Sonames point at the variables holding the names, read at
    // each attempt; a library that needs another comes after it, so that a
    // missing base library is the one named.
    TLazyLibrary(QString ErrorPrefix, std::initializer_list<const QString*> Sonames);
    TLazyLibrary(const TLazyLibrary&) = delete;
    TLazyLibrary& operator=(const TLazyLibrary&) = delete;

    // Opens every library and has Fill look the entries up into a fresh
    // table (Fill(TSymbolResolver&, TTable&)), once for the life of this
    // loader (a function-local static: once per process); the table is
    // copied to Table only when every entry was found, before Loaded turns
    // true, and is read-only after. False with Error (the prefix, then the
    // loader's reason or the missing entry) when a library or an entry is
    // missing; nothing stays loaded then and the next call tries again.
    template <typename TTable, typename FFill>
    bool Load(TTable& Table, QString* Error, FFill Fill)
    {
        return Open(Error, [&](TSymbolResolver& Resolver) {
            TTable Fresh;
            Fill(Resolver, Fresh);
            if (Resolver.Complete())
                Table = Fresh;
        });
    }
    // True once Load succeeded in this process.
    bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }

private:
    bool Open(QString* Error, const std::function<void(TSymbolResolver&)>& Resolve);
    bool Fail(QString* Error, const QString& Why) const;

    const QString FErrorPrefix;
    const std::vector<const QString*> FSonames;
    std::atomic<bool> FLoaded{false};
    QMutex FLoadLock;
};

} // namespace jx::platform
