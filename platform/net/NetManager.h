#pragma once
// The NetworkManager side of the adapter changes: when NetworkManager runs
// and manages a device with the adapter's interface index and MAC, the
// device's applied connection is switched to manual or automatic (DHCP)
// IPv4 and re-applied, so NetworkManager does not fight the change. Devices
// are matched by index and MAC, so a network namespace never reaches a host
// device of the same name.
#include "platform/net/NetConfig.h"

#include <QString>
#include <QVariantMap>

namespace jx::platform {

class TNetworkManager {
public:
    // Bus address to use; "" takes the system bus.
    static QString BusAddress;

    // Object path of the managed device with this index and MAC; "" when
    // NetworkManager does not run or manages no such device.
    static QString FindDevice(int Index, const QString& MAC);
    // The IPv4 method of the device's applied connection ("auto", "manual", ...).
    static QString Method(const QString& Device, QString* Error = nullptr);
    // Manual IPv4 with these addresses, routes and, from a default route
    // among them, the gateway and its metric.
    static bool ApplyManual(const QString& Device, const QList<TNetAddr4>& Addresses, const QList<TNetRoute4>& Routes,
                            QString* Error = nullptr);
    static bool ApplyAuto(const QString& Device, QString* Error = nullptr);
};

} // namespace jx::platform
