#include "signal/IIRFilter.h"

#include <algorithm>
#include <vector>

// No multiply and add is fused anywhere in this file, so that clang gives the bits GCC gives.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace jx::signal {

void InitFilterState(int32_t AColumns, int32_t ARows, TDoubleMatrix& M, double AValue)
{
    M.assign(static_cast<size_t>(std::max(ARows, 0)),
             std::vector<double>(static_cast<size_t>(std::max(AColumns, 0)), AValue));
}

void CopyMatrix(TDoubleMatrix& ADest, const TDoubleMatrix& ASource)
{
    ADest.resize(ASource.size());
    for (size_t i = 0; i < ASource.size(); ++i)
        ADest[i] = ASource[i];
}

namespace {

// The sections' recursion over the first n samples of xv, continuing from S (K + 1 rows of
// four): every output sample i goes to AOut(i, value); with snap > 0 a copy of S after sample
// snap goes into AKept.
template <class TOut>
bool RunSectionsTo(const TDoubleMatrix& C, size_t K, const double* xv, int32_t n, double gain, TDoubleMatrix& S,
                   int32_t snap, TOut&& AOut, TDoubleMatrix& AKept)
{
    // coefficients section by section
    std::vector<double> b0(K), b1(K), b2(K), a1(K), a2(K);
    for (size_t s = 0; s < K; ++s) {
        b0[s] = C[2 * s][0];
        b1[s] = C[2 * s][1];
        b2[s] = C[2 * s][2];
        a1[s] = C[2 * s + 1][1];
        a2[s] = C[2 * s + 1][2];
    }
    bool haveKept = false;
    for (int32_t i = 0; i < n; ++i) {
        S[0][0] = xv[i] * gain;
        for (size_t s = 0; s < K; ++s) {
            std::vector<double>& in = S[s];
            std::vector<double>& out = S[s + 1];
            out[3] = b0[s] * in[0] + b1[s] * in[1] + b2[s] * in[2];
            out[0] = out[3] - a1[s] * out[1] - a2[s] * out[2];
        }
        for (std::vector<double>& row : S) {
            row[2] = row[1];
            row[1] = row[0];
        }
        AOut(i, S[K][0]);
        if (snap > 0 && i == snap) {
            AKept = S;
            haveKept = true;
        }
    }
    return haveKept;
}

// The recursion with every output sample stored, yv[i] for i = 0 .. n - 1.
bool RunSections(const TDoubleMatrix& C, size_t K, const double* xv, int32_t n, double gain, TDoubleMatrix& S,
                 int32_t snap, double* yv, TDoubleMatrix& AKept)
{
    return RunSectionsTo(C, K, xv, n, gain, S, snap, [yv](int32_t i, double v) { yv[i] = v; }, AKept);
}

// The count of sections of C; 0 for a malformed matrix.
size_t SectionsOf(const TDoubleMatrix& C)
{
    const size_t K = C.size() / 2;
    for (size_t c = 0; c < 2 * K; ++c)
        if (C[c].size() < 3)
            return 0;
    return K;
}

bool ShapeOk(const TDoubleMatrix& S, size_t K)
{
    bool ok = S.size() == K + 1;
    for (size_t r = 0; ok && r < S.size(); ++r)
        ok = S[r].size() == 4;
    return ok;
}

} // namespace

bool IIRFilterData(const TDoubleMatrix& C, const TDoubleData* x, TDoubleMatrix& S, int32_t snap, double gain,
                   std::unique_ptr<TDoubleData>& y)
{
    if (!x)
        return false;
    const size_t K = SectionsOf(C);
    if (K == 0)
        return false;
    const int32_t n = std::clamp(x->NrOfValids, 0, x->NrOfValues);
    if (y)
        y->SetNrOfValues(std::max(x->NrOfValues, n));
    else
        y = std::make_unique<TDoubleData>(n, true);
    if (!ShapeOk(S, K))
        InitFilterState(4, static_cast<int32_t>(K + 1), S, 0.0);
    TDoubleMatrix kept;
    const bool haveKept = RunSections(C, K, x->Data(), n, gain, S, snap, y->DataFront(n), kept);
    y->NrOfValids = n;
    y->RecordTime = x->RecordTime;
    y->DeltaX = x->DeltaX;
    if (snap > 0) {
        if (haveKept)
            S = std::move(kept);
        else
            S.clear();
    }
    return y->NrOfValids > 0;
}

int32_t IIRFilterFront(const TDoubleMatrix& C, const TDoubleData& x, int32_t ACount, double gain, TDoubleData& y)
{
    const size_t K = SectionsOf(C);
    const int32_t valid = std::clamp(x.NrOfValids, 0, x.NrOfValues);
    if (K == 0 || valid <= 0)
        return -1;
    const int32_t n = std::clamp(std::min(ACount, valid), 0, y.NrOfValues);
    TDoubleMatrix S;
    InitFilterState(4, static_cast<int32_t>(K + 1), S, 0.0);
    TDoubleMatrix unused;
    RunSections(C, K, x.Data(), n, gain, S, 0, y.DataFront(n), unused);
    return n;
}

bool IIRFilterDecimate(const TDoubleMatrix& C, const TDoubleData* x, TDoubleMatrix& S, double gain, int32_t m,
                       TDoubleData& ADest)
{
    if (!x || m <= 0)
        return false;
    const size_t K = SectionsOf(C);
    if (K == 0)
        return false;
    const int32_t n = std::clamp(x->NrOfValids, 0, x->NrOfValues);
    if (!ShapeOk(S, K))
        InitFilterState(4, static_cast<int32_t>(K + 1), S, 0.0);
    if (n <= 0)
        return false; // IIRFilterData fails here, before the decimation
    // Of the filter's output only every m-th sample is kept, from the first on: the samples
    // DecimateData would take from a whole output of n samples (n div m of them).
    const int32_t kept = n / m;
    ADest.SetNrOfValues(kept);
    double* dv = ADest.DataFront(kept);
    TDoubleMatrix unused;
    RunSectionsTo(
        C, K, x->Data(), n, gain, S, 0,
        [dv, m, kept](int32_t i, double v) {
            if (i % m == 0 && i / m < kept)
                dv[i / m] = v;
        },
        unused);
    ADest.NrOfValids = kept;
    ADest.DeltaX = m * x->DeltaX;
    ADest.RecordTime = x->RecordTime;
    ADest.XOffset = 0;
    return true;
}

} // namespace jx::signal
