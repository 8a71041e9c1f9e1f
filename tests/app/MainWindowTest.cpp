// Messages, settings and the alarm label of the main window, in simulation.
#include "AppFixture.h"

#include "app/JXFWInstrument.h"
#include "platform/IniFile.h"
#include "views/JXMessages.h"

using namespace jx::apptest;
using namespace jx::app;

namespace {

void Send(TJXMainForm& F, uint32_t Msg, uintptr_t W = 0)
{
    jx::platform::SendMessage(F.Handle(), Msg, W, 0);
}

TEST_F(TAppFixture, ScopeTriggerLevelBecomesTheRawDataLevelInCounts)
{
    Start({"/SIM", "/6145"});
    Tick(3);
    if (!FW().RawData) { // the simulation computes its channels directly: a block as a device would bring it
        FW().RawData = std::make_unique<jx::bus::TFWRawData>(0, 64);
        FW().RawData->Signal();
    }
    double U = 50, I = 10;
    Main().ScopeTriggerLevel = [&](double& AU, double& AI) { AU = U; AI = I; };
    Send(Main(), jx::views::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().RawDataTrgLevel(), 4194304.0) << "half of the 2^23 full scale";
    EXPECT_DOUBLE_EQ(FW().RawData->Params.TrgLevel, 4194304.0);

    U = -12.5;
    Send(Main(), jx::views::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().RawData->Params.TrgLevel, -1048576.0);
    EXPECT_DOUBLE_EQ(FW().RawDataTrgLevel(), -1048576.0);

    Main().ScopeTriggerLevel = nullptr; // no scope: level 0
    Send(Main(), jx::views::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().RawDataTrgLevel(), 0.0);
}

TEST_F(TAppFixture, NormalUserSavedOnAServicePageStartsOnSetup)
{
    QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
    {
        jx::platform::TMemIniFile Ini(ProgramDir + "/JX6105a.cfg");
        Ini.WriteInteger("JXMain", "ActivePageIndex", pgCalibration);
        Ini.WriteBool("JXMain", "InServiceMenu", true);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    Start({"/SIM", "/6145"});
    EXPECT_EQ(Main().ActivePage(), pgSetup);
    EXPECT_FALSE(FW().InService);
    EXPECT_TRUE(Main().PageControl->isTabVisible(pgSetup));
    EXPECT_FALSE(Main().PageControl->isTabVisible(pgCalibration));
}

TEST_F(TAppFixture, ShowPageMessageOnlyTakesOperatorPages)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    struct TCase { uintptr_t W; int Page; };
    for (const TCase& C : {TCase{2, pgSequence}, TCase{5, pgSequence}, TCase{0, pgSetup}, TCase{99, pgSetup},
                           TCase{1, pgManual}}) {
        SCOPED_TRACE(C.W);
        // A key face the refresh puts right again shows that the keys were refreshed.
        Main().bnF[5]->SetState(1);
        Send(Main(), jx::views::WM_SHOW_PAGE, C.W);
        EXPECT_EQ(Main().ActivePage(), C.Page);
        EXPECT_EQ(Main().bnF[5]->State(), 0) << "keys refreshed";
    }
}

TEST(PwrAmpRemaining, RemainingOnAndOffTimesWithTheHoursDropped)
{
    const double H = 1.0 / 24, Min = H / 60, T0 = 46000.0;
    struct TCase { int Error; double LastOn, Now; const char* Text; };
    for (const TCase& C : {TCase{0, T0, T0 + 30 * Min, "30:00"},     // 1 h budget, half an hour used
                           TCase{0, 0, T0, ""},                      // never switched on
                           TCase{0, T0, T0 + 2 * H, "00:00"},        // budget used up: not below zero
                           TCase{2, T0, T0 + 15 * Min, "15:00"},     // cool-down of 30 min
                           TCase{4, T0, T0 + 29 * Min + 1.0 / 86400 * 59, "00:01"},
                           TCase{5, T0, T0, ""}, TCase{8, T0, T0, ""}}) {
        SCOPED_TRACE(C.Error);
        EXPECT_EQ(PwrAmpRemainingText(C.Error, C.LastOn, 1 * H, 30 * Min, C.Now), QString::fromLatin1(C.Text));
    }
}

TEST_F(TAppFixture, AlarmLabelShowsTheLastAlarmThatHolds)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().PwrAmpOnDuration = 1.0 / 24;
    FW().PwrAmpOffDuration = 1.0 / 24;
    FW().PwrAmpLastOnTime = Clock.Now() - 10.0 / 1440;
    struct TCase { jx::instrument::TPwrAmpErrorStates Error; const char* Text; };
    for (const TCase& C : {TCase{jx::instrument::pwaOK, "Amp.Limit  50:00"},
                           TCase{jx::instrument::TPwrAmpErrorStates(2), "Amp.Limit>2kVA 50:00"},
                           TCase{jx::instrument::TPwrAmpErrorStates(6), "HV Trafo Isek>450mA"},
                           TCase{jx::instrument::TPwrAmpErrorStates(7), "Current Booster I > 5 A"}}) {
        SCOPED_TRACE(C.Text);
        FW().PwrAmpSuperVisionError = C.Error;
        Main().ShowAlarms();
        EXPECT_EQ(Main().esAlarms->text(), QString::fromLatin1(C.Text));
        EXPECT_TRUE(Main().esAlarms->isVisible());
    }
    // An overloaded test input outranks the amplifier.
    FW().JXResults->Values.TestADCMax = FW().ADCFullScale() * 2;
    Main().ShowAlarms();
    EXPECT_EQ(Main().esAlarms->text(), QStringLiteral("Overflow DUT"));
    FW().JXResults->Values.TestADCMax = 0;
    FW().PwrAmpSuperVisionError = jx::instrument::pwaOK;
    FW().PwrAmpLastOnTime = 0;
    Main().ShowAlarms();
    EXPECT_TRUE(Main().esAlarms->isHidden());
}

} // namespace
