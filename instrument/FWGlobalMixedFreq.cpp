// Mixed-frequency results of the data module: the mixed phase of every block, the
// mixed-frequency record and the extended calculation's sweep.
#include "instrument/FWGlobal.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace jx::instrument {

using namespace jx::signal;

bool TFWGlobal::CalcMixedData()
{
    RJXgDResults& v = JXResults->Values;
    const double MixedFrequency = Device ? Device->DACFrequency() : ACSourceFrequency.load();
    double Phase = 0, Dev = 0;
    bool Ok = false;
    try {
        Ok = JXResults->CalcMixedPhaseShift(MeasSet().CalcSettings, MixedFrequency, UIData.get(), 15, Phase, Dev, false);
    } catch (...) {
        Ok = false;
    }
    bool Applied = false;
    if (Ok) {
        const double k = std::fabs(MeasSet().CalFrequency) > 1e-12 ? double(v.Frequency) / MeasSet().CalFrequency : 0;
        if ((Device ? Device->OpMode() : FOpMode.load()) == opMeasure)
            PhaseShiftCorrection = k * (Ref->ShuntPhaseShift() + Ref->GainPhaseShift()) -
                                        k * (Test->ShuntPhaseShift() + Test->GainPhaseShift());
        else
            PhaseShiftCorrection = k * Ref->GainPhaseShift() - k * Test->GainPhaseShift();
        // The mixed phase is reference minus test, like the phase sensor, and takes the same
        // instrument correction, so both methods give the same sign of the loss angle.
        v.MixedPhiSensor = double(JXResults->AvgMixedPhiSensor->AddVal(Phase + PhaseShiftCorrection));
        if (ExtCalc) {
            if (FrequencyVariation && !IsMeasuringStopped && !ExternalACSource &&
                ((IsHVOn && EnableExtAveraging) || FOpMode != opMeasure))
                ExtCalc->BlockStep(*this);
            else {
                if (!IsHVOn)
                    ExtCalc->Hide();
                ExtCalc->CheckRestart(*this);
            }
        }
        if (EnableExtAveraging && ExtCalc && ExtCalc->Ready()) {
            std::lock_guard<TJXResultsExt> Lock(*MixedResults);
            MixedResults->SetValues(std::numeric_limits<double>::quiet_NaN());
            MixedResults->Values.URefSensorEff1st = ExtCalc->MeanRefVoltage();
            MixedResults->Values.UTestSensorEff1st = ExtCalc->MeanTestVoltage();
            // The result calculation takes the test voltage of a mixed record from its
            // MixedUEffTest: for this record that is the sweep's mean test voltage.
            MixedResults->MixedUEffTest = ExtCalc->MeanTestVoltage();
            MixedResults->Values.Frequency = ACSourceFrequency;
            CalcComponents(*MixedResults, true);
            v = MixedResults->Values;
            Applied = true;
        }
        if (WinMsgList)
            WinMsgList->PostNotifyAll(WM_MIXED_DATA, 0, 0);
    } else
        JXResults->AvgMixedPhiSensor->Clear(0, 0);
    if (!Applied) {
        std::lock_guard<TJXResultsExt> Lock(*MixedResults);
        RJXgDResults& m = MixedResults->Values;
        m.UEff = v.UEff;
        m.MixedPhiSensor = v.MixedPhiSensor;
        m.PhiSensor = v.PhiSensor;
        m.IRefEff = v.IRefEff;
        m.MainsFrequency = v.MainsFrequency;
        m.NoiseCurr[0] = v.NoiseCurr[0];
        m.NoiseFreq[0] = v.NoiseFreq[0];
        m.Frequency = ACSourceFrequency;
    }
    return true;
}

void TFWGlobal::SetEnableExtAveraging(bool Value)
{
    const bool Differs = Value != EnableExtAveraging;
    if (ExtCalc && Differs) {
        EnableExtAveraging = Value;
        if (Value && FrequencyVariation) {
            if (IIRFilter != iir_1Hz)
                SetIIRFilter(iir_1Hz);
            {
                std::lock_guard<TJXResultsExt> Lock(*MixedResults);
                MixedResults->SetValues(std::numeric_limits<double>::quiet_NaN());
                MixedResults->Values.Frequency = ACSourceFrequency;
            }
            ExtCalc->Show(*this);
        } else {
            if (IIRFilter != iir0_153Hz)
                SetIIRFilter(iir0_153Hz);
            IsAutoVoltageActive = true;
            ExtCalc->Hide();
            EnableAutoRange = true;
            if (Noise.State() == TNoiseHandling::nsOff)
                NoiseReset(TNoiseHandling::nsResetOnlineAuto);
        }
        if (FrequencyVariation && !EnableExtAveraging && Device)
            Device->SetDACFrequency(ACSourceFrequency);
    }
    if (Differs)
        ResetAverages();
}

} // namespace jx::instrument
