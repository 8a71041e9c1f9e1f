#pragma once
// Noise handling: the state of the noise calibration, which the processing cycle steps once
// per block and the main thread restarts, and the automatic choice of the measuring method
// from the distance between test frequency and noise frequency.
#include <atomic>
#include <cstdint>

#include "instrument/FWTypes.h"

namespace jx::instrument {

class TNoiseHandling {
public:
    using TNoiseState = jx::instrument::TNoiseState;
    using TNoiseResetMode = jx::instrument::TNoiseResetMode;
    using enum jx::instrument::TNoiseState;
    using enum jx::instrument::TNoiseResetMode;

    TNoiseState State() const { return FState.load(); }
    void SetState(TNoiseState S) { FState.store(S); }
    void Reset(TNoiseResetMode Mode) { SetState(Mode == nsResetOnline ? nsOnlineReset : nsSaveActualState); }
    // The states in which no result counts.
    static bool IsCalibrationState(TNoiseState S)
    {
        return S == nsSaveActualState || S == nsDetectRatio || S == nsRestore || S == nsOnlineReset;
    }
    static bool IsActiveState(TNoiseState S) { return S != nsOff && S != nsNoAction; }

    // Saved at the start of a calibration and restored at its end.
    bool AutoRangeSave = false;
    bool HVOnSaved = false;
    uint32_t HVOffsSaved = 0; // the data module's count of switch-offs when the state was saved
    std::atomic<double> VoltageSaved{0}; // also set by the main thread when the operator gives a voltage meanwhile
    int32_t MaxFreqSaved = 0;
    uint32_t StageTick = 0;

private:
    std::atomic<TNoiseState> FState{nsOff};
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
