// Waveform power values of the data module: circuit values from the range models, the cable
// models and the selected standard capacitor.
#include "instrument/FWGlobal.h"

namespace jx::instrument {

bool TFWGlobal::CalcLamdaValues(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData)
{
    if (!DataValid() || !FRecords.FWorking)
        return false;
    try {
        TWavePowerCircuit C;
        C.RN = FRef->ActShuntInCircuit();
        C.RX = FTest->ActShuntInCircuit();
        C.CableN = FRecords.FWorking->CalcCableParams(true, ACalcSettings);
        C.CableX = FRecords.FWorking->CalcCableParams(false, ACalcSettings);
        const int Sw = ACalcSettings.CapSwitch;
        C.Cn = Sw >= 0 && Sw < jx::signal::CapSwitchCount ? ACalcSettings.RefComponent[Sw] : 0;
        C.RefCurrentPerUnit = FRef->Current(1);
        C.TestCurrentPerUnit = FTest->Current(1);
        CalcLamdaSignals(*FRecords.FWorking, AUIData, C);
    } catch (...) {
    }
    return false;
}

void TFWGlobal::AddLamdaValues()
{
    if (FRecords.FWorking)
        AddLamdaChannels(*FRecords.FWorking, FCycle.W.LamdaChannels, ADCFullScale());
}

} // namespace jx::instrument
