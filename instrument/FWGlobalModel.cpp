// Command line and model detection of the instrument data module (the identity itself is the
// configuration's, InstrumentConfig.cpp).
#include "instrument/FWGlobal.h"

namespace jx::instrument {

void TFWGlobal::DetectCmdLineParams()
{
    SetUserMode(usrNormal);
    FConfig.ReadArguments();
    FIsZavra = FConfig.IsZavraModel();
    FIs6125 = FConfig.Is6125Model();
    FIs6105 = FConfig.Is6105Model();
    FIs6085 = FConfig.Is6085Model();
}

void TFWGlobal::DetectSWVersion(bool WithName)
{
    FConfig.DetectSWVersion(WithName);
}

bool TFWGlobal::DetectModel()
{
    FConfig.DetectModel(FMain.JXModelList());
    if (FSim.Simulation()) {
        if (FSimTimer && FMain.Options().StartTimers)
            FSimTimer->start();
        FRange.SetEnableAutoRange(true);
    }
    FIsZavra = FConfig.IsZavraModel();
    FIsOilTester = FConfig.IsOilTesterModel();
    FSource.SetMaxSystemACVoltage(FSource.GetMaxSystemACVoltage());
    return true;
}

} // namespace jx::instrument
