#pragma once
// Supervision of the built-in power amplifier: an on-time budget that the load of every block
// shortens, an error when the amplifier stayed loaded longer than the budget allows, the high
// voltage switched off while an error stands and a cool-down after which a power error clears.
#include <cstdint>
#include <functional>

#include "instrument/FWTypes.h"
#include "platform/Clock.h"

namespace jx::instrument {

// What one block tells the supervision.
struct TPwrAmpBlock {
    bool HVOn = false;
    bool Valid = false;                // the block counts (no ranging, overload, noise calibration)
    bool Enabled = false;              // supervision switched on
    bool ExternalACSource = false;
    bool MeasureOrSimulation = false;  // operating mode measure, or simulation
    bool ResonatingInductance = false;
    bool ExpertMode = false;
    bool CurrentBooster = false;       // the current booster is the selected capacitor
    double SourceFrequency = 50;       // Hz
    double ApparentPower = 0;          // VA
    double ITestEff = 0;               // A
    double AmpCurrentEff = 0;          // A
};

class TPwrAmpSupervision {
public:
    // The error states of the data module.
    using TErrorState = TPwrAmpErrorStates;
    using enum TPwrAmpErrorStates;
    static constexpr double cFullBudget = 20.0 / 24.0; // 20 h in days

    // What the supervision does to the instrument.
    std::function<void(TErrorState)> OnSetError;     // error state changed
    std::function<void(double)> OnSetMaxACVoltage;   // low-frequency voltage limit
    std::function<void()> OnSetHVOff;                // switch the high voltage off
    std::function<void(uint32_t)> OnPostAll;         // notification to all windows

    // One block (the results of the previous one).
    void DoPowerAmpSuperVision(const TPwrAmpBlock& B);
    // Clears the error as the data module's reset does (power errors only when forced).
    void ResetError(bool ForceIt);

    // The band of an apparent power: 0 none, 1 .. 4 for the 2, 3, 4 and 5 kVA states.
    static int PowerBand(double VA);
    static double BandLimit(int Band);     // budget limit of a band, days
    static bool IsCurrentState(TErrorState S) { return S >= pwa300mA; }
    static bool IsPowerState(TErrorState S) { return S >= pwa2kVA && S <= pwa5kVA; }

    TErrorState Error = pwaOK;
    double OnDuration = cFullBudget;   // remaining budget (days)
    double OffDuration = 1.0 / 24.0;   // cool-down of a power error (days)
    double LastOnTime = 0;             // start of the loaded interval (0 = none)

    // Unit state, visible for the data module's resets and for tests.
    double ChargedSpan = 0;
    double LowLoadTime = 0;
    int BandCount = 0, CurrentCount = 0, CB5Count = 0, CB10Count = 0;

private:
    void SetError(TErrorState S);
    void AlarmNotification();
    bool FAlarmStarted = false;
    uint32_t FAlarmTick = 0;
};

} // namespace jx::instrument
