#pragma once
// Two network namespaces joined by a veth pair, made for one test and
// removed again: the unit's side and the computer's side. Work runs in a
// namespace on a dedicated thread (setns), so the test process itself and
// the host's interfaces stay untouched.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace jx::bustest {

class TNetNsPair {
public:
    TNetNsPair()
    {
        static std::atomic<int> counter{0};
        const QString tag = QString::number(::getpid()) + "-" + QString::number(counter++);
        UnitNs = "jxt-" + tag + "-unit";
        PcNs = "jxt-" + tag + "-pc";
        const QString shortTag = QString::number(::getpid() % 100000) + QString::number(counter.load() % 10);
        UnitIf = "jxu" + shortTag;
        PcIf = "jxp" + shortTag;
    }
    ~TNetNsPair() { Remove(); }

    // Creates both namespaces and the link; False (with Error) when the
    // system does not allow it.
    bool Create()
    {
        FCreated = true;
        return Ip({"netns", "add", UnitNs}) && Ip({"netns", "add", PcNs})
               && Ip({"-n", UnitNs, "link", "add", UnitIf, "type", "veth", "peer", "name", PcIf, "netns", PcNs})
               && Ip({"-n", UnitNs, "link", "set", "lo", "up"}) && Ip({"-n", PcNs, "link", "set", "lo", "up"})
               && Ip({"-n", UnitNs, "addr", "add", UnitAddr + "/24", "dev", UnitIf})
               && Ip({"-n", UnitNs, "addr", "add", ForeignAddr + "/24", "dev", UnitIf})
               && Ip({"-n", PcNs, "addr", "add", PcAddr + "/24", "dev", PcIf})
               && Ip({"-n", PcNs, "addr", "add", PcAddr2 + "/16", "dev", PcIf})
               && Ip({"-n", UnitNs, "link", "set", UnitIf, "up"}) && Ip({"-n", PcNs, "link", "set", PcIf, "up"});
    }
    void Remove()
    {
        if (!FCreated)
            return;
        FCreated = false;
        QProcess::execute("ip", {"netns", "del", UnitNs});
        QProcess::execute("ip", {"netns", "del", PcNs});
    }
    // Runs AWork on a thread that has entered the namespace.
    static bool RunIn(const QString& ANs, const std::function<void()>& AWork)
    {
        bool entered = false;
        std::thread t([&] {
            const int fd = ::open(("/var/run/netns/" + ANs).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            entered = ::setns(fd, CLONE_NEWNET) == 0;
            ::close(fd);
            if (entered)
                AWork();
        });
        t.join();
        return entered;
    }
    bool Ip(const QStringList& AArgs)
    {
        QProcess p;
        p.start("ip", AArgs);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            Error = "ip " + AArgs.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }

    QString UnitNs, PcNs, UnitIf, PcIf, Error;
    QString UnitAddr = "10.231.0.80", ForeignAddr = "10.231.0.99", PcAddr = "10.231.0.44", PcAddr2 = "10.232.0.44";

private:
    bool FCreated = false;
};

} // namespace jx::bustest
