/*
 * Checks how the network links of a computer become adapter records, from prefix lengths through
 * the kernel's listing to the list texts and the lookup by address. AdapterNsTest builds its links
 * with ip commands inside a network namespace and takes one listing in SetUp; one of its tests
 * checks that listing, the other what GetAdapterList makes of it. The AdapterList test passes
 * hand-made adapters to the same function, so it needs no namespace and can cover cases such as
 * two links sharing an address.
 */
#include "bus/IPSettings.h"
#include "platform/NetAdapters.h"
#include "tests/support/NetNsFixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace jx::bus;
using jx::platform::TNetAdapter;
using jx::platform::TNetAddress;

namespace {

TNetAdapter Adapter(int Index, const char* Name, const char* Mac, QList<TNetAddress> Addrs, QList<jx::platform::TNetRoute> Routes = {})
{
    TNetAdapter A;
    A.Index = Index;
    A.Name = QString::fromLatin1(Name);
    A.MACAddress = QString::fromLatin1(Mac);
    A.Addresses = Addrs;
    A.DefaultRoutes = Routes;
    return A;
}

// The computer's side of a namespace pair, with a second link that carries
// a leased address, a secondary address, an IPv6 address and two default
// routes, and a third link without any address.
class AdapterNsTest : public jx::testsupport::NetNsFixture {
protected:
    void SetUp() override
    {
        NetNsFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it runs ip commands.
        if (IsSkipped())
            return;
        const QString N = Ns.PcNs;
        ASSERT_TRUE(Ns.Ip({"-n", N, "link", "add", "jxa", "address", "02:00:00:00:00:0a", "type", "veth", "peer", "name",
                           "jxb", "address", "02:00:00:00:00:0b"}))
            << Ns.Error.toStdString();
        // Must come before the link is up: the kernel would otherwise give jxa an fe80:: address
        // of its own, a fourth beside the three the test counts.
        for (const char* If : {"jxa", "jxb"})
            ASSERT_TRUE(Ns.Ip({"-n", N, "link", "set", "dev", If, "addrgenmode", "none"})) << Ns.Error.toStdString();
        ASSERT_TRUE(Ns.Ip({"-n", N, "link", "set", "jxa", "up"}));
        ASSERT_TRUE(Ns.Ip({"-n", N, "addr", "add", "10.1.0.5/16", "dev", "jxa", "valid_lft", "3600", "preferred_lft", "3600"}));
        ASSERT_TRUE(Ns.Ip({"-n", N, "addr", "add", "10.1.0.6/16", "dev", "jxa"}));
        ASSERT_TRUE(Ns.Ip({"-n", N, "addr", "add", "fd00::5/64", "dev", "jxa", "nodad"}));
        ASSERT_TRUE(Ns.Ip({"-n", N, "route", "add", "default", "via", "10.1.0.1", "dev", "jxa", "metric", "50"}));
        ASSERT_TRUE(Ns.Ip({"-n", N, "route", "add", "default", "via", "10.1.0.2", "dev", "jxa", "metric", "10"}));
        // The assertion here covers running the lambda in the namespace; whether the listing
        // itself succeeded is kept in Ok and checked next.
        ASSERT_TRUE(jx::testsupport::TNetNsPair::RunIn(N, [&] { Ok = jx::platform::ListNetAdapters(Net, &Error); }));
        ASSERT_TRUE(Ok) << Error.toStdString();
    }
    QList<TNetAdapter> Net;
    QString Error;
    bool Ok = false;
};

} // namespace

TEST(PrefixMask, DottedMasks)
{
    // A length of 20 fills two bytes and the upper four bits of the third, 11110000 or 240.
    // Lengths outside 0 to 32 give an empty text.
    const std::pair<int, const char*> Cases[] = {{0, "0.0.0.0"}, {8, "255.0.0.0"}, {20, "255.255.240.0"},
                                                 {24, "255.255.255.0"}, {32, "255.255.255.255"}, {33, ""}, {-1, ""}};
    for (auto [Len, Mask] : Cases)
        EXPECT_EQ(jx::platform::PrefixToMask(Len), QString::fromLatin1(Mask)) << Len;
}

TEST_F(AdapterNsTest, KernelListingHasAddressesRoutesAndLinkAddresses)
{
    // Loopback and the link without addresses are left out; order by index.
    QStringList Names;
    for (int i = 0; i < Net.size(); ++i) {
        Names << Net[i].Name;
        if (i > 0)
            EXPECT_LT(Net[i - 1].Index, Net[i].Index);
    }
    EXPECT_FALSE(Names.contains("lo"));
    EXPECT_FALSE(Names.contains("jxb"));
    ASSERT_TRUE(Names.contains(Ns.PcIf));
    // The link was created with colons and a small a; the lookup must find it with dashes and a
    // capital A.
    const int I = jx::platform::FindNetAdapterByMAC(Net, "02-00-00-00-00-0A");
    ASSERT_GE(I, 0);
    const TNetAdapter& A = Net[I];
    EXPECT_EQ(A.Name, "jxa");
    // The lookup takes the kernel's index but returns the position in Net, and the two numbers
    // need not agree.
    EXPECT_EQ(jx::platform::FindNetAdapterByIndex(Net, A.Index), I);
    ASSERT_EQ(A.Addresses.size(), 3);
    EXPECT_EQ(A.Addresses[0].Address, "10.1.0.5");
    EXPECT_TRUE(A.Addresses[0].Dynamic);
    EXPECT_EQ(A.Addresses[1].Address, "10.1.0.6");
    EXPECT_FALSE(A.Addresses[1].Dynamic);
    EXPECT_TRUE(A.Addresses[1].Secondary);
    EXPECT_EQ(A.Addresses[2].Address, "fd00::5");
    EXPECT_EQ(A.Addresses[2].PrefixLen, 64);
    ASSERT_EQ(A.DefaultRoutes.size(), 2);
    EXPECT_EQ(A.DefaultRoutes[0].Gateway, "10.1.0.2");
    EXPECT_EQ(A.DefaultRoutes[0].Metric, 10u);
}

TEST_F(AdapterNsTest, AdapterRecordsFromTheListing)
{
    QStringList List;
    TAdapterConfigAr Adapters;
    QString Text;
    GetAdapterList(Net, List, Adapters, Text);
    ASSERT_EQ(List.size(), Adapters.size());
    // Each entry ends with its own line break, so the full text is the entries joined with nothing
    // between them.
    EXPECT_EQ(Text, List.join(QString()));

    const int Pc = FindAdapterByIP("192.168.0.44", Adapters);
    ASSERT_GE(Pc, 0);
    EXPECT_EQ(Adapters[Pc].InterfaceName, Ns.PcIf);
    EXPECT_FALSE(Adapters[Pc].DHCP) << "a fixed address without a gateway is not leased";
    EXPECT_EQ(Adapters[Pc].IPSubNetMask, "255.255.255.0") << "the mask is filled without a gateway too";
    EXPECT_TRUE(Adapters[Pc].DefaultGateWay.isEmpty());

    const int L = FindAdapterByIP("10.1.0.5", Adapters);
    ASSERT_GE(L, 0);
    const TAdapterConfig& C = Adapters[L];
    EXPECT_TRUE(C.DHCP);
    EXPECT_EQ(C.MACAddress, "02:00:00:00:00:0a");
    EXPECT_EQ(C.IPSubNetMask, "255.255.0.0");
    EXPECT_EQ(C.DefaultGateWay, "10.1.0.2");
    EXPECT_EQ(C.Addresses, (QStringList{"10.1.0.6/16", "fd00::5/64"}));
    EXPECT_EQ(List[L], "jxa:\r\nIP Address:10.1.0.5\r\nMAC Address:02:00:00:00:00:0a\r\n"
                       "IP Address:10.1.0.6/16\r\nIP Address:fd00::5/64\r\n");
    EXPECT_EQ(FindAdapterByIP("10.1.0.6", Adapters), -1) << "only the first address identifies an adapter";
}

TEST(AdapterList, RecordsAndTextFromAListing)
{
    // All three outputs start with old contents, to show that an empty listing clears them instead
    // of adding to them.
    QStringList List{"stale"};
    TAdapterConfigAr Adapters{TAdapterConfig{}};
    QString Text = "stale";
    GetAdapterList({}, List, Adapters, Text);
    EXPECT_TRUE(List.isEmpty());
    EXPECT_TRUE(Adapters.isEmpty());
    EXPECT_TRUE(Text.isEmpty());

    // wlan0 has no address and gets no record, so four links give three records and tun0, third
    // here, is found at position 1.
    const QList<TNetAdapter> Net = {
        Adapter(2, "eth0", "00:11:22:33:44:55", {{AF_INET, "192.168.0.44", 24, false, false}}),
        Adapter(3, "wlan0", "", {}),
        // IPv6 only: the prefix takes the place of the mask.
        Adapter(4, "tun0", "", {{AF_INET6, "FD00::7", 64, true, false}}, {{AF_INET6, "fd00::1", 5}}),
        Adapter(5, "eth1", "00:11:22:33:44:66", {{AF_INET, "192.168.0.44", 24, false, false}}),
    };
    GetAdapterList(Net, List, Adapters, Text);
    ASSERT_EQ(Adapters.size(), 3);
    EXPECT_EQ(List[0], "eth0:\r\nIP Address:192.168.0.44\r\nMAC Address:00:11:22:33:44:55\r\n");
    EXPECT_EQ(Adapters[1].IPSubNetMask, "64");
    EXPECT_EQ(Adapters[1].DefaultGateWay, "fd00::1");
    EXPECT_TRUE(Adapters[1].DHCP);
    // An adapter with an empty MAC address gets no MAC line at all.
    EXPECT_EQ(List[1], "tun0:\r\nIP Address:FD00::7\r\n");
    EXPECT_EQ(FindAdapterByIP("192.168.0.44", Adapters), 0) << "a shared address gives the first";
    EXPECT_EQ(FindAdapterByIP("fd00::7", Adapters), 1) << "compared without regard to case";
    EXPECT_EQ(FindAdapterByIP("10.0.0.1", Adapters), -1);
}
