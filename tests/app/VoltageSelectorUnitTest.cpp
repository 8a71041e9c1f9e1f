// The voltage selector on a LAN unit device talking to the unit emulator
// (command lines recorded), and the window the settings create hidden.
#include "app/JXFWInstrument.h"
#include "app/JXVoltageSelectors.h"
#include "instrument/CurrentSensor.h"
#include "platform/IniFile.h"
#include "tests/app/UnitDeviceFixture.h"

using namespace jx::app;
using namespace jx::apptest;
using namespace jx::instrument;

namespace {
class TVoltageSelectorUnitFixture : public TUnitDeviceFixture {};
} // namespace

TEST_F(TVoltageSelectorUnitFixture, RefreshWritesNothingButtonsReachTheUnit)
{
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    Pump();
    // Mark returns only after the emulator has answered a query, so lines sent while the window
    // was built are counted before the start point and not blamed on Refresh.
    size_t From = Mark();
    W.Refresh();
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_EQ(LinesSince(From), std::vector<std::string>{});

    // The range buttons list the shunt names.
    ASSERT_EQ(W.bnRangeREF->StateCount(), int(FW().Ref()->Shunts.size()));
    EXPECT_EQ(W.bnRangeREF->GetCaptionOf(1), FW().Ref()->Shunts[1]->Name);

    // Each action must give exactly one line, made of the channel (1 reference, 2 test) and the
    // state of the button.
    struct Case {
        const char* What;
        std::function<void()> Act;
        std::vector<std::string> Lines;
    } const Cases[] = {
        {"reference gain x5", [&] { W.bnGainREF->SetState(2); W.bnGainREFClick(); }, {"GAIN 1, 2"}},
        {"test gain x10", [&] { W.bnGainDUT->SetState(3); W.bnGainDUTClick(); }, {"GAIN 2, 3"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        From = Mark();
        C.Act();
        EXPECT_EQ(LinesSince(From), C.Lines);
    }
    // A range: the hardware number of the shunt at that list position.
    TShunt& Sh = *FW().Test()->Shunts[2];
    // Gives the shunt at list position 2 the hardware number 3, so the test can tell which of the
    // two is sent.
    Sh.ShuntIdx = 3;
    W.bnRangeDUT->SetState(2);
    From = Mark();
    W.bnRangeClick(false);
    const std::vector<std::string> Got = LinesSince(From);
    ASSERT_FALSE(Got.empty());
    // Searching backwards from index 0 finds only a match at the very start, so this tests the
    // beginning of the line and leaves the rest open.
    EXPECT_EQ(Got.front().rfind("MRANGE 2, 3,", 0), 0u) << Got.front();
    EXPECT_EQ(FW().Test()->ShuntIdx(), 2);
    // The emulator counts channels from 0, so index 1 is channel 2 of the command.
    EXPECT_EQ(Emu.State().Range[1], 3);
    // Beyond the list: nothing goes to the unit.
    W.bnRangeDUT->SetStateMax(int(FW().Test()->Shunts.size()) + 1);
    // The size of the list is one past its last position. The button must fall back to 2, the
    // shunt chosen before.
    W.bnRangeDUT->SetState(int(FW().Test()->Shunts.size()));
    From = Mark();
    W.bnRangeClick(false);
    EXPECT_EQ(LinesSince(From), std::vector<std::string>{});
    EXPECT_EQ(W.bnRangeDUT->State(), 2);
}

TEST_F(TAppFixture, SelectorTheSettingsCreateHiddenIsShownByF6)
{
    Start({"/SIM", "/6145"});
    // Copied while the first program still exists, since it is gone after the reset below.
    const QString Cfg = FW().ConfigFileName();
    // The first run is ended before its file is edited, so it cannot write over the change, and
    // the second Start reads the new value.
    Program.reset();
    {
        jx::platform::TMemIniFile Ini(Cfg);
        Ini.WriteInteger("JXMain", "ToolBar", 1);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    Start({"/SIM", "/6145"});
    ASSERT_NE(Main().VoltageSelector.data(), nullptr);
    // The stored setting builds the window but does not show it. The first F6 must therefore show
    // the existing window, and only the second one remove it.
    EXPECT_FALSE(Main().VoltageSelector->isVisible());
    // Registered last on the bus.
    auto* VS = dynamic_cast<TJXVoltageSelector*>(Main().VoltageSelector.data());
    ASSERT_NE(VS, nullptr);
    EXPECT_EQ(FW().WinMsgList()->Handles().last(), VS->Handle());
    ShowOn(pgSetup);
    FW().SetInService(true);
    Main().bnF6Click();
    Pump();
    ASSERT_FALSE(Main().VoltageSelector.isNull());
    EXPECT_TRUE(Main().VoltageSelector->isVisible());
    EXPECT_EQ(Main().ToolBar, 1);
    Main().bnF6Click();
    EXPECT_TRUE(Main().VoltageSelector.isNull());
    EXPECT_EQ(Main().ToolBar, 0);
}
