#include "app/JXSimGpib.h"

#include "instrument/FWGlobal.h"

namespace jx::app {

TJXSimGpib::TJXSimGpib(jx::instrument::TFWGlobal& AFW) : FW(AFW)
{
    Board.AddDevice(DatronAddress, &Datron);
    FOld = jx::platform::SetGpibBoard(&Board);
    FW.Sim().SetExternCurrent([this](double& I, double& F) { return DrivenCurrent(Datron, I, F); });
}

TJXSimGpib::~TJXSimGpib()
{
    FW.Sim().SetExternCurrent(nullptr);
    jx::platform::SetGpibBoard(FOld);
}

bool TJXSimGpib::DrivenCurrent(const jx::platform::TSimDatron4700& D, double& ACurrent, double& AFrequency)
{
    if (D.Mode() == jx::platform::sdAbsent || !D.OutputOn() || D.Function() != jx::platform::TSimDatron4700::fnACCurrent)
        return false;
    ACurrent = D.ACCurrentOut();
    AFrequency = D.Frequency();
    return true;
}

} // namespace jx::app
