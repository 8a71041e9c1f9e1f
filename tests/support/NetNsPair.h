#pragma once
// Two network namespaces joined by a veth pair, made for one test and
// removed again: the measuring unit's side and the computer's side, with
// the fixed addresses of the instrument network (computer 192.168.0.44,
// unit 192.168.0.80, /24) unless a test chooses others before Create.
// Work runs inside a namespace on a dedicated thread (setns), so the test
// process itself and the host's interfaces stay untouched. Names are unique
// per process (jxt-<pid>-<n>-unit / -pc); the destructor always removes them,
// and Create first removes what a crashed earlier test run left behind.
#include <QString>
#include <QStringList>
#include <functional>
#include <thread>

namespace jx::testsupport {

class TNetNsPair {
public:
    TNetNsPair();
    ~TNetNsPair();
    TNetNsPair(const TNetNsPair&) = delete;
    TNetNsPair& operator=(const TNetNsPair&) = delete;

    // True when this process may create namespaces (runs as root).
    static bool CanCreate();
    // Creates both namespaces, the link and the addresses; False (with
    // Error) when the system does not allow it. Removes what it made on failure.
    // Returns only when a datagram has gone across the link both ways.
    bool Create();
    // True when Create made everything but the link did not carry: a fault of
    // this machine's kernel or load, never a reason to skip quietly.
    bool LinkFailed() const { return FLinkFailed; }
    void Remove();

    // Runs AWork on a thread that has entered the namespace and waits for
    // it; False when the namespace could not be entered (AWork did not run).
    static bool RunIn(const QString& ANs, const std::function<void()>& AWork);
    // Runs AWork on the calling thread inside the namespace and returns the
    // thread to its own namespace afterwards (for work that must stay on the
    // main thread, such as objects with timers). False when the namespace
    // could not be entered.
    static bool RunHere(const QString& ANs, const std::function<void()>& AWork);
    // Starts AWork on a thread inside the namespace; the caller joins it.
    static std::thread StartIn(const QString& ANs, std::function<void()> AWork);
    bool RunInUnit(const std::function<void()>& AWork) const { return RunIn(UnitNs, AWork); }
    bool RunInPc(const std::function<void()>& AWork) const { return RunIn(PcNs, AWork); }

    // Runs "ip" with the arguments; False with Error when it fails.
    bool Ip(const QStringList& AArgs);

    QString UnitNs, PcNs, UnitIf, PcIf, Error;
    QString UnitAddr = "192.168.0.80";
    QString PcAddr = "192.168.0.44";
    int PrefixLen = 24;
    // Further addresses ("a.b.c.d/len") of the two sides.
    QStringList ExtraUnitAddrs, ExtraPcAddrs;

private:
    static void RemoveStale();
    // Waits until a datagram goes across the link both ways.
    bool WaitUntilLinked(int ATimeOutMs);
    bool FCreated = false;
    bool FLinkFailed = false;
};

} // namespace jx::testsupport
