// The processing cycle's state of the measurement: the accuracy, overflow and signal queries
// (any thread), the judgement of a block, the resets and the working record's published values.
#include "instrument/ProcessingCycle.h"

#include <cmath>
#include <mutex>

#include "instrument/CurrentSensor.h"
#include "instrument/FWMeasSettings.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MixedFreq.h"
#include "instrument/Ranging.h"
#include "instrument/RawDataStore.h"
#include "instrument/ResultsRecords.h"
#include "instrument/SourceControl.h"
#include "platform/Clock.h"
#include "signal/RunningAverage.h"

namespace jx::instrument {

using namespace jx::signal;

bool TProcessingCycle::DataValid()
{
    if (FHost.Simulation() || FHost.Source().OpMode() != opMeasure)
        return !MeasDev()->IsRanging();
    if (FHost.Is6125() || FHost.Is6105() || FHost.Is6085())
        return !(IsOverflow() || FHost.OnNoiseCalibration());
    return !(IsOverflow() || MeasDev()->IsRanging() || FHost.OnNoiseCalibration());
}

// Any thread: the working record's peaks are atomics (taking the record's lock here would
// invert the order of the remote server, which asks while it holds the reader copy's).
bool TProcessingCycle::IsOverflowRef() const
{
    const auto& V = Recs().FWorking->Values;
    return ADCOverdriven(LoadADCPeak(V.RefADCMax), LoadADCPeak(V.RefADCMin), FHost.ADCFullScale(), FHost.Ref().RangeLevelHigh()) ||
           MeasDev()->GetHW_OVL_REF();
}

bool TProcessingCycle::IsOverFlowTest() const
{
    const auto& V = Recs().FWorking->Values;
    return ADCOverdriven(LoadADCPeak(V.TestADCMax), LoadADCPeak(V.TestADCMin), FHost.ADCFullScale(), FHost.Test().RangeLevelHigh()) ||
           MeasDev()->GetHW_OVL_DUT();
}

bool TProcessingCycle::IsOverflow() const
{
    return IsOverflowRef() || IsOverFlowTest();
}

bool TProcessingCycle::IsMeasuringAccurate() const
{
    // Any thread. The remote server asks while it holds the reader record's lock: only that
    // record's (re-entrant) lock is taken here, never the working record's (which the cycle
    // holds while it copies into the reader record: the other order would deadlock). The
    // cycle judged the averages of the block into the record (MeasAccurate).
    TJXResultsExt& R = FCycle.W.EnableExtAveraging && !FHost.InService() ? *Recs().FMixed : *Recs().FReader;
    bool Replay = false, Accurate = false;
    {
        std::lock_guard<TJXResultsExt> Lock(R);
        // Only a measurement is accurate: not a value shown as " -- " or " ... ", and not a
        // block older than the latest change (the averages' flags may still be of the last one).
        if (ReadMeasState(R) != msMeasurement)
            return false;
        Replay = R.MeasReplay;
        Accurate = R.MeasAccurate;
    }
    // A recording is judged by its own averages: the live source, its ranging and its
    // stability are not the recording's.
    if (Replay)
        return Accurate;
    // While the ranges step the values are in transition (the displays show
    // " ... "): nothing is accurate then.
    if (MeasDev() && MeasDev()->IsRanging())
        return false;
    // The sweeps judge their own averages, not the input: a clipped one (too small a current and
    // Cx, with the auto range off nothing steps it away) is no accurate measurement however well
    // its sweeps agree.
    if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc) return FCycle.W.ExtCalc->Accuracy() && !IsOverflow();
    if (FHost.Main().MixedPhiSensor())
        return FHost.Source().ACVoltageStabilized() && Accurate;
    return Accurate;
}

bool TProcessingCycle::AveragesAccurate() const
{
    const TJXResultsExt& W = *Recs().FWorking;
    // The simulation calculates its blocks without the mixed-frequency phase: they are
    // judged by the min/max detection it switches on.
    if (FHost.Simulation() && FHost.Main().MixedPhiSensor() && FHost.Main().MinMaxDetection())
        return W.MinMaxPhiSensor->Accuracy();
    if (FHost.Main().MixedPhiSensor())
        return W.AvgMixedPhiSensor->Accuracy;
    if (FHost.Main().MinMaxDetection())
        return W.MinMaxPhiSensor->Accuracy();
    return W.AvgPhiSensor->Accuracy;
}

void TProcessingCycle::JudgeWorkingRecord(bool CalcOk, uint32_t AEpoch)
{
    TJXResultsExt& W = *Recs().FWorking;
    W.MeasState = JudgeBlock(CalcOk, AEpoch);
    // A block in transition (ranges stepping, a change during its calculation) has gone into the
    // averages and min/max windows with the blocks of the measurement, and a window keeps it for
    // its whole depth: its middle would be off by half the block's difference for that long, and
    // judged steady. The next block starts them again, as after a change.
    // So does a block that is no measurement at all (an outside source switched off and on again
    // notes no change): the blocks after it are measured afresh.
    if (W.MeasState == msTransition || W.MeasState == msNoValue)
        FCycle.W.BlockEpoch = 0;
    // The same for a block of the own source before its voltage has settled on the set-point
    // (the first blocks after a change): a value, but with the mixed-frequency phase ACCU?
    // vouches only for blocks of a settled voltage, and the min/max windows' middle would hold
    // this one (the test voltage's window against the block's own reference voltage: Cx off by
    // half the voltage's difference). The extended noise reduction's sweep judges its own steps.
    if (W.MeasState == msMeasurement && !W.MeasReplay && OwnSourceDrives() && FHost.Main().MixedPhiSensor() &&
        !FCycle.W.EnableExtAveraging && !FHost.Source().ACVoltageStabilized())
        FCycle.W.BlockEpoch = 0;
    // A live block with an input in overflow is clipped: its current and Cx are too small,
    // however steady the averages are (with the auto range off nothing steps it away).
    W.MeasAccurate = W.MeasState == msMeasurement && AveragesAccurate() && (W.MeasReplay || !IsOverflow());
}

bool TProcessingCycle::NoSignal() const
{
    return FHost.Range().NoSignalCn() && !FHost.InService() && FHost.Main().UserMode() != usrExpert;
}

bool TProcessingCycle::HasFrequency() const
{
    return std::fabs(WorkingFrequency() - FHost.Source().ACSourceFrequency()) < 0.3 * FHost.Source().ACSourceFrequency();
}

bool TProcessingCycle::HasNoise() const
{
    if (!Recs().FWorking)
        return false;
    return (ReadsWorkingRecordDirectly() ? double(Recs().FWorking->Values.NoiseFreq[0]) : FCycle.W.LastNoiseFreq.load()) != 0;
}

void TProcessingCycle::NoteMeasChange()
{
    FCycle.W.MeasEpochUs = T61xxDeviceAbstract::CaptureClockUs();
    ++FCycle.W.MeasEpoch;
}

bool TProcessingCycle::OwnSourceDrives() const
{
    return (FHost.IsZavra() || FHost.IsOilTester()) && !FHost.ExternalACSource();
}

void TProcessingCycle::BeginBlock(uint32_t AEpoch)
{
    // The averages and windows hold blocks of one measurement only: what they held from
    // before a change (zeros with the voltage off, another set-point or range) would be
    // averaged into the new values for as long as the window is deep.
    if (AEpoch == FCycle.W.BlockEpoch)
        return;
    FCycle.W.BlockEpoch = AEpoch;
    ResetAverages();
}

TMeasState TProcessingCycle::JudgeBlock(bool CalcOk, uint32_t AEpoch)
{
    TJXResultsExt& W = *Recs().FWorking;
    const RJXgDResults& v = W.Values;
    W.MeasEpoch = AEpoch;
    W.MeasReplay = FHost.IsReplayBlock();
    const TFWOPMode Mode = FHost.Source().OpMode();
    // The calibration modes feed the inputs without a test voltage.
    const bool Measuring = Mode != opCalOffset && Mode != opCalDC && Mode != opCalAC;
    if (!CalcOk || !std::isfinite(double(v.UEff)) || !std::isfinite(double(v.TestCapPar)) ||
        !std::isfinite(double(v.TgDelta)))
        return msNoValue;
    if (Measuring && !W.MeasReplay) {
        if (OwnSourceDrives()) {
            // The program's own source: on, with a set-point, and a signal at its frequency.
            const bool SetPoint = FHost.Source().RegulationMode() == rmCurrent ? FHost.Source().RefACCurrent() > 0 : FHost.Source().RefACVoltage() > 0;
            if (!FHost.IsHVOn() || !SetPoint || !HasFrequency())
                return msNoValue;
        } else if (FHost.Range().NoSignalCn() && FHost.Main().CalibrationMode() != calExtern)
            return msNoValue;
    }
    // A test voltage of zero is no measurement of the test object, nor is a block without any
    // test current (an input clipped on a too sensitive range gives none): its Cx would be 0.
    // The block's own voltage and current count, not their running averages: an outside source
    // switched off leaves the averages at their old mean for the first block without it.
    if (Measuring && (std::fabs(FCycle.W.BlockUEff) < 1.0 || (FCycle.W.BlockITestEff == 0 && double(v.TestCapPar) == 0)))
        return msNoValue;
    if (FCycle.W.MeasEpoch != AEpoch)
        return msTransition;
    // A recording keeps the ranges it was recorded with, and its block is no block of the
    // unit: the live ranging and the unit's block times are not its own.
    if (W.MeasReplay)
        return msMeasurement;
    if ((MeasDev() && MeasDev()->IsRanging()) || FHost.Range().RangeSkipCount() < 0)
        return msTransition;
    // A unit's block that began before the last change was measured partly under the old
    // state: not this measurement's, and the next block starts the averages again.
    const int64_t StartUs = MeasDev() && !FHost.Simulation() ? MeasDev()->BlockStartUs() : 0;
    if (StartUs != 0 && StartUs < FCycle.W.MeasEpochUs) {
        FCycle.W.BlockEpoch = 0;
        return msTransition;
    }
    return msMeasurement;
}

TMeasState TProcessingCycle::ReadMeasState(const TJXResultsExt& R) const
{
    const TFWOPMode Mode = FHost.Source().OpMode();
    const bool Measuring = Mode != opCalOffset && Mode != opCalDC && Mode != opCalAC;
    // Switched off now: whatever the last block was, nothing is measured any more.
    if (Measuring && !R.MeasReplay && OwnSourceDrives() && !FHost.IsHVOn())
        return msNoValue;
    // A block from before the latest change lags its own setting.
    if (R.MeasEpoch != FCycle.W.MeasEpoch)
        return msTransition;
    return R.MeasState;
}

void TProcessingCycle::ResetAverages()
{
    // The pages reset the averages while the cycle adds to them: under the working record's lock.
    std::lock_guard<TJXResultsExt> Lock(*Recs().FWorking);
    TJXResultsExt& R = *Recs().FWorking;
    R.ResetAverage();
    const double Tg = R.Values.TgDelta;
    R.AvgTg->Clear(Tg, 10);
    R.AvgPhiSensor->Clear(Tg, 10);
    R.AvgIndVal->Clear(R.AvgIndVal->LastVal, 0);
    R.AvgFreq->Clear(R.AvgFreq->LastVal, 0);
    for (TRunningAverage* A : {R.AvgUEff.get(), R.AvgIRefEff.get(), R.AvgITestEff.get()})
        A->Clear(A->MeanVal, 0);
    for (TRunningAverage* A : {R.AvgMixedPhiSensor.get(), R.AvgMixedPhiSensor1.get(), R.AvgMixedUEffTest.get()})
        A->Clear(A->MeanVal, 25);
}

void TProcessingCycle::ResetAutoRange()
{
    FHost.Range().SetAutoRangeTicks(jx::platform::GetTickCount() + FHost.MeasSet().AutoRangeDelay);
}

void TProcessingCycle::ResetMixedBuffer()
{
    // The cycle fills the buffer: other threads empty it under the working record's lock.
    std::unique_lock<TJXResultsExt> Lock(*Recs().FWorking, std::defer_lock);
    if (!ReadsWorkingRecordDirectly())
        Lock.lock();
    if (Recs().FWorking->FullResU)
        Recs().FWorking->FullResU->NrOfValids = 0;
}

bool TProcessingCycle::ReadsWorkingRecordDirectly() const
{
    // The cycle writes the working record, in the thread it last ran in (the main thread in
    // simulation); before its first block nobody does.
    const std::thread::id Writer = FWorkingThread.load();
    return Writer == std::thread::id() || Writer == std::this_thread::get_id();
}

double TProcessingCycle::WorkingUEff() const
{
    return ReadsWorkingRecordDirectly() ? double(Recs().FWorking->Values.UEff) : FCycle.W.LastUEff.load();
}

double TProcessingCycle::WorkingITestEff() const
{
    return ReadsWorkingRecordDirectly() ? double(Recs().FWorking->Values.ITestEff) : FCycle.W.LastITestEff.load();
}

double TProcessingCycle::WorkingFrequency() const
{
    return ReadsWorkingRecordDirectly() ? double(Recs().FWorking->Values.Frequency) : FCycle.W.LastFrequency.load();
}

TExtended TProcessingCycle::WorkingMainsFrequency() const
{
    return ReadsWorkingRecordDirectly() ? Recs().FWorking->Values.MainsFrequency : TExtended(FCycle.W.LastMainsFrequency.load());
}

void TProcessingCycle::PublishWorkingValues()
{
    const RJXgDResults& V = Recs().FWorking->Values;
    FCycle.W.LastUEff = double(V.UEff);
    FCycle.W.LastITestEff = double(V.ITestEff);
    FCycle.W.LastFrequency = double(V.Frequency);
    FCycle.W.LastMainsFrequency = double(V.MainsFrequency);
    FCycle.W.LastNoiseFreq = double(V.NoiseFreq[0]);
}

TResultsRecords& TProcessingCycle::Recs() const
{
    return FHost.Records();
}

T61xxDeviceAbstract* TProcessingCycle::MeasDev() const
{
    return FHost.MeasDevice();
}

} // namespace jx::instrument
