// The processing cycle: block intake, one cycle, status poll, high-voltage state, no-signal
// supervision and the device's status notifications.
#include "instrument/ProcessingCycle.h"

#include <cmath>
#include <mutex>

#include "foundation/WinMsgList.h"
#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWMeasSettings.h"
#include "instrument/FWUnitGlobals.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MixedFreq.h"
#include "instrument/Ranging.h"
#include "instrument/RawDataStore.h"
#include "instrument/ResultsRecords.h"
#include "instrument/SourceControl.h"
#include "platform/Clock.h"
#include "platform/NotifyTarget.h"
#include "signal/UIDoubleData.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using jx::platform::TMessage;

void TProcessingCycle::WMChFastRawData(TMessage&)
{
    if (FHost.Simulation() || !MeasDev())
        return;
    const uint32_t Now = jx::platform::GetTickCount();
    const bool Take = (FHost.Source().ACVoltInRange(0.03) && FHost.IsHVOn()) || FCycle.W.IdleCount > 2 || Now - FLastBlockTick > 500;
    if (!Take) {
        FHost.NoteSkipped(TStreamSupervision::skThrottled);
        return;
    }
    FCycle.W.IdleCount = 0;
    FCycle.W.CycleTime = Now - FLastBlockTick;
    // The cycle runs in the capture thread, so a block that is complete while the
    // previous one is processed waits in the capture's buffer instead of finding the
    // cycle busy. Such a block is not processed either, as a busy cycle would drop
    // it: the cycle takes the newest blocks and does not fall behind the unit.
    const int64_t EndUs = MeasDev()->BlockEndUs();
    const bool Waited = EndUs != 0 && EndUs < FCycleEndUs && !T61xxDeviceAbstract::CapturedLongBefore(EndUs, FCycleEndUs);
    if (Waited) {
        ++FCycle.W.NrOfWaitedBlocks;
        FHost.NoteSkipped(TStreamSupervision::skWaited);
    } else if (FCycleBusy || MeasDev()->CancelIO()) {
        FHost.NoteSkipped(TStreamSupervision::skBusy);
    }
    if (!FCycleBusy && !Waited && !MeasDev()->CancelIO() && MeasDev()->RawData()) {
        FCycleBusy = true;
        jx::foundation::TFWRawData& Src = *MeasDev()->RawData();
        Src.Lock();
        try {
            if (!FCycle.W.RawData) {
                auto Block = std::make_unique<jx::foundation::TFWRawData>(int32_t(MeasDev()->TxChannel()), Src.GetNrOfElements());
                Block->Params.TrgLevel = FHost.RawTrgLevel();
                Block->Signal();
                PutRawData(std::move(Block));
            }
            FCycle.W.RawData->Assign(Src);
            DoProcessData();
        } catch (...) {
            DbgLog(3, nullptr, QStringLiteral("DoProcessData failed"));
        }
        Src.Signal();
        FHost.PostNotifyAll(WM_NEW_RESULTS, 0, 0);
        FCycleEndUs = T61xxDeviceAbstract::CaptureClockUs();
        FCycleBusy = false;
    }
    FLastBlockTick = jx::platform::GetTickCount();
}

void TProcessingCycle::CreateExtractedData()
{
    for (auto& C : FCycle.W.ExtractedData) {
        C = std::make_unique<TChannelData>(9600);
        C->DeltaY = 1.0;
        C->DeltaX = 1.0L / 48000;
        C->NrOfValids = 9600;
    }
}

void TProcessingCycle::ScaleExtractedData()
{
    if (!FCycle.W.UIRawData || !FHost.UIData())
        return;
    TChannelData* Raw[4] = {FCycle.W.UIRawData->ChRef, FCycle.W.UIRawData->ChTest, FCycle.W.UIRawData->ChMains, FCycle.W.UIRawData->ChAmp};
    TDoubleData* Scaled[4] = {FHost.UIData()->UData, FHost.UIData()->IData, FHost.UIData()->MainsData, FHost.UIData()->AmpData};
    for (int i = 0; i < 4; ++i) {
        const TChannelData* E = FCycle.W.ExtractedData[size_t(i)].get();
        if (!E || E->NrOfValids <= 0 || !Raw[i] || !Scaled[i])
            continue;
        // The raw channels describe the block (scale, offsets, time, trigger, peaks); its
        // counts stay in the extracted channels instead of a second copy of them every block.
        TChannelData& R = *Raw[i];
        R.DeltaX = E->DeltaX;
        R.XOffset = E->XOffset;
        R.DeltaY = E->DeltaY;
        R.YOffset = E->YOffset;
        R.YZero = E->YZero;
        R.StartTime = E->StartTime;
        R.TrgPos = E->TrgPos;
        R.TrgLevel = E->TrgLevel;
        R.Min = E->Min;
        R.Max = E->Max;
        R.NrOfValids = 0;
        Scaled[i]->AssignSized(*E, 1, E->NrOfValids);
        Scaled[i]->DeltaX = double(E->DeltaX);
        Scaled[i]->RecordTime = E->StartTime;
    }
}

bool TProcessingCycle::DoProcessData()
{
    // The block is calculated with the settings published when it begins; a replayed
    // recording with the settings it was recorded with.
    FWorkingThread = std::this_thread::get_id();
    FCycle.W.MixedWritten = false;
    const bool Replay = FHost.IsReplayBlock();
    if (Replay)
        FHost.ApplyReplaySettings();
    FHost.TakeMeasSettings();
    const uint32_t Epoch = FCycle.W.MeasEpoch;
    // A block measured partly before a range or gain step would be scaled with the
    // new range throughout (a multiple of the voltage or capacitance, for a block and
    // then in the running averages): it is neither reported nor used to range,
    // regulate or judge the signal. The status is polled as usual.
    if (!FHost.Simulation() && MeasDev() && MeasDev()->BlockSpansRangeStep()) {
        ++FCycle.W.NrOfSkippedRangeBlocks;
        FHost.NoteSkipped(TStreamSupervision::skRangeStep);
        DoUpdateStatus();
        return false;
    }
    bool Extracted = false;
    {
        // The views copy the block's extracted and scaled data under the working record's lock.
        std::lock_guard<TJXResultsExt> Lock(*Recs().FWorking);
        FHost.ExtractLoadedRawData();
        Extracted = MeasDev() && MeasDev()->ExtractData(FCycle.W.ExtractedData);
        if (Extracted)
            ScaleExtractedData();
    }
    // A unit's block that could not be extracted (invalid data, a time gap) leaves the
    // channels with the previous block or a part of this one: calculating on them would
    // report stale or mixed values as this block's. The simulation fills the channels
    // itself and has no unit block.
    if (!Extracted && !FHost.Simulation() && MeasDev() && MeasDev()->RawData()) {
        ++FCycle.W.NrOfFailedExtractions;
        FHost.NoteSkipped(TStreamSupervision::skNotExtracted);
        DoUpdateStatus();
        return false;
    }
    ++FCycle.W.NrOfTotMeas;
    if (MeasDev())
        FHost.NoteProcessed(jx::platform::GetTickCount(), MeasDev()->BlockCount(), MeasDev()->FrameGaps());
    if (FCycle.W.NrOfTotMeas % 100 == 0 && FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(QStringLiteral("Nr of Total Meas:") + QString::number(FCycle.W.NrOfTotMeas));
    const bool Mixed = FHost.Main().MixedPhiSensor() && FHost.IsHVOn() && FHost.Source().ACVoltageInStabRange() && !FHost.Main().MinMaxDetection() &&
                       std::fabs(FHost.Source().ACSourceFrequency() - Recs().FWorking->Values.NoiseFreq[0]) < 20;
    bool Ok = false;
    {
        std::lock_guard<TJXResultsExt> Lock(*Recs().FWorking);
        // The auto range judges the working record, which holds the last calculated
        // block: after a range step that is a block from before it, and acting on it
        // would step again.
        // A replay keeps the ranges it was recorded with.
        const bool Blocks = !FHost.Simulation() && MeasDev() && MeasDev()->BlockCount() != 0;
        if (!Replay && (!Blocks || !MeasDev()->BlockBeforeRangeStep(FLastCalcBlock, FLastCalcBlockStartUs)))
            FHost.Range().DoAutoRange();
        // This block was measured on the ranges before a step the auto range has just
        // taken; calculated with the new ones it would be off by their ratio.
        if (Blocks && MeasDev()->BlockSpansRangeStep()) {
            ++FCycle.W.NrOfSkippedRangeBlocks;
            FHost.NoteSkipped(TStreamSupervision::skRangeStep);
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
        std::lock_guard<TJXResultsExt> Lock(*Recs().FWorking);
        if (MeasDev()) {
            FLastCalcBlock = MeasDev()->BlockCount();
            FLastCalcBlockStartUs = MeasDev()->BlockStartUs();
        }
        BeginBlock(Epoch);
        // A recording is only calculated: the noise handling, the amplifier supervision and
        // the choice of the noise method act on the live source and ranges.
        if (!Replay) {
            DoNoiseReduction(FHost.MeasSet().CalcSettings, *FHost.UIData());
            if (FHost.IsZavra()) DoPowerAmpSuperVision();
            if (FHost.IsZavra() && !FHost.Main().ContPhiSensor()) DoExtendedNoiseCalibration();
        }
        Ok = CalcComponents(*Recs().FWorking, Mixed && !Replay);
        // The recording's own signal decides whether it carries one (the live supervision
        // that sets these flags does not run for it).
        if (Replay) {
            FHost.Range().SetNoSignalCn(!(Recs().FWorking->Values.IRefEff > FHost.MeasSet().NoSignalCnLevel));
            FHost.Range().SetNoSignalCx(!(Recs().FWorking->Values.ITestEff > FHost.MeasSet().NoSignalCxLevel));
        }
        // Waveform power values of a valid block, from the periods the calculation found.
        // (Its three display channels are built only when asked for: AddLamdaValues.)
        CalcLamdaValues(FHost.MeasSet().CalcSettings, *FHost.UIData());
        PublishWorkingValues();
        JudgeWorkingRecord(Ok, Epoch);
        // The copy into a reader record, under the working record's lock and then the reader
        // record's (the one order of the records' locks, see Recs().FWorking).
        if (FCycle.W.MixedWritten) {
            std::lock_guard<TJXResultsExt> Mixed(*Recs().FMixed);
            MarkMixedRecord();
        }
        if (!FCycle.W.IsMeasuringStopped) {
            const bool Sweep = FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && FCycle.W.ExtCalc->Ready();
            (Sweep ? Recs().FMixed : Recs().FReader)->AssignValues(*Recs().FWorking);
            // A replayed block is the recording's measurement, not the live sweep's: with extended
            // noise reduction on, the readers' mixed-frequency record gets it as well.
            if (Replay && FCycle.W.EnableExtAveraging && !Sweep)
                Recs().FMixed->AssignValues(*Recs().FWorking);
        }
    }
    // The live high-voltage state, the regulation and the supervision are not the recording's.
    if (!Replay) {
        UpdateHVState();
        FHost.Source().DoRegulation();
        DoUpdateStatus();
        CheckNoSignal();
    }
    FCycle.W.ProcessDataValid = Ok;
    return Ok;
}

bool TProcessingCycle::DoUpdateStatus()
{
    bool Polled = false;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!FStatusPollStarted) {
        FStatusPollStarted = true;
        FLastStatusPoll = Now;
    }
    if (MeasDev() && Now - FLastStatusPoll > 500) {
        MeasDev()->UpdateStatus();
        // An overloaded input goes to its least sensitive range at once, in the
        // unit as well: a selection the unit does not have would scale every
        // following block with the wrong range.
        bool Lowered = false;
        if (MeasDev()->GetCH_OVL(1) && !FHost.Ref().IsLowestSensitivity()) {
            FHost.Ref().SetToLowestSensitivity();
            Lowered = true;
        }
        if (MeasDev()->GetCH_OVL(2) && !FHost.Test().IsLowestSensitivity()) {
            FHost.Test().SetToLowestSensitivity();
            Lowered = true;
        }
        if (Lowered && !FHost.Simulation())
            FHost.Range().SetHWRanges();
        FLastStatusPoll = Now;
        Polled = true;
    }
    if (FHost.IsZavra() && FHost.IsHVOn() && MeasDev() && MeasDev()->IsLinkBroken())
        FHost.LinkBroken(); // also an answer that did not come
    if (FHost.IsZavra() && FHost.IsHVOn() && FHost.IsAlarm())
        FHost.SetHVOff();
    return Polled;
}

void TProcessingCycle::TimerProc()
{
    if (!MeasDev())
        return;
    const uint32_t Age = jx::platform::GetTickCount() - MeasDev()->LastStatusUpdate();
    if (Age > 500 && Age < 10000)
        MeasDev()->UpdateStatus();
}

bool TProcessingCycle::UpdateHVState()
{
    if (FHost.IsOilTester() || FHost.IsZavra())
        return FHost.Simulation() ? FHost.IsHVOn() : true;
    const bool On = (FHost.Source().OpMode() == opMeasure || FHost.Simulation()) && Recs().FWorking->Values.IRefEff > FHost.MeasSet().IRefHVOnLevel &&
                    !(FHost.Range().NoSignalCn() && FHost.Main().CalibrationMode() != calExtern);
    if (On != FHost.IsHVOn()) {
        FHost.SetHVOnState(On);
        FHost.SettingsChanged(false, 0);
        FHost.SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
    return FHost.IsHVOn();
}

void TProcessingCycle::CheckNoSignal()
{
    if (FNoSignalBusy)
        return;
    FNoSignalBusy = true;
    const uint32_t Now = jx::platform::GetTickCount();
    if (!FNoSignalStarted) {
        FNoSignalStarted = true;
        FCnStartTick = FCxStartTick = Now;
    }
    const RJXgDResults& v = Recs().FWorking->Values;
    if (FHost.Range().NoSignalCn() || !FHost.Range().NoSignalCx() || FCycle.W.DiscardNoSignalMsgCx)
        FCxStartTick = Now;
    else if (Now - FCxStartTick > 7000) {
        jx::foundation::DebugStr(QStringLiteral("NoSignal Cx"));
        FHost.PostNotifyAll(WM_NO_SIGNAL_CX, 0, 0);
    }
    if (!(FHost.Source().OpMode() == opMeasure && FHost.IsHVOn() && v.ITestEff > FHost.MeasSet().NoSignalCxLevel && HasFrequency() &&
          (FHost.ExternalACSource() || FHost.Source().RefACVoltage() > 0)))
        Recs().FWorking->AvgPhiSensor->ResetError();
    const double Level = FHost.NominalCapSwitch() == capCurrentBooster ? 0.05 : FHost.MeasSet().NoSignalCnLevel;
    if (FCycle.W.DiscardNoSignalMsgCn || !FHost.IsHVOn() || !MeasDev() || MeasDev()->DACAmplitude() == 0 || !HasFrequency() ||
        v.UEff >= Level)
        FCnStartTick = Now;
    else if (Now - FCnStartTick > 7000)
        FHost.PostNotifyAll(WM_NO_SIGNAL_CN, 0, 0);
    FNoSignalBusy = false;
}

void TProcessingCycle::WMFWDeviceStatus(TMessage& Msg)
{
    if (FHost.IsZavra() && MeasDev()) {
        if (MeasDev()->IsCBConnected() && FHost.NominalCapSwitch() != capCurrentBooster)
            FHost.SetNominalCapSwitch(capCurrentBooster);
        else if (FHost.NominalCapSwitch() == capCurrentBooster && !MeasDev()->IsCBConnected())
            FHost.SetNominalCapSwitch(capIntern);
    }
    if (Msg.WParam != 1 && MeasDev()) {
        const bool RefChanged = FHost.Ref().SetWithHWRanges(MeasDev()->RangeREF(), MeasDev()->GainREF(), MeasDev()->ShuntGainREF());
        const bool TestChanged =
            FHost.Test().SetWithHWRanges(MeasDev()->RangeDUT(), MeasDev()->GainDUT(), MeasDev()->ShuntGainDUT());
        if (RefChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW Ref %d %d"), {MeasDev()->RangeREF(), int(MeasDev()->GainREF())});
        if (TestChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW DUT %d %d"), {MeasDev()->RangeDUT(), int(MeasDev()->GainDUT())});
        if (RefChanged || TestChanged) {
            ResetAutoRange();
            NoteMeasChange();
        }
    }
    FHost.PostNotifyAll(WM_SETTINGS_CHANGED, Msg.WParam, Msg.LParam);
    if (FHost.Simulation())
        FHost.Resimulate();
}

bool TProcessingCycle::TryBeginCycle()
{
    if (FCycleBusy)
        return false;
    FCycleBusy = true;
    return true;
}

void TProcessingCycle::PutRawData(std::unique_ptr<jx::foundation::TFWRawData> Value)
{
    FCycle.W.RawData = std::move(Value);
    FCycle.W.RawDataPtr = FCycle.W.RawData.get();
}

} // namespace jx::instrument
