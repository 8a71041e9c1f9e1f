#pragma once
// Signal-processing routines on scaled channel data and on matrices of Doubles: in-place FFT,
// quadrature mixing, decimation, cascaded second-order IIR filtering with carried state,
// harmonic analysis, the text matrix reader of the filter coefficient files and two writers.
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "signal/DoubleData.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

// In-place radix-2 FFT of n samples (Re, Im 1-based). The forward transform is scaled by 1/n.
// error := 1 for a size that is not a power of two; missing or short arrays leave everything
// (error included) unchanged.
void FFTInPlace(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse);
// The transform of the input taken as zero (+0, re and im) everywhere but at the places
// ANonZero (0-based), whatever the arrays hold there: bit for bit what FFTInPlace gives for
// that input, leaving out the work that only carries zeros.
void FFTInPlaceSparse(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                      const std::vector<int32_t>& ANonZero);
// The transform where only the places AWanted (0-based) of the result are used: they get the
// bits FFTInPlace gives them, the other places hold unspecified values afterwards.
void FFTInPlaceWanted(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                      const std::vector<int32_t>& AWanted);
// The forward transform of the n real samples at ASource into Re/Im (their first n places need
// not hold the input): the bits FFTInPlace (or FFTInPlaceWanted with AWanted) gives with Re :=
// the samples and Im := +0.
void FFTOfRealInto(int32_t n, const double* ASource, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                   const std::vector<int32_t>* AWanted = nullptr);
int32_t PowerOfTwoBelow(int32_t n);
// Forward FFT of the first PowerOfTwoBelow(n) samples of AData into Re/Im (made when missing).
void FFTOfData(const TDoubleData* AData, int32_t n, std::unique_ptr<TDoubleData>& Re, int32_t& error,
               std::unique_ptr<TDoubleData>& Im);
double MagnitudeAt(const TDoubleData& Re, const TDoubleData& Im, int32_t AIndex);

bool MixDown(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut, double fs, double f);
bool MixDownContinuous(const TDoubleData* ASignal, TDoubleData* ACosOut, TDoubleData* ASinOut,
                       double& APhaseCounter, double fs, double f);
bool DecimateData(const TDoubleData* ASignal, int32_t m, TDoubleData* ADest);
// Sum over the clipped range divided by the requested span; 0 for an empty span.
double MeanOfRange(const TDoubleData& ASignal, int32_t AFirst, int32_t ALast);
// b - a * trunc(b / a); b itself when a is 0.
double FloatMod(double a, double b);

// Cascaded second-order sections (direct form I). C: two columns (b, a) of three rows per
// section; S: state (sections + 1 rows of four), initialised when empty or of another shape.
// Returns False for a malformed coefficient matrix or a missing input.
bool IIRFilterData(const TDoubleMatrix& C, const TDoubleData* x, TDoubleMatrix& S, int32_t snap, double gain,
                   std::unique_ptr<TDoubleData>& y);
void InitFilterState(int32_t AColumns, int32_t ARows, TDoubleMatrix& M, double AValue);
void CopyMatrix(TDoubleMatrix& ADest, const TDoubleMatrix& ASource);

// Amplitudes and phases (rad) of the harmonics first..last (step) of the fundamental F over
// P periods, starting after AStartOffset samples. Index h stands for h * F / P.
bool CalcHarmonics(int32_t AFirst, int32_t ALast, int32_t AStep, double F, int32_t APeriods, int32_t AStartOffset,
                   const TDoubleData* ASignal, TDoubleData* AAmplitudes, TDoubleData* APhases);

// Reads a text matrix (one row per line) column by column into M (M[column][row]).
// Returns the number of rows; 0 when the file cannot be read, a token does not convert, the
// rows differ in length or the sizes are beyond the limits. M is unchanged on failure.
int32_t ReadDoubleMatrixFile(const QString& AFileName, TDoubleMatrix& M, QChar ASeparator, int32_t AHeaderLines);
void WriteDoubleDataToFile(const QString& AFileName, const TDoubleData& ASignal);
void WriteExtendedArrayToFile(const QString& AFileName, const TExtendedArray& AArray);

// Weight of position ii in a window starting at iStart that is mm samples long.
using TWindowWeightFunc = TExtended (*)(double ii, double iStart, double mm);
// A weight function's whole table at once: AOut[j] = double(weight(iStart + j, iStart, mm)) for
// j = 0 .. N, to within a few units in the 14th digit (a table may turn its values by a fixed
// step rather than evaluate each). Registered beside the weight function
// (RegisterWindowTable), the windowed DFT fills its tables with it.
using TWindowTableFunc = void (*)(double iStart, int32_t N, double mm, double* AOut);
void RegisterWindowTable(TWindowWeightFunc AWeight, TWindowTableFunc ATable);
// The weights the windowed DFT gives samples 0 .. N of a window of length mm from iStart:
// the weight function's registered table, or one call of it per sample.
void WindowWeightTable(TWindowWeightFunc AWeight, double iStart, int32_t N, double mm, double* AOut);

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
