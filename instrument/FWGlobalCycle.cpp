// The processing cycle of the instrument data module: block intake, one cycle, status poll,
// high-voltage state, no-signal supervision, state queries and resets.
#include "instrument/FWGlobal.h"

#include <cmath>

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
    if (WinMsgList)
        WinMsgList->PostNotifyAll(Msg.Msg, Msg.WParam, Msg.LParam);
}

void TFWGlobal::WMChFastRawData(TMessage&)
{
    if (FSimulation || !Device)
        return;
    const uint32_t Now = jx::platform::GetTickCount();
    const bool Take = (ACVoltInRange(0.03) && IsHVOn) || IdleCount > 2 || Now - FLastBlockTick > 500;
    if (!Take)
        return;
    IdleCount = 0;
    CycleTime = Now - FLastBlockTick;
    // The cycle runs in the capture thread, so a block that is complete while the
    // previous one is processed waits in the capture's buffer instead of finding the
    // cycle busy. Such a block is not processed either, as a busy cycle would drop
    // it: the cycle takes the newest blocks and does not fall behind the unit.
    const int64_t EndUs = Device->BlockEndUs();
    const bool Waited = EndUs != 0 && EndUs < FCycleEndUs && !T61xxDeviceAbstract::CapturedLongBefore(EndUs, FCycleEndUs);
    if (Waited)
        ++NrOfWaitedBlocks;
    if (!FCycleBusy && !Waited && !Device->CancelIO() && Device->RawData()) {
        FCycleBusy = true;
        jx::bus::TFWRawData& Src = *Device->RawData();
        Src.Lock();
        try {
            if (!RawData) {
                RawData = std::make_unique<jx::bus::TFWRawData>(int32_t(Device->TxChannel()), Src.GetNrOfElements());
                RawData->Params.TrgLevel = FRawDataTrgLevel;
                RawData->Signal();
            }
            RawData->Assign(Src);
            DoProcessData();
        } catch (...) {
            DbgLog(3, nullptr, QStringLiteral("DoProcessData failed"));
        }
        Src.Signal();
        if (WinMsgList)
            WinMsgList->PostNotifyAll(WM_NEW_RESULTS, 0, 0);
        FCycleEndUs = T61xxDeviceAbstract::CaptureClockUs();
        FCycleBusy = false;
    }
    FLastBlockTick = jx::platform::GetTickCount();
}

void TFWGlobal::CreateExtractedData()
{
    for (auto& C : ExtractedData) {
        C = std::make_unique<TChannelData>(9600);
        C->DeltaY = 1.0;
        C->DeltaX = 1.0L / 48000;
        C->NrOfValids = 9600;
    }
}

void TFWGlobal::ScaleExtractedData()
{
    if (!UIRawData || !UIData)
        return;
    TChannelData* Raw[4] = {UIRawData->ChRef, UIRawData->ChTest, UIRawData->ChMains, UIRawData->ChAmp};
    TDoubleData* Scaled[4] = {UIData->UData, UIData->IData, UIData->MainsData, UIData->AmpData};
    for (int i = 0; i < 4; ++i) {
        const TChannelData* E = ExtractedData[size_t(i)].get();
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
    // A block measured partly before a range or gain step would be scaled with the
    // new range throughout (a multiple of the voltage or capacitance, for a block and
    // then in the running averages): it is neither reported nor used to range,
    // regulate or judge the signal. The status is polled as usual.
    if (!FSimulation && Device && Device->BlockSpansRangeStep()) {
        ++NrOfSkippedRangeBlocks;
        DoUpdateStatus();
        return false;
    }
    bool Extracted = false;
    {
        // The views copy the block's extracted and scaled data under the working record's lock.
        std::lock_guard<TJXResultsExt> Lock(*JXResults);
        ExtractLoadedRawData();
        Extracted = Device && Device->ExtractData(ExtractedData);
        if (Extracted)
            ScaleExtractedData();
    }
    // A unit's block that could not be extracted (invalid data, a time gap) leaves the
    // channels with the previous block or a part of this one: calculating on them would
    // report stale or mixed values as this block's. The simulation fills the channels
    // itself and has no unit block.
    if (!Extracted && !FSimulation && Device && Device->RawData()) {
        ++NrOfFailedExtractions;
        DoUpdateStatus();
        return false;
    }
    ++NrOfTotMeas;
    if (NrOfTotMeas % 100 == 0 && FWUnit().ProgramLog)
        FWUnit().ProgramLog->WriteLog(QStringLiteral("Nr of Total Meas:") + QString::number(NrOfTotMeas));
    const bool Mixed = MixedPhiSensor && IsHVOn && ACVoltageInStabRange() && !MinMaxDetection &&
                       std::fabs(ACSourceFrequency - JXResults->Values.NoiseFreq[0]) < 20;
    bool Ok = false;
    {
        std::lock_guard<TJXResultsExt> Lock(*JXResults);
        // The auto range judges the working record, which holds the last calculated
        // block: after a range step that is a block from before it, and acting on it
        // would step again.
        const bool Blocks = !FSimulation && Device && Device->BlockCount() != 0;
        if (!Blocks || !Device->BlockBeforeRangeStep(FLastCalcBlock, FLastCalcBlockStartUs))
            DoAutoRange();
        // This block was measured on the ranges before a step the auto range has just
        // taken; calculated with the new ones it would be off by their ratio.
        if (Blocks && Device->BlockSpansRangeStep()) {
            ++NrOfSkippedRangeBlocks;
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
        std::lock_guard<TJXResultsExt> Lock(*JXResults);
        if (Device) {
            FLastCalcBlock = Device->BlockCount();
            FLastCalcBlockStartUs = Device->BlockStartUs();
        }
        DoNoiseReduction(CalcSettings, *UIData);
        if (IsZavra) DoPowerAmpSuperVision();
        if (IsZavra && !ContPhiSensor) DoExtendedNoiseCalibration();
        Ok = CalcComponents(*JXResults, Mixed);
        // Waveform power values of a valid block, from the periods the calculation found.
        CalcLamdaValues(CalcSettings, *UIData);
        AddLamdaValues();
        if (!IsMeasuringStopped)
            (EnableExtAveraging && ExtCalc && ExtCalc->Ready() ? MixedResults : CopyJXResults)->AssignValues(*JXResults);
    }
    UpdateHVState();
    DoRegulation();
    DoUpdateStatus();
    CheckNoSignal();
    ProcessDataValid = Ok;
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
    if (Device && Now - FLastStatusPoll > 500) {
        Device->UpdateStatus();
        // An overloaded input goes to its least sensitive range at once, in the
        // unit as well: a selection the unit does not have would scale every
        // following block with the wrong range.
        bool Lowered = false;
        if (Device->GetCH_OVL(1) && !Ref->IsLowestSensitivity()) {
            Ref->SetToLowestSensitivity();
            Lowered = true;
        }
        if (Device->GetCH_OVL(2) && !Test->IsLowestSensitivity()) {
            Test->SetToLowestSensitivity();
            Lowered = true;
        }
        if (Lowered && !FSimulation)
            SetHWRanges();
        FLastStatusPoll = Now;
        Polled = true;
    }
    if (IsZavra && IsHVOn && Device && Device->IsLinkBroken())
        SupervisionLost(saLinkBroken); // also an answer that did not come
    if (IsZavra && IsHVOn && IsAlarm())
        SetHVOff();
    return Polled;
}

void TFWGlobal::TimerProc()
{
    if (!Device)
        return;
    const uint32_t Age = jx::platform::GetTickCount() - Device->LastStatusUpdate();
    if (Age > 500 && Age < 10000)
        Device->UpdateStatus();
}

bool TFWGlobal::UpdateHVState()
{
    if (IsOilTester || IsZavra)
        return FSimulation ? IsHVOn.load() : true;
    const bool On = (FOpMode == opMeasure || FSimulation) && JXResults->Values.IRefEff > IRefHVOnLevel &&
                    !(NoSignalCn && CalibrationMode != calExtern);
    if (On != IsHVOn) {
        IsHVOn = On;
        SettingsChanged(false, 0);
        if (WinMsgList)
            WinMsgList->SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
    return IsHVOn;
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
    const RJXgDResults& v = JXResults->Values;
    if (NoSignalCn || !NoSignalCx || DiscardNoSignalMsgCx)
        FCxStartTick = Now;
    else if (Now - FCxStartTick > 7000) {
        jx::foundation::DebugStr(QStringLiteral("NoSignal Cx"));
        if (WinMsgList)
            WinMsgList->PostNotifyAll(WM_NO_SIGNAL_CX, 0, 0);
    }
    if (!(FOpMode == opMeasure && IsHVOn && v.ITestEff > NoSignalCxLevel && HasFrequency() &&
          (ExternalACSource || RefACVoltage > 0)))
        JXResults->AvgPhiSensor->ResetError();
    const double Level = NominalCapSwitch == capCurrentBooster ? 0.05 : NoSignalCnLevel;
    if (DiscardNoSignalMsgCn || !IsHVOn || !Device || Device->DACAmplitude() == 0 || !HasFrequency() ||
        v.UEff >= Level)
        FCnStartTick = Now;
    else if (Now - FCnStartTick > 7000 && WinMsgList)
        WinMsgList->PostNotifyAll(WM_NO_SIGNAL_CN, 0, 0);
    FNoSignalBusy = false;
}

void TFWGlobal::WMFWDeviceStatus(TMessage& Msg)
{
    if (IsZavra && Device) {
        if (Device->IsCBConnected() && NominalCapSwitch != capCurrentBooster)
            SetNominalCapSwitch(capCurrentBooster);
        else if (NominalCapSwitch == capCurrentBooster && !Device->IsCBConnected())
            SetNominalCapSwitch(capIntern);
    }
    if (Msg.WParam != 1 && Device) {
        const bool RefChanged = Ref->SetWithHWRanges(Device->RangeREF(), Device->GainREF(), Device->ShuntGainREF());
        const bool TestChanged =
            Test->SetWithHWRanges(Device->RangeDUT(), Device->GainDUT(), Device->ShuntGainDUT());
        if (RefChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW Ref %d %d"), {Device->RangeREF(), int(Device->GainREF())});
        if (TestChanged)
            jx::foundation::DebugFmt(QStringLiteral("HW DUT %d %d"), {Device->RangeDUT(), int(Device->GainDUT())});
        if (RefChanged || TestChanged)
            ResetAutoRange();
    }
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_SETTINGS_CHANGED, Msg.WParam, Msg.LParam);
    if (FSimulation)
        SimulateRawData();
}

bool TFWGlobal::DataValid()
{
    if (FSimulation || FOpMode != opMeasure)
        return !Device->IsRanging();
    if (Is6125 || Is6105 || Is6085)
        return !(IsOverflow() || OnNoiseCalibration());
    return !(IsOverflow() || Device->IsRanging() || OnNoiseCalibration());
}

bool TFWGlobal::IsOverflowRef()
{
    return JXResults->Values.RefADCMax > ADCFullScale() * Ref->AutoRangeLevelHigh || Device->GetHW_OVL_REF();
}

bool TFWGlobal::IsOverFlowTest()
{
    return JXResults->Values.TestADCMax > ADCFullScale() * Test->AutoRangeLevelHigh || Device->GetHW_OVL_DUT();
}

bool TFWGlobal::IsOverflow()
{
    return IsOverflowRef() || IsOverFlowTest();
}

bool TFWGlobal::IsMeasuringAccurate() const
{
    // While the ranges step the values are in transition (the displays show
    // " ... "): nothing is accurate then.
    if (Device && Device->IsRanging())
        return false;
    if (EnableExtAveraging && ExtCalc) return ExtCalc->Accuracy();
    // The simulation computes no mixed-frequency phase (its average stays
    // empty): its blocks are judged by the min/max detection it switches on.
    if (FSimulation && MixedPhiSensor && MinMaxDetection) {
        std::lock_guard<jx::signal::TJXResultsExt> Lock(*JXResults);
        return ACVoltageStabilized() && JXResults->MinMaxPhiSensor->Accuracy();
    }
    if (MixedPhiSensor)
        return ACVoltageStabilized() && JXResults->AvgMixedPhiSensor->Accuracy;
    if (MinMaxDetection)
        return JXResults->MinMaxPhiSensor->Accuracy();
    return JXResults->AvgPhiSensor->Accuracy;
}

bool TFWGlobal::NoSignal() const
{
    return NoSignalCn && !InService && FUserMode != usrExpert;
}

bool TFWGlobal::HasFrequency() const
{
    return std::fabs(JXResults->Values.Frequency - ACSourceFrequency) < 0.3 * ACSourceFrequency;
}

bool TFWGlobal::HasNoise() const
{
    return JXResults && JXResults->Values.NoiseFreq[0] != 0;
}

bool TFWGlobal::IsUSTConnection(TConnection AConnection)
{
    return AConnection == cnUSTA || AConnection == cnUSTB || AConnection == cnUSTA_B;
}

bool TFWGlobal::IsFahrenheidt() const
{
    return JXResults->TemperatureUnit.contains(QStringLiteral("°F"));
}

void TFWGlobal::ResetAverages()
{
    TJXResultsExt& R = *JXResults;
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
    AutoRangeTicks = jx::platform::GetTickCount() + AutoRangeDelay;
}

void TFWGlobal::ResetMixedBuffer()
{
    if (JXResults->FullResU)
        JXResults->FullResU->NrOfValids = 0;
}

} // namespace jx::instrument
