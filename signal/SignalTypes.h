#pragma once
// Basic numeric types shared by the signal library and its callers.
#include <cstdint>
#include <vector>

namespace jx::signal {

// Extended precision of the measurement calculations (x87 80-bit on this platform).
using TExtended = long double;

// Dynamic array of dynamic arrays of Double (filter coefficients, filter states).
using TDoubleMatrix = std::vector<std::vector<double>>;

// Dynamic array of extended values.
using TExtendedArray = std::vector<TExtended>;

} // namespace jx::signal
