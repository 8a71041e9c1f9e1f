#pragma once
// The windowed DFT over an exact, fractional window length and the window weight tables it
// fills from the registered weight functions.
#include <cstdint>

#include "signal/DoubleData.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

// Weight of position ii in a window starting at iStart that is mm samples long.
using TWindowWeightFunc = TExtended (*)(double ii, double iStart, double mm);
// A weight function's weights of samples AFirst .. AFirst + ACount - 1 of a window from iStart
// that is mm long: AOut[j] = double(weight(iStart + AFirst + j, iStart, mm)) to within a few
// units in the 14th digit (a table may turn its values by a fixed step within runs of 64
// samples rather than evaluate each). For ranges that start at multiples of 64 a sample's
// weight has the same bits whatever range it is asked in. Registered beside the weight
// function (RegisterWindowTable), the windowed DFT takes its weights from it, range by range.
using TWindowTableFunc = void (*)(double iStart, double mm, int32_t AFirst, int32_t ACount, double* AOut);
void RegisterWindowTable(TWindowWeightFunc AWeight, TWindowTableFunc ATable);
// The weights the windowed DFT gives samples 0 .. N of a window of length mm from iStart:
// the weight function's registered table, or one call of it per sample.
void WindowWeightTable(TWindowWeightFunc AWeight, double iStart, int32_t N, double mm, double* AOut);
// The same for samples AFirst .. AFirst + ACount - 1 (AFirst a multiple of 64): the bits of the
// whole table's.
void WindowWeightRange(TWindowWeightFunc AWeight, double iStart, double mm, int32_t AFirst, int32_t ACount,
                       double* AOut);

// Windowed DFT over the exact length L = N + r from index s (trapezoid rule over the unit
// intervals, the partial last interval interpolated). Times are (k - ATimeOrigin) * DeltaX.
// Delivers 2/L * integral (peak-amplitude phasor). False when N < 1 or samples are missing.
bool WindowedDFT(const TDoubleData& Y, int32_t s, int32_t N, double r, double f, double ATimeOrigin,
                 TWindowWeightFunc AWeight, TExtended& ARe, TExtended& AIm);
// WindowedDFT of two signals with the same DeltaX over the same window in one pass: the bits
// of the two single calls. False (nothing written) when the DeltaX differ or either single call
// would fail.
bool WindowedDFT2(const TDoubleData& Y1, const TDoubleData& Y2, int32_t s, int32_t N, double r, double f,
                  double ATimeOrigin, TWindowWeightFunc AWeight, TExtended& ARe1, TExtended& AIm1, TExtended& ARe2,
                  TExtended& AIm2);

} // namespace jx::signal
