// The service pages ETH Info and Scope are made when they are first shown: a
// page made late shows what it would show had it been there from the start,
// and a host drives the instrument while they do not exist.
#include "AppFixture.h"
#include "platform/GpibBoard.h"
#include "platform/MessageIds.h"

#include "app/ControlFrame.h"
#include "app/JX1394InfoFrames.h"
#include "instrument/JX61xxDevices.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"
#include "views/JXCalibration.h"
#include "views/JXScopeFrames.h"

#include <QCheckBox>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

TEST_F(TAppFixture, ServicePagesAreNotMadeAtStart)
{
    Start({"/SIM", "/6145"});
    Pump();
    EXPECT_EQ(Main().JX1394InfoFrame1, nullptr);
    EXPECT_EQ(Main().JXScopeFrame1, nullptr);
    EXPECT_EQ(Main().ControlFrame1, nullptr);
    // Their tabs are there all the same.
    EXPECT_EQ(Main().PageControl->count(), 8);
    EXPECT_EQ(Main().PageControl->widget(pgETHInfo), Main().Pages[pgETHInfo]);
    EXPECT_EQ(Main().PageControl->widget(pgScope), Main().Pages[pgScope]);
}

TEST_F(TAppFixture, InfoPageMadeLateShowsTheStateOfTheStart)
{
    Start({"/SIM", "/6145"});
    Tick(2);
    ASSERT_EQ(Main().JX1394InfoFrame1, nullptr);
    // Service mode: the window may go to the page itself.
    FW().SetInService(true);
    FW().SettingsChanged(false, 0);
    Pump();
    Main().show();
    Main().ShowPage(pgETHInfo);
    Pump();
    TJX1394InfoFrame* P = Main().JX1394InfoFrame1;
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(Main().BuildPage(pgETHInfo), P);
    EXPECT_TRUE(P->isVisible());
    EXPECT_EQ(P->parentWidget()->geometry().size(), P->geometry().size()) << "the page fills its tab";
    // In simulation the register groups show, the Ethernet group does not.
    EXPECT_FALSE(P->gbAsyncRead->isHidden());
    EXPECT_FALSE(P->gbAsyncWrite->isHidden());
    EXPECT_FALSE(P->bnFWReset->isHidden());
    EXPECT_TRUE(P->gbEthernet->isHidden());
    EXPECT_TRUE(P->bnQVOXSettings->isVisible());
    if (FW().Device())
        EXPECT_EQ(P->lbDeviceID->text(), FW().Device()->DeviceId());
    // On the bus: the new results reach it.
    FW().Source().SetACVoltage(1000, true);
    Main().bnF[0]->Click(); // High Voltage ON
    Tick(6);
    EXPECT_TRUE(P->lbUpdateRate->text().endsWith(QStringLiteral(" ms"))) << P->lbUpdateRate->text().toStdString();
    Main().bnF[1]->Click(); // High Voltage OFF
}

TEST_F(TAppFixture, ScopePageMadeLateFollowsTheSettingsItMissed)
{
    Start({"/SIM", "/6145"});
    Pump();
    ASSERT_EQ(Main().ControlFrame1, nullptr);
    FW().MeasSettings().SetInverseSignal(!FW().MeasSet().InverseSignal);
    FW().MeasSettings().SetFreqFromTestSensor(!FW().MeasSet().FreqFromTestSensor);
    FW().SettingsChanged(false, 0);
    Pump();
    Main().BuildPage(pgScope);
    TControlFrame* C = Main().ControlFrame1;
    ASSERT_NE(C, nullptr);
    ASSERT_NE(Main().JXScopeFrame1, nullptr);
    EXPECT_EQ(C->cbInverse->isChecked(), FW().MeasSet().InverseSignal);
    EXPECT_EQ(C->cbFreqFromTest->isChecked(), FW().MeasSet().FreqFromTestSensor);
    EXPECT_EQ(C->bnOpMode->State(), int(FW().Source().OpMode()));
    // The scope reports its trigger level to the window.
    Main().JXScopeFrame1->frScope->UTrgLevel = 25;
    Main().JXScopeFrame1->frScope->NotifyTriggerLevel();
    EXPECT_NEAR(FW().RawStore().TrgLevel(), 8388608.0 / 4, 1);
    // Settings changed after it was made still reach it.
    FW().MeasSettings().SetInverseSignal(!FW().MeasSet().InverseSignal);
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_EQ(C->cbInverse->isChecked(), FW().MeasSet().InverseSignal);
}

// Under remote control a page made late has its controls locked like the rest.
TEST_F(TAppFixture, PageMadeUnderRemoteControlIsLocked)
{
    Start({"/SIM", "/6145"});
    TRemoteTestClient R;
    ASSERT_TRUE(ConnectRemoteHost(*Program, R));
    Pump();
    ASSERT_TRUE(FW().Main().IsRemoteControlled());
    Main().BuildPage(pgScope);
    ASSERT_NE(Main().ControlFrame1, nullptr);
    EXPECT_FALSE(Main().ControlFrame1->bnOpMode->isEnabled());
    EXPECT_TRUE(Main().bnClose->isEnabled());
    R.Send("GTL\r\n");
    EXPECT_TRUE(R.Quiet(200));
}

// The calibration page is made on first show; what its making did to the
// instrument is done by the start: measuring, automatic ranging on, no
// calibration mode.
TEST_F(TAppFixture, CalibrationPageIsMadeOnFirstShowAndTheStartStopsTheInstrument)
{
    Start({"/SIM", "/6145"});
    Pump();
    EXPECT_EQ(Main().JXCalibFrame1, nullptr);
    EXPECT_EQ(FW().Source().OpMode(), jx::instrument::opMeasure);
    EXPECT_TRUE(FW().Range().EnableAutoRange());
    EXPECT_EQ(FW().Main().CalibrationMode(), jx::instrument::calOff);
    EXPECT_TRUE(FW().GetCalcSettings().UseADCCompensation);
    // Settings changed while the page did not exist show when it is made.
    FW().MeasSettings().SetCnx(123e-12);
    FW().MeasSettings().SetMinMaxCalcPerPeriod(!FW().MeasSet().MinMaxCalcPerPeriod);
    FW().SettingsChanged(false, 0);
    Pump();
    Main().BuildPage(pgCalibration);
    jx::views::TJXCalibFrame* P = Main().JXCalibFrame1;
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->cbMinMaxPP->isChecked(), FW().MeasSet().MinMaxCalcPerPeriod);
    EXPECT_TRUE(P->edCnx->text().startsWith(QStringLiteral("123"))) << P->edCnx->text().toStdString();
    EXPECT_FALSE(P->IsRunning());
    EXPECT_EQ(P->bnIEEE488->Caption(), "IEEE 488  Present");

    // Without a board (a start without the simulation): the indicators never
    // claim a board or a calibrator, also after a translation wrote their
    // design texts.
    jx::platform::TNoGpibBoard NoBoard;
    jx::platform::TGpibBoardOverride Absent(NoBoard);
    P->PageControl1->setCurrentIndex(jx::views::ctDatron);
    EXPECT_EQ(P->bnIEEE488->Caption(), QString());
    EXPECT_EQ(P->bnDatronPresent->Caption(), QString());
    P->bnIEEE488->SetCaption(QStringLiteral("IEEE 488  Present"));
    P->bnDatronPresent->SetCaption(QStringLiteral("Datron  Present"));
    jx::platform::SendMessage(P->Handle(), jx::WM_LANGUAGE_CHANGED, 0, 0);
    Pump();
    EXPECT_EQ(P->bnIEEE488->Caption(), QString());
    EXPECT_EQ(P->bnDatronPresent->Caption(), QString());
}

// Making the page while a test runs leaves the instrument as it is: the
// source keeps its voltage and a host's manual ranging stays.
TEST_F(TAppFixture, CalibrationPageMadeDuringATestTouchesNothing)
{
    Start({"/SIM", "/6145"});
    FW().Source().SetACVoltage(1000, true);
    Main().bnF[0]->Click(); // High Voltage ON
    Tick(3);
    ASSERT_TRUE(FW().IsHVOn());
    FW().SetEnableAutoRange(false);
    ASSERT_NE(FW().ACSDevice(), nullptr);
    const double U = FW().ACSDevice()->GetDACVoltageEff();
    Main().BuildPage(pgCalibration);
    ASSERT_NE(Main().JXCalibFrame1, nullptr);
    Tick(2);
    EXPECT_TRUE(FW().IsHVOn());
    EXPECT_FALSE(FW().Range().EnableAutoRange());
    // Not set back to 0 V; in simulation the DAC voltage follows the simulated
    // high voltage, which wanders in its last digits.
    EXPECT_GT(U, 0.0);
    EXPECT_NEAR(FW().ACSDevice()->GetDACVoltageEff(), U, 1e-3 * U);
    Main().bnF[1]->Click(); // High Voltage OFF
}

// An expert who left the program on the ETH Info page in service mode finds
// it there again: made at start, in its place on the bus, showing its data.
TEST_F(TAppFixture, ServicePageShownAtStartIsMadeWithTheWindow)
{
    QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
    QFile Cfg(ProgramDir + "/JX6105a.cfg");
    Cfg.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(Cfg.open(QIODevice::Append));
    Cfg.write("\r\n[JXMain]\r\nActivePageIndex=4\r\nInServiceMenu=1\r\n");
    Cfg.close();
    Start({"/SIM", "/6145", "/EXPERT"});
    Pump();
    ASSERT_EQ(Main().ActivePage(), pgETHInfo);
    TJX1394InfoFrame* P = Main().JX1394InfoFrame1;
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(Main().Pages[pgETHInfo], P);
    EXPECT_EQ(Main().JXCalibFrame1, nullptr) << "the other service pages wait for their turn";
    EXPECT_FALSE(P->gbAsyncRead->isHidden());
    EXPECT_TRUE(P->gbEthernet->isHidden());
    FW().Source().SetACVoltage(1000, true);
    Main().bnF[0]->Click(); // High Voltage ON
    Tick(6);
    EXPECT_TRUE(P->lbUpdateRate->text().endsWith(QStringLiteral(" ms")));
    Main().bnF[1]->Click(); // High Voltage OFF
}
