// The devices on a host of their own, without the data module: the LAN unit's
// factory takes the host's addresses, the IEEE 1394 factory's bus reports to
// the host, and the source device stands beside the unit.
#include "instrument/DeviceHost.h"
#include "instrument/ETHDevice.h"
#include "instrument/FW6125s.h"
#include "platform/MessageIds.h"
#include "tests/support/FW6125UnitModel.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jx::instrument;
using namespace jx::platform;
using jx::platform::TSimFw1394Bus;
using jx::testsupport::TFW6125UnitModel;

namespace {

class TFakeDeviceHost : public IDeviceHost {
public:
    QString ETHDeviceIPAddrLocal() const override { return Local; }
    QString ETHDeviceIPAddrHost() const override { return Host; }
    void DeviceNotify(TMessage& Msg) override { Seen.push_back(Msg); }

    QString Local, Host;
    std::vector<TMessage> Seen;
};

} // namespace

TEST(DeviceHost, TheLANUnitTakesTheHostsAddressesOrKeepsItsOwn)
{
    struct TCase {
        const char* Local;
        const char* Host;
        const char* WantLocal;
        const char* WantHost;
    };
    const TCase Cases[] = {
        {"10.1.2.3", "10.1.2.9", "10.1.2.3", "10.1.2.9"},
        {"", "", "192.168.0.44", "192.168.0.80"},   // none configured: the device's own
        {"10.1.2.3", "", "10.1.2.3", "192.168.0.80"},
    };
    const TDeviceFactory F = TETHDevice::LANDeviceFactory();
    ASSERT_TRUE(F.Measuring);
    EXPECT_FALSE(F.Source) << "the LAN unit is its own source";
    for (const TCase& C : Cases) {
        TFakeDeviceHost H;
        H.Local = QString::fromLatin1(C.Local);
        H.Host = QString::fromLatin1(C.Host);
        std::unique_ptr<T61xxDeviceAbstract> Dev = F.Measuring(H);
        auto* Eth = dynamic_cast<TETHDevice*>(Dev.get());
        ASSERT_NE(Eth, nullptr);
        EXPECT_EQ(Eth->IPLocalAddress(), QString::fromLatin1(C.WantLocal)) << C.Local;
        EXPECT_EQ(Eth->IPHostAddress(), QString::fromLatin1(C.WantHost)) << C.Host;
    }
}

TEST(DeviceHost, The1394BusReportsArrivalAndRemovalToTheHost)
{
    TManualClock Clock{100000};
    TClockOverride ClockGuard{Clock};
    TSimFw1394Bus Sim;
    TFakeDeviceHost H;
    const TDeviceFactory F = TFW6125::DeviceFactory1394(&Sim);
    ASSERT_TRUE(F.Measuring && F.Source);

    std::unique_ptr<T61xxDeviceAbstract> Dev = F.Measuring(H);
    auto* Unit = dynamic_cast<TFW6125*>(Dev.get());
    ASSERT_NE(Unit, nullptr);
    ASSERT_EQ(TFWBus::Bus(), &Unit->Bus());
    EXPECT_FALSE(Unit->IsConnected()) << "nothing on the bus yet";
    const std::unique_ptr<T61xxDeviceAbstract> Source = F.Source(H);
    ASSERT_NE(Source, nullptr);
    EXPECT_EQ(Source->Name(), "ACCalDevice");
    EXPECT_EQ(Source->DACChannel(), 2u);

    // The unit arrives: the bus tells the host, and the unit is found.
    auto Model = std::make_unique<TFW6125UnitModel>(Sim);
    Model->SetPacketBudget(0);
    Unit->Bus().PollDeviceInterfaces();
    ASSERT_EQ(H.Seen.size(), 1u);
    EXPECT_EQ(H.Seen[0].Msg, uint32_t(jx::WM_DEVICECHANGE));
    EXPECT_EQ(H.Seen[0].WParam, intptr_t(jx::DBT_DEVICEARRIVAL));
    EXPECT_TRUE(Unit->IsConnected());

    // It leaves: the host hears that too.
    Sim.RemoveNode(TFW6125UnitModel::cGuid);
    Unit->Bus().PollDeviceInterfaces();
    ASSERT_EQ(H.Seen.size(), 2u);
    EXPECT_EQ(H.Seen[1].WParam, intptr_t(jx::DBT_DEVICEREMOVECOMPLETE));
    EXPECT_FALSE(Unit->IsConnected());
}
