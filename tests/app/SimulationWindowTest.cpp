// The simulation settings window on the simulated instrument.
#include "app/JXSimulations.h"
#include "platform/IniFile.h"
#include "tests/app/AppFixture.h"
#include "tests/app/FakeSeqInstrument.h"
#include "views/JXDataViews.h"
#include "tests/support/ResultsRecordsSeam.h"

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
    // The simulation keeps the phase in radians, while the bar counts thousandths of a degree: 0.5
    // degrees appears as 500, and the ends at 7200 either way stand for 7.2 degrees.
    FW().Sim().SetPhi(0.5 * TJXSimulation::DegToRad);
    W.DoSettingsChange();
    EXPECT_EQ(W.tbPhaseShift->minimum(), -7200);
    EXPECT_EQ(W.tbPhaseShift->maximum(), 7200);
    EXPECT_EQ(W.tbPhaseShift->value(), 500);
    EXPECT_EQ(W.lbPhase->text(), QStringLiteral("0.5000 \u00b0"));
    // The way back: moving the bar alone, with no DoSettingsChange, must update both the
    // simulation and the label.
    W.tbPhaseShift->setValue(-7200);
    EXPECT_NEAR(FW().Sim().Phi(), -7.2 * TJXSimulation::DegToRad, 1e-12);
    EXPECT_EQ(W.lbPhase->text(), QStringLiteral("-7.2000 \u00b0"));
}

TEST_F(TAppFixture, SimulationFrequencyBar)
{
    Start({"/SIM", "/6145"});
    TJXSimulation& W = *Program->SimulationWindow();
    // The limits are set before DoSettingsChange because the bar takes its range from them in that
    // refresh. It counts tenths of a hertz, so 15 Hz becomes 150 and 400 Hz becomes 4000.
    FW().Main().SetMinFrequency(15);
    FW().Main().SetMaxFrequency(400);
    W.DoSettingsChange();
    EXPECT_EQ(W.tbACFrequency->minimum(), 150);
    EXPECT_EQ(W.tbACFrequency->maximum(), 4000);
    W.tbACFrequency->setValue(505);
    EXPECT_DOUBLE_EQ(FW().Source().ACSourceFrequency(), 50.5);
    // The field and the bar are two inputs for one frequency: a value entered in the field reaches
    // the source and also moves the bar, 60 Hz to 600.
    W.edFreq->SetValue(60);
    EXPECT_DOUBLE_EQ(FW().Source().ACSourceFrequency(), 60);
    EXPECT_EQ(W.tbACFrequency->value(), 600);
}

TEST_F(TAppFixture, SimulationZeroCapacitanceBecomesTheDefault)
{
    Start({"/SIM", "/6145"});
    TJXSimulation& W = *Program->SimulationWindow();
    // Zero is not kept as a capacitance; the replacement has to show in the field as well as
    // arrive in the simulation, so that the two agree.
    W.edSimCap->SetValue(0);
    EXPECT_DOUBLE_EQ(W.edSimCap->Value(), 1.23456e-7);
    EXPECT_DOUBLE_EQ(FW().Sim().Capacitance(), 1.23456e-7);
    W.rbInductance->setChecked(true);
    EXPECT_TRUE(FW().Sim().IsInductance());
    W.cbHarmonics->setChecked(true);
    EXPECT_TRUE(FW().Sim().Harmonics());
}

TEST_F(TAppFixture, SimulationRaisesTheLimitsForTheRunOnly)
{
    // The operator's limits in the configuration file.
    Start({"/SIM", "/6105"});
    // The path is fetched while the program still exists. The program then ends before the file is
    // edited, so that the second Start reads the new limits.
    const QString CFG = FW().ConfigFileName();
    Program.reset();
    {
        jx::platform::TMemIniFile Ini(CFG);
        Ini.WriteFloat(QStringLiteral("Globals"), QStringLiteral("MaxACVoltage"), 8000);
        Ini.WriteFloat(QStringLiteral("Globals"), QStringLiteral("UserMaxACVoltage"), 7000);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    Start({"/SIM", "/6105"});
    // The limit the window asks for depends on the instrument model, so the test first makes sure
    // which kind it is running on.
    ASSERT_FALSE(FW().IsZavra());
    ASSERT_FALSE(FW().IsOilTester());
    TJXSimulation& W = *Program->SimulationWindow();
    W.DoSettingsChange();
    ASSERT_TRUE(FW().Source().HasRunVoltageLimits());
    // The window asked for 2 MV; the user limit follows what the module accepted.
    EXPECT_GT(FW().Source().MaxACVoltage(), 8000);
    EXPECT_DOUBLE_EQ(FW().Source().UserMaxACVoltage(), FW().Source().MaxACVoltage());
    // Half of the raised limit must sit in the middle of the bar's 1000 steps. Measured against
    // the stored 8000 it would come out above 500, because the raised limit is greater than 8000.
    FW().Source().SetACVoltage(FW().Source().MaxACVoltage() / 2, true);
    W.DoSettingsChange();
    EXPECT_EQ(W.tbACAmplitude->value(), 500) << "the amplitude bar works against the raised limit";

    // Stored during and at the end of the run: the operator's limits stay.
    ASSERT_TRUE(FW().StoreSettings());
    Program.reset();
    // Opened only after the program has ended, so it sees what the whole run left on disk. The
    // default of 0 makes a missing key fail the comparison.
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
    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click();
    Tick(10);
    ASSERT_TRUE(FW().IsHVOn());
    // The count is taken before the window opens, so a question raised by the opening shows up as
    // a difference further down.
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
    EXPECT_TRUE(FW().IsHVOn());
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    EXPECT_DOUBLE_EQ(W.edVoltage->Value(), 1000);
    EXPECT_EQ(W.lbAmpTitle->text(), QStringLiteral("AC Voltage"));
    // The expected position is worked out from the limit in force, since the simulation may have
    // raised it. With a limit of 15000, for example, 1000 V would give 66.67, rounded to 67.
    EXPECT_EQ(W.tbACAmplitude->value(), int(std::lround(1000 / FW().Source().MaxACVoltage() * 1000)));
    // A later change of the set-point reaches the open window.
    FW().Source().SetACVoltage(2000, true);
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_DOUBLE_EQ(W.edVoltage->Value(), 2000);
}

// A run stores the cable settings as the user left them: the calculation's
// choice of the Cn cable length by the capacitor switch is not written back.
TEST_F(TAppFixture, ARunKeepsTheConfiguredCnCableLength)
{
    Start({"/SIM", "/6145"});
    const double Len = WorkingRecordOf(FW())->CableParams[jx::signal::ciCnExt].Len;
    // If the configured length equalled the first switch length, a wrongly stored value could not
    // be told from the right one.
    ASSERT_NE(Len, double(WorkingRecordOf(FW())->CableCnLen[0]));
    FW().SetHVOn();
    FW().Source().SetACVoltage(2000, true);
    // The cycles run with the voltage set, so the calculation can choose its cable length before
    // the settings are stored and read back.
    Tick(5);
    FW().SettingsChanged(true, 0);
    Pump();
    jx::platform::TIniFile Ini(FW().ConfigFileName());
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("CapParams", "CnExt.Len", -1), Len);
    FW().SetHVOff();
}

// The window on a fake of the instrument interface, without the data module: it shows what
// the interface reports and hands every change back through it.
namespace {

// Holds the simulation state in public fields, so a test can preset what the window reads and
// inspect what it writes. Of the setters here only SetSimObject adds to the log; the others just
// overwrite their field.
class TSimFake : public TFakeSeqInstrument {
public:
    TSimObject Obj{2e-9, 0.2, false, true, false, false};
    double Phi = 0.5 * TJXSimulation::DegToRad;
    // Stays 0 unless the window calls SetRunVoltageLimits, so 0 in a test case means that no limit
    // was asked for.
    double RunLimit = 0;
    int Sized = 0;
    TVoltDialState Dial;
    TVoltDialState VoltDialState() const override { return Dial; }
    double SimPhi() const override { return Phi; }
    void SetSimPhi(double A) override { Phi = A; }
    TSimObject SimObject() const override { return Obj; }
    void SetSimObject(const TSimObject& A) override
    {
        Obj = A;
        Log << QStringLiteral("SetSimObject");
    }
    void SetRunVoltageLimits(double A) override { RunLimit = A; }
    void SizeEmptySimulatedBlock(int N) override { Sized = N; }
};

} // namespace

// Limits are requested only with simulation on and high voltage off, and their size follows the
// model: 15000 for the 6145 case, 2500 for the 6115 case. The simulated block is sized in all four
// cases.
TEST(SimulationWindowOnAFake, ShowsTheInterfacesStateAndRaisesTheRunLimitsOnlyInSimulationWithoutHV)
{
    struct Case {
        bool Sim, HVOn;
        int Model;
        double Limit;
    } const Cases[] = {
        {true, false, 6145, 15000}, {true, false, 6115, 2500}, {true, true, 6145, 0}, {false, false, 6145, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Model);
        TSimFake F;
        F.Sim = C.Sim;
        F.HVOn = C.HVOn;
        F.Model = C.Model;
        F.Zavra = C.Model == 6145;
        F.Freq = 60;
        F.Dial.Mode = jx::instrument::opMeasure;
        F.Dial.Measuring = true;
        F.Dial.RefACVoltage = 5000;
        F.Dial.MaxACVoltage = 10000;
        // The window works on the fake itself, not on a copy, so the fake is filled in beforehand
        // and has to outlive the window.
        TJXSimulation W(F);
        W.DoSettingsChange();
        EXPECT_DOUBLE_EQ(F.RunLimit, C.Limit);
        EXPECT_EQ(F.Sized, 9600);
        EXPECT_DOUBLE_EQ(W.edSimCap->Value(), 2e-9);
        EXPECT_TRUE(W.rbCapacitance->isChecked());
        EXPECT_TRUE(W.cbFreqVar->isChecked());
        EXPECT_EQ(W.tbPhaseShift->value(), 500);
        EXPECT_EQ(W.tbACFrequency->value(), 600);
        EXPECT_EQ(W.tbACFrequency->maximum(), 4000);
        EXPECT_EQ(W.tbACAmplitude->value(), 500) << "half the limit on a bar of 1000";
        // Filling the controls must not trigger their change handlers into writing back; a
        // SetSimObject call made during the refresh would leave an entry here.
        EXPECT_TRUE(F.Log.isEmpty()) << "showing changes nothing";
    }
}

TEST(SimulationWindowOnAFake, EditsGoBackThroughTheInterface)
{
    TSimFake F;
    F.Sim = true;
    TJXSimulation W(F);
    // Loads the fake's state into the controls first, so that the edits below start from the
    // values it reports.
    W.DoSettingsChange();
    W.edSimCap->SetValue(0);
    EXPECT_DOUBLE_EQ(F.Obj.Capacitance, 1.23456e-7);
    W.rbInductance->setChecked(true);
    W.cbHarmonics->setChecked(true);
    EXPECT_TRUE(F.Obj.IsInductance);
    EXPECT_TRUE(F.Obj.Harmonics);
    // Checked after the edits to the simulated object: they must also request that the settings be
    // stored, beyond changing the object.
    EXPECT_TRUE(F.Log.contains(QStringLiteral("Store settings")));
    W.tbPhaseShift->setValue(-7200);
    EXPECT_NEAR(F.Phi, -7.2 * TJXSimulation::DegToRad, 1e-12);
    W.edFreq->SetValue(55);
    EXPECT_DOUBLE_EQ(F.Freq, 55);
    EXPECT_EQ(W.tbACFrequency->value(), 550);
}
