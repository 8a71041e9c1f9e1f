// The simulation settings window on the simulated instrument.
#include "app/JXSimulations.h"
#include "platform/IniFile.h"
#include "tests/app/AppFixture.h"
#include "views/JXDataViews.h"

#include <cmath>

using namespace jx::app;
using namespace jx::apptest;

TEST_F(TAppFixture, SimulationWindowIsCreatedHiddenAtTheStart)
{
    Start({"/SIM", "/6145"});
    ASSERT_NE(Program->SimulationWindow(), nullptr);
    EXPECT_FALSE(Program->SimulationWindow()->isVisible());
    EXPECT_EQ(Program->SimulationWindow()->windowTitle(), QStringLiteral("Simulation Settings"));
}

TEST_F(TAppFixture, SimulationPhaseBar)
{
    Start({"/SIM", "/6145"});
    TJXSimulation& W = *Program->SimulationWindow();
    FW().SetSimPhi(0.5 * TJXSimulation::DegToRad);
    W.DoSettingsChange();
    EXPECT_EQ(W.tbPhaseShift->minimum(), -7200);
    EXPECT_EQ(W.tbPhaseShift->maximum(), 7200);
    EXPECT_EQ(W.tbPhaseShift->value(), 500);
    EXPECT_EQ(W.lbPhase->text(), QStringLiteral("0.5000 \u00b0"));
    W.tbPhaseShift->setValue(-7200);
    EXPECT_NEAR(FW().SimPhi(), -7.2 * TJXSimulation::DegToRad, 1e-12);
    EXPECT_EQ(W.lbPhase->text(), QStringLiteral("-7.2000 \u00b0"));
}

TEST_F(TAppFixture, SimulationFrequencyBar)
{
    Start({"/SIM", "/6145"});
    TJXSimulation& W = *Program->SimulationWindow();
    FW().MinFrequency = 15;
    FW().MaxFrequency = 400;
    W.DoSettingsChange();
    EXPECT_EQ(W.tbACFrequency->minimum(), 150);
    EXPECT_EQ(W.tbACFrequency->maximum(), 4000);
    W.tbACFrequency->setValue(505);
    EXPECT_DOUBLE_EQ(FW().ACSourceFrequency, 50.5);
    W.edFreq->SetValue(60);
    EXPECT_DOUBLE_EQ(FW().ACSourceFrequency, 60);
    EXPECT_EQ(W.tbACFrequency->value(), 600);
}

TEST_F(TAppFixture, SimulationZeroCapacitanceBecomesTheDefault)
{
    Start({"/SIM", "/6145"});
    TJXSimulation& W = *Program->SimulationWindow();
    W.edSimCap->SetValue(0);
    EXPECT_DOUBLE_EQ(W.edSimCap->Value(), 1.23456e-7);
    EXPECT_DOUBLE_EQ(FW().SimCapacitance(), 1.23456e-7);
    W.rbInductance->setChecked(true);
    EXPECT_TRUE(FW().SimIsInductance());
    W.cbHarmonics->setChecked(true);
    EXPECT_TRUE(FW().SimHarmonics());
}

TEST_F(TAppFixture, SimulationRaisesTheLimitsForTheRunOnly)
{
    // The operator's limits in the configuration file.
    Start({"/SIM", "/6105"});
    const QString CFG = FW().ConfigFileName();
    Program.reset();
    {
        jx::platform::TMemIniFile Ini(CFG);
        Ini.WriteFloat(QStringLiteral("Globals"), QStringLiteral("MaxACVoltage"), 8000);
        Ini.WriteFloat(QStringLiteral("Globals"), QStringLiteral("UserMaxACVoltage"), 7000);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    Start({"/SIM", "/6105"});
    ASSERT_FALSE(FW().IsZavra);
    ASSERT_FALSE(FW().IsOilTester);
    TJXSimulation& W = *Program->SimulationWindow();
    W.DoSettingsChange();
    ASSERT_TRUE(FW().HasRunVoltageLimits());
    // The window asked for 2 MV; the user limit follows what the module accepted.
    EXPECT_GT(FW().MaxACVoltage, 8000);
    EXPECT_DOUBLE_EQ(FW().UserMaxACVoltage, FW().MaxACVoltage);
    FW().SetACVoltage(FW().MaxACVoltage / 2, true);
    W.DoSettingsChange();
    EXPECT_EQ(W.tbACAmplitude->value(), 500) << "the amplitude bar works against the raised limit";

    // Stored during and at the end of the run: the operator's limits stay.
    ASSERT_TRUE(FW().StoreSettings());
    Program.reset();
    jx::platform::TMemIniFile Ini(CFG);
    EXPECT_DOUBLE_EQ(Ini.ReadFloat(QStringLiteral("Globals"), QStringLiteral("MaxACVoltage"), 0), 8000);
    EXPECT_DOUBLE_EQ(Ini.ReadFloat(QStringLiteral("Globals"), QStringLiteral("UserMaxACVoltage"), 0), 7000);
}

// Opened from the signal analysis window while the source runs, the window
// shows the set-point that is being measured.
TEST_F(TAppFixture, SimulationWindowShowsTheRunningVoltage)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().SetACVoltage(1000, true);
    Main().bnF1Click();
    Tick(10);
    ASSERT_TRUE(FW().IsHVOn);
    const int Asked = Ui.QuestionCount();
    Main().bnF3Click();
    Tick(2);
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);
    View->PageControl1->setCurrentWidget(View->tbScope);
    Tick(2);
    TJXSimulation& W = *Program->SimulationWindow();
    if (!W.isVisible())
        View->bnSimulation->click();
    Pump();
    ASSERT_TRUE(W.isVisible());
    // Neither the window nor the settings change that its opening brings
    // switches the running source off.
    EXPECT_TRUE(FW().IsHVOn);
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    EXPECT_DOUBLE_EQ(W.edVoltage->Value(), 1000);
    EXPECT_EQ(W.lbAmpTitle->text(), QStringLiteral("AC Voltage"));
    EXPECT_EQ(W.tbACAmplitude->value(), int(std::lround(1000 / FW().MaxACVoltage * 1000)));
    // A later change of the set-point reaches the open window.
    FW().SetACVoltage(2000, true);
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_DOUBLE_EQ(W.edVoltage->Value(), 2000);
}

// A run stores the cable settings as the user left them: the calculation's
// choice of the Cn cable length by the capacitor switch is not written back.
TEST_F(TAppFixture, ARunKeepsTheConfiguredCnCableLength)
{
    Start({"/SIM", "/6145"});
    const double Len = FW().JXResults->CableParams[jx::signal::ciCnExt].Len;
    ASSERT_NE(Len, double(FW().JXResults->CableCnLen[0]));
    FW().SetHVOn();
    FW().SetACVoltage(2000, true);
    Tick(5);
    FW().SettingsChanged(true, 0);
    Pump();
    jx::platform::TIniFile Ini(FW().ConfigFileName());
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("CapParams", "CnExt.Len", -1), Len);
    FW().SetHVOff();
}
