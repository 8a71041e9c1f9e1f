#pragma once
// The computer's network adapters that carry IP addresses, as records and as
// display text, and the search for the adapter with a given address.
#include "platform/NetAdapters.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace jx::bus {

struct TAdapterConfig {
    int InterfaceIndex = 0;  // the kernel's interface index (the key)
    QString InterfaceName;   // "eth0"
    bool DHCP = false;       // the address is leased
    QString IPAddress;       // first address (IPv4 preferred)
    QString MACAddress;      // link address
    QString IPSubNetMask;    // mask of IPAddress (IPv6: the prefix length)
    QString DefaultGateWay;  // gateway of the default route with the lowest metric
    QStringList Addresses;   // every further address, "a.b.c.d/len" form
};

using TAdapterConfigAr = QList<TAdapterConfig>;

// One record per adapter of the listing.
TAdapterConfig AdapterConfigOf(const jx::platform::TNetAdapter& A);
// Display block of one adapter, each line ended by CR LF.
QString AdapterText(const TAdapterConfig& C);

// Fills Adapters, puts one display block per adapter into List (cleared
// first) and returns all blocks joined in Text. False (everything empty)
// when the adapters cannot be read.
bool GetAdapterList(QStringList& List, TAdapterConfigAr& Adapters, QString& Text, QString* Error = nullptr);
// The same from a listing already taken.
void GetAdapterList(const QList<jx::platform::TNetAdapter>& Net, QStringList& List, TAdapterConfigAr& Adapters,
                    QString& Text);
// Position of the first adapter whose IPAddress equals IP (any case), or -1.
int FindAdapterByIP(const QString& IP, const TAdapterConfigAr& Adapters);

} // namespace jx::bus
