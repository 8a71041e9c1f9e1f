/*
 * Talks to NetworkManager over D-Bus to find a managed device and to change its IPv4 settings
 * while it stays active. Requests go through Call, which takes its connection from Bus and so has
 * the types registered first. ApplyManual and ApplyAuto only build an "ipv4" section; Reapply
 * fetches the applied connection, swaps that section and sends the whole back. FindDevice supplies
 * the object path the other methods work on, and its empty result tells the caller to use netlink
 * instead.
 */
#include "platform/net/NetManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <linux/rtnetlink.h>

using TNMConnection = QMap<QString, QVariantMap>;
// Has to stand outside any namespace. The alias is needed as well, because the comma in the full
// type would split it into two macro arguments.
Q_DECLARE_METATYPE(TNMConnection)

namespace jx::platform {

QString TNetworkManager::BusAddress;

namespace {

const QString cService = QStringLiteral("org.freedesktop.NetworkManager");
const QString cPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString cDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const int cTimeoutMs = 5000;

void RegisterTypes()
{
    // A static initialiser runs once, even with several threads. Without the registration QtDBus
    // could neither send nor read these nested maps and lists.
    static const bool Done = [] {
        qDBusRegisterMetaType<TNMConnection>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        return true;
    }();
    (void)Done;
}

QDBusConnection Bus()
{
    RegisterTypes();
    if (TNetworkManager::BusAddress.isEmpty())
        return QDBusConnection::systemBus();
    // Qt hands back the existing connection for a known name, so repeated calls share one. With
    // the address in the name, another address gets a connection of its own.
    return QDBusConnection::connectToBus(TNetworkManager::BusAddress, QStringLiteral("jx-netmanager-") + TNetworkManager::BusAddress);
}

bool Call(const QString& Path, const QString& Interface, const QString& Member, const QVariantList& Args,
          QDBusMessage& Reply, QString* Error)
{
    QDBusConnection C = Bus();
    if (!C.isConnected()) {
        if (Error)
            *Error = QStringLiteral("NetworkManager cannot be reached: ") + C.lastError().message();
        return false;
    }
    QDBusMessage M = QDBusMessage::createMethodCall(cService, Path, Interface, Member);
    M.setArguments(Args);
    // Blocks the calling thread for at most 5 s. A timeout or an absent service also arrives as an
    // error message, so the type test below covers them.
    Reply = C.call(M, QDBus::Block, cTimeoutMs);
    if (Reply.type() != QDBusMessage::ReplyMessage) {
        if (Error)
            *Error = QStringLiteral("NetworkManager: ") + Reply.errorMessage();
        return false;
    }
    return true;
}

QVariant Property(const QString& Path, const QString& Name)
{
    QDBusMessage R;
    // On failure the result is an invalid QVariant, which reads as 0, "" or false. FindDevice thus
    // passes over a device it cannot query.
    if (!Call(Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {cDevice, Name}, R, nullptr)
        || R.arguments().isEmpty())
        return {};
    return R.arguments().first().value<QDBusVariant>().variant();
}

bool Applied(const QString& Device, TNMConnection& Conn, qulonglong& Version, QString* Error)
{
    QDBusMessage R;
    if (!Call(Device, cDevice, QStringLiteral("GetAppliedConnection"), {uint(0)}, R, Error))
        return false;
    // Two values are used, the settings and their version number, so a shorter reply is refused
    // before they are read.
    if (R.arguments().size() < 2) {
        if (Error)
            *Error = QStringLiteral("NetworkManager gave no applied connection");
        return false;
    }
    Conn = qdbus_cast<TNMConnection>(R.arguments().at(0));
    Version = R.arguments().at(1).toULongLong();
    return true;
}

bool Reapply(const QString& Device, const QVariantMap& Ipv4, QString* Error)
{
    TNMConnection Conn;
    qulonglong Version = 0;
    if (!Applied(Device, Conn, Version, Error))
        return false;
    // The section is replaced as a whole, so an ipv4 key the caller did not set is not carried
    // over. Other sections go back as they came.
    Conn[QStringLiteral("ipv4")] = Ipv4;
    QDBusMessage R;
    // The version read by Applied goes along, so NetworkManager refuses the request if the applied
    // connection has changed in between.
    return Call(Device, cDevice, QStringLiteral("Reapply"), {QVariant::fromValue(Conn), Version, uint(0)}, R, Error);
}

} // namespace

QString TNetworkManager::FindDevice(int Index, const QString& MAC)
{
    QDBusMessage R;
    if (!Call(cPath, cService, QStringLiteral("GetDevices"), {}, R, nullptr) || R.arguments().isEmpty())
        return {};
    const QList<QDBusObjectPath> Devices = qdbus_cast<QList<QDBusObjectPath>>(R.arguments().first());
    QString M = MAC;
    M.replace(QLatin1Char('-'), QLatin1Char(':'));
    for (const QDBusObjectPath& D : Devices) {
        const QString P = D.path();
        // Each property costs a round trip on the bus, so the index, which rules out most devices,
        // is asked first.
        if (Property(P, QStringLiteral("Ifindex")).toInt() != Index)
            continue;
        if (Property(P, QStringLiteral("HwAddress")).toString().compare(M, Qt::CaseInsensitive) != 0)
            continue;
        // A matching device that is not managed ends in the empty result too.
        if (Property(P, QStringLiteral("Managed")).toBool())
            return P;
    }
    return {};
}

QString TNetworkManager::Method(const QString& Device, QString* Error)
{
    TNMConnection Conn;
    qulonglong Version = 0;
    if (!Applied(Device, Conn, Version, Error))
        return {};
    // Missing keys fall back to empty values, so an absent section gives "" just as a failed call
    // does.
    return Conn.value(QStringLiteral("ipv4")).value(QStringLiteral("method")).toString();
}

bool TNetworkManager::ApplyManual(const QString& Device, const QList<TNetAddr4>& Addresses,
                                  const QList<TNetRoute4>& Routes, QString* Error)
{
    QVariantMap Ipv4;
    Ipv4[QStringLiteral("method")] = QStringLiteral("manual");
    QList<QVariantMap> AddressData, RouteData;
    for (const TNetAddr4& A : Addresses)
        AddressData.append({{QStringLiteral("address"), A.Address}, {QStringLiteral("prefix"), uint(A.PrefixLen)}});
    for (const TNetRoute4& T : Routes) {
        if (T.Protocol == RTPROT_KERNEL)
            continue; // comes with its address
        if (T.DstLen == 0 && !T.Gateway.isEmpty() && !Ipv4.contains(QStringLiteral("gateway"))) {
            Ipv4[QStringLiteral("gateway")] = T.Gateway;
            Ipv4[QStringLiteral("route-metric")] = qlonglong(T.Metric);
            continue;
        }
        // The number types matter, because D-Bus values carry their type: prefix and metric are
        // unsigned 32-bit here, while route-metric above is signed 64-bit.
        QVariantMap R{{QStringLiteral("dest"), T.Dst},
                      {QStringLiteral("prefix"), uint(T.DstLen)},
                      {QStringLiteral("metric"), uint(T.Metric)}};
        if (!T.Gateway.isEmpty())
            R[QStringLiteral("next-hop")] = T.Gateway;
        RouteData.append(R);
    }
    Ipv4[QStringLiteral("address-data")] = QVariant::fromValue(AddressData);
    Ipv4[QStringLiteral("route-data")] = QVariant::fromValue(RouteData);
    return Reapply(Device, Ipv4, Error);
}

bool TNetworkManager::ApplyAuto(const QString& Device, QString* Error)
{
    QVariantMap Ipv4;
    Ipv4[QStringLiteral("method")] = QStringLiteral("auto");
    // The empty lists state that no fixed address or route remains beside the leased ones.
    Ipv4[QStringLiteral("address-data")] = QVariant::fromValue(QList<QVariantMap>{});
    Ipv4[QStringLiteral("route-data")] = QVariant::fromValue(QList<QVariantMap>{});
    return Reapply(Device, Ipv4, Error);
}

} // namespace jx::platform
