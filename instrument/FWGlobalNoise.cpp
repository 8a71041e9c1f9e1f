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

void TFWGlobal::NoiseReset(TNoiseHandling::TNoiseResetMode Mode) { FNoise.Reset(Mode); }

bool TFWGlobal::CheckNoiseReduction()
{
    const bool Enabled = (FActConnection >= cnGSTA_B && MeasSet().EnableNoiseReductionGST) ||
                         (IsUSTConnection(FActConnection) && MeasSet().EnableNoiseReductionUST);
    const NS::TNoiseState S = FNoise.State();
    if (Enabled && S != NS::nsOff && FMeasDev && FMeasDev->StartupState() == 0) {
        NoiseReset(NS::nsResetOnlineAuto);
        return true;
    }
    if (S != NS::nsOff) {
        FNoise.SetState(NS::nsNoAction);
        if (FRecords.FWorking) {
            std::lock_guard<TJXResultsExt> Lock(*FRecords.FWorking);
            FRecords.FWorking->ResetAverage();
        }
    }
    return false;
}

bool TFWGlobal::NoiseCalibrationRunning() const
{
    if (FSim.Simulation() || !FMeasDev || FMeasDev->StartupState() != 0)
        return false;
    return NS::IsCalibrationState(FNoise.State());
}

void TFWGlobal::PostUserMessage(const QString& AText)
{
    // The cycle may run in the capture thread and holds the working record's lock: the box is
    // shown later by the main thread's event loop.
    jx::platform::InvokeQueued(this, [this, AText] { ShowMessage(AText); }, Qt::QueuedConnection);
}

// What the noise calibration sees of the module.
class TFWGlobal::TNoiseLink : public INoiseHost {
public:
    explicit TNoiseLink(TFWGlobal& AOwner) : G(AOwner) {}
    // While the unit starts up (its calibration check runs in the calibration mode) a noise
    // calibration would switch the source off and move the ranges under the check.
    bool Measuring() const override
    {
        return G.FSim.Simulation() || !G.FMeasDev || (G.FMeasDev->StartupState() == 0 && G.FSource.OpMode() == opMeasure);
    }
    bool AutoRange() const override { return G.FRange.EnableAutoRange(); }
    void SetAutoRange(bool Value) override { G.FRange.SetEnableAutoRange(Value); }
    bool IsHVOn() const override { return G.FIsHVOn; }
    uint32_t HVOffCount() const override { return G.FSupervision.HVOffCount(); }
    void ContinueMeasuring() override { G.FCycle.W.IsMeasuringStopped = false; }
    double SourceVoltage() const override { return G.FSource.RefACVoltage(); }
    void SilenceSource() override
    {
        if (G.FMeasDev)
            G.FMeasDev->SetDACAmplitude(0);
    }
    int32_t MaxFreq() const override { return G.MeasSet().CalcOptions.cMaxFreq; }
    void HoldMaxFreq(int32_t Value) override
    {
        G.CycleMeasSet().CalcOptions.cMaxFreq = Value;
        G.FMeasSettings.SetMaxFreqHeld(true);
    }
    void ReleaseMaxFreq(int32_t Value) override
    {
        G.CycleMeasSet().CalcOptions.cMaxFreq = Value;
        G.FMeasSettings.SetMaxFreqHeld(false);
    }
    bool BlockUsable() override { return !G.IsOverflow() && G.DataValid(); }
    void ClearNoiseFrequency() override { G.FRecords.FWorking->Values.NoiseFreq[0] = 0; }
    void RangeForDetection() override
    {
        if (G.FTest->IsLowestSensitivity())
            G.FTest->SetToHighestSensitivity();
        G.FRange.SetHWRanges();
    }
    void PostUserMessage(const QString& AText) override { G.PostUserMessage(AText); }
    bool ExtAveraging() const override { return G.FCycle.W.EnableExtAveraging; }
    void StopExtAveraging() override { G.SetEnableExtAveraging(false); }
    void SettingsChanged() override { G.SettingsChanged(false, 0); }
    bool HVOnRequested() const override { return G.FCycle.W.NoiseDoHVOn; }
    void ClearHVOnRequest() override { G.FCycle.W.NoiseDoHVOn = false; }
    void SetHVOn() override { G.SetHVOn(); }
    void NotifyStatus() override
    {
        if (G.FWinMsgList)
            G.FWinMsgList->PostNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
    bool OnCurrentBooster() const override { return G.FNominalCapSwitch == capCurrentBooster; }
    void LeastSensitiveTestRange() override
    {
        G.FTest->SetToLowestSensitivity();
        G.FRange.SetHWRanges();
    }
    void RestoreSourceFrequency() override
    {
        if (G.FMeasDev)
            G.FMeasDev->SetDACFrequency(G.FSource.ACSourceFrequency());
    }
    void SetSourceVoltage(double AValue) override { G.FSource.SetACVoltage(AValue, true); }
    void ResetAverages() override { G.ResetAverages(); }

private:
    TFWGlobal& G;
};

std::unique_ptr<INoiseHost> TFWGlobal::MakeNoiseLink()
{
    return std::make_unique<TNoiseLink>(*this);
}

bool TFWGlobal::DoNoiseReduction(TCalcSettings ACalcSettings, TUIDoubleData& AUIData)
{
    try {
        RJXgDResults& v = FRecords.FWorking->Values;
        const NS::TNoiseState State = FNoise.State();
        FCycle.W.EnableNoiseReduction = NS::IsActiveState(State);
        if (!(FCycle.W.EnableNoiseReduction && FSource.OpMode() == opMeasure))
            v.NoiseRatio[0] = 1.0;
        // The detection on this block: the noise channel stands in for the voltage channel.
        bool Detected = false, SavedNoAverage = false;
        auto Detect = [&]() -> TNoiseDetection {
            if (!AUIData.MainsData || AUIData.MainsData->NrOfValids == 0)
                return TNoiseDetection::NoSignal;
            Detected = true;
            const double f0 = double(v.Frequency);
            TDoubleData* const VoltageChannel = AUIData.UData;
            const bool SavedTestFreq = MeasSet().FreqFromTestSensor;
            SavedNoAverage = FRecords.FWorking->AvgPhiSensor->NoAverage;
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
            FRecords.FWorking->AvgPhiSensor->NoAverage = true;
            const double RefGain = ACalcSettings.RefGain;
            TCalcOptRec Opt = MeasSet().CalcOptions;
            Opt.cTestFreq = false;
            v.Frequency = 0;
            FCycle.W.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double fr = double(v.Frequency);
            CycleMeasSet().FreqFromTestSensor = true;
            Opt.cTestFreq = true;
            v.Frequency = 0;
            const bool Ok = FCycle.W.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double ft = double(v.Frequency);
            FRecords.FWorking->CalcEffVoltages(ACalcSettings, &AUIData);
            FRecords.FWorking->CalcVKDRatios();
            v.NoiseCurr[0] = v.ITestEff;
            ACalcSettings.RefGain = RefGain;
            DbgLog(3, nullptr,
                   jx::platform::Format(QStringLiteral("Noise Frequency %g/%g Hz Line: %g Hz\r\n"), {f0, ft, fr}));
            if (Ok && v.UTestSensorEff > 0 && (std::fabs(fr - ft) < 1.0 || std::fabs(fr - f0) < 1.0)) {
                CalcComponents(*FRecords.FWorking, false);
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
                return TNoiseDetection::Found;
            }
            DbgLog(3, nullptr, jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz\r\n"), {f0, ft}));
            jx::foundation::DebugStr(jx::platform::Format(QStringLiteral("No Noise detected at %g Hz  %g Hz"), {f0, ft}));
            return TNoiseDetection::NotFound;
        };
        FNoise.Step(jx::platform::GetTickCount(), Detect);
        // Averaging comes back whenever the detection ends, also when no noise was found.
        if (Detected && FNoise.State() == NS::nsRestore)
            FRecords.FWorking->AvgPhiSensor->NoAverage = SavedNoAverage;
        return true;
    } catch (...) {
        return false;
    }
}

bool TFWGlobal::DoExtendedNoiseCalibration()
{
    const RJXgDResults& v = FRecords.FWorking->Values;
    const double Delta = std::fabs(FSource.ACSourceFrequency() - double(v.MainsFrequency));
    if (OnNoiseCalibration() || !FMeasDev || FMeasDev->StartupState() != 0 || FSource.OpMode() != opMeasure || !FIsHVOn) {
        if (FCycle.W.EnableExtAveraging)
            SetEnableExtAveraging(false);
        FMain.SetMixedPhiSensor(false);
        FMain.SetMinMaxDetection(false);
        if (FNoise.State() == NS::nsOff)
            NoiseReset(NS::nsResetOnlineAuto);
        return FCycle.W.LastMixedResult;
    }
    if (FCycle.W.AutoDetectNoiseReduction) {
        TNoiseMethodInput In;
        In.Delta = Delta;
        In.NoiseFreq = v.NoiseFreq[0];
        In.MinDeltaFreq = FMain.MinDeltaFreq();
        if (FRecords.FWorking->MinMaxPhiSensor) {
            In.MinMaxCount = FRecords.FWorking->MinMaxPhiSensor->CountPhi();
            In.MinMaxMax = double(FRecords.FWorking->MinMaxPhiSensor->GetMax());
            In.MinMaxMin = double(FRecords.FWorking->MinMaxPhiSensor->GetMin());
        }
        In.VoltageWithin10 = FSource.ACVoltInRange(0.1);
        In.VoltageStabilized = FSource.ACVoltageStabilized();
        In.ExtAveraging = FCycle.W.EnableExtAveraging;
        In.NoSignalCx = FRange.NoSignalCx();
        In.DiscardAccuracyMsg = FCycle.W.DiscardAccuracyMsg;
        In.MinMaxDetection = FMain.MinMaxDetection();
        In.MixedPhiSensor = FMain.MixedPhiSensor();
        const TNoiseMethodChoice C = ChooseNoiseMethod(In);
        FMain.SetMinMaxDetection(C.MinMaxDetection);
        FMain.SetMixedPhiSensor(C.MixedPhiSensor);
        // The filter file is read only when the filter changes, not with every block.
        if (C.Filter == TNoiseFilterChoice::Filter1Hz && FMain.IIRFilter() != iir_1Hz)
            SetIIRFilter(iir_1Hz);
        else if (C.Filter == TNoiseFilterChoice::Filter0_153Hz && FMain.IIRFilter() != iir0_153Hz)
            SetIIRFilter(iir0_153Hz);
        if (C.PostAccuracyMessage && FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_ACCURACY_MESSAGE, 0, 0);
    }
    if (FCycle.W.EnableExtAveraging && FNoise.State() == NS::nsOnlineOn) {
        FNoise.SetState(NS::nsOff);
        return FCycle.W.LastMixedResult;
    }
    FCycle.W.LastMixedResult = CalcMixedData();
    if (FWinMsgList)
        FWinMsgList->PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
    return FCycle.W.LastMixedResult;
}

} // namespace jx::instrument
