#pragma once
// Noise handling: the noise calibration, which the processing cycle steps once per block and
// the main thread restarts, and the automatic choice of the measuring method from the distance
// between test frequency and noise frequency.
//
// The calibration owns its state and reaches the rest of the instrument only through
// INoiseHost, which the data module implements (FWGlobalNoise.cpp) and tests fake.
//
// Threads. The state and the saved voltage are atomics (the main thread restarts the
// calibration and gives a voltage meanwhile; the cycle steps it); the rest is the cycle's. The
// object holds no lock of its own.
#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>

#include "instrument/FWTypes.h"

namespace jx::instrument {

// What the noise calibration needs of the rest of the instrument.
class INoiseHost {
public:
    virtual ~INoiseHost() = default;
    // The unit has started up and measures (always in simulation): a pending calibration waits.
    virtual bool Measuring() const = 0;
    virtual bool AutoRange() const = 0;
    virtual void SetAutoRange(bool Value) = 0;
    virtual bool IsHVOn() const = 0;
    virtual uint32_t HVOffCount() const = 0; // switch-offs so far
    virtual void ContinueMeasuring() = 0;    // the stopped-measuring flag goes
    virtual double SourceVoltage() const = 0; // the set-point
    virtual void SilenceSource() = 0;         // the source's amplitude to 0
    // The cycle's highest frequency: held during a calibration, given back after it.
    virtual int32_t MaxFreq() const = 0;
    virtual void HoldMaxFreq(int32_t Value) = 0;
    virtual void ReleaseMaxFreq(int32_t Value) = 0;
    // The block is neither overflowed nor invalid.
    virtual bool BlockUsable() = 0;
    virtual void ClearNoiseFrequency() = 0;
    // The test input to a sensitive range for the detection, sent to the unit.
    virtual void RangeForDetection() = 0;
    virtual void PostUserMessage(const QString& AText) = 0;
    virtual bool ExtAveraging() const = 0;
    virtual void StopExtAveraging() = 0;
    virtual void SettingsChanged() = 0;
    // The operator asked for the high voltage during the calibration; the request goes.
    virtual bool HVOnRequested() const = 0;
    virtual void ClearHVOnRequest() = 0;
    virtual void SetHVOn() = 0;
    virtual void NotifyStatus() = 0;
    virtual bool OnCurrentBooster() const = 0;
    // The test input back to its least sensitive range, sent to the unit.
    virtual void LeastSensitiveTestRange() = 0;
    virtual void RestoreSourceFrequency() = 0;
    virtual void SetSourceVoltage(double AValue) = 0;
    virtual void ResetAverages() = 0;
};

// The result of one detection block of the calibration.
enum class TNoiseDetection : uint8_t { NoSignal, Found, NotFound };

class TNoiseHandling {
public:
    using TNoiseState = jx::instrument::TNoiseState;
    using TNoiseResetMode = jx::instrument::TNoiseResetMode;
    using enum jx::instrument::TNoiseState;
    using enum jx::instrument::TNoiseResetMode;

    explicit TNoiseHandling(INoiseHost& AHost) : FHost(AHost) {}
    TNoiseHandling(const TNoiseHandling&) = delete;
    TNoiseHandling& operator=(const TNoiseHandling&) = delete;

    TNoiseState State() const { return FState.load(); }
    void SetState(TNoiseState S) { FState.store(S); }
    void Reset(TNoiseResetMode Mode) { SetState(Mode == nsResetOnline ? nsOnlineReset : nsSaveActualState); }
    // The states in which no result counts.
    static bool IsCalibrationState(TNoiseState S)
    {
        return S == nsSaveActualState || S == nsDetectRatio || S == nsRestore || S == nsOnlineReset;
    }
    static bool IsActiveState(TNoiseState S) { return S != nsOff && S != nsNoAction; }

    // One block of the calibration (the cycle): saves the state, lets the ranges settle,
    // detects the noise (ADetect, the module's calculation on the block), restores the state.
    // ANow: the tick count. Nothing happens while the unit does not measure.
    void Step(uint32_t ANow, const std::function<TNoiseDetection()>& ADetect);

    // The set-point to come back to: also set by the main thread when the operator gives a
    // voltage meanwhile.
    double VoltageSaved() const { return FVoltageSaved.load(); }
    void SetVoltageSaved(double Value) { FVoltageSaved = Value; }
    // When the present stage began (tick count).
    uint32_t StageTick() const { return FStageTick; }
    void SetStageTick(uint32_t Value) { FStageTick = Value; }
    int32_t MaxFreqSaved() const { return FMaxFreqSaved; }

private:
    INoiseHost& FHost;
    std::atomic<TNoiseState> FState{nsOff};
    // Saved at the start of a calibration and restored at its end (cycle only).
    bool FAutoRangeSave = false;
    bool FHVOnSaved = false;
    uint32_t FHVOffsSaved = 0; // the module's count of switch-offs when the state was saved
    std::atomic<double> FVoltageSaved{0};
    int32_t FMaxFreqSaved = 0;
    uint32_t FStageTick = 0;
};

// The filter of the mixed-frequency phase sensor that a choice asks for.
enum class TNoiseFilterChoice : uint8_t { Keep, Filter1Hz, Filter0_153Hz };

struct TNoiseMethodInput {
    double Delta = 0;            // |test frequency - noise-channel frequency|, Hz
    double NoiseFreq = 0;        // noise found by the calibration (0 = none)
    double MinDeltaFreq = 0.3;
    int MinMaxCount = 0;         // phase values in the min/max window
    double MinMaxMax = 0, MinMaxMin = 0; // rad
    bool VoltageWithin10 = false;        // source voltage within 10 % of its set-point
    bool VoltageStabilized = false;
    bool ExtAveraging = false;
    bool NoSignalCx = false;
    bool DiscardAccuracyMsg = false;
    bool MinMaxDetection = false, MixedPhiSensor = false; // current switches
};

struct TNoiseMethodChoice {
    bool MinMaxDetection = false, MixedPhiSensor = false;
    TNoiseFilterChoice Filter = TNoiseFilterChoice::Keep;
    bool PostAccuracyMessage = false;
};

// The automatic method choice of one block.
TNoiseMethodChoice ChooseNoiseMethod(const TNoiseMethodInput& In);

} // namespace jx::instrument
