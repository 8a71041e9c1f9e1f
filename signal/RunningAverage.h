#pragma once
// Running mean over a sliding window with an accuracy test: the window must be filled to a
// given fraction and its standard deviation must lie below a limit. Outliers, a full window
// that does not settle and a run of monotonic means restart the average.
#include <atomic>
#include <cstdint>
#include <vector>

#include <QString>

#include "signal/SignalTrace.h"

namespace jx::platform {
class TCustomIniFile;
}

namespace jx::signal {

// Deepest window an average or a min/max window takes (depths come from configuration files).
constexpr int32_t cMaxWindowDepth = 1000000;

// Mean, extremes and standard deviation (divided by the count) of ACount > 0 values.
void WindowStatistics(const TExtended* AData, int32_t ACount, TExtended& AMean, TExtended& AMin, TExtended& AMax,
                      TExtended& AStdDev);

class TRunningAverage {
public:
    TRunningAverage(int32_t NrOfAverage, double AClearValue);
    virtual ~TRunningAverage() = default;
    TRunningAverage(const TRunningAverage&) = delete;
    TRunningAverage& operator=(const TRunningAverage&) = delete;

    // Takes over the depth and settings (not the window) of another average.
    virtual void Assign(const TRunningAverage& AAvg);
    // Adds a value; the result is the average to use.
    virtual TExtended AddVal(TExtended AVal);
    // Statistics of the window; False when it is empty.
    virtual bool Calc();
    // Restarts the average at AVal; the next ForValues values each restart it again.
    virtual void Clear(TExtended AVal, int32_t ForValues = 0);
    virtual void SetNrOfData(int32_t NrOfAverage);
    virtual bool CheckError() const { return NrOfRetries > MaxNrOfRetries; }
    virtual void ResetError() { NrOfRetries = 0; }

    int32_t NrOfAverage() const { return NrOfData; }
    int32_t GetMeanCheckCount() const { return FMeanCheckCount; }
    void SetMeanCheckCount(int32_t Value);
    // Trace line with the state of the window.
    void Report() const;
    QString ReportText() const;
    // Keys "AvgDeep", "ClearRange", "MinStdDev", "MinAccCount", "MeanCheckCount" in ASection;
    // missing keys keep the current values.
    void LoadSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection);
    void StoreSettings(jx::platform::TCustomIniFile& IniFile, const QString& ASection) const;

    std::vector<TExtended> Data;   // the window, oldest value first
    TExtended LastAvg = 0;         // mean after the last accepted value
    int32_t NrOfData = 0;          // depth
    int32_t FForValues = 0;        // following values that each restart the average
    std::vector<TExtended> FMeanCheckAr;
    int32_t FMeanCheckCount = 0;   // a mean is recorded every FMeanCheckCount values; 0: off
    int32_t FMeanCheckIdx = 0;
    int32_t Count = 0;             // values in the window
    int32_t NrOfRetries = 0;
    int32_t MaxNrOfRetries = 5;    // 0 or less switches the rejection off
    double ClearRange = 0;
    bool NoAverage = false;        // pass-through
    TExtended Min = 0;
    TExtended Max = 0;
    TExtended MeanVal = 0;
    TExtended StdDev = 0;
    TExtended LastVal = 0;
    // Written by the processing cycle; the pages and the remote server ask for it any time.
    std::atomic<bool> Accuracy{false};
    double MinStdDev = 8e-05;
    double MinAccCount = 0.2;
    double MeanCheckVal = 0;
};

} // namespace jx::signal
