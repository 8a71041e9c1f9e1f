#pragma once
// Window of sensor phase values with minimum, maximum and mean, and windows of the two input
// voltages; accuracy comes from the spread and from the time since the last full reset.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/RunningAverage.h"

namespace jx::signal {

class TMinMaxCalc {
public:
    static constexpr TExtended ResetMin = 1.7e308;
    static constexpr TExtended ResetMax = -1.7e308;

    explicit TMinMaxCalc(int32_t ALength);
    virtual ~TMinMaxCalc() = default;
    TMinMaxCalc(const TMinMaxCalc&) = delete;
    TMinMaxCalc& operator=(const TMinMaxCalc&) = delete;

    virtual TExtended AddPhiVal(TExtended APhi);
    virtual void AddEffVals(TExtended ASensorRef, TExtended ASensorTest);
    virtual void Clear(TExtended AVal);
    virtual bool Calc();
    virtual TExtended CalcMinMax(int32_t MinCount) const;
    // True within 10 ms of the last full reset or while fewer than 20 phase values are in.
    virtual bool CheckError() const;

    void ResetMinMax(bool WithPhi);
    void SetClearRange(TExtended Value);
    void SetSize(int32_t Value);
    int32_t GetSize() const { return int32_t(FPhiData.size()); }
    // The window keeps no settings of its own.
    void LoadSettings(jx::platform::TCustomIniFile&, const QString&) {}
    void StoreSettings(jx::platform::TCustomIniFile&, const QString&) const {}

    int32_t CountPhi() const { return FCountPhi; }
    int32_t CountEffs() const { return FCountEffs; }
    TExtended ClearRange() const { return FClearRange; }
    bool Accuracy() const { return FAccuracy; }
    bool EffVoltAccuracy() const { return FEffVoltAccuracy; }
    TExtended GetMax() const { return FMax; }
    TExtended GetMin() const { return FMin; }
    TExtended MeanVal() const { return FMeanVal; }
    TExtended LastVal() const { return FLastVal; }
    TExtended StdDev() const { return FStdDev; }
    TRunningAverage& TestEffAvg() { return *USensorTestEffAvg; }

    std::vector<TExtended> FPhiData;
    TExtended LastAvg = 0;
    int32_t FCountPhi = 0;
    TExtended FClearRange = 0;
    std::atomic<bool> FAccuracy{false}; // asked for by other threads than the cycle's
    TExtended FMax = ResetMax;
    TExtended FMeanVal = 0;
    TExtended FMin = ResetMin;
    TExtended FLastVal = 0;
    TExtended FStdDev = 0;
    uint32_t LastReset = 0;        // tick (ms) of the last full reset
    std::vector<TExtended> FTestEff;
    std::vector<TExtended> FRefEff;
    int32_t FCountEffs = 0;
    bool FEffVoltAccuracy = false;
    std::unique_ptr<TRunningAverage> USensorTestEffAvg;
    TExtended TotalPhiMax = ResetMax;
    TExtended TotalPhiMin = ResetMin;
    TExtended TotalPhi = 0;
    TExtended UEffRefMean = 0;
    TExtended TotalURefEffMax = ResetMax;
    TExtended TotalURefEffMin = ResetMin;
    TExtended TotalURefEff = 0;
    TExtended UEffTestMean = 0;
    TExtended TotalUTestEffMax = ResetMax;
    TExtended TotalUTestEffMin = ResetMin;
    TExtended TotalUTestEff = 0;
    TExtended MinStdDev = 0;
    TExtended MinAccCount = 0;
    bool NoAverage = false;
};

} // namespace jx::signal
