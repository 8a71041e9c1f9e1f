/*
 * Builds a snapshot of the computer's network interfaces by calling libnl through the lazily
 * loaded function table. ListNetAdapters loads that table, fills three caches (links, addresses,
 * routes) over one socket, joins them by interface index, then filters and sorts the result. The
 * two Find functions search such a finished list and make no library calls. Helpers that go
 * through NlApi() may run only after the load has succeeded, because the table's entries are null
 * until then.
 */
#include "platform/NetAdapters.h"

#include "platform/NlLibrary.h"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>

namespace jx::platform {

namespace {

// Owns a libnl socket and its caches for one listing.
struct TNlSession {
    nl_sock* Sock = nullptr;
    nl_cache* Links = nullptr;
    nl_cache* Addrs = nullptr;
    nl_cache* Routes = nullptr;
    // Runs on every exit from the listing, so a member still null marks a step that was not
    // reached. The caches go before the socket they were filled through.
    ~TNlSession()
    {
        if (Routes)
            NlApi().nl_cache_free(Routes);
        if (Addrs)
            NlApi().nl_cache_free(Addrs);
        if (Links)
            NlApi().nl_cache_free(Links);
        if (Sock)
            NlApi().nl_socket_free(Sock);
    }
};

QString IpText(nl_addr* A)
{
    if (!A)
        return {};
    const int Family = NlApi().nl_addr_get_family(A);
    const unsigned Len = NlApi().nl_addr_get_len(A);
    // inet_ntop reads 4 or 16 bytes according to the family alone, so a shorter address would be
    // read past its end.
    if ((Family == AF_INET && Len != 4) || (Family == AF_INET6 && Len != 16))
        return {};
    char Buf[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(Family, NlApi().nl_addr_get_binary_addr(A), Buf, sizeof Buf))
        return {};
    return QString::fromLatin1(Buf);
}

QString MacText(nl_addr* A)
{
    return A ? LinkAddressText(static_cast<const uint8_t*>(NlApi().nl_addr_get_binary_addr(A)), NlApi().nl_addr_get_len(A)) : QString();
}

// Returns false so that a failing step can report and leave in one statement. Code is a libnl
// error number, not an errno.
bool Fail(QString* Error, const QString& Text, int Code)
{
    if (Error)
        *Error = Text + QStringLiteral(": ") + QString::fromLocal8Bit(NlApi().nl_geterror(Code));
    return false;
}

} // namespace

QString LinkAddressText(const uint8_t* Bytes, unsigned Len)
{
    QStringList Parts;
    // Two digits with zero fill keep the width fixed: byte 0x0a becomes "0a". Null Bytes yields an
    // empty text.
    for (unsigned i = 0; Bytes && i < Len; ++i)
        Parts << QStringLiteral("%1").arg(Bytes[i], 2, 16, QLatin1Char('0'));
    return Parts.join(QLatin1Char(':'));
}

QString PrefixToMask(int PrefixLen)
{
    if (PrefixLen < 0 || PrefixLen > 32)
        return {};
    const uint32_t M = PrefixLen == 0 ? 0 : ~uint32_t(0) << (32 - PrefixLen);
    return QStringLiteral("%1.%2.%3.%4").arg(M >> 24).arg((M >> 16) & 0xFF).arg((M >> 8) & 0xFF).arg(M & 0xFF);
}

QString TNetAddress::Mask() const
{
    return Family == AF_INET ? PrefixToMask(PrefixLen) : QString();
}

// The pointer refers into Addresses and lasts only until that list is changed or destroyed.
const TNetAddress* TNetAdapter::FirstAddress(int Family) const
{
    for (const TNetAddress& A : Addresses)
        if (A.Family == Family)
            return &A;
    return nullptr;
}

const TNetRoute* TNetAdapter::DefaultRoute(int Family) const
{
    for (const TNetRoute& R : DefaultRoutes) // sorted by metric
        if (R.Family == Family)
            return &R;
    return nullptr;
}

bool ListNetAdapters(QList<TNetAdapter>& Adapters, QString* Error)
{
    Adapters.clear();
    QString Why;
    if (!TNlLibrary::Load(&Why)) {
        // Fail cannot be used here: it calls nl_geterror through the table that has just failed to
        // load.
        if (Error)
            *Error = Why;
        return false;
    }
    TNlSession S;
    S.Sock = NlApi().nl_socket_alloc();
    // The allocation reports failure only as null, so the error code is supplied here.
    if (!S.Sock)
        return Fail(Error, QStringLiteral("netlink socket"), -NLE_NOMEM);
    int Rc = NlApi().nl_connect(S.Sock, NETLINK_ROUTE);
    if (Rc < 0)
        return Fail(Error, QStringLiteral("netlink connect"), Rc);
    if ((Rc = NlApi().rtnl_link_alloc_cache(S.Sock, AF_UNSPEC, &S.Links)) < 0)
        return Fail(Error, QStringLiteral("interface list"), Rc);
    if ((Rc = NlApi().rtnl_addr_alloc_cache(S.Sock, &S.Addrs)) < 0)
        return Fail(Error, QStringLiteral("address list"), Rc);
    if ((Rc = NlApi().rtnl_route_alloc_cache(S.Sock, AF_UNSPEC, 0, &S.Routes)) < 0)
        return Fail(Error, QStringLiteral("route list"), Rc);

    // The map's ascending keys give the final list its order by index.
    std::map<int, TNetAdapter> ByIndex;
    for (nl_object* O = NlApi().nl_cache_get_first(S.Links); O; O = NlApi().nl_cache_get_next(O)) {
        auto* L = reinterpret_cast<rtnl_link*>(O);
        if (NlApi().rtnl_link_get_flags(L) & IFF_LOOPBACK)
            continue;
        TNetAdapter A;
        A.Index = NlApi().rtnl_link_get_ifindex(L);
        A.Name = QString::fromLocal8Bit(NlApi().rtnl_link_get_name(L));
        A.MACAddress = MacText(NlApi().rtnl_link_get_addr(L));
        A.Up = (NlApi().rtnl_link_get_flags(L) & IFF_UP) != 0;
        ByIndex[A.Index] = A;
    }
    for (nl_object* O = NlApi().nl_cache_get_first(S.Addrs); O; O = NlApi().nl_cache_get_next(O)) {
        auto* R = reinterpret_cast<rtnl_addr*>(O);
        auto It = ByIndex.find(NlApi().rtnl_addr_get_ifindex(R));
        // Loopback was left out above, and the caches are fetched one after another, so an
        // interface may be unknown here.
        if (It == ByIndex.end())
            continue;
        TNetAddress N;
        N.Family = NlApi().rtnl_addr_get_family(R);
        if (N.Family != AF_INET && N.Family != AF_INET6)
            continue;
        N.Address = IpText(NlApi().rtnl_addr_get_local(R));
        if (N.Address.isEmpty())
            continue;
        N.PrefixLen = NlApi().rtnl_addr_get_prefixlen(R);
        const unsigned Flags = unsigned(NlApi().rtnl_addr_get_flags(R));
        N.Dynamic = !(Flags & IFA_F_PERMANENT);
        N.Secondary = (Flags & IFA_F_SECONDARY) != 0;
        It->second.Addresses.append(N);
    }
    for (nl_object* O = NlApi().nl_cache_get_first(S.Routes); O; O = NlApi().nl_cache_get_next(O)) {
        auto* R = reinterpret_cast<rtnl_route*>(O);
        if (NlApi().rtnl_route_get_table(R) != RT_TABLE_MAIN || NlApi().rtnl_route_get_type(R) != RTN_UNICAST)
            continue;
        nl_addr* Dst = NlApi().rtnl_route_get_dst(R);
        // A default route has either no destination or one of prefix length 0.
        if (Dst && NlApi().nl_addr_get_prefixlen(Dst) != 0)
            continue;
        const int Family = NlApi().rtnl_route_get_family(R);
        // A multipath route adds one entry per next hop, each with the route's metric, so it can
        // appear under several adapters.
        for (int i = 0; i < NlApi().rtnl_route_get_nnexthops(R); ++i) {
            rtnl_nexthop* Nh = NlApi().rtnl_route_nexthop_n(R, i);
            auto It = ByIndex.find(NlApi().rtnl_route_nh_get_ifindex(Nh));
            if (It == ByIndex.end())
                continue;
            It->second.DefaultRoutes.append({Family, IpText(NlApi().rtnl_route_nh_get_gateway(Nh)), NlApi().rtnl_route_get_priority(R)});
        }
    }
    for (auto& [Index, A] : ByIndex) {
        if (A.Addresses.isEmpty())
            continue;
        // IPv4 ranks 0 and IPv6 1, then primary precedes secondary: IPv6, secondary IPv4, primary
        // IPv4 becomes primary IPv4, secondary IPv4, IPv6. Equal entries keep the order of the
        // cache.
        std::stable_sort(A.Addresses.begin(), A.Addresses.end(), [](const TNetAddress& X, const TNetAddress& Y) {
            const int Fx = X.Family == AF_INET ? 0 : 1, Fy = Y.Family == AF_INET ? 0 : 1;
            return Fx != Fy ? Fx < Fy : (!X.Secondary && Y.Secondary);
        });
        std::stable_sort(A.DefaultRoutes.begin(), A.DefaultRoutes.end(),
                         [](const TNetRoute& X, const TNetRoute& Y) { return X.Metric < Y.Metric; });
        Adapters.append(A);
    }
    return true;
}

int FindNetAdapterByIndex(const QList<TNetAdapter>& Adapters, int Index)
{
    for (int i = 0; i < Adapters.size(); ++i)
        if (Adapters[i].Index == Index)
            return i;
    return -1;
}

int FindNetAdapterByMAC(const QList<TNetAdapter>& Adapters, const QString& MAC)
{
    // An adapter without a link address stores an empty text, which an empty search would
    // otherwise match.
    if (MAC.isEmpty())
        return -1;
    QString M = MAC;
    // Stored addresses use colons, so "AA-BB-CC-DD-EE-FF" is converted before the comparison. If
    // several adapters share a MAC, the first in the list wins.
    M.replace(QLatin1Char('-'), QLatin1Char(':'));
    for (int i = 0; i < Adapters.size(); ++i)
        if (Adapters[i].MACAddress.compare(M, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace jx::platform
