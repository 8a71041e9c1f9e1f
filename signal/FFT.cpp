#include "signal/FFT.h"

#include <algorithm>
#include <utility>
#include <array>
#include <cmath>
#include <vector>

#include "signal/V4.h"

// clang has no per-function optimize attribute (the kernels below use GCC's): no multiply
// and add is fused anywhere in this file, so both compilers give the same bits.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

namespace {

// Tables of one transform size: the twiddle factors of every stage, contiguous per stage
// (stage l = 1, 2, 4, .. holds exp(-i pi p / l) for p = 0 .. l-1 at offset l - 1), the
// bit-reversal permutation and a work buffer.
struct TFFTTables {
    int32_t n = 0;
    std::vector<double> re, im;
    std::vector<int32_t> rev;
    std::vector<double> work; // holds wr and wi
    double* wr = nullptr;
    double* wi = nullptr;
};

void BuildTables(TFFTTables& t, int32_t n)
{
    t.re.assign(static_cast<size_t>(std::max(n - 1, 0)), 0.0);
    t.im.assign(t.re.size(), 0.0);
    for (int32_t l = 1; l < n; l <<= 1)
        for (int32_t p = 0; p < l; ++p) {
            const long double a = -3.141592653589793238462643383279502884L * p / l;
            t.re[static_cast<size_t>(l - 1 + p)] = static_cast<double>(std::cos(a));
            t.im[static_cast<size_t>(l - 1 + p)] = static_cast<double>(std::sin(a));
        }
    t.rev.assign(static_cast<size_t>(n), 0);
    for (int32_t i = 0, j = 0; i < n; ++i) {
        t.rev[static_cast<size_t>(i)] = j;
        int32_t bit = n >> 1;
        while (bit > 0 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    // Both arrays start on a cache line, so that a group of 8 places is one line; wi starts 4
    // lines past the end of wr, so that the same places of the two do not share a cache set.
    const size_t span = (static_cast<size_t>(n) + 7) / 8 * 8 + 32;
    t.work.assign(2 * span + 8, 0.0);
    double* base = t.work.data();
    while (reinterpret_cast<uintptr_t>(base) % 64 != 0)
        ++base;
    t.wr = base;
    t.wi = base + span;
    t.n = n;
}

// The tables of the last few sizes a thread used: one cycle transforms the block and the
// continuous-phase window, of different sizes (their real signals through transforms of half
// their sizes), and none may rebuild another's tables (they cost far more than the
// transform). The least recently used size goes first; a slot holds tables only once its size
// was used.
// The slot of size n in a thread's cache of ASizes tables, built by ABuild when the size is not
// there (in place of the least recently used one).
template <class TTable, size_t ASizes, class FBuild> TTable& CachedFor(int32_t n, FBuild ABuild)
{
    thread_local std::array<TTable, ASizes> t;
    thread_local std::array<uint64_t, ASizes> used{};
    thread_local uint64_t clock = 0;
    size_t slot = 0;
    for (size_t i = 0; i < ASizes; ++i) {
        if (t[i].n == n) {
            used[i] = ++clock;
            return t[i];
        }
        if (used[i] < used[slot])
            slot = i;
    }
    ABuild(t[slot], n);
    used[slot] = ++clock;
    return t[slot];
}

TFFTTables& TablesFor(int32_t n)
{
    return CachedFor<TFFTTables, 8>(n, [](TFFTTables& ATables, int32_t AN) { BuildTables(ATables, AN); });
}

// exp(-i pi k / h) for k = 0 .. h - 1: what the transforms of the real signals of n = 2 h
// points turn the half-size transform's places by (the values the n-point tables hold for
// their last stage, without the rest of those tables), for the last few sizes a thread used.
struct THalfTurns {
    int32_t n = 0;
    std::vector<double> re, im;
};

const THalfTurns& HalfTurnsFor(int32_t n)
{
    return CachedFor<THalfTurns, 4>(n, [](THalfTurns& h, int32_t AN) {
        const int32_t l = AN / 2;
        h.re.assign(static_cast<size_t>(l), 0.0);
        h.im.assign(static_cast<size_t>(l), 0.0);
        for (int32_t p = 0; p < l; ++p) {
            const long double a = -3.141592653589793238462643383279502884L * p / l;
            h.re[static_cast<size_t>(p)] = static_cast<double>(std::cos(a));
            h.im[static_cast<size_t>(p)] = static_cast<double>(std::sin(a));
        }
        h.n = AN;
    });
}

// Two radix-2 stages (l and 2l) in one pass, four positions at a time (l >= 4), from the
// work buffer y into d (d may be y itself).
// One group of 4l places starting at g.
// APBegin, APEnd: the part of the group's positions p (multiples of 4) to compute.
// ARealOnly: only the real parts of the places AOutLo .. AOutHi are stored (whole runs of 4
// places that reach into that range; a run that reaches none is not computed).
__attribute__((always_inline)) inline void DoubleGroup(const double* yr, const double* yi, double* dr, double* di,
                                                       int32_t g, int32_t l, double sign, const TFFTTables& tw,
                                                       int32_t APBegin = 0, int32_t APEnd = -1,
                                                       bool ARealOnly = false, int32_t AOutLo = 0,
                                                       int32_t AOutHi = 0)
{
    const double* w1r = tw.re.data() + (l - 1);
    const double* w1i = tw.im.data() + (l - 1);
    const double* w2r = tw.re.data() + (2 * l - 1);
    const double* w2i = tw.im.data() + (2 * l - 1);
    const int32_t pEnd = APEnd < 0 ? l : APEnd;
    {
        const int32_t o0 = g, o1 = g + l, o2 = g + 2 * l, o3 = g + 3 * l;
        auto reaches = [&](int32_t o, int32_t p) { return o + p + 3 >= AOutLo && o + p <= AOutHi; };
        for (int32_t p = APBegin; p < pEnd; p += 4) {
            if (ARealOnly && !reaches(o0, p) && !reaches(o1, p) && !reaches(o2, p) && !reaches(o3, p))
                continue;
            const V4 ar = Load(w1r + p), ai = sign * Load(w1i + p);
            const V4 x0r = Load(yr + o0 + p), x0i = Load(yi + o0 + p);
            const V4 x1r = Load(yr + o1 + p), x1i = Load(yi + o1 + p);
            const V4 x2r = Load(yr + o2 + p), x2i = Load(yi + o2 + p);
            const V4 x3r = Load(yr + o3 + p), x3i = Load(yi + o3 + p);
            // stage l: (0, 1) and (2, 3)
            const V4 t1r = ar * x1r - ai * x1i, t1i = ar * x1i + ai * x1r;
            const V4 t3r = ar * x3r - ai * x3i, t3i = ar * x3i + ai * x3r;
            const V4 a0r = x0r + t1r, a0i = x0i + t1i;
            const V4 a1r = x0r - t1r, a1i = x0i - t1i;
            const V4 a2r = x2r + t3r, a2i = x2i + t3i;
            const V4 a3r = x2r - t3r, a3i = x2i - t3i;
            // stage 2l: (0, 2) with W, (1, 3) with W turned by a quarter (-i forward, +i inverse)
            const V4 br = Load(w2r + p), bi = sign * Load(w2i + p);
            const V4 u2r = br * a2r - bi * a2i, u2i = br * a2i + bi * a2r;
            const V4 v3r = br * a3r - bi * a3i, v3i = br * a3i + bi * a3r;
            const V4 u3r = sign * v3i, u3i = -sign * v3r;
            if (ARealOnly) {
                if (reaches(o0, p))
                    Store(dr + o0 + p, a0r + u2r);
                if (reaches(o2, p))
                    Store(dr + o2 + p, a0r - u2r);
                if (reaches(o1, p))
                    Store(dr + o1 + p, a1r + u3r);
                if (reaches(o3, p))
                    Store(dr + o3 + p, a1r - u3r);
                continue;
            }
            Store(dr + o0 + p, a0r + u2r);
            Store(di + o0 + p, a0i + u2i);
            Store(dr + o2 + p, a0r - u2r);
            Store(di + o2 + p, a0i - u2i);
            Store(dr + o1 + p, a1r + u3r);
            Store(di + o1 + p, a1i + u3i);
            Store(dr + o3 + p, a1r - u3r);
            Store(di + o3 + p, a1i - u3i);
        }
    }
}

__attribute__((always_inline)) inline void DoublePass(const double* yr, const double* yi, double* dr, double* di,
                                                      int32_t n, int32_t l, double sign, const TFFTTables& tw)
{
    for (int32_t g = 0; g < n; g += 4 * l)
        DoubleGroup(yr, yi, dr, di, g, l, sign, tw);
}

// Places of the work buffer whose double passes run one block after the other (512 KiB of
// it): the passes whose groups fit in a block then stay in the core's cache instead of
// streaming the whole buffer once per pass. Groups are independent, so the order changes no
// result.
constexpr int32_t cBlockPlaces = 32768;

// The double passes l = 8, 32, .. below ALimit whose groups fit in a block, block by block,
// in the work buffer (none of them may be the last pass, which writes into x); AGroup(g, l)
// does one group. Returns the first l not done.
template <class TGroup>
__attribute__((always_inline)) inline int32_t BlockedDoublePasses(int32_t n, int32_t ALimit, TGroup&& AGroup)
{
    int32_t lEnd = 8;
    while (4 * lEnd <= cBlockPlaces && 4 * lEnd < n && lEnd < ALimit)
        lEnd <<= 2;
    if (lEnd == 8 || n <= cBlockPlaces)
        return 8;
    for (int32_t b = 0; b < n; b += cBlockPlaces)
        for (int32_t l = 8; l < lEnd; l <<= 2)
            for (int32_t g = b; g < b + cBlockPlaces; g += 4 * l)
                AGroup(g, l);
    return lEnd;
}

// The transform kernel is built for AVX2 and plain x86-64, chosen at load time; sanitizer
// builds take the plain one (the clone resolver runs before a sanitizer is ready). No
// multiply and add is ever fused into one rounding, whatever the build's target.
#if defined(__clang__)
#define JX_FFT_KERNEL  // contraction is off for the whole file (at its top)
#elif defined(JX_NO_TARGET_CLONES) || !defined(__x86_64__)
#define JX_FFT_KERNEL __attribute__((optimize("O3", "fp-contract=off")))
#else
#define JX_FFT_KERNEL __attribute__((optimize("O3", "fp-contract=off"), target_clones("avx2", "default")))
#endif

// The first three stages on the 8 inputs r, im of a first-pass group (T: one group as doubles,
// or four groups as vectors, the scalars applied to every lane): ms, sv are -s and s, wr, wi
// the third stage's twiddles; out[q] is place q of the group.
template <class T>
__attribute__((always_inline)) inline void FirstStages(T* r, T* im, double ms, double sv, const double* wr,
                                                       const double* wi, T* outR, T* outI)
{
    // stage 1: pairs (0,1) (2,3) (4,5) (6,7)
    for (int q = 0; q < 8; q += 2) {
        const T ar = r[q], ai = im[q];
        r[q] = ar + r[q + 1];
        im[q] = ai + im[q + 1];
        r[q + 1] = ar - r[q + 1];
        im[q + 1] = ai - im[q + 1];
    }
    // stage 2: pairs (0,2) (1,3) (4,6) (5,7), the second of each turned by the quarter twiddle
    for (int q = 0; q < 8; q += 4) {
        const T ar = r[q], ai = im[q];
        r[q] = ar + r[q + 2];
        im[q] = ai + im[q + 2];
        r[q + 2] = ar - r[q + 2];
        im[q + 2] = ai - im[q + 2];
        const T tr = ms * im[q + 3], ti = sv * r[q + 3];
        const T br = r[q + 1], bi = im[q + 1];
        r[q + 1] = br + tr;
        im[q + 1] = bi + ti;
        r[q + 3] = br - tr;
        im[q + 3] = bi - ti;
    }
    // stage 3: pairs (q, q+4) with the twiddles exp(-+i pi q / 4)
    for (int q = 0; q < 4; ++q) {
        const T tr = wr[q] * r[q + 4] - wi[q] * im[q + 4];
        const T ti = wr[q] * im[q + 4] + wi[q] * r[q + 4];
        outR[q + 4] = r[q] - tr;
        outI[q + 4] = im[q] - ti;
        outR[q] = r[q] + tr;
        outI[q] = im[q] + ti;
    }
}

// The first pass for output group g = rev(j) (8 consecutive places): its inputs are the 8
// positions j + rev3(q) * n/8, read scaled by k; the first three stages.
// AInputs: bit q set for the inputs read (the others are taken as +0). xi null: an imaginary
// part of +0 throughout.
__attribute__((always_inline)) inline void FirstGroup(const double* xr, const double* xi, double* yr, double* yi,
                                                      int32_t j, int32_t g, int32_t n8, double s, double k,
                                                      unsigned AInputs = 0xFF)
{
    static constexpr int cRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const double h = std::sqrt(0.5);
    double r[8], im[8];
    for (int q = 0; q < 8; ++q) {
        const bool read = (AInputs >> cRev3[q]) & 1u;
        r[q] = read ? xr[j + cRev3[q] * n8] * k : 0.0;
        im[q] = read ? (xi ? xi[j + cRev3[q] * n8] : 0.0) * k : 0.0;
    }
    const double wr[4] = {1, h, 0, -h};
    const double wi[4] = {0, s * h, s, s * h};
    double outR[8], outI[8];
    FirstStages(r, im, -s, s, wr, wi, outR, outI);
    for (int q = 0; q < 8; ++q) {
        yr[g + q] = outR[q];
        yi[g + q] = outI[q];
    }
}

// FirstGroup for the four groups of j .. j + 3 (j a multiple of 4), one group per lane: the
// inputs of the four are consecutive, so they load as vectors. xi null: an imaginary part of
// +0 throughout (read as such, so the bits are those of a zeroed array).
__attribute__((always_inline)) inline void FirstGroups4(const double* xr, const double* xi, double* yr, double* yi,
                                                        int32_t j, const int32_t* rev, int32_t n8, double s,
                                                        double k)
{
    static constexpr int cRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const double h = std::sqrt(0.5);
    const V4 kv = {k, k, k, k};
    const V4 zero = {0.0, 0.0, 0.0, 0.0};
    // Local vectors in their natural alignment, as the template's parameter type has it.
    V4A r[8], im[8];
    for (int q = 0; q < 8; ++q) {
        r[q] = Load(xr + j + cRev3[q] * n8) * kv;
        im[q] = (xi ? Load(xi + j + cRev3[q] * n8) : zero) * kv;
    }
    const double wr[4] = {1, h, 0, -h};
    const double wi[4] = {0, s * h, s, s * h};
    V4A outR[8], outI[8];
    FirstStages(r, im, -s, s, wr, wi, outR, outI);
    // lane t of the eight outputs is group rev(j + t): turned into rows, four places per store
    for (int h = 0; h < 8; h += 4) {
        V4 rowR[4], rowI[4];
        Transpose4(outR + h, rowR);
        Transpose4(outI + h, rowI);
        for (int t = 0; t < 4; ++t) {
            Store(yr + rev[j + t] + h, rowR[t]);
            Store(yi + rev[j + t] + h, rowI[t]);
        }
    }
}

// The whole first pass, four groups at a time where there are four.
__attribute__((always_inline)) inline void FirstPass(const double* xr, const double* xi, double* yr, double* yi,
                                                     const int32_t* rev, int32_t n8, double s, double k)
{
    int32_t j = 0;
    if (n8 % 4 == 0)
        for (; j < n8; j += 4)
            FirstGroups4(xr, xi, yr, yi, j, rev, n8, s, k);
    for (; j < n8; ++j)
        FirstGroup(xr, xi, yr, yi, j, rev[j], n8, s, k);
}

// One group of 2l places of the last single stage, from the work buffer into x.
// ARealOnly, AOutLo, AOutHi: as for DoubleGroup.
__attribute__((always_inline)) inline void SingleGroup(const double* yr, const double* yi, double* xr, double* xi,
                                                       int32_t g, int32_t l, double sign, const TFFTTables& tw,
                                                       int32_t APBegin = 0, int32_t APEnd = -1,
                                                       bool ARealOnly = false, int32_t AOutLo = 0,
                                                       int32_t AOutHi = 0)
{
    const double* wr = tw.re.data() + (l - 1);
    const double* wi0 = tw.im.data() + (l - 1);
    const int32_t pEnd = APEnd < 0 ? l : APEnd;
    auto reaches = [&](int32_t o, int32_t p) { return o + p + 3 >= AOutLo && o + p <= AOutHi; };
    for (int32_t p = APBegin; p < pEnd; p += 4) {
        if (ARealOnly && !reaches(g, p) && !reaches(g + l, p))
            continue;
        const V4 wr4 = Load(wr + p), wi4 = sign * Load(wi0 + p);
        const V4 ar = Load(yr + g + p), ai = Load(yi + g + p);
        const V4 br = Load(yr + g + l + p), bi = Load(yi + g + l + p);
        const V4 tr = wr4 * br - wi4 * bi;
        const V4 ti = wr4 * bi + wi4 * br;
        if (ARealOnly) {
            if (reaches(g + l, p))
                Store(xr + g + l + p, ar - tr);
            if (reaches(g, p))
                Store(xr + g + p, ar + tr);
            continue;
        }
        Store(xr + g + l + p, ar - tr);
        Store(xi + g + l + p, ai - ti);
        Store(xr + g + p, ar + tr);
        Store(xi + g + p, ai + ti);
    }
}


// Radix-2 decimation in time for n >= 8: the first pass reads the input in bit-reversed order
// (scaled by k) into the work buffer and does the first three stages; the other stages run
// two at a time, the last pass writing the result back into x.
// ASrcR, ASrcI: where the first pass reads the input when it is not x itself (ASrcI null: an
// imaginary part of +0).
JX_FFT_KERNEL void Transform(double* __restrict xr, double* __restrict xi, int32_t n, bool inverse, double k,
                             TFFTTables& tw, const double* ASrcR = nullptr, const double* ASrcI = nullptr)
{
    double* __restrict yr = tw.wr;
    double* __restrict yi = tw.wi;
    const int32_t* __restrict rev = tw.rev.data();
    const double s = inverse ? 1.0 : -1.0; // sign of the imaginary unit of the twiddles
    // Walking j upwards reads the input as 8 sequential streams and writes whole groups.
    const int32_t n8 = n / 8;
    if (ASrcR)
        FirstPass(ASrcR, ASrcI, yr, yi, rev, n8, s, k);
    else
        FirstPass(xr, xi, yr, yi, rev, n8, s, k);
    const double sign = inverse ? -1.0 : 1.0;
    int32_t l = BlockedDoublePasses(n, n, [&](int32_t g, int32_t lb) { DoubleGroup(yr, yi, yr, yi, g, lb, sign, tw); });
    for (; 4 * l <= n; l <<= 2) {
        const bool last = 4 * l == n;
        DoublePass(yr, yi, last ? xr : yr, last ? xi : yi, n, l, sign, tw);
    }
    if (l < n) {
        // the last single stage (odd number of remaining stages) writes straight back
        for (int32_t g = 0; g < n; g += 2 * l)
            SingleGroup(yr, yi, xr, xi, g, l, sign, tw);
    } else if (l == 8) {
        // n = 8: the first pass did everything
        std::copy(yr, yr + n, xr);
        std::copy(yi, yi + n, xi);
    }
}

// The same transform of the input taken as +0 outside a few places (whatever the arrays hold
// there): a group of places whose inputs are all zero gives zeros (the butterflies of +0 give
// +0), so only the groups that a nonzero input reaches are computed, each exactly as the full
// transform computes it. AMarks: per first-pass group, the bits of the inputs it reads.
// ARealLo <= ARealHi: only the real part of those places of the result is written (n >= 16).
JX_FFT_KERNEL void SparseTransform(double* __restrict xr, double* __restrict xi, int32_t n, bool inverse, double k,
                                   TFFTTables& tw, const std::vector<int32_t>& ANonZero,
                                   std::vector<uint8_t>& AMarks, int32_t ARealLo = 0, int32_t ARealHi = -1)
{
    const bool realOnly = ARealLo <= ARealHi;
    // Zeros for the places of [AFrom, ATo) that are written.
    auto zeros = [&](int32_t AFrom, int32_t ATo) {
        if (!realOnly) {
            std::fill(xr + AFrom, xr + ATo, 0.0);
            std::fill(xi + AFrom, xi + ATo, 0.0);
        } else if (std::max(AFrom, ARealLo) <= std::min(ATo - 1, ARealHi))
            std::fill(xr + std::max(AFrom, ARealLo), xr + std::min(ATo - 1, ARealHi) + 1, 0.0);
    };
    double* __restrict yr = tw.wr;
    double* __restrict yi = tw.wi;
    const int32_t* __restrict rev = tw.rev.data();
    const double s = inverse ? 1.0 : -1.0;
    const int32_t n8 = n / 8;
    // Inputs of first-pass group j: the places j + q n/8.
    AMarks.assign(static_cast<size_t>(n8), 0);
    for (int32_t i : ANonZero)
        AMarks[static_cast<size_t>(i % n8)] |= uint8_t(1u << (i / n8));
    thread_local std::vector<uint8_t> inReach; // by block of 8 places of the work buffer
    inReach.assign(static_cast<size_t>(n8), 0);
    for (int32_t j = 0; j < n8; ++j)
        if (AMarks[static_cast<size_t>(j)]) {
            const int32_t g = rev[j];
            FirstGroup(xr, xi, yr, yi, j, g, n8, s, k, AMarks[static_cast<size_t>(j)]);
            inReach[static_cast<size_t>(g / 8)] = 1;
        }
    // A group of 'span' places is computed when one of its blocks is in reach; it then is in
    // reach as a whole. The places out of reach stand for zeros: the blocks of a group that
    // were out of reach are zeroed when it comes into reach, just before it is computed (so
    // the zeros are written where the group is about to be worked on, not in a pass of their
    // own), and groups out of reach are written as zeros when the pass writes into x.
    auto groupInReach = [&](int32_t g, int32_t span) {
        const auto first = inReach.begin() + g / 8, end = first + span / 8;
        if (std::find(first, end, uint8_t(1)) == end)
            return false;
        for (auto b = first; b != end; ++b)
            if (!*b) {
                auto e = b;
                while (e != end && !*e)
                    ++e;
                const int32_t p0 = static_cast<int32_t>(b - inReach.begin()) * 8;
                const int32_t p1 = static_cast<int32_t>(e - inReach.begin()) * 8;
                std::fill(yr + p0, yr + p1, 0.0);
                std::fill(yi + p0, yi + p1, 0.0);
                std::fill(b, e, uint8_t(1));
                b = e - 1;
            }
        return true;
    };
    const double sign = inverse ? -1.0 : 1.0;
    // a group's reach depends only on the places it spans, so blocks may run one by one
    int32_t l = BlockedDoublePasses(n, n, [&](int32_t g, int32_t lb) {
        if (groupInReach(g, 4 * lb))
            DoubleGroup(yr, yi, yr, yi, g, lb, sign, tw);
    });
    for (; 4 * l <= n; l <<= 2) {
        const bool last = 4 * l == n;
        for (int32_t g = 0; g < n; g += 4 * l) {
            if (groupInReach(g, 4 * l)) {
                if (last)
                    DoubleGroup(yr, yi, xr, xi, g, l, sign, tw, 0, -1, realOnly, ARealLo, ARealHi);
                else
                    DoubleGroup(yr, yi, yr, yi, g, l, sign, tw);
            } else if (last)
                zeros(g, g + 4 * l);
        }
    }
    if (l < n) {
        for (int32_t g = 0; g < n; g += 2 * l) {
            if (groupInReach(g, 2 * l))
                SingleGroup(yr, yi, xr, xi, g, l, sign, tw, 0, -1, realOnly, ARealLo, ARealHi);
            else
                zeros(g, g + 2 * l);
        }
    } else if (l == 8) {
        // n = 8: the first pass did everything
        if (groupInReach(0, 8)) {
            std::copy(yr, yr + n, xr);
            std::copy(yi, yi + n, xi);
        } else {
            std::fill(xr, xr + n, 0.0);
            std::fill(xi, xi + n, 0.0);
        }
    }
}

// The plan of a pruned transform: per pass the butterfly runs to compute, and the first-pass
// groups (empty: all of them).
struct TPrunedPass {
    int32_t L;
    bool Single;
    bool Full = false;
    std::vector<int32_t> Starts; // first position g + p of each butterfly run computed
};

struct TPrunedPlan {
    int32_t N = 0;
    std::vector<int32_t> Wanted;
    std::vector<TPrunedPass> Passes;
    bool FirstFull = false;
    std::vector<int32_t> FirstGroups; // places g of the first-pass groups computed
};

void BuildPrunedPlan(TPrunedPlan& APlan, int32_t n, const std::vector<int32_t>& AWanted)
{
    std::vector<TPrunedPass>& passes = APlan.Passes;
    passes.clear();
    APlan.FirstGroups.clear();
    APlan.FirstFull = false;
    APlan.N = n;
    APlan.Wanted = AWanted;
    int32_t l = 8;
    for (; 4 * l <= n; l <<= 2)
        passes.push_back({l, false, false, {}});
    if (l < n)
        passes.push_back({l, true, false, {}});
    if (passes.empty())
        return;
    const int32_t chunks = n / 4;
    std::vector<uint8_t> mark(static_cast<size_t>(chunks), 0);
    // Marks a chunk (4 places) once; the list collects it.
    auto add = [&](std::vector<int32_t>& AList, int32_t AChunk) {
        if (!mark[static_cast<size_t>(AChunk)]) {
            mark[static_cast<size_t>(AChunk)] = 1;
            AList.push_back(AChunk);
        }
    };
    auto unmark = [&](const std::vector<int32_t>& AList) {
        for (int32_t c : AList)
            mark[static_cast<size_t>(c)] = 0;
    };
    std::vector<int32_t> need; // chunks needed after the pass being walked
    for (int32_t i : AWanted)
        add(need, i / 4);
    unmark(need);
    bool firstFull = false;
    for (size_t P = passes.size(); P-- > 0;) {
        TPrunedPass& pass = passes[P];
        if (int64_t(need.size()) * 2 > chunks) {
            for (size_t Q = 0; Q <= P; ++Q)
                passes[Q].Full = true;
            firstFull = true;
            break;
        }
        const int32_t span = pass.Single ? 2 * pass.L : 4 * pass.L;
        const int parts = pass.Single ? 2 : 4;
        std::vector<int32_t> starts; // as chunks
        for (int32_t c : need) {
            const int32_t x = 4 * c;
            const int32_t g = x & ~(span - 1);
            add(starts, (g + ((x - g) & (pass.L - 1))) / 4);
        }
        unmark(starts);
        std::vector<int32_t> before;
        for (int32_t c : starts)
            for (int q = 0; q < parts; ++q)
                add(before, c + q * pass.L / 4);
        unmark(before);
        pass.Starts.reserve(starts.size());
        for (int32_t c : starts)
            pass.Starts.push_back(4 * c);
        need.swap(before);
    }
    APlan.FirstFull = firstFull || int64_t(need.size()) * 2 > chunks;
    if (!APlan.FirstFull) {
        // group g = rev(j) fills the places g .. g + 7: two chunks per group
        std::vector<int32_t> groups;
        for (int32_t c : need)
            add(groups, c & ~1);
        unmark(groups);
        for (int32_t gc : groups)
            APlan.FirstGroups.push_back(4 * gc);
    }
}

// The plan for n and AWanted: the one of the last call when they are the same (the frequency
// estimate asks for the same band cycle after cycle), else built anew.
const TPrunedPlan& PrunedPlanFor(int32_t n, const std::vector<int32_t>& AWanted)
{
    thread_local TPrunedPlan plan;
    if (plan.N != n || plan.Wanted != AWanted)
        BuildPrunedPlan(plan, n, AWanted);
    return plan;
}

// The same transform where only the places AWanted of the result are needed: walking the
// passes backwards from those places gives, per pass, the butterflies (runs of 4 positions)
// whose results reach them; a pass that needs more than half of its butterflies is done in
// full, as are all before it. Each butterfly computed is computed exactly as the full
// transform computes it; the places not wanted hold unspecified values afterwards.
JX_FFT_KERNEL void PrunedTransform(double* __restrict xr, double* __restrict xi, int32_t n, bool inverse, double k,
                                   TFFTTables& tw, const std::vector<int32_t>& AWanted,
                                   const double* ASrcR = nullptr, const double* ASrcI = nullptr)
{
    const TPrunedPlan& plan = PrunedPlanFor(n, AWanted);
    const std::vector<TPrunedPass>& passes = plan.Passes;
    if (passes.empty()) {
        Transform(xr, xi, n, inverse, k, tw, ASrcR, ASrcI);
        return;
    }
    double* __restrict yr = tw.wr;
    double* __restrict yi = tw.wi;
    const int32_t* __restrict rev = tw.rev.data();
    const double s = inverse ? 1.0 : -1.0;
    const int32_t n8 = n / 8;
    const double* sr = ASrcR ? ASrcR : xr;
    const double* si = ASrcR ? ASrcI : xi;
    if (plan.FirstFull) {
        FirstPass(sr, si, yr, yi, rev, n8, s, k);
    } else {
        for (int32_t g : plan.FirstGroups)
            FirstGroup(sr, si, yr, yi, rev[g], g, n8, s, k);
    }
    const double sign = inverse ? -1.0 : 1.0;
    // the leading full double passes block by block
    int32_t fullBelow = 8;
    for (const TPrunedPass& pass : passes) {
        if (!pass.Full || pass.Single)
            break;
        fullBelow = 4 * pass.L;
    }
    const int32_t blockedTo =
        BlockedDoublePasses(n, fullBelow, [&](int32_t g, int32_t lb) { DoubleGroup(yr, yi, yr, yi, g, lb, sign, tw); });
    for (size_t P = 0; P < passes.size(); ++P) {
        const TPrunedPass& pass = passes[P];
        if (!pass.Single && pass.L < blockedTo)
            continue;
        const bool last = P + 1 == passes.size();
        double* dr = last ? xr : yr;
        double* di = last ? xi : yi;
        if (pass.Single) {
            if (pass.Full)
                for (int32_t g = 0; g < n; g += 2 * pass.L)
                    SingleGroup(yr, yi, dr, di, g, pass.L, sign, tw);
            else
                for (int32_t b : pass.Starts) {
                    const int32_t g = b & ~(2 * pass.L - 1);
                    SingleGroup(yr, yi, dr, di, g, pass.L, sign, tw, b - g, b - g + 4);
                }
        } else if (pass.Full) {
            DoublePass(yr, yi, dr, di, n, pass.L, sign, tw);
        } else {
            for (int32_t b : pass.Starts) {
                const int32_t g = b & ~(4 * pass.L - 1);
                DoubleGroup(yr, yi, dr, di, g, pass.L, sign, tw, b - g, b - g + 4);
            }
        }
    }
}

// Small sizes (2 and 4) directly.
void SmallTransform(double* xr, double* xi, int32_t n, bool inverse, double k)
{
    if (n == 2) {
        const double ar = xr[0] * k, ai = xi[0] * k, br = xr[1] * k, bi = xi[1] * k;
        xr[0] = ar + br;
        xi[0] = ai + bi;
        xr[1] = ar - br;
        xi[1] = ai - bi;
        return;
    }
    // n = 4, input in bit-reversed order 0, 2, 1, 3
    const double s = inverse ? 1.0 : -1.0;
    const double x0r = xr[0] * k, x0i = xi[0] * k, x1r = xr[2] * k, x1i = xi[2] * k;
    const double x2r = xr[1] * k, x2i = xi[1] * k, x3r = xr[3] * k, x3i = xi[3] * k;
    const double ar = x0r + x1r, ai = x0i + x1i, br = x0r - x1r, bi = x0i - x1i;
    const double cr = x2r + x3r, ci = x2i + x3i, dr = x2r - x3r, di = x2i - x3i;
    const double tr = -s * di, ti = s * dr;
    xr[0] = ar + cr;
    xi[0] = ai + ci;
    xr[2] = ar - cr;
    xi[2] = ai - ci;
    xr[1] = br + tr;
    xi[1] = bi + ti;
    xr[3] = br - tr;
    xi[3] = bi - ti;
}

} // namespace

namespace {

// The spacing of the places of an n-point transform of samples DeltaX apart (1 when the
// samples carry none), for both parts.
void SetSpectrumSpacing(int32_t n, TDoubleData* Re, TDoubleData* Im)
{
    if (std::fabs(Re->DeltaX) <= 1e-12)
        Re->DeltaX = 1.0;
    else
        Re->DeltaX = 1.0 / (n * Re->DeltaX);
    Im->DeltaX = Re->DeltaX;
}

// ASrcR: the real input when it is not Re itself (n >= 8, forward, no sparse input; the
// imaginary input is then +0).
void RunTransform(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                  const std::vector<int32_t>* ANonZero, const std::vector<int32_t>* AWanted = nullptr,
                  const double* ASrcR = nullptr, int32_t ARealLo = 0, int32_t ARealHi = -1)
{
    if (!Re || !Im || n < 1 || Re->NrOfValues < n || Im->NrOfValues < n) {
        if (Re && Im && n < 1)
            error = 1;
        return;
    }
    if (n >= 2 && (n & (n - 1)) != 0) {
        error = 1;
        return;
    }
    SetSpectrumSpacing(n, Re, Im);
    double* xr = Re->DataFront(n);
    double* xi = Im->DataFront(n);
    const double k = inverse ? 1.0 : 1.0 / n; // the forward transform is scaled by 1 / n
    if (n == 2 || n == 4)
        SmallTransform(xr, xi, n, inverse, k);
    else if (n >= 8 && AWanted)
        PrunedTransform(xr, xi, n, inverse, k, TablesFor(n), *AWanted, ASrcR);
    else if (n >= 8 && ANonZero) {
        thread_local std::vector<uint8_t> marks;
        // the ranged last pass works on runs of 4 places, which n >= 16 always has
        const bool ranged = n >= 16 && ARealLo <= ARealHi;
        SparseTransform(xr, xi, n, inverse, k, TablesFor(n), *ANonZero, marks, ranged ? ARealLo : 0,
                        ranged ? ARealHi : -1);
    } else if (n >= 8)
        Transform(xr, xi, n, inverse, k, TablesFor(n), ASrcR);
    error = 0;
}

} // namespace

void FFTInPlace(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse)
{
    RunTransform(n, Re, Im, error, inverse, nullptr);
}

void FFTInPlaceSparse(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                      const std::vector<int32_t>& ANonZero)
{
    for (int32_t i : ANonZero)
        if (i < 0 || i >= n) {
            // places outside the transform: the full one, which reads what is there
            RunTransform(n, Re, Im, error, inverse, nullptr);
            return;
        }
    RunTransform(n, Re, Im, error, inverse, &ANonZero);
}

void FFTInPlaceSparseRealRange(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                               const std::vector<int32_t>& ANonZero, int32_t AFirst, int32_t ALast)
{
    const bool outside = std::any_of(ANonZero.begin(), ANonZero.end(), [n](int32_t i) { return i < 0 || i >= n; });
    if (outside || AFirst < 0 || ALast >= n || AFirst > ALast) {
        FFTInPlaceSparse(n, Re, Im, error, inverse, ANonZero);
        return;
    }
    RunTransform(n, Re, Im, error, inverse, &ANonZero, nullptr, nullptr, AFirst, ALast);
}

void FFTInPlaceWanted(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error, bool inverse,
                      const std::vector<int32_t>& AWanted)
{
    const bool inRange = std::all_of(AWanted.begin(), AWanted.end(), [n](int32_t i) { return i >= 0 && i < n; });
    // Many wanted places reach nearly every butterfly: walking them costs more than the
    // full transform saves.
    const bool few = int64_t(AWanted.size()) * 16 <= n;
    RunTransform(n, Re, Im, error, inverse, nullptr, inRange && few ? &AWanted : nullptr);
}

void FFTOfRealInto(int32_t n, const double* ASource, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                   const std::vector<int32_t>* AWanted)
{
    if (!ASource || !Re || !Im || n < 8 || Re->NrOfValues < n || Im->NrOfValues < n) {
        // small or unusual: the samples in place, then the ordinary transform
        if (ASource && Re && Im && n >= 1 && Re->NrOfValues >= n && Im->NrOfValues >= n) {
            std::copy_n(ASource, n, Re->DataFront(n));
            std::fill_n(Im->DataFront(n), n, 0.0);
        }
        if (AWanted)
            FFTInPlaceWanted(n, Re, Im, error, false, *AWanted);
        else
            FFTInPlace(n, Re, Im, error, false);
        return;
    }
    const bool useWanted = AWanted && int64_t(AWanted->size()) * 16 <= n
                           && std::all_of(AWanted->begin(), AWanted->end(), [n](int32_t i) { return i >= 0 && i < n; });
    RunTransform(n, Re, Im, error, false, nullptr, useWanted ? AWanted : nullptr, ASource);
}

void FFTOfRealHalfInto(int32_t n, const double* ASource, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                       const std::vector<int32_t>* AWanted)
{
    const bool inRange = !AWanted || std::all_of(AWanted->begin(), AWanted->end(),
                                                 [n](int32_t i) { return i >= 0 && i < n; });
    if (!ASource || !Re || !Im || n < 16 || (n & (n - 1)) != 0 || Re->NrOfValues < n || Im->NrOfValues < n
        || !inRange) {
        FFTOfRealInto(n, ASource, Re, Im, error, AWanted);
        return;
    }
    const int32_t h = n / 2;
    // z[j] = x[2 j] + i x[2 j + 1]
    thread_local TDoubleData zr(0, true), zi(0, true);
    zr.SetNrOfValues(h);
    zi.SetNrOfValues(h);
    zr.NrOfValids = zi.NrOfValids = h;
    zr.DeltaX = zi.DeltaX = 0;
    {
        double* r = zr.DataFront(h);
        double* i = zi.DataFront(h);
        for (int32_t j = 0; j < h; ++j) {
            r[j] = ASource[2 * j];
            i[j] = ASource[2 * j + 1];
        }
    }
    // Place k of the result takes places k and h - k (mod h) of z's transform.
    thread_local std::vector<int32_t> places;
    places.clear();
    if (AWanted) {
        thread_local std::vector<uint8_t> mark;
        mark.assign(static_cast<size_t>(h), 0);
        for (const int32_t w : *AWanted) {
            const int32_t k = w <= h ? w : n - w;
            mark[static_cast<size_t>(k % h)] = 1;
            mark[static_cast<size_t>((h - k) % h)] = 1;
        }
        for (int32_t j = 0; j < h; ++j)
            if (mark[static_cast<size_t>(j)])
                places.push_back(j);
    }
    int32_t err = 0;
    if (AWanted)
        FFTInPlaceWanted(h, &zr, &zi, err, false, places);
    else
        FFTInPlace(h, &zr, &zi, err, false);
    if (err != 0) {
        error = err;
        return;
    }
    // exp(-i pi k / h) for k < h
    const THalfTurns& t = HalfTurnsFor(n);
    const double* twr = t.re.data();
    const double* twi = t.im.data();
    const double* Zr = std::as_const(zr).Data();
    const double* Zi = std::as_const(zi).Data();
    double* xr = Re->DataFront(n);
    double* xi = Im->DataFront(n);
    // X[k] = (E + W^k O) / 2 with E = (Z[k] + conj Z[h - k]) / 2, O = (Z[k] - conj Z[h - k]) / 2i
    // (z's transform is scaled by 1 / h, the result by 1 / n); X[n - k] = conj X[k].
    auto place = [&](int32_t w) {
        const int32_t k = w <= h ? w : n - w;
        const int32_t a = k % h, b = (h - k) % h;
        const double ar = Zr[a], ai = Zi[a], br = Zr[b], bi = -Zi[b];
        const double er = (ar + br) / 2, ei = (ai + bi) / 2;
        const double orr = (ai - bi) / 2, oi = -(ar - br) / 2;
        const double wr = k < h ? twr[k] : -1.0, wi = k < h ? twi[k] : 0.0;
        double re = (er + (wr * orr - wi * oi)) / 2;
        double im = (ei + (wr * oi + wi * orr)) / 2;
        if (k == 0 || k == h)
            im = 0;
        xr[w] = re;
        xi[w] = w <= h ? im : -im;
    };
    // z's transform is apart from Re and Im: the places may be written in any order
    if (AWanted)
        for (const int32_t w : *AWanted)
            place(w);
    else
        for (int32_t w = 0; w < n; ++w)
            place(w);
    SetSpectrumSpacing(n, Re, Im);
    error = 0;
}

void FFTInverseOfRealRange(int32_t n, TDoubleData* Re, TDoubleData* Im, int32_t& error,
                           const std::vector<int32_t>& ANonZero, int32_t AFirst, int32_t ALast)
{
    const bool inRange = std::all_of(ANonZero.begin(), ANonZero.end(), [n](int32_t i) { return i >= 0 && i < n; });
    if (!Re || !Im || n < 16 || (n & (n - 1)) != 0 || Re->NrOfValues < n || Im->NrOfValues < n || !inRange
        || AFirst < 0 || ALast >= n || AFirst > ALast) {
        FFTInPlaceSparseRealRange(n, Re, Im, error, true, ANonZero, AFirst, ALast);
        return;
    }
    const int32_t h = n / 2;
    thread_local std::vector<int32_t> given, places;
    given.assign(ANonZero.begin(), ANonZero.end());
    std::sort(given.begin(), given.end());
    const double* xr = std::as_const(*Re).Data();
    const double* xi = std::as_const(*Im).Data();
    auto at = [&](int32_t i, double& ARe, double& AIm) {
        const bool nonZero = std::binary_search(given.begin(), given.end(), i);
        ARe = nonZero ? xr[i] : 0.0;
        AIm = nonZero ? xi[i] : 0.0;
    };
    places.clear();
    for (const int32_t i : given)
        places.push_back(i % h);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // Z[k] = E[k] + i O[k] with E[k] = X[k] + X[k + h], O[k] = (X[k] - X[k + h]) exp(i pi k / h):
    // its inverse of h points is x[2 j] + i x[2 j + 1].
    thread_local TDoubleData zr(0, true), zi(0, true);
    zr.SetNrOfValues(h);
    zi.SetNrOfValues(h);
    zr.NrOfValids = zi.NrOfValids = h;
    zr.DeltaX = zi.DeltaX = 0;
    const THalfTurns& t = HalfTurnsFor(n);
    for (const int32_t k : places) {
        double ar = 0, ai = 0, br = 0, bi = 0;
        at(k, ar, ai);
        at(k + h, br, bi);
        const double er = ar + br, ei = ai + bi, dr = ar - br, di = ai - bi;
        // exp(i pi k / h) = conj exp(-i pi k / h)
        const double wr = t.re[static_cast<size_t>(k)], wi = -t.im[static_cast<size_t>(k)];
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        zr.DataFront(h)[k] = er - oi;
        zi.DataFront(h)[k] = ei + orr;
    }
    int32_t err = 0;
    FFTInPlaceSparse(h, &zr, &zi, err, true, places);
    if (err != 0) {
        error = err;
        return;
    }
    double* out = Re->DataFront(n);
    const double* r = std::as_const(zr).Data();
    const double* i = std::as_const(zi).Data();
    int32_t p = AFirst;
    if (p % 2 == 1) {
        out[p] = i[p / 2];
        ++p;
    }
    for (; p + 1 <= ALast; p += 2) {
        out[p] = r[p / 2];
        out[p + 1] = i[p / 2];
    }
    if (p == ALast)
        out[p] = r[p / 2];
    SetSpectrumSpacing(n, Re, Im);
    error = 0;
}

int32_t PowerOfTwoBelow(int32_t n)
{
    if (n < 2)
        return 1;
    int32_t e = 0;
    while ((int64_t(1) << (e + 1)) <= n)
        ++e;
    return e <= 0 ? 1 : (int32_t(1) << e);
}

void FFTOfData(const TDoubleData* AData, int32_t n, std::unique_ptr<TDoubleData>& Re, int32_t& error,
               std::unique_ptr<TDoubleData>& Im)
{
    n = PowerOfTwoBelow(n);
    if (n <= 16 || !AData) {
        error = 1;
        return;
    }
    if (!Re)
        Re = std::make_unique<TDoubleData>(0, true);
    Re->AssignSized(*AData, 1, n);
    if (!Im)
        Im = std::make_unique<TDoubleData>(0, true);
    Im->SetNrOfValues(n);
    Im->SetValuesNull();
    Im->NrOfValids = n;
    Im->DeltaX = Re->DeltaX;
    FFTInPlace(n, Re.get(), Im.get(), error, false);
}

double MagnitudeAt(const TDoubleData& Re, const TDoubleData& Im, int32_t AIndex)
{
    return std::hypot(Re.GetValue(AIndex), Im.GetValue(AIndex));
}

} // namespace jx::signal
