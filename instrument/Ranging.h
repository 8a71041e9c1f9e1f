#pragma once
// The ranging of the two inputs: after every calculated block the automatic range decides
// whether the reference and the test input change their shunt or gain stage, sends the new
// ranges to the unit and keeps the no-signal flags the pages and the value formatting read.
//
// It owns its state and reaches the rest of the instrument (the unit, the working record of
// the cycle, the current sensors, the notifications) only through IRangingHost, which the data
// module implements and tests fake.
//
// Threads. The switch and the no-signal flags are atomics (the main thread sets the switch;
// the cycle writes the flags, every thread reads them), and so is the tick of the last range
// step (the source's range preset and the cycle write it). The peaks, counts and the skip
// count belong to the cycle. The object holds no lock of its own; see docs/architecture.md,
// the lock table.
#include <atomic>
#include <cstdint>

#include <QString>

#include "instrument/FWMeasSettings.h"
#include "instrument/FWTypes.h"
#include "signal/CalcTypes.h"

namespace jx::signal {
class TRunningAverage;
}

namespace jx::instrument {

class T61xxDeviceAbstract;
class TCurrentSensor;

// The larger excursion of a block's counts from zero, on either side: a converter saturates at
// both ends of its range, so an input is driven as far as its farther side goes.
inline double ADCPeakMagnitude(double AMax, double AMin)
{
    return AMax > -AMin ? AMax : -AMin;
}

// An input is in overflow when its counts pass the upper bound of its usable range
// (AFullScale x ALevelHigh) on either side.
inline bool ADCOverdriven(double AMax, double AMin, double AFullScale, double ALevelHigh)
{
    return ADCPeakMagnitude(AMax, AMin) > AFullScale * ALevelHigh;
}

// What the ranging needs of the rest of the instrument.
class IRangingHost {
public:
    virtual ~IRangingHost() = default;
    virtual T61xxDeviceAbstract* MeasDevice() const = 0; // measuring device (may be null)
    virtual TCurrentSensor& Ref() const = 0;
    virtual TCurrentSensor& Test() const = 0;
    virtual bool Simulation() const = 0;
    virtual bool IsZavra() const = 0;
    virtual bool IsHVOn() const = 0;
    virtual TFWOPMode OpMode() const = 0;
    virtual bool IsAutoVoltageActive() const = 0;
    virtual jx::signal::TCapSwitch NominalCapSwitch() const = 0;
    virtual const TFWMeasSettings& MeasSet() const = 0;
    // The working record's block and its frequency average (the cycle only).
    virtual const jx::signal::RJXgDResults& Block() const = 0;
    virtual jx::signal::TRunningAverage& FrequencyAverage() = 0;
    virtual double ADCFullScale() const = 0;
    virtual bool IsOverflow() = 0;
    virtual bool HasFrequency() const = 0;
    virtual bool OnNoiseCalibration() const = 0;
    // Effects on the rest of the instrument.
    virtual void NoteMeasChange() = 0;
    virtual void SettingsChanged(bool Storing, uint16_t LParam) = 0;
    virtual void ResetAverages() = 0;
    // In simulation: the simulated block again for a change.
    virtual void Resimulate() = 0;
    virtual void SetDbgAutoRangeStr(const QString& AText) = 0;
};

class TRanging {
public:
    explicit TRanging(IRangingHost& AHost) : FHost(AHost) {}
    TRanging(const TRanging&) = delete;
    TRanging& operator=(const TRanging&) = delete;

    // After a calculated block: the range decision. True when the call skipped because
    // ranging is in progress, or when it sent a new range to the unit.
    bool DoAutoRange();
    // The sensors' selected ranges to the unit; True when anything was sent.
    bool SetHWRanges();

    bool EnableAutoRange() const { return FEnableAutoRange.load(); }
    void SetEnableAutoRange(bool Value) { FEnableAutoRange = Value; }
    uint32_t AutoRangeTicks() const { return FAutoRangeTicks.load(); }
    void SetAutoRangeTicks(uint32_t Value) { FAutoRangeTicks = Value; }
    bool NoSignalCn() const { return FNoSignalCn.load(); }
    void SetNoSignalCn(bool Value) { FNoSignalCn = Value; }
    bool NoSignalCx() const { return FNoSignalCx.load(); }
    void SetNoSignalCx(bool Value) { FNoSignalCx = Value; }
    // Negative after a range change: the next calls only skip (the cycle's).
    int32_t RangeSkipCount() const { return FRangeSkipCount; }
    void SetRangeSkipCount(int32_t Value) { FRangeSkipCount = Value; }

private:
    // Reference signal present? (NoSignalCn)
    void DetectNoSignalCn();

    IRangingHost& FHost;
    std::atomic<bool> FEnableAutoRange{false};
    std::atomic<uint32_t> FAutoRangeTicks{0};
    std::atomic<bool> FNoSignalCn{true};
    std::atomic<bool> FNoSignalCx{true};
    // The cycle's: the peaks the decision is taken on, the skip and the consecutive requests
    // for more sensitivity.
    double FRefADCPeak = 0, FTestADCPeak = 0;
    bool FRangeChanged = false;
    int32_t FRangeSkipCount = 0;
    int32_t FRefIncCount = 0, FTestIncCount = 0;
};

} // namespace jx::instrument
