#pragma once
// In-place radix-2 FFT of scaled channel data, with its sparse-input and wanted-output forms.
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/DoubleData.h"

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
// FFTInPlaceSparse where only the real part of the places AFirst .. ALast (0-based) of the result
// is used (the frequency estimate's inverse transform: the middle of the record, the real
// signal): they get the bits FFTInPlaceSparse gives them, Im and the rest of Re hold
// unspecified values afterwards.
void FFTInPlaceSparseRealRange(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                               const std::vector<int32_t>& ANonZero, int32_t AFirst, int32_t ALast);
// The transform where only the places AWanted (0-based) of the result are used: they get the
// bits FFTInPlace gives them, the other places hold unspecified values afterwards.
void FFTInPlaceWanted(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                      const std::vector<int32_t>& AWanted);
// The forward transform of the n real samples at ASource into Re/Im (their first n places need
// not hold the input): the bits FFTInPlace (or FFTInPlaceWanted with AWanted) gives with Re :=
// the samples and Im := +0.
void FFTOfRealInto(int32_t n, const double* ASource, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                   const std::vector<int32_t>* AWanted = nullptr);
// The forward transform of n real samples (n a power of two, n >= 16) through one complex
// transform of n / 2 points, the even samples as its real and the odd ones as its imaginary
// part: half the work of FFTOfRealInto, and not its bits (each value within 1e-13 of the
// samples' largest magnitude of its). The places AWanted (0-based; all when null) get X[k];
// a place k above n / 2 gets exactly the conjugate of place n - k, places 0 and n / 2 an
// imaginary part of zero. ASource may be Re's own data. Other sizes: FFTOfRealInto.
void FFTOfRealHalfInto(int32_t n, const double* ASource, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                       const std::vector<int32_t>* AWanted = nullptr);
// The inverse transform (not scaled) of a spectrum of n places (n a power of two, n >= 16)
// taken as +0 outside the places ANonZero (0-based), whose place n - k is the conjugate of
// place k and places 0 and n / 2 real (the spectrum of a real signal): the real signal at
// the places AFirst .. ALast into Re, through one complex transform of n / 2 points, the even
// places as its real and the odd ones as its imaginary part (half the work of
// FFTInPlaceSparseRealRange, within 1e-13 of the spectrum's sum of magnitudes of its values).
// Im and the other places of Re hold unspecified values afterwards. Other sizes, places
// outside the transform or an empty range: FFTInPlaceSparseRealRange.
void FFTInverseOfRealRange(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                           const std::vector<int32_t>& ANonZero, int32_t AFirst, int32_t ALast);
int32_t PowerOfTwoBelow(int32_t n);
// Forward FFT of the first PowerOfTwoBelow(n) samples of AData into Re/Im (made when missing).
void FFTOfData(const TDoubleData* AData, int32_t n, std::unique_ptr<TDoubleData>& Re, int32_t& error,
               std::unique_ptr<TDoubleData>& Im);
double MagnitudeAt(const TDoubleData& Re, const TDoubleData& Im, int32_t AIndex);

} // namespace jx::signal
