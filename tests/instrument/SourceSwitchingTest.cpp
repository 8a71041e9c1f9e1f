// Switching the high voltage and changing the transformer tap: what reaches the unit, in which
// order, and when the operator is asked.
#include "tests/instrument/SourceFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <functional>
#include <thread>

namespace jx::instrument::test {

using namespace jx::signal;

class SourceSwitching : public TSourceFixture {};

// After switching off, the last commands are a zero amplitude and the open switch, whatever
// state the module and the device were in.
TEST_F(SourceSwitching, OffAlwaysSendsZeroAmplitudeAndOpensTheSwitch)
{
    struct TCase {
        const char* Name;
        QStringList Args;
        std::function<void(TFWGlobal&, TRecordingDevice&)> Prepare;
    } Cases[] = {
        {"zavra on", {"/6145"}, [](TFWGlobal& G, TRecordingDevice&) { G.SetHVOn(); }},
        {"device reports an error", {"/6145"},
         [](TFWGlobal& G, TRecordingDevice& D) {
             G.SetHVOn();
             D.SetError(-7);
         }},
        {"already off", {"/6145"}, [](TFWGlobal&, TRecordingDevice& D) { D.SetDACAmplitude(1234); }},
        {"calibration mode keeps its set-point", {"/6145"},
         [](TFWGlobal& G, TRecordingDevice&) {
             G.Source().SetResetACRefVoltage(false);
             G.SetOpMode(opCalAC);
             G.SetHVOn();
             G.Source().SetACVoltage(1.0, true);
         }},
        {"oil tester", {"/6115"}, [](TFWGlobal& G, TRecordingDevice&) { G.SetHVOn(); }},
        {"external source", {"/6145"},
         [](TFWGlobal& G, TRecordingDevice& D) {
             G.SetHVOn();
             G.SetExternalACSource(true);
             D.SetDACAmplitude(99);
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = CreateOnDevice(C.Args);
        G.Source().SetACVoltage(5000, true);
        C.Prepare(G, Dev());
        Dev().SetDACAmplitude(4000); // the regulator had the source up
        Dev().Log.clear();
        G.SetHVOff();
        const QStringList& L = Dev().Log;
        ASSERT_GE(L.lastIndexOf("HVON 0"), 0) << L.join(", ").toStdString();
        ASSERT_GE(L.lastIndexOf("DAC 0"), 0) << L.join(", ").toStdString();
        EXPECT_EQ(Dev().LastNonZeroDAC(), -1) << L.join(", ").toStdString();
        EXPECT_EQ(Dev().DACAmplitude(), 0u);
        EXPECT_FALSE(Dev().HVOn());
        EXPECT_FALSE(G.IsHVOn());
        EXPECT_FALSE(G.Cycle().EnableExtAveraging());
    }
}

TEST_F(SourceSwitching, OnClosesTheSwitchAndAppliesTheLimitedSetPoint)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetMaxACVoltageValue(12000);
    G.Source().SetUserMaxACVoltage(15000);
    G.Source().SetRefACVoltage(20000); // e.g. stored before the limit was lowered
    G.Cycle().SetDiscardNoSignalMsgCx(true);
    G.Cycle().SetDiscardNoSignalMsgCn(true);
    G.Cycle().SetDiscardAccuracyMsg(true);
    G.Cycle().SetEnableExtAveragingValue(true);
    G.SetHVOn();
    EXPECT_TRUE(G.IsHVOn());
    EXPECT_TRUE(Dev().HVOn());
    EXPECT_DOUBLE_EQ(G.Source().RefACVoltage(), 12000);
    EXPECT_EQ(G.Source().oldACRefVolt(), -1.0); // the regulator takes the set-point up
    EXPECT_FALSE(G.Cycle().DiscardAccuracyMsg() || G.Cycle().DiscardNoSignalMsgCn() || G.Cycle().DiscardNoSignalMsgCx());
    EXPECT_TRUE(G.Range().EnableAutoRange());
    EXPECT_FALSE(G.Cycle().EnableExtAveraging());
    // Switching on leaves the amplitude to the regulator.
    EXPECT_EQ(Dev().LastNonZeroDAC(), -1);
}

TEST_F(SourceSwitching, AnAlarmKeepsTheHighVoltageOff)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    Dev().SetGroundAlarm(true);
    G.SetHVOn();
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_EQ(Dev().LastIndexOf("HVON 1"), -1);
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(SourceSwitching, ModelsWithAManualSwitchAreNotSwitched)
{
    TFWGlobal& G = CreateOnDevice({"/6125"});
    G.SetHVOn();
    G.SetHVOff();
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_EQ(Dev().LastIndexOf("HVON 1"), -1);
    EXPECT_EQ(Dev().LastIndexOf("HVON 0"), -1);
}

TEST_F(SourceSwitching, ZeroSetPointOrSwitchedOffSourceIsDrivenToZero)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    Dev().SetDACAmplitude(500);
    G.Source().SetACVoltage(3000, true); // high voltage off: the source must stay at zero
    EXPECT_EQ(Dev().DACAmplitude(), 0u);
    // In a calibration mode the set-point goes to the calibration source.
    G.SetOpMode(opCalAC);
    Dev().Log.clear();
    G.Source().SetACVoltage(1.0, true);
    EXPECT_EQ(Dev().LastIndexOf("VEFF 1"), 0);
    // Limited to the calibration source's full voltage there.
    G.Source().SetACVoltage(100, true);
    EXPECT_DOUBLE_EQ(G.Source().RefACVoltage(), Dev().DACMaxVoltageEff());
}

// ---- transformer tap --------------------------------------------------------------------

// Records the unit's state at the moment a question is asked.
class TProbeUi : public jx::platform::TScriptedUiServices {
public:
    int MessageBox(const QString& Text, const QString& Caption, jx::platform::TMsgDlgButtons Buttons,
                   jx::platform::TMsgDlgType Type, jx::platform::TMsgDlgBtn DefaultButton) override
    {
        if (Device) {
            HVOnAtQuestion = Device->HVOn();
            DACAtQuestion = Device->DACAmplitude();
            LogAtQuestion = static_cast<TRecordingDevice*>(Device)->Log;
        }
        return TScriptedUiServices::MessageBox(Text, Caption, Buttons, Type, DefaultButton);
    }
    T61xxDeviceAbstract* Device = nullptr;
    bool HVOnAtQuestion = true;
    uint32_t DACAtQuestion = 0xFFFFFFFF;
    QStringList LogAtQuestion;
};

TEST_F(SourceSwitching, TapChangeSwitchesOffBeforeTheTapAndBeforeTheQuestion)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetMaxACVoltage(9000);
    ASSERT_EQ(G.Source().GetTrafoSelection(), ts10kV);
    G.SetHVOn();
    Dev().SetDACAmplitude(3000);
    Dev().Log.clear();
    TProbeUi Probe;
    Probe.Device = G.Device();
    jx::platform::TUiServicesOverride Guard(Probe);
    G.Source().SetMaxACVoltage(12000);
    EXPECT_EQ(G.Source().GetTrafoSelection(), ts15kV);
    EXPECT_DOUBLE_EQ(G.Source().MaxTrafoACVoltage(), 15000);
    ASSERT_EQ(Probe.QuestionCount(), 1);
    EXPECT_EQ(Probe.LastQuestion().Text, "To change the Transformer Connection\r\nthe system is switched off.");
    EXPECT_FALSE(Probe.HVOnAtQuestion);
    EXPECT_EQ(Probe.DACAtQuestion, 0u);
    // The switch opened and the source was at zero before the new tap was sent.
    const QStringList& L = Probe.LogAtQuestion;
    const int Off = int(L.indexOf("HVON 0")), Tap = int(L.indexOf("TAP 3")), Zero = int(L.indexOf("DAC 0"));
    ASSERT_GE(Off, 0) << L.join(", ").toStdString();
    ASSERT_GE(Zero, 0);
    EXPECT_LT(Off, Tap);
    EXPECT_LT(Zero, Tap);
    EXPECT_FALSE(G.IsHVOn());
}

TEST_F(SourceSwitching, TapChangeCasesThatNeedNoSwitchingOff)
{
    struct TCase {
        const char* Name;
        std::function<void(TFWGlobal&, TRecordingDevice&)> Prepare;
        double NewLimit;
        bool StaysOn;
    } Cases[] = {
        {"message suppressed", [](TFWGlobal& G, TRecordingDevice&) { G.Main().SetDiscardTrafoSwitchMsg(true); }, 9000, false},
        {"unit starting up", [](TFWGlobal&, TRecordingDevice& D) { D.SetStartupState(2); }, 9000, true},
        {"external source", [](TFWGlobal& G, TRecordingDevice&) { G.SetExternalACSource(true); }, 9000, true},
        {"same tap", [](TFWGlobal&, TRecordingDevice&) {}, 12000, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.Source().SetMaxACVoltage(14000);
        G.SetHVOn();
        C.Prepare(G, Dev());
        Ui.Clear();
        G.Source().SetMaxACVoltage(C.NewLimit);
        EXPECT_EQ(G.IsHVOn(), C.StaysOn);
        EXPECT_EQ(Dev().HVOn(), C.StaysOn);
        EXPECT_EQ(Ui.QuestionCount(), 0);
    }
}

TEST_F(SourceSwitching, TapChangeFromAnotherThreadSwitchesOffWithoutAQuestion)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetMaxACVoltage(14000);
    G.SetHVOn();
    Recorder.Messages.clear();
    std::thread T([&] { G.Source().SetMaxACVoltage(5000); });
    T.join();
    ProcessPosted();
    EXPECT_EQ(G.Source().GetTrafoSelection(), ts10kV);
    EXPECT_FALSE(Dev().HVOn());
    EXPECT_EQ(Dev().DACAmplitude(), 0u);
    EXPECT_EQ(Ui.QuestionCount(), 0);
    const auto* E = Recorder.Last(WM_ERROR_MESSAGE);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->Data.toString(), "To change the Transformer Connection\r\nthe system is switched off.");
}

// ---- over-current ----------------------------------------------------------------------

TEST_F(SourceSwitching, OverCurrentTripsInTheCurrentRegulator)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.SetNominalCapSwitch(capCurrentBooster); // the booster allows up to 10 A
    G.Source().SetRegulationModeValue(rmCurrent);
    G.Source().SetMaxACCurrent(2);
    G.SetHVOn();
    G.Source().SetACCurrent(1.5, true);
    Dev().SetDACAmplitude(2000);
    WorkingRecordOf(G)->Values.ITestEff = 2.9; // below 1.5 x the limit
    WorkingRecordOf(G)->Values.Frequency = 50;
    G.Source().DoAutoCurrent();
    EXPECT_TRUE(G.IsHVOn());
    WorkingRecordOf(G)->Values.ITestEff = 3.1;
    Dev().Log.clear();
    G.Source().DoAutoCurrent();
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_FALSE(Dev().HVOn());
    EXPECT_EQ(Dev().DACAmplitude(), 0u);
    EXPECT_GE(Dev().LastIndexOf("HVON 0"), 0);
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

// A regulator step that was decided while the high voltage was on and lands after it was
// switched off (from another thread) does not raise the source again.
TEST_F(SourceSwitching, NoAmplitudeAfterSwitchingOff)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetIsAutoVoltageActive(true);
    G.Source().SetResetACRefVoltage(false); // the set-point stays for the next switch-on
    G.Source().SetACVoltage(5000, true);
    G.SetHVOn();
    WorkingRecordOf(G)->Values.UEff = 0;
    WorkingRecordOf(G)->Values.Frequency = 0;
    Clock.Advance(300);
    // The switch-off arrives between the regulator's look at the state and its command.
    int Queries = 0;
    Dev().OnOverloadQuery = [&] {
        if (++Queries == 2)
            G.SetHVOff();
    };
    G.Source().DoAutoVoltage();
    Dev().OnOverloadQuery = nullptr;
    ASSERT_GE(Queries, 2);
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u) << Dev().Log.join(", ").toStdString();
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

// A set-point given while a noise calibration holds the source at zero survives the end of
// the calibration.
TEST_F(SourceSwitching, SetPointGivenDuringANoiseCalibrationIsRestored)
{
    using NS = TNoiseHandling;
    struct TCase {
        NS::TNoiseState State;
        double Saved;
    } Cases[] = {{NS::nsDoAutoRange, 7000}, {NS::nsDetectRatio, 7000}, {NS::nsOnlineReset, 7000},
                 {NS::nsOnlineOn, 1000}, {NS::nsOff, 1000}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.State));
        TFWGlobal& G = CreateOnDevice({"/6145"});
        NoiseOf(G).SetState(C.State);
        NoiseOf(G).SetVoltageSaved(1000);
        G.Source().SetACVoltage(7000, true);
        EXPECT_DOUBLE_EQ(NoiseOf(G).VoltageSaved(), C.Saved);
    }
}

} // namespace jx::instrument::test
