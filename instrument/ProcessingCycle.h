#pragma once
// The processing cycle: takes a complete block of the unit (or the simulation's), extracts and
// scales it, runs the noise handling, the amplifier supervision and the mixed-frequency
// calculation, calculates the results into the working record, judges the block, copies it into
// a reader record and polls the unit's status; it answers the state queries the other threads
// ask of the measurement (valid, overflow, accurate, no signal).
//
// It owns the cycle's working state (TCycleState) and its own bookkeeping, and reaches the rest
// of the instrument (the unit, the records, the sensors, the source, the ranging, the
// notifications) only through IProcessingHost, which the data module implements.
//
// Threads. The cycle runs in the capture thread (in simulation in the main thread); its
// bookkeeping below is the cycle's alone. The queries run in any thread and read only atomics,
// the reader records under their lock or what the cycle published at the end of its last block.
// The locks it takes are the records' (docs/architecture.md, the lock tables).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "instrument/CycleState.h"
#include "instrument/FWTypes.h"
#include "instrument/NoiseHandling.h"
#include "instrument/StreamSupervision.h"
#include "signal/CalcTypes.h"
#include "signal/JXResultsExt.h"
#include "signal/SignalTypes.h"

namespace jx::platform {
struct TMessage;
}
namespace jx::signal {
class TUIDoubleData;
}

namespace jx::instrument {

class T61xxDeviceAbstract;
class TCurrentSensor;
class TResultsRecords;
class TMainSettings;
struct TFWMeasSettings;

// The high-voltage source as the cycle reads and drives it (the module's TSourceControl).
class IProcessingSource {
public:
    virtual ~IProcessingSource() = default;
    virtual TFWOPMode OpMode() const = 0;
    virtual TRegulationMode RegulationMode() const = 0;
    virtual double RefACVoltage() const = 0;
    virtual double RefACCurrent() const = 0;
    virtual double ACSourceFrequency() const = 0;
    // The voltage within ARange (a part) of its set-point; within the stabilisation range;
    // stable there.
    virtual bool ACVoltInRange(double ARange) const = 0;
    virtual bool ACVoltageInStabRange() const = 0;
    virtual bool ACVoltageStabilized() const = 0;
    virtual bool ResonatingInductanceEnabled() const = 0;
    // The amplifier supervision lowers the voltage limit.
    virtual void SetMaxACVoltage(double Value) = 0;
    // The regulators' step on this block.
    virtual bool DoRegulation() = 0;
};

// The ranging as the cycle runs and reads it (the module's TRanging).
class IProcessingRanging {
public:
    virtual ~IProcessingRanging() = default;
    virtual bool DoAutoRange() = 0;
    // The sensors' ranges to the unit.
    virtual bool SetHWRanges() = 0;
    virtual bool NoSignalCn() const = 0;
    virtual bool NoSignalCx() const = 0;
    virtual void SetNoSignalCn(bool Value) = 0;
    virtual void SetNoSignalCx(bool Value) = 0;
    // Negative while blocks after a range step are still skipped.
    virtual int32_t RangeSkipCount() const = 0;
    // The automatic range waits until this tick.
    virtual void SetAutoRangeTicks(uint32_t Value) = 0;
};

// The noise calibration as the cycle steps it (the module's TNoiseHandling).
class IProcessingNoise {
public:
    virtual ~IProcessingNoise() = default;
    virtual TNoiseState State() const = 0;
    virtual void SetState(TNoiseState S) = 0;
    virtual void Reset(TNoiseResetMode Mode) = 0;
    // One step of the calibration on this block; ADetect runs the detection on it.
    virtual void Step(uint32_t ANow, const std::function<TNoiseDetection()>& ADetect) = 0;
};

// What the cycle needs of the rest of the instrument.
class IProcessingHost {
public:
    virtual ~IProcessingHost() = default;
    // The module's objects the cycle works on.
    virtual T61xxDeviceAbstract* MeasDevice() const = 0; // measuring device (may be null)
    virtual TCurrentSensor& Ref() const = 0;
    virtual TCurrentSensor& Test() const = 0;
    virtual jx::signal::TUIDoubleData* UIData() const = 0; // the scaled block (may be null)
    virtual TResultsRecords& Records() const = 0;
    virtual IProcessingSource& Source() const = 0;
    virtual IProcessingRanging& Range() const = 0;
    virtual TMainSettings& Main() const = 0;
    virtual IProcessingNoise& Noise() const = 0;
    // The raw-data store: the block is a replayed recording; its settings to the calculation;
    // the trigger level of a new raw block.
    virtual bool IsReplayBlock() const = 0;
    virtual void ApplyReplaySettings() = 0;
    virtual double RawTrgLevel() const = 0;
    // The notifications to every registered window (none after shutdown began).
    virtual void PostNotifyAll(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0) = 0;
    virtual void SendNotifyAll(uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0) = 0;
    // The measurement settings as the calling thread sees them; the cycle's own copy; the
    // published ones taken at the start of a block.
    virtual const TFWMeasSettings& MeasSet() const = 0;
    virtual TFWMeasSettings& CycleMeasSet() = 0;
    virtual void TakeMeasSettings() = 0;
    // Model, source state and the pages' switches.
    virtual bool Simulation() const = 0;
    virtual bool IsZavra() const = 0;
    virtual bool IsOilTester() const = 0;
    virtual bool Is6125() const = 0;
    virtual bool Is6105() const = 0;
    virtual bool Is6085() const = 0;
    virtual bool IsHVOn() const = 0;
    virtual void SetHVOnState(bool Value) = 0;
    virtual bool InService() const = 0;
    virtual bool ExternalACSource() const = 0;
    virtual jx::signal::TCapSwitch NominalCapSwitch() const = 0;
    virtual jx::signal::TConnection ActConnection() const = 0;
    virtual bool IsUSTConnection(jx::signal::TConnection AConnection) const = 0;
    virtual double Cn() const = 0;
    virtual double ADCFullScale() const = 0;
    virtual bool OnNoiseCalibration() const = 0;
    virtual bool IsAlarm() = 0;
    // The stream supervision hears of every block the cycle takes or leaves.
    virtual void NoteSkipped(TStreamSupervision::TSkip AWhy) = 0;
    virtual void NoteProcessed(uint32_t ATick, uint32_t ABlocks, uint32_t AGaps) = 0;
    // Effects on the rest of the instrument.
    virtual void SettingsChanged(bool Storing, uint16_t LParam) = 0;
    virtual void SetHVOff() = 0;
    virtual void LinkBroken() = 0; // the command channel broke while the high voltage is on
    virtual void SetNominalCapSwitch(jx::signal::TCapSwitch Value) = 0;
    virtual void SetIIRFilter(TIIRFilterMode Value) = 0;
    virtual void SetEnableExtAveraging(bool Value) = 0;
    virtual void SetPwrAmpSuperVisionError(TPwrAmpErrorStates Value) = 0;
    // In simulation: the simulated block again; a loaded block cut into the channels.
    virtual void Resimulate() = 0;
    virtual void ExtractLoadedRawData() = 0;
    // The extended calculation's sweep (ExtCalc, while its window gives one) on this block.
    virtual void SweepBlockStep(jx::signal::TJXResultsExt& AWorking) = 0;
    virtual void SweepCheckRestart() = 0;
};

class TProcessingCycle {
public:
    explicit TProcessingCycle(IProcessingHost& AHost) : FHost(AHost) {}
    TProcessingCycle(const TProcessingCycle&) = delete;
    TProcessingCycle& operator=(const TProcessingCycle&) = delete;

    // The cycle's working state: read by the other threads through its readers, set by the
    // pages through its named operations.
    const TCycleState& Cycle() const { return FCycle; }
    TCycleState& Cycle() { return FCycle; }

    // ---- the cycle (capture thread; in simulation the main thread) ---------------------------
    // A block is complete (WM_CH_FAST_RAW_DATA): taken, or left to keep up with the unit.
    void WMChFastRawData(jx::platform::TMessage& Msg);
    void CreateExtractedData();
    void ScaleExtractedData();
    bool DoProcessData();
    bool DoUpdateStatus();
    // The status timer (main thread): the status again when the cycle has not polled it.
    void TimerProc();
    bool UpdateHVState();
    void CheckNoSignal();
    void WMFWDeviceStatus(jx::platform::TMessage& Msg);
    // The cycle around a block: taken (TryBeginCycle) and done (EndCycle); a busy cycle drops
    // the next block.
    bool TryBeginCycle();
    void EndCycle() { FCycleBusy = false; }
    bool CycleBusy() const { return FCycleBusy; }

    // ---- the steps of one block ----------------------------------------------------------
    bool CalcComponents(jx::signal::TJXResultsExt& AResults, bool CalcMixed);
    bool CalcPhiSensor(jx::signal::TExtended URefRe, jx::signal::TExtended URefIm, jx::signal::TExtended UTestRe,
                       jx::signal::TExtended UTestIm);
    static jx::signal::TExtended NormalizeAngle(jx::signal::TExtended X, jx::signal::TExtended Y);
    // Waveform power values of the working record, with every block.
    bool CalcLamdaValues(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData);
    // Their three display channels, built from the working record's rebuilt signals when asked
    // for (no view shows them; a block does not build them, 0.1 MB written every block).
    void AddLamdaValues();
    // Mixed-frequency results and the extended calculation's sweep.
    bool CalcMixedData();
    // Under the mixed-frequency record's lock: it takes the judgement of the working record's block.
    void MarkMixedRecord();
    // Power-amplifier supervision (state mirrored into the PwrAmp* fields of the state).
    void DoPowerAmpSuperVision();
    // Noise handling: the calibration stepped on this block, the automatic choice of the method.
    bool DoNoiseReduction(jx::signal::TCalcSettings ACalcSettings, jx::signal::TUIDoubleData& AUIData);
    bool DoExtendedNoiseCalibration();
    bool CheckNoiseReduction();
    // A block of a new measurement starts the averages again (BeginBlock, before the
    // calculation); the calculated block is judged (JudgeBlock, before the copy).
    void BeginBlock(uint32_t AEpoch);
    jx::signal::TMeasState JudgeBlock(bool CalcOk, uint32_t AEpoch);
    // The judgement into the working record: its state, and whether the averages of a
    // measurement had settled (MeasAccurate). Under the working record's lock (in simulation
    // the main thread alone writes it).
    void JudgeWorkingRecord(bool CalcOk, uint32_t AEpoch);
    // The running average the accuracy of the block is judged by has settled.
    bool AveragesAccurate() const;
    // The raw block and the pointer other threads read, set together.
    void PutRawData(std::unique_ptr<jx::foundation::TFWRawData> Value);

    // ---- the state of the measurement (any thread) ---------------------------------------
    bool DataValid();
    bool IsOverflow();
    bool IsOverflowRef();
    bool IsOverFlowTest();
    bool IsMeasuringAccurate() const;
    bool NoSignal() const;
    bool HasFrequency() const;
    bool HasNoise() const;
    // Every change of what is measured (high voltage on or off, a new set-point, frequency,
    // connection, operating mode, reference or range) starts a new measurement: blocks taken
    // before it are no longer this measurement's, and the averages start again with the next
    // block.
    void NoteMeasChange();
    // Whether the record's block is a measurement now: its own judgement, unless the high
    // voltage of the program's own source is off now (no value) or something changed since
    // (in transition). Under the record's lock.
    jx::signal::TMeasState ReadMeasState(const jx::signal::TJXResultsExt& R) const;
    // The program switches and sets the source itself (and no outside source feeds the object).
    bool OwnSourceDrives() const;
    void ResetAverages();
    void ResetAutoRange();
    void ResetMixedBuffer();

    // ---- the working record's values -----------------------------------------------------
    // Read directly by the cycle (and by the main thread while the simulated cycle runs there);
    // any other thread reads what the cycle published at the end of its last calculated block
    // (taking the record's lock here would invert the order of the remote server, which asks
    // while it holds a reader copy's).
    bool ReadsWorkingRecordDirectly() const;
    double WorkingUEff() const;
    double WorkingITestEff() const;
    double WorkingFrequency() const;
    jx::signal::TExtended WorkingMainsFrequency() const;
    // The cycle, under the working record's lock at the end of a calculated block.
    void PublishWorkingValues();

private:
    bool CalcPhiSensorPerPeriod(const jx::signal::RVecResults& AVec);
    TResultsRecords& Recs() const;
    T61xxDeviceAbstract* MeasDev() const;

    IProcessingHost& FHost;
    TCycleState FCycle;
    // The cycle's bookkeeping (the cycle's thread alone).
    uint32_t FLastBlockTick = 0;
    uint32_t FLastCalcBlock = 0;       // the device's block count of the working record's block
    int64_t FLastCalcBlockStartUs = 0; // and the capture time of its first frame
    int64_t FCycleEndUs = 0;           // end of the last processing, on the capture's clock
    bool FCalcSkipped = false;
    bool FCycleBusy = false;
    bool FStatusPollStarted = false;
    uint32_t FLastStatusPoll = 0;
    bool FNoSignalBusy = false;
    bool FNoSignalStarted = false;
    uint32_t FCnStartTick = 0, FCxStartTick = 0;
    std::atomic<std::thread::id> FWorkingThread{}; // where the cycle ran its last block (any thread)
};

} // namespace jx::instrument
