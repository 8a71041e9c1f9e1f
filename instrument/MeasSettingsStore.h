#pragma once
// The measurement settings as the threads see them: the main thread's own settings, the copy
// published to the processing cycle, and the cycle's working copy for its block.
//
// The main thread changes its settings only through Edit (or writes them in place through
// Main() and then calls Publish once, as the configuration loading does): every change is
// published as a whole. The cycle takes the published copy once at the start of a block
// (Take) and keeps its own members (the gains and shunts of the block, the test frequency and,
// while a noise calibration holds it, the highest frequency), so a page never writes a value
// the cycle is reading. Any other thread reads a copy taken under the lock.
//
// Threads. FPublishedLock guards the published copy; it is held only for a copy and nothing
// is taken under it (innermost). The main thread's settings are the main thread's, the
// cycle's copy is the cycle's. Which thread is the main thread the host says.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "instrument/FWMeasSettings.h"

namespace jx::instrument {

// What the measurement settings need of the rest of the instrument.
class IMeasSettingsHost {
public:
    virtual ~IMeasSettingsHost() = default;
    // The calling thread is the one that owns the settings (the module's thread).
    virtual bool OnMainThread() const = 0;
};

// The main thread's view of the measurement settings, the one the data module hands out: the
// reads and the named setters, each change published at once. The cycle's side (its copy and
// the take) and the writes in place are the store's own (TMeasSettingsStore below).
class TMeasSettingsSetters {
public:
    TMeasSettingsSetters(const TMeasSettingsSetters&) = delete;
    TMeasSettingsSetters& operator=(const TMeasSettingsSetters&) = delete;

    // The settings as the calling thread sees them: the main thread its own, the cycle the
    // copy it took at the start of its block, any other thread a copy taken under the lock
    // (valid in that thread until its next call).
    const TFWMeasSettings& Get() const;
    // ---- the main thread's setters: each change is published to the cycle at once -------------
    void SetRefComponent(jx::signal::TCapSwitch ASwitch, double Value);
    // The calculation's reference capacitor alone (the data module's SetNominalCapSwitch also
    // switches the unit).
    void SetCapSwitch(jx::signal::TCapSwitch Value);
    void SetRefTgDelta(jx::signal::TCapSwitch ASwitch, double Value);
    void SetADCOfsCompensation(double Value);
    void SetUseADCCompensation(bool Value);
    void SetMainFreq(double Value); // the calculator's main frequency (0: found in the signal)
    void SetMaxFreq(int32_t Value);  // the calculator's highest frequency (Hz)
    void SetFreqFromTestSensor(bool Value);
    void SetMinMaxCalcPerPeriod(bool Value);
    void SetInverseSignal(bool Value);
    void SetCalFrequency(double Value);
    void SetCnx(double Value);
    void SetCT_XEnable(bool Value);
    void SetCT_XPhaseShift180(bool Value);
    void SetCT_NEnable(bool Value);
    void SetCT_XRatioHgh(double Value);
    void SetCT_XRatioLow(double Value);
    void SetCT_NRatioHgh(double Value);
    void SetCT_NRatioLow(double Value);
    void SetCCMeasuringMode(TCCMeasuringMode Value);
    void SetHVCableResistor(double Value);
    void SetTestCableResistor(double Value);
    // The stray admittance at 50 Hz (S), the test voltage it was found at and whether the
    // calculation corrects for it.
    void SetStrayY(const jx::signal::TComplexData& Value);
    void SetStrayTestVoltage(double Value);
    void SetStrayCalcWithParams(bool Value);
    void SetInductancePhaseShift180(bool Value);
    // The configuration's supervision and ranging settings the cycle reads.
    void SetEnableNoiseReductionUST(bool Value);
    void SetEnableNoiseReductionGST(bool Value);
    void SetEnablePwrAmpSuperVision(bool Value);
    void SetPwrAmpOffDuration(double Value);
    void SetAutoRangeDelay(uint32_t Value);
    void SetMaxCBCurrent(double Value);

protected:
    explicit TMeasSettingsSetters(IMeasSettingsHost& AHost) : FHost(AHost) {}
    ~TMeasSettingsSetters() = default;

    // The calling thread's own copy to write: the main thread's settings (publish them after)
    // or the cycle's working copy (never published).
    TFWMeasSettings& Own();
    // The main thread's settings, for a loader that writes many and publishes once.
    TFWMeasSettings& Main() { return FMain; }
    const TFWMeasSettings& Main() const { return FMain; }
    // Main thread: one change, published at once.
    template <class F> void Edit(F AEdit)
    {
        AEdit(FMain);
        Publish();
    }
    // Main thread: the main thread's settings become the published copy.
    void Publish();

    // At the start of a block in a thread of its own: the cycle takes the published copy when
    // it changed since its last take. False on the main thread (the simulated cycle reads the
    // main thread's settings directly) and when nothing changed.
    bool Take();
    // The noise calibration holds the cycle's highest frequency across takes.
    void SetMaxFreqHeld(bool Value) { FMaxFreqHeld = Value; }
    bool MaxFreqHeld() const { return FMaxFreqHeld; }
    // The publications so far and the one the cycle's copy was taken from.
    uint32_t Generation() const { return FGeneration.load(); }
    uint32_t CycleGeneration() const { return FCycleGeneration; }
    // The thread that last took a copy as the cycle (none before the first take).
    bool OnCycleThread() const { return FCycleThread.load() == std::this_thread::get_id(); }

private:
    IMeasSettingsHost& FHost;
    TFWMeasSettings FMain;
    TFWMeasSettings FPublished;
    TFWMeasSettings FCycle;
    mutable std::mutex FPublishedLock;
    std::atomic<uint32_t> FGeneration{1};
    uint32_t FCycleGeneration = 0;
    std::atomic<std::thread::id> FCycleThread{};
    bool FMaxFreqHeld = false; // cycle only
};

// The whole store, for the data module that owns it: the main thread's view above and the
// cycle's side.
class TMeasSettingsStore final : public TMeasSettingsSetters {
public:
    explicit TMeasSettingsStore(IMeasSettingsHost& AHost) : TMeasSettingsSetters(AHost) {}
    using TMeasSettingsSetters::CycleGeneration;
    using TMeasSettingsSetters::Edit;
    using TMeasSettingsSetters::Generation;
    using TMeasSettingsSetters::Main;
    using TMeasSettingsSetters::MaxFreqHeld;
    using TMeasSettingsSetters::OnCycleThread;
    using TMeasSettingsSetters::Own;
    using TMeasSettingsSetters::Publish;
    using TMeasSettingsSetters::SetMaxFreqHeld;
    using TMeasSettingsSetters::Take;
};

} // namespace jx::instrument
