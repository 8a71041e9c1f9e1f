/*
 * Smooths a phase value over a sliding window and keeps reference/test voltage pairs in two
 * parallel windows, deriving means, extremes and accuracy flags. AddEffVals sets the voltage flag
 * that the next AddPhiVal combines with its own, so a cycle's voltages must go in first to count
 * for that cycle's phase. A rejected phase value empties the voltage windows too, because Clear
 * resets both sides. Phase extremes accumulate until a reset, whereas voltage extremes are rebuilt
 * from the window with each accepted pair.
 */
#include "signal/MinMaxCalc.h"

#include <algorithm>
#include <cmath>

namespace jx::signal {

TMinMaxCalc::TMinMaxCalc(int32_t ALength)
    : USensorTestEffAvg(std::make_unique<TRunningAverage>(20, 0.0))
{
    USensorTestEffAvg->ClearRange = 0.001;
    USensorTestEffAvg->MinStdDev = 100.0;
    USensorTestEffAvg->MinAccCount = 0.2;
    // These calls can reach ResetMinMax(true), which uses USensorTestEffAvg, so that object has to
    // exist first. Clear(0) is still needed because SetSize returns early when the length already
    // matches.
    SetSize(ALength);
    Clear(0);
    SetClearRange(1.7e308);
    MinStdDev = 1.7e308;
    MinAccCount = 0;
}

TExtended TMinMaxCalc::AddPhiVal(TExtended APhi)
{
    // A value that is not a finite number would poison the window; it is not used.
    if (!std::isfinite(APhi))
        return LastAvg;
    FLastVal = APhi;
    const int32_t Size = GetSize();
    if (Size == 0 || NoAverage) {
        Clear(APhi);
        Calc();
        return APhi;
    }
    // The first three values skip the distance test because the mean has not settled; a full
    // window must also have a spread below MinStdDev. With FClearRange 0.5 and a mean of 1.0, the
    // value 1.6 is rejected: the windows are emptied, the earlier average is returned and 1.6 is
    // not counted.
    const bool Full = FCountPhi >= Size;
    const bool Accepted = (FCountPhi < 3 || std::fabs(APhi - FMeanVal) <= FClearRange)
        && (!Full || FStdDev < MinStdDev);
    if (!Accepted) {
        const TExtended Result = LastAvg;
        Clear(APhi);
        return Result;
    }
    if (Full) {
        std::move(FPhiData.begin() + 1, FPhiData.end(), FPhiData.begin());
        FCountPhi = Size;
    } else {
        ++FCountPhi;
    }
    FPhiData[size_t(FCountPhi - 1)] = APhi;
    Calc();
    // Replaces the flag Calc has just set: more than 10000 ticks must also have passed since the
    // last phase reset.
    const uint32_t SinceReset = SignalTickCount() - LastReset;
    FAccuracy = FCountPhi >= Size * MinAccCount && SinceReset > 10000;
    if (FAccuracy) {
        const TExtended d1 = std::fabs(FMax - FMeanVal);
        const TExtended d2 = std::fabs(FMin - FMeanVal);
        // A maximum of 5 and a minimum of 0 around a mean of 1 give distances 4 and 1; their
        // difference of 3 restarts the totals, which are then reseeded from the current window.
        if (std::fabs(d1 - d2) > 2) {
            ResetMinMax(true);
            SignalTrace(QString::asprintf("MinMax : Reset %g", double(std::fabs(d1 - d2))));
        }
    }
    FAccuracy = FAccuracy && FEffVoltAccuracy;
    TotalPhiMax = std::max(TotalPhiMax, FMax);
    TotalPhiMin = std::min(TotalPhiMin, FMin);
    TotalPhi = (TotalPhiMax + TotalPhiMin) / 2;
    LastAvg = FMeanVal;
    return FMeanVal;
}

void TMinMaxCalc::AddEffVals(TExtended ASensorRef, TExtended ASensorTest)
{
    const int32_t Size = GetSize();
    // One bad value drops the whole pair, which keeps both windows in step.
    if (Size == 0 || NoAverage || !std::isfinite(ASensorRef) || !std::isfinite(ASensorTest))
        return;
    if (FCountEffs >= Size) {
        std::move(FRefEff.begin() + 1, FRefEff.end(), FRefEff.begin());
        std::move(FTestEff.begin() + 1, FTestEff.end(), FTestEff.begin());
        FCountEffs = Size;
    } else {
        ++FCountEffs;
    }
    FRefEff[size_t(FCountEffs - 1)] = ASensorRef;
    FTestEff[size_t(FCountEffs - 1)] = ASensorTest;
    // Restarts the voltage extremes alone, so values that have left the window stop counting while
    // the phase totals and LastReset stay.
    ResetMinMax(false);
    TExtended SumRef = 0, SumTest = 0;
    for (int32_t i = 0; i < FCountEffs; ++i) {
        const TExtended R = FRefEff[size_t(i)];
        const TExtended T = FTestEff[size_t(i)];
        SumRef += R;
        SumTest += T;
        TotalURefEffMax = std::max(TotalURefEffMax, R);
        TotalURefEffMin = std::min(TotalURefEffMin, R);
        TotalUTestEffMax = std::max(TotalUTestEffMax, T);
        TotalUTestEffMin = std::min(TotalUTestEffMin, T);
    }
    UEffRefMean = SumRef / FCountEffs;
    UEffTestMean = SumTest / FCountEffs;
    FEffVoltAccuracy = false;
    if (FCountEffs > Size * MinAccCount) {
        TotalURefEff = (TotalURefEffMax + TotalURefEffMin) / 2;
        USensorTestEffAvg->AddVal((TotalUTestEffMax + TotalUTestEffMin) / 2);
        TotalUTestEff = USensorTestEffAvg->MeanVal;
        FEffVoltAccuracy = USensorTestEffAvg->Accuracy;
    } else {
        TotalURefEff = ASensorRef;
        TotalUTestEff = ASensorTest;
    }
}

void TMinMaxCalc::Clear(TExtended AVal)
{
    std::fill(FPhiData.begin(), FPhiData.end(), AVal);
    std::fill(FRefEff.begin(), FRefEff.end(), TExtended(0));
    std::fill(FTestEff.begin(), FTestEff.end(), TExtended(0));
    FCountPhi = 0;
    FCountEffs = 0;
    FLastVal = AVal;
    // An emptied window has judged nothing yet: its flags do not outlive its values.
    FAccuracy = false;
    FEffVoltAccuracy = false;
    ResetMinMax(true);
}

bool TMinMaxCalc::Calc()
{
    // With an empty window the former statistics stay in place.
    if (FCountPhi <= 0)
        return false;
    WindowStatistics(FPhiData.data(), FCountPhi, FMeanVal, FMin, FMax, FStdDev);
    FAccuracy = FStdDev < MinStdDev && FCountPhi >= GetSize() * MinAccCount;
    return true;
}

TExtended TMinMaxCalc::CalcMinMax(int32_t /*MinCount*/) const
{
    return FLastVal;
}

// An emptied window reports an error until it holds 20 values again.
bool TMinMaxCalc::CheckError() const
{
    return SignalTickCount() - LastReset < 10 || FCountPhi < 20;
}

void TMinMaxCalc::ResetMinMax(bool WithPhi)
{
    if (WithPhi) {
        TotalPhiMax = ResetMax;
        TotalPhiMin = ResetMin;
        USensorTestEffAvg->Clear(USensorTestEffAvg->MeanVal, 0);
        LastReset = SignalTickCount();
    }
    TotalURefEffMax = ResetMax;
    TotalURefEffMin = ResetMin;
    TotalUTestEffMax = ResetMax;
    TotalUTestEffMin = ResetMin;
}

// Drops the collected values, since they were accepted under the former range.
void TMinMaxCalc::SetClearRange(TExtended Value)
{
    FClearRange = Value;
    Clear(FLastVal);
}

// A changed depth empties the windows, an equal one keeps them. Depth 0 makes AddPhiVal return its
// input unaveraged.
void TMinMaxCalc::SetSize(int32_t Value)
{
    Value = std::clamp(Value, 0, cMaxWindowDepth);
    if (Value == GetSize())
        return;
    FPhiData.assign(size_t(Value), 0);
    FTestEff.assign(size_t(Value), 0);
    FRefEff.assign(size_t(Value), 0);
    Clear(FLastVal);
}

} // namespace jx::signal
