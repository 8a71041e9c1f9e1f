// The data module's list of the computer's network adapters, read in the
// computer's side of a namespace pair.
#include "InstrumentFixture.h"
#include "tests/support/NetNsPair.h"

using jx::instrument::TFWGlobal;
using jx::testsupport::TNetNsPair;

namespace {

class AdapterListNetNsTest : public jx::instrument::test::TInstrumentFixture {
protected:
    void SetUp() override
    {
        if (!TNetNsPair::CanCreate())
            GTEST_SKIP() << "needs root: creates network namespaces with a veth pair (runs in CI)";
        Ns.ExtraPcAddrs = {"10.9.0.1/8"};
        const bool created = Ns.Create();
        if (!created && Ns.LinkFailed())
            GTEST_FAIL() << Ns.Error.toStdString();
        if (!created)
            GTEST_SKIP() << "network namespaces not available here: " << Ns.Error.toStdString();
        TInstrumentFixture::SetUp();
    }
    void TearDown() override
    {
        if (Global)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Release(); });
        TInstrumentFixture::TearDown();
    }
    TNetNsPair Ns;
};

} // namespace

TEST_F(AdapterListNetNsTest, FindsTheAdapterOfTheInstrumentNetwork)
{
    ASSERT_TRUE(TNetNsPair::RunHere(Ns.PcNs, [&] {
        TFWGlobal& G = Create({});
        ASSERT_GE(G.Main().AdapterIndex(), 0);
        const auto& A = G.Main().AdapterList()[G.Main().AdapterIndex()];
        EXPECT_EQ(A.IPAddress, G.Main().ETHDeviceIPAddrLocal());
        EXPECT_EQ(A.InterfaceName, Ns.PcIf);
        EXPECT_TRUE(A.Addresses.contains("10.9.0.1/8"));
        // The address moved away: the module finds no adapter after a new reading.
        ASSERT_TRUE(Ns.Ip({"-n", Ns.PcNs, "addr", "del", "192.168.0.44/24", "dev", Ns.PcIf}));
        EXPECT_TRUE(G.ReadAdapterList());
        EXPECT_EQ(G.Main().AdapterIndex(), -1);
    }));
}

TEST_F(AdapterListNetNsTest, SimulationLeavesTheAdaptersAlone)
{
    ASSERT_TRUE(TNetNsPair::RunHere(Ns.PcNs, [&] {
        TFWGlobal& G = Create({"/SIM"});
        EXPECT_TRUE(G.Main().AdapterList().isEmpty());
        EXPECT_EQ(G.Main().AdapterIndex(), -1);
    }));
}
