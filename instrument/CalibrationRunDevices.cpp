/*
 * Fetches result records and average settings from the instrument's records, and answers whether
 * the calibrator can be used.
 */
#include "instrument/CalibrationRunDevices.h"

#include "platform/GpibBoard.h"
#include "instrument/JX61xxDevices.h"

#include <mutex>

namespace jx::instrument {

jx::signal::RJXgDResults TFWCalibRunUnit::Values() const { return FW.Records().ReaderValues(); }

void TFWCalibRunUnit::AssignTgAverage(std::initializer_list<jx::signal::TRunningAverage*> ATo) const
{
    FW.Records().AssignTgAverage(ATo);
}

int TFWCalibRunUnit::TgAverageDepth() const { return FW.Records().TgAverageDepth(); }

// Without a board the test stops there and the driver is not asked.
bool TDatronCalibrator::Present() { return jx::platform::GpibBoard().BoardPresent() && D.GetActive(); }

} // namespace jx::instrument
