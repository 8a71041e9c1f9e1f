#pragma once
// The simulation: its switch, the simulated test object (a capacitance with its loss angle or
// an inductance, harmonics, a wandering frequency), the outside calibrator's current, and the
// generator that writes the simulated unit's reference and test channels for one block.
//
// It owns this state and reaches the rest of the instrument only through ISimulationHost (the
// block again after a change of the object, the averages, the change notice). What a block
// depends on of the instrument (the source's voltage and frequency, Cn, the inputs' ranges,
// the current comparator) the module hands to Generate as TSimBlock.
//
// Threads. Everything is the main thread's: the simulated cycle runs there. The switch is
// fixed at start-up. The object holds no lock of its own; see docs/architecture.md.
#include <cstdint>
#include <functional>

#include "signal/UIData.h"

namespace jx::instrument {

// What the simulation needs of the rest of the instrument.
class ISimulationHost {
public:
    virtual ~ISimulationHost() = default;
    // The simulated block again, for a changed test object.
    virtual void Resimulate() = 0;
    virtual void ResetAverages() = 0;
    // The settings changed (the pages show them again); nothing is stored.
    virtual void SettingsChanged() = 0;
};

// What one simulated block depends on, as the module finds it at the start of the block.
struct TSimBlock {
    double Voltage = 0;          // the source's set-point (V, RMS)
    double SetFrequency = 0;     // the source's frequency as set (Hz)
    double SourceFrequency = 0;  // the frequency the source runs at (Hz)
    double Cn = 0;               // the standard capacitor (F)
    double FullScale = 0;        // the converter's full scale (counts)
    double RefFactor = 0, TestFactor = 0;                 // counts per ampere of each input
    double RefShuntInCircuit = 0, TestShuntInCircuit = 0; // ohms in the circuit
    bool Silent = false;         // no current flows (the high voltage of the own source is off)
    bool ExternCalibrator = false; // the outside calibrator drives both inputs
    bool CTScale = false;        // the current comparator scales the test current
    double CTRatio = 1.0;
};

class TSimulation {
public:
    explicit TSimulation(ISimulationHost& AHost) : FHost(AHost) {}
    TSimulation(const TSimulation&) = delete;
    TSimulation& operator=(const TSimulation&) = delete;

    static constexpr double cSampleRate = 48000.0;
    static constexpr double cFramesPerBlock = 153.0; // frames of one block of the LAN unit

    bool Simulation() const { return FSimulation; }
    void SetSimulation(bool Value) { FSimulation = Value; }

    // The simulated test object. The setters with an effect generate the block again (the
    // loss angle starts the averages again too; harmonics notify a change); the *Value
    // setters store only (the configuration loading, the tests).
    double Capacitance() const { return FCapacitance; }
    void SetCapacitance(double Value);
    void SetCapacitanceValue(double Value) { FCapacitance = Value; }
    double Inductance() const { return FInductance; }
    void SetInductance(double Value);
    void SetInductanceValue(double Value) { FInductance = Value; }
    double Phi() const { return FPhi; }
    void SetPhi(double Value);
    void SetPhiValue(double Value) { FPhi = Value; }
    bool Harmonics() const { return FHarmonics; }
    void SetHarmonics(bool Value);
    void SetHarmonicsValue(bool Value) { FHarmonics = Value; }
    bool IsInductance() const { return FIsInductance; }
    void SetIsInductance(bool Value) { FIsInductance = Value; }
    bool FreqVariation() const { return FFreqVariation; }
    void SetFreqVariation(bool Value) { FFreqVariation = Value; }
    bool DoubleIntegrator() const { return FDoubleIntegrator; }
    void SetDoubleIntegrator(bool Value) { FDoubleIntegrator = Value; }

    // Simulation with the outside calibrator: its AC current (A, RMS) and frequency while its
    // output is on, the current through both inputs; false: no current.
    using TExternCurrent = std::function<bool(double& ACurrent, double& AFrequency)>;
    void SetExternCurrent(TExternCurrent Value) { FExternCurrent = std::move(Value); }
    bool HasExternCurrent() const { return bool(FExternCurrent); }

    // The voltage correction of the next block: the set-point against the voltage the last
    // block measured (within 10 % the generated voltage is corrected towards it, else the
    // correction starts again). Returns the correction.
    double UpdateVoltageCorrection(double ASetPoint, double AMeasured);
    double VoltageCorrection() const { return FVoltCorr; }
    // Writes every sample of the reference (channel 0) and the test channel (1) of one block
    // of their NrOfValues, their trigger positions, and stamps every channel like a block of
    // the LAN unit (the number of its first frame), so that blocks pass the continuity checks.
    void Generate(jx::signal::TChannelDataArray& AChannels, const TSimBlock& ABlock);
    uint64_t SampleCounter() const { return FSampleCounter; }
    // The counts the simulated unit's converter gives for a signal (in counts): rounded, and
    // saturated at both ends of its range, -AFullScale .. AFullScale - 1, as the unit's 24-bit
    // converter saturates at -8388608 and 8388607. Without a full scale only the 32-bit range
    // of the samples limits it.
    static int32_t ConverterCounts(double ASignal, double AFullScale);

    // The simulated cycle's tick: false while one runs. EndTick lets the next one in.
    bool BeginTick();
    void EndTick() { FBusy = false; }
    bool Busy() const { return FBusy; }
    // The time since the last block (ms; false for the first), and ANow becomes the last
    // block's.
    bool TakeCycleTime(uint32_t ANow, uint32_t& ATime);

private:
    ISimulationHost& FHost;
    TExternCurrent FExternCurrent;
    bool FSimulation = false;
    double FPhi = 0.0004, FCapacitance = 1.23456e-9, FInductance = 0;
    bool FIsInductance = false, FFreqVariation = false, FHarmonics = false, FDoubleIntegrator = false;
    bool FBusy = false;
    uint64_t FSampleCounter = 0;
    double FVoltCorr = 1.0;
    uint32_t FLastTick = 0; // tick count of the last simulated block (0: none yet)
};

} // namespace jx::instrument
