#include "platform/NetAdapters.h"
#include "platform/net/NetConfig.h"
#include "platform/net/NetManager.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/TempDir.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using TNMConnection = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(TNMConnection)

using namespace jx::platform;
using jx::testsupport::TNetNsPair;

namespace {

// The tests fill this by position (index, MAC, managed), so the field order matters; Ipv4 is
// normally left at its default, which reports "auto".
struct TStandInDevice {
    int Ifindex = 0;
    QString HwAddress;
    bool Managed = true;
    QVariantMap Ipv4{{"method", "auto"}};
};

// Stands in for NetworkManager on a private bus: devices with their
// properties and applied connection; records every call.
class TStandInNM : public QDBusVirtualObject {
public:
    QList<TStandInDevice> Devices;
    QStringList Calls;
    // handleMessage runs on the worker thread while the test thread reads Calls, so both sides
    // take this lock.
    mutable QMutex Lock;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& M, const QDBusConnection& C) override
    {
        QMutexLocker G(&Lock);
        const QString Path = M.path();
        // ".../Devices/1" gives 1, a position in Devices and not an interface index. Paths outside
        // that prefix give -1.
        const int Dev = Path.startsWith("/org/freedesktop/NetworkManager/Devices/")
                            ? Path.section('/', -1).toInt()
                            : -1;
        // Answered before the range check below, because a call on the manager's own path has Dev
        // at -1 and would be refused there.
        if (M.member() == "GetDevices") {
            QList<QDBusObjectPath> L;
            for (int i = 0; i < Devices.size(); ++i)
                L << QDBusObjectPath("/org/freedesktop/NetworkManager/Devices/" + QString::number(i));
            return C.send(M.createReply(QVariant::fromValue(L)));
        }
        if (Dev < 0 || Dev >= Devices.size())
            return C.send(M.createErrorReply(QDBusError::UnknownObject, Path));
        TStandInDevice& D = Devices[Dev];
        if (M.member() == "Get") {
            const QString Name = M.arguments().value(1).toString();
            // A property name other than the first two is answered with Managed. The MAC goes out
            // in upper case, whatever case the test stored.
            const QVariant V = Name == "Ifindex" ? QVariant(uint(D.Ifindex))
                               : Name == "HwAddress" ? QVariant(D.HwAddress.toUpper())
                                                     : QVariant(D.Managed);
            return C.send(M.createReply(QVariant::fromValue(QDBusVariant(V))));
        }
        if (M.member() == "GetAppliedConnection") {
            // The id and the version 7 are marks: both must come back in the Reapply call, where
            // the log line shows them.
            TNMConnection Conn{{"connection", {{"id", "Wired connection 1"}}}, {"ipv4", D.Ipv4}};
            return C.send(M.createReply({QVariant::fromValue(Conn), qulonglong(7)}));
        }
        if (M.member() == "Reapply") {
            const TNMConnection Conn = qdbus_cast<TNMConnection>(M.arguments().value(0));
            const QVariantMap Ipv4 = Conn.value("ipv4");
            QStringList Addrs;
            // The address list sits in a variant inside the connection map, so it needs a
            // qdbus_cast of its own.
            for (const QVariantMap& A : qdbus_cast<QList<QVariantMap>>(Ipv4.value("address-data")))
                Addrs << A.value("address").toString() + "/" + A.value("prefix").toString();
            // Keys missing from the request become empty text, which is why a DHCP request logs
            // "auto  gw  metric  version 7" with doubled spaces.
            Calls << QString("Reapply %1 %2 %3 gw %4 metric %5 version %6 id %7")
                         .arg(Dev)
                         .arg(Ipv4.value("method").toString(), Addrs.join(','), Ipv4.value("gateway").toString(),
                              Ipv4.value("route-metric").toString(), M.arguments().value(1).toString(),
                              Conn.value("connection").value("id").toString());
            // Keeps the new method for the next GetAppliedConnection, so a later snapshot sees
            // "manual" or "auto".
            D.Ipv4 = {{"method", Ipv4.value("method")}};
            return C.send(M.createReply());
        }
        return C.send(M.createErrorReply(QDBusError::UnknownMethod, M.member()));
    }
};

// A private dbus-daemon with the stand-in registered under NetworkManager's name.
class NetManagerTest : public jx::testsupport::NetNsFixture {
protected:
    void SetUp() override
    {
        NetNsFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // as well.
        if (IsSkipped())
            return;
        if (!QFile::exists("/usr/bin/dbus-daemon"))
            GTEST_SKIP() << "needs dbus-daemon";
        // Without the run-time registration QtDBus cannot marshal these nested maps.
        qDBusRegisterMetaType<TNMConnection>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        Address = "unix:path=" + Tmp.File("bus");
        Daemon.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=" + Address});
        ASSERT_TRUE(Daemon.waitForStarted(5000));
        QElapsedTimer T;
        T.start();
        // A started process may not have created its socket yet, so connecting waits up to 10
        // seconds for the file.
        while (!QFile::exists(Tmp.File("bus")) && T.elapsed() < 10000)
            QThread::msleep(20);
        Server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Address, "standin-" + Address));
        ASSERT_TRUE(Server->isConnected()) << Server->lastError().message().toStdString();
        ASSERT_TRUE(Server->registerService("org.freedesktop.NetworkManager"));
        // SubPath lets this one object answer for the manager path and every device path below it.
        ASSERT_TRUE(Server->registerVirtualObject("/org/freedesktop/NetworkManager", &NM,
                                                  QDBusConnection::SubPath));
        // The stand-in answers on a thread of its own, the callers block on theirs.
        NM.moveToThread(&Worker);
        Worker.start();
        TNetworkManager::BusAddress = Address;
        TNetNsPair::RunIn(Ns.PcNs, [&] {
            QList<TNetAdapter> L;
            ASSERT_TRUE(ListNetAdapters(L));
            for (const TNetAdapter& A : L)
                if (A.Name == Ns.PcIf)
                    TNetConfig::TakeSnapshot(A.Index, A.MACAddress, Pc);
        });
        // An ASSERT in the lambda leaves only the lambda, so the outcome is checked again here.
        ASSERT_GT(Pc.Index, 0);
    }
    void TearDown() override
    {
        TNetworkManager::BusAddress.clear();
        // TearDown also runs after a skip or a failed SetUp, when Server may still be null.
        if (Server) {
            Server->unregisterObject("/org/freedesktop/NetworkManager");
            QDBusConnection::disconnectFromBus("standin-" + Address);
            Server.reset();
        }
        Worker.quit();
        // A QThread must not be destroyed while it runs, so its end is awaited here.
        Worker.wait();
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            Daemon.waitForFinished(5000);
        }
    }
    QStringList Calls()
    {
        QMutexLocker G(&NM.Lock);
        return NM.Calls;
    }
    jx::testsupport::TTempDir Tmp;
    QProcess Daemon;
    QString Address;
    std::unique_ptr<QDBusConnection> Server;
    TStandInNM NM;
    QThread Worker;
    TNetSnapshot Pc;
};

TEST_F(NetManagerTest, TheManagedDeviceWithIndexAndMacIsSwitchedAndReapplied)
{
    // Both devices share the MAC and the wrong index comes first, so a match on the MAC alone
    // would pick device 0 instead of 1.
    NM.Devices = {{Pc.Index + 1, Pc.MACAddress, true}, {Pc.Index, Pc.MACAddress, true}};
    QString Error;
    TNetSnapshot S;
    ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
        EXPECT_EQ(TNetworkManager::FindDevice(Pc.Index, Pc.MACAddress), "/org/freedesktop/NetworkManager/Devices/1");
        EXPECT_TRUE(TNetConfig::ApplyStatic(Pc.Index, Pc.MACAddress, {"192.168.0.44", "255.255.255.0", "192.168.0.2"},
                                            &Error))
            << Error.toStdString();
        EXPECT_TRUE(TNetConfig::ApplyDhcp(Pc.Index, Pc.MACAddress, &Error)) << Error.toStdString();
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
    }));
    ASSERT_EQ(Calls().size(), 2);
    EXPECT_EQ(Calls()[0], "Reapply 1 manual 192.168.0.44/24 gw 192.168.0.2 metric 0 version 7 id Wired connection 1");
    EXPECT_TRUE(Calls()[1].startsWith("Reapply 1 auto  gw  metric  version 7")) << Calls()[1].toStdString();
    EXPECT_TRUE(S.DHCP); // from the connection's method
    // NetworkManager makes the change, not this program.
    EXPECT_EQ(S.Addresses, Pc.Addresses);
}

TEST_F(NetManagerTest, OtherDevicesAreNeverTouched)
{
    // Each case differs from the real adapter in one property only: the MAC, or the managed flag.
    const struct {
        const char* Case;
        TStandInDevice Device;
    } Cases[] = {{"same index, other MAC", {Pc.Index, "02:00:00:00:99:99", true}},
                 {"unmanaged", {Pc.Index, Pc.MACAddress, false}}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        NM.Devices = {C.Device};
        TNetSnapshot S;
        ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
            EXPECT_EQ(TNetworkManager::FindDevice(Pc.Index, Pc.MACAddress), "");
            EXPECT_TRUE(TNetConfig::ApplyStatic(Pc.Index, Pc.MACAddress, {"192.168.0.45", "255.255.255.0", ""}));
            EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
        }));
        EXPECT_TRUE(Calls().isEmpty());
        // The address is on the adapter itself although no Reapply was logged, so the change was
        // made without NetworkManager.
        EXPECT_EQ(S.Addresses, (QList<TNetAddr4>{{"192.168.0.45", 24}}));
    }
}

} // namespace
