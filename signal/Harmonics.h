#pragma once
// Harmonic analysis over a whole number of periods of the fundamental.
#include <cstdint>

#include "signal/DoubleData.h"

namespace jx::signal {

// Amplitudes and phases (rad) of the harmonics first..last (step) of the fundamental F over
// P periods, starting after AStartOffset samples. Index h stands for h * F / P.
bool CalcHarmonics(int32_t AFirst, int32_t ALast, int32_t AStep, double F, int32_t APeriods, int32_t AStartOffset,
                   const TDoubleData* ASignal, TDoubleData* AAmplitudes, TDoubleData* APhases);

} // namespace jx::signal
