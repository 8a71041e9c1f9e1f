/*
 * Checks reading and changing of adapter set-ups on real kernel interfaces, kept apart from the
 * host by network namespaces. The fixtures build a veth pair between a computer side and a unit
 * side; a test takes a snapshot, applies a static, DHCP or saved set-up inside the computer's
 * namespace, then compares a new snapshot with the expected one. An adapter is passed as index
 * plus MAC address, so that a stale listing can be noticed. The DHCP tests add a dnsmasq server on
 * the unit side and change static settings of TNetConfig, which they put back afterwards.
 */
#include "platform/NetAdapters.h"
#include "platform/net/NetConfig.h"
#include "tests/support/NetNsFixture.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <chrono>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>

using namespace jx::platform;
using jx::testsupport::TNetNsPair;

namespace {

TEST(NetConfigMask, DottedMasksToPrefixes)
{
    const struct {
        const char* Mask;
        int Prefix;
    } Cases[] = {{"255.255.255.0", 24}, {"255.255.255.255", 32}, {"0.0.0.0", 0},     {"255.255.254.0", 23},
                 {"255.0.255.0", -1},   {"255.255.255.1", -1},   {"", -1},           {"255.255.255", -1},
                 {"300.0.0.0", -1}};
    for (const auto& C : Cases)
        EXPECT_EQ(MaskToPrefix(C.Mask), C.Prefix) << C.Mask;
}

TEST(NetConfigInput, BadAddressesAreRefusedBeforeAnyChange)
{
    // Each row has one bad field, and the error must name that kind of fault.
    const struct {
        TStaticIp4 Cfg;
        const char* Why;
    } Cases[] = {{{"192.168.0.44", "255.0.255.0", ""}, "no subnet mask"},
                 {{"192.168.0.300", "255.255.255.0", ""}, "no IPv4 address"},
                 {{"192.168.0.44", "255.255.255.0", "gateway"}, "no IPv4 address"}};
    for (const auto& C : Cases) {
        QString Error;
        // This runs in the namespace of the test process itself, so the refusal has to come before
        // anything is touched.
        EXPECT_FALSE(TNetConfig::ApplyStatic(1, "00:00:00:00:00:00", C.Cfg, &Error));
        EXPECT_TRUE(Error.contains(C.Why)) << Error.toStdString();
    }
}

// The computer's namespace holds, besides its veth end (192.168.7.10/24,
// a route to 10.50.0.0/16 through 192.168.7.1), an adapter that carries the
// computer's own default route (metric 100) and a second adapter.
class NetConfigNsTest : public jx::testsupport::NetNsFixture {
protected:
    NetConfigNsTest()
    {
        // Set in the constructor because the base class's SetUp uses the addresses to build the
        // pair.
        Ns.PcAddr = "192.168.7.10";
        Ns.UnitAddr = "192.168.7.1";
    }
    void SetUp() override
    {
        NetNsFixture::SetUp();
        // A skip in the base class's SetUp returns only from that function, so it has to be asked
        // for here.
        if (IsSkipped())
            return;
        // The order matters: the kernel takes a route through a gateway only when an address on a
        // link that is up makes the gateway reachable. The chain stops at the first failing
        // command, whose text is then in Ns.Error.
        ASSERT_TRUE(AddPair("jxd0")
                    && Ip({"addr", "add", "10.1.0.5/24", "dev", "jxd0"})
                    && Ip({"route", "add", "default", "via", "10.1.0.1", "dev", "jxd0", "metric", "100"})
                    && AddPair("jxd1")
                    && Ip({"addr", "add", "172.16.0.5/16", "dev", "jxd1"})
                    && Ip({"route", "add", "10.50.0.0/16", "via", "192.168.7.1", "dev", Ns.PcIf}))
            << Ns.Error.toStdString();
    }
    // A veth pair with both ends here, up (the host may have no dummy links).
    bool AddPair(const QString& Name)
    {
        // A veth end has a carrier only while its peer is up too, so both ends are switched on.
        return Ip({"link", "add", Name, "type", "veth", "peer", "name", Name + "p"}) && Ip({"link", "set", Name, "up"})
               && Ip({"link", "set", Name + "p", "up"});
    }
    bool Ip(QStringList Args)
    {
        // Prepended in reverse, giving "-n <namespace>" ahead of the arguments.
        Args.prepend(Ns.PcNs);
        Args.prepend("-n");
        return Ns.Ip(Args);
    }
    // Every adapter of the computer's namespace by name.
    QMap<QString, TNetSnapshot> All()
    {
        QMap<QString, TNetSnapshot> M;
        // Listing and snapshots have to run inside the namespace; outside it they would show the
        // host's adapters.
        TNetNsPair::RunIn(Ns.PcNs, [&] {
            QList<TNetAdapter> L;
            EXPECT_TRUE(ListNetAdapters(L));
            for (const TNetAdapter& A : L) {
                TNetSnapshot S;
                EXPECT_TRUE(TNetConfig::TakeSnapshot(A.Index, A.MACAddress, S));
                M[A.Name] = S;
            }
        });
        return M;
    }
    // A missing adapter gives a default-built snapshot, not an error.
    TNetSnapshot Veth() { return All().value(Ns.PcIf); }
    // The result is that of RunIn alone; F returns nothing, so its checks have to report failures
    // themselves.
    bool InPc(const std::function<void()>& F) { return TNetNsPair::RunIn(Ns.PcNs, F); }
    const TStaticIp4 Zavra{"192.168.0.44", "255.255.255.0", "192.168.0.2"};
};

// Returns the first route with prefix length 0, or null. The pointer goes into S.Routes, so S has
// to outlive it.
const TNetRoute4* DefaultRoute(const TNetSnapshot& S)
{
    for (const TNetRoute4& R : S.Routes)
        if (R.DstLen == 0)
            return &R;
    return nullptr;
}

TEST_F(NetConfigNsTest, StaticSetGivesExactlyTheAddressAndAGatewayBelowThePcsOwn)
{
    const auto Before = All();
    const TNetSnapshot V = Before.value(Ns.PcIf);
    ASSERT_EQ(V.Addresses, (QList<TNetAddr4>{{"192.168.7.10", 24}}));
    EXPECT_FALSE(V.DHCP);
    QString Error;
    // The outer check covers entering the namespace, the inner one the change itself.
    ASSERT_TRUE(InPc([&] { EXPECT_TRUE(TNetConfig::ApplyStatic(V.Index, V.MACAddress, Zavra, &Error)) << Error.toStdString(); }));

    const auto After = All();
    const TNetSnapshot N = After.value(Ns.PcIf);
    EXPECT_EQ(N.Addresses, (QList<TNetAddr4>{{"192.168.0.44", 24}}));
    const TNetRoute4* Gw = DefaultRoute(N);
    ASSERT_TRUE(Gw);
    EXPECT_EQ(Gw->Gateway, "192.168.0.2");
    // Linux prefers the lower metric, so a value above 100 leaves the computer's own default route
    // through jxd0 in charge.
    EXPECT_GT(Gw->Metric, 100u);
    for (const TNetRoute4& R : N.Routes)
        EXPECT_NE(R.Dst, "10.50.0.0") << "the old route stayed";
    // The adapters that were not addressed must be exactly as before.
    for (const QString& Name : {QString("jxd0"), QString("jxd1")})
        EXPECT_TRUE(After.value(Name).SameSetup(Before.value(Name))) << Name.toStdString();
}

TEST_F(NetConfigNsTest, SnapshotGivesEveryAddressAndRouteBack)
{
    // A second address makes the snapshot hold more than one, so restoring just the first would be
    // noticed.
    ASSERT_TRUE(Ip({"addr", "add", "192.168.8.10/24", "dev", Ns.PcIf}));
    const TNetSnapshot First = Veth();
    ASSERT_EQ(First.Addresses.size(), 2);
    ASSERT_TRUE(InPc([&] { EXPECT_TRUE(TNetConfig::ApplyStatic(First.Index, First.MACAddress, Zavra)); }));
    // Proves that the static set changed something; otherwise the restore below would pass without
    // doing any work.
    ASSERT_FALSE(Veth().SameSetup(First));
    QString Error;
    ASSERT_TRUE(InPc([&] { EXPECT_TRUE(TNetConfig::ApplySnapshot(First, &Error)) << Error.toStdString(); }));
    const TNetSnapshot Back = Veth();
    EXPECT_TRUE(Back.SameSetup(First));
    bool Found = false;
    // Looks for the gateway route by its values, so the test does not rest on SameSetup alone.
    for (const TNetRoute4& R : Back.Routes)
        Found = Found || (R.Dst == "10.50.0.0" && R.DstLen == 16 && R.Gateway == "192.168.7.1");
    EXPECT_TRUE(Found);
}

TEST_F(NetConfigNsTest, HalfFailedChangeIsRolledBack)
{
    const TNetSnapshot First = Veth();
    // The gateway lies outside the new subnet: the address goes on, the route not.
    QString Error;
    ASSERT_TRUE(InPc([&] {
        EXPECT_FALSE(TNetConfig::ApplyStatic(First.Index, First.MACAddress, {"192.168.0.44", "255.255.255.0", "10.99.0.1"},
                                             &Error));
    }));
    EXPECT_TRUE(Error.contains("Unable to add the route")) << Error.toStdString();
    EXPECT_TRUE(Error.contains("restored")) << Error.toStdString();
    // The new address has to be gone and the old addresses and routes back, not merely the failing
    // step undone.
    EXPECT_TRUE(Veth().SameSetup(First));
}

TEST_F(NetConfigNsTest, ChangedAdapterIsRefused)
{
    // The first row keeps the name but gives a new interface, the second keeps the interface and
    // changes its MAC address. Both make an earlier listing stale.
    const struct {
        const char* Case;
        QList<QStringList> Change;
    } Cases[] = {
        {"re-created", {{"link", "del", "jxd1"}, {"link", "add", "jxd1", "type", "veth", "peer", "name", "jxd1p"},
                        {"link", "set", "jxd1", "up"}, {"addr", "add", "172.16.0.5/16", "dev", "jxd1"}}},
        {"new MAC", {{"link", "set", "jxd1", "address", "02:00:00:00:12:34"}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        // Taken before the change, so ApplyStatic below gets the index and MAC address of an
        // adapter that no longer matches.
        const TNetSnapshot Listed = All().value("jxd1");
        ASSERT_GT(Listed.Index, 0);
        for (const QStringList& Cmd : C.Change)
            ASSERT_TRUE(Ip(Cmd)) << Ns.Error.toStdString();
        QString Error;
        ASSERT_TRUE(InPc([&] { EXPECT_FALSE(TNetConfig::ApplyStatic(Listed.Index, Listed.MACAddress, Zavra, &Error)); }));
        EXPECT_FALSE(Error.isEmpty());
        // A refused call must leave the adapter's address alone.
        EXPECT_EQ(All().value("jxd1").Addresses, (QList<TNetAddr4>{{"172.16.0.5", 16}}));
    }
}

} // namespace

namespace {

// dnsmasq serves leases on the unit's end of the veth pair; the computer's
// end starts without an address.
class NetConfigDhcpTest : public jx::testsupport::NetNsFixture {
protected:
    void SetUp() override
    {
        NetNsFixture::SetUp();
        if (IsSkipped())
            return;
        if (!QFile::exists("/usr/sbin/dnsmasq") || !QFile::exists(TNetConfig::DhcpClientPath))
            GTEST_SKIP() << "needs dnsmasq-base and dhcpcd-base";
        // Saved only once the test is sure to run. TearDown takes an empty value to mean that
        // StateDir was never replaced.
        OldStateDir = TNetConfig::StateDir;
        TNetConfig::StateDir = Tmp.Path();
        Dnsmasq.setProcessChannelMode(QProcess::MergedChannels);
        Dnsmasq.start("ip", {"netns", "exec", Ns.UnitNs, "/usr/sbin/dnsmasq", "--no-daemon", "--conf-file=/dev/null",
                             "--interface=" + Ns.UnitIf, "--bind-interfaces", "--port=0",
                             "--dhcp-range=192.168.0.100,192.168.0.150,255.255.255.0,1h",
                             "--dhcp-leasefile=" + Tmp.File("leases"), "--pid-file=" + Tmp.File("dnsmasq.pid"),
                             "--user=root", "--group=root"});
        ASSERT_TRUE(Dnsmasq.waitForStarted(5000));
        TNetNsPair::RunIn(Ns.PcNs, [&] {
            QList<TNetAdapter> L;
            ASSERT_TRUE(ListNetAdapters(L));
            for (const TNetAdapter& A : L)
                if (A.Name == Ns.PcIf)
                    TNetConfig::TakeSnapshot(A.Index, A.MACAddress, Pc);
        });
        // A failed assertion inside the lambda ends only the lambda, so this check is what stops
        // the set-up when the adapter was not found.
        ASSERT_GT(Pc.Index, 0);
        // Flushed after the snapshot, so Pc still lists the old address; the tests use only its
        // index and MAC address.
        ASSERT_TRUE(Ns.Ip({"-n", Ns.PcNs, "-4", "addr", "flush", "dev", Ns.PcIf}));
    }
    void TearDown() override
    {
        // Index 0 means the set-up ended before the adapter was found, and there is no client to
        // stop.
        if (Pc.Index)
            TNetNsPair::RunIn(Ns.PcNs, [&] { TNetConfig::StopDhcp(Pc.Index, Pc.MACAddress); });
        // Asks the server to end, kills it after five seconds, then waits so that the process is
        // collected.
        if (Dnsmasq.state() != QProcess::NotRunning) {
            Dnsmasq.terminate();
            if (!Dnsmasq.waitForFinished(5000))
                Dnsmasq.kill();
            Dnsmasq.waitForFinished(2000);
        }
        if (!OldStateDir.isEmpty())
            TNetConfig::StateDir = OldStateDir;
    }
    // Declared before Dnsmasq and so destroyed after it: the folder with the lease file outlives
    // the process object.
    jx::testsupport::TTempDir Tmp;
    QProcess Dnsmasq;
    QString OldStateDir;
    TNetSnapshot Pc;
};

} // namespace

namespace {

// The inode of this entry identifies a mount namespace; equal numbers mean a shared one. Gives 0
// when the process is gone.
ino_t MountNs(const QString& Pid)
{
    struct stat St{};
    return ::stat(("/proc/" + Pid + "/ns/mnt").toLocal8Bit().constData(), &St) == 0 ? St.st_ino : 0;
}

TEST_F(NetConfigDhcpTest, DhcpOnLeasesAnAddressAndReadsBackAsDhcp)
{
    QString Error;
    TNetSnapshot Leased;
    int Pid = 0;
    ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
        EXPECT_TRUE(TNetConfig::ApplyDhcp(Pc.Index, Pc.MACAddress, &Error)) << Error.toStdString();
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, Leased));
        Pid = TNetConfig::DhcpClientPid(Pc.Index, Pc.MACAddress);
    }));
    EXPECT_TRUE(Leased.DHCP);
    ASSERT_EQ(Leased.Addresses.size(), 1);
    // Every address of the offered range, 100 to 150, begins with this text.
    EXPECT_TRUE(Leased.Addresses[0].Address.startsWith("192.168.0.1")) << Leased.Addresses[0].Address.toStdString();
    EXPECT_EQ(Leased.Addresses[0].PrefixLen, 24);
    // The client has a mount namespace of its own; this process has none of its folders.
    ASSERT_GT(Pid, 0);
    // Without this check a vanished client would give 0 and pass the comparison below.
    EXPECT_NE(MountNs(QString::number(Pid)), 0u);
    EXPECT_NE(MountNs(QString::number(Pid)), MountNs("self"));

    // A static set stops the client, and the lease goes with it.
    ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
        EXPECT_TRUE(TNetConfig::ApplyStatic(Pc.Index, Pc.MACAddress, {"192.168.0.44", "255.255.255.0", ""}, &Error))
            << Error.toStdString();
        // A process id of 0 means that no client runs for this adapter.
        EXPECT_EQ(TNetConfig::DhcpClientPid(Pc.Index, Pc.MACAddress), 0);
        TNetSnapshot S;
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
        EXPECT_FALSE(S.DHCP);
        EXPECT_EQ(S.Addresses, (QList<TNetAddr4>{{"192.168.0.44", 24}}));
        // Restoring the leased snapshot leases again.
        EXPECT_TRUE(TNetConfig::ApplySnapshot(Leased, &Error)) << Error.toStdString();
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
        EXPECT_TRUE(S.DHCP);
    }));
    // Signal 0 only asks whether the process exists. A zombie still counts as existing, so the
    // first client must have been collected as well as stopped.
    EXPECT_EQ(::kill(Pid, 0), -1);
}

TEST_F(NetConfigDhcpTest, NoServerMeansNoLeaseAndTheOldSetupBack)
{
    // With the server gone before the client starts, no lease can come.
    Dnsmasq.kill();
    Dnsmasq.waitForFinished(2000);
    // The fixture removed all IPv4 addresses; this one is the old set-up that has to come back.
    ASSERT_TRUE(Ns.Ip({"-n", Ns.PcNs, "addr", "add", "192.168.0.44/24", "dev", Ns.PcIf}));
    const int OldTimeout = TNetConfig::DhcpTimeoutSeconds;
    // The setting is static and shared by all tests, so it is kept short for this one and put back
    // below.
    TNetConfig::DhcpTimeoutSeconds = 2;
    QString Error;
    ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
        EXPECT_FALSE(TNetConfig::ApplyDhcp(Pc.Index, Pc.MACAddress, &Error));
        TNetSnapshot S;
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
        EXPECT_EQ(S.Addresses, (QList<TNetAddr4>{{"192.168.0.44", 24}}));
        EXPECT_EQ(TNetConfig::DhcpClientPid(Pc.Index, Pc.MACAddress), 0);
    }));
    TNetConfig::DhcpTimeoutSeconds = OldTimeout;
    EXPECT_TRUE(Error.contains("lease")) << Error.toStdString();
    EXPECT_TRUE(Error.contains("restored")) << Error.toStdString();
}

// Cancelling the wait ends it long before the client's time-out: the client
// is stopped and the adapter has its old set-up again.
TEST_F(NetConfigDhcpTest, ACancelledWaitStopsTheClientAndGivesTheOldSetupBack)
{
    Dnsmasq.kill();
    Dnsmasq.waitForFinished(2000);
    ASSERT_TRUE(Ns.Ip({"-n", Ns.PcNs, "addr", "add", "192.168.0.44/24", "dev", Ns.PcIf}));
    const int OldTimeout = TNetConfig::DhcpTimeoutSeconds;
    // Twice the 60 seconds allowed below, so running out of time can't be mistaken for a cancel.
    TNetConfig::DhcpTimeoutSeconds = 120;
    std::atomic<bool> Cancel{false};
    // Cancels once the client runs (and is waited for).
    std::thread Canceller = TNetNsPair::StartIn(Ns.PcNs, [&] {
        // Gives up waiting for a client after 30 seconds and sets Cancel anyway, so ApplyDhcp is
        // released in either case.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (TNetConfig::DhcpClientPid(Pc.Index, Pc.MACAddress) == 0 && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Cancel = true;
    });
    QString Error;
    QElapsedTimer T;
    T.start();
    ASSERT_TRUE(TNetNsPair::RunIn(Ns.PcNs, [&] {
        // ApplyDhcp gets a pointer to Cancel, which the other thread sets while this call is
        // waiting.
        EXPECT_FALSE(TNetConfig::ApplyDhcp(Pc.Index, Pc.MACAddress, &Error, &Cancel));
        TNetSnapshot S;
        EXPECT_TRUE(TNetConfig::TakeSnapshot(Pc.Index, Pc.MACAddress, S));
        EXPECT_EQ(S.Addresses, (QList<TNetAddr4>{{"192.168.0.44", 24}}));
        EXPECT_EQ(TNetConfig::DhcpClientPid(Pc.Index, Pc.MACAddress), 0);
    }));
    // Cancel and this thread object are locals, so the thread has to end before the test returns.
    Canceller.join();
    TNetConfig::DhcpTimeoutSeconds = OldTimeout;
    EXPECT_LT(T.elapsed(), 60000); // ended by the cancel, not by the client's time-out
    EXPECT_TRUE(Error.contains("cancelled")) << Error.toStdString();
    EXPECT_TRUE(Error.contains("restored")) << Error.toStdString();
}

} // namespace
