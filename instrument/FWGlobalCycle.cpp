// The processing cycle of the instrument data module: block intake, one cycle, status poll,
// high-voltage state, no-signal supervision, state queries and resets.
#include "instrument/FWGlobal.h"

#include <cmath>
#include <mutex>

#include "foundation/WinTools.h"
#include "platform/Clock.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::platform::TMessage;

void TFWGlobal::WndProc(TMessage& Msg)
{
    switch (Msg.Msg) {
    case WM_CH_FAST_RAW_DATA:
        WMChFastRawData(Msg);
        WMFWStartupState();
        break;
    case WM_FW_DEVICE_STATUS:
        WMFWDeviceStatus(Msg);
        break;
    case WM_FW_STARTUP_STATE:
        WMFWStartupState();
        break;
    default:
        break;
    }
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(Msg.Msg, Msg.WParam, Msg.LParam);
}

void TFWGlobal::WMChFastRawData(TMessage&)
{
    if (FSim.Simulation() || !FMeasDev)
        return;
    const uint32_t Now = jx::platform::GetTickCount();
    const bool Take = (FSource.ACVoltInRange(0.03) && FIsHVOn) || FCycle.W.IdleCount > 2 || Now - FLastBlockTick > 500;
    if (!Take) {
        FSupervision.NoteSkipped(TStreamSupervision::skThrottled);
        return;
    }
    FCycle.W.IdleCount = 0;
    FCycle.W.CycleTime = Now - FLastBlockTick;
    // The cycle runs in the capture thread, so a block that is complete while the
    // previous one is processed waits in the capture's buffer instead of finding the
    // cycle busy. Such a block is not processed either, as a busy cycle would drop
    // it: the cycle takes the newest blocks and does not fall behind the unit.
    const int64_t EndUs = FMeasDev->BlockEndUs();
    const bool Waited = EndUs != 0 && EndUs < FCycleEndUs && !T61xxDeviceAbstract::CapturedLongBefore(EndUs, FCycleEndUs);
    if (Waited) {
        ++FCycle.W.NrOfWaitedBlocks;
        FSupervision.NoteSkipped(TStreamSupervision::skWaited);
    } else if (FCycleBusy || FMeasDev->CancelIO()) {
        FSupervision.NoteSkipped(TStreamSupervision::skBusy);
    }
    if (!FCycleBusy && !Waited && !FMeasDev->CancelIO() && FMeasDev->RawData()) {
        FCycleBusy = true;
        jx::foundation::TFWRawData& Src = *FMeasDev->RawData();
        Src.Lock();
        try {
            if (!FCycle.W.RawData) {
                auto Block = std::make_unique<jx::foundation::TFWRawData>(int32_t(FMeasDev->TxChannel()), Src.GetNrOfElements());
                Block->Params.TrgLevel = FRawStore->TrgLevel();
                Block->Signal();
                PutRawData(std::move(Block));
            }
            FCycle.W.RawData->Assign(Src);
            DoProcessData();
        } catch (...) {
            DbgLog(3, nullptr, QStringLiteral("DoProcessData failed"));
        }
        Src.Signal();
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
        FCycleEndUs = T61xxDeviceAbstract::CaptureClockUs();
        FCycleBusy = false;
    }
    FLastBlockTick = jx::platform::GetTickCount();
}

void TFWGlobal::CreateExtractedData()
{
    for (auto& C : FCycle.W.ExtractedData) {
        C = std::make_unique<TChannelData>(9600);
        C->DeltaY = 1.0;
        C->DeltaX = 1.0L / 48000;
        C->NrOfValids = 9600;
    }
}

void TFWGlobal::ScaleExtractedData()
{
    if (!FCycle.W.UIRawData || !FUIData)
        return;
    TChannelData* Raw[4] = {FCycle.W.UIRawData->ChRef, FCycle.W.UIRawData->ChTest, FCycle.W.UIRawData->ChMains, FCycle.W.UIRawData->ChAmp};
    TDoubleData* Scaled[4] = {FUIData->UData, FUIData->IData, FUIData->MainsData, FUIData->AmpData};
    for (int i = 0; i < 4; ++i) {
        const TChannelData* E = FCycle.W.ExtractedData[size_t(i)].get();
        if (!E || E->NrOfValids <= 0 || !Raw[i] || !Scaled[i])
            continue;
        Raw[i]->AssignSized(*E, 1, E->NrOfValids);
        Scaled[i]->AssignSized(*E, 1, E->NrOfValids);
        Scaled[i]->DeltaX = double(E->DeltaX);
        Scaled[i]->RecordTime = E->StartTime;
    }
}

bool TFWGlobal::DoProcessData()
{
    // The block is calculated with the settings published when it begins; a replayed
    // recording with the settings it was recorded with.
    FWorkingThread = std::this_thread::get_id();
    FCycle.W.MixedWritten = false;
    const bool Replay = FRawStore->IsReplayBlock();
    if (Replay)
        FRawStore->ApplyReplaySettings();
    TakeMeasSettings();
    const uint32_t Epoch = FCycle.W.MeasEpoch;
    // A block measured partly before a range or gain step would be scaled with the
    // new range throughout (a multiple of the voltage or capacitance, for a block and
    // then in the running averages): it is neither reported nor used to range,
    // regulate or judge the signal. The status is polled as usual.
    if (!FSim.Simulation() && FMeasDev && FMeasDev->BlockSpansRangeStep()) {
        ++FCycle.W.NrOfSkippedRangeBlocks;
        FSupervision.NoteSkipped(TStreamSupervision::skRangeStep);
        DoUpdateStatus();
        return false;
    }
    bool Extracted = false;
    {
        // The views copy the block's extracted and scaled data under the working record's lock.
        std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
        ExtractLoadedRawData();
        Extracted = FMeasDev && FMeasDev->ExtractData(FCycle.W.ExtractedData);
        if (Extracted)
            ScaleExtractedData();
    }
    // A unit's block that could not be extracted (invalid data, a time gap) leaves the
    // channels with the previous block or a part of this one: calculating on them would
    // report stale or mixed values as this block's. The simulation fills the channels
    // itself and has no unit block.
    if (!Extracted && !FSim.Simulation() && FMeasDev && FMeasDev->RawData()) {
        ++FCycle.W.NrOfFailedExtractions;
        FSupervision.NoteSkipped(TStreamSupervision::skNotExtracted);
        DoUpdateStatus();
        return false;
    }
    ++FCycle.W.NrOfTotMeas;
    if (FMeasDev)
        FSupervision.NoteProcessed(jx::platform::GetTickCount(), FMeasDev->BlockCount(), FMeasDev->FrameGaps());
    if (FCycle.W.NrOfTotMeas % 100 == 0 && FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(QStringLiteral("Nr of Total Meas:") + QString::number(FCycle.W.NrOfTotMeas));
    const bool Mixed = FMain.MixedPhiSensor() && FIsHVOn && FSource.ACVoltageInStabRange() && !FMain.MinMaxDetection() &&
                       std::fabs(FSource.ACSourceFrequency() - FRecords.FWorking->Values.NoiseFreq[0]) < 20;
    bool Ok = false;
    {
        std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
        // The auto range judges the working record, which holds the last calculated
        // block: after a range step that is a block from before it, and acting on it
        // would step again.
        // A replay keeps the ranges it was recorded with.
        const bool Blocks = !FSim.Simulation() && FMeasDev && FMeasDev->BlockCount() != 0;
        if (!Replay && (!Blocks || !FMeasDev->BlockBeforeRangeStep(FLastCalcBlock, FLastCalcBlockStartUs)))
            DoAutoRange();
        // This block was measured on the ranges before a step the auto range has just
        // taken; calculated with the new ones it would be off by their ratio.
        if (Blocks && FMeasDev->BlockSpansRangeStep()) {
            ++FCycle.W.NrOfSkippedRangeBlocks;
            FSupervision.NoteSkipped(TStreamSupervision::skRangeStep);
            FCalcSkipped = true;
        }
    }
    if (FCalcSkipped) {
        FCalcSkipped = false;
        UpdateHVState();
        DoUpdateStatus();
        return false;
    }
    {
        std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
        if (FMeasDev) {
            FLastCalcBlock = FMeasDev->BlockCount();
            FLastCalcBlockStartUs = FMeasDev->BlockStartUs();
        }
        BeginBlock(Epoch);
        // A recording is only calculated: the noise handling, the amplifier supervision and
        // the choice of the noise method act on the live source and ranges.
        if (!Replay) {
            DoNoiseReduction(MeasSet().CalcSettings, *FUIData);
            if (FIsZavra) DoPowerAmpSuperVision();
            if (FIsZavra && !FMain.ContPhiSensor()) DoExtendedNoiseCalibration();
        }
        Ok = CalcComponents(*FRecords.FWorking, Mixed && !Replay);
        // The recording's own signal decides whether it carries one (the live supervision
        // that sets these flags does not run for it).
        if (Replay) {
            FRange.SetNoSignalCn(!(FRecords.FWorking->Values.IRefEff > MeasSet().NoSignalCnLevel));
            FRange.SetNoSignalCx(!(FRecords.FWorking->Values.ITestEff > MeasSet().NoSignalCxLevel));
        }
        // Waveform power values of a valid block, from the periods the calculation found.
        CalcLamdaValues(MeasSet().CalcSettings, *FUIData);
        AddLamdaValues();
        PublishWorkingValues();
        JudgeWorkingRecord(Ok, Epoch);
        // The copy into a reader record, under the working record's lock and then the reader
        // record's (the one order of the records' locks, see FRecords.FWorking).
        if (FCycle.W.MixedWritten) {
            std::lock_guard<TJXResultsExt> Mixed(*FRecords.FMixed);
            MarkMixedRecord();
        }
        if (!FCycle.W.IsMeasuringStopped) {
            const bool Sweep = FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && FCycle.W.ExtCalc->Ready();
            (Sweep ? FRecords.FMixed : FRecords.FReader)->AssignValues(*FRecords.FWorking);
            // A replayed block is the recording's measurement, not the live sweep's: with extended
            // noise reduction on, the readers' mixed-frequency record gets it as well.
            if (Replay && FCycle.W.EnableExtAveraging && !Sweep)
                FRecords.FMixed->AssignValues(*FRecords.FWorking);
        }
    }
    // The live high-voltage state, the regulation and the supervision are not the recording's.
    if (!Replay) {
        UpdateHVState();
        FSource.DoRegulation();
        DoUpdateStatus();
        CheckNoSignal();
    }
    FCycle.W.ProcessDataValid = Ok;
    return Ok;
}

bool TFWGlobal::DoUpdateStatus()
{
    bool Polled = false;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!FStatusPollStarted) {
        FStatusPollStarted = true;
        FLastStatusPoll = Now;
    }
    if (FMeasDev && Now - FLastStatusPoll > 500) {
        FMeasDev->UpdateStatus();
        // An overloaded input goes to its least sensitive range at once, in the
        // unit as well: a selection the unit does not have would scale every
        // following block with the wrong range.
        bool Lowered = false;
        if (FMeasDev->GetCH_OVL(1) && !FRef->IsLowestSensitivity()) {
            FRef->SetToLowestSensitivity();
            Lowered = true;
        }
        if (FMeasDev->GetCH_OVL(2) && !FTest->IsLowestSensitivity()) {
            FTest->SetToLowestSensitivity();
            Lowered = true;
        }
        if (Lowered && !FSim.Simulation())
            SetHWRanges();
        FLastStatusPoll = Now;
        Polled = true;
    }
    if (FIsZavra && FIsHVOn && FMeasDev && FMeasDev->IsLinkBroken())
        SupervisionLost(saLinkBroken); // also an answer that did not come
    if (FIsZavra && FIsHVOn && IsAlarm())
        SetHVOff();
    return Polled;
}

void TFWGlobal::TimerProc()
{
    if (!FMeasDev)
        return;
    const uint32_t Age = jx::platform::GetTickCount() - FMeasDev->LastStatusUpdate();
    if (Age > 500 && Age < 10000)
        FMeasDev->UpdateStatus();
}

bool TFWGlobal::UpdateHVState()
{
    if (FIsOilTester || FIsZavra)
        return FSim.Simulation() ? FIsHVOn.load() : true;
    const bool On = (FSource.OpMode() == opMeasure || FSim.Simulation()) && FRecords.FWorking->Values.IRefEff > MeasSet().IRefHVOnLevel &&
                    !(FRange.NoSignalCn() && FMain.CalibrationMode() != calExtern);
    if (On != FIsHVOn) {
        FIsHVOn = On;
        SettingsChanged(false, 0);
        if (FWinMsgList)
            FWinMsgList->SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
    return FIsHVOn;
}

void TFWGlobal::CheckNoSignal()
{
    if (FNoSignalBusy)
        return;
    FNoSignalBusy = true;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!FNoSignalStarted) {
        FNoSignalStarted = true;
        FCnStartTick = FCxStartTick = Now;
    }
    const RJXgDResults& v = FRecords.FWorking->Values;
    if (FRange.NoSignalCn() || !FRange.NoSignalCx() || FCycle.W.DiscardNoSignalMsgCx)
        FCxStartTick = Now;
    else if (Now - FCxStartTick > 7000) {
        jx::foundation::DebugStr(QStringLiteral("NoSignal Cx"));
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_NO_SIGNAL_CX, 0, 0);
    }
    if (!(FSource.OpMode() == opMeasure && FIsHVOn && v.ITestEff > MeasSet().NoSignalCxLevel && HasFrequency() &&
          (FExternalACSource || FSource.RefACVoltage() > 0)))
        FRecords.FWorking->AvgPhiSensor->ResetError();
    const double Level = FNominalCapSwitch == capCurrentBooster ? 0.05 : MeasSet().NoSignalCnLevel;
    if (FCycle.W.DiscardNoSignalMsgCn || !FIsHVOn || !FMeasDev || FMeasDev->DACAmplitude() == 0 || !HasFrequency() ||
        v.UEff >= Level)
        FCnStartTick = Now;
    else if (Now - FCnStartTick > 7000 && FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_NO_SIGNAL_CN, 0, 0);
    FNoSignalBusy = false;
}

void TFWGlobal::WMFWDeviceStatus(TMessage& Msg)
{
    if (FIsZavra && FMeasDev) {
        if (FMeasDev->IsCBConnected() && FNominalCapSwitch != capCurrentBooster)
            SetNominalCapSwitch(capCurrentBooster);
        else if (FNominalCapSwitch == capCurrentBooster && !FMeasDev->IsCBConnected())
            SetNominalCapSwitch(capIntern);
    }
    if (Msg.WParam != 1 && FMeasDev) {
        const bool RefChanged = FRef->SetWithHWRanges(FMeasDev->RangeREF(), FMeasDev->GainREF(), FMeasDev->ShuntGainREF());
        const bool TestChanged =
            FTest->SetWithHWRanges(FMeasDev->RangeDUT(), FMeasDev->GainDUT(), FMeasDev->ShuntGainDUT());
        if (RefChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW Ref %d %d"), {FMeasDev->RangeREF(), int(FMeasDev->GainREF())});
        if (TestChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW DUT %d %d"), {FMeasDev->RangeDUT(), int(FMeasDev->GainDUT())});
        if (RefChanged || TestChanged) {
            ResetAutoRange();
            NoteMeasChange();
        }
    }
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, Msg.WParam, Msg.LParam);
    if (FSim.Simulation())
        SimulateRawData();
}

bool TFWGlobal::DataValid()
{
    if (FSim.Simulation() || FSource.OpMode() != opMeasure)
        return !FMeasDev->IsRanging();
    if (FIs6125 || FIs6105 || FIs6085)
        return !(IsOverflow() || OnNoiseCalibration());
    return !(IsOverflow() || FMeasDev->IsRanging() || OnNoiseCalibration());
}

// Any thread: the working record's peaks are atomics (taking the record's lock here would
// invert the order of the remote server, which asks while it holds the reader copy's).
bool TFWGlobal::IsOverflowRef()
{
    const auto& V = FRecords.FWorking->Values;
    return ADCOverdriven(LoadADCPeak(V.RefADCMax), LoadADCPeak(V.RefADCMin), ADCFullScale(), FRef->RangeLevelHigh()) ||
           FMeasDev->GetHW_OVL_REF();
}

bool TFWGlobal::IsOverFlowTest()
{
    const auto& V = FRecords.FWorking->Values;
    return ADCOverdriven(LoadADCPeak(V.TestADCMax), LoadADCPeak(V.TestADCMin), ADCFullScale(), FTest->RangeLevelHigh()) ||
           FMeasDev->GetHW_OVL_DUT();
}

bool TFWGlobal::IsOverflow()
{
    return IsOverflowRef() || IsOverFlowTest();
}

bool TFWGlobal::IsMeasuringAccurate() const
{
    // Any thread. The remote server asks while it holds the reader record's lock: only that
    // record's (re-entrant) lock is taken here, never the working record's (which the cycle
    // holds while it copies into the reader record: the other order would deadlock). The
    // cycle judged the averages of the block into the record (MeasAccurate).
    TJXResultsExt& R = FCycle.W.EnableExtAveraging && !FInService ? *FRecords.FMixed : *FRecords.FReader;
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
    if (FMeasDev && FMeasDev->IsRanging())
        return false;
    if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc) return FCycle.W.ExtCalc->Accuracy();
    if (FMain.MixedPhiSensor())
        return FSource.ACVoltageStabilized() && Accurate;
    return Accurate;
}

bool TFWGlobal::AveragesAccurate() const
{
    const TJXResultsExt& W = *FRecords.FWorking;
    // The simulation calculates its blocks without the mixed-frequency phase: they are
    // judged by the min/max detection it switches on.
    if (FSim.Simulation() && FMain.MixedPhiSensor() && FMain.MinMaxDetection())
        return W.MinMaxPhiSensor->Accuracy();
    if (FMain.MixedPhiSensor())
        return W.AvgMixedPhiSensor->Accuracy;
    if (FMain.MinMaxDetection())
        return W.MinMaxPhiSensor->Accuracy();
    return W.AvgPhiSensor->Accuracy;
}

void TFWGlobal::JudgeWorkingRecord(bool CalcOk, uint32_t AEpoch)
{
    TJXResultsExt& W = *FRecords.FWorking;
    W.MeasState = JudgeBlock(CalcOk, AEpoch);
    // A block in transition (ranges stepping, a change during its calculation) has gone into the
    // averages and min/max windows with the blocks of the measurement, and a window keeps it for
    // its whole depth: its middle would be off by half the block's difference for that long, and
    // judged steady. The next block starts them again, as after a change.
    if (W.MeasState == msTransition)
        FCycle.W.BlockEpoch = 0;
    // The same for a block of the own source before its voltage has settled on the set-point
    // (the first blocks after a change): a value, but with the mixed-frequency phase ACCU?
    // vouches only for blocks of a settled voltage, and the min/max windows' middle would hold
    // this one (the test voltage's window against the block's own reference voltage: Cx off by
    // half the voltage's difference). The extended noise reduction's sweep judges its own steps.
    if (W.MeasState == msMeasurement && !W.MeasReplay && OwnSourceDrives() && FMain.MixedPhiSensor() &&
        !FCycle.W.EnableExtAveraging && !FSource.ACVoltageStabilized())
        FCycle.W.BlockEpoch = 0;
    // A live block with an input in overflow is clipped: its current and Cx are too small,
    // however steady the averages are (with the auto range off nothing steps it away).
    W.MeasAccurate = W.MeasState == msMeasurement && AveragesAccurate() && (W.MeasReplay || !IsOverflow());
}

bool TFWGlobal::NoSignal() const
{
    return FRange.NoSignalCn() && !FInService && FMain.UserMode() != usrExpert;
}

bool TFWGlobal::HasFrequency() const
{
    return std::fabs(WorkingFrequency() - FSource.ACSourceFrequency()) < 0.3 * FSource.ACSourceFrequency();
}

bool TFWGlobal::HasNoise() const
{
    if (!FRecords.FWorking)
        return false;
    return (ReadsWorkingRecordDirectly() ? double(FRecords.FWorking->Values.NoiseFreq[0]) : FCycle.W.LastNoiseFreq.load()) != 0;
}

bool TFWGlobal::IsUSTConnection(TConnection AConnection)
{
    return AConnection == cnUSTA || AConnection == cnUSTB || AConnection == cnUSTA_B;
}

bool TFWGlobal::IsFahrenheidt() const
{
    return FRecords.FWorking->TemperatureUnit.contains(QStringLiteral("°F"));
}

void TFWGlobal::NoteMeasChange()
{
    FCycle.W.MeasEpochUs = T61xxDeviceAbstract::CaptureClockUs();
    ++FCycle.W.MeasEpoch;
}

bool TFWGlobal::OwnSourceDrives() const
{
    return (FIsZavra || FIsOilTester) && !FExternalACSource;
}

void TFWGlobal::BeginBlock(uint32_t AEpoch)
{
    // The averages and windows hold blocks of one measurement only: what they held from
    // before a change (zeros with the voltage off, another set-point or range) would be
    // averaged into the new values for as long as the window is deep.
    if (AEpoch == FCycle.W.BlockEpoch)
        return;
    FCycle.W.BlockEpoch = AEpoch;
    ResetAverages();
}

TMeasState TFWGlobal::JudgeBlock(bool CalcOk, uint32_t AEpoch)
{
    TJXResultsExt& W = *FRecords.FWorking;
    const RJXgDResults& v = W.Values;
    W.MeasEpoch = AEpoch;
    W.MeasReplay = FRawStore->IsReplayBlock();
    const TFWOPMode Mode = FSource.OpMode();
    // The calibration modes feed the inputs without a test voltage.
    const bool Measuring = Mode != opCalOffset && Mode != opCalDC && Mode != opCalAC;
    if (!CalcOk || !std::isfinite(double(v.UEff)) || !std::isfinite(double(v.TestCapPar)) ||
        !std::isfinite(double(v.TgDelta)))
        return msNoValue;
    if (Measuring && !W.MeasReplay) {
        if (OwnSourceDrives()) {
            // The program's own source: on, with a set-point, and a signal at its frequency.
            const bool SetPoint = FSource.RegulationMode() == rmCurrent ? FSource.RefACCurrent() > 0 : FSource.RefACVoltage() > 0;
            if (!FIsHVOn || !SetPoint || !HasFrequency())
                return msNoValue;
        } else if (FRange.NoSignalCn() && FMain.CalibrationMode() != calExtern)
            return msNoValue;
    }
    // A test voltage of zero is no measurement of the test object, nor is a block without any
    // test current (an input clipped on a too sensitive range gives none): its Cx would be 0.
    if (Measuring && (std::fabs(double(v.UEff)) < 1.0 || (double(v.ITestEff) == 0 && double(v.TestCapPar) == 0)))
        return msNoValue;
    if (FCycle.W.MeasEpoch != AEpoch)
        return msTransition;
    // A recording keeps the ranges it was recorded with, and its block is no block of the
    // unit: the live ranging and the unit's block times are not its own.
    if (W.MeasReplay)
        return msMeasurement;
    if ((FMeasDev && FMeasDev->IsRanging()) || FRange.RangeSkipCount() < 0)
        return msTransition;
    // A unit's block that began before the last change was measured partly under the old
    // state: not this measurement's, and the next block starts the averages again.
    const int64_t StartUs = FMeasDev && !FSim.Simulation() ? FMeasDev->BlockStartUs() : 0;
    if (StartUs != 0 && StartUs < FCycle.W.MeasEpochUs) {
        FCycle.W.BlockEpoch = 0;
        return msTransition;
    }
    return msMeasurement;
}

TMeasState TFWGlobal::ReadMeasState(const TJXResultsExt& R) const
{
    const TFWOPMode Mode = FSource.OpMode();
    const bool Measuring = Mode != opCalOffset && Mode != opCalDC && Mode != opCalAC;
    // Switched off now: whatever the last block was, nothing is measured any more.
    if (Measuring && !R.MeasReplay && OwnSourceDrives() && !FIsHVOn)
        return msNoValue;
    // A block from before the latest change lags its own setting.
    if (R.MeasEpoch != FCycle.W.MeasEpoch)
        return msTransition;
    return R.MeasState;
}

void TFWGlobal::ResetAverages()
{
    // The pages reset the averages while the cycle adds to them: under the working record's lock.
    std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
    TJXResultsExt& R = *FRecords.FWorking;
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

void TFWGlobal::ResetAutoRange()
{
    FRange.SetAutoRangeTicks(jx::platform::GetTickCount() + MeasSet().AutoRangeDelay);
}

void TFWGlobal::ResetMixedBuffer()
{
    // The cycle fills the buffer: other threads empty it under the working record's lock.
    std::unique_lock<TJXResultsExt> Lock(*FRecords.FWorking, std::defer_lock);
    if (!ReadsWorkingRecordDirectly())
        Lock.lock();
    if (FRecords.FWorking->FullResU)
        FRecords.FWorking->FullResU->NrOfValids = 0;
}

} // namespace jx::instrument
