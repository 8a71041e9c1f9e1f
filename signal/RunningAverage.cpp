/*
 * Smooths a series of values over a sliding window and judges whether the mean can be relied on.
 * Each new value is passed through, restarts the window or is appended, after which the statistics
 * are computed anew over the whole window. That calculation can itself clear the window when the
 * means drift in one direction. Clearing only resets the count and the results, and the old values
 * stay in the buffer until they are overwritten.
 */
#include "signal/RunningAverage.h"

#include <algorithm>
#include <cmath>

#include "platform/IniFile.h"

namespace jx::signal {

// ACount must be at least 1, as the first element is read and the sums are divided by it. The
// deviation divides by ACount, not ACount - 1: the values 1 and 3 give mean 2 and deviation 1.
void WindowStatistics(const TExtended* AData, int32_t ACount, TExtended& AMean, TExtended& AMin, TExtended& AMax,
                      TExtended& AStdDev)
{
    TExtended Sum = 0;
    AMin = AData[0];
    AMax = AData[0];
    for (int32_t i = 0; i < ACount; ++i) {
        Sum += AData[i];
        AMin = std::min(AMin, AData[i]);
        AMax = std::max(AMax, AData[i]);
    }
    AMean = Sum / ACount;
    TExtended Sq = 0;
    for (int32_t i = 0; i < ACount; ++i) {
        const TExtended D = AData[i] - AMean;
        Sq += D * D;
    }
    AStdDev = std::sqrt(Sq / ACount);
}

TRunningAverage::TRunningAverage(int32_t NrOfAverage, double AClearValue)
{
    ClearRange = AClearValue;
    SetNrOfData(NrOfAverage);
    Accuracy = false;
    ResetError();
}

// Takes over settings and the accuracy flag but no values. The own window survives unless the
// depth differs, in which case it is emptied.
void TRunningAverage::Assign(const TRunningAverage& AAvg)
{
    NoAverage = AAvg.NoAverage;
    if (AAvg.NrOfData != NrOfData)
        SetNrOfData(AAvg.NrOfData);
    ClearRange = AAvg.ClearRange;
    Accuracy = AAvg.Accuracy.load();
    MinStdDev = AAvg.MinStdDev;
    MinAccCount = AAvg.MinAccCount;
}

TExtended TRunningAverage::AddVal(TExtended AVal)
{
    // A value that is not a finite number would poison the window; it is not used.
    if (!std::isfinite(AVal))
        return LastAvg;
    LastVal = AVal;
    // A positive FForValues counts down values that are returned unaveraged: after Clear(v, 3) the
    // next three come back as they are, and averaging starts with the fourth.
    if (NrOfData == 0 || NoAverage || FForValues > 0) {
        Clear(AVal, FForValues > 0 ? FForValues - 1 : 0);
        Calc();
        return AVal;
    }
    // Restarts on a jump or on a full window that is still too noisy. With a mean of 10 and a
    // ClearRange of 2, a 13 triggers it once three values are in. MaxNrOfRetries of 0 turns both
    // tests off.
    if (MaxNrOfRetries > 0
        && ((Count > 2 && std::fabs(AVal - MeanVal) > ClearRange)
            || (Count == NrOfData && StdDev >= MinStdDev))) {
        // Saved first because Clear overwrites LastAvg; the caller still gets the previous average
        // for this value.
        const TExtended Last = LastAvg;
        Clear(AVal, 0);
        ++NrOfRetries;
        return Last;
    }
    if (Count >= NrOfData) {
        for (int32_t i = 1; i < NrOfData; ++i)
            Data[size_t(i - 1)] = Data[size_t(i)];
        Count = NrOfData;
    } else {
        ++Count;
    }
    Data[size_t(Count - 1)] = AVal;
    // If Calc finds a drift it clears the window, and MeanVal then equals the value just added.
    Calc();
    LastAvg = MeanVal;
    return MeanVal;
}

bool TRunningAverage::Calc()
{
    if (Count <= 0)
        return false;
    WindowStatistics(Data.data(), Count, MeanVal, Min, Max, StdDev);
    MeanCheckVal = double(MeanVal);

    // With depth 20 and a check count of 5 this runs at 5, 10, 15 and 20 values, and then on every
    // value because Count stays at 20.
    if (FMeanCheckCount > 0 && Count % FMeanCheckCount == 0 && FMeanCheckAr.size() >= 4) {
        if (FMeanCheckIdx > 2) {
            // Drop the oldest recorded mean; slot 3 keeps its value until it is overwritten.
            for (int i = 0; i < 3; ++i)
                FMeanCheckAr[size_t(i)] = FMeanCheckAr[size_t(i + 1)];
            MeanCheckVal = double((FMeanCheckAr[0] + FMeanCheckAr[1] + FMeanCheckAr[2] + FMeanCheckAr[3]) / 4);
        }
        FMeanCheckAr[size_t(FMeanCheckIdx)] = MeanVal;
        if (FMeanCheckIdx < 3)
            ++FMeanCheckIdx;
        if (StdDev > MinStdDev && FMeanCheckIdx == 3) {
            const auto& M = FMeanCheckAr;
            const bool Down = M[0] > M[1] && M[1] > M[2] && M[2] > M[3];
            const bool Up = M[0] < M[1] && M[1] < M[2] && M[2] < M[3];
            // Only a strict order counts as drift: means of 1, 2, 3, 4 clear the window, while 1,
            // 3, 2, 4 do not.
            if (Down || Up) {
                Clear(LastVal, FForValues);
                SignalTrace(QStringLiteral("Avg Mean Control Reset"));
            }
        }
    }

    // MinAccCount is a fraction of the depth: 0.5 at depth 20 asks for at least 10 values.
    Accuracy = StdDev < MinStdDev && Count >= NrOfData * MinAccCount;
    if (Accuracy)
        NrOfRetries = 0;
    return true;
}

void TRunningAverage::Clear(TExtended AVal, int32_t ForValues)
{
    Count = 0;
    MeanVal = AVal;
    StdDev = 0;
    Accuracy = false;
    LastAvg = AVal;
    FForValues = ForValues;
    FMeanCheckIdx = 0;
}

void TRunningAverage::SetNrOfData(int32_t NrOfAverage)
{
    // A depth from a damaged configuration: below zero is no window, a huge one is limited.
    NrOfAverage = std::clamp(NrOfAverage, 0, cMaxWindowDepth);
    // An unchanged depth keeps the collected values; any other depth empties the window.
    if (NrOfAverage == NrOfData)
        return;
    Data.assign(size_t(NrOfAverage), 0);
    NrOfData = NrOfAverage;
    Clear(0, 0);
}

void TRunningAverage::SetMeanCheckCount(int32_t Value)
{
    FMeanCheckCount = Value;
    // Calc needs at least four slots: depth 20 with a check count of 5 gives four, with 6 only
    // three, which leaves the drift check off.
    FMeanCheckAr.assign(Value > 0 ? size_t(NrOfData / Value) : 0, 0);
}

QString TRunningAverage::ReportText() const
{
    return QString::asprintf("NrOfData %d, Count %d, StdDev %g, LastVal %g, MeanVal %g, ClearRange %g",
                             NrOfData, Count, double(StdDev), double(LastVal), double(MeanVal), ClearRange);
}

void TRunningAverage::Report() const
{
    SignalTrace(ReportText());
}

void TRunningAverage::LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection)
{
    SetNrOfData(IniFile.ReadInteger(ASection, QStringLiteral("AvgDeep"), NrOfData));
    ClearRange = IniFile.ReadFloat(ASection, QStringLiteral("ClearRange"), ClearRange);
    MinStdDev = IniFile.ReadFloat(ASection, QStringLiteral("MinStdDev"), MinStdDev);
    MinAccCount = IniFile.ReadFloat(ASection, QStringLiteral("MinAccCount"), MinAccCount);
    // Must follow the depth, from which the number of slots is derived.
    SetMeanCheckCount(IniFile.ReadInteger(ASection, QStringLiteral("MeanCheckCount"), FMeanCheckCount));
}

void TRunningAverage::StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection) const
{
    IniFile.WriteInteger(ASection, QStringLiteral("AvgDeep"), NrOfData);
    IniFile.WriteFloat(ASection, QStringLiteral("ClearRange"), ClearRange);
    IniFile.WriteFloat(ASection, QStringLiteral("MinStdDev"), MinStdDev);
    IniFile.WriteFloat(ASection, QStringLiteral("MinAccCount"), MinAccCount);
    IniFile.WriteInteger(ASection, QStringLiteral("MeanCheckCount"), FMeanCheckCount);
}

} // namespace jx::signal
