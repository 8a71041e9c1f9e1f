// The noise calibration on its own: a fake of the module around it (INoiseHost), stepped block
// by block with tick counts; its stages, what it saves and gives back, and its ends.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "instrument/NoiseHandling.h"

namespace jx::instrument::test {

namespace {

using NS = TNoiseHandling;

// Steps the calibration by hand against a fake host, with the tick passed to each Step, so no
// clock or device is needed. Fields such as IsMeasuring, Usable and Requested are inputs that a
// test sets, while the counters and flags record what the calibration asked for. A run goes from
// Reset through saving the state, settling the ranges and detection to the restore, one Step call
// at a time. Values that are saved and later given back live in the same fields the setters write,
// so a test can see both the change and its undoing.
class TFakeNoiseHost : public INoiseHost {
public:
    bool Measuring() const override { return IsMeasuring; }
    bool AutoRange() const override { return AutoRangeOn; }
    void SetAutoRange(bool Value) override { AutoRangeOn = Value; }
    bool IsHVOn() const override { return HVOn; }
    uint32_t HVOffCount() const override { return HVOffs; }
    // Stopped starts true and is cleared only here, so it tells whether the calibration ever
    // resumed the measurement.
    void ContinueMeasuring() override { Stopped = false; }
    double SourceVoltage() const override { return Voltage; }
    void SilenceSource() override { Silenced = true; }
    int32_t MaxFreq() const override { return MaxFreqNow; }
    // The comma expression sets both fields: the limit itself and the mark that the calibration is
    // holding it.
    void HoldMaxFreq(int32_t Value) override { MaxFreqNow = Value, Held = true; }
    void ReleaseMaxFreq(int32_t Value) override { MaxFreqNow = Value, Held = false; }
    bool BlockUsable() override { return Usable; }
    void ClearNoiseFrequency() override { ++NoiseFreqClears; }
    void RangeForDetection() override { ++DetectionRanges; }
    void PostUserMessage(const QString& AText) override { Messages << AText; }
    bool ExtAveraging() const override { return ExtAvg; }
    void StopExtAveraging() override { ExtAvg = false; }
    void SettingsChanged() override { ++Changes; }
    bool HVOnRequested() const override { return Requested; }
    void ClearHVOnRequest() override { Requested = false; }
    void SetHVOn() override { ++HVOns; }
    void NotifyStatus() override { ++StatusNotices; }
    bool OnCurrentBooster() const override { return Booster; }
    void LeastSensitiveTestRange() override { ++LeastSensitive; }
    void RestoreSourceFrequency() override { ++FrequencyRestores; }
    void SetSourceVoltage(double AValue) override { VoltageSet = AValue; }
    void ResetAverages() override { ++AverageResets; }

    bool IsMeasuring = true, AutoRangeOn = false, HVOn = true, Stopped = true, Silenced = false;
    // Starting above zero makes the calibration compare with the count it saved; a test against
    // zero would wrongly see a switch-off.
    uint32_t HVOffs = 3;
    // No test restores -1 V, so this value means that SetSourceVoltage has not been called.
    double Voltage = 1000, VoltageSet = -1;
    int32_t MaxFreqNow = 2500;
    bool Held = false, Usable = true, ExtAvg = false, Requested = false, Booster = false;
    int NoiseFreqClears = 0, DetectionRanges = 0, Changes = 0, HVOns = 0, StatusNotices = 0;
    int LeastSensitive = 0, FrequencyRestores = 0, AverageResets = 0;
    QStringList Messages;
};

// Wraps a fixed result as the detection callback of Step. Steps outside the detection stages pass
// nullptr, so a detection run too early would have nothing to call.
auto Gives(TNoiseDetection D)
{
    return [D] { return D; };
}

// Steps from a saved state through the settling of the ranges to the detection (tick 3100).
void ToDetection(NS& N, TFakeNoiseHost& H)
{
    N.Reset(nsResetOnlineAuto);
    N.Step(1000, nullptr);
    // A failed ASSERT returns from this helper only; the calling test goes on and reports its own
    // failures as well.
    ASSERT_EQ(N.State(), NS::nsDoAutoRange);
    // 2100 ms after the saving step, past the settling time of 2 s. Tests that continue from here
    // count their ticks from 3100.
    N.Step(3100, nullptr);
    ASSERT_EQ(N.State(), NS::nsDetectRatio);
    (void)H;
}

} // namespace

TEST(NoiseCalibration, RunsThroughItsStagesAndGivesBackWhatItSaved)
{
    TFakeNoiseHost H;
    NS N{H};
    N.Reset(nsResetOnlineAuto);
    // Reset only selects the first stage; the saving and the changes to the host come with the
    // first step.
    ASSERT_EQ(N.State(), NS::nsSaveActualState);
    N.Step(1000, nullptr);
    EXPECT_EQ(N.State(), NS::nsDoAutoRange);
    EXPECT_TRUE(H.AutoRangeOn);
    EXPECT_TRUE(H.Silenced);
    EXPECT_TRUE(H.Held);
    // The limit is held at 200 during the calibration, while the 2500 found before is kept for the
    // restore.
    EXPECT_EQ(H.MaxFreqNow, 200);
    EXPECT_FALSE(H.Stopped);
    EXPECT_DOUBLE_EQ(N.VoltageSaved(), 1000);
    EXPECT_EQ(N.MaxFreqSaved(), 2500);

    N.Step(2000, nullptr); // ranges settle
    EXPECT_EQ(H.DetectionRanges, 0);
    // 1300 ms into the stage the range for detection is chosen, but the state stays until the rest
    // of the settling time has passed.
    N.Step(2300, nullptr);
    EXPECT_EQ(H.DetectionRanges, 1);
    EXPECT_EQ(N.State(), NS::nsDoAutoRange);
    N.Step(3100, nullptr);
    EXPECT_EQ(N.State(), NS::nsDetectRatio);
    EXPECT_EQ(H.NoiseFreqClears, 1);
    // The stage tick restarts with each stage, so the second of detection counts from 3100: the
    // step at 3500 is 400 ms in and repeats, the one at 4200 is 1100 ms in and ends it.
    EXPECT_EQ(N.StageTick(), 3100u);

    N.Step(3500, Gives(TNoiseDetection::Found)); // detection repeats for 1 s
    EXPECT_EQ(N.State(), NS::nsDetectRatio);
    // The settings change is announced once, at the end of detection, not for each repeated block.
    EXPECT_EQ(H.Changes, 0);
    N.Step(4200, Gives(TNoiseDetection::Found));
    EXPECT_EQ(N.State(), NS::nsRestore);
    EXPECT_EQ(H.Changes, 1);

    H.Voltage = 50; // what the source stands at now does not count
    N.Step(4300, nullptr);
    EXPECT_EQ(N.State(), NS::nsOnlineOn);
    EXPECT_EQ(H.HVOns, 1);
    EXPECT_FALSE(H.AutoRangeOn); // as it was
    EXPECT_FALSE(H.Held);
    EXPECT_EQ(H.MaxFreqNow, 2500);
    EXPECT_DOUBLE_EQ(H.VoltageSet, 1000);
    EXPECT_EQ(H.FrequencyRestores, 1);
    EXPECT_EQ(H.AverageResets, 1);
    EXPECT_EQ(H.StatusNotices, 1);
    // The booster flag is false here, so its range must not be touched.
    EXPECT_EQ(H.LeastSensitive, 0);
    EXPECT_TRUE(H.Messages.isEmpty());
}

TEST(NoiseCalibration, WaitsWhileTheUnitDoesNotMeasure)
{
    TFakeNoiseHost H;
    H.IsMeasuring = false;
    NS N{H};
    N.Reset(nsResetOnlineAuto);
    N.Step(1000, nullptr);
    EXPECT_EQ(N.State(), NS::nsSaveActualState);
    // While it waits the calibration has changed nothing on the host, so nothing would need giving
    // back if it were dropped now.
    EXPECT_FALSE(H.Silenced);
    EXPECT_FALSE(H.Held);
    H.IsMeasuring = true;
    N.Step(1100, nullptr);
    EXPECT_EQ(N.State(), NS::nsDoAutoRange);
}

TEST(NoiseCalibration, AnUnusableBlockKeepsTheRangesSettling)
{
    TFakeNoiseHost H;
    H.Usable = false;
    NS N{H};
    N.Reset(nsResetOnlineAuto);
    N.Step(1000, nullptr);
    // The settling time is over at 3100, but the block is refused. The stage tick moves to 3100,
    // so another full wait follows before detection can start.
    N.Step(3100, nullptr);
    EXPECT_EQ(N.State(), NS::nsDoAutoRange);
    EXPECT_EQ(N.StageTick(), 3100u); // the wait starts again
    EXPECT_EQ(H.NoiseFreqClears, 0);
}

TEST(NoiseCalibration, NoNoiseSignalEndsWithAMessage)
{
    TFakeNoiseHost H;
    NS N{H};
    ToDetection(N, H);
    // A missing signal ends the run on the first block, 100 ms into detection, without the
    // one-second repeat that a found noise gets.
    N.Step(3200, Gives(TNoiseDetection::NoSignal));
    EXPECT_EQ(N.State(), NS::nsOff);
    EXPECT_EQ(H.Messages.size(), 1);
    // value(0) gives an empty string when the list is empty, so this fails cleanly even if the
    // size check above has already failed.
    EXPECT_FALSE(H.Messages.value(0).isEmpty());
    // Nothing is given back by the missing signal's end (the module restarts a calibration).
    EXPECT_EQ(H.HVOns, 0);
}

TEST(NoiseCalibration, NoNoiseFoundRestoresAndEndsExtendedAveraging)
{
    TFakeNoiseHost H;
    H.ExtAvg = true;
    NS N{H};
    ToDetection(N, H);
    // Finding no noise goes to the restore at once, and that also ends the extended averaging.
    N.Step(3200, Gives(TNoiseDetection::NotFound));
    EXPECT_EQ(N.State(), NS::nsRestore);
    EXPECT_FALSE(H.ExtAvg);
    N.Step(3300, nullptr);
    EXPECT_TRUE(H.AutoRangeOn); // the automatic range stays on after the extended averaging
    EXPECT_EQ(N.State(), NS::nsOnlineOn);
}

// The high voltage comes back only as it was, and never after a switch-off meanwhile.
TEST(NoiseCalibration, HighVoltageComesBackOnlyWhenNothingSwitchedOff)
{
    struct TCase {
        const char* Name;
        bool WasOn, Requested, SwitchedOff;
        int ExpectedOns;
    };
    // The voltage is switched on if it was on at the start or was asked for meanwhile, and in both
    // cases only if the switch-off count has not moved.
    const TCase Cases[] = {
        {"was on", true, false, false, 1},
        {"was off", false, false, false, 0},
        {"asked for meanwhile", false, true, false, 1},
        {"switched off meanwhile", true, false, true, 0},
        {"asked for, then switched off", false, true, true, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeNoiseHost H;
        H.HVOn = C.WasOn;
        NS N{H};
        ToDetection(N, H);
        // Set after ToDetection, so that the request arrives once the state has already been
        // saved.
        H.Requested = C.Requested;
        // The saved count is 3 and becomes 4. HVOn itself stays as it was, so the count alone has
        // to reveal the switch-off.
        if (C.SwitchedOff)
            ++H.HVOffs;
        N.Step(3200, Gives(TNoiseDetection::NotFound));
        N.Step(3300, nullptr);
        EXPECT_EQ(H.HVOns, C.ExpectedOns);
        // The request is used up even when it is refused; left standing, it could switch the
        // voltage on after a later calibration.
        EXPECT_FALSE(H.Requested);
    }
}

TEST(NoiseCalibration, TheOperatorsVoltageMeanwhileIsTheOneRestored)
{
    TFakeNoiseHost H;
    H.Booster = true;
    NS N{H};
    ToDetection(N, H);
    // The first step saved 1000 V; this replaces it, as a setting made by the operator during the
    // run would.
    N.SetVoltageSaved(2500);
    N.Step(3200, Gives(TNoiseDetection::NotFound));
    N.Step(3300, nullptr);
    EXPECT_DOUBLE_EQ(H.VoltageSet, 2500);
    EXPECT_EQ(H.LeastSensitive, 1); // the current booster's test input back to its least sensitive range
}

TEST(NoiseCalibration, OtherStatesAreLeftAlone)
{
    for (const NS::TNoiseState S : {NS::nsOff, NS::nsNoAction, NS::nsOnlineOn}) {
        TFakeNoiseHost H;
        NS N{H};
        N.SetState(S);
        // A Found result is offered on purpose: these states must neither use it nor resume the
        // measurement.
        N.Step(1000, Gives(TNoiseDetection::Found));
        EXPECT_EQ(N.State(), S);
        EXPECT_TRUE(H.Stopped);
    }
}

} // namespace jx::instrument::test
