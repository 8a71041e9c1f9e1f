#pragma once
// Small arithmetic on samples: the mean over an index range and the floating-point modulo.
#include <cstdint>

#include "signal/DoubleData.h"

namespace jx::signal {

// Sum over the clipped range divided by the requested span; 0 for an empty span.
double MeanOfRange(const TDoubleData& ASignal, int32_t AFirst, int32_t ALast);
// b - a * trunc(b / a); b itself when a is 0.
double FloatMod(double a, double b);

} // namespace jx::signal
