#include "tests/support/NetNsPair.h"

#include "tests/support/RunCommand.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace jx::testsupport {

namespace {
std::atomic<int> gCounter{0};
const char* const cNetNsDir = "/var/run/netns";

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TNetNsPair::TNetNsPair()
{
    const int n = gCounter++;
    const QString tag = QString::number(::getpid()) + "-" + QString::number(n);
    UnitNs = "jxt-" + tag + "-unit";
    PcNs = "jxt-" + tag + "-pc";
    // Interface names are limited to 15 characters; they live only inside
    // the new namespaces, so they cannot clash with the host's.
    const QString shortTag = QString::number(::getpid() % 100000) + "x" + QString::number(n % 100);
    UnitIf = "jxu" + shortTag;
    PcIf = "jxp" + shortTag;
}

TNetNsPair::~TNetNsPair() { Remove(); }

bool TNetNsPair::CanCreate() { return ::geteuid() == 0; }

void TNetNsPair::RemoveStale()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    static const QRegularExpression re("^jxt-(\\d+)-\\d+-(unit|pc)$");
    const QStringList names = QDir(cNetNsDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = re.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM)
            continue; // its test process still runs
        RunCommand("ip", {"netns", "del", name});
    }
}

bool TNetNsPair::Create()
{
    if (FCreated)
        return true;
    if (!CanCreate()) {
        Error = "not running as root";
        return false;
    }
    RemoveStale();
    FCreated = true;
    const QString len = "/" + QString::number(PrefixLen);
    bool ok = Ip({"netns", "add", UnitNs}) && Ip({"netns", "add", PcNs})
              && Ip({"-n", UnitNs, "link", "add", UnitIf, "type", "veth", "peer", "name", PcIf, "netns", PcNs})
              && Ip({"-n", UnitNs, "link", "set", "lo", "up"}) && Ip({"-n", PcNs, "link", "set", "lo", "up"})
              && Ip({"-n", UnitNs, "addr", "add", UnitAddr + len, "dev", UnitIf})
              && Ip({"-n", PcNs, "addr", "add", PcAddr + len, "dev", PcIf});
    for (const QString& a : ExtraUnitAddrs)
        ok = ok && Ip({"-n", UnitNs, "addr", "add", a, "dev", UnitIf});
    for (const QString& a : ExtraPcAddrs)
        ok = ok && Ip({"-n", PcNs, "addr", "add", a, "dev", PcIf});
    ok = ok && Ip({"-n", UnitNs, "link", "set", UnitIf, "up"}) && Ip({"-n", PcNs, "link", "set", PcIf, "up"});
    if (ok && !WaitUntilLinked(10000)) {
        FLinkFailed = true;
        ok = false;
    }
    if (!ok) {
        const QString err = Error;
        Remove();
        Error = err;
    }
    return ok;
}

namespace {
// A datagram socket bound to AAddr (any port) inside ANs; -1 when that fails.
int BoundUdpIn(const QString& ANs, const QString& AAddr)
{
    int fd = -1;
    TNetNsPair::RunIn(ANs, [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, AAddr.toLatin1().constData(), &a.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    });
    return fd;
}

// Sends to ATo's address every 10 ms until ATo has received one datagram.
bool FirstDatagramArrives(int AFrom, int ATo, int64_t ADeadlineMs)
{
    sockaddr_in dst{};
    socklen_t len = sizeof dst;
    if (::getsockname(ATo, reinterpret_cast<sockaddr*>(&dst), &len) != 0)
        return false;
    const char probe = 'p';
    while (SteadyMs() < ADeadlineMs) {
        ::sendto(AFrom, &probe, 1, 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
        pollfd p{ATo, POLLIN, 0};
        if (::poll(&p, 1, 10) == 1) {
            char c;
            if (::recv(ATo, &c, 1, 0) == 1)
                return true;
        }
    }
    return false;
}
} // namespace

bool TNetNsPair::WaitUntilLinked(int ATimeOutMs)
{
    // A veth link set up is not yet carrying: the kernel attaches its queue
    // when it sees the carrier, which it may put off under load, and drops
    // what is sent before. Without this wait a test's first packet (a ping,
    // a connect) can be lost to a busy machine.
    const int unit = BoundUdpIn(UnitNs, UnitAddr);
    const int pc = BoundUdpIn(PcNs, PcAddr);
    const int64_t deadline = SteadyMs() + ATimeOutMs;
    const int64_t start = SteadyMs();
    const bool ok = unit >= 0 && pc >= 0 && FirstDatagramArrives(pc, unit, deadline)
                    && FirstDatagramArrives(unit, pc, deadline);
    if (std::getenv("JX_NETNS_TRACE"))
        std::fprintf(stderr, "netns %s: linked after %lld ms\n", qPrintable(UnitNs), (long long)(SteadyMs() - start));
    if (unit >= 0)
        ::close(unit);
    if (pc >= 0)
        ::close(pc);
    if (!ok)
        Error = "the link between " + UnitNs + " and " + PcNs + " did not carry within "
                + QString::number(ATimeOutMs) + " ms";
    return ok;
}

void TNetNsPair::Remove()
{
    if (!FCreated)
        return;
    FCreated = false;
    // Deleting a namespace also deletes the veth pair inside it.
    for (const QString& ns : {UnitNs, PcNs})
        if (QFile::exists(QString(cNetNsDir) + "/" + ns))
            RunCommand("ip", {"netns", "del", ns});
}

namespace {
bool EnterNs(const QString& ANs)
{
    const int fd = ::open((QString(cNetNsDir) + "/" + ANs).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool TNetNsPair::RunIn(const QString& ANs, const std::function<void()>& AWork)
{
    bool entered = false;
    std::thread t([&] {
        entered = EnterNs(ANs);
        if (entered)
            AWork();
    });
    t.join();
    return entered;
}

bool TNetNsPair::RunHere(const QString& ANs, const std::function<void()>& AWork)
{
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0)
        return false;
    if (!EnterNs(ANs)) {
        ::close(home);
        return false;
    }
    AWork();
    // Sockets made inside stay in the namespace; the thread goes back.
    const bool back = ::setns(home, CLONE_NEWNET) == 0;
    ::close(home);
    if (!back)
        std::abort(); // the rest of the test run would talk to the wrong network
    return true;
}

std::thread TNetNsPair::StartIn(const QString& ANs, std::function<void()> AWork)
{
    return std::thread([ANs, work = std::move(AWork)] {
        if (EnterNs(ANs))
            work();
    });
}

bool TNetNsPair::Ip(const QStringList& AArgs)
{
    QString err;
    if (!RunCommand("ip", AArgs, &err)) {
        Error = "ip " + AArgs.join(' ') + ": " + err;
        return false;
    }
    return true;
}

} // namespace jx::testsupport
