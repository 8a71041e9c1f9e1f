#pragma once
// The high-voltage source: operating mode, set-points, limits, transformer taps, the source
// frequency, the DAC mapping, the stabilisation tests and the voltage and current regulators
// that the processing cycle runs once per block.
//
// It owns its state and reaches the rest of the instrument (the unit, the working record of
// the cycle, the current sensors, the notifications) only through ISourceHost, which the data
// module implements and tests fake.
//
// Threads. The set-points, limits and switches are atomics: the main thread and the remote
// module's unit thread write them, the cycle reads them (and resets them when it switches
// off or lowers the limit). The run limits and the values the configuration keeps for them
// belong to the main thread. The regulator state (TRegulatorState) belongs to the cycle. The
// object holds no lock of its own; see docs/architecture.md, the lock table.
#include <atomic>
#include <cstdint>

#include <QString>

#include "instrument/FWMeasSettings.h"
#include "instrument/FWTypes.h"
#include "signal/CalcTypes.h"

namespace jx::instrument {

class T61xxDeviceAbstract;
class TCurrentSensor;

// The model as far as the source's limits depend on it.
struct TSourceModel {
    bool Zavra = false;
    bool OilTester = false;
    uint16_t Code = 0;   // the model code (6115: the oil tester before the detection)
    int Variant = 3;     // the Zavra variant: position of the registered model in the model list
};

// The values of the working record that the stabilisation tests and the frequency choice read,
// as the calling thread may read them (the cycle directly, any other thread what the cycle
// published at the end of its last block).
struct TSourceMeasured {
    double UEff = 0;
    double ITestEff = 0;
    double Frequency = 0;
    double MainsFrequency = 0;
};

// What the source control needs of the rest of the instrument.
class ISourceHost {
public:
    virtual ~ISourceHost() = default;
    // The unit and the state of the module the source depends on.
    virtual T61xxDeviceAbstract* MeasDevice() const = 0;   // measuring device (may be null)
    virtual T61xxDeviceAbstract* SourceDevice() const = 0; // calibration-source device (may be null)
    virtual TSourceModel Model() const = 0;
    virtual bool Simulation() const = 0;
    virtual bool IsHVOn() const = 0;
    virtual bool ExternalACSource() const = 0;
    virtual jx::signal::TCapSwitch NominalCapSwitch() const = 0;
    virtual const TFWMeasSettings& MeasSet() const = 0;
    virtual double MinFrequency() const = 0;
    virtual double MaxFrequency() const = 0;
    virtual double MinDeltaFreq() const = 0;
    virtual bool DiscardTrafoSwitchMsg() const = 0;
    // The processing cycle's view of the signal.
    virtual double ADCFullScale() const = 0;
    virtual double ADCMaxVolt() const = 0;
    virtual TCurrentSensor& Ref() const = 0;
    virtual TCurrentSensor& Test() const = 0;
    virtual TSourceMeasured Measured() const = 0;
    // The working record's block (the cycle only).
    virtual const jx::signal::RJXgDResults& Block() const = 0;
    virtual void ResetBlockAverages() = 0;
    virtual bool DataValid() = 0;
    virtual bool IsOverflow() = 0;
    virtual bool HasFrequency() const = 0;
    virtual bool HasNoise() const = 0;
    virtual bool AutoDetectNoiseReduction() const = 0;
    virtual bool EnableExtAveraging() const = 0;
    // Effects on the rest of the instrument.
    virtual void NoteMeasChange() = 0;
    virtual void SettingsChanged(bool Storing, uint16_t LParam) = 0;
    virtual void ResetAverages() = 0;
    virtual void ShowMessage(const QString& AText) = 0;
    // The module's switch-off (SetHVOff): the source, the unit's switch and what goes with it.
    virtual void SwitchHVOff() = 0;
    // In simulation: the simulated block again for a change; AnyThread: the caller may be
    // outside the simulation's thread (the block is then made there, next).
    virtual void Resimulate(bool AnyThread) = 0;
    // A new voltage set-point given (the noise calibration brings it back at its end).
    virtual void NoteVoltageSetPoint(double AValue) = 0;
    // The range preset for the expected currents: True when either sensor chose a new range.
    virtual bool FindRanges(double ARefCurrent, double ATestCurrent) = 0;
    // The preset ranges to the unit; the auto range waits until ATicks.
    virtual void ApplyPresetRanges(uint32_t ATicks) = 0;
    virtual void SetDbgAutoVoltageStr(const QString& AText) = 0;
};

// The ramp of the voltage set-point: moves towards the target at the rise speed, unless held.
class TSetPointRamp {
public:
    // The value the regulator works to at ANow (ms); ARiseSpeed in V/s (none: at once).
    double Next(double ATarget, double ARiseSpeed, uint32_t ANow);
    // Back to zero and held (the high voltage is off); the ramp's time starts at ANow.
    void Restart(uint32_t ANow)
    {
        FValue = 0;
        FHold = true;
        FTick = ANow;
    }
    void Start(uint32_t ANow) { FTick = ANow; }
    void SetHold(bool AHold) { FHold = AHold; }
    bool Hold() const { return FHold; }
    double Value() const { return FValue; }

private:
    double FValue = 0;
    uint32_t FTick = 0;
    bool FHold = false;
};

class TSourceControl {
public:
    explicit TSourceControl(ISourceHost& AHost) : FHost(AHost) {}
    TSourceControl(const TSourceControl&) = delete;
    TSourceControl& operator=(const TSourceControl&) = delete;

    // Complete blocks after an amplitude step before the voltage regulator steps again
    // (devices without a block count report 0 and are not held).
    static constexpr uint32_t cBlocksAfterStep = 2;
    // Longest time step of the voltage regulator's integral (s): its step time.
    static constexpr double cRegStepSeconds = 0.5;

    // ---- limits and taps ------------------------------------------------------------------
    double GetMaxSystemACVoltage() const;
    double GetMaxSystemACCurrent() const;
    double RefCapacitor() const;
    TFWTrafoSelection GetTrafoSelection() const; // the device's tap
    void SetTrafoSelection(TFWTrafoSelection Value);
    void SetMaxACVoltage(double Value);
    // The voltage limit (and the user limit to the accepted one) for this run only: the
    // configuration keeps the limits it had before (StoredMaxACVoltage, StoredUserMaxACVoltage).
    void SetRunVoltageLimits(double AMax);
    bool HasRunVoltageLimits() const { return FRunLimits; }
    double StoredMaxACVoltage() const { return FStoredMaxACVoltage; }
    double StoredUserMaxACVoltage() const { return FStoredUserMaxACVoltage; }
    // In current regulation the current limit is at most the system's.
    void LimitCurrentToSystem();
    bool IsCBConnectedNow() const;

    // ---- set-points and frequency ------------------------------------------------------
    void SetACVoltage(double AValue, bool AdjustRef);
    void SetACCurrent(double AValue, bool AdjustRef);
    void SetRegulationMode(TRegulationMode Value);
    void SetACSourceFrequency(double Value);
    double GetDACFrequency() const;
    void SetACFrequencyDirect(double Value, bool ReduceVoltage);
    // The operating mode alone (the module switches the unit).
    void SetOpModeValue(TFWOPMode Value) { FOpMode = Value; }
    // The source frequency sent again through its setter (entering the measure mode).
    void ResendACSourceFrequency();
    // The standard capacitor changed: closed-loop regulation and the regulation mode follow it.
    void NominalCapSwitchChanged(jx::signal::TCapSwitch Value);
    // DAC counts for an AC value (volts, amperes in current regulation), always within the
    // range of the branch taken.
    double GetDACValue(double ACValue) const;
    // Sends an amplitude limited to 0 .. DACFullScale (an undefined value sends 0).
    void SendDACAmplitude(double Value);

    // ---- stabilisation tests -----------------------------------------------------------
    bool ACVoltInRange(double ARange) const;
    bool ACVoltageInStabRange() const;
    bool ACVoltageStabilized() const;
    bool ACCurrentInStabRange() const;
    bool ACCurrentStabilized() const;

    // ---- regulators (the cycle) ------------------------------------------------------------
    // The regulator of the regulation mode, once per processing cycle.
    bool DoRegulation();
    bool DoAutoVoltage();
    bool DoAutoCurrent();
    double RampSetPoint(double Target);

    // ---- the values -------------------------------------------------------------------------
    TFWOPMode OpMode() const { return FOpMode.load(); }
    TFWTrafoSelection TrafoSelection() const { return FTrafoSelection.load(); }
    void SetTrafoSelectionValue(TFWTrafoSelection Value) { FTrafoSelection = Value; }
    bool IsRegulating() const { return FIsRegulating.load(); }
    void SetIsRegulating(bool Value) { FIsRegulating = Value; }
    TRegulationMode RegulationMode() const { return FRegulationMode.load(); }
    void SetRegulationModeValue(TRegulationMode Value) { FRegulationMode = Value; }
    double RefACVoltage() const { return FRefACVoltage.load(); }
    void SetRefACVoltage(double Value) { FRefACVoltage = Value; }
    double RefACCurrent() const { return FRefACCurrent.load(); }
    void SetRefACCurrent(double Value) { FRefACCurrent = Value; }
    double MaxACCurrent() const { return FMaxACCurrent.load(); }
    void SetMaxACCurrent(double Value) { FMaxACCurrent = Value; }
    double MaxACVoltage() const { return FMaxACVoltage.load(); }
    void SetMaxACVoltageValue(double Value) { FMaxACVoltage = Value; }
    double MaxSystemACVoltage() const { return FMaxSystemACVoltage.load(); }
    void SetMaxSystemACVoltage(double Value) { FMaxSystemACVoltage = Value; }
    double UserMaxACVoltage() const { return FUserMaxACVoltage.load(); }
    void SetUserMaxACVoltage(double Value) { FUserMaxACVoltage = Value; }
    double ACSourceFrequency() const { return FACSourceFrequency.load(); }
    void SetACSourceFrequencyValue(double Value) { FACSourceFrequency = Value; }
    double ACVoltRiseSpeed() const { return FACVoltRiseSpeed.load(); }
    void SetACVoltRiseSpeed(double Value) { FACVoltRiseSpeed = Value; }
    double RegVoltPPart() const { return FRegVoltPPart.load(); }
    void SetRegVoltPPart(double Value) { FRegVoltPPart = Value; }
    double RegVoltIPart() const { return FRegVoltIPart.load(); }
    void SetRegVoltIPart(double Value) { FRegVoltIPart = Value; }
    double RegVoltIndPPart() const { return FRegVoltIndPPart.load(); }
    void SetRegVoltIndPPart(double Value) { FRegVoltIndPPart = Value; }
    double RegCurrPPart() const { return FRegCurrPPart.load(); }
    void SetRegCurrPPart(double Value) { FRegCurrPPart = Value; }
    double RegCurrIPart() const { return FRegCurrIPart.load(); }
    void SetRegCurrIPart(double Value) { FRegCurrIPart = Value; }
    bool AutoVoltageEnabled() const { return FAutoVoltageEnabled.load(); }
    void SetAutoVoltageEnabled(bool Value) { FAutoVoltageEnabled = Value; }
    bool ResetACRefVoltage() const { return FResetACRefVoltage.load(); }
    void SetResetACRefVoltage(bool Value) { FResetACRefVoltage = Value; }
    bool IsAutoVoltageActive() const { return FIsAutoVoltageActive.load(); }
    void SetIsAutoVoltageActive(bool Value) { FIsAutoVoltageActive = Value; }
    bool IsCBConnected() const { return FIsCBConnected.load(); }
    void SetIsCBConnected(bool Value) { FIsCBConnected = Value; }
    bool ResonatingInductanceEnabled() const { return FResonatingInductanceEnabled.load(); }
    void SetResonatingInductanceEnabled(bool Value) { FResonatingInductanceEnabled = Value; }
    double oldACRefVolt() const { return FOldACRefVolt.load(); }
    void SetoldACRefVolt(double Value) { FOldACRefVolt = Value; }
    double MaxTrafoACVoltage() const { return FMaxTrafoACVoltage.load(); }
    void SetMaxTrafoACVoltage(double Value) { FMaxTrafoACVoltage = Value; }
    double oldACRefCurr() const { return FOldACRefCurr.load(); }
    void SetoldACRefCurr(double Value) { FOldACRefCurr = Value; }
    // The voltage regulator starts again from the present set-point.
    void ResetAutoVoltage() { FOldACRefVolt = 0; }

private:
    // Regulator state, touched only by the processing cycle.
    struct TRegulatorState {
        bool VoltStarted = false;
        double VoltIntegral = 0;
        uint32_t VoltIntegralTick = 0;
        int VoltBigErrCount = 0;
        TSetPointRamp Ramp;
        bool PreSelectionDone = false;
        uint32_t StepTick = 0;
        uint32_t StepBlock = 0; // the device's block count at the last amplitude step
        double CurrIntegral = 0;
        uint32_t CurrIntegralTick = 0;
        int CurrBigErrCount = 0;
    };

    ISourceHost& FHost;
    // Device and source.
    std::atomic<TFWOPMode> FOpMode{opEmergency};
    std::atomic<TFWTrafoSelection> FTrafoSelection{tsOff};
    std::atomic<bool> FIsRegulating{false};
    std::atomic<TRegulationMode> FRegulationMode{rmVoltage};
    std::atomic<double> FRefACVoltage{0};
    std::atomic<double> FRefACCurrent{0};
    std::atomic<double> FMaxACCurrent{15};
    std::atomic<double> FMaxACVoltage{15000};
    std::atomic<double> FMaxSystemACVoltage{15000};
    // Main thread: the run's own limits and the configuration's.
    bool FRunLimits = false;
    double FStoredMaxACVoltage = 0, FStoredUserMaxACVoltage = 0;
    std::atomic<double> FUserMaxACVoltage{15000};
    std::atomic<double> FACSourceFrequency{50};
    std::atomic<double> FACVoltRiseSpeed{0};
    // The regulators' parameters and switches, set by the pages while the cycle regulates.
    std::atomic<double> FRegVoltPPart{0}, FRegVoltIPart{0}, FRegVoltIndPPart{0}, FRegCurrPPart{0}, FRegCurrIPart{0};
    std::atomic<bool> FAutoVoltageEnabled{true}, FResetACRefVoltage{true};
    std::atomic<bool> FIsAutoVoltageActive{true};
    std::atomic<bool> FIsCBConnected{false};
    std::atomic<bool> FResonatingInductanceEnabled{false};
    // The set-point the regulator reached (-1: a new one to regulate to, 0: regulate again).
    std::atomic<double> FOldACRefVolt{0};
    std::atomic<double> FMaxTrafoACVoltage{0};
    std::atomic<double> FOldACRefCurr{0};
    TRegulatorState FReg;
};

} // namespace jx::instrument
