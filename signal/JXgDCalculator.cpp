/*
 * Turns a sampled voltage and current pair into voltage, phase, series capacitance and resistance,
 * and loss factor at one frequency. DCalcPhase runs PhasorEvaluation, which lets Prepare align the
 * channels, filter them if asked, settle the frequency and count whole periods; windowed DFTs then
 * give two phasors, which are scaled by the bridge settings and turned onto the voltage. An input
 * frequency near zero asks for a spectral search refined by level crossings. That search reuses
 * the ReArray and ImArray buffers of the object, so one calculator must not run two evaluations at
 * once. Evaluation may change offsets, samples or channels of the bundle, so callers that need it
 * unchanged work on a copy.
 */
#include "signal/JXgDCalculator.h"

#include <algorithm>
#include <cmath>

#include "signal/FFT.h"
#include "signal/StageTimes.h"
#include "signal/WindowedDFT.h"
#include "signal/UIData.h"
#include "signal/V4.h"

namespace jx::signal {

namespace {

constexpr double cPi = 3.14159265358979323846;
constexpr double cTwoPi = 2 * cPi;
// Mean of sin(a)/a over a = -pi .. pi: Si(pi) / pi.
constexpr double cSincMean = 0.58948987223608183;

// Both ends belong to the window, with a tolerance of 1e-12 for rounding: with iStart 1 and mm 8,
// positions 1 and 9 are still inside.
bool OutsideWindow(double ii, double iStart, double mm)
{
    return ii < iStart - 1e-12 || ii - 1e-12 > iStart + mm;
}

// Maps the window linearly onto -pi .. pi: its start gives -pi, its centre 0 and its end pi. It
// divides by mm, so callers rule out mm <= 0 first.
double WindowAngle(double ii, double iStart, double mm)
{
    return (ii - iStart - mm / 2) * cTwoPi / mm;
}

// Round to nearest, halves to even.
int32_t RoundEven(double v)
{
    // The halves go to even under the default floating-point rounding mode: 2.5 gives 2 and 3.5
    // gives 4. The cast needs a result within the int32 range.
    return static_cast<int32_t>(std::nearbyint(v));
}

// Picks the DFT variants, which are scaled to a mean of about 1 over the window, so that the
// choice of window does not change the amplitude of a phasor. A value outside the list gives
// nullptr, which callers replace by a weight of 1.
TWindowWeightFunc WeightFunc(LimWindow ALimWin)
{
    switch (ALimWin) {
    case RectangleWin: return &TJXgDCalculator::GetRectangularWeight;
    case TriangleWin: return &TJXgDCalculator::GetDFTTriangularWeight;
    case HanningWin: return &TJXgDCalculator::GetDFTHanningWeight;
    case HammingWin: return &TJXgDCalculator::GetDFTHammingWeight;
    case SincWin: return &TJXgDCalculator::GetDFTSincWeight;
    }
    return nullptr;
}

TExtended UnitWeight(double, double, double) { return 1; }

// Windowed DFT of one channel from s over L = N + r samples; times relative to s and the
// channel's fractional offset.
bool ChannelPhasor(const TDoubleData& Y, int32_t s, double L, double f, LimWindow ALimWin, TExtended& ARe,
                   TExtended& AIm)
{
    // Written as a negation so that a NaN length is refused too; the upper limit keeps the cast to
    // int32 in range.
    if (!(L >= 1) || L > 2e9)
        return false;
    // The window need not end on a sample: L = 1000.4 gives 1000 whole samples and a remainder r
    // of 0.4, which the DFT takes separately.
    const int32_t N = static_cast<int32_t>(std::trunc(L));
    const double r = L - N;
    TWindowWeightFunc w = WeightFunc(ALimWin);
    return WindowedDFT(Y, s, N, r, f, s + Y.XOffset, w ? w : &UnitWeight, ARe, AIm);
}

// Current turned onto the voltage (the voltage becomes real and positive), then by q quarter turns.
// The phasors of the test and the reference channel; sampled alike over the same window, they
// share one pass over it (same bits as one by one).
bool ChannelPhasors(const TDoubleData& I, int32_t sI, double LI, const TDoubleData& U, int32_t sU, double LU,
                    double f, LimWindow ALimWin, TExtended& AIRe, TExtended& AIIm, TExtended& AURe, TExtended& AUIm)
{
    // One pass can serve both channels only when start, length, spacing and offset agree exactly,
    // because the weights and angles are then the same for both. If the joint DFT declines, the
    // code falls through to one pass per channel.
    if (sI == sU && LI == LU && I.DeltaX == U.DeltaX && I.XOffset == U.XOffset && LI >= 1 && LI <= 2e9) {
        const int32_t N = static_cast<int32_t>(std::trunc(LI));
        const double r = LI - N;
        TWindowWeightFunc w = WeightFunc(ALimWin);
        if (WindowedDFT2(I, U, sI, N, r, f, sI + I.XOffset, w ? w : &UnitWeight, AIRe, AIIm, AURe, AUIm))
            return true;
    }
    return ChannelPhasor(I, sI, LI, f, ALimWin, AIRe, AIIm) && ChannelPhasor(U, sU, LU, f, ALimWin, AURe, AUIm);
}

// Multiplies the current Ic1 by the conjugate of the voltage's unit vector, so Ic2 holds the
// in-phase part as real and the quadrature part as imaginary. With voltage (0, 2) and current (3,
// 0), c is 0 and s is 1, which gives (0, -3) for q = 0 and (3, 0) for q = 1.
bool Rotate(RJXgDResults& Res, int q)
{
    const TExtended u = std::sqrt(Res.Uc1Re * Res.Uc1Re + Res.Uc1Im * Res.Uc1Im);
    Res.Uc2Re = u;
    Res.Uc2Im = 0;
    // A voltage this small has no usable direction, and dividing by it would blow up the rounding
    // noise; the current is zeroed and the caller gives up.
    if (u <= 1e-15L) {
        Res.Ic2Re = 0;
        Res.Ic2Im = 0;
        return false;
    }
    const TExtended c = Res.Uc1Re / u, s = Res.Uc1Im / u;
    const TExtended x = Res.Ic1Re * c + Res.Ic1Im * s;
    const TExtended y = Res.Ic1Im * c - Res.Ic1Re * s;
    // The second modulo brings negative turns into 0 .. 3, since % keeps the sign in C++: -1
    // becomes 3.
    switch (((q % 4) + 4) % 4) {
    case 0: Res.Ic2Re = x; Res.Ic2Im = y; break;
    case 1: Res.Ic2Re = -y; Res.Ic2Im = x; break;
    case 2: Res.Ic2Re = -x; Res.Ic2Im = -y; break;
    default: Res.Ic2Re = y; Res.Ic2Im = -x; break;
    }
    return true;
}

// Test voltage and current from the channel phasors with gains, shunts and the reference.
bool Reconstruct(RJXgDResults& Res, const TCalcSettings& S, double f)
{
    // All four are divisors below. The check stands before the first write, so a refused call
    // leaves the phasors of Res as they were.
    if (S.RefGain == 0 || S.TestGain == 0 || S.TestShunt == 0 || S.RefShunt == 0)
        return false;
    Res.URef2Re = Res.URefRe / S.RefGain;
    Res.URef2Im = Res.URefIm / S.RefGain;
    Res.UTest2Re = Res.UTestRe / S.TestGain;
    Res.UTest2Im = Res.UTestIm / S.TestGain;
    // An index outside the table is pulled to its nearest end, so the two lookups below stay
    // within the arrays.
    const int cs = std::clamp<int>(S.CapSwitch, 0, CapSwitchCount - 1);
    const TExtended K = S.RefComponent[cs];
    const TExtended d = S.RefTgDelta[cs];
    const TExtended Rr = S.RefShunt;
    if (S.RefType != 0) {
        // Here K acts as a capacitance with a parallel loss d. Its impedance is (d - j) / (w K (1
        // + d * d)) with w = 2 pi f; divided by the shunt Rr that is (d - j) / o, and the full
        // voltage is the shunt voltage times 1 + (d - j) / o. With d = 0 and o = 0.001, UnRe
        // becomes URef2Re + 1000 * URef2Im.
        const TExtended o = Rr * cTwoPi * f * K * (1 + d * d);
        if (o == 0 || !std::isfinite(o))
            return false;
        Res.UnRe = Res.URef2Re * (1 + d / o) + Res.URef2Im / o;
        Res.UnIm = Res.URef2Im * (1 + d / o) - Res.URef2Re / o;
    } else {
        // Here K acts as a resistance in series with the shunt, a plain divider without phase
        // shift: K = 9000 and Rr = 1000 give a factor of 10.
        const TExtended m = K / Rr + 1;
        Res.UnRe = Res.URef2Re * m;
        Res.UnIm = Res.URef2Im * m;
    }
    // The test object and its shunt are in series across Un, so the drop on the shunt is taken off
    // the voltage, and the same drop divided by the shunt resistance is the current.
    Res.Uc1Re = Res.UnRe - Res.UTest2Re;
    Res.Uc1Im = Res.UnIm - Res.UTest2Im;
    Res.Ic1Re = Res.UTest2Re / S.TestShunt;
    Res.Ic1Im = Res.UTest2Im / S.TestShunt;
    return true;
}

// tan delta from the correlation of the two channels.
bool CorrelationTgDelta(const TDoubleData& U, const TDoubleData& I, int32_t P, double pI, int32_t sU, int32_t sI,
                        double& ATgDelta2)
{
    // The sums run over whole periods of the current channel, because the correlation equals the
    // cosine of the phase angle only over whole periods.
    const int32_t n = static_cast<int32_t>(std::trunc(P * pI));
    const double tI = (sI - 1 + I.XOffset) * I.DeltaX;
    const double tU = (sU - 1 + U.XOffset) * U.DeltaX;
    int32_t m = 0;
    double e = 0;
    // The channel with the larger start position has to skip ahead. If the current is ahead by 2.3
    // samples, m is first 2 with r = 0.3, then 3 with e = 0.7 of a sample: the current is read
    // from its fourth sample and the voltage from 0.7 of a sample later. Otherwise the current
    // starts at its first sample and e alone delays the voltage.
    if (tI > tU) {
        if (tI - tU > 0 && I.DeltaX > 1e-12 && U.DeltaX > 1e-12) {
            const double d = (tI - tU) / I.DeltaX;
            m = static_cast<int32_t>(std::trunc(d));
            const double r = d - m;
            if (r > 1e-30) {
                m += 1;
                e = I.DeltaX * (1 - r);
            }
        }
    } else {
        e = tU - tI;
    }
    long double sxu = 0, suu = 0, sxx = 0;
    bool ok = false;
    for (int32_t k = 1; k <= n; ++k) {
        const double x = I.GetValue(m + k);
        // The voltage is read by time and not by index, so the two channels may differ in sample
        // spacing and by a fraction of a sample.
        const double u = U.GetYAtX(1, (k - 1) * I.DeltaX + e, ok);
        sxu += x * u;
        suu += u * u;
        sxx += x * x;
    }
    // A channel that is zero throughout has no correlation, and the root below would be a divisor
    // of zero.
    if (sxx <= 0 || suu <= 0)
        return false;
    // For two sines rho is the cosine of the angle between them, and sqrt(1 - rho * rho) / rho is
    // its tangent: rho = 0.8 gives q = 0.36 and 0.6 / 0.8 = 0.75. The sign of the result follows
    // rho; a rho near zero means a quarter turn, where the tangent has no finite value.
    const long double rho = sxu / std::sqrt(suu * sxx);
    if (std::fabs(rho) <= 1e-15L)
        return false;
    const long double q = 1 - rho * rho;
    // |rho| can exceed 1 by rounding: no angle then
    ATgDelta2 = (std::fabs(q) <= 1e-15L || q < 0) ? 0.0 : static_cast<double>(std::sqrt(q) / rho);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct TJXgDCalculator::TPrepared {
    std::unique_ptr<TUIDoubleData> Filtered; // band-filtered bundle of the frequency step
    TDoubleData* U = nullptr;
    TDoubleData* I = nullptr;
    // sU and sI are the 1-based first samples of the evaluation, nU and nI the last usable ones,
    // and P is the number of whole periods that both channels hold.
    int32_t sU = 1, sI = 1, nU = 0, nI = 0, P = 0;
    // Samples per period of each channel, generally not whole numbers; P times these gives the DFT
    // window lengths.
    double pU = 0, pI = 0;
};

TJXgDCalculator::TJXgDCalculator() = default;
TJXgDCalculator::~TJXgDCalculator() = default;

TExtended TJXgDCalculator::GetRectangularWeight(double ii, double iStart, double mm)
{
    return OutsideWindow(ii, iStart, mm) ? 0 : 1;
}

TExtended TJXgDCalculator::GetTriangularWeight(double ii, double iStart, double mm)
{
    // The negated comparison also turns away a NaN length, before anything is divided by mm.
    if (!(mm > 0) || OutsideWindow(ii, iStart, mm))
        return 0;
    const double t = (ii - iStart) / mm;
    // Rises from 0 to 1 at the centre and falls back: with iStart 0 and mm 8, position 2 gives
    // 0.5, 4 gives 1 and 6 gives 0.5.
    return ii <= iStart + mm / 2 ? 2 * t : 2 * (1 - t);
}

TExtended TJXgDCalculator::GetDFTTriangularWeight(double ii, double iStart, double mm)
{
    // The triangle has a mean of 0.5, so doubling it gives the mean of 1 that the DFT weights
    // share.
    return 2 * GetTriangularWeight(ii, iStart, mm);
}

namespace {

// The Hanning weight of the windowed DFT in double, as its weight function gives it.
inline double DFTHanningValue(double ii, double iStart, double mm)
{
    if (!(mm > 0) || OutsideWindow(ii, iStart, mm))
        return 0;
    // Runs from 0 at the ends to 2 at the centre with a mean of 1. The table below computes the
    // same formula, so the two must be changed together.
    return 1 + std::cos(WindowAngle(ii, iStart, mm));
}

} // namespace

TExtended TJXgDCalculator::GetDFTHanningWeight(double ii, double iStart, double mm)
{
    return DFTHanningValue(ii, iStart, mm);
}

namespace {

// The Hanning window's table: 1 + cos of the weight function's angle. The cosine is taken
// exactly at the start of every run of cHannRun samples; within a run it turns by the fixed
// step of the angle (a rotation of cosine and sine), several runs side by side. The window's
// length follows the frequency estimate and so changes with nearly every block of a real
// stream: a cosine per sample would cost some 195,000 cosines a cycle. A weight differs from
// the weight function's by at most a few units in the 14th digit.
constexpr int32_t cHannRun = 64;
constexpr int32_t cHannLanes = 8;

// Eight runs side by side, two vectors of four; four samples of each run at a time, turned into
// rows of the output (the same operations on each run as one after the other). Built for AVX2
// and plain x86-64 like the DFT's kernels, never with a fused multiply and add.
#if defined(__clang__) || defined(JX_NO_TARGET_CLONES) || !defined(__x86_64__)
#define JX_HANN_KERNEL __attribute__((optimize("O3", "fp-contract=off")))
#else
#define JX_HANN_KERNEL __attribute__((optimize("O3", "fp-contract=off"), target_clones("avx2", "default")))
#endif
// Writes cHannRun * cHannLanes = 512 samples in every call, however small ARuns is, so AOut must
// have room for all of them. Lanes from ARuns on start at angle 0 and yield filler that the caller
// drops. d is the angle step between neighbouring samples.
JX_HANN_KERNEL void HannRuns(double iStart, int32_t j0, double mm, double d,
                            int32_t ARuns, double* AOut)
{
    static_assert(cHannLanes == 8 && cHannRun % 4 == 0);
    const double cd = std::cos(d), sd = std::sin(d);
    double c0[cHannLanes], s0[cHannLanes];
    for (int32_t r = 0; r < cHannLanes; ++r) {
        const double a = r < ARuns ? WindowAngle(iStart + (j0 + r * cHannRun), iStart, mm) : 0.0;
        c0[r] = std::cos(a);
        s0[r] = std::sin(a);
    }
    V4 c[2] = {Load(c0), Load(c0 + 4)}, sn[2] = {Load(s0), Load(s0 + 4)};
    const V4 vcd = {cd, cd, cd, cd}, vsd = {sd, sd, sd, sd}, one = {1.0, 1.0, 1.0, 1.0};
    for (int32_t k0 = 0; k0 < cHannRun; k0 += 4) {
        V4 w[2][4];
        for (int kk = 0; kk < 4; ++kk)
            for (int q = 0; q < 2; ++q) {
                // The weight is taken before the rotation, so the first sample of each run uses
                // the directly computed cosine.
                w[q][kk] = one + c[q];
                // Angle addition: cos(a + d) = cos a cos d - sin a sin d. The new cosine waits in
                // t because the sine on the next line still needs the old one.
                const V4 t = c[q] * vcd - sn[q] * vsd;
                sn[q] = sn[q] * vcd + c[q] * vsd;
                c[q] = t;
            }
        for (int q = 0; q < 2; ++q) {
            V4 rows[4];
            // Before the transposition each vector holds one sample of four different runs; after
            // it, each row holds four consecutive samples of one run. Run 4 * q + t starts at its
            // own multiple of 64: q = 1, t = 2 and k0 = 8 store at 6 * 64 + 8 = 392.
            Transpose4(w[q], rows);
            for (int t = 0; t < 4; ++t)
                Store(AOut + (4 * q + t) * cHannRun + k0, rows[t]);
        }
    }
}

// Samples AFirst .. AFirst + ACount - 1 (AFirst a multiple of cHannRun, so that the runs start
// where those of the whole window do).
void DFTHanningTable(double iStart, double mm, int32_t AFirst, int32_t ACount, double* AOut)
{
    // Matches the weight function, which gives 0 for such a length, and avoids the division by mm.
    if (!(mm > 0)) {
        std::fill(AOut, AOut + ACount, 0.0);
        return;
    }
    // Sample j's angle is (j - mm / 2) * 2 pi / mm; each run starts from its own exact angle,
    // so the error does not grow along the window.
    const double d = cTwoPi / mm;
    constexpr int32_t cGroup = cHannRun * cHannLanes;
    double buf[cGroup];
    for (int32_t i0 = 0; i0 < ACount; i0 += cGroup) {
        const int32_t n = std::min(cGroup, ACount - i0);
        // Rounded up so that a partly needed run is computed as well: 130 samples take 3 runs.
        const int32_t runs = (n + cHannRun - 1) / cHannRun;
        // A last group shorter than 512 goes through buf, because the kernel writes the full group
        // and would run past the end of AOut.
        double* out = n == cGroup ? AOut + i0 : buf;
        HannRuns(iStart, AFirst + i0, mm, d, runs, out);
        if (out == buf)
            std::copy(buf, buf + n, AOut + i0);
    }
    // Past the window's end (its start is sample 0, inside): only the last samples can be.
    for (int32_t i = ACount - 1; i >= 0 && OutsideWindow(iStart + (AFirst + i), iStart, mm); --i)
        AOut[i] = 0;
}

// The variable exists for its initialiser, which registers the table during static initialisation.
// The weight function's address is the key, so the table is tied to DFT calls that pass exactly
// that function.
[[maybe_unused]] const bool GHanningTable = (RegisterWindowTable(&TJXgDCalculator::GetDFTHanningWeight, &DFTHanningTable), true);

} // namespace

TExtended TJXgDCalculator::GetHanningWeight(double ii, double iStart, double mm)
{
    return 0.5 * GetDFTHanningWeight(ii, iStart, mm);
}

TExtended TJXgDCalculator::GetHammingWeight(double ii, double iStart, double mm)
{
    if (!(mm > 0) || OutsideWindow(ii, iStart, mm))
        return 0;
    // Gives 0.08 at the ends and 1 at the centre, with a mean of 0.54; GetDFTHammingWeight divides
    // by that mean.
    return 0.08 + 0.46 * (1 + std::cos(WindowAngle(ii, iStart, mm)));
}

TExtended TJXgDCalculator::GetDFTHammingWeight(double ii, double iStart, double mm)
{
    return GetHammingWeight(ii, iStart, mm) / 0.54;
}

TExtended TJXgDCalculator::GetSincWeight(double ii, double iStart, double mm)
{
    if (!(mm > 0) || OutsideWindow(ii, iStart, mm))
        return 0;
    const double a = WindowAngle(ii, iStart, mm);
    // At the centre the quotient would be 0 / 0; its limit is 1.
    return std::fabs(a) < 1e-12 ? 1.0 : std::sin(a) / a;
}

TExtended TJXgDCalculator::GetDFTSincWeight(double ii, double iStart, double mm)
{
    return GetSincWeight(ii, iStart, mm) / cSincMean;
}

TExtended TJXgDCalculator::GetWindowWeight(double ii, double iStart, double mm, LimWindow LimWin)
{
    TWindowWeightFunc w = WeightFunc(LimWin);
    // An unknown window value gives weight 1 even for positions outside the window, unlike the
    // rectangular weight, which is 0 there.
    return w ? w(ii, iStart, mm) : 1;
}

// ---------------------------------------------------------------------------------------------

const std::array<double, 201>& TJXgDCalculator::FIRLowPassCoefficients()
{
    // Hamming-windowed sinc, cut-off 0.001 fs, normalised to unity gain at DC.
    static const std::array<double, 201> c = [] {
        std::array<double, 201> h{};
        double sum = 0;
        for (int n = 0; n <= 200; ++n) {
            const double w = 0.54 - 0.46 * std::cos(cTwoPi * n / 200);
            const int m = n - 100;
            // For m = 0 the formula would divide by zero; 2 * 0.001 is its limit there.
            const double s = m == 0 ? 2 * 0.001 : std::sin(cTwoPi * 0.001 * m) / (cPi * m);
            h[static_cast<size_t>(n)] = w * s;
            sum += h[static_cast<size_t>(n)];
        }
        for (double& v : h)
            v /= sum;
        for (int n = 0; n < 100; ++n) // exactly symmetric
            h[static_cast<size_t>(200 - n)] = h[static_cast<size_t>(n)];
        return h;
    }();
    return c;
}

void TJXgDCalculator::FIRLowPass001(TDoubleData* AnArray)
{
    if (!AnArray)
        return;
    // The filter needs 100 neighbours on each side, so a record of 200 samples or fewer is left
    // unfiltered.
    const int32_t N = std::min(AnArray->NrOfValids, AnArray->NrOfValues);
    if (N <= 200)
        return;
    const std::array<double, 201>& c = FIRLowPassCoefficients();
    double* x = AnArray->Data();
    // The output overwrites the channel, so the sums must read from a copy; otherwise later
    // samples would be computed from values that are already filtered.
    const std::vector<double> in(x, x + N);
    // The first and last 100 samples keep their unfiltered values: of 1000 samples, 101 .. 900 are
    // replaced. Sample k reads k - 100 .. k + 100, and as the coefficients are symmetric the
    // filter adds no delay.
    for (int32_t k = 101; k <= N - 100; ++k) {
        // y_k = sum c_i x_(k + 100 - i), 1-based
        const double* base = in.data() + (k + 100 - 1);
        double sum = 0;
        for (int i = 0; i <= 200; ++i)
            sum += c[static_cast<size_t>(i)] * base[-i];
        x[k - 1] = sum;
    }
}

void TJXgDCalculator::FilterUIData(TUIDoubleData* AUIData)
{
    if (!AUIData)
        return;
    // Both channels pass through the same filter, so wherever it applies, the amplitude ratio and
    // the phase between them are kept.
    FIRLowPass001(AUIData->UData);
    FIRLowPass001(AUIData->IData);
}

// ---------------------------------------------------------------------------------------------

bool TJXgDCalculator::FindSpectralPeak(const TDoubleData& ARe, const TDoubleData& AIm, int32_t ABins,
                                       double AExpectedFrequency, int32_t AHighestBin, int32_t& APeakBin)
{
    // Bins count from 1, with bin 1 as the DC part and bin a at (a - 1) * w. The upper half
    // mirrors the lower one for real samples, so the search ends at half. AHighestBin = 0 means no
    // further limit.
    const int32_t half = ABins / 2;
    const int32_t n = AHighestBin != 0 ? std::min(AHighestBin, half) : half;
    if (n < 2)
        return false;
    const double w = ARe.DeltaX;
    APeakBin = 2;
    double best = MagnitudeAt(ARe, AIm, 2);
    const bool expected = std::fabs(AExpectedFrequency) > 1e-12;
    int32_t bandPeak = 0;
    double bandBest = 0;
    for (int32_t a = 3; a <= n; ++a) {
        const double mag = MagnitudeAt(ARe, AIm, a);
        const double fa = (a - 1) * w;
        // The band is 5 percent to either side, limits excluded: 50 Hz expected admits bins
        // between 47.5 and 52.5 Hz. Bins inside and outside the band are tracked apart.
        if (expected && 0.95 * AExpectedFrequency < fa && fa < 1.05 * AExpectedFrequency) {
            // inside the band around the expected frequency: the largest bin there
            if (mag > bandBest) {
                bandBest = mag;
                bandPeak = a;
            }
        } else if (mag > best) {
            APeakBin = a;
            best = mag;
        }
    }
    // A peak inside the band wins even when a bin outside it is larger, so a strong disturbance
    // elsewhere does not displace the expected frequency.
    if (bandPeak > 0)
        APeakBin = bandPeak;
    else if (expected) {
        // nothing in the band: the largest bin overall
        for (int32_t a = 3; a <= n; ++a) {
            const double mag = MagnitudeAt(ARe, AIm, a);
            if (mag > best) {
                APeakBin = a;
                best = mag;
            }
        }
    }
    return true;
}

namespace {

// Bin b (1-based) of the band around peak k and its mirror km: zero beyond 4 bins of both,
// weighted by the Hamming slope up to 4 bins off, kept at the peaks.
inline void WeightBandBin(double* ARe, double* AIm, int32_t b, int32_t k, int32_t km)
{
    // The distance counts to the nearer of the two centres. The Hamming window of length 8 around
    // that centre gives about 0.865 one bin off and 0.08 four bins off.
    const int32_t dk = std::abs(b - k), dm = std::abs(b - km);
    const int32_t d = std::min(dk, dm);
    if (d > 4) {
        ARe[b - 1] = 0;
        AIm[b - 1] = 0;
    } else if (d > 0) {
        const int32_t centre = dk <= dm ? k : km;
        const double wgt = static_cast<double>(TJXgDCalculator::GetHammingWeight(b, centre - 4, 8));
        ARe[b - 1] *= wgt;
        AIm[b - 1] *= wgt;
    }
}

} // namespace

void TJXgDCalculator::ApplySpectralBand(TDoubleData& ARe, TDoubleData& AIm, int32_t ABins, int32_t APeakBin)
{
    for (int32_t b = 1; b <= ABins; ++b)
        WeightBandBin(ARe.Data(), AIm.Data(), b, APeakBin, ABins - APeakBin + 2);
}

// Lists the 1-based bins within 4 of the peak and of its mirror, cut to 1 .. ABins. With 1024 bins
// and peak 510 the mirror is 516, and both ranges contain 512 .. 514; the duplicates are removed
// because ApplySpectralBandAt would otherwise weight those bins twice.
std::vector<int32_t> TJXgDCalculator::SpectralBandBins(int32_t ABins, int32_t APeakBin)
{
    std::vector<int32_t> band;
    for (const int32_t centre : {APeakBin, ABins - APeakBin + 2})
        for (int32_t b = std::max(centre - 4, 1); b <= std::min(centre + 4, ABins); ++b)
            band.push_back(b);
    std::sort(band.begin(), band.end());
    band.erase(std::unique(band.begin(), band.end()), band.end());
    return band;
}

// Touches the listed bins alone and leaves the others with their old contents, unlike
// ApplySpectralBand, which zeroes them. The inverse transform that follows must therefore be given
// the same list.
void TJXgDCalculator::ApplySpectralBandAt(TDoubleData& ARe, TDoubleData& AIm, int32_t ABins, int32_t APeakBin,
                                          const std::vector<int32_t>& ABand)
{
    for (const int32_t b : ABand)
        WeightBandBin(ARe.Data(), AIm.Data(), b, APeakBin, ABins - APeakBin + 2);
}

// Counts crossings of the level midway between minimum and maximum. A crossing counts once the
// signal has gone at least halfway on to the extreme beyond it, so noise that wobbles around the
// middle level is not counted several times. The result is whole periods divided by the time they
// span; AFrequency is left alone on failure.
bool TJXgDCalculator::FrequencyFromCrossings(const TDoubleData& AChannel, int32_t AFirst, double& AFrequency,
                                             int32_t ALast)
{
    const TDoubleData& y = AChannel;
    const int32_t a = std::max(AFirst, 1);
    const int32_t b = std::min(ALast, std::min(y.NrOfValids, y.NrOfValues));
    if (b < 2 || b <= a || !(y.DeltaX > 0))
        return false;
    const double* v = y.Data();
    auto Y = [&](int32_t i) { return v[i - 1]; };
    double mx = Y(a), mn = Y(a);
    for (int32_t i = a + 1; i <= b; ++i) {
        mx = std::max(mx, Y(i));
        mn = std::min(mn, Y(i));
    }
    const double mid = (mx + mn) / 2;
    const double upper = mid + (mx - mid) / 2;
    const double lower = mid - (mid - mn) / 2;
    auto above = [mid](double x) { return x > mid; };

    int32_t recentIdx = a;
    double recentVal = Y(a);
    // firstIdx is the first sample after the level was crossed since the last confirmation,
    // recentIdx the latest such sample. They differ when noise crosses the level several times
    // before one swing is confirmed.
    int32_t firstIdx = a;
    bool started = false;
    double confirmedVal = Y(a);
    double startPos = 0, endPos = 0;
    int32_t confirmedSinceStart = 0, periods = 0;
    for (int32_t i = a + 1; i <= b; ++i) {
        const double yi = Y(i);
        if (above(yi) != above(recentVal)) {
            if (!started) {
                firstIdx = i;
                started = true;
            }
            recentIdx = i;
            recentVal = yi;
        }
        if (above(yi) != above(confirmedVal) && (yi > upper || yi < lower)) {
            confirmedVal = yi;
            double pos;
            const int32_t c = started ? firstIdx : recentIdx;
            if (c == 1) {
                pos = recentIdx;
            } else {
                // Draws a line from the sample before the first crossing to the sample after the
                // latest one and takes its intersection with mid. With mid = 0, -1 at sample 10
                // and 3 at sample 11 give (-1 * 11 - 3 * 10) / -4 = 10.25.
                const double u = Y(c - 1);
                const double vv = recentVal;
                if (above(u) == above(vv) || u == vv)
                    pos = (c + recentIdx) / 2.0;
                else
                    pos = ((u - mid) * recentIdx - (vv - mid) * (c - 1)) / (u - vv);
            }
            started = false;
            // Positions are at least 1, so a value below 0.1 means that no crossing has been
            // confirmed yet.
            if (startPos < 0.1) {
                startPos = pos;
            } else if (++confirmedSinceStart % 2 == 0) {
                // Crossings alternate in direction, so every second one after the first completes
                // a period. endPos moves on full periods only, which keeps an asymmetric half wave
                // out of the result.
                ++periods;
                endPos = pos;
            }
        }
    }
    if (periods == 0 || !(endPos > startPos))
        return false;
    // Example: 10 periods between positions 100 and 2100 with a spacing of 0.0001 s take 0.2 s,
    // which gives 50 Hz.
    AFrequency = periods / ((endPos - startPos) * y.DeltaX);
    return true;
}

// AFrequency and APeakBin are inputs as well as results. A positive APeakBin is taken as given;
// otherwise a nonzero AFrequency selects its nearest bin; otherwise the peak is searched and
// AFrequency refined by crossings. A frequency passed in is not changed. The buffers are
// overwritten by each call.
bool TJXgDCalculator::SpectralFrequency(const TDoubleData* AChannel, int32_t ACount, double& AFrequency,
                                        double& ABinWidth, int32_t& APeakBin,
                                        std::unique_ptr<TDoubleData>& AFilteredCopy, const TCalcOptRec& CalcOptions)
{
    AFilteredCopy.reset();
    if (!AChannel || !(AChannel->DeltaX > 1e-12))
        return false;
    const TDoubleData& x = *AChannel;
    const int32_t m = PowerOfTwoBelow(std::min(ACount, std::min(x.NrOfValids, x.NrOfValues)));
    if (m <= 16)
        return false;
    if (!ReArray)
        ReArray = std::make_unique<TDoubleData>(0, true);
    if (!ImArray)
        ImArray = std::make_unique<TDoubleData>(0, true);
    // Scratch arrays: only their first m values are ever read. The transform reads the samples
    // straight from the channel where it can, instead of a copy.
    const bool direct = ReArray->AssignFrontHeader(x, m);
    if (!direct)
        ReArray->AssignFront(x, m);
    ReArray->NrOfValids = m;
    ImArray->SetNrOfValues(m);
    ImArray->NrOfValids = m;
    int32_t err = 0;
    // The samples are real: one complex transform of m / 2 points gives their spectrum, its
    // upper half the exact conjugate of the lower (within 1e-13 of the samples' magnitude of
    // the m-point transform's values).
    auto forward = [&](const std::vector<int32_t>* AWanted) {
        const TStageTimer timer(TCalcStage::ForwardTransform);
        FFTOfRealHalfInto(m, direct ? x.Data() : ReArray->Data(), ReArray.get(), ImArray.get(), err, AWanted);
    };
    // With the peak bin given, or the frequency, the bin is known before the transform: only the
    // band around it and its mirror is used then (x.DeltaX > 0: the bin width the transform sets).
    int32_t known = APeakBin;
    if (known <= 0 && !(AFrequency < 1e-12)) {
        const double wBefore = 1.0 / (m * x.DeltaX);
        // The bin is the nearest one, counted from 1: 8192 samples at 0.0001 s have bins of 1.2207
        // Hz, so 50 Hz gives 40.96 + 1, rounded to 42. This must agree with the computation of k
        // after the transform, because only the band around this bin is transformed.
        known = wBefore <= 1e-15 ? 0 : RoundEven(AFrequency / wBefore + 1);
    }
    // The peak search reads bins 2 .. its highest; the band of any peak among them lies within
    // 4 of that range and of its mirror.
    int32_t searched = 0;
    if (known <= 0 && AFrequency < 1e-12) {
        const double wBefore = 1.0 / (m * x.DeltaX);
        const int32_t highest = wBefore > 0 ? RoundEven(CalcOptions.cMaxFreq / wBefore) : 0;
        searched = highest != 0 ? std::min(highest, m / 2) : m / 2;
    }
    if (known >= 1 && known <= m) {
        std::vector<int32_t> wanted = SpectralBandBins(m, known);
        // The band lists count bins from 1 and the transform counts them from 0, hence the
        // decrement before the call.
        for (int32_t& b : wanted)
            --b;
        forward(&wanted);
    } else if (searched >= 2 && searched + 4 < m - searched - 2) {
        std::vector<int32_t> wanted;
        for (int32_t b = 1; b <= searched + 4; ++b)
            wanted.push_back(b - 1);
        // The mirror of the highest searched bin is m - searched + 2, and the band reaches 4 bins
        // below it: m = 8192 and searched = 100 start this range at 8090.
        for (int32_t b = m - searched - 2; b <= m; ++b)
            wanted.push_back(b - 1);
        forward(&wanted);
    } else {
        forward(nullptr);
    }
    if (err != 0)
        return false;
    const double w = ReArray->DeltaX;
    bool refine = false;
    int32_t k = APeakBin;
    if (k > 0) {
        ABinWidth = w;
    } else if (AFrequency < 1e-12) {
        const int32_t highest = w > 0 ? RoundEven(CalcOptions.cMaxFreq / w) : 0;
        if (!FindSpectralPeak(*ReArray, *ImArray, m, CalcOptions.cMainFreq, highest, k))
            return false;
        // A first estimate on the grid of bins. The crossings refine it below; if they fail, this
        // value remains in AFrequency together with a false result.
        AFrequency = (k - 1) * w;
        ABinWidth = w;
        refine = true;
    } else {
        if (w <= 1e-15)
            return false;
        k = RoundEven(AFrequency / w + 1);
        ABinWidth = w;
    }
    // Stored ahead of the checks below, so that a caller can see a bin was found even when this
    // method returns false.
    APeakBin = k;
    if (k < 1 || k > m || !(AFrequency > 0))
        return false;
    // The crossings see only the middle half of the record, and that half has to hold about two
    // periods. At 50 Hz the transformed record must be longer than 0.07996 s.
    if (1.999 / AFrequency >= m * x.DeltaX * 0.5)
        return false; // fewer than about four periods in the transformed record
    // The band keeps the bins within 4 of the peak and of its mirror, all else is zero: only
    // the band's bins are weighted, and the inverse transform takes the others as zero.
    // Only the real part of the middle half of the inverse is read (the crossings and the
    // filtered copy: samples q .. m - q + 1).
    const int32_t q = m / 4;
    {
        const TStageTimer timer(TCalcStage::InverseTransform);
        std::vector<int32_t> band = SpectralBandBins(m, k);
        ApplySpectralBandAt(*ReArray, *ImArray, m, k, band);
        for (int32_t& b : band)
            --b;
        // the band of a real signal's spectrum: its upper half the conjugate of its lower one
        FFTInverseOfRealRange(m, ReArray.get(), ImArray.get(), err, band, q - 1, m - q);
    }
    if (err != 0)
        return false;
    bool result = true;
    if (refine) {
        const TStageTimer timer(TCalcStage::Crossings);
        result = FrequencyFromCrossings(*ReArray, q, AFrequency, m - q + 1);
    }
    if (CalcOptions.cFilterData) {
        AFilteredCopy = TDoubleData::CreateReducedCopy(*ReArray, q, m - q + 1);
        AFilteredCopy->DeltaX = x.DeltaX;
        // The copy begins at sample q of the channel, so a position counted from its first sample
        // is smaller by q - 1.
        AFilteredCopy->XOffset = x.XOffset - (q - 1);
    }
    return result;
}

bool TJXgDCalculator::EstimateChannelFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions,
                                               double& AFrequency, double& ABinWidth,
                                               std::unique_ptr<TUIDoubleData>& AFiltered)
{
    if (!AUIData)
        return false;
    const int32_t n = AUIData->GetNrOfValids();
    if (n < 2)
        return false;
    // cTestFreq chooses the channel that determines the frequency; the other one is transformed
    // only when filtered data are wanted.
    TDoubleData* est = CalcOptions.cTestFreq ? AUIData->IData : AUIData->UData;
    TDoubleData* other = CalcOptions.cTestFreq ? AUIData->UData : AUIData->IData;
    int32_t peak = 0;
    std::unique_ptr<TDoubleData> copy1;
    bool r = SpectralFrequency(est, n, AFrequency, ABinWidth, peak, copy1, CalcOptions);
    if (peak <= 0)
        return r;
    if (CalcOptions.cFilterData) {
        // Passing the frequency of the first channel's peak makes the second call skip its search
        // and, for equal spacing, filter around the same bin. A different band would alter the two
        // channels differently and falsify the phase between them.
        double f2 = (peak - 1) * ABinWidth, w2 = 0;
        int32_t peak2 = 0;
        std::unique_ptr<TDoubleData> copy2;
        const bool r2 = SpectralFrequency(other, n, f2, w2, peak2, copy2, CalcOptions);
        // A filtered bundle is handed out only when both copies exist, so a filtered channel is
        // not paired with an unfiltered one.
        if (copy2 && copy1) {
            auto b = TUIDoubleData::CreateHolder();
            b->SetChannel(TUIChannel::U, CalcOptions.cTestFreq ? std::move(copy2) : std::move(copy1));
            b->SetChannel(TUIChannel::I, CalcOptions.cTestFreq ? std::move(copy1) : std::move(copy2));
            b->SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(0, true));
            b->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(0, true));
            AFiltered = std::move(b);
        }
        r = r && r2;
    }
    return r;
}

bool TJXgDCalculator::EstimateFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions, double& AFrequency,
                                        std::unique_ptr<TUIDoubleData>& AFiltered)
{
    // Kept because the spectral search may overwrite AFrequency; whether the caller supplied a
    // frequency decides the fallback below.
    const double given = AFrequency;
    AFiltered.reset();
    double w = 0;
    bool ok = EstimateChannelFrequency(AUIData, CalcOptions, AFrequency, w, AFiltered);
    if (!ok && AUIData) {
        if (!AFiltered && CalcOptions.cFilterData)
            AFiltered = TUIDoubleData::CreateCopyOfUIData(*AUIData);
        TDoubleData* u = AFiltered ? AFiltered->UData : AUIData->UData;
        ok = true;
        // A supplied frequency is accepted although the spectral step failed. Without one, the
        // crossings of the voltage channel are counted over the whole record.
        if (given < 1e-12) {
            const double s = AFrequency;
            double counted = 0;
            const bool counts = u && FrequencyFromCrossings(*u, 1, counted, u->NrOfValids);
            if (std::fabs(w) > 1e-12) {
                // With a spectral peak at hand, the counted value has to lie within one bin of it.
                // For s = 50.05 and w = 1.22, 49.9 replaces s, while 55 is rejected and s stays.
                if (counts && s != 0 && (counted < s - w || counted > s + w))
                    AFrequency = s;
                else if (counts)
                    AFrequency = counted;
                else
                    AFrequency = s;
            } else {
                // Without any spectral peak the crossings are the last source, so their failure is
                // the failure of the whole estimate.
                ok = counts;
                if (counts)
                    AFrequency = counted;
            }
        }
    }
    if (!ok)
        AFiltered.reset();
    return ok;
}

double TJXgDCalculator::DCalcFrequency(const TDoubleData* AData, const TCalcOptRec& CalcOptions)
{
    if (!AData)
        return 0;
    double f = 0, w = 0;
    int32_t peak = 0;
    std::unique_ptr<TDoubleData> copy;
    // The flag is not passed on: the result is 0 when no peak was found, and it can be the
    // unrefined bin frequency when the record is too short for the crossings.
    SpectralFrequency(AData, AData->NrOfValids, f, w, peak, copy, CalcOptions);
    return f;
}

double TJXgDCalculator::DoubleCalcFrequency(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions)
{
    double f = 0;
    std::unique_ptr<TUIDoubleData> filtered;
    EstimateFrequency(AUIData, CalcOptions, f, filtered);
    return f;
}

// ---------------------------------------------------------------------------------------------

bool TJXgDCalculator::KeepsInput(const TUIDoubleData& AUIData, const TCalcOptRec& CalcOptions)
{
    // Prepare replaces a channel for the filters, moves nonzero time offsets onto the channels,
    // and the low pass filters in place; nothing else writes to the bundle.
    const TDoubleData* U = AUIData.UData;
    const TDoubleData* I = AUIData.IData;
    // These conditions mirror the places where Prepare writes to the bundle. A new write there
    // needs a matching condition here, or callers would evaluate uncopied data that then change.
    return U && I && !CalcOptions.cFilterData && !CalcOptions.cLowPassFilter && std::fabs(U->XOffset) <= 1e-12
           && std::fabs(I->XOffset) <= 1e-12;
}

bool TJXgDCalculator::Prepare(TUIDoubleData* AUIData, const TCalcOptRec& CalcOptions, int32_t Len,
                              double& AFrequency, TPrepared& APrep)
{
    TDoubleData* U = AUIData->UData;
    TDoubleData* I = AUIData->IData;
    // alignment of the two channels on their time offsets
    const double a = U->XOffset * U->DeltaX;
    // Offsets count in samples of their own channel, so they are compared as times.
    const double b = I->XOffset * I->DeltaX;
    if (CalcOptions.cFilterData || CalcOptions.cLowPassFilter) {
        if (a > b) {
            // The channel with the larger offset loses its first c samples and keeps the rest as a
            // fraction: s = 3.4 gives c = 3 and 0.4, s = 3.6 gives c = 4 and -0.4. The filters
            // then start from channels that are already aligned.
            const double s = (a - b) / U->DeltaX;
            const int32_t c = RoundEven(s);
            auto copy = TDoubleData::CreateReducedCopy(*U, c + 1, U->NrOfValids - c);
            copy->XOffset = s - c;
            // U still refers to the channel replaced here, so the code further down fetches the
            // channels from the bundle again.
            AUIData->SetChannel(TUIChannel::U, std::move(copy));
            I->XOffset = 0;
        } else {
            const double s = (b - a) / I->DeltaX;
            const int32_t c = RoundEven(s);
            auto copy = TDoubleData::CreateReducedCopy(*I, c + 1, I->NrOfValids - c);
            copy->XOffset = s - c;
            AUIData->SetChannel(TUIChannel::I, std::move(copy));
            U->XOffset = 0;
        }
    } else if (std::fabs(U->XOffset) > 1e-12 || std::fabs(I->XOffset) > 1e-12) {
        if (a > b) {
            const double s = (a - b) / U->DeltaX;
            const int32_t c = RoundEven(s);
            // Without filters no samples need copying: the start index moves by the whole samples
            // and the offset keeps the fraction.
            APrep.sU = 1 + c;
            U->XOffset = s - c;
            I->XOffset = 0;
        } else {
            const double s = (b - a) / I->DeltaX;
            const int32_t c = RoundEven(s);
            APrep.sI = 1 + c;
            U->XOffset = 0;
            I->XOffset = s - c;
        }
    }
    // Runs after the alignment and before the frequency estimate, so that estimate and phasors
    // both use the smoothed samples.
    if (CalcOptions.cLowPassFilter)
        FilterUIData(AUIData);
    // frequency
    const bool freqOk = EstimateFrequency(AUIData, CalcOptions, AFrequency, APrep.Filtered);
    TUIDoubleData* src = freqOk && APrep.Filtered ? APrep.Filtered.get() : AUIData;
    APrep.U = src->UData;
    APrep.I = src->IData;
    if (!APrep.U || !APrep.I || !freqOk)
        return false;
    APrep.nU = APrep.U->NrOfValids;
    APrep.nI = APrep.I->NrOfValids;
    if (APrep.nU < 1 || APrep.nI < 1 || !(APrep.U->DeltaX > 0) || !(APrep.I->DeltaX > 0))
        return false;
    // Len shortens the evaluation only when both channels hold more than that; 0 or a larger value
    // means the full record.
    if (Len > 0 && Len < APrep.nI && Len < APrep.nU) {
        APrep.nU = Len;
        APrep.nI = Len;
    }
    const double f = AFrequency;
    if (!(f > 0) || !std::isfinite(f))
        return false;
    // whole periods
    APrep.pU = 1 / (APrep.U->DeltaX * f);
    APrep.pI = 1 / (APrep.I->DeltaX * f);
    // For nI = 10000, sI = 1 and pI = 1999.2 the quotient is 5.0015, which gives 5 periods. The
    // smaller count applies to both channels, so their windows cover the same number of periods.
    const double PI = std::trunc((APrep.nI - APrep.sI) / APrep.pI);
    const double PU = std::trunc((APrep.nU - APrep.sU) / APrep.pU);
    const double P = std::min(PI, PU);
    // Less than one period cannot be evaluated; the form of the test also refuses NaN, and the
    // upper limit protects the cast.
    if (!(P >= 1) || P > 1e9)
        return false;
    APrep.P = static_cast<int32_t>(P);
    return true;
}

bool TJXgDCalculator::PhasorEvaluation(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                                       const TCalcOptRec& CalcOptions, int32_t Len, RJXgDResults& Res)
{
    Res.UEff = 0;
    Res.UMean = 0;
    Res.Phi = 0;
    Res.TestCapSer = 0;
    Res.TgDelta = 0;
    Res.TgDelta2 = 0;
    Res.AvgTgDelta = 0;
    Res.XOfs = 0;
    // The peaks go in once each (a reader never sees a passing 0), as atomics.
    const bool HasData = AUIData && AUIData->UData && AUIData->IData;
    StoreADCPeak(Res.RefADCMax, HasData ? static_cast<double>(AUIData->UData->Max) : 0);
    StoreADCPeak(Res.TestADCMax, HasData ? static_cast<double>(AUIData->IData->Max) : 0);
    StoreADCPeak(Res.RefADCMin, HasData ? static_cast<double>(AUIData->UData->Min) : 0);
    StoreADCPeak(Res.TestADCMin, HasData ? static_cast<double>(AUIData->IData->Min) : 0);
    if (!HasData)
        return false;
    TDoubleData* U = AUIData->UData;
    TDoubleData* I = AUIData->IData;
    // without a time base nothing can be evaluated (and no offset computed)
    if (!(U->DeltaX > 0) || !(I->DeltaX > 0))
        return false;
    // Expressed in samples of U and computed before Prepare, which resets the offsets.
    Res.XOfs = U->XOffset - I->XOffset * I->DeltaX / U->DeltaX;

    TPrepared prep;
    // Res.Frequency is an input: near zero it asks for a search, otherwise it is used as it
    // stands. The frequency goes back into Res even when the preparation fails.
    double f = Res.Frequency;
    const bool prepared = Prepare(AUIData, CalcOptions, Len, f, prep);
    Res.Frequency = f;
    if (!prepared)
        return false;
    if (!ChannelPhasors(*prep.I, prep.sI, prep.P * prep.pI, *prep.U, prep.sU, prep.P * prep.pU, f,
                        CalcSettings.LimWin, Res.UTestRe, Res.UTestIm, Res.URefRe, Res.URefIm))
        return false;
    // This second loss factor is independent of the phasors. If it cannot be computed it stays 0
    // and the evaluation goes on.
    if (CalcOptions.cActiveTgDelta2) {
        double tg2 = 0;
        if (CorrelationTgDelta(*prep.U, *prep.I, prep.P, prep.pI, prep.sU, prep.sI, tg2))
            Res.TgDelta2 = tg2;
    }
    // Without the settings the raw channels stand for voltage and current, and the current is
    // turned by a quarter: channels in phase then give a purely imaginary Ic2, a Phi of 90 degrees
    // and a loss factor of 0. With the settings, Reconstruct has already accounted for the phase
    // of the reference.
    int quadrant = 1;
    if (CalcOptions.cActiveSettings) {
        if (!Reconstruct(Res, CalcSettings, f))
            return false;
        quadrant = 0;
    } else {
        Res.UnRe = Res.URefRe;
        Res.UnIm = Res.URefIm;
        Res.URef2Re = Res.URefRe;
        Res.URef2Im = Res.URefIm;
        Res.Uc1Re = Res.URefRe;
        Res.Uc1Im = Res.URefIm;
        Res.UTest2Re = Res.UTestRe;
        Res.UTest2Im = Res.UTestIm;
        Res.Ic1Re = Res.UTestRe;
        Res.Ic1Im = Res.UTestIm;
    }
    if (!Rotate(Res, quadrant))
        return false;
    // The imaginary part is the divisor of the loss factor.
    if (std::fabs(Res.Ic2Im) <= 1e-15L)
        return false;
    // Half the squared magnitude under the root turns a peak amplitude into an effective value:
    // 100 gives 70.7. It uses the full voltage Un, including the drop on the test shunt.
    Res.UEff = static_cast<double>(std::sqrt((Res.UnRe * Res.UnRe + Res.UnIm * Res.UnIm) / 2));
    const double icr = static_cast<double>(Res.Ic2Re), ici = static_cast<double>(Res.Ic2Im);
    if (icr == 0)
        Res.Phi = ici > 0 ? cPi / 2 : -cPi / 2;
    else {
        // atan covers only the right half plane, so half a turn is added or taken off for a
        // negative real part: (-1, 1) gives -45 + 180 = 135 degrees.
        Res.Phi = std::atan(ici / icr);
        if (icr < 0)
            Res.Phi += ici >= 0 ? cPi : -cPi;
    }
    const double ucr = static_cast<double>(Res.Uc2Re);
    // From I = U * 2 pi f * C: 0.0031416 A at 10 V and 50 Hz gives 1e-6 F. Here and for the
    // resistance, -1 marks a value that cannot be computed.
    Res.TestCapSer = std::fabs(ucr) <= 1e-20 ? -1.0 : ici / (ucr * cTwoPi * f);
    Res.TestResSer = std::fabs(icr) <= 1e-20 ? -1.0 : ucr / icr;
    Res.TgDelta = static_cast<double>(Res.Ic2Re / Res.Ic2Im);
    return true;
}

bool TJXgDCalculator::DCalcPhase(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                                 const TCalcOptRec& CalcOptions, int32_t Len, RJXgDResults& Res)
{
    // Cleared first, so the record does not count as valid from an earlier run while its fields
    // are being rewritten.
    Res.Valid = false;
    Res.Valid = PhasorEvaluation(AUIData, CalcSettings, CalcOptions, Len, Res);
    return Res.Valid;
}

bool TJXgDCalculator::CalcPhasePerPeriod(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                                         const TCalcOptRec& CalcOptions, int32_t Len, double& AFrequency,
                                         RVecResults& Res)
{
    if (!AUIData || !AUIData->UData || !AUIData->IData || !(AUIData->UData->DeltaX > 0) ||
        !(AUIData->IData->DeltaX > 0))
        return false;
    TPrepared prep;
    if (!Prepare(AUIData, CalcOptions, Len, AFrequency, prep))
        return false;
    const size_t P = static_cast<size_t>(prep.P);
    // Every array gets one entry per period. If a period fails below, the loop stops and the later
    // entries stay 0.
    for (TExtendedArray* a : {&Res.RefRe, &Res.RefIm, &Res.TestRe, &Res.TestIm, &Res.RefEff1st, &Res.TestEff1st})
        a->assign(P, 0);
    Res.PhiSensor.assign(P, 0);
    Res.PhiSensorCorr.assign(P, 0);
    int32_t sU = prep.sU, sI = prep.sI;
    bool ok = false;
    for (size_t p = 0; p < P; ++p) {
        ok = ChannelPhasor(*prep.I, sI, prep.pI, AFrequency, CalcSettings.LimWin, Res.TestRe[p], Res.TestIm[p]);
        if (!ok)
            break;
        // The start index is whole, so it advances by the whole samples of a period while the
        // window length keeps the fraction. The limit keeps it within the channel.
        sI = std::min(sI + static_cast<int32_t>(std::trunc(prep.pI)), prep.nI);
        ok = ChannelPhasor(*prep.U, sU, prep.pU, AFrequency, CalcSettings.LimWin, Res.RefRe[p], Res.RefIm[p]);
        if (!ok)
            break;
        sU = std::min(sU + static_cast<int32_t>(std::trunc(prep.pU)), prep.nU);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------

bool TJXgDCalculator::Calc(const TUIData* AUIData, const TCalcSettings& CalcSettings,
                           const TCalcOptRec& CalcOptions, int32_t Len, RJXgDResults& Res)
{
    if (!AUIData)
        return false;
    // The evaluation modifies its bundle, so it gets a copy and the const input stays as it is.
    auto copy = TUIDoubleData::CreateCopyOfUIChData(*AUIData);
    return DCalcPhase(copy.get(), CalcSettings, CalcOptions, Len, Res);
}

bool TJXgDCalculator::CalcAtFreq(const TUIData* AUIData, const TCalcSettings& CalcSettings,
                                 const TCalcOptRec& CalcOptions, double fs, double fx, int32_t Len, RJXgDResults& Res)
{
    (void)fs;
    if (!AUIData || !AUIData->ChRef || !AUIData->ChTest)
        return false;
    const long double dx = (AUIData->ChRef->DeltaX + AUIData->ChTest->DeltaX) / 2;
    const int32_t n = AUIData->GetNrOfValids();
    // A record shorter than the requested length is refused here, whereas Prepare would quietly
    // use what there is.
    if (dx <= 1e-12L || n == 0 || n < Len)
        return false;
    Res.Frequency = fx;
    return Calc(AUIData, CalcSettings, CalcOptions, Len, Res);
}

bool TJXgDCalculator::CalcDoubleAtFreq(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                                       const TCalcOptRec& CalcOptions, double fs, double fx, int32_t Len,
                                       RJXgDResults& Res)
{
    if (!AUIData || !AUIData->UData || !AUIData->IData || !(fs > 0))
        return false;
    const double dx = (AUIData->UData->DeltaX + AUIData->IData->DeltaX) / 2;
    const int32_t n = AUIData->GetNrOfValids();
    if (dx <= 1e-12 || n == 0 || n < Len)
        return false;
    // fx refers to the nominal rate fs and is rescaled to the rate the data really have: 50 Hz at
    // fs = 10000 with an actual rate of 10010 becomes 50.05 Hz. The nonzero value makes the
    // evaluation skip its search.
    Res.Frequency = fx * (1 / dx) / fs;
    return DCalcPhase(AUIData, CalcSettings, CalcOptions, Len, Res);
}

namespace {
// Combines the evaluations at the two frequencies into Res.
void CombineTwoFrequencies(const RJXgDResults& r1, const RJXgDResults& r2, bool ARootSumSquare, RJXgDResults& Res)
{
    // Fields that are not combined below keep the values of the second frequency.
    Res = r2;
    Res.Phi1 = r1.Phi;
    Res.Phi2 = r2.Phi;
    Res.Phi = (r1.Phi + r2.Phi) / 2;
    Res.Frequency = (r1.Frequency + r2.Frequency) / 2;
    Res.TestCapSer = (r1.TestCapSer + r2.TestCapSer) / 2;
    Res.TestResSer = (r1.TestResSer + r2.TestResSer) / 2;
    Res.XOfs = (r1.XOfs + r2.XOfs) / 2;
    const double F1 = r1.Frequency, F2 = r2.Frequency;
    // The loss factors are weighted by frequency: 0.010 at 45 Hz and 0.020 at 55 Hz give 1.55 /
    // 100 = 0.0155. Both frequencies are positive after a successful evaluation, so the sum is not
    // zero.
    Res.TgDelta = (F1 * r1.TgDelta + F2 * r2.TgDelta) / (F1 + F2);
    Res.AvgTgDelta = (F1 * r1.AvgTgDelta + F2 * r2.AvgTgDelta) / (F1 + F2);
    auto comb = [ARootSumSquare](double a1, double a2) {
        // For 3 and 4 the root of the squares gives 5, the effective value of a signal that
        // contains both parts at once; the mean gives 3.5.
        return ARootSumSquare ? std::sqrt(a1 * a1 + a2 * a2) : (a1 + a2) / 2;
    };
    Res.UEff = comb(r1.UEff, r2.UEff);
    Res.ITestEff = comb(r1.ITestEff, r2.ITestEff);
    Res.IRefEff = comb(r1.IRefEff, r2.IRefEff);
    if (ARootSumSquare)
        Res.TgDelta2 = 0;
    Res.Valid = true;
}
} // namespace

bool TJXgDCalculator::CalcBesidesFreq(const TUIData* AUIData, const TCalcSettings& CalcSettings,
                                      const TCalcOptRec& CalcOptions, double fs, double f1, double f2, int32_t Len,
                                      RJXgDResults& Res)
{
    // Both start from the caller's record. On failure Res keeps its old values apart from Valid.
    RJXgDResults r1 = Res, r2 = Res;
    if (!CalcAtFreq(AUIData, CalcSettings, CalcOptions, fs, f1, Len, r1) ||
        !CalcAtFreq(AUIData, CalcSettings, CalcOptions, fs, f2, Len, r2)) {
        Res.Valid = false;
        return false;
    }
    CombineTwoFrequencies(r1, r2, true, Res);
    return true;
}

bool TJXgDCalculator::CalcDoubleBesidesFreq(TUIDoubleData* AUIData, const TCalcSettings& CalcSettings,
                                            const TCalcOptRec& CalcOptions, double fs, double f1, double f2,
                                            int32_t Len, RJXgDResults& Res)
{
    Res.Valid = false;
    if (!AUIData)
        return false;
    // the evaluation changes the bundle: the first frequency works on a copy, so that both
    // see the same samples and offsets
    auto first = TUIDoubleData::CreateCopyOfUIData(*AUIData);
    RJXgDResults r1 = Res, r2 = Res;
    if (!CalcDoubleAtFreq(first.get(), CalcSettings, CalcOptions, fs, f1, Len, r1) ||
        !CalcDoubleAtFreq(AUIData, CalcSettings, CalcOptions, fs, f2, Len, r2))
        return false;
    CombineTwoFrequencies(r1, r2, false, Res);
    return Res.Valid;
}

// Finds a record length and two frequencies around fm, about dfm to either side, that each fit a
// whole number of periods into the record. For fs = 10000, fm = 50, dfm = 5 and tm = 1, d is
// 10000, beats 10 and e 2000; L is 10000, the bin 1 Hz, and the result 45 and 55 Hz.
bool TJXgDCalculator::CalcDualFreqRelations(double fs, double fm, double dfm, double tm, double& f1, double& f2,
                                            int32_t& Len)
{
    if (!(fs > 0) || !(fm > 0) || !(dfm > 0) || !std::isfinite(tm))
        return false;
    const double d = std::clamp(std::ceil(fs * tm), 8192.0, 262144.0);
    double bin = 0;
    double L = 0;
    const double beats = std::nearbyint(fm / dfm);
    // The number of samples in which fm completes beats periods, close to one period of dfm; L is
    // the largest multiple of it that fits into d.
    const double e = beats > 0 ? fs / (fm / beats) : 0;
    if (e > 0)
        L = std::nearbyint(e * std::floor(d / e));
    if (e > 0 && L > 0 && L <= d) {
        bin = fs / L;
    } else {
        // Reached when not even one such stretch fits. The record is then made of whole periods of
        // fm alone, and dfm is rounded to the resulting bin width.
        const double g = fs / fm;
        L = std::nearbyint(g * std::floor(d / g));
        if (L <= 0 || L > d) {
            Len = static_cast<int32_t>(L);
            return false;
        }
        bin = fs / L;
    }
    const double k = std::nearbyint(fm / bin), j = std::nearbyint(dfm / bin);
    f1 = bin * (k - j);
    f2 = bin * (k + j);
    Len = static_cast<int32_t>(L);
    // If dfm is less than half a bin, j rounds to 0 and both frequencies coincide; the strict
    // comparison reports that as failure, as it does an f1 of zero or less.
    return 0 < f1 && f1 < f2;
}

} // namespace jx::signal
