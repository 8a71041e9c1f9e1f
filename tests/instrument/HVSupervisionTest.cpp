// The high-voltage supervision on a fake instrument and a manual clock: a silent stream or a
// broken channel trips once while the high voltage is on (off with the set-point kept, the
// windows told, an ordinary change), a silent stream's values are cleared once per silence,
// the windows hear when a standing alarm's cause goes, the switch-on ends the alarm, and
// nothing happens where the supervision does not apply.
#include "instrument/HVSupervision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/MessageIds.h"
#include "tests/support/ManualClock.h"

using namespace jx::instrument;

namespace {

class TFakeSupervisionHost : public IHVSupervisionHost {
public:
    bool Applies() const override { return Apply; }
    TStreamSupervision::TStream Stream() const override { return S; }
    bool IsHVOn() const override { return HVOn; }
    void SwitchHVOff() override
    {
        HVOn = false;
        ++Offs;
    }
    void ClearShownRecords() override { ++Clears; }
    void PostNotifyAll(uint32_t AMsg) override { Posted.push_back(AMsg); }
    void SettingsChanged() override { ++Changes; }

    int Count(uint32_t AMsg) const { return int(std::count(Posted.begin(), Posted.end(), AMsg)); }

    bool Apply = true, HVOn = false;
    TStreamSupervision::TStream S;
    int Offs = 0, Clears = 0, Changes = 0;
    std::vector<uint32_t> Posted;
};

class HVSupervision : public ::testing::Test {
protected:
    HVSupervision() : Override(Clock)
    {
        Clock.SetTick(100000);
        Host.S.Supervised = true;
    }
    // A complete block arrives now.
    void Block()
    {
        Host.S.LastFrameTick = Host.S.LastBlockTick = Clock.GetTickCount();
        ++Host.S.Blocks;
    }
    void SwitchOn()
    {
        Host.HVOn = true;
        Sup.SwitchedOn();
    }

    jx::platform::TManualClock Clock;
    jx::platform::TClockOverride Override;
    TFakeSupervisionHost Host;
    THVSupervision Sup{Host};
};

} // namespace

TEST_F(HVSupervision, ASilentStreamTripsOnceAndTheSwitchOnEndsTheAlarm)
{
    Block();
    SwitchOn();
    for (int i = 0; i < 8; ++i) { // 0.8 s of silence: still within the grace
        Clock.Advance(THVSupervision::cSupervisionCheckMs);
        Sup.CheckSupervision();
    }
    EXPECT_EQ(Host.Offs, 0);
    Clock.Advance(1);
    Sup.CheckSupervision();
    EXPECT_EQ(Host.Offs, 1);
    EXPECT_EQ(Sup.Alarm(), THVSupervision::saStreamLost);
    EXPECT_EQ(Sup.AlarmText(), TStreamSupervision::ReasonText(TStreamSupervision::srStreamLost));
    EXPECT_EQ(Host.Changes, 1);
    EXPECT_EQ(Host.Clears, 1); // the silent stream's last values go
    EXPECT_EQ(Host.Count(jx::WM_NEW_RESULTS), 1);
    EXPECT_GE(Host.Count(jx::WM_ALARMS_CHANGED), 1);
    EXPECT_TRUE(Sup.CauseLasts());

    // Off now: no second trip, no second clearing for the same silence.
    Clock.Advance(1000);
    Sup.CheckSupervision();
    EXPECT_EQ(Host.Offs, 1);
    EXPECT_EQ(Host.Clears, 1);

    // The stream comes back (two blocks after the trip): the cause has gone, the windows hear it.
    const int AlarmsBefore = Host.Count(jx::WM_ALARMS_CHANGED);
    Block();
    Block();
    Sup.CheckSupervision();
    EXPECT_FALSE(Sup.CauseLasts());
    EXPECT_EQ(Host.Count(jx::WM_ALARMS_CHANGED), AlarmsBefore + 1);
    EXPECT_EQ(Sup.Alarm(), THVSupervision::saStreamLost); // the reason stays until switch-on
    SwitchOn();
    EXPECT_EQ(Sup.Alarm(), THVSupervision::saNone);
}

TEST_F(HVSupervision, WhereItDoesNotApplyNothingHappens)
{
    const struct {
        const char* Name;
        bool Apply, Supervised, HVOn;
        int Offs, Clears;
    } Cases[] = {
        {"simulation or a model without its own source", false, true, true, 0, 0},
        {"no capture open", true, false, true, 0, 0},
        {"high voltage off: only the shown values go", true, true, false, 0, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSupervisionHost H;
        H.Apply = C.Apply;
        H.S.Supervised = C.Supervised;
        H.S.LastBlockTick = Clock.GetTickCount();
        H.S.Blocks = 1;
        THVSupervision S(H);
        H.HVOn = C.HVOn;
        S.SwitchedOn();
        Clock.Advance(2000);
        S.CheckSupervision();
        S.CheckSupervision();
        EXPECT_EQ(H.Offs, C.Offs);
        EXPECT_EQ(H.Clears, C.Clears);
        EXPECT_EQ(S.Alarm(), THVSupervision::saNone);
    }
}

TEST_F(HVSupervision, ABrokenChannelTripsAtOnceAndATripNeedsTheHighVoltageOn)
{
    Block();
    SwitchOn();
    Host.S.LinkBroken = true;
    Sup.CheckSupervision();
    EXPECT_EQ(Sup.Alarm(), THVSupervision::saLinkBroken);
    EXPECT_EQ(Host.Offs, 1);
    EXPECT_EQ(Host.Changes, 1);

    // The cycle's own trip with the high voltage already off does nothing.
    Sup.SupervisionLost(THVSupervision::saStreamLost);
    EXPECT_EQ(Sup.Alarm(), THVSupervision::saLinkBroken);
    EXPECT_EQ(Host.Offs, 1);
    EXPECT_EQ(Host.Changes, 1);
}

TEST_F(HVSupervision, CountsEverySwitchOff)
{
    EXPECT_EQ(Sup.HVOffCount(), 0u);
    Sup.NoteSwitchedOff();
    Sup.NoteSwitchedOff();
    EXPECT_EQ(Sup.HVOffCount(), 2u);
}
