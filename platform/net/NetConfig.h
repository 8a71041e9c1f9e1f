#pragma once
// Changes the IPv4 set-up of one network adapter through the kernel's
// routing netlink: a static address with an optional gateway, DHCP through
// dhcpcd on that adapter only, or a snapshot taken earlier given back.
// The adapter is named by interface index and MAC; a change is refused when
// either no longer matches (the adapter was re-created or replaced). A change
// that fails half-way is rolled back to what was found. Works in the calling
// thread's network namespace.
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace jx::platform {

struct TNetAddr4 {
    QString Address; // "192.168.0.44"
    int PrefixLen = 0;
    bool operator==(const TNetAddr4&) const = default;
};

// One IPv4 route of the main table through the adapter.
struct TNetRoute4 {
    QString Dst;      // "0.0.0.0" for the default route
    int DstLen = 0;
    QString Gateway;  // "" for a route on the link
    QString PrefSrc;  // "" when none
    uint32_t Metric = 0;
    int Scope = 0;    // RT_SCOPE_*
    int Protocol = 0; // RTPROT_*
    bool operator==(const TNetRoute4&) const = default;
};

// What one adapter had: every IPv4 address with its prefix and every route
// through it; DHCP when an address is leased.
struct TNetSnapshot {
    int Index = 0;
    QString MACAddress;
    QString Name;
    bool DHCP = false;
    QList<TNetAddr4> Addresses;
    QList<TNetRoute4> Routes;
    // Equal set-up (addresses and routes in any order, DHCP flag).
    bool SameSetup(const TNetSnapshot& O) const;
};

struct TStaticIp4 {
    QString Address;   // "192.168.0.44"
    QString Mask;      // "255.255.255.0"
    QString Gateway;   // "" for none
};

// Prefix length of a dotted IPv4 mask, -1 when it is no contiguous mask.
int MaskToPrefix(const QString& Mask);

// True when the process may change addresses and routes (CAP_NET_ADMIN).
bool CanChangeNetConfig();

class TNetConfig {
public:
    // Where dhcpcd lives; tests and packagers may point elsewhere.
    static QString DhcpClientPath;
    // Seconds the DHCP client may take for a lease.
    static int DhcpTimeoutSeconds;

    // The set-up of the adapter with this index and MAC; False (with Error)
    // when there is none or it cannot be read.
    static bool TakeSnapshot(int Index, const QString& MAC, TNetSnapshot& S, QString* Error = nullptr);
    // Exactly one address Cfg.Address/Cfg.Mask; with a gateway a default route
    // through it whose metric lies above every existing default route.
    static bool ApplyStatic(int Index, const QString& MAC, const TStaticIp4& Cfg, QString* Error = nullptr);
    // Drops the static set-up and leases an address by DHCP. The wait for the
    // lease (up to DhcpTimeoutSeconds) ends early when *Cancel turns true:
    // the client is stopped and the adapter gets back what it had.
    static bool ApplyDhcp(int Index, const QString& MAC, QString* Error = nullptr,
                          const std::atomic<bool>* Cancel = nullptr);
    // Gives back exactly what the snapshot holds (DHCP for a leased adapter).
    static bool ApplySnapshot(const TNetSnapshot& S, QString* Error = nullptr);
    // Stops the DHCP client this program or an earlier run started on the
    // adapter (in this network namespace); clients of others are left alone.
    static void StopDhcp(int Index, const QString& MAC);
    // Process id of that client, 0 when none runs.
    static int DhcpClientPid(int Index, const QString& MAC);
    // Folder of the clients' process ids and logs.
    static QString StateDir;
};

} // namespace jx::platform
