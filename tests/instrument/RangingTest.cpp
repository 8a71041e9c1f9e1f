// The ranging on its own: a fake of the module around it (IRangingHost), the general sensor
// tables and the bare unit; the rules of the automatic range without the data module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include <QString>

#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/Ranging.h"
#include "instrument/Simulation.h"
#include "signal/ChannelData.h"
#include "platform/Clock.h"
#include "signal/RunningAverage.h"
#include "tests/support/ManualClock.h"

namespace jx::instrument::test {

using namespace jx::signal;

namespace {

constexpr double cFS = 8388608;

// The general test-input table: 7 shunts, 4 gain stages, each stage its own code.
void FillGeneral(TCurrentSensor& S)
{
    const double Gains[7] = {5, 1, 2, 5, 10, 1, 1};
    const double Shunts[7] = {0.022, 1, 1, 1, 1, 150, 2200};
    const bool Active[7] = {false, false, false, false, false, true, true};
    const int Hw[7][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {3, 0}};
    for (int k = 0; k < 7; ++k) {
        S.Shunts[size_t(k)]->SetVal(Active[k], QString("S%1").arg(k), 0, 0, 0, Gains[k], Shunts[k]);
        S.Shunts[size_t(k)]->SetIdx(Hw[k][0], TFWGains(Hw[k][1]));
    }
    const double G[4] = {1, 2, 5, 10};
    for (int l = 0; l < 4; ++l) {
        S.Gains[size_t(l)]->SetVal(G[l], 1);
        S.Gains[size_t(l)]->SetIdx(0, TFWGains(l));
    }
    S.OnGetADCScale = [] { return TADCScale{cFS, 2.5}; };
    S.UpdateHighestPassiveShuntIdx();
    S.Publish();
}

// The place of a sensor's range in the sensitivity order (shunt-major; 0 the least sensitive).
int Rank(const TCurrentSensor& S)
{
    return S.ShuntIdx() * S.GainCount() + S.GainIdx();
}

class TFakeRangingHost : public IRangingHost {
public:
    TFakeRangingHost()
    {
        FillGeneral(RefSensor);
        FillGeneral(TestSensor);
        Average = std::make_unique<TRunningAverage>(100, 50.0);
    }
    T61xxDeviceAbstract* MeasDevice() const override { return const_cast<T61xxDeviceAbstract*>(&Unit); }
    TCurrentSensor& Ref() const override { return const_cast<TCurrentSensor&>(RefSensor); }
    TCurrentSensor& Test() const override { return const_cast<TCurrentSensor&>(TestSensor); }
    bool Simulation() const override { return false; }
    bool IsZavra() const override { return false; }
    bool IsHVOn() const override { return true; }
    TFWOPMode OpMode() const override { return Mode; }
    bool IsAutoVoltageActive() const override { return false; }
    TCapSwitch NominalCapSwitch() const override { return capIntern; }
    const TFWMeasSettings& MeasSet() const override { return Settings; }
    const RJXgDResults& Block() const override { return Values; }
    TRunningAverage& FrequencyAverage() override { return *Average; }
    double ADCFullScale() const override { return cFS; }
    // As the module judges it: either input past its usable range, on either side.
    bool IsOverflow() override
    {
        const double R = cFS * RefSensor.RangeLevelHigh(), T = cFS * TestSensor.RangeLevelHigh();
        return Values.RefADCMax > R || Values.RefADCMin < -R || Values.TestADCMax > T || Values.TestADCMin < -T;
    }
    bool HasFrequency() const override { return true; }
    bool OnNoiseCalibration() const override { return false; }
    void NoteMeasChange() override { ++MeasChanges; }
    void SettingsChanged(bool, uint16_t) override { ++SettingsChanges; }
    void ResetAverages() override { ++AverageResets; }
    void Resimulate() override {}
    void SetDbgAutoRangeStr(const QString& AText) override { DbgText = AText; }

    // A block whose reference and test peaks are the given parts of full scale.
    void Peaks(double ARef, double ATest)
    {
        Values.RefADCMax = ARef * cFS;
        Values.RefADCMin = -ARef * cFS;
        Values.TestADCMax = ATest * cFS;
        Values.TestADCMin = -ATest * cFS;
    }
    // A block whose counts reach the given parts of full scale above and below zero.
    void Counts(double ARefMax, double ARefMin, double ATestMax, double ATestMin)
    {
        Values.RefADCMax = ARefMax * cFS;
        Values.RefADCMin = ARefMin * cFS;
        Values.TestADCMax = ATestMax * cFS;
        Values.TestADCMin = ATestMin * cFS;
    }

    T61xxDeviceAbstract Unit;
    TFWOPMode Mode = opMeasure;
    TFWMeasSettings Settings;
    TCurrentSensor RefSensor{QStringLiteral("Ref"), 7, 4}, TestSensor{QStringLiteral("Tst"), 7, 4};
    std::unique_ptr<TRunningAverage> Average;
    RJXgDResults Values;
    int MeasChanges = 0, SettingsChanges = 0, AverageResets = 0;
    QString DbgText;
};

class Ranging : public ::testing::Test {
protected:
    void SetUp() override { R.SetEnableAutoRange(true); }
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    TFakeRangingHost Host;
    TRanging R{Host};
};

} // namespace

TEST_F(Ranging, OffOrOutsideTheMeasureModeNothingChanges)
{
    Host.Peaks(1.0, 1.0); // clipped: would step at once
    Host.Values.URefSensorEff1st = Host.Values.UTestSensorEff1st = 1.0;
    Host.TestSensor.SetShuntIdx(5);
    for (int Case = 0; Case < 2; ++Case) {
        SCOPED_TRACE(Case);
        R.SetEnableAutoRange(Case != 0);
        Host.Mode = Case == 0 ? opMeasure : opCalAC;
        EXPECT_FALSE(R.DoAutoRange());
        EXPECT_EQ(Host.TestSensor.ShuntIdx(), 5);
        EXPECT_FALSE(Host.Unit.IsRanging());
        EXPECT_EQ(Host.SettingsChanges, 0);
    }
    EXPECT_NE(R.AutoRangeTicks(), 0u); // set on the first call
}

TEST_F(Ranging, TheCallAfterAChangeOnlySkips)
{
    Host.Peaks(1.0, 1.0);
    Host.Values.UTestSensorEff1st = 1.0;
    Host.TestSensor.SetShuntIdx(5);
    Host.RefSensor.SetShuntIdx(0);
    R.SetNoSignalCn(false);
    EXPECT_TRUE(R.DoAutoRange()); // a step: sent
    EXPECT_EQ(R.RangeSkipCount(), -1);
    EXPECT_EQ(Host.SettingsChanges, 1);
    const int Shunt = Host.TestSensor.ShuntIdx();
    // The unit is still ranging: every call skips and clears the averages.
    const int Resets = Host.AverageResets;
    EXPECT_TRUE(R.DoAutoRange());
    EXPECT_TRUE(R.DoAutoRange());
    EXPECT_EQ(Host.AverageResets, Resets + 2);
    EXPECT_EQ(R.RangeSkipCount(), 1);
    EXPECT_EQ(Host.TestSensor.ShuntIdx(), Shunt);
}

TEST_F(Ranging, ClippedTestPeakGoesOneShuntLowerWithoutSearch)
{
    R.SetNoSignalCx(false);
    Host.TestSensor.SetShuntIdx(5);
    Host.TestSensor.SetGainIdx(2);
    Host.RefSensor.SetShuntIdx(0);
    Host.Peaks(0.5, 1.0);
    Host.Values.URefSensorEff1st = 0.5;
    Host.Values.UTestSensorEff1st = 1.0;
    R.SetNoSignalCn(false);
    R.DoAutoRange();
    EXPECT_EQ(Host.TestSensor.ShuntIdx(), 4);
    EXPECT_EQ(Host.TestSensor.GainIdx(), 0);
    EXPECT_EQ(Host.Unit.RangeDUT(), Host.TestSensor.ActShuntRec().ShuntIdx);
    EXPECT_EQ(Host.MeasChanges, 1);
    EXPECT_TRUE(Host.DbgText.startsWith(QLatin1String("AutoRange - ")));
}

// An input overdriven on either side steps to a less sensitive range: one overdriven below
// zero only (an offset signal, a converter saturated at its bottom) as one overdriven above.
TEST_F(Ranging, OverdriveOnEitherSideStepsTheRangeUp)
{
    struct TCase {
        const char* Name;
        double RefMax, RefMin, TestMax, TestMin; // parts of full scale
        bool RefSteps, TestSteps;
    };
    const double Top = (cFS - 1) / cFS;
    const TCase Cases[] = {
        {"reference above only", Top, -0.2, 0.5, -0.5, true, false},
        {"reference below only", 0.2, -1.0, 0.5, -0.5, true, false},
        {"reference below, not saturated", 0.2, -0.95, 0.5, -0.5, true, false},
        {"test above only", 0.5, -0.5, Top, -0.3, false, true},
        {"test below only", 0.5, -0.5, 0.3, -1.0, false, true},
        {"test below, not saturated", 0.5, -0.5, 0.3, -0.95, false, true},
        {"both inputs, both sides", 1.0, -1.0, 1.0, -1.0, true, true},
        {"both inside", 0.6, -0.6, 0.6, -0.6, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeRangingHost H;
        TRanging G{H};
        G.SetEnableAutoRange(true);
        G.SetNoSignalCn(false);
        G.SetNoSignalCx(false);
        H.RefSensor.SetShuntIdx(3);
        H.RefSensor.SetGainIdx(2);
        H.TestSensor.SetShuntIdx(3);
        H.TestSensor.SetGainIdx(2);
        H.Counts(C.RefMax, C.RefMin, C.TestMax, C.TestMin);
        H.Values.URefSensorEff1st = H.Values.UTestSensorEff1st = 1.0;
        const int Before = Rank(H.RefSensor);
        EXPECT_EQ(H.IsOverflow(), C.RefSteps || C.TestSteps);
        G.DoAutoRange();
        // An input inside its range may go on to a higher gain, never to a lower sensitivity.
        if (C.RefSteps)
            EXPECT_LT(Rank(H.RefSensor), Before);
        else
            EXPECT_GE(Rank(H.RefSensor), Before);
        if (C.TestSteps)
            EXPECT_LT(Rank(H.TestSensor), Before);
        else
            EXPECT_GE(Rank(H.TestSensor), Before);
    }
}

// Random blocks of offset sine signals through the simulated converter: an input whose block
// passes its usable range on either side is given a less sensitive range (unless it has none:
// the least sensitive range, or a saturated test input already on its first shunt).
// JX_RANGING_SEED replays a run.
TEST(RangingExplore, OverdriveOnEitherSideAlwaysStepsUp)
{
    const char* E = std::getenv("JX_RANGING_SEED");
    const uint64_t Seed = E && *E ? std::strtoull(E, nullptr, 10) : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "JX_RANGING_SEED=" << Seed);
    std::mt19937_64 Rng(Seed);
    std::uniform_real_distribution<double> U01(0, 1);
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    auto Block = [&](TChannelData& C) {
        const double Amp = U01(Rng) * 1.5 * cFS, Offset = (U01(Rng) * 2 - 1) * cFS;
        const double Phase = U01(Rng) * 2 * M_PI, w = 2 * M_PI * (45 + U01(Rng) * 20) / 48000;
        C.Min = 2147483647;
        C.Max = -2147483647;
        for (int32_t i = 1; i <= C.NrOfValues; ++i)
            C.SetValue(i, TSimulation::ConverterCounts(Offset + Amp * std::sin(w * (i - 1) + Phase), cFS));
    };
    int Overdriven = 0;
    for (int Round = 0; Round < 5000 && !::testing::Test::HasFailure(); ++Round) {
        TFakeRangingHost H;
        TRanging G{H};
        G.SetEnableAutoRange(true);
        G.SetNoSignalCn(false);
        G.SetNoSignalCx(false);
        TChannelData RefCh(960), TestCh(960);
        Block(RefCh);
        Block(TestCh);
        H.Values.RefADCMax = RefCh.Max;
        H.Values.RefADCMin = RefCh.Min;
        H.Values.TestADCMax = TestCh.Max;
        H.Values.TestADCMin = TestCh.Min;
        H.Values.URefSensorEff1st = U01(Rng);
        H.Values.UTestSensorEff1st = U01(Rng);
        struct TInput {
            TCurrentSensor& S;
            const TChannelData& Ch;
            bool Test;
            bool Over = false, CanStep = false;
            int Rank = 0;
        } Inputs[2] = {{H.RefSensor, RefCh, false}, {H.TestSensor, TestCh, true}};
        for (TInput& In : Inputs) {
            In.S.SetShuntIdx(int(Rng() % 7));
            In.S.SetGainIdx(int(Rng() % 4));
            const double Usable = cFS * In.S.RangeLevelHigh();
            In.Over = In.Ch.Max > Usable || In.Ch.Min < -Usable;
            const bool Saturated = In.Ch.Max >= cFS - 1 || In.Ch.Min <= -(cFS - 1);
            In.CanStep = !In.S.IsLowestSensitivity() && !(In.Test && Saturated && In.S.ShuntIdx() == 0);
            In.Rank = Rank(In.S);
        }
        G.DoAutoRange();
        for (const TInput& In : Inputs) {
            if (!In.Over || !In.CanStep)
                continue;
            ++Overdriven;
            EXPECT_LT(Rank(In.S), In.Rank)
                << (In.Test ? "test" : "reference") << " max " << In.Ch.Max << " min " << In.Ch.Min << " round " << Round;
        }
    }
    EXPECT_GT(Overdriven, 0);
    if (::testing::Test::HasFailure())
        std::printf("replay with JX_RANGING_SEED=%llu\n", (unsigned long long)Seed);
}

TEST_F(Ranging, WithTheCurrentComparatorAHighTestCurrentNeverUsesTheLastTwoShunts)
{
    Host.Settings.CT_XEnable = true;
    Host.Values.ITestEff = 3;
    Host.Peaks(0.5, 0.5);
    Host.Values.URefSensorEff1st = 0.5;
    Host.Values.UTestSensorEff1st = 0.001;
    for (int Shunt : {6, 5, 4}) {
        SCOPED_TRACE(Shunt);
        Host.TestSensor.SetShuntIdx(Shunt);
        R.SetRangeSkipCount(0);
        Host.Unit.SetIsRanging(false);
        R.DoAutoRange();
        EXPECT_LE(Host.TestSensor.ShuntIdx(), Host.TestSensor.ShuntCount() - 3);
    }
}

TEST_F(Ranging, SentRangesAreAStepEvenForTheGainAlone)
{
    Host.TestSensor.SetShuntIdx(5);
    Host.TestSensor.SetGainIdx(0);
    EXPECT_TRUE(R.SetHWRanges());
    EXPECT_EQ(Host.MeasChanges, 1);
    Host.Unit.SetIsRanging(false);
    EXPECT_FALSE(R.SetHWRanges()); // nothing left to send
    EXPECT_EQ(Host.MeasChanges, 1);
    Host.TestSensor.SetGainIdx(1);
    EXPECT_TRUE(R.SetHWRanges());
    EXPECT_EQ(Host.Unit.GainDUT(), gnGain2);
    EXPECT_TRUE(Host.Unit.IsRanging());
    EXPECT_EQ(Host.MeasChanges, 2);
}

} // namespace jx::instrument::test
