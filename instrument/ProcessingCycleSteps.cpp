// The steps of one block around the result calculation: the waveform power values, the
// mixed-frequency results and the extended calculation's sweep, the power-amplifier
// supervision, and the noise handling (the calibration stepped once per block and the
// automatic choice of the measuring method).
#include "instrument/ProcessingCycle.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "foundation/WinMsgList.h"
#include "foundation/WinTools.h"
#include "instrument/CurrentSensor.h"
#include "instrument/FWMeasSettings.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MainSettings.h"
#include "instrument/MixedFreq.h"
#include "instrument/Ranging.h"
#include "instrument/ResultsRecords.h"
#include "instrument/SourceControl.h"
#include "instrument/WavePower.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "signal/RunningAverage.h"
#include "signal/UIDoubleData.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::DbgLog;
using NS = TNoiseHandling;

// ---- waveform power ------------------------------------------------------------------------

bool TProcessingCycle::CalcLamdaValues(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData)
{
    if (!DataValid() || !Recs().FWorking)
        return false;
    try {
        TWavePowerCircuit C;
        C.RN = FHost.Ref().ActShuntInCircuit();
        C.RX = FHost.Test().ActShuntInCircuit();
        C.CableN = Recs().FWorking->CalcCableParams(true, ACalcSettings);
        C.CableX = Recs().FWorking->CalcCableParams(false, ACalcSettings);
        const int Sw = ACalcSettings.CapSwitch;
        C.Cn = Sw >= 0 && Sw < jx::signal::CapSwitchCount ? ACalcSettings.RefComponent[Sw] : 0;
        C.RefCurrentPerUnit = FHost.Ref().Current(1);
        C.TestCurrentPerUnit = FHost.Test().Current(1);
        CalcLamdaSignals(*Recs().FWorking, AUIData, C);
    } catch (...) {
    }
    return false;
}

void TProcessingCycle::AddLamdaValues()
{
    if (Recs().FWorking)
        AddLamdaChannels(*Recs().FWorking, FCycle.W.LamdaChannels, FHost.ADCFullScale());
}

// ---- mixed-frequency results ---------------------------------------------------------------

bool TProcessingCycle::CalcMixedData()
{
    RJXgDResults& v = Recs().FWorking->Values;
    const double MixedFrequency = MeasDev() ? MeasDev()->DACFrequency() : FHost.Source().ACSourceFrequency();
    double Phase = 0, Dev = 0;
    bool Ok = false;
    // The mixed test voltage is this block's: a block whose mixed calculation gives none
    // (no reference signal, too few blocks, a gap) must not take one formed long before, at
    // another set-point or range (the result calculation would make a test current of it).
    Recs().FWorking->MixedUEffTest = 0;
    try {
        Ok = Recs().FWorking->CalcMixedPhaseShift(FHost.MeasSet().CalcSettings, MixedFrequency, FHost.UIData(), TExtCalcSweep::WindowBlocks, Phase, Dev, false);
    } catch (...) {
        Ok = false;
    }
    bool Applied = false;
    if (Ok) {
        const double k = std::fabs(FHost.MeasSet().CalFrequency) > 1e-12 ? double(v.Frequency) / FHost.MeasSet().CalFrequency : 0;
        if ((MeasDev() ? MeasDev()->OpMode() : FHost.Source().OpMode()) == opMeasure)
            FCycle.W.PhaseShiftCorrection = k * (FHost.Ref().ShuntPhaseShift() + FHost.Ref().GainPhaseShift()) -
                                        k * (FHost.Test().ShuntPhaseShift() + FHost.Test().GainPhaseShift());
        else
            FCycle.W.PhaseShiftCorrection = k * FHost.Ref().GainPhaseShift() - k * FHost.Test().GainPhaseShift();
        // The mixed phase is reference minus test, like the phase sensor, and takes the same
        // instrument correction, so both methods give the same sign of the loss angle.
        v.MixedPhiSensor = double(Recs().FWorking->AvgMixedPhiSensor->AddVal(Phase + FCycle.W.PhaseShiftCorrection));
        if (FCycle.W.ExtCalc) {
            if (FHost.Main().FrequencyVariation() && !FCycle.W.IsMeasuringStopped && !FHost.ExternalACSource() &&
                ((FHost.IsHVOn() && FCycle.W.EnableExtAveraging) || FHost.Source().OpMode() != opMeasure))
                FHost.SweepBlockStep(*Recs().FWorking);
            else {
                if (!FHost.IsHVOn())
                    FCycle.W.ExtCalc->Hide();
                FHost.SweepCheckRestart();
            }
        }
        if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && FCycle.W.ExtCalc->Ready()) {
            std::lock_guard<TJXResultsExt> Lock(*Recs().FMixed);
            // The temperature correction is the operator's setting, not a result of the sweep:
            // it stays in the mixed-frequency record and so in the working record below.
            Recs().FMixed->SetValues(std::numeric_limits<double>::quiet_NaN());
            Recs().FMixed->Values.TemperatureCorrection = v.TemperatureCorrection;
            Recs().FMixed->Values.URefSensorEff1st = FCycle.W.ExtCalc->MeanRefVoltage();
            Recs().FMixed->Values.UTestSensorEff1st = FCycle.W.ExtCalc->MeanTestVoltage();
            // The result calculation takes the test voltage of a mixed record from its
            // MixedUEffTest: for this record that is the sweep's mean test voltage.
            Recs().FMixed->MixedUEffTest = FCycle.W.ExtCalc->MeanTestVoltage();
            Recs().FMixed->Values.Frequency = FHost.Source().ACSourceFrequency();
            CalcComponents(*Recs().FMixed, true);
            v = Recs().FMixed->Values;
            Applied = true;
            MarkMixedRecord();
        }
        FHost.PostNotifyAll(WM_MIXED_DATA, 0, 0);
    } else {
        Recs().FWorking->AvgMixedPhiSensor->Clear(0, 0);
        // A change of state restarts the sweep also while the window refills after it (until then
        // its accuracy and result would still be those of the state before). A block without a
        // mixed result carries nothing of the sweep's: it must not take the place of the sweeps'
        // result in the mixed-frequency record.
        if (FCycle.W.ExtCalc) {
            FHost.SweepCheckRestart();
            FCycle.W.ExtCalc->NoMixedResult();
        }
    }
    if (!Applied) {
        std::lock_guard<TJXResultsExt> Lock(*Recs().FMixed);
        // Until the sweep has a result the mixed-frequency record has none either: not the
        // result of a sweep at an earlier set-point.
        if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && !FCycle.W.ExtCalc->HasResult()) {
            Recs().FMixed->SetValues(std::numeric_limits<double>::quiet_NaN());
            Recs().FMixed->Values.TemperatureCorrection = v.TemperatureCorrection;
        }
        RJXgDResults& m = Recs().FMixed->Values;
        m.UEff = v.UEff;
        m.MixedPhiSensor = v.MixedPhiSensor;
        m.PhiSensor = v.PhiSensor;
        m.IRefEff = v.IRefEff;
        m.MainsFrequency = v.MainsFrequency;
        m.NoiseCurr[0] = v.NoiseCurr[0];
        m.NoiseFreq[0] = v.NoiseFreq[0];
        m.Frequency = FHost.Source().ACSourceFrequency();
        MarkMixedRecord();
    }
    return true;
}

void TProcessingCycle::MarkMixedRecord()
{
    // The mixed-frequency record is as much a measurement as the block it was made from.
    Recs().FMixed->MeasState = Recs().FWorking->MeasState;
    Recs().FMixed->MeasEpoch = Recs().FWorking->MeasEpoch;
    Recs().FMixed->MeasReplay = Recs().FWorking->MeasReplay;
    Recs().FMixed->MeasAccurate = Recs().FWorking->MeasAccurate;
    FCycle.W.MixedWritten = true;
}

// ---- power-amplifier supervision -----------------------------------------------------------

void TProcessingCycle::DoPowerAmpSuperVision()
{
    FCycle.W.PwrAmp.Error = FCycle.W.PwrAmpSuperVisionError;
    FCycle.W.PwrAmp.OnDuration = FCycle.W.PwrAmpOnDuration;
    FCycle.W.PwrAmp.OffDuration = FHost.MeasSet().PwrAmpOffDuration;
    FCycle.W.PwrAmp.LastOnTime = FCycle.W.PwrAmpLastOnTime;
    FCycle.W.PwrAmp.OnSetError = [this](TPwrAmpErrorStates V) { FHost.SetPwrAmpSuperVisionError(V); };
    FCycle.W.PwrAmp.OnSetMaxACVoltage = [this](double V) { FHost.Source().SetMaxACVoltage(V); };
    FCycle.W.PwrAmp.OnSetHVOff = [this] { FHost.SetHVOff(); };
    FCycle.W.PwrAmp.OnPostAll = [this](uint32_t Msg) {
        FHost.PostNotifyAll(Msg, 0, 0);
    };

    TPwrAmpBlock B;
    B.HVOn = FHost.IsHVOn();
    B.Valid = DataValid();
    B.Enabled = FHost.MeasSet().EnablePwrAmpSuperVision;
    B.ExternalACSource = FHost.ExternalACSource();
    B.MeasureOrSimulation = FHost.Source().OpMode() == opMeasure || FHost.Simulation();
    B.ResonatingInductance = FHost.Source().ResonatingInductanceEnabled();
    B.ExpertMode = FHost.Main().UserMode() == usrExpert;
    B.CurrentBooster = FHost.NominalCapSwitch() == jx::signal::capCurrentBooster;
    B.SourceFrequency = FHost.Source().ACSourceFrequency();
    B.ApparentPower = Recs().FWorking->Values.ApparentPower;
    B.ITestEff = Recs().FWorking->Values.ITestEff;
    B.AmpCurrentEff = Recs().FWorking->Values.AmpCurrentEff;
    FCycle.W.PwrAmp.DoPowerAmpSuperVision(B);

    FCycle.W.PwrAmpOnDuration = FCycle.W.PwrAmp.OnDuration;
    FCycle.W.PwrAmpLastOnTime = FCycle.W.PwrAmp.LastOnTime;
}

// ---- noise handling ------------------------------------------------------------------------

bool TProcessingCycle::CheckNoiseReduction()
{
    const bool Enabled = (FHost.ActConnection() >= cnGSTA_B && FHost.MeasSet().EnableNoiseReductionGST) ||
                         (FHost.IsUSTConnection(FHost.ActConnection()) && FHost.MeasSet().EnableNoiseReductionUST);
    const NS::TNoiseState S = FHost.Noise().State();
    if (Enabled && S != NS::nsOff && MeasDev() && MeasDev()->StartupState() == 0) {
        FHost.Noise().Reset(NS::nsResetOnlineAuto);
        return true;
    }
    if (S != NS::nsOff) {
        FHost.Noise().SetState(NS::nsNoAction);
        if (Recs().FWorking) {
            std::lock_guard<TJXResultsExt> Lock(*Recs().FWorking);
            Recs().FWorking->ResetAverage();
        }
    }
    return false;
}

bool TProcessingCycle::DoNoiseReduction(TCalcSettings ACalcSettings, TUIDoubleData& AUIData)
{
    try {
        RJXgDResults& v = Recs().FWorking->Values;
        const NS::TNoiseState State = FHost.Noise().State();
        FCycle.W.EnableNoiseReduction = NS::IsActiveState(State);
        if (!(FCycle.W.EnableNoiseReduction && FHost.Source().OpMode() == opMeasure))
            v.NoiseRatio[0] = 1.0;
        // The detection on this block: the noise channel stands in for the voltage channel.
        bool Detected = false, SavedNoAverage = false;
        auto Detect = [&]() -> TNoiseDetection {
            if (!AUIData.MainsData || AUIData.MainsData->NrOfValids == 0)
                return TNoiseDetection::NoSignal;
            Detected = true;
            const double f0 = double(v.Frequency);
            TDoubleData* const VoltageChannel = AUIData.UData;
            const bool SavedTestFreq = FHost.MeasSet().FreqFromTestSensor;
            SavedNoAverage = Recs().FWorking->AvgPhiSensor->NoAverage;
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
            } Restore{AUIData, VoltageChannel, FHost.CycleMeasSet().FreqFromTestSensor, SavedTestFreq};
            AUIData.UData = AUIData.MainsData;
            AUIData.MainsData->XOffset = 0;
            if (AUIData.IData)
                AUIData.IData->XOffset = 0;
            FHost.CycleMeasSet().FreqFromTestSensor = false;
            Recs().FWorking->AvgPhiSensor->NoAverage = true;
            const double RefGain = ACalcSettings.RefGain;
            TCalcOptRec Opt = FHost.MeasSet().CalcOptions;
            Opt.cTestFreq = false;
            v.Frequency = 0;
            FCycle.W.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double fr = double(v.Frequency);
            FHost.CycleMeasSet().FreqFromTestSensor = true;
            Opt.cTestFreq = true;
            v.Frequency = 0;
            const bool Ok = FCycle.W.JXgDCalc->DCalcPhase(&AUIData, ACalcSettings, Opt, 0, v);
            const double ft = double(v.Frequency);
            Recs().FWorking->CalcEffVoltages(ACalcSettings, &AUIData);
            Recs().FWorking->CalcVKDRatios();
            v.NoiseCurr[0] = v.ITestEff;
            ACalcSettings.RefGain = RefGain;
            DbgLog(3, nullptr,
                   jx::platform::Format(QStringLiteral("Noise Frequency %g/%g Hz Line: %g Hz\r\n"), {f0, ft, fr}));
            if (Ok && v.UTestSensorEff > 0 && (std::fabs(fr - ft) < 1.0 || std::fabs(fr - f0) < 1.0)) {
                CalcComponents(*Recs().FWorking, false);
                const double RefG = FHost.Ref().TotalGainCorr(), TestG = FHost.Test().TotalGainCorr();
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
        FHost.Noise().Step(jx::platform::GetTickCount(), Detect);
        // Averaging comes back whenever the detection ends, also when no noise was found.
        if (Detected && FHost.Noise().State() == NS::nsRestore)
            Recs().FWorking->AvgPhiSensor->NoAverage = SavedNoAverage;
        return true;
    } catch (...) {
        return false;
    }
}

bool TProcessingCycle::DoExtendedNoiseCalibration()
{
    const RJXgDResults& v = Recs().FWorking->Values;
    const double Delta = std::fabs(FHost.Source().ACSourceFrequency() - double(v.MainsFrequency));
    if (FHost.OnNoiseCalibration() || !MeasDev() || MeasDev()->StartupState() != 0 || FHost.Source().OpMode() != opMeasure || !FHost.IsHVOn()) {
        if (FCycle.W.EnableExtAveraging)
            FHost.SetEnableExtAveraging(false);
        FHost.Main().SetMixedPhiSensor(false);
        FHost.Main().SetMinMaxDetection(false);
        if (FHost.Noise().State() == NS::nsOff)
            FHost.Noise().Reset(NS::nsResetOnlineAuto);
        return FCycle.W.LastMixedResult;
    }
    if (FCycle.W.AutoDetectNoiseReduction) {
        TNoiseMethodInput In;
        In.Delta = Delta;
        In.NoiseFreq = v.NoiseFreq[0];
        In.MinDeltaFreq = FHost.Main().MinDeltaFreq();
        if (Recs().FWorking->MinMaxPhiSensor) {
            In.MinMaxCount = Recs().FWorking->MinMaxPhiSensor->CountPhi();
            In.MinMaxMax = double(Recs().FWorking->MinMaxPhiSensor->GetMax());
            In.MinMaxMin = double(Recs().FWorking->MinMaxPhiSensor->GetMin());
        }
        In.VoltageWithin10 = FHost.Source().ACVoltInRange(0.1);
        In.VoltageStabilized = FHost.Source().ACVoltageStabilized();
        In.ExtAveraging = FCycle.W.EnableExtAveraging;
        In.NoSignalCx = FHost.Range().NoSignalCx();
        In.DiscardAccuracyMsg = FCycle.W.DiscardAccuracyMsg;
        In.MinMaxDetection = FHost.Main().MinMaxDetection();
        In.MixedPhiSensor = FHost.Main().MixedPhiSensor();
        const TNoiseMethodChoice C = ChooseNoiseMethod(In);
        FHost.Main().SetMinMaxDetection(C.MinMaxDetection);
        FHost.Main().SetMixedPhiSensor(C.MixedPhiSensor);
        // The filter file is read only when the filter changes, not with every block.
        if (C.Filter == TNoiseFilterChoice::Filter1Hz && FHost.Main().IIRFilter() != iir_1Hz)
            FHost.SetIIRFilter(iir_1Hz);
        else if (C.Filter == TNoiseFilterChoice::Filter0_153Hz && FHost.Main().IIRFilter() != iir0_153Hz)
            FHost.SetIIRFilter(iir0_153Hz);
        if (C.PostAccuracyMessage)
            FHost.PostNotifyAll(WM_ACCURACY_MESSAGE, 0, 0);
    }
    if (FCycle.W.EnableExtAveraging && FHost.Noise().State() == NS::nsOnlineOn) {
        FHost.Noise().SetState(NS::nsOff);
        return FCycle.W.LastMixedResult;
    }
    FCycle.W.LastMixedResult = CalcMixedData();
    FHost.PostNotifyAll(WM_ALARMS_CHANGED, 0, 0);
    return FCycle.W.LastMixedResult;
}

} // namespace jx::instrument
