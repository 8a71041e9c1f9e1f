#include "instrument/CalibrationRunDevices.h"

#include "platform/GpibBoard.h"

#include <mutex>

namespace jx::instrument {

jx::signal::RJXgDResults TFWCalibRunUnit::Values() const { return FW.ReaderValues(); }

void TFWCalibRunUnit::AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const
{
    std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
    if (FW.JXResults()->AvgTg)
        for (auto* A : ATo)
            A->Assign(*FW.JXResults()->AvgTg);
}

int TFWCalibRunUnit::TgAverageDepth() const
{
    std::lock_guard<jx::signal::TJXResultsExt> L(*FW.JXResults());
    return FW.JXResults()->AvgTg ? FW.JXResults()->AvgTg->NrOfAverage() : 1;
}

bool TDatronCalibrator::Present() { return jx::platform::GpibBoard().BoardPresent() && D.GetActive(); }

} // namespace jx::instrument
