/*
 * Sets up IPv4 on one adapter through libnl, or through NetworkManager where that manages the
 * device. A change first records a TNetSnapshot, stops the DHCP client recorded for the adapter
 * where one may be in the way, then clears and rebuilds addresses and routes; on failure it goes
 * through ApplySnapshot to bring the old state back. Connect must succeed before any other netlink
 * call, because it loads the library behind NlApi(). The pid file in StateDir is the state shared
 * between calls and between runs: ApplyDhcpTo writes it, and RecordedClient checks it before a
 * process is signalled.
 */
#include "platform/net/NetConfig.h"

#include "platform/NetAdapters.h"
#include "platform/NlLibrary.h"
#include "platform/net/NetManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <functional>
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace jx::platform {

QString TNetConfig::DhcpClientPath = QStringLiteral("/usr/sbin/dhcpcd");
// Used twice by ApplyDhcpTo: as dhcpcd's own --timeout and as the limit of the loop that waits for
// the lease.
int TNetConfig::DhcpTimeoutSeconds = 30;
QString TNetConfig::StateDir = QStringLiteral("/run/jx-netconfig");

namespace {

// Owns the socket for one operation. Hand it on by reference or pass Sock itself: a copy would
// free the same socket twice.
struct TNlSock {
    nl_sock* Sock = nullptr;
    ~TNlSock()
    {
        if (Sock)
            NlApi().nl_socket_free(Sock);
    }
};

// Owner of one libnl reference, released through Free at the end of the scope. Do not copy it, as
// both copies would release the same reference.
template <typename T, void (*Free)(T*)>
struct TNlPtr {
    T* P = nullptr;
    ~TNlPtr()
    {
        if (P)
            Free(P);
    }
    // Lets libnl fill P through an output argument, as in rtnl_link_get_kernel(..., &L). It does
    // not release an earlier P, so use it only on an empty holder.
    T** operator&() { return &P; }
    operator T*() const { return P; }
};

// The template argument Free must be a compile-time constant, which a function reached through
// NlApi() is not; hence these small wrappers.
void FreeCache(nl_cache* C) { NlApi().nl_cache_free(C); }
void FreeLink(rtnl_link* L) { NlApi().rtnl_link_put(L); }
void FreeAddr(rtnl_addr* A) { NlApi().rtnl_addr_put(A); }
void FreeRoute(rtnl_route* R) { NlApi().rtnl_route_put(R); }
void FreeNlAddr(nl_addr* A) { NlApi().nl_addr_put(A); }

using TCache = TNlPtr<nl_cache, FreeCache>;
using TLink = TNlPtr<rtnl_link, FreeLink>;
using TAddr = TNlPtr<rtnl_addr, FreeAddr>;
using TRoute = TNlPtr<rtnl_route, FreeRoute>;
using TNlAddr = TNlPtr<nl_addr, FreeNlAddr>;

// Always returns false, so that a failing function can set its message and leave in one return
// statement. Error may be null.
bool SetError(QString* Error, const QString& Text)
{
    if (Error)
        *Error = Text;
    return false;
}

QString NlText(int Code) { return QString::fromLocal8Bit(NlApi().nl_geterror(Code)); }

// Returns an empty text for null, for another family and for an address without exactly 4 bytes.
// ReadSetup relies on this: an absent gateway or preferred source simply becomes "".
QString Ip4Text(nl_addr* A)
{
    if (!A || NlApi().nl_addr_get_family(A) != AF_INET || NlApi().nl_addr_get_len(A) != 4)
        return {};
    char Buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, NlApi().nl_addr_get_binary_addr(A), Buf, sizeof Buf);
    return QString::fromLatin1(Buf);
}

QString MacText(nl_addr* A)
{
    return A ? LinkAddressText(static_cast<const uint8_t*>(NlApi().nl_addr_get_binary_addr(A)), NlApi().nl_addr_get_len(A)) : QString();
}

// An IPv4 nl_addr with a prefix length; nullptr when Text is no address.
nl_addr* MakeIp4(const QString& Text, int PrefixLen)
{
    in_addr In{};
    // inet_pton takes four decimal parts only, so short forms such as "10.1" give nullptr rather
    // than some other address.
    if (inet_pton(AF_INET, Text.toLatin1().constData(), &In) != 1)
        return nullptr;
    nl_addr* A = NlApi().nl_addr_build(AF_INET, &In, sizeof In);
    if (A)
        NlApi().nl_addr_set_prefixlen(A, PrefixLen);
    return A;
}

bool Connect(TNlSock& S, QString* Error)
{
    // Has to come first: nl_socket_alloc and everything after it are reached through the loaded
    // library.
    if (!TNlLibrary::Load(Error))
        return false;
    S.Sock = NlApi().nl_socket_alloc();
    if (!S.Sock)
        return SetError(Error, QStringLiteral("Unable to open a netlink socket"));
    // When this fails the socket stays in S, whose destructor frees it.
    const int Rc = NlApi().nl_connect(S.Sock, NETLINK_ROUTE);
    if (Rc < 0)
        return SetError(Error, QStringLiteral("Unable to connect to the kernel's routing netlink: ") + NlText(Rc));
    return true;
}

// The adapter must still be the one the caller listed.
bool CheckAdapter(nl_sock* Sock, int Index, const QString& MAC, QString& Name, QString* Error)
{
    TLink L;
    const int Rc = NlApi().rtnl_link_get_kernel(Sock, Index, nullptr, &L);
    if (Rc < 0 || !L)
        return SetError(Error, QStringLiteral("The network adapter %1 no longer exists").arg(Index));
    // Filled in before the MAC check because the message below needs it, so Name can be set even
    // when the result is false.
    Name = QString::fromLocal8Bit(NlApi().rtnl_link_get_name(L));
    QString M = MAC;
    // Both spellings of a MAC are accepted: "AA-BB-CC-00-11-22" becomes "AA:BB:CC:00:11:22" and
    // the comparison ignores case.
    M.replace(QLatin1Char('-'), QLatin1Char(':'));
    if (MacText(NlApi().rtnl_link_get_addr(L)).compare(M, Qt::CaseInsensitive) != 0)
        return SetError(Error, QStringLiteral("The network adapter %1 (%2) has changed: its MAC address is no longer %3")
                                   .arg(Index)
                                   .arg(Name, MAC));
    return true;
}

// Calls Fn for every IPv4 address of the adapter; Fn returns false to stop.
bool ForEachAddr4(nl_sock* Sock, int Index, QString* Error, const std::function<bool(rtnl_addr*)>& Fn)
{
    TCache Addrs;
    // The cache is a copy of the kernel's list taken at this moment. Fn may therefore delete
    // addresses in the kernel, as Clear does, without upsetting the walk.
    const int Rc = NlApi().rtnl_addr_alloc_cache(Sock, &Addrs);
    if (Rc < 0)
        return SetError(Error, QStringLiteral("Unable to read the addresses: ") + NlText(Rc));
    for (nl_object* O = NlApi().nl_cache_get_first(Addrs); O; O = NlApi().nl_cache_get_next(O)) {
        auto* A = reinterpret_cast<rtnl_addr*>(O);
        // Fn stands last so that it sees matching addresses only. A false result means either a
        // failed read or a stop by Fn; in the second case Fn has to set Error itself.
        if (NlApi().rtnl_addr_get_ifindex(A) == Index && NlApi().rtnl_addr_get_family(A) == AF_INET && !Fn(A))
            return false;
    }
    return true;
}

// The same for every IPv4 route of the main table through the adapter.
bool ForEachRoute4(nl_sock* Sock, int Index, QString* Error, const std::function<bool(rtnl_route*)>& Fn)
{
    TCache Routes;
    const int Rc = NlApi().rtnl_route_alloc_cache(Sock, AF_INET, 0, &Routes);
    if (Rc < 0)
        return SetError(Error, QStringLiteral("Unable to read the routes: ") + NlText(Rc));
    for (nl_object* O = NlApi().nl_cache_get_first(Routes); O; O = NlApi().nl_cache_get_next(O)) {
        auto* R = reinterpret_cast<rtnl_route*>(O);
        // The count is tested before hop 0 is read. A multipath route has more than one hop and is
        // passed over, so it is neither recorded in a snapshot nor removed by Clear.
        if (NlApi().rtnl_route_get_table(R) == RT_TABLE_MAIN && NlApi().rtnl_route_get_nnexthops(R) == 1
            && NlApi().rtnl_route_nh_get_ifindex(NlApi().rtnl_route_nexthop_n(R, 0)) == Index && !Fn(R))
            return false;
    }
    return true;
}

bool ReadSetup(nl_sock* Sock, int Index, TNetSnapshot& S, QString* Error)
{
    // Only these three fields are reset and filled; Index, MACAddress and Name belong to the
    // caller.
    S.Addresses.clear();
    S.Routes.clear();
    S.DHCP = false;
    return ForEachAddr4(Sock, Index, Error,
                        [&](rtnl_addr* A) {
                            const QString Text = Ip4Text(NlApi().rtnl_addr_get_local(A));
                            if (!Text.isEmpty()) {
                                S.Addresses.append({Text, NlApi().rtnl_addr_get_prefixlen(A)});
                                // The kernel marks an address without a limited lifetime as
                                // permanent. One without that flag will expire, which is taken as
                                // the sign of a lease; a single such address is enough to set
                                // DHCP.
                                if (!(unsigned(NlApi().rtnl_addr_get_flags(A)) & IFA_F_PERMANENT))
                                    S.DHCP = true;
                            }
                            return true;
                        })
           && ForEachRoute4(Sock, Index, Error, [&](rtnl_route* R) {
                  rtnl_nexthop* Nh = NlApi().rtnl_route_nexthop_n(R, 0);
                  TNetRoute4 T;
                  nl_addr* Dst = NlApi().rtnl_route_get_dst(R);
                  T.Dst = Dst && NlApi().nl_addr_get_len(Dst) == 4 ? Ip4Text(Dst) : QStringLiteral("0.0.0.0");
                  T.DstLen = Dst ? int(NlApi().nl_addr_get_prefixlen(Dst)) : 0;
                  T.Gateway = Ip4Text(NlApi().rtnl_route_nh_get_gateway(Nh));
                  T.PrefSrc = Ip4Text(NlApi().rtnl_route_get_pref_src(R));
                  // Metric, scope and protocol are kept as well, so that Build can recreate the
                  // route as it was and ApplyManual can recognise the kernel's own routes.
                  T.Metric = NlApi().rtnl_route_get_priority(R);
                  T.Scope = NlApi().rtnl_route_get_scope(R);
                  T.Protocol = NlApi().rtnl_route_get_protocol(R);
                  S.Routes.append(T);
                  return true;
              });
}

// Highest metric of the IPv4 default routes of the main table (-1 when none).
int64_t HighestDefaultMetric(nl_sock* Sock)
{
    // Looks at the default routes of all adapters, not just one. A failed read gives -1 too, the
    // same as no default route.
    TCache Routes;
    if (NlApi().rtnl_route_alloc_cache(Sock, AF_INET, 0, &Routes) < 0)
        return -1;
    // 64 bits wide, so that -1 stays apart from every 32-bit metric. With default routes of metric
    // 100 and 600 the result is 600.
    int64_t Max = -1;
    for (nl_object* O = NlApi().nl_cache_get_first(Routes); O; O = NlApi().nl_cache_get_next(O)) {
        auto* R = reinterpret_cast<rtnl_route*>(O);
        nl_addr* Dst = NlApi().rtnl_route_get_dst(R);
        if (NlApi().rtnl_route_get_table(R) == RT_TABLE_MAIN && NlApi().rtnl_route_get_type(R) == RTN_UNICAST
            && (!Dst || NlApi().nl_addr_get_prefixlen(Dst) == 0))
            Max = std::max<int64_t>(Max, NlApi().rtnl_route_get_priority(R));
    }
    return Max;
}

bool AddAddress(nl_sock* Sock, int Index, const QString& Name, const TNetAddr4& A, QString* Error)
{
    TNlAddr Local;
    Local.P = MakeIp4(A.Address, A.PrefixLen);
    if (!Local)
        return SetError(Error, QStringLiteral("\"%1\" is no IPv4 address").arg(A.Address));
    TAddr R;
    R.P = NlApi().rtnl_addr_alloc();
    NlApi().rtnl_addr_set_ifindex(R, Index);
    NlApi().rtnl_addr_set_family(R, AF_INET);
    NlApi().rtnl_addr_set_local(R, Local);
    NlApi().rtnl_addr_set_prefixlen(R, A.PrefixLen);
    const int Rc = NlApi().rtnl_addr_add(Sock, R, 0);
    // libnl returns negated error codes. An address that is already there counts as added, since
    // the wanted state is reached.
    if (Rc < 0 && Rc != -NLE_EXIST)
        return SetError(Error, QStringLiteral("Unable to add the address %1/%2 to %3: %4")
                                   .arg(A.Address)
                                   .arg(A.PrefixLen)
                                   .arg(Name, NlText(Rc)));
    return true;
}

bool AddRoute(nl_sock* Sock, int Index, const QString& Name, const TNetRoute4& T, QString* Error)
{
    TRoute R;
    R.P = NlApi().rtnl_route_alloc();
    NlApi().rtnl_route_set_family(R, AF_INET);
    NlApi().rtnl_route_set_table(R, RT_TABLE_MAIN);
    NlApi().rtnl_route_set_type(R, RTN_UNICAST);
    // Scope and protocol come from T, so a restored route keeps its origin, while a new one
    // carries what ApplyStatic chose.
    NlApi().rtnl_route_set_scope(R, uint8_t(T.Scope));
    NlApi().rtnl_route_set_protocol(R, uint8_t(T.Protocol));
    NlApi().rtnl_route_set_priority(R, T.Metric);
    TNlAddr Dst;
    Dst.P = MakeIp4(T.Dst, T.DstLen);
    if (!Dst)
        return SetError(Error, QStringLiteral("\"%1\" is no IPv4 address").arg(T.Dst));
    NlApi().rtnl_route_set_dst(R, Dst);
    // The kernel accepts a preferred source only if it is a local address, one more reason why
    // Build adds the addresses first. A text that does not parse leaves the route without one.
    if (!T.PrefSrc.isEmpty()) {
        TNlAddr Src;
        Src.P = MakeIp4(T.PrefSrc, 32);
        if (Src)
            NlApi().rtnl_route_set_pref_src(R, Src);
    }
    rtnl_nexthop* Nh = NlApi().rtnl_route_nh_alloc();
    NlApi().rtnl_route_nh_set_ifindex(Nh, Index);
    if (!T.Gateway.isEmpty()) {
        TNlAddr Gw;
        Gw.P = MakeIp4(T.Gateway, 32);
        if (!Gw) {
            // Until rtnl_route_add_nexthop has taken the hop over, nothing else frees it, so this
            // early return must do so.
            NlApi().rtnl_route_nh_free(Nh);
            return SetError(Error, QStringLiteral("\"%1\" is no IPv4 address").arg(T.Gateway));
        }
        NlApi().rtnl_route_nh_set_gateway(Nh, Gw);
    }
    NlApi().rtnl_route_add_nexthop(R, Nh); // the route owns it now
    const int Rc = NlApi().rtnl_route_add(Sock, R, NLM_F_CREATE);
    // An existing route counts as success. When a snapshot is rebuilt, the prefix routes the
    // kernel made along with the addresses are met here again.
    if (Rc < 0 && Rc != -NLE_EXIST)
        return SetError(Error, QStringLiteral("Unable to add the route %1/%2%3 through %4: %5")
                                   .arg(T.Dst)
                                   .arg(T.DstLen)
                                   .arg(T.Gateway.isEmpty() ? QString() : QStringLiteral(" via ") + T.Gateway, Name,
                                        NlText(Rc)));
    return true;
}

// Removes every IPv4 address and every remaining IPv4 route of the adapter.
bool Clear(nl_sock* Sock, int Index, const QString& Name, QString* Error)
{
    // The order matters: the kernel drops an address's prefix route together with the address, and
    // the route list is read only after that. The second walk thus handles just what is left. A
    // failed first walk skips it.
    return ForEachAddr4(Sock, Index, Error,
                        [&](rtnl_addr* A) {
                            const int Rc = NlApi().rtnl_addr_delete(Sock, A, 0);
                            // Secondary addresses vanish with their primary one.
                            if (Rc < 0 && Rc != -NLE_NOADDR && Rc != -NLE_OBJ_NOTFOUND && Rc != -NLE_NODEV)
                                return SetError(Error, QStringLiteral("Unable to remove the address %1 from %2: %3")
                                                           .arg(Ip4Text(NlApi().rtnl_addr_get_local(A)), Name, NlText(Rc)));
                            return true;
                        })
           && ForEachRoute4(Sock, Index, Error, [&](rtnl_route* R) {
                  const int Rc = NlApi().rtnl_route_delete(Sock, R, 0);
                  // These codes mean that the route has gone already, which is the result wanted.
                  if (Rc < 0 && Rc != -NLE_OBJ_NOTFOUND && Rc != -NLE_NOADDR)
                      return SetError(Error,
                                      QStringLiteral("Unable to remove a route through %1: %2").arg(Name, NlText(Rc)));
                  return true;
              });
}

// Addresses first (the kernel makes their prefix routes), then the routes
// on the link, then those through gateways.
bool Build(nl_sock* Sock, int Index, const QString& Name, const QList<TNetAddr4>& Addresses,
           const QList<TNetRoute4>& Routes, QString* Error)
{
    for (const TNetAddr4& A : Addresses)
        if (!AddAddress(Sock, Index, Name, A, Error))
            return false;
    for (int Pass = 0; Pass < 2; ++Pass)
        for (const TNetRoute4& T : Routes)
            if (T.Gateway.isEmpty() == (Pass == 0) && !AddRoute(Sock, Index, Name, T, Error))
                return false;
    return true;
}

QString& AppendRollback(QString& Text, bool Ok, const QString& Why)
{
    Text += Ok ? QStringLiteral("; the previous settings were restored")
               : QStringLiteral("; restoring the previous settings failed too: ") + Why;
    return Text;
}

QString PidFileOf(int Index, const QString& MAC)
{
    // Separators and case are dropped, so both spellings of a MAC lead to the same file: index 3
    // with AA-BB-CC-00-11-22 gives dhcp-3-aabbccddeeff style names, here dhcp-3-aabbcc001122.pid.
    QString M = MAC;
    M.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return TNetConfig::StateDir + QStringLiteral("/dhcp-%1-%2.pid").arg(Index).arg(M.toLower());
}

ino_t NsInode(const QString& Link)
{
    // stat follows the /proc link to the namespace itself, so two processes share a namespace when
    // the numbers match. 0 stands for a failed lookup.
    struct stat St{};
    return ::stat(Link.toLocal8Bit().constData(), &St) == 0 ? St.st_ino : 0;
}

// The recorded client, when it still runs the DHCP client's program and lives in the calling thread's network namespace.
int RecordedClient(int Index, const QString& MAC)
{
    QFile F(PidFileOf(Index, MAC));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const int Pid = F.readAll().trimmed().toInt();
    // Text that is no number reads as 0. Such values must not reach kill, where 0 means the
    // caller's whole process group and -1 nearly every process; 1 is init.
    if (Pid <= 1)
        return 0;
    const QString Proc = QStringLiteral("/proc/%1").arg(Pid);
    // dhcpcd renames its command line, so its program file tells.
    if (QFileInfo(Proc + QStringLiteral("/exe")).symLinkTarget() != QFileInfo(TNetConfig::DhcpClientPath).canonicalFilePath())
        return 0;
    // Network namespaces belong to threads, so the calling thread is asked, not the process. The
    // test for 0 keeps two failed lookups from passing as equal.
    const ino_t Mine = NsInode(QStringLiteral("/proc/thread-self/ns/net"));
    if (Mine == 0 || NsInode(Proc + QStringLiteral("/ns/net")) != Mine)
        return 0;
    return Pid;
}

// True when the process has gone (reaped when it is our child).
bool Gone(int Pid)
{
    int Status = 0;
    // Must come before the kill test: a child that has ended but is not reaped still exists for
    // kill. For a process that is not our child waitpid fails, and kill decides.
    if (::waitpid(Pid, &Status, WNOHANG) == Pid)
        return true;
    // Signal 0 only probes. EPERM would mean that the process exists, so ESRCH alone counts as
    // gone. That also holds for a child reaped by an earlier call.
    return ::kill(Pid, 0) != 0 && errno == ESRCH;
}

void Stop(int Pid)
{
    ::kill(Pid, SIGTERM);
    // Gives the client up to 100 x 50 ms = 5 s to end by itself; after SIGKILL there are another 2
    // s to see it go and to reap it.
    for (int i = 0; i < 100 && !Gone(Pid); ++i)
        QThread::msleep(50);
    if (!Gone(Pid)) {
        ::kill(Pid, SIGKILL);
        for (int i = 0; i < 40 && !Gone(Pid); ++i)
            QThread::msleep(50);
    }
}

QString LastLines(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    QStringList L = QString::fromLocal8Bit(F.readAll()).trimmed().split(QLatin1Char('\n'));
    // At most three lines: of 5 lines mid(2) keeps the last three, while for 2 lines the start is
    // max(0, -1) = 0 and both stay.
    return L.mid(std::max<qsizetype>(0, L.size() - 3)).join(QStringLiteral(" / "));
}

// Starts dhcpcd for this interface only, IPv4 only, in the foreground of a
// session of its own and in a mount namespace of its own, where its run and
// lease folders are empty and private: it can neither reach another dhcpcd
// (of the host or another network namespace) through their control sockets
// nor take over their leases. It touches neither the resolver nor the host
// name. Waits until the lease is on the adapter, or until *Cancel.
bool ApplyDhcpTo(nl_sock* Sock, int Index, const QString& MAC, const QString& Name, QString* Error,
                 const std::atomic<bool>* Cancel = nullptr)
{
    // Must precede the wait below: with the old addresses gone, an expiring address found by
    // ReadSetup comes from the new lease and not from an earlier one.
    if (!Clear(Sock, Index, Name, Error))
        return false;
    if (!QFile::exists(TNetConfig::DhcpClientPath))
        return SetError(Error, QStringLiteral("The DHCP client %1 is not installed").arg(TNetConfig::DhcpClientPath));
    QDir().mkpath(TNetConfig::StateDir);
    // The child mounts over these two folders, and a mount needs an existing target.
    for (const char* D : {"/run/dhcpcd", "/var/lib/dhcpcd"})
        QDir().mkpath(QString::fromLatin1(D));
    // --nobackground keeps the client in the forked process, so the recorded pid stays right.
    // --noipv4ll stops a fallback to a self-assigned link-local address, and /dev/null as
    // configuration keeps the host's dhcpcd settings out.
    const QStringList Args = {TNetConfig::DhcpClientPath,
                              QStringLiteral("--nobackground"),
                              QStringLiteral("--ipv4only"),
                              QStringLiteral("--noipv4ll"),
                              QStringLiteral("--noarp"),
                              QStringLiteral("--config"),
                              QStringLiteral("/dev/null"),
                              QStringLiteral("--timeout"),
                              QString::number(TNetConfig::DhcpTimeoutSeconds),
                              QStringLiteral("--nohook"),
                              QStringLiteral("resolv.conf"),
                              QStringLiteral("--nohook"),
                              QStringLiteral("hostname"),
                              QStringLiteral("--nohook"),
                              QStringLiteral("timesyncd.conf"),
                              QStringLiteral("--nohook"),
                              QStringLiteral("ntp.conf"),
                              QStringLiteral("--nohook"),
                              QStringLiteral("wpa_supplicant"),
                              Name};
    // Built before the fork, since allocating memory is not allowed in the child. Argv points into
    // Store, which must stay alive and unchanged until the child has called execv.
    std::vector<QByteArray> Store;
    for (const QString& A : Args)
        Store.push_back(A.toLocal8Bit());
    std::vector<char*> Argv;
    for (QByteArray& B : Store)
        Argv.push_back(B.data());
    // execv finds the end of the arguments by this null pointer.
    Argv.push_back(nullptr);
    const QString LogPath = PidFileOf(Index, MAC).replace(QStringLiteral(".pid"), QStringLiteral(".log"));
    // Truncated at each start, so LastLines reports this run only. O_CLOEXEC closes the descriptor
    // at exec, but the copies dup2 makes on 1 and 2 do not inherit that flag and stay open.
    const int Log = ::open(LogPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t Pid = ::fork();
    if (Pid < 0) {
        ::close(Log);
        ::close(Null);
        return SetError(Error, QStringLiteral("Unable to start the DHCP client: ") + QString::fromLocal8Bit(strerror(errno)));
    }
    if (Pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setsid();
        if (Null >= 0)
            ::dup2(Null, 0);
        if (Log >= 0) {
            ::dup2(Log, 1);
            ::dup2(Log, 2);
        }
        // The mount tree is made private before the tmpfs mounts; otherwise, on a shared tree,
        // they would spread to the host and hide the folders of its own dhcpcd.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", "/run/dhcpcd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0
            || ::mount("tmpfs", "/var/lib/dhcpcd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            // The message lands in the log, so the parent's loop sees the child gone and returns
            // this line as the reason through LastLines.
            static const char Msg[] = "cannot make a private mount namespace\n";
            (void)!::write(2, Msg, sizeof Msg - 1);
            ::_exit(126);
        }
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(Log);
    ::close(Null);
    {
        // exec keeps the process id, so the number from fork is the client's. The file lets
        // StopDhcp find the client later, even from another run of the program.
        QFile F(PidFileOf(Index, MAC));
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            F.write(QByteArray::number(Pid) + '\n');
    }
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < qint64(TNetConfig::DhcpTimeoutSeconds) * 1000) {
        // Looked at in each round, so a client that fails at once is reported within about 100 ms
        // instead of after the full timeout.
        if (Gone(Pid)) {
            QFile::remove(PidFileOf(Index, MAC));
            return SetError(Error, QStringLiteral("The DHCP client ended without a lease: ") + LastLines(LogPath));
        }
        TNetSnapshot S;
        // A failed read is not an error here; the next round tries again. On success the client
        // keeps running, as it has to renew the lease, and its pid file stays.
        if (ReadSetup(Sock, Index, S, nullptr) && S.DHCP)
            return true;
        // Tested after the lease, so a lease that is already there wins over a cancel. The client
        // is stopped here, while putting the old settings back is left to ApplyDhcp.
        if (Cancel && Cancel->load()) {
            Stop(Pid);
            QFile::remove(PidFileOf(Index, MAC));
            return SetError(Error, QStringLiteral("The wait for a DHCP lease was cancelled"));
        }
        QThread::msleep(100);
    }
    Stop(Pid);
    QFile::remove(PidFileOf(Index, MAC));
    return SetError(Error, QStringLiteral("No DHCP lease within %1 s: %2").arg(TNetConfig::DhcpTimeoutSeconds).arg(LastLines(LogPath)));
}

} // namespace

int MaskToPrefix(const QString& Mask)
{
    in_addr In{};
    if (inet_pton(AF_INET, Mask.toLatin1().constData(), &In) != 1)
        return -1;
    const uint32_t M = ntohl(In.s_addr);
    // Zero is handled apart, here and in the next line: __builtin_ctz(0) and a shift of a 32-bit
    // value by 32 are both undefined.
    const int Len = M == 0 ? 0 : 32 - __builtin_ctz(M);
    const uint32_t Expect = Len == 0 ? 0 : ~uint32_t(0) << (32 - Len);
    return M == Expect ? Len : -1;
}

bool CanChangeNetConfig()
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("CapEff:")) {
            // The line holds the effective capabilities as a hexadecimal bit mask after the 7
            // characters of "CapEff:". Bit 12 is tested, so a mask of 0x1000 gives true and 0x0fff
            // gives false.
            const unsigned long long Caps = Line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (Caps >> 12) & 1; // CAP_NET_ADMIN
        }
    return false;
}

bool TNetSnapshot::SameSetup(const TNetSnapshot& O) const
{
    // Both helpers take the list by value and sort that copy, so neither snapshot changes. Index,
    // MAC and name play no part in the comparison.
    auto Sorted = [](auto L) {
        std::sort(L.begin(), L.end(), [](const auto& X, const auto& Y) {
            return std::tie(X.Address, X.PrefixLen) < std::tie(Y.Address, Y.PrefixLen);
        });
        return L;
    };
    auto SortedR = [](QList<TNetRoute4> L) {
        std::sort(L.begin(), L.end(), [](const TNetRoute4& X, const TNetRoute4& Y) {
            return std::tie(X.Dst, X.DstLen, X.Gateway, X.Metric) < std::tie(Y.Dst, Y.DstLen, Y.Gateway, Y.Metric);
        });
        return L;
    };
    return DHCP == O.DHCP && Sorted(Addresses) == Sorted(O.Addresses) && SortedR(Routes) == SortedR(O.Routes);
}

bool TNetConfig::TakeSnapshot(int Index, const QString& MAC, TNetSnapshot& S, QString* Error)
{
    TNlSock Sock;
    if (!Connect(Sock, Error))
        return false;
    QString Name;
    if (!CheckAdapter(Sock.Sock, Index, MAC, Name, Error))
        return false;
    S.Index = Index;
    S.MACAddress = MAC;
    S.Name = Name;
    // On failure S may be partly filled, so use it only after a true result.
    if (!ReadSetup(Sock.Sock, Index, S, Error))
        return false;
    // Where NetworkManager manages the adapter, its connection tells.
    const QString Device = TNetworkManager::FindDevice(Index, MAC);
    // This overrides the guess from the address flags. If the method cannot be read, the guess
    // stays.
    if (!Device.isEmpty()) {
        const QString Method = TNetworkManager::Method(Device);
        if (!Method.isEmpty())
            S.DHCP = Method == QLatin1String("auto");
    }
    return true;
}

bool TNetConfig::ApplyStatic(int Index, const QString& MAC, const TStaticIp4& Cfg, QString* Error)
{
    // All input is checked before anything is touched, so a bad mask, address or gateway leaves
    // the adapter as it was and needs no rollback.
    const int Prefix = MaskToPrefix(Cfg.Mask);
    if (Prefix < 0)
        return SetError(Error, QStringLiteral("\"%1\" is no subnet mask").arg(Cfg.Mask));
    in_addr Tmp{};
    if (inet_pton(AF_INET, Cfg.Address.toLatin1().constData(), &Tmp) != 1)
        return SetError(Error, QStringLiteral("\"%1\" is no IPv4 address").arg(Cfg.Address));
    if (!Cfg.Gateway.isEmpty() && inet_pton(AF_INET, Cfg.Gateway.toLatin1().constData(), &Tmp) != 1)
        return SetError(Error, QStringLiteral("\"%1\" is no IPv4 address").arg(Cfg.Gateway));

    TNetSnapshot Before;
    if (!TakeSnapshot(Index, MAC, Before, Error))
        return false;
    TNlSock Sock;
    if (!Connect(Sock, Error))
        return false;
    // Read before the old set-up is taken down, so the adapter's own default route counts too.
    const int64_t Highest = HighestDefaultMetric(Sock.Sock);
    // A client left running could put its leased address back beside the static one.
    StopDhcp(Index, MAC);

    QList<TNetRoute4> Routes;
    if (!Cfg.Gateway.isEmpty()) {
        TNetRoute4 Gw;
        Gw.Dst = QStringLiteral("0.0.0.0");
        Gw.Gateway = Cfg.Gateway;
        // With a highest metric of 100 the new route gets 101; with no default route -1 + 1 gives
        // 0. The sum is made in 64 bits and capped, so it cannot wrap round to 0, the most
        // preferred metric.
        Gw.Metric = uint32_t(std::min<int64_t>(Highest + 1, UINT32_MAX));
        Gw.Scope = RT_SCOPE_UNIVERSE;
        Gw.Protocol = RTPROT_STATIC;
        Routes.append(Gw);
    }
    QString Why;
    const QString Device = TNetworkManager::FindDevice(Index, MAC);
    if (!Device.isEmpty()) {
        if (TNetworkManager::ApplyManual(Device, {{Cfg.Address, Prefix}}, Routes, &Why))
            return true;
    } else if (Clear(Sock.Sock, Index, Before.Name, &Why)
               && Build(Sock.Sock, Index, Before.Name, {{Cfg.Address, Prefix}}, Routes, &Why))
        return true;
    QString Back;
    // Why keeps the first failure while Back collects that of the restore, so the final message
    // can name both.
    const bool Restored = ApplySnapshot(Before, &Back);
    return SetError(Error, AppendRollback(Why, Restored, Back));
}

bool TNetConfig::ApplyDhcp(int Index, const QString& MAC, QString* Error, const std::atomic<bool>* Cancel)
{
    TNetSnapshot Before;
    if (!TakeSnapshot(Index, MAC, Before, Error))
        return false;
    QString Why;
    const QString Device = TNetworkManager::FindDevice(Index, MAC);
    if (!Device.isEmpty()) {
        // NetworkManager does the leasing here: success means that it accepted the change, not
        // that an address has arrived. Cancel has no effect on this path.
        if (TNetworkManager::ApplyAuto(Device, &Why))
            return true;
        QString Back;
        const bool Restored = ApplySnapshot(Before, &Back);
        return SetError(Error, AppendRollback(Why, Restored, Back));
    }
    TNlSock Sock;
    if (!Connect(Sock, Error))
        return false;
    // The old client has to go before the new one starts, because both would use the same pid file
    // and work on the same adapter.
    StopDhcp(Index, MAC);
    if (ApplyDhcpTo(Sock.Sock, Index, MAC, Before.Name, &Why, Cancel))
        return true;
    QString Back;
    const bool Restored = ApplySnapshot(Before, &Back);
    return SetError(Error, AppendRollback(Why, Restored, Back));
}

bool TNetConfig::ApplySnapshot(const TNetSnapshot& S, QString* Error)
{
    // Serves two ends: it refuses an adapter whose index and MAC no longer match, and it keeps the
    // present state for the fallback below.
    TNetSnapshot Now;
    if (!TakeSnapshot(S.Index, S.MACAddress, Now, Error))
        return false;
    const QString Device = TNetworkManager::FindDevice(S.Index, S.MACAddress);
    if (!Device.isEmpty())
        return S.DHCP ? TNetworkManager::ApplyAuto(Device, Error)
                      : TNetworkManager::ApplyManual(Device, S.Addresses, S.Routes, Error);
    if (S.DHCP) {
        if (Now.DHCP)
            return true; // still leased
        TNlSock Sock;
        // No Cancel is passed on. ApplyDhcp comes here after a cancelled wait, and the flag, still
        // set, would end this wait as well.
        return Connect(Sock, Error) && ApplyDhcpTo(Sock.Sock, S.Index, S.MACAddress, S.Name, Error);
    }
    StopDhcp(S.Index, S.MACAddress);
    TNlSock Sock;
    if (!Connect(Sock, Error))
        return false;
    QString Why;
    if (Clear(Sock.Sock, S.Index, S.Name, &Why) && Build(Sock.Sock, S.Index, S.Name, S.Addresses, S.Routes, &Why))
        return true;
    // Back to what was there before this call (unless that is what failed).
    QString Back;
    bool Restored = false;
    // If the present state already equals S, building it again would only repeat what has just
    // failed, so no second attempt is made.
    if (!Now.SameSetup(S) && Clear(Sock.Sock, S.Index, S.Name, &Back))
        Restored = Build(Sock.Sock, S.Index, S.Name, Now.Addresses, Now.Routes, &Back);
    return SetError(Error, AppendRollback(Why, Restored, Back));
}

void TNetConfig::StopDhcp(int Index, const QString& MAC)
{
    if (const int Pid = RecordedClient(Index, MAC))
        Stop(Pid);
    // Removed even when no client matched: the record is then stale, and its number may by now
    // belong to another process.
    QFile::remove(PidFileOf(Index, MAC));
}

int TNetConfig::DhcpClientPid(int Index, const QString& MAC)
{
    return RecordedClient(Index, MAC);
}

} // namespace jx::platform
