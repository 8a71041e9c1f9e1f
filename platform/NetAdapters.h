#pragma once
// The computer's network interfaces as the kernel's routing netlink reports
// them: index, name, link (MAC) address, IPv4 and IPv6 addresses with their
// prefix and whether they are leased (dynamic), and the default routes
// through each interface. Read from the calling thread's network namespace.
// Interfaces are keyed by index and MAC, never by list position.
#include <QList>
#include <QString>
#include <cstdint>

namespace jx::platform {

struct TNetAddress {
    int Family = 0;        // AF_INET or AF_INET6
    QString Address;       // "192.168.0.44", "fe80::1"
    int PrefixLen = 0;
    bool Dynamic = false;  // a lease with a lifetime (DHCP, autoconfiguration)
    bool Secondary = false;
    // Dotted mask of an IPv4 prefix ("255.255.255.0"); "" for IPv6.
    QString Mask() const;
};

struct TNetRoute {
    int Family = 0;
    QString Gateway; // "" for a default route without a gateway
    uint32_t Metric = 0;
};

struct TNetAdapter {
    int Index = 0;
    QString Name;
    QString MACAddress;   // "aa:bb:cc:dd:ee:ff"; "" when the link has none
    bool Up = false;
    // IPv4 first, then IPv6; primary addresses before secondary ones.
    QList<TNetAddress> Addresses;
    // Default routes of the main table through this interface, lowest metric first.
    QList<TNetRoute> DefaultRoutes;

    // First address of the family (nullptr when none).
    const TNetAddress* FirstAddress(int Family) const;
    // Default route of the family with the lowest metric (nullptr when none).
    const TNetRoute* DefaultRoute(int Family) const;
};

// Every interface that has at least one address, loopback left out, ordered
// by index. False with Error when the kernel cannot be asked.
bool ListNetAdapters(QList<TNetAdapter>& Adapters, QString* Error = nullptr);

// Position in the list of the adapter with this index / MAC (any case), or -1.
int FindNetAdapterByIndex(const QList<TNetAdapter>& Adapters, int Index);
int FindNetAdapterByMAC(const QList<TNetAdapter>& Adapters, const QString& MAC);

// "aa:bb:cc:dd:ee:ff" of a link address ("" when Len is 0).
QString LinkAddressText(const uint8_t* Bytes, unsigned Len);

// Dotted IPv4 mask of a prefix length 0..32 ("" outside).
QString PrefixToMask(int PrefixLen);

} // namespace jx::platform
