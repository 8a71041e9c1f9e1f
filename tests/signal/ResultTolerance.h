#pragma once
// The tolerance the calculation's results keep against values taken with other orders of the
// same operations (the frequency estimate's half-size transform, the windowed DFT's
// double-double sums): far below what a measurement resolves, and stated by what each value
// is, not by its digits alone, since the ratios of small phasor parts are ill-conditioned.
#include <cmath>

namespace jx::signal::test {

constexpr double cResultTolerance = 1e-12;

// Frequency, voltage, current, capacitance: relative.
inline bool NearRelative(double AGot, double AExpected)
{
    return std::fabs(AGot - AExpected) <= cResultTolerance * std::fabs(AExpected);
}

// A phase (rad): absolute.
inline bool NearPhase(double AGot, double AExpected)
{
    return std::fabs(AGot - AExpected) <= cResultTolerance;
}

// tan delta: the loss angle within the phase's tolerance, so tan delta within
// 1e-12 (1 + tan^2 delta) (1e-12 for the small values of a measurement, more near 90 degrees).
inline bool NearTgDelta(double AGot, double AExpected)
{
    return std::fabs(AGot - AExpected) <= cResultTolerance * (1 + AExpected * AExpected);
}

// A part of a phasor: within the tolerance of the phasor's magnitude.
inline bool NearPhasorPart(double AGot, double AExpected, double AMagnitude)
{
    return std::fabs(AGot - AExpected) <= cResultTolerance * AMagnitude;
}

} // namespace jx::signal::test
