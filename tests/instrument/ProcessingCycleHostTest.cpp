// The processing cycle on a fake host: the records, the measurement settings, the sensors, the
// main switches and the unit's base are the real ones; the source, the ranging and the noise
// calibration are fakes of the cycle's views of them. A unit delivers blocks of a known test
// object (a capacitance with its loss factor against the standard capacitor); the tests drive
// the cycle's intake, its status notices and the changes of the measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MeasSettingsStore.h"
#include "instrument/ProcessingCycle.h"
#include "instrument/ResultsRecords.h"
#include "platform/MessageIds.h"
#include "platform/NotifyTarget.h"
#include "signal/ChannelData.h"
#include "signal/JXgDCalculator.h"
#include "signal/RunningAverage.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"
#include "tests/signal/JXResultsTestHost.h"
#include "tests/signal/ResultTolerance.h"
#include "tests/support/CycleStateSeam.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ResultsRecordsSeam.h"

namespace jx::instrument::test {

using namespace jx::signal;
using C = std::complex<double>;

namespace {

constexpr double cFS = 8388608;   // the converter's full scale (counts)
constexpr double cMaxVolt = 2.5;  // its input at full scale (V)
constexpr double cCn = 100e-12;   // the standard capacitor
constexpr double cFreq = 50;
constexpr int cSamples = 9600;    // 10 periods at 48 kHz

// A test object: a capacitance in parallel with its loss, at a test voltage.
struct TObject {
    double Cx = 1e-9;
    double TgDelta = 1e-3;
    double Voltage = 10000; // V rms; 0: the source is off
};

// How close a steady measurement comes to the object it was made of. The capacitance is the
// ratio of the two currents and is off only by the converter's integer counts (some 3e6 at the
// peaks: parts in 1e8). The loss factor is a phase taken at the frequency the calculator finds
// in a block of ten periods, which is some 5e-4 off: tan delta is off by as much, relatively.
bool NearObject(double ACx, double ATgDelta, const TObject& O)
{
    return std::fabs(ACx - O.Cx) <= 1e-6 * O.Cx && std::fabs(ATgDelta - O.TgDelta) <= 1e-3 * O.TgDelta + 1e-7;
}

// Two shunts per input (index 0 the less sensitive), one gain stage; unit codes 0 and 1.
void FillSensor(TCurrentSensor& S, double AShunt0, double AShunt1)
{
    const double Shunts[2] = {AShunt0, AShunt1};
    for (int k = 0; k < 2; ++k) {
        S.Shunts[size_t(k)]->SetVal(false, QString("S%1").arg(k), 0, 0, 0, 1, Shunts[k]);
        S.Shunts[size_t(k)]->SetIdx(k, gnGain1);
    }
    S.Gains[0]->SetVal(1, 1);
    S.Gains[0]->SetIdx(0, gnGain1);
    S.OnGetADCScale = [] { return TADCScale{cFS, cMaxVolt}; };
    S.UpdateHighestPassiveShuntIdx();
    S.Publish();
}

// The unit: its blocks are the object's currents through the shunts the sensors have selected.
class TObjectUnit : public T61xxDeviceAbstract {
public:
    TObjectUnit(const TCurrentSensor& ARef, const TCurrentSensor& ATest) : Ref(ARef), Test(ATest)
    {
        Buffer = std::make_unique<jx::foundation::TFWRawData>(0, 16);
        Buffer->Signal();
        SetRawData(Buffer.get());
        SetOpMode(opMeasure);
    }
    // The peak counts of both inputs for the object on the selected shunts.
    void Amplitudes(double& ARef, double& ATest, double& APhiRef, double& APhiTest) const
    {
        const double w = 2 * M_PI * cFreq;
        const C Zn = 1.0 / C(0, w * cCn);
        const C Zx = 1.0 / (w * Object.Cx * C(Object.TgDelta, 1));
        const C IRef = std::sqrt(2.0) * Object.Voltage / (Zn + Ref.ActShuntInCircuit());
        const C ITest = std::sqrt(2.0) * Object.Voltage / (Zx + Test.ActShuntInCircuit());
        ARef = std::abs(IRef) * Ref.CorrGain() * Ref.ActShunt() * RefScale;
        ATest = std::abs(ITest) * Test.CorrGain() * Test.ActShunt() * TestScale;
        APhiRef = std::arg(IRef);
        APhiTest = std::arg(ITest);
    }
    bool ExtractData(TChannelDataArray& Ext) override
    {
        ++Extracted;
        double Ar = 0, At = 0, Pr = 0, Pt = 0;
        Amplitudes(Ar, At, Pr, Pt);
        const double w = 2 * M_PI * cFreq;
        for (auto& E : Ext) {
            E->Min = 2147483647;
            E->Max = -2147483647;
        }
        for (int i = 1; i <= cSamples; ++i) {
            const double t = (i - 1) / 48000.0;
            Ext[0]->SetValue(i, int32_t(std::lround(std::clamp(Ar * std::sin(w * t + Pr), -cFS, cFS - 1))));
            Ext[1]->SetValue(i, int32_t(std::lround(std::clamp(At * std::sin(w * t + Pt), -cFS, cFS - 1))));
        }
        for (auto& E : Ext)
            E->NrOfValids = cSamples;
        return true;
    }
    void UpdateStatus() override
    {
        ++Polls;
        FLastStatusUpdate = jx::platform::GetTickCount();
    }
    bool GetCH_OVL(int AChannel) override { return AChannel == 1 ? OvlRef : OvlTest; }
    bool IsLinkBroken() const override { return LinkBrokenNow; }

    const TCurrentSensor& Ref;
    const TCurrentSensor& Test;
    std::unique_ptr<jx::foundation::TFWRawData> Buffer;
    TObject Object;
    double RefScale = 1, TestScale = 1; // 100: the input is driven far past its range
    int Extracted = 0, Polls = 0;
    bool OvlRef = false, OvlTest = false, LinkBrokenNow = false;
};

class TFakeSource : public IProcessingSource {
public:
    TFWOPMode OpMode() const override { return Mode; }
    TRegulationMode RegulationMode() const override { return rmVoltage; }
    double RefACVoltage() const override { return SetPoint; }
    double RefACCurrent() const override { return 0; }
    double ACSourceFrequency() const override { return cFreq; }
    bool ACVoltInRange(double) const override { return InRange; }
    bool ACVoltageInStabRange() const override { return InRange; }
    bool ACVoltageStabilized() const override { return InRange; }
    bool ResonatingInductanceEnabled() const override { return false; }
    void SetMaxACVoltage(double Value) override { MaxVoltage = Value; }
    bool DoRegulation() override
    {
        ++Regulations;
        return true;
    }
    TFWOPMode Mode = opMeasure;
    double SetPoint = 10000, MaxVoltage = 0;
    bool InRange = true;
    int Regulations = 0;
};

class TFakeRanging : public IProcessingRanging {
public:
    bool DoAutoRange() override
    {
        ++AutoRanges;
        return false;
    }
    bool SetHWRanges() override
    {
        ++HWRanges;
        return true;
    }
    bool NoSignalCn() const override { return NoCn; }
    bool NoSignalCx() const override { return NoCx; }
    void SetNoSignalCn(bool Value) override { NoCn = Value; }
    void SetNoSignalCx(bool Value) override { NoCx = Value; }
    int32_t RangeSkipCount() const override { return 0; }
    void SetAutoRangeTicks(uint32_t Value) override { AutoRangeTicks = Value; }
    bool NoCn = false, NoCx = false;
    int AutoRanges = 0, HWRanges = 0;
    uint32_t AutoRangeTicks = 0;
};

class TFakeNoise : public IProcessingNoise {
public:
    TNoiseState State() const override { return S; }
    void SetState(TNoiseState AState) override { S = AState; }
    void Reset(TNoiseResetMode) override { S = nsSaveActualState; }
    void Step(uint32_t, const std::function<TNoiseDetection()>&) override { ++Steps; }
    TNoiseState S = nsNoAction;
    int Steps = 0;
};

// The records' view of the host: the blocks the working record's lock guards.
class TRecordsView : public IResultsRecordsHost {
public:
    bool ReadersShowMixed() const override { return false; }
    bool USTConnectionNow() const override { return true; }
    QString ConfigFileName() const override { return {}; }
    const TUIDoubleData* ScaledBlock() const override { return Scaled; }
    const TChannelDataArray& ExtractedChannels() const override { return *Extracted; }
    const TUIDoubleData* Scaled = nullptr;
    const TChannelDataArray* Extracted = nullptr;
};

class TSettingsThread : public IMeasSettingsHost {
public:
    bool OnMainThread() const override { return std::this_thread::get_id() == Main; }
    std::thread::id Main = std::this_thread::get_id();
};

class TFakeHost : public IProcessingHost {
public:
    TFakeHost()
    {
        FillSensor(RefSensor, 1000, 2000);
        FillSensor(TestSensor, 100, 200);
        TFWMeasSettings& S = Store.Main();
        S.CalcOptions.cMainFreq = 0;
        S.CalcOptions.cMaxFreq = 2500;
        S.CalcSettings.RefComponent[capIntern] = cCn;
        S.CalcSettings.UseADCCompensation = false;
        S.IRefHVOnLevel = 5e-7;
        S.NoSignalCxLevel = S.NoSignalCnLevel = 2e-6;
        S.AutoRangeDelay = 800;
        Store.Publish();
    }
    T61xxDeviceAbstract* MeasDevice() const override { return Unit; }
    TCurrentSensor& Ref() const override { return RefSensor; }
    TCurrentSensor& Test() const override { return TestSensor; }
    TUIDoubleData* UIData() const override { return Scaled.get(); }
    TResultsRecords& Records() const override { return Recs; }
    IProcessingSource& Source() const override { return Src; }
    IProcessingRanging& Range() const override { return Rng; }
    TMainSettings& Main() const override { return MainSet; }
    IProcessingNoise& Noise() const override { return NoiseCal; }
    bool IsReplayBlock() const override { return false; }
    void ApplyReplaySettings() override {}
    double RawTrgLevel() const override { return 0; }
    void PostNotifyAll(uint32_t Msg, intptr_t, intptr_t) override { Posted.push_back(Msg); }
    void SendNotifyAll(uint32_t Msg, intptr_t, intptr_t) override { Sent.push_back(Msg); }
    const TFWMeasSettings& MeasSet() const override { return Store.Get(); }
    TFWMeasSettings& CycleMeasSet() override { return Store.Own(); }
    void TakeMeasSettings() override
    {
        if (Thread.OnMainThread())
            return;
        RefSensor.TakeTables();
        TestSensor.TakeTables();
        Store.Take();
    }
    bool Simulation() const override { return false; }
    bool IsZavra() const override { return Zavra; }
    bool IsOilTester() const override { return false; }
    bool Is6125() const override { return false; }
    bool Is6105() const override { return !Zavra; }
    bool Is6085() const override { return false; }
    bool IsHVOn() const override { return HVOn; }
    void SetHVOnState(bool Value) override { HVOn = Value; }
    bool InService() const override { return false; }
    bool ExternalACSource() const override { return false; }
    TCapSwitch NominalCapSwitch() const override { return capIntern; }
    TConnection ActConnection() const override { return cnUSTA; }
    bool IsUSTConnection(TConnection A) const override { return A == cnUSTA || A == cnUSTB || A == cnUSTA_B; }
    double Cn() const override { return cCn; }
    double ADCFullScale() const override { return cFS; }
    bool OnNoiseCalibration() const override { return false; }
    bool IsAlarm() override { return Alarm; }
    void NoteSkipped(TStreamSupervision::TSkip) override { ++Skipped; }
    void NoteProcessed(uint32_t, uint32_t, uint32_t) override { ++Processed; }
    void SettingsChanged(bool, uint16_t) override { ++SettingsChanges; }
    // As the module's: the source off, and a new measurement.
    void SetHVOff() override
    {
        ++HVOffs;
        HVOn = false;
        if (OnHVOff)
            OnHVOff();
    }
    void LinkBroken() override { ++LinkBreaks; }
    void SetNominalCapSwitch(TCapSwitch) override {}
    void SetIIRFilter(TIIRFilterMode) override {}
    void SetEnableExtAveraging(bool) override {}
    void SetPwrAmpSuperVisionError(TPwrAmpErrorStates) override {}
    void Resimulate() override {}
    void ExtractLoadedRawData() override {}
    void SweepBlockStep(TJXResultsExt&) override {}
    void SweepCheckRestart() override {}

    int Count(uint32_t AMsg) const { return int(std::count(Posted.begin(), Posted.end(), AMsg)); }

    mutable TCurrentSensor RefSensor{QStringLiteral("Ref"), 2, 1}, TestSensor{QStringLiteral("Tst"), 2, 1};
    TSettingsThread Thread;
    mutable TMeasSettingsStore Store{Thread};
    mutable TMainSettings MainSet;
    mutable TFakeSource Src;
    mutable TFakeRanging Rng;
    mutable TFakeNoise NoiseCal;
    TRecordsView RecordsView;
    jx::signal::test::TTestResultsHost ResultsHost;
    mutable TResultsRecords Recs{RecordsView};
    std::unique_ptr<TUIDoubleData> Scaled = std::make_unique<TUIDoubleData>(0, true);
    T61xxDeviceAbstract* Unit = nullptr;
    bool Zavra = false, HVOn = true, Alarm = false;
    std::function<void()> OnHVOff;
    std::vector<uint32_t> Posted, Sent;
    int Skipped = 0, Processed = 0, SettingsChanges = 0, HVOffs = 0, LinkBreaks = 0;
};

class ProcessingCycleOnAFakeHost : public ::testing::Test {
public:
    void SetUp() override
    {
        // Set up as the data module sets up its cycle.
        auto& W = TCycleStateTestSeam::Work(Cycle);
        W.JXgDCalc = std::make_unique<TJXgDCalculator>();
        W.UIRawData = std::make_unique<TUIData>(0);
        Cycle.CreateExtractedData();
        Host.RecordsView.Scaled = Host.Scaled.get();
        Host.RecordsView.Extracted = &W.ExtractedData;
        Host.Recs.Create(&Host.ResultsHost);
        for (TJXResultsExt* R : {Working(), Reader()})
            for (auto& Cable : R->CableParams)
                Cable.Len = 0;
        for (auto& L : Working()->CableCnLen)
            L = 0;
        Working()->AvgPhiSensor->ClearRange = 1.0;
        Working()->SetAverageParams(false);
        Host.Unit = &Unit;
        Host.OnHVOff = [this] { Cycle.NoteMeasChange(); };
    }
    TJXResultsExt* Working() { return TResultsRecordsTestSeam::Working(Host.Recs); }
    TJXResultsExt* Reader() { return TResultsRecordsTestSeam::Reader(Host.Recs); }
    // One complete block of the unit, half a second after the last.
    void Block()
    {
        Clock.Advance(600);
        jx::platform::TMessage M;
        M.Msg = WM_CH_FAST_RAW_DATA;
        Cycle.WMChFastRawData(M);
    }
    void Blocks(int N)
    {
        for (int i = 0; i < N; ++i)
            Block();
    }
    // The unit's status notice with the ranges it reports now.
    void DeviceStatus(intptr_t AReason = 0)
    {
        jx::platform::TMessage M;
        M.Msg = WM_FW_DEVICE_STATUS;
        M.WParam = AReason;
        Cycle.WMFWDeviceStatus(M);
    }
    // Blocks until the cycle reports the measurement accurate (at most AMax): their number.
    int UntilAccurate(int AMax = 60)
    {
        for (int i = 1; i <= AMax; ++i) {
            Block();
            if (Cycle.IsMeasuringAccurate())
                return i;
        }
        return -1;
    }
    double ReaderCx() { return Reader()->GetValues().TestCapPar; }
    double ReaderTg() { return Reader()->GetValues().TgDelta; }

    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    TFakeHost Host;
    TObjectUnit Unit{Host.RefSensor, Host.TestSensor};
    TProcessingCycle Cycle{Host};
};

} // namespace

// A steady object: every block is taken and calculated, its values reach the readers' copy,
// they are the object's and, once the averages have settled, accurate and the same block after
// block.
TEST_F(ProcessingCycleOnAFakeHost, SteadyBlocksPublishTheTestObject)
{
    const TObject Cases[] = {
        {1e-9, 1e-3, 10000},
        {4.7e-9, 5e-3, 2000},
        {2.2e-10, 2e-4, 10000},
        {1e-9, 0.05, 10000},
    };
    for (const TObject& O : Cases) {
        SCOPED_TRACE(testing::Message() << "Cx " << O.Cx << " tan delta " << O.TgDelta);
        Cycle.NoteMeasChange(); // the object is put on
        Unit.Object = O;
        const int Before = Host.Count(WM_NEW_RESULTS);
        const int Settled = UntilAccurate();
        ASSERT_GT(Settled, 1) << "the first block of a measurement is never accurate";
        EXPECT_EQ(Host.Count(WM_NEW_RESULTS) - Before, Settled);
        EXPECT_TRUE(NearObject(ReaderCx(), ReaderTg(), O)) << ReaderCx() << " " << ReaderTg();
        EXPECT_NEAR(Reader()->GetValues().UEff, O.Voltage, 1e-3 * O.Voltage);
        EXPECT_NEAR(Reader()->GetValues().Frequency, cFreq, 0.05);
        const double Cx = ReaderCx(), Tg = ReaderTg();
        for (int i = 0; i < 5; ++i) {
            Block();
            EXPECT_TRUE(Cycle.IsMeasuringAccurate());
            EXPECT_TRUE(jx::signal::test::NearRelative(ReaderCx(), Cx)) << ReaderCx() - Cx;
            EXPECT_TRUE(jx::signal::test::NearTgDelta(ReaderTg(), Tg)) << ReaderTg() - Tg;
        }
        EXPECT_TRUE(Cycle.DataValid());
        EXPECT_FALSE(Cycle.IsOverflow());
    }
    EXPECT_EQ(Host.Processed, Unit.Extracted);
    EXPECT_EQ(Host.Rng.AutoRanges, Unit.Extracted);
    EXPECT_EQ(Host.Src.Regulations, Unit.Extracted);
}

// Every change of the measurement starts the averages again: the first blocks after it are not
// accurate, and what is accurate later is the new object's alone, not an average with the old.
TEST_F(ProcessingCycleOnAFakeHost, AChangeRestartsTheAveragesAndTheAccuracy)
{
    const struct {
        const char* Name;
        std::function<void(ProcessingCycleOnAFakeHost&)> Change;
    } Cases[] = {
        {"noted change", [](ProcessingCycleOnAFakeHost& F) { F.Cycle.NoteMeasChange(); }},
        {"range step the unit reports",
         [](ProcessingCycleOnAFakeHost& F) {
             // The unit switched the test input to its other shunt (the ranges step for a while).
             const int Next = 1 - F.Host.TestSensor.ShuntIdx();
             F.Unit.SetRangeDUT(Next);
             F.DeviceStatus();
             EXPECT_EQ(F.Host.TestSensor.ShuntIdx(), Next);
             EXPECT_GT(F.Host.Rng.AutoRangeTicks, jx::platform::GetTickCount());
         }},
        {"high voltage off and on",
         [](ProcessingCycleOnAFakeHost& F) {
             F.Host.SetHVOff();
             F.Unit.Object.Voltage = 0;
             F.Block();
             EXPECT_FALSE(F.Cycle.IsMeasuringAccurate());
             EXPECT_EQ(F.Reader()->MeasState, msNoValue);
             F.Host.HVOn = true;
             F.Unit.Object.Voltage = 10000;
         }},
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        Cycle.NoteMeasChange();
        Unit.Object = {1e-9, 1e-3, 10000};
        ASSERT_GT(UntilAccurate(), 0);
        const uint32_t Epoch = Cycle.Cycle().MeasEpoch();
        K.Change(*this);
        EXPECT_GT(Cycle.Cycle().MeasEpoch(), Epoch);
        // Right after the change nothing is accurate, not even the last block's value.
        EXPECT_FALSE(Cycle.IsMeasuringAccurate());
        Unit.Object = {1.5e-9, 3e-3, 10000};
        Block();
        EXPECT_FALSE(Cycle.IsMeasuringAccurate());
        EXPECT_LE(Working()->AvgPhiSensor->Count, 1);
        Clock.Advance(2000); // the unit's ranges have settled
        ASSERT_GT(UntilAccurate(), 0);
        EXPECT_TRUE(NearObject(ReaderCx(), ReaderTg(), Unit.Object)) << ReaderCx() << " " << ReaderTg();
    }
}

// Without a reference signal (the ranging finds none) a block gives no value. A lasting lack of
// signal is told to the pages after seven seconds, unless they asked not to be told: at the test
// input while the reference has its signal, and at Cn while the program's own source drives
// and the blocks show its frequency but no voltage across the standard capacitor.
TEST_F(ProcessingCycleOnAFakeHost, NoSignal)
{
    const struct {
        const char* Name;
        bool Zavra, NoCn, NoCx;
        double RefScale; // 0: no current through the standard capacitor
        bool DiscardCn, DiscardCx;
        TMeasState State;
        bool MsgCn, MsgCx;
    } Cases[] = {
        {"signal", false, false, false, 1, false, false, msMeasurement, false, false},
        {"no Cn signal", false, true, true, 1, false, false, msNoValue, false, false},
        {"no Cx signal", false, false, true, 1, false, false, msMeasurement, false, true},
        {"no Cx signal, not told", false, false, true, 1, false, true, msMeasurement, false, false},
        {"own source, no Cx signal", true, false, true, 1, false, false, msMeasurement, false, true},
        {"own source, no current through Cn", true, false, false, 0, false, false, msNoValue, true, false},
        {"own source, no current through Cn, not told", true, false, false, 0, true, false, msNoValue, false, false},
        {"outside source, no current through Cn", false, false, false, 0, false, false, msNoValue, false, false},
    };
    // The frequency from the test input: a block without reference current still shows it.
    Host.Store.Edit([](TFWMeasSettings& S) { S.FreqFromTestSensor = true; });
    Unit.SetDACAmplitude(1000);
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        Cycle.NoteMeasChange();
        Host.Zavra = K.Zavra;
        Host.HVOn = true;
        Host.Rng.NoCn = K.NoCn;
        Host.Rng.NoCx = K.NoCx;
        Cycle.Cycle().SetDiscardNoSignalMsgCn(K.DiscardCn);
        Cycle.Cycle().SetDiscardNoSignalMsgCx(K.DiscardCx);
        Unit.Object = {1e-9, 1e-3, 10000};
        Unit.RefScale = K.RefScale;
        Host.Posted.clear();
        Blocks(8); // 4.8 s: nothing told yet
        EXPECT_EQ(Host.Count(WM_NO_SIGNAL_CN) + Host.Count(WM_NO_SIGNAL_CX), 0);
        Blocks(5); // past 7 s
        EXPECT_EQ(Reader()->MeasState, K.State);
        EXPECT_EQ(Host.Count(WM_NO_SIGNAL_CN) > 0, K.MsgCn);
        EXPECT_EQ(Host.Count(WM_NO_SIGNAL_CX) > 0, K.MsgCx);
        if (K.State != msMeasurement) {
            EXPECT_FALSE(Cycle.IsMeasuringAccurate());
        }
    }
}

// An input driven past its range: the values are clipped, never accurate, and the data not
// valid; the unit's overload flag puts the input on its least sensitive range at the next
// status poll, in the unit as well.
TEST_F(ProcessingCycleOnAFakeHost, Overflow)
{
    const struct {
        const char* Name;
        double RefScale, TestScale;
        bool OvlRef, OvlTest;
        bool Overflow;
        int RefShunt, TestShunt; // after the poll
    } Cases[] = {
        {"in range", 1, 1, false, false, false, 1, 1},
        {"reference clipped", 100, 1, false, false, true, 1, 1},
        {"test clipped", 1, 100, false, false, true, 1, 1},
        {"reference overload flag", 1, 1, true, false, true, 0, 1},
        {"test overload flag", 1, 1, false, true, true, 1, 0},
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        Cycle.NoteMeasChange();
        Host.RefSensor.SetShuntIdx(1);
        Host.TestSensor.SetShuntIdx(1);
        Unit.OvlRef = Unit.OvlTest = false;
        Unit.RefScale = Unit.TestScale = 1;
        Unit.Object = {1e-9, 1e-3, 5000};
        ASSERT_GT(UntilAccurate(), 0);
        const int Polls = Unit.Polls, HW = Host.Rng.HWRanges;
        Unit.RefScale = K.RefScale;
        Unit.TestScale = K.TestScale;
        Unit.OvlRef = K.OvlRef;
        Unit.OvlTest = K.OvlTest;
        Block();
        EXPECT_EQ(Unit.Polls, Polls + 1);
        EXPECT_EQ(Cycle.IsOverflow(), K.Overflow);
        EXPECT_EQ(Cycle.DataValid(), !K.Overflow);
        EXPECT_EQ(Cycle.IsMeasuringAccurate(), !K.Overflow);
        EXPECT_EQ(Host.RefSensor.ShuntIdx(), K.RefShunt);
        EXPECT_EQ(Host.TestSensor.ShuntIdx(), K.TestShunt);
        EXPECT_EQ(Host.Rng.HWRanges, HW + (K.RefShunt == 0 || K.TestShunt == 0));
    }
}

// The high-voltage state. With an outside source it is what the blocks show: a reference
// current in the measure mode (the pages are told of every change); with the program's own
// source it is the switch's, and the status poll switches off for an alarm and reports a
// broken command channel.
TEST_F(ProcessingCycleOnAFakeHost, HighVoltageStateFromTheBlocksAndTheStatusPoll)
{
    const struct {
        const char* Name;
        bool Zavra;
        TFWOPMode Mode;
        double Voltage;
        bool NoCn;
        TCalibrationMode Cal;
        bool LinkBroken, Alarm;
        bool HVOn, LinkBreaks, HVOff;
    } Cases[] = {
        {"outside source, current", false, opMeasure, 10000, false, calOff, false, false, true, false, false},
        {"outside source, no current", false, opMeasure, 0, false, calOff, false, false, false, false, false},
        {"outside source, no Cn signal", false, opMeasure, 10000, true, calOff, false, false, false, false, false},
        {"outside source, outside calibrator", false, opMeasure, 10000, true, calExtern, false, false, true, false, false},
        {"outside source, calibration mode", false, opCalAC, 10000, false, calOff, false, false, false, false, false},
        {"outside source, link broken and alarm", false, opMeasure, 10000, false, calOff, true, true, true, false, false},
        {"own source on", true, opMeasure, 10000, false, calOff, false, false, true, false, false},
        {"own source, link broken", true, opMeasure, 10000, false, calOff, true, false, true, true, false},
        {"own source, alarm", true, opMeasure, 10000, false, calOff, false, true, false, false, true},
    };
    Block(); // the status poll counts its half second from the first block
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Name);
        Host.Zavra = K.Zavra;
        Host.HVOn = K.Zavra || !K.HVOn; // an outside source's state starts from the other one
        Host.Src.Mode = K.Mode;
        Host.Rng.NoCn = K.NoCn;
        Host.MainSet.SetCalibrationMode(K.Cal);
        Unit.Object = {1e-9, 1e-3, K.Voltage};
        Unit.LinkBrokenNow = K.LinkBroken;
        Host.Alarm = K.Alarm;
        Host.Sent.clear();
        const int Changes = Host.SettingsChanges, Breaks = Host.LinkBreaks, Offs = Host.HVOffs, Polls = Unit.Polls;
        // Two blocks: the currents' running averages keep their mean over the first block
        // without current.
        Blocks(2);
        EXPECT_EQ(Unit.Polls, Polls + 2);
        EXPECT_EQ(Host.HVOn, K.HVOn);
        EXPECT_EQ(Host.LinkBreaks > Breaks, K.LinkBreaks);
        EXPECT_EQ(Host.HVOffs - Offs, K.HVOff ? 1 : 0);
        const int Told = K.Zavra ? 0 : 1;
        EXPECT_EQ(Host.SettingsChanges - Changes, Told);
        EXPECT_EQ(std::count(Host.Sent.begin(), Host.Sent.end(), WM_STATUS_CHANGED), Told);
        // The state holds: the next block changes nothing.
        Block();
        EXPECT_EQ(Host.HVOn, K.HVOn);
        EXPECT_EQ(Host.SettingsChanges - Changes, Told);
    }
}

// A seeded random run of blocks and changes (objects, noted changes, range steps, the high
// voltage off and on, an outside source off and on, clipped blocks): whatever the cycle reports accurate is the value of the
// object measured now, to the accuracy the running averages vouch for when they call it
// accurate (their least standard deviation of the phase, for tan delta; a clipped block stays
// in the phase's window and may move it that far). JX_CYCLE_SEED replays a run, JX_CYCLE_STEPS
// runs longer.
TEST_F(ProcessingCycleOnAFakeHost, ExploreAccurateValuesAreTheCurrentObject)
{
    uint32_t Seed = std::random_device{}();
    if (const char* S = std::getenv("JX_CYCLE_SEED"))
        Seed = uint32_t(std::strtoul(S, nullptr, 10));
    SCOPED_TRACE(testing::Message() << "JX_CYCLE_SEED=" << Seed);
    std::mt19937 Rng(Seed);
    auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(Rng)); };
    const TObject Objects[] = {{1e-9, 1e-3, 10000}, {1.5e-9, 3e-3, 10000}, {2.2e-10, 2e-4, 10000}, {4.7e-9, 5e-3, 2000}};
    TObject Now = Objects[0];
    Unit.Object = Now;
    int Steps = 1000;
    if (const char* S = std::getenv("JX_CYCLE_STEPS"))
        Steps = std::max(1, std::atoi(S));
    int Accurate = 0;
    std::string Log; // the run so far; a failure's message shows its end
    auto Tail = [&] { return Log.size() > 400 ? "..." + Log.substr(Log.size() - 400) : Log; };
    for (int Step = 0; Step < Steps; ++Step) {
        switch (Pick(60)) {
        case 0: { // another object, and the operator's change with it
            const int k = Pick(4);
            Now = Objects[k];
            Unit.Object = Now;
            Cycle.NoteMeasChange();
            Log += " object" + std::to_string(k);
            break;
        }
        case 1: // the unit steps the test input's range
            Unit.SetRangeDUT(1 - Host.TestSensor.ShuntIdx());
            DeviceStatus();
            Log += " range";
            break;
        case 2: // the high voltage off for a few blocks, then on again
            Host.SetHVOff();
            Unit.Object.Voltage = 0;
            for (int i = Pick(3); i >= 0; --i) {
                Block();
                ASSERT_FALSE(Cycle.IsMeasuringAccurate()) << "step " << Step << ":" << Tail();
            }
            Host.HVOn = true;
            Unit.Object = Now;
            Log += " off";
            break;
        case 3: // a clipped block
            Unit.TestScale = 100;
            Block();
            ASSERT_FALSE(Cycle.IsMeasuringAccurate()) << "step " << Step << ":" << Tail();
            Unit.TestScale = 1;
            Log += " clipped";
            break;
        case 4: // the outside source switched off for a few blocks, no change noted
            Unit.Object.Voltage = 0;
            for (int i = Pick(3); i >= 0; --i) {
                Block();
                ASSERT_FALSE(Cycle.IsMeasuringAccurate()) << "step " << Step << ":" << Tail();
            }
            Unit.Object = Now;
            Log += " silent";
            break;
        default:
            break;
        }
        Block();
        Log += " .";
        if (Pick(4) == 0)
            Clock.Advance(1000);
        if (Cycle.IsMeasuringAccurate()) {
            ++Accurate;
            Log += "a";
            const double Vouched = Working()->AvgPhiSensor->MinStdDev;
            ASSERT_NEAR(ReaderCx(), Now.Cx, 1e-6 * Now.Cx) << "step " << Step << ":" << Tail();
            ASSERT_NEAR(ReaderTg(), Now.TgDelta, Vouched)
                << "step " << Step << ": " << ReaderCx() << " " << ReaderTg() << " for " << Now.Cx << " " << Now.TgDelta
                << "\n" << Tail();
        }
    }
    // The run measured as well as it changed.
    EXPECT_GT(Accurate, Steps / 20);
}

// An outside source the operator switches off notes no change: the first block without any
// signal is no measurement, however steady the running averages of the voltage and the currents
// (they hold their mean over a first outlying block).
TEST_F(ProcessingCycleOnAFakeHost, OutsideSourceSwitchedOffIsNoMeasurement)
{
    ASSERT_GT(UntilAccurate(), 0);
    Unit.Object.Voltage = 0;
    Block();
    EXPECT_NE(Reader()->MeasState, msMeasurement) << ReaderCx() << " " << ReaderTg();
    EXPECT_FALSE(Cycle.IsMeasuringAccurate());
}

} // namespace jx::instrument::test
