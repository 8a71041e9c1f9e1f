// The extended calculation's switch of the data module: the filter, the sweep's window and the
// mixed-frequency record follow it.
#include "instrument/FWGlobal.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/MixedFreq.h"

#include <limits>
#include <mutex>

namespace jx::instrument {

using namespace jx::signal;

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
