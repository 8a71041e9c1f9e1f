#include "instrument/WavePower.h"

#include <algorithm>
#include <cmath>

#include "signal/IIRFilter.h"

namespace jx::instrument {

using namespace jx::signal;

namespace {

double Frac(double N) { return N - std::trunc(N); }

// Makes or resizes a time signal to AValues values (all valid).
void Prepare(std::unique_ptr<TDoubleData>& S, int32_t AValues)
{
    AValues = std::max<int32_t>(AValues, 1);
    if (!S)
        S = std::make_unique<TDoubleData>(AValues, true);
    else if (S->NrOfValues < AValues)
        S->SetNrOfValues(AValues);
    S->NrOfValids = AValues;
}

// One second-order reconstruction of AInput into ADest (its valid values), with mean removal.
bool Rebuild(const TDoubleData* AInput, const double (&Num)[3], const double (&Den)[3], double AGain, double N,
             TDoubleData& ADest)
{
    if (!AInput)
        return false;
    TDoubleMatrix C{{Num[0], Num[1], Num[2]}, {Den[0], Den[1], Den[2]}};
    for (const auto& Col : C)
        for (double v : Col)
            if (!std::isfinite(v))
                return false;
    // The filter from an empty state straight into ADest's valid samples (a causal filter: its
    // first samples are those of the whole input's), so that no block-sized array is made and
    // freed three times a block.
    if (IIRFilterFront(C, *AInput, ADest.NrOfValids, AGain, ADest) < 0)
        return false;
    ADest.NrOfValids = std::min(ADest.NrOfValids, std::clamp(AInput->NrOfValids, 0, AInput->NrOfValues));
    RemoveSignalMean(ADest, N);
    return true;
}

} // namespace

void RemoveSignalMean(TDoubleData& S, double N)
{
    S.Min = 1.7e308;
    S.Max = -1.7e308;
    const int32_t n = std::min(S.NrOfValids, S.NrOfValues);
    if (n <= 0)
        return;
    const double phi = Frac(N);
    double Sum = 0;
    for (int32_t k = 1; k <= n - 2; ++k)
        Sum += (S.GetValue(k + 1) - S.GetValue(k)) / 2 + S.GetValue(k);
    const double M = (Sum + S.GetValue(n - 1) * phi / (phi + n)) / n;
    for (int32_t k = 1; k < n; ++k) {
        const double v = S.GetValue(k) - M;
        S.SetValue(k, v);
        S.Min = std::min<TExtended>(S.Min, v);
        S.Max = std::max<TExtended>(S.Max, v);
    }
}

void CalcLamdaPowers(const TDoubleData& u, const TDoubleData& i, int32_t ACount, double N, RLamdaValues& L)
{
    ACount = std::min({ACount, u.NrOfValids, u.NrOfValues, i.NrOfValids, i.NrOfValues});
    if (ACount <= 0 || !(N > 0) || !std::isfinite(N))
        return;
    double Su2 = 0, Si2 = 0, Sui = 0;
    for (int32_t k = 1; k <= ACount; ++k) {
        const double uk = u.GetValue(k), ik = i.GetValue(k);
        Su2 += uk * uk;
        Si2 += ik * ik;
        Sui += uk * ik;
    }
    const double phi = Frac(N);
    const double ul = u.GetValue(ACount), il = i.GetValue(ACount);
    L.UTestRMS = std::sqrt(std::max(0.0, (ul * ul * phi + Su2) / N));
    L.ITestRMS = std::sqrt(std::max(0.0, (il * il * phi + Si2) / N));
    L.RealPower = (phi * ul * il + Sui) / N;
    L.ApparentPower = L.UTestRMS * L.ITestRMS;
    const double S2 = L.ApparentPower * L.ApparentPower, P2 = L.RealPower * L.RealPower;
    if (std::fabs(L.ApparentPower) > 1e-12 && S2 > P2) {
        L.ReactivePower = std::sqrt(S2 - P2);
        L.PowerFactor = L.RealPower / L.ApparentPower;
        L.TgDelta = L.RealPower / L.ReactivePower;
    }
}

bool CalcLamdaSignals(TJXResultsExt& R, const TUIDoubleData& UIData, const TWavePowerCircuit& C)
{
    if (R.SmplsPerPeriodes_N <= 0 || R.SmplsPerPeriodes_X <= 0 || !UIData.UData || !UIData.IData)
        return false;
    Prepare(R.TimeSignal_Un, R.SmplsPerPeriodes_N + 1);
    Prepare(R.TimeSignal_Ix, R.SmplsPerPeriodes_X + 1);
    Prepare(R.TimeSignal_Ucx, R.SmplsPerPeriodes_X + 1);
    Prepare(R.TimeSignal_Ux, std::min(R.SmplsPerPeriodes_N, R.SmplsPerPeriodes_X) + 1);
    const double T = UIData.UData->DeltaX;
    R.TimeSignal_Un->DeltaX = T;
    R.TimeSignal_Ix->DeltaX = R.TimeSignal_Ucx->DeltaX = R.TimeSignal_Ux->DeltaX = UIData.IData->DeltaX;
    if (!(T > 0))
        return false;
    const double N = R.NrOfPeriodes_X * R.NrOfSamplesAPeriode_X;

    const double LN = C.CableN.Len, cN = C.CableN.CapCoating, rN = C.CableN.ResCoating;
    const double LX = C.CableX.Len, cX = C.CableX.CapCoating, rX = C.CableX.ResCoating;
    R.Cn = C.Cn;
    const double aN = LN * cN * C.RN, m = LN * rN * C.Cn, t = C.RN * C.Cn, l = (rN * LN) * (LN * cN);
    const double aX = LX * cX * C.RX, u = (LX * cX) * LX * rX, w = LX * rX;
    const double B = (4 * aN + 2 * l + 4 * m + 4 * t) / 4;
    const double A = (l * t + l * m) / 4;

    if (std::fabs(C.Cn) > 1e-16) {
        const double k = 2 * T * C.Cn;
        const double Num[3] = {(T * T + 4 * A + 2 * T * B) / k, (2 * T * T - 8 * A) / k, (T * T - 2 * T * B + 4 * A) / k};
        const double Den[3] = {0, 0, -1};
        Rebuild(UIData.UData, Num, Den, C.RefCurrentPerUnit, N, *R.TimeSignal_Un);
    }
    {
        const double Num[3] = {(2 * aX + u + T) / T, (T - 2 * aX - u) / T, 0};
        const double Den[3] = {0, 1, 0};
        Rebuild(UIData.IData, Num, Den, C.TestCurrentPerUnit, N, *R.TimeSignal_Ix);
    }
    {
        const double Num[3] = {(2 * u * C.RX + u * w) / T, (2 * C.RX * T + 2 * u * C.RX - u * w) / T, 0};
        const double Den[3] = {0, 1, 0};
        Rebuild(UIData.IData, Num, Den, C.TestCurrentPerUnit, N, *R.TimeSignal_Ucx);
    }

    TDoubleData& Ux = *R.TimeSignal_Ux;
    const int32_t n = std::min({Ux.NrOfValues, R.TimeSignal_Un->NrOfValids, R.TimeSignal_Ucx->NrOfValids});
    Ux.NrOfValids = std::max(n, 0);
    Ux.Min = 1.7e308;
    Ux.Max = -1.7e308;
    for (int32_t k = 1; k <= n; ++k) {
        const double v = R.TimeSignal_Un->GetValue(k) - R.TimeSignal_Ucx->GetValue(k);
        Ux.SetValue(k, v);
        Ux.Min = std::min<TExtended>(Ux.Min, v);
        Ux.Max = std::max<TExtended>(Ux.Max, v);
    }
    CalcLamdaPowers(Ux, *R.TimeSignal_Ix, R.SmplsPerPeriodes_X, N, R.Values.Lamda);
    return false;
}

void AddLamdaChannels(const TJXResultsExt& R, TLamdaChannels& AChannels, double ADCFullScale)
{
    const TDoubleData* Src[3] = {R.TimeSignal_Un.get(), R.TimeSignal_Ix.get(), R.TimeSignal_Ux.get()};
    for (size_t c = 0; c < AChannels.size(); ++c) {
        const TDoubleData* S = Src[c];
        if (!S)
            continue;
        const int32_t n = std::clamp(S->NrOfValids, 0, S->NrOfValues);
        if (!AChannels[c])
            AChannels[c] = std::make_unique<TChannelData>(n);
        TChannelData& Ch = *AChannels[c];
        if (Ch.NrOfValues < n)
            Ch.SetNrOfValues(n);
        Ch.DeltaX = S->DeltaX;
        Ch.NrOfValids = n;
        double k = 1;
        if (std::fabs(double(S->Max)) > 1e-16) {
            const double q = ADCFullScale * 0.75 / double(S->Max);
            if (q >= 1 && std::isfinite(q))
                k = q;
        }
        Ch.Min = 2147483647;
        Ch.Max = -2147483647;
        const double* sv = S->Data(); // n <= NrOfValues: the samples GetValue gives
        for (int32_t i = 1; i <= n; ++i) {
            const double v = std::clamp(std::round(k * sv[i - 1]), -2147483647.0, 2147483647.0);
            const int32_t iv = std::isfinite(v) ? int32_t(v) : 0;
            Ch.SetValue(i, iv);
            Ch.Min = std::min(Ch.Min, iv);
            Ch.Max = std::max(Ch.Max, iv);
        }
    }
}

} // namespace jx::instrument
