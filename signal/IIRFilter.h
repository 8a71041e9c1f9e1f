#pragma once
// Cascaded second-order IIR filtering with carried state, and the state matrices it uses.
#include <cstdint>
#include <memory>

#include "signal/DoubleData.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

// Cascaded second-order sections (direct form I). C: two columns (b, a) of three rows per
// section; S: state (sections + 1 rows of four), initialised when empty or of another shape.
// Returns False for a malformed coefficient matrix or a missing input.
bool IIRFilterData(const TDoubleMatrix& C, const TDoubleData* x, TDoubleMatrix& S, int32_t snap, double gain,
                   std::unique_ptr<TDoubleData>& y);
// What IIRFilterData gives from an empty state and without a snapshot, for the first ACount
// valid samples of x only, written straight into y's first samples instead of into an array
// of its own: no sample array is allocated. The count written (at most y's NrOfValues); -1
// (nothing written) for a malformed matrix or an input without valid samples, where
// IIRFilterData returns False.
int32_t IIRFilterFront(const TDoubleMatrix& C, const TDoubleData& x, int32_t ACount, double gain, TDoubleData& y);
// IIRFilterData(C, x, S, 0, gain, y) followed by DecimateData(y, m, ADest) for a y that starts
// without a time offset, without y: only the samples the decimation keeps are stored (the same
// recursion, the same bits). S carries the state as there. False for a malformed matrix, a
// missing input, m <= 0, or an input without valid samples (ADest is then not changed).
bool IIRFilterDecimate(const TDoubleMatrix& C, const TDoubleData* x, TDoubleMatrix& S, double gain, int32_t m,
                       TDoubleData& ADest);
void InitFilterState(int32_t AColumns, int32_t ARows, TDoubleMatrix& M, double AValue);
void CopyMatrix(TDoubleMatrix& ADest, const TDoubleMatrix& ASource);

} // namespace jx::signal
