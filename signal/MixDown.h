#pragma once
// Quadrature mixing of a signal down to zero frequency and decimation of the mixed data.
#include <cstdint>

#include "signal/DoubleData.h"

namespace jx::signal {

bool MixDown(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut, double fs, double f);
bool MixDownContinuous(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut,
                       double& APhaseCounter, double fs, double f);
bool DecimateData(const TDoubleData* ASignal, int32_t m, TDoubleData* ADest);

} // namespace jx::signal
