#include "bus/NetWorkTools.h"

#include "bus/SocketTools.h"
#include "foundation/WinTools.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::bus {

void GetIPFromHostName(const QByteArray& HostName, uint8_t Addr[4])
{
    std::memset(Addr, 0, 4);
    const QByteArray name = HostName.trimmed();
    if (name.isEmpty())
        return;
    in_addr a{};
    if (::inet_pton(AF_INET, name.constData(), &a) == 1) {
        std::memcpy(Addr, &a, 4);
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &res) != 0 || !res)
        return;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            std::memcpy(Addr, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, 4);
            break;
        }
    }
    ::freeaddrinfo(res);
}

namespace {

uint16_t Checksum(const void* Data, size_t Len)
{
    const auto* b = static_cast<const uint8_t*>(Data);
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < Len; i += 2)
        sum += uint32_t(b[i] << 8 | b[i + 1]);
    if (Len & 1)
        sum += uint32_t(b[Len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}


} // namespace

bool IsEchoReplyFor(const uint8_t* ABuf, size_t ALen, bool AWithIPHeader, uint16_t ASeq, uint16_t AIdent)
{
    const uint8_t* icmp = ABuf;
    size_t len = ALen;
    if (AWithIPHeader) {
        // Raw sockets deliver the IP header too.
        if (len < 1)
            return false;
        const size_t ihl = size_t(ABuf[0] & 0x0F) * 4;
        if (len < ihl + sizeof(icmphdr))
            return false;
        icmp += ihl;
        len -= ihl;
    }
    if (len < sizeof(icmphdr))
        return false;
    icmphdr rep;
    std::memcpy(&rep, icmp, sizeof rep);
    if (rep.type != ICMP_ECHOREPLY)
        return false;
    // The kernel rewrites the identifier of datagram sockets; the sequence number identifies
    // our request.
    if (ntohs(rep.un.echo.sequence) != ASeq)
        return false;
    return !AWithIPHeader || ntohs(rep.un.echo.id) == AIdent;
}

bool PingHost(const QByteArray& Address, uint32_t TimeOutMs)
{
    uint8_t raw[4];
    GetIPFromHostName(Address, raw);
    if (raw[0] == 0 && raw[1] == 0 && raw[2] == 0 && raw[3] == 0)
        return false;
    bool isRaw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        // Datagram ICMP sockets need net.ipv4.ping_group_range; a privileged
        // process may use a raw socket instead.
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        isRaw = fd >= 0;
    }
    if (fd < 0) {
        jx::foundation::DbgLog(3, nullptr, "PingHost: no ICMP socket permitted (net.ipv4.ping_group_range)\r\n");
        return false;
    }
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    std::memcpy(&dst.sin_addr, raw, 4);
    const uint16_t ident = uint16_t(::getpid() ^ reinterpret_cast<uintptr_t>(&dst));
    static std::atomic<uint16_t> seqCounter{1};
    const uint16_t seq = seqCounter.fetch_add(1);
    icmphdr req{};
    req.type = ICMP_ECHO;
    req.code = 0;
    req.un.echo.id = htons(ident);
    req.un.echo.sequence = htons(seq);
    req.checksum = 0;
    req.checksum = Checksum(&req, sizeof req);
    bool ok = false;
    if (::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == ssize_t(sizeof req)) {
        const int64_t end = SteadyMs() + TimeOutMs;
        uint8_t buf[128 + 60];
        for (;;) {
            const int64_t left = end - SteadyMs();
            if (left < 0)
                break;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, int(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n <= 0)
                continue;
            if (from.sin_addr.s_addr != dst.sin_addr.s_addr || !IsEchoReplyFor(buf, size_t(n), isRaw, seq, ident))
                continue;
            ok = true;
            break;
        }
    }
    ::close(fd);
    return ok;
}

QStringList GetLocalIPList()
{
    QStringList list;
    ifaddrs* ifs = nullptr;
    if (::getifaddrs(&ifs) != 0)
        return list;
    for (ifaddrs* p = ifs; p; p = p->ifa_next) {
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr, text, sizeof text);
        list.append(QString::fromLatin1(text));
    }
    ::freeifaddrs(ifs);
    return list;
}

} // namespace jx::bus
