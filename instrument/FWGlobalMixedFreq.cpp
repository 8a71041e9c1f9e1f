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
    RJXgDResults& v = FRecords.FWorking->Values;
    const double MixedFrequency = FMeasDev ? FMeasDev->DACFrequency() : FSource.ACSourceFrequency();
    double Phase = 0, Dev = 0;
    bool Ok = false;
    // The mixed test voltage is this block's: a block whose mixed calculation gives none
    // (no reference signal, too few blocks, a gap) must not take one formed long before, at
    // another set-point or range (the result calculation would make a test current of it).
    FRecords.FWorking->MixedUEffTest = 0;
    try {
        Ok = FRecords.FWorking->CalcMixedPhaseShift(MeasSet().CalcSettings, MixedFrequency, FUIData.get(), 15, Phase, Dev, false);
    } catch (...) {
        Ok = false;
    }
    bool Applied = false;
    if (Ok) {
        const double k = std::fabs(MeasSet().CalFrequency) > 1e-12 ? double(v.Frequency) / MeasSet().CalFrequency : 0;
        if ((FMeasDev ? FMeasDev->OpMode() : FSource.OpMode()) == opMeasure)
            FCycle.W.PhaseShiftCorrection = k * (FRef->ShuntPhaseShift() + FRef->GainPhaseShift()) -
                                        k * (FTest->ShuntPhaseShift() + FTest->GainPhaseShift());
        else
            FCycle.W.PhaseShiftCorrection = k * FRef->GainPhaseShift() - k * FTest->GainPhaseShift();
        // The mixed phase is reference minus test, like the phase sensor, and takes the same
        // instrument correction, so both methods give the same sign of the loss angle.
        v.MixedPhiSensor = double(FRecords.FWorking->AvgMixedPhiSensor->AddVal(Phase + FCycle.W.PhaseShiftCorrection));
        if (FCycle.W.ExtCalc) {
            if (FMain.FrequencyVariation() && !FCycle.W.IsMeasuringStopped && !FExternalACSource &&
                ((FIsHVOn && FCycle.W.EnableExtAveraging) || FSource.OpMode() != opMeasure))
                FCycle.W.ExtCalc->BlockStep(*this, *FRecords.FWorking);
            else {
                if (!FIsHVOn)
                    FCycle.W.ExtCalc->Hide();
                FCycle.W.ExtCalc->CheckRestart(*this);
            }
        }
        if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && FCycle.W.ExtCalc->Ready()) {
            std::lock_guard<TJXResultsExt> Lock(*FRecords.FMixed);
            FRecords.FMixed->SetValues(std::numeric_limits<double>::quiet_NaN());
            FRecords.FMixed->Values.URefSensorEff1st = FCycle.W.ExtCalc->MeanRefVoltage();
            FRecords.FMixed->Values.UTestSensorEff1st = FCycle.W.ExtCalc->MeanTestVoltage();
            // The result calculation takes the test voltage of a mixed record from its
            // MixedUEffTest: for this record that is the sweep's mean test voltage.
            FRecords.FMixed->MixedUEffTest = FCycle.W.ExtCalc->MeanTestVoltage();
            FRecords.FMixed->Values.Frequency = FSource.ACSourceFrequency();
            CalcComponents(*FRecords.FMixed, true);
            v = FRecords.FMixed->Values;
            Applied = true;
            MarkMixedRecord();
        }
        if (FWinMsgList)
            FWinMsgList->PostNotifyAll(WM_MIXED_DATA, 0, 0);
    } else
        FRecords.FWorking->AvgMixedPhiSensor->Clear(0, 0);
    if (!Applied) {
        std::lock_guard<TJXResultsExt> Lock(*FRecords.FMixed);
        // Until the sweep has a result the mixed-frequency record has none either: not the
        // result of a sweep at an earlier set-point.
        if (FCycle.W.EnableExtAveraging && FCycle.W.ExtCalc && !FCycle.W.ExtCalc->HasResult())
            FRecords.FMixed->SetValues(std::numeric_limits<double>::quiet_NaN());
        RJXgDResults& m = FRecords.FMixed->Values;
        m.UEff = v.UEff;
        m.MixedPhiSensor = v.MixedPhiSensor;
        m.PhiSensor = v.PhiSensor;
        m.IRefEff = v.IRefEff;
        m.MainsFrequency = v.MainsFrequency;
        m.NoiseCurr[0] = v.NoiseCurr[0];
        m.NoiseFreq[0] = v.NoiseFreq[0];
        m.Frequency = FSource.ACSourceFrequency();
        MarkMixedRecord();
    }
    return true;
}

void TFWGlobal::MarkMixedRecord()
{
    // The mixed-frequency record is as much a measurement as the block it was made from.
    FRecords.FMixed->MeasState = FRecords.FWorking->MeasState;
    FRecords.FMixed->MeasEpoch = FRecords.FWorking->MeasEpoch;
    FRecords.FMixed->MeasReplay = FRecords.FWorking->MeasReplay;
    FRecords.FMixed->MeasAccurate = FRecords.FWorking->MeasAccurate;
    FCycle.W.MixedWritten = true;
}

void TFWGlobal::SetEnableExtAveraging(bool Value)
{
    const bool Differs = Value != FCycle.W.EnableExtAveraging;
    if (FCycle.W.ExtCalc && Differs) {
        FCycle.W.EnableExtAveraging = Value;
        if (Value && FMain.FrequencyVariation()) {
            if (FMain.IIRFilter() != iir_1Hz)
                SetIIRFilter(iir_1Hz);
            {
                std::lock_guard<TJXResultsExt> Lock(*FRecords.FMixed);
                FRecords.FMixed->SetValues(std::numeric_limits<double>::quiet_NaN());
                FRecords.FMixed->Values.Frequency = FSource.ACSourceFrequency();
            }
            FCycle.W.ExtCalc->Show(*this, *FRecords.FWorking);
        } else {
            if (FMain.IIRFilter() != iir0_153Hz)
                SetIIRFilter(iir0_153Hz);
            FSource.SetIsAutoVoltageActive(true);
            FCycle.W.ExtCalc->Hide();
            FRange.SetEnableAutoRange(true);
            if (FNoise.State() == TNoiseHandling::nsOff)
                NoiseReset(TNoiseHandling::nsResetOnlineAuto);
        }
        if (FMain.FrequencyVariation() && !FCycle.W.EnableExtAveraging && FMeasDev)
            FMeasDev->SetDACFrequency(FSource.ACSourceFrequency());
    }
    // Another method is another measurement: what was measured before the switch is no
    // value of the new one (the reader copy still holds the blocks from before).
    if (Differs) {
        NoteMeasChange();
        ResetAverages();
    }
}

} // namespace jx::instrument
