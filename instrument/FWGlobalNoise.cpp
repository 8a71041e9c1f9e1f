// Noise handling of the data module: the noise calibration stepped once per block, the
// automatic choice of the measuring method and the operations that start and query it.
#include "instrument/FWGlobal.h"

#include <cmath>
#include <mutex>

#include <QMetaObject>

#include "foundation/JXConsts.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/QueuedCall.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using NS = TNoiseHandling;

void TFWGlobal::NoiseReset(TNoiseHandling::TNoiseResetMode Mode) { FCycle.Noise.Reset(Mode); }

bool TFWGlobal::CheckNoiseReduction()
{
    const bool Enabled = (FActConnection >= cnGSTA_B && MeasSet().EnableNoiseReductionGST) ||
                         (IsUSTConnection(FActConnection) && MeasSet().EnableNoiseReductionUST);
    const NS::TNoiseState S = FCycle.Noise.State();
    if (Enabled && S != NS::nsOff && FMeasDev && FMeasDev->StartupState() == 0) {
        NoiseReset(NS::nsResetOnlineAuto);
        return true;
    }
    if (S != NS::nsOff) {
        FCycle.Noise.SetState(NS::nsNoAction);
        if (FJXResults) {
            std::lock_guard<TJXResultsExt> Lock(*FJXResults);
            FJXResults->ResetAverage();
        }
    }
    return false;
}

bool TFWGlobal::NoiseCalibrationRunning() const
{
    if (FSim.Simulation() || !FMeasDev || FMeasDev->StartupState() != 0)
        return false;
    return NS::IsCalibrationState(FCycle.Noise.State());
}

void TFWGlobal::PostUserMessage(const QString& AText)
{
    // The cycle may run in the capture thread and holds the working record's lock: the box is
    // shown later by the main thread's event loop.
    jx::platform::InvokeQueued(this, [this, AText] { ShowMessage(AText); }, Qt::QueuedConnection);
}

bool TFWGlobal::DoNoiseReduction(TCalcSettings ACalcSettings, TUIDoubleData& AUIData)
{
    try {
        RJXgDResults& v = FJXResults->Values;
        const NS::TNoiseState State = FCycle.Noise.State();
        FCycle.EnableNoiseReduction = NS::IsActiveState(State);
        if (!(FCycle.EnableNoiseReduction && FSource.OpMode() == opMeasure))
            v.NoiseRatio[0] = 1.0;
        // While the unit starts up (its calibration check runs in the calibration mode) a
        // noise calibration would switch the source off and move the ranges under the check:
        // a pending calibration waits until measuring has begun.
        if (!FSim.Simulation() && FMeasDev && (FMeasDev->StartupState() != 0 || FSource.OpMode() != opMeasure))
            return true;
        const uint32_t Now = jx::platform::GetTickCount();
        switch (State) {
        case NS::nsSaveActualState:
            FCycle.Noise.AutoRangeSave = FRange.EnableAutoRange();
            FCycle.Noise.HVOnSaved = FIsHVOn;
            FCycle.Noise.HVOffsSaved = FHVOffCount.load();
            FCycle.IsMeasuringStopped = false;
            FRange.SetEnableAutoRange(true);
            FCycle.Noise.VoltageSaved = FSource.RefACVoltage();
            if (FMeasDev)
                FMeasDev->SetDACAmplitude(0);
            FCycle.Noise.MaxFreqSaved = MeasSet().CalcOptions.cMaxFreq;
            CycleMeasSet().CalcOptions.cMaxFreq = 200;
            FMeasSettings.SetMaxFreqHeld(true);
            FCycle.Noise.SetState(NS::nsDoAutoRange);
            FCycle.Noise.StageTick = Now;
            break;
        case NS::nsDoAutoRange:
            if (Now - FCycle.Noise.StageTick > 2000) {
                if (!IsOverflow() && DataValid()) {
                    FCycle.Noise.SetState(NS::nsDetectRatio);
                    v.NoiseFreq[0] = 0;
                }
                FCycle.Noise.StageTick = Now;
            } else if (Now - FCycle.Noise.StageTick > 1200) {
                if (FTest->IsLowestSensitivity())
                    FTest->SetToHighestSensitivity();
                SetHWRanges();
            }
            break;
        case NS::nsDetectRatio:
        case NS::nsOnlineReset: {
            FCycle.IsMeasuringStopped = false;
            if (!AUIData.MainsData || AUIData.MainsData->NrOfValids == 0) {
                FCycle.Noise.SetState(NS::nsOff);
                PostUserMessage(jx::foundation::JXConst(jx::foundation::jcSErrMsgNoNoiseSignal));
                break;
            }
            const double f0 = double(v.Frequency);
            // The noise channel stands in for the voltage channel during the detection.
            TDoubleData* const VoltageChannel = AUIData.UData;
            const bool SavedTestFreq = MeasSet().FreqFromTestSensor;
            const bool SavedNoAverage = FJXResults->AvgPhiSensor->NoAverage;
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
            FJXResults->AvgPhiSensor->NoAverage = true;
            const double RefGain = ACalcSettings.RefGain;
            TCalcOptRec Opt = MeasSet().CalcOptions;
            Opt.cTestFreq = false;
            v.Frequency = 0;
            FCycle.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double fr = double(v.Frequency);
            CycleMeasSet().FreqFromTestSensor = true;
            Opt.cTestFreq = true;
            v.Frequency = 0;
            const bool Ok = FCycle.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double ft = double(v.Frequency);
            FJXResults->CalcEffVoltages(ACalcSettings, &AUIData);
            FJXResults->CalcVKDRatios();
            v.NoiseCurr[0] = v.ITestEff;
            ACalcSettings.RefGain = RefGain;
            DbgLog(3, nullptr,
                   jx::platform::Format(QStringLiteral("Noise Frequency %g/%g Hz Line: %g Hz\r\n"), {f0, ft, fr}));
            if (Ok && v.UTestSensorEff > 0 && (std::fabs(fr - ft) < 1.0 || std::fabs(fr - f0) < 1.0)) {
                CalcComponents(*FJXResults, false);
                const double RefG = FRef->TotalGainCorr(), TestG = FTest->TotalGainCorr();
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
                FCycle.Noise.SetState(NS::nsRestore);
                if (FCycle.EnableExtAveraging) {
                    SetEnableExtAveraging(false);
                    FCycle.Noise.AutoRangeSave = true;
                }
                DbgLog(3, nullptr, jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz\r\n"), {f0, ft}));
                jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz"), {f0, ft}));
            }
            if (Now - FCycle.Noise.StageTick > 1000) {
                FCycle.Noise.SetState(NS::nsRestore);
                SettingsChanged(false, 0);
            }
            // Averaging comes back whenever the detection ends, also when no noise was found.
            if (FCycle.Noise.State() == NS::nsRestore)
                FJXResults->AvgPhiSensor->NoAverage = SavedNoAverage;
            break;
        }
        case NS::nsRestore:
            FCycle.IsMeasuringStopped = false;
            // The high voltage comes back as it was, unless it was switched off meanwhile (by
            // the operator, an alarm or the supervision): then only an explicit switch-on may.
            if ((FCycle.Noise.HVOnSaved || FCycle.NoiseDoHVOn) && FHVOffCount.load() == FCycle.Noise.HVOffsSaved) {
                SetHVOn();
                jx::foundation::DebugStr(QStringLiteral("NS SetHVOn"));
            }
            FCycle.NoiseDoHVOn = false;
            if (FWinMsgList)
                FWinMsgList->PostNotifyAll(WM_STATUS_CHANGED, 0, 0);
            if (FNominalCapSwitch == capCurrentBooster) {
                FTest->SetToLowestSensitivity();
                SetHWRanges();
            }
            CycleMeasSet().CalcOptions.cMaxFreq = FCycle.Noise.MaxFreqSaved;
            FMeasSettings.SetMaxFreqHeld(false);
            if (FMeasDev)
                FMeasDev->SetDACFrequency(FSource.ACSourceFrequency());
            SetACVoltage(FCycle.Noise.VoltageSaved, true);
            FRange.SetEnableAutoRange(FCycle.Noise.AutoRangeSave);
            FCycle.Noise.SetState(NS::nsOnlineOn);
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
    const RJXgDResults& v = FJXResults->Values;
    const double Delta = std::fabs(FSource.ACSourceFrequency() - double(v.MainsFrequency));
    if (OnNoiseCalibration() || !FMeasDev || FMeasDev->StartupState() != 0 || FSource.OpMode() != opMeasure || !FIsHVOn) {
        if (FCycle.EnableExtAveraging)
            SetEnableExtAveraging(false);
        FMain.MixedPhiSensor = false;
        FMain.MinMaxDetection = false;
        if (FCycle.Noise.State() == NS::nsOff)
            NoiseReset(NS::nsResetOnlineAuto);
        return FCycle.LastMixedResult;
    }
    if (FCycle.AutoDetectNoiseReduction) {
        TNoiseMethodInput In;
        In.Delta = Delta;
        In.NoiseFreq = v.NoiseFreq[0];
        In.MinDeltaFreq = FMain.MinDeltaFreq;
        if (FJXResults->MinMaxPhiSensor) {
            In.MinMaxCount = FJXResults->MinMaxPhiSensor->CountPhi();
            In.MinMaxMax = double(FJXResults->MinMaxPhiSensor->GetMax());
            In.MinMaxMin = double(FJXResults->MinMaxPhiSensor->GetMin());
        }
        In.VoltageWithin10 = FSource.ACVoltInRange(0.1);
        In.VoltageStabilized = ACVoltageStabilized();
        In.ExtAveraging = FCycle.EnableExtAveraging;
        In.NoSignalCx = FRange.NoSignalCx();
        In.DiscardAccuracyMsg = FCycle.DiscardAccuracyMsg;
        In.MinMaxDetection = FMain.MinMaxDetection;
        In.MixedPhiSensor = FMain.MixedPhiSensor;
        const TNoiseMethodChoice C = ChooseNoiseMethod(In);
        FMain.MinMaxDetection = C.MinMaxDetection;
        FMain.MixedPhiSensor = C.MixedPhiSensor;
        // The filter file is read only when the filter changes, not with every block.
        if (C.Filter == TNoiseFilterChoice::Filter1Hz && FMain.IIRFilter != iir_1Hz)
            SetIIRFilter(iir_1Hz);
        else if (C.Filter == TNoiseFilterChoice::Filter0_153Hz && FMain.IIRFilter != iir0_153Hz)
            SetIIRFilter(iir0_153Hz);
        if (C.PostAccuracyMessage && FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_ACCURACY_MESSAGE, 0, 0);
    }
    if (FCycle.EnableExtAveraging && FCycle.Noise.State() == NS::nsOnlineOn) {
        FCycle.Noise.SetState(NS::nsOff);
        return FCycle.LastMixedResult;
    }
    FCycle.LastMixedResult = CalcMixedData();
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
    return FCycle.LastMixedResult;
}

} // namespace jx::instrument
