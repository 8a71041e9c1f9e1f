// The ranging on its own: a fake of the module around it (IRangingHost), the general sensor
// tables and the bare unit; the rules of the automatic range without the data module.
#include <gtest/gtest.h>

#include <memory>

#include <QString>

#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/Ranging.h"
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
    bool IsOverflow() override { return false; }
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
