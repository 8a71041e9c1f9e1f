#include "signal/WindowedDFT.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "signal/StageTimes.h"
#include "signal/V4.h"

// clang has no per-function optimize attribute (the kernels below use GCC's): no multiply
// and add is fused anywhere in this file, so both compilers give the same bits.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

namespace {

constexpr double cPi = 3.14159265358979323846;

struct TWindowTable {
    std::atomic<TWindowWeightFunc> Weight{nullptr};
    std::atomic<TWindowTableFunc> Table{nullptr};
};
constexpr size_t cWindowTables = 8;
std::array<TWindowTable, cWindowTables> GWindowTables;

TWindowTableFunc WindowTableOf(TWindowWeightFunc AWeight)
{
    for (const TWindowTable& t : GWindowTables)
        if (t.Weight.load(std::memory_order_acquire) == AWeight)
            return t.Table.load(std::memory_order_acquire);
    return nullptr;
}

} // namespace

void RegisterWindowTable(TWindowWeightFunc AWeight, TWindowTableFunc ATable)
{
    static std::mutex m;
    std::lock_guard lock(m);
    for (TWindowTable& t : GWindowTables) {
        const TWindowWeightFunc w = t.Weight.load(std::memory_order_acquire);
        if (w == AWeight || w == nullptr) {
            t.Table.store(ATable, std::memory_order_release);
            t.Weight.store(AWeight, std::memory_order_release);
            return;
        }
    }
}

void WindowWeightRange(TWindowWeightFunc AWeight, double iStart, double mm, int32_t AFirst, int32_t ACount,
                       double* AOut)
{
    if (const TWindowTableFunc table = WindowTableOf(AWeight))
        table(iStart, mm, AFirst, ACount, AOut);
    else
        for (int32_t j = 0; j < ACount; ++j)
            AOut[j] = static_cast<double>(AWeight(iStart + (AFirst + j), iStart, mm));
}

void WindowWeightTable(TWindowWeightFunc AWeight, double iStart, int32_t N, double mm, double* AOut)
{
    WindowWeightRange(AWeight, iStart, mm, 0, N + 1, AOut);
}

namespace {

// The window's weights over one window shape, samples 0 .. N from its start, for a weight
// function without a table of its own (one call per sample). A weight depends only on the
// sample's distance from the start and on the window's length (both exact in a double), so the
// table of the last few shapes serves every window of that shape; a table is built only when
// the shape changes.
const std::vector<double>& WindowWeights(TWindowWeightFunc AWeight, int32_t s, int32_t N, double L)
{
    struct TShape {
        TWindowWeightFunc Weight = nullptr;
        int32_t N = -1;
        double L = 0;
        uint64_t Used = 0;
        std::vector<double> W;
    };
    constexpr size_t cShapes = 4;
    thread_local std::array<TShape, cShapes> shapes;
    thread_local uint64_t clock = 0;
    size_t slot = 0;
    for (size_t i = 0; i < cShapes; ++i) {
        TShape& sh = shapes[i];
        if (sh.Weight == AWeight && sh.N == N && sh.L == L) {
            sh.Used = ++clock;
            return sh.W;
        }
        if (sh.Used < shapes[slot].Used)
            slot = i;
    }
    TShape& sh = shapes[slot];
    sh.W.resize(static_cast<size_t>(N) + 1);
    WindowWeightTable(AWeight, s, N, L, sh.W.data());
    sh.Weight = AWeight;
    sh.N = N;
    sh.L = L;
    sh.Used = ++clock;
    return sh.W;
}

// The DFT's loops are built for AVX2 and plain x86-64 like the transform (no fused
// multiply-add in either, also where the build's target has one, so both give the bits of
// the plain loop).
#if defined(__clang__)
#define JX_DFT_KERNEL  // contraction is off for the whole file (at its top)
#elif defined(JX_NO_TARGET_CLONES) || !defined(__x86_64__)
#define JX_DFT_KERNEL __attribute__((optimize("O3", "fp-contract=off")))
#else
#define JX_DFT_KERNEL __attribute__((optimize("O3", "fp-contract=off"), target_clones("avx2", "default")))
#endif

// The oscillator of the windowed DFT over one chunk of runs of 64 samples: each run starts
// from the exact cosine and sine and turns by the fixed step; the runs are independent, so
// they turn side by side, four to a vector. AC, AS: sample j of run r at r * cOscRun + j (the
// chunk's samples in order).
constexpr int32_t cOscRun = 64;
constexpr int32_t cOscRuns = 16;

JX_DFT_KERNEL void Oscillator(int32_t AK0, int32_t ARuns, double w, double dt, double ATimeOrigin, double stepC,
                              double stepS, double* __restrict AC, double* __restrict AS)
{
    double c0[cOscRuns], s0[cOscRuns];
    for (int32_t r = 0; r < cOscRuns; ++r) {
        const double a = w * ((AK0 + r * cOscRun - ATimeOrigin) * dt);
        c0[r] = r < ARuns ? std::cos(a) : 0.0;
        s0[r] = r < ARuns ? std::sin(a) : 0.0;
        AC[r * cOscRun] = c0[r];
        AS[r * cOscRun] = s0[r];
    }
    V4 oc[cOscRuns / 4], os[cOscRuns / 4];
    for (int q = 0; q < cOscRuns / 4; ++q) {
        oc[q] = Load(c0 + 4 * q);
        os[q] = Load(s0 + 4 * q);
    }
    const V4 c = {stepC, stepC, stepC, stepC}, sn = {stepS, stepS, stepS, stepS};
    // Four samples at a time: their values of four runs, turned into four samples of each run.
    for (int32_t j0 = 0; j0 < cOscRun; j0 += 4) {
        V4 bc[4][cOscRuns / 4], bs[4][cOscRuns / 4];
        for (int jj = 0; jj < 4; ++jj)
            for (int q = 0; q < cOscRuns / 4; ++q) {
                if (j0 + jj > 0) {
                    const V4 t = oc[q] * c - os[q] * sn;
                    os[q] = os[q] * c + oc[q] * sn;
                    oc[q] = t;
                }
                bc[jj][q] = oc[q];
                bs[jj][q] = os[q];
            }
        for (int q = 0; q < cOscRuns / 4; ++q) {
            const V4 inC[4] = {bc[0][q], bc[1][q], bc[2][q], bc[3][q]};
            const V4 inS[4] = {bs[0][q], bs[1][q], bs[2][q], bs[3][q]};
            V4 outC[4], outS[4];
            Transpose4(inC, outC);
            Transpose4(inS, outS);
            for (int t4 = 0; t4 < 4; ++t4) {
                Store(AC + (4 * q + t4) * cOscRun + j0, outC[t4]);
                Store(AS + (4 * q + t4) * cOscRun + j0, outS[t4]);
            }
        }
    }
}

// The sums of the windowed DFT are double-double sums: the products (double, as before) go in
// four at a time, added pairwise in double, with an error-free two-sum, the rounding errors
// gathered in a second double; four lanes side by side, each over every fourth sample. The
// double-double sum itself is as accurate as one taken in twice the double's precision; what
// is left are the two roundings of each four products, of the order of the products' own
// (below 2^-52 of their magnitudes, so at most 1e-15 of the signal's largest magnitude in a
// phasor part). The extended sums these replace lost up to n 2^-64 of the terms' magnitudes
// over n terms and did not vectorise. A phasor part stays within 1e-14 of the signal's largest
// magnitude of the extended sums' (tested); the results of the calculation keep 1e-12
// (frequency, voltage, capacitance relative, the phase in rad, tan delta 1e-12 (1 + tan^2)).
constexpr int cLanes = 4;
constexpr int cMaxSums = 4;
struct TSums {
    double Hi[cMaxSums][cLanes] = {};
    double Lo[cMaxSums][cLanes] = {};
};

// hi + t = new hi + the error added to lo, exactly (Knuth's two-sum).
#define JX_TWO_SUM(hi, lo, t)                                                                                          \
    do {                                                                                                               \
        const auto s_ = (hi) + (t);                                                                                    \
        const auto b_ = s_ - (hi);                                                                                     \
        (lo) += ((hi) - (s_ - b_)) + ((t) - b_);                                                                       \
        (hi) = s_;                                                                                                     \
    } while (0)

// The products of one chunk, AWeight[i] * (AOsc[i] * AY[i]) in double, added to the sums: the
// cosine and the sine sum of AY0, and with AY1 those of AY1 (ASums 0, 1 and 2, 3).
JX_DFT_KERNEL void AddChunkTerms(const double* __restrict AWeight, const double* __restrict AC,
                                 const double* __restrict AS, const double* __restrict AY0,
                                 const double* __restrict AY1, int32_t ACount, TSums& ASums)
{
    const int32_t n4 = ACount & ~(cLanes - 1);
    V4 hi[cMaxSums], lo[cMaxSums];
    for (int a = 0; a < cMaxSums; ++a) {
        hi[a] = Load(ASums.Hi[a]);
        lo[a] = Load(ASums.Lo[a]);
    }
    // Four products of a lane are added in double, pairwise (two roundings, of the order of the
    // products' own), and their sum goes into the double-double sum.
    const int32_t n16 = ACount & ~(4 * cLanes - 1);
    auto term = [&](const double* AOsc, const double* AY, int32_t i) __attribute__((always_inline)) {
        return Load(AWeight + i) * (Load(AOsc + i) * Load(AY + i));
    };
    auto quad = [&](const double* AOsc, const double* AY, int32_t i) __attribute__((always_inline)) {
        return (term(AOsc, AY, i) + term(AOsc, AY, i + cLanes))
               + (term(AOsc, AY, i + 2 * cLanes) + term(AOsc, AY, i + 3 * cLanes));
    };
    int32_t i = 0;
    if (AY1) {
        for (; i < n16; i += 4 * cLanes) {
            const V4 t0 = quad(AC, AY0, i), t1 = quad(AS, AY0, i), t2 = quad(AC, AY1, i), t3 = quad(AS, AY1, i);
            JX_TWO_SUM(hi[0], lo[0], t0);
            JX_TWO_SUM(hi[1], lo[1], t1);
            JX_TWO_SUM(hi[2], lo[2], t2);
            JX_TWO_SUM(hi[3], lo[3], t3);
        }
        for (; i < n4; i += cLanes) {
            const V4 t0 = term(AC, AY0, i), t1 = term(AS, AY0, i), t2 = term(AC, AY1, i), t3 = term(AS, AY1, i);
            JX_TWO_SUM(hi[0], lo[0], t0);
            JX_TWO_SUM(hi[1], lo[1], t1);
            JX_TWO_SUM(hi[2], lo[2], t2);
            JX_TWO_SUM(hi[3], lo[3], t3);
        }
    } else {
        for (; i < n16; i += 4 * cLanes) {
            const V4 t0 = quad(AC, AY0, i), t1 = quad(AS, AY0, i);
            JX_TWO_SUM(hi[0], lo[0], t0);
            JX_TWO_SUM(hi[1], lo[1], t1);
        }
        for (; i < n4; i += cLanes) {
            const V4 t0 = term(AC, AY0, i), t1 = term(AS, AY0, i);
            JX_TWO_SUM(hi[0], lo[0], t0);
            JX_TWO_SUM(hi[1], lo[1], t1);
        }
    }
    for (int a = 0; a < cMaxSums; ++a) {
        Store(ASums.Hi[a], hi[a]);
        Store(ASums.Lo[a], lo[a]);
    }
    for (int32_t i = n4; i < ACount; ++i) {
        const int l = i & (cLanes - 1);
        const double t0 = AWeight[i] * (AC[i] * AY0[i]), t1 = AWeight[i] * (AS[i] * AY0[i]);
        JX_TWO_SUM(ASums.Hi[0][l], ASums.Lo[0][l], t0);
        JX_TWO_SUM(ASums.Hi[1][l], ASums.Lo[1][l], t1);
        if (AY1) {
            const double t2 = AWeight[i] * (AC[i] * AY1[i]), t3 = AWeight[i] * (AS[i] * AY1[i]);
            JX_TWO_SUM(ASums.Hi[2][l], ASums.Lo[2][l], t2);
            JX_TWO_SUM(ASums.Hi[3][l], ASums.Lo[3][l], t3);
        }
    }
}
#undef JX_TWO_SUM

// Sum a of the lanes, in extended precision: the high parts, then the errors.
TExtended SumOf(const TSums& ASums, int a)
{
    TExtended hi = 0, lo = 0;
    for (int l = 0; l < cLanes; ++l) {
        hi += ASums.Hi[a][l];
        lo += ASums.Lo[a][l];
    }
    return hi + lo;
}

} // namespace

namespace {

// The windowed DFT of AChannels signals sampled alike (same DeltaX, checked by the callers)
// over the same window: the oscillator and the weights serve all of them, each signal's sums
// run exactly as for it alone (the same bits).
bool WindowedDFTOf(const TDoubleData* const* Y, int AChannels, int32_t s, int32_t N, double r, double f,
                   double ATimeOrigin, TWindowWeightFunc AWeight, TExtended* ARe, TExtended* AIm)
{
    if (N < 1 || s < 1 || !(r >= 0) || !std::isfinite(f))
        return false;
    const bool partial = r > 1e-12;
    const int64_t e = int64_t(s) + N + (partial ? 1 : 0);
    for (int c = 0; c < AChannels; ++c)
        if (Y[c]->NrOfValids < e || Y[c]->NrOfValues < e)
            return false;
    const double L = N + r;
    const double dt = Y[0]->DeltaX;
    const double w = 2 * cPi * f;
    constexpr int cMaxChannels = 2;
    // sums 2 c and 2 c + 1: the cosine and the sine sum of channel c
    TSums sums;
    double cN[cMaxChannels] = {}, sN[cMaxChannels] = {}, cFirst[cMaxChannels] = {}, sFirst[cMaxChannels] = {};
    double wN = 0;
    // the oscillator turns by a fixed step per sample; it is set exactly every 64 samples, so
    // that the rounding of the turns never accumulates
    const double stepC = std::cos(w * dt), stepS = std::sin(w * dt);
    // A weight function with a table gives the weights chunk by chunk, into a row beside the
    // oscillator's (the continuous phase's window changes its length with nearly every block:
    // a table of the whole window would be written and read back through memory each time).
    const TWindowTableFunc table = WindowTableOf(AWeight);
    const double* weights = nullptr;
    if (!table) {
        const TStageTimer timer(TCalcStage::WindowWeights);
        weights = WindowWeights(AWeight, s, N, L).data();
    }
    const TStageTimer timer(TCalcStage::Phasors);
    // Chunk by chunk: the oscillator and the weights into rows, then the products added to the
    // sums in one pass over the samples of both channels.
    constexpr int32_t cChunk = cOscRun * cOscRuns;
    // The oscillator's two rows and the weights', each 128 bytes further on in the 4 KiB pattern
    // than the one before: rows an exact multiple of 4 KiB apart make each load wait for the
    // store into the other row at the same place.
    constexpr int32_t cRow = cChunk + 16;
    alignas(32) double rows[3][cRow];
    double* oc = rows[0];
    double* os = rows[1];
    double* wrow = rows[2];
    for (int32_t k0 = s; k0 <= s + N; k0 += cChunk) {
        const int32_t count = std::min(cChunk, s + N - k0 + 1);
        Oscillator(k0, (count + cOscRun - 1) / cOscRun, w, dt, ATimeOrigin, stepC, stepS, oc, os);
        const double* wt = wrow;
        if (table) {
            const TStageTimer weightTimer(TCalcStage::WindowWeights);
            table(s, L, k0 - s, count, wrow);
        } else
            wt = weights + (k0 - s);
        const bool lastChunk = k0 + count - 1 == s + N;
        if (lastChunk)
            wN = wt[count - 1];
        for (int c = 0; c < AChannels; ++c) {
            const double* y = Y[c]->Data() + (k0 - 1);
            if (k0 == s) {
                cFirst[c] = wt[0] * (oc[0] * y[0]);
                sFirst[c] = wt[0] * (os[0] * y[0]);
            }
            if (lastChunk) {
                cN[c] = oc[count - 1] * y[count - 1];
                sN[c] = os[count - 1] * y[count - 1];
            }
        }
        AddChunkTerms(wt, oc, os, Y[0]->Data() + (k0 - 1), AChannels == 2 ? Y[1]->Data() + (k0 - 1) : nullptr,
                      count, sums);
    }
    double ce = 0, se = 0, wEnd = 0;
    const int32_t kEnd = s + N + 1;
    if (partial) {
        const double a = w * ((kEnd - ATimeOrigin) * dt);
        ce = std::cos(a);
        se = std::sin(a);
        wEnd = static_cast<double>(AWeight(s + L, s, L));
    }
    for (int c = 0; c < AChannels; ++c) {
        TExtended sc = SumOf(sums, 2 * c);
        TExtended ss = SumOf(sums, 2 * c + 1);
        // trapezoid: the two end points count half
        sc -= (cFirst[c] + wN * cN[c]) / 2;
        ss -= (sFirst[c] + wN * sN[c]) / 2;
        if (partial) {
            const double yEnd = Y[c]->Data()[kEnd - 1];
            const double cE = ce * yEnd, sE = se * yEnd;
            sc += r * (wN * cN[c] + wEnd * (cN[c] + r * (cE - cN[c]))) / 2;
            ss += r * (wN * sN[c] + wEnd * (sN[c] + r * (sE - sN[c]))) / 2;
        }
        ARe[c] = 2 * sc / L;
        AIm[c] = -2 * ss / L;
    }
    return true;
}

} // namespace

bool WindowedDFT(const TDoubleData& Y, int32_t s, int32_t N, double r, double f, double ATimeOrigin,
                 TWindowWeightFunc AWeight, TExtended& ARe, TExtended& AIm)
{
    const TDoubleData* y[1] = {&Y};
    TExtended re[1] = {0}, im[1] = {0};
    if (!WindowedDFTOf(y, 1, s, N, r, f, ATimeOrigin, AWeight, re, im))
        return false;
    ARe = re[0];
    AIm = im[0];
    return true;
}

bool WindowedDFT2(const TDoubleData& Y1, const TDoubleData& Y2, int32_t s, int32_t N, double r, double f,
                  double ATimeOrigin, TWindowWeightFunc AWeight, TExtended& ARe1, TExtended& AIm1, TExtended& ARe2,
                  TExtended& AIm2)
{
    if (Y1.DeltaX != Y2.DeltaX)
        return false;
    const TDoubleData* y[2] = {&Y1, &Y2};
    TExtended re[2] = {0, 0}, im[2] = {0, 0};
    if (!WindowedDFTOf(y, 2, s, N, r, f, ATimeOrigin, AWeight, re, im))
        return false;
    ARe1 = re[0];
    AIm1 = im[0];
    ARe2 = re[1];
    AIm2 = im[1];
    return true;
}

} // namespace jx::signal
