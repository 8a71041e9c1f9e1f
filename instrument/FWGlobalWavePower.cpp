// Waveform power values of the data module: circuit values from the range models, the cable
// models and the selected standard capacitor.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

bool TFWGlobal::CalcLamdaValues(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData)
{
    if (!DataValid() || !JXResults)
        return false;
    try {
        TWavePowerCircuit C;
        C.RN = Ref->ActShuntInCircuit();
        C.RX = Test->ActShuntInCircuit();
        C.CableN = JXResults->CalcCableParams(true, ACalcSettings);
        C.CableX = JXResults->CalcCableParams(false, ACalcSettings);
        const int Sw = ACalcSettings.CapSwitch;
        C.Cn = Sw >= 0 && Sw < jx::signal::CapSwitchCount ? ACalcSettings.RefComponent[Sw] : 0;
        C.RefCurrentPerUnit = Ref->Current(1);
        C.TestCurrentPerUnit = Test->Current(1);
        CalcLamdaSignals(*JXResults, AUIData, C);
    } catch (...) {
    }
    return false;
}

void TFWGlobal::AddLamdaValues()
{
    if (JXResults)
        AddLamdaChannels(*JXResults, LamdaChannels, ADCFullScale());
}

} // namespace jx::instrument
