// Noise handling of the data module: the noise calibration stepped once per block, the
// automatic choice of the measuring method and the operations that start and query it.
#include "instrument/FWGlobal.h"

#include <cmath>

#include <QMetaObject>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using NS = TNoiseHandling;

void TFWGlobal::NoiseReset(TNoiseHandling::TNoiseResetMode Mode) { Noise.Reset(Mode); }

bool TFWGlobal::CheckNoiseReduction()
{
    const bool Enabled = (actConnection >= cnGSTA_B && EnableNoiseReductionGST) ||
                         (IsUSTConnection(actConnection) && EnableNoiseReductionUST);
    const NS::TNoiseState S = Noise.State();
    if (Enabled && S != NS::nsOff && Device && Device->StartupState() == 0) {
        NoiseReset(NS::nsResetOnlineAuto);
        return true;
    }
    if (S != NS::nsOff) {
        Noise.SetState(NS::nsNoAction);
        if (JXResults)
            JXResults->ResetAverage();
    }
    return false;
}

bool TFWGlobal::NoiseCalibrationRunning() const
{
    if (FSimulation || !Device || Device->StartupState() != 0)
        return false;
    return NS::IsCalibrationState(Noise.State());
}

void TFWGlobal::PostUserMessage(const QString& AText)
{
    // The cycle may run in the capture thread and holds the working record's lock: the box is
    // shown later by the main thread's event loop.
    QMetaObject::invokeMethod(this, [this, AText] { ShowMessage(AText); }, Qt::QueuedConnection);
}

bool TFWGlobal::DoNoiseReduction(TCalcSettings ACalcSettings, TUIDoubleData& AUIData)
{
    try {
        RJXgDResults& v = JXResults->Values;
        const NS::TNoiseState State = Noise.State();
        EnableNoiseReduction = NS::IsActiveState(State);
        if (!(EnableNoiseReduction && FOpMode == opMeasure))
            v.NoiseRatio[0] = 1.0;
        // While the unit starts up (its calibration check runs in the calibration mode) a
        // noise calibration would switch the source off and move the ranges under the check:
        // a pending calibration waits until measuring has begun.
        if (!FSimulation && Device && (Device->StartupState() != 0 || FOpMode != opMeasure))
            return true;
        const uint32_t Now = jx::platform::GetTickCount();
        switch (State) {
        case NS::nsSaveActualState:
            Noise.AutoRangeSave = EnableAutoRange;
            Noise.HVOnSaved = IsHVOn;
            Noise.HVOffsSaved = FHVOffCount.load();
            IsMeasuringStopped = false;
            EnableAutoRange = true;
            Noise.VoltageSaved = RefACVoltage;
            if (Device)
                Device->SetDACAmplitude(0);
            Noise.MaxFreqSaved = MeasSet().CalcOptions.cMaxFreq;
            CycleMeasSet().CalcOptions.cMaxFreq = 200;
            FMaxFreqHeld = true;
            Noise.SetState(NS::nsDoAutoRange);
            Noise.StageTick = Now;
            break;
        case NS::nsDoAutoRange:
            if (Now - Noise.StageTick > 2000) {
                if (!IsOverflow() && DataValid()) {
                    Noise.SetState(NS::nsDetectRatio);
                    v.NoiseFreq[0] = 0;
                }
                Noise.StageTick = Now;
            } else if (Now - Noise.StageTick > 1200) {
                if (Test->IsLowestSensitivity())
                    Test->SetToHighestSensitivity();
                SetHWRanges();
            }
            break;
        case NS::nsDetectRatio:
        case NS::nsOnlineReset: {
            IsMeasuringStopped = false;
            if (!AUIData.MainsData || AUIData.MainsData->NrOfValids == 0) {
                Noise.SetState(NS::nsOff);
                PostUserMessage(jx::foundation::JXConst(jx::foundation::jcSErrMsgNoNoiseSignal));
                break;
            }
            const double f0 = double(v.Frequency);
            // The noise channel stands in for the voltage channel during the detection.
            TDoubleData* const VoltageChannel = AUIData.UData;
            const bool SavedTestFreq = MeasSet().FreqFromTestSensor;
            const bool SavedNoAverage = JXResults->AvgPhiSensor->NoAverage;
            struct TRestore {
                TUIDoubleData& D;
                TDoubleData* U;
                bool& F;
                bool FV;
                ~TRestore()
                {
                    D.UData = U;
                    F = FV;
                }
            } Restore{AUIData, VoltageChannel, CycleMeasSet().FreqFromTestSensor, SavedTestFreq};
            AUIData.UData = AUIData.MainsData;
            AUIData.MainsData->XOffset = 0;
            if (AUIData.IData)
                AUIData.IData->XOffset = 0;
            CycleMeasSet().FreqFromTestSensor = false;
            JXResults->AvgPhiSensor->NoAverage = true;
            const double RefGain = ACalcSettings.RefGain;
            TCalcOptRec Opt = MeasSet().CalcOptions;
            Opt.cTestFreq = false;
            v.Frequency = 0;
            JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double fr = double(v.Frequency);
            CycleMeasSet().FreqFromTestSensor = true;
            Opt.cTestFreq = true;
            v.Frequency = 0;
            const bool Ok = JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double ft = double(v.Frequency);
            JXResults->CalcEffVoltages(ACalcSettings, &AUIData);
            JXResults->CalcVKDRatios();
            v.NoiseCurr[0] = v.ITestEff;
            ACalcSettings.RefGain = RefGain;
            DbgLog(3, nullptr,
                   jx::platform::Format(QStringLiteral("Noise Frequency %g/%g Hz Line: %g Hz\r\n"), {f0, ft, fr}));
            if (Ok && v.UTestSensorEff > 0 && (std::fabs(fr - ft) < 1.0 || std::fabs(fr - f0) < 1.0)) {
                CalcComponents(*JXResults, false);
                const double RefG = Ref->TotalGainCorr(), TestG = Test->TotalGainCorr();
                const double Rho = TestG != 0 ? RefG / TestG : 0;
                v.NoiseRatio[0] = Rho * TestG * v.URefSensorEff / v.UTestSensorEff;
                jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("Range  Ratio : %g"), {Rho}));
                jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("Signal Ratio : %g"),
                                                              {v.URefSensorEff != 0 ? v.UTestSensorEff / v.URefSensorEff : 0.0}));
                v.NoiseCurr[1] = v.IRefEff;
                v.NoiseCurr[0] = v.ITestEff;
                v.NoisePhi[0] = v.PhiSensorCorr;
                v.NoiseFreq[0] = double(v.Frequency);
                DbgLog(3, nullptr,
                       jx::platform::Format(QStringLiteral("Noise detected at %g/%g Hz Line: %g Hz\r\n"), {f0, ft, fr}));
                jx::foundation::DebugStr(
                    jx::platform::Format(QStringLiteral("Noise detected at %g/%g Hz Line:%g Hz Noise Ratio %g Phi %g"),
                                         {f0, ft, fr, v.NoiseRatio[0], v.NoisePhi[0]}));
            } else {
                Noise.SetState(NS::nsRestore);
                if (EnableExtAveraging) {
                    SetEnableExtAveraging(false);
                    Noise.AutoRangeSave = true;
                }
                DbgLog(3, nullptr, jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz\r\n"), {f0, ft}));
                jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz"), {f0, ft}));
            }
            if (Now - Noise.StageTick > 1000) {
                Noise.SetState(NS::nsRestore);
                SettingsChanged(false, 0);
            }
            // Averaging comes back whenever the detection ends, also when no noise was found.
            if (Noise.State() == NS::nsRestore)
                JXResults->AvgPhiSensor->NoAverage = SavedNoAverage;
            break;
        }
        case NS::nsRestore:
            IsMeasuringStopped = false;
            // The high voltage comes back as it was, unless it was switched off meanwhile (by
            // the operator, an alarm or the supervision): then only an explicit switch-on may.
            if ((Noise.HVOnSaved || NoiseDoHVOn) && FHVOffCount.load() == Noise.HVOffsSaved) {
                SetHVOn();
                jx::foundation::DebugStr(QStringLiteral("NS SetHVOn"));
            }
            NoiseDoHVOn = false;
            if (WinMsgList)
                WinMsgList->PostNotifyAll(WM_STATUS_CHANGED, 0, 0);
            if (NominalCapSwitch == capCurrentBooster) {
                Test->SetToLowestSensitivity();
                SetHWRanges();
            }
            CycleMeasSet().CalcOptions.cMaxFreq = Noise.MaxFreqSaved;
            FMaxFreqHeld = false;
            if (Device)
                Device->SetDACFrequency(ACSourceFrequency);
            SetACVoltage(Noise.VoltageSaved, true);
            EnableAutoRange = Noise.AutoRangeSave;
            Noise.SetState(NS::nsOnlineOn);
            ResetAverages();
            break;
        default:
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TFWGlobal::DoExtendedNoiseCalibration()
{
    const RJXgDResults& v = JXResults->Values;
    const double Delta = std::fabs(ACSourceFrequency - double(v.MainsFrequency));
    if (OnNoiseCalibration() || !Device || Device->StartupState() != 0 || FOpMode != opMeasure || !IsHVOn) {
        if (EnableExtAveraging)
            SetEnableExtAveraging(false);
        MixedPhiSensor = false;
        MinMaxDetection = false;
        if (Noise.State() == NS::nsOff)
            NoiseReset(NS::nsResetOnlineAuto);
        return LastMixedResult;
    }
    if (AutoDetectNoiseReduction) {
        TNoiseMethodInput In;
        In.Delta = Delta;
        In.NoiseFreq = v.NoiseFreq[0];
        In.MinDeltaFreq = MinDeltaFreq;
        if (JXResults->MinMaxPhiSensor) {
            In.MinMaxCount = JXResults->MinMaxPhiSensor->CountPhi();
            In.MinMaxMax = double(JXResults->MinMaxPhiSensor->GetMax());
            In.MinMaxMin = double(JXResults->MinMaxPhiSensor->GetMin());
        }
        In.VoltageWithin10 = ACVoltInRange(0.1);
        In.VoltageStabilized = ACVoltageStabilized();
        In.ExtAveraging = EnableExtAveraging;
        In.NoSignalCx = NoSignalCx;
        In.DiscardAccuracyMsg = DiscardAccuracyMsg;
        In.MinMaxDetection = MinMaxDetection;
        In.MixedPhiSensor = MixedPhiSensor;
        const TNoiseMethodChoice C = ChooseNoiseMethod(In);
        MinMaxDetection = C.MinMaxDetection;
        MixedPhiSensor = C.MixedPhiSensor;
        // The filter file is read only when the filter changes, not with every block.
        if (C.Filter == TNoiseFilterChoice::Filter1Hz && IIRFilter != iir_1Hz)
            SetIIRFilter(iir_1Hz);
        else if (C.Filter == TNoiseFilterChoice::Filter0_153Hz && IIRFilter != iir0_153Hz)
            SetIIRFilter(iir0_153Hz);
        if (C.PostAccuracyMessage && WinMsgList)
            WinMsgList->PostNotifyAll(WM_ACCURACY_MESSAGE, 0, 0);
    }
    if (EnableExtAveraging && Noise.State() == NS::nsOnlineOn) {
        Noise.SetState(NS::nsOff);
        return LastMixedResult;
    }
    LastMixedResult = CalcMixedData();
    if (WinMsgList)
        WinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
    return LastMixedResult;
}

} // namespace jx::instrument
