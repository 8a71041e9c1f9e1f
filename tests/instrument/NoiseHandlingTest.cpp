// Noise handling: the method choice, the calibration's states on the manual clock and the
// message of a missing noise channel, which never blocks the cycle.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <mutex>
#include <thread>

#include "instrument/NoiseHandling.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

using namespace jx::signal;
using NS = TNoiseHandling;

// Tests the noise handling first as a plain choice function, then inside the whole module.
// ChooseNoiseMethod maps the frequency distance and the phase extremes to a method, a filter and a
// message. The fixture then runs the simulation long enough to have data, turns it off, and each
// test steps the calibration with direct DoNoiseReduction calls on that data. Time moves through
// the manual clock, so a stage ends only after the test has advanced it. User messages and notices
// are posted and appear only once ProcessPosted runs.
TEST(NoiseMethodChoice, FollowsTheDistanceOfTestAndNoiseFrequency)
{
    struct TCase {
        const char* Name;
        TNoiseMethodInput In;
        bool MinMax, Mixed;
        TNoiseFilterChoice Filter;
        bool Post;
    };
    // Builds an input from the distance between test and noise frequency and the noise frequency,
    // both in Hz; the other fields keep their defaults.
    auto In = [](double Delta, double Noise) {
        TNoiseMethodInput I;
        I.Delta = Delta;
        I.NoiseFreq = Noise;
        return I;
    };
    TNoiseMethodInput Close = In(0.2, 50);
    Close.MinMaxCount = 5;
    Close.MinMaxMax = 0.05;
    // Minus 5 degrees in radians: 5 * pi / 180 = 0.0872664626. A comparison that excluded the
    // bound would turn this row away from min/max detection.
    Close.MinMaxMin = -0.0872664626; // the bound itself counts
    Close.VoltageWithin10 = true;
    // Differs in the voltage condition alone, which is enough to lose min/max detection although
    // frequency and phase are still close.
    TNoiseMethodInput CloseFar = Close;
    CloseFar.VoltageWithin10 = false;
    CloseFar.MixedPhiSensor = true; // kept as it is
    // A maximum of 0.5 rad is about 28.6 degrees, beyond the 22.5 degree limit. Min/max detection
    // is already on and stays on, and the accuracy message is due.
    TNoiseMethodInput Wide = In(1.0, 50);
    Wide.VoltageStabilized = Wide.MinMaxDetection = true;
    Wide.MinMaxCount = 3;
    Wide.MinMaxMax = 0.5;
    Wide.MinMaxMin = 0;
    TNoiseMethodInput WideDiscarded = Wide;
    // Suppresses only the message; method and filter must come out as in the row before.
    WideDiscarded.DiscardAccuracyMsg = true;
    TNoiseMethodInput Mid = Wide;
    // 0.2 rad is about 11.5 degrees, so the method changes from min/max detection to the mixed
    // phase sensor.
    Mid.MinMaxMax = 0.2; // within 22.5 degrees but Delta above MinDeltaFreq
    // With a noise frequency of 0 nothing is chosen, whatever the distance. At 2.75 and 4.8 Hz the
    // mixed sensor gets the 1 Hz filter, while at 30 Hz the noise is far enough away to need
    // neither method.
    const TCase Cases[] = {
        {"no noise", In(4.8, 0), false, false, TNoiseFilterChoice::Keep, false},
        {"4.8 Hz", In(4.8, 50.2), false, true, TNoiseFilterChoice::Filter1Hz, false},
        {"2.75 Hz", In(2.75, 50), false, true, TNoiseFilterChoice::Filter1Hz, false},
        {"30 Hz", In(30, 50), false, false, TNoiseFilterChoice::Keep, false},
        {"close, min/max", Close, true, false, TNoiseFilterChoice::Keep, false},
        {"close, voltage off", CloseFar, false, true, TNoiseFilterChoice::Keep, false},
        {"wide phase", Wide, true, false, TNoiseFilterChoice::Filter0_153Hz, true},
        {"wide phase, discarded", WideDiscarded, true, false, TNoiseFilterChoice::Filter0_153Hz, false},
        {"mid phase", Mid, false, true, TNoiseFilterChoice::Filter0_153Hz, false},
    };
    for (const TCase& C : Cases) {
        const TNoiseMethodChoice R = ChooseNoiseMethod(C.In);
        EXPECT_EQ(R.MinMaxDetection, C.MinMax) << C.Name;
        EXPECT_EQ(R.MixedPhiSensor, C.Mixed) << C.Name;
        EXPECT_EQ(R.Filter, C.Filter) << C.Name;
        EXPECT_EQ(R.PostAccuracyMessage, C.Post) << C.Name;
    }
}

class NoiseHandling : public TInstrumentFixture {
protected:
    // Order matters: the source is on and two ticks have run before the simulation is turned off,
    // so the calibration steps find blocks to work on.
    TFWGlobal& Live()
    {
        TFWGlobal& G = Create({"/SIM", "/6145"});
        G.Source().SetACVoltage(1000, true);
        Tick(2);
        G.Sim().SetSimulation(false); // the calibration runs only with a unit; the bare device stands in
        // A startup state other than 0 keeps the module from counting as calibrating, as the end
        // of the next test shows.
        G.Device()->SetStartupState(0);
        G.SetOpMode(opMeasure);
        return G;
    }
};

TEST_F(NoiseHandling, ResetsAndChecksSetTheirStates)
{
    TFWGlobal& G = Live();
    EXPECT_EQ(NoiseOf(G).State(), NS::nsOff);
    // The module's noise state is the state that the cycle steps.
    G.SetNoiseState(nsDetectRatio);
    EXPECT_EQ(NoiseOf(G).State(), nsDetectRatio);
    EXPECT_EQ(G.Noise().State(), nsDetectRatio);
    EXPECT_TRUE(G.OnNoiseCalibration());
    // Pins the numeric value, so that a state inserted before it in the enumeration is noticed.
    EXPECT_EQ(int(nsNoAction), 8);
    G.SetNoiseState(nsOff);
    G.NoiseReset(NS::nsResetOnline);
    // This reset goes straight to detection, while the automatic one below starts by saving the
    // state and settling the ranges.
    EXPECT_EQ(NoiseOf(G).State(), NS::nsOnlineReset);
    EXPECT_TRUE(G.OnNoiseCalibration());
    G.NoiseReset(NS::nsResetOnlineAuto);
    EXPECT_EQ(NoiseOf(G).State(), NS::nsSaveActualState);
    NoiseOf(G).SetState(NS::nsOnlineOn);
    EXPECT_FALSE(G.OnNoiseCalibration());
    G.SetActConnection(cnUSTA);
    // On an ungrounded connection the check restarts a finished calibration. With the reduction
    // disabled for grounded connections it returns false and parks the state at nsNoAction.
    EXPECT_TRUE(G.Processing().CheckNoiseReduction());
    EXPECT_EQ(NoiseOf(G).State(), NS::nsSaveActualState);
    G.MeasSettings().SetEnableNoiseReductionGST(false);
    G.SetActConnection(cnGSTA_B);
    EXPECT_FALSE(G.Processing().CheckNoiseReduction());
    EXPECT_EQ(NoiseOf(G).State(), NS::nsNoAction);
    G.Device()->SetStartupState(3);
    // The state alone would count as calibrating; the startup state has to overrule it.
    NoiseOf(G).SetState(NS::nsDetectRatio);
    EXPECT_FALSE(G.OnNoiseCalibration());
}

TEST_F(NoiseHandling, CalibrationWithoutNoiseRestoresSourceAndSettings)
{
    TFWGlobal& G = Live();
    G.SetHVOnState(true);
    // Off beforehand, because the calibration turns the automatic range on and only a differing
    // start value shows that it is put back.
    G.SetEnableAutoRangeValue(false);
    const int32_t MaxFreq = G.GetCalcOptions().cMaxFreq;
    G.NoiseReset(NS::nsResetOnlineAuto);
    ASSERT_TRUE(G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G)));
    EXPECT_EQ(NoiseOf(G).State(), NS::nsDoAutoRange);
    // The source must be silent, or its own test signal would be taken for noise.
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
    EXPECT_EQ(G.GetCalcOptions().cMaxFreq, 200);
    EXPECT_TRUE(G.Range().EnableAutoRange());
    // Settling: nothing before 2 s.
    Clock.Advance(1500);
    G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
    EXPECT_EQ(NoiseOf(G).State(), NS::nsDoAutoRange);
    // 1500 + 600 = 2100 ms, just past the 2 s settling time.
    Clock.Advance(600);
    G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
    ASSERT_EQ(NoiseOf(G).State(), NS::nsDetectRatio);
    EXPECT_EQ(WorkingRecordOf(G)->Values.NoiseFreq[0], 0);
    // The noise channel of the simulation is silent: no common frequency, restore at once.
    G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
    ASSERT_EQ(NoiseOf(G).State(), NS::nsRestore);
    EXPECT_FALSE(WorkingRecordOf(G)->AvgPhiSensor->NoAverage);
    // Detection only selects the restore stage; the source and the settings come back with this
    // further step.
    G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
    EXPECT_EQ(NoiseOf(G).State(), NS::nsOnlineOn);
    EXPECT_EQ(G.GetCalcOptions().cMaxFreq, MaxFreq);
    EXPECT_FALSE(G.Range().EnableAutoRange());
    EXPECT_EQ(WorkingRecordOf(G)->Values.NoiseFreq[0], 0);
    EXPECT_FALSE(G.Processing().HasNoise());
}

// The calibration switches the high voltage on again at its end as it found it, but never
// when it was switched off meanwhile (by the operator, an alarm or the supervision).
TEST_F(NoiseHandling, CalibrationEndSwitchesOnOnlyWhenNothingSwitchedOffMeanwhile)
{
    for (const bool SwitchedOff : {false, true}) {
        SCOPED_TRACE(SwitchedOff ? "switched off during the calibration" : "left on");
        TFWGlobal& G = Live();
        G.SetHVOnState(true);
        G.NoiseReset(NS::nsResetOnlineAuto);
        ASSERT_TRUE(G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G)));
        ASSERT_EQ(NoiseOf(G).State(), NS::nsDoAutoRange);
        // Switched off after the state was saved as on, so restoring that saved state blindly
        // would turn the voltage on again.
        if (SwitchedOff)
            G.SetHVOff();
        // Four advances of 600 ms pass the settling time and one more step can finish the
        // detection. The limit of ten stops a calibration that never gets there from hanging the
        // test, and the assertion after the loop reports it.
        for (int i = 0; i < 10 && NoiseOf(G).State() != NS::nsRestore; ++i) {
            Clock.Advance(600);
            G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
        }
        ASSERT_EQ(NoiseOf(G).State(), NS::nsRestore);
        G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
        EXPECT_EQ(NoiseOf(G).State(), NS::nsOnlineOn);
        EXPECT_EQ(bool(G.IsHVOn()), !SwitchedOff);
        // The module's state and the device's output are compared separately, since one could
        // change without the other.
        EXPECT_EQ(G.Device()->HVOn(), !SwitchedOff);
    }
}

TEST_F(NoiseHandling, DetectionFindsTheInterferenceOnTheNoiseChannel)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Source().SetACSourceFrequency(50);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    Tick(3);
    // The interference: the noise channel carries the same 50 Hz as the test channel.
    UIDataOf(G)->MainsData->Assign(*UIDataOf(G)->UData);
    G.Sim().SetSimulation(false);
    G.Device()->SetStartupState(0);
    G.SetOpMode(opMeasure);
    // Enters detection directly, without saving or settling. No Reset has run, so the stage tick
    // is set by hand to let the second of detection count from now.
    NoiseOf(G).SetState(NS::nsOnlineReset);
    NoiseOf(G).SetStageTick(jx::platform::GetTickCount());
    // Remembers the channel's address, because the detection must leave the block pointing at the
    // same data, not merely at equal values.
    TDoubleData* const Voltage = UIDataOf(G)->UData;
    ASSERT_TRUE(G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G)));
    EXPECT_EQ(UIDataOf(G)->UData, Voltage); // the voltage channel is given back
    EXPECT_NEAR(WorkingRecordOf(G)->Values.NoiseFreq[0], 50, 0.1);
    EXPECT_TRUE(G.Processing().HasNoise());
    EXPECT_GT(WorkingRecordOf(G)->Values.NoiseRatio[0], 0);
    EXPECT_EQ(NoiseOf(G).State(), NS::nsOnlineReset); // detection repeats for 1 s
    // 1100 ms is past the second of repeated detection, so the next step moves on to the restore.
    Clock.Advance(1100);
    G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
    EXPECT_EQ(NoiseOf(G).State(), NS::nsRestore);
}

TEST_F(NoiseHandling, MissingNoiseChannelIsReportedLaterInTheMainThread)
{
    TFWGlobal& G = Live();
    // No valid samples is what makes the noise channel count as missing.
    UIDataOf(G)->MainsData->NrOfValids = 0;
    NoiseOf(G).SetState(NS::nsDetectRatio);
    // The counts below are relative to this one, so questions asked during the setup do not
    // matter.
    const int Asked = Ui.QuestionCount();
    // The cycle of a unit: capture thread, inside the working record's lock.
    std::thread Capture([&] {
        // Holds the lock as the cycle does. A message box opened in here would keep it locked
        // until the user answered, and anything waiting for the record would stall.
        std::lock_guard<TJXResultsExt> Lock(*WorkingRecordOf(G));
        EXPECT_TRUE(G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G)));
    });
    // Joined before the state is read, so the checks cannot race with the capture thread.
    Capture.join();
    EXPECT_EQ(NoiseOf(G).State(), NS::nsOff);
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    // Also in the main thread the box waits until the cycle has returned.
    NoiseOf(G).SetState(NS::nsOnlineReset);
    {
        std::lock_guard<TJXResultsExt> Lock(*WorkingRecordOf(G));
        G.Processing().DoNoiseReduction(G.GetCalcSettings(), *UIDataOf(G));
        EXPECT_EQ(Ui.QuestionCount(), Asked);
    }
    ProcessPosted();
    // One message from the capture thread's run and one from the main thread's, both held back
    // until now.
    ASSERT_EQ(Ui.QuestionCount(), Asked + 2);
    EXPECT_EQ(Ui.LastQuestion().Text, "No Signal on Noise Channel.\r\nPlease Check Noise Channel.\r\n");
}

TEST_F(NoiseHandling, MethodChoiceOfTheCycleSwitchesMethodsAndStartsACalibration)
{
    TFWGlobal& G = Live();
    // High voltage off: both methods off and a calibration starts.
    G.SetHVOnState(false);
    // Both methods are switched on first, so the checks below prove that the cycle turned them
    // off.
    G.Main().SetMinMaxDetection(true);
    G.Main().SetMixedPhiSensor(true);
    G.Processing().DoExtendedNoiseCalibration();
    EXPECT_FALSE(G.Main().MixedPhiSensor());
    EXPECT_FALSE(G.Main().MinMaxDetection());
    EXPECT_EQ(NoiseOf(G).State(), NS::nsSaveActualState);
    // Noise at 50.2 Hz, test frequency 55 Hz: mixed phase sensor with the 1 Hz filter.
    NoiseOf(G).SetState(NS::nsOnlineOn);
    G.SetHVOnState(true);
    G.Source().SetACSourceFrequencyValue(55);
    // 55 - 50.2 = 4.8 Hz, the same distance as the 4.8 Hz row of the choice test, hence the mixed
    // sensor and the 1 Hz filter.
    WorkingRecordOf(G)->Values.NoiseFreq[0] = 50.2;
    WorkingRecordOf(G)->Values.MainsFrequency = 50.2;
    // Drops the notices of the first part, so the count below belongs to this choice alone.
    Recorder.Messages.clear();
    G.Processing().DoExtendedNoiseCalibration();
    EXPECT_TRUE(G.Main().MixedPhiSensor());
    EXPECT_FALSE(G.Main().MinMaxDetection());
    EXPECT_EQ(G.Main().IIRFilter(), iir_1Hz);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_ALARMS_CHANGED), 1);
}

} // namespace jx::instrument::test
