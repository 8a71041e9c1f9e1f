// The simulation settings window on the simulated instrument.
#include "app/JXSimulations.h"
#include "platform/IniFile.h"
#include "tests/app/AppFixture.h"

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
