#pragma once
// The processing cycle's working state: the raw and scaled blocks, the calculator, the counters,
// the waveform power channels, the amplifier supervision and the switches the pages set. Owned by
// the processing cycle (ProcessingCycle.h; it and the module's own code alone reach the state
// itself); the other threads read it through the readers below (atomics, or objects only the
// cycle's thread or a stopped cycle touches), and the pages set it only through the named operations.
#include <atomic>
#include <cstdint>
#include <memory>

#include <QString>

#include "foundation/FWRawData.h"
#include "instrument/FWTypes.h"
#include "instrument/PwrAmpSupervision.h"
#include "instrument/WavePower.h"
#include "signal/JXgDCalculator.h"
#include "signal/UIData.h"

namespace jx::instrument {

class TExtCalcSweep;

class TCycleState {
public:
    // The block as other threads see it (null before the cycle's first block).
    const jx::foundation::TFWRawData* RawData() const { return W.RawDataPtr.load(); }
    // The block's raw channels: its scale, offsets, time, trigger and peaks, no samples (the
    // counts are the extracted channels').
    const jx::signal::TUIData* UIRawData() const { return W.UIRawData.get(); }
    const jx::signal::TChannelDataArray& ExtractedData() const { return W.ExtractedData; }
    const jx::signal::TJXgDCalculator* JXgDCalc() const { return W.JXgDCalc.get(); }
    const TLamdaChannels& LamdaChannels() const { return W.LamdaChannels; }
    const TPwrAmpSupervision& PwrAmp() const { return W.PwrAmp; }
    // The counters of the cycle.
    bool ProcessDataValid() const { return W.ProcessDataValid.load(); }
    uint32_t CycleTime() const { return W.CycleTime.load(); }
    uint32_t NrOfTotMeas() const { return W.NrOfTotMeas.load(); }
    uint32_t NrOfSkippedRangeBlocks() const { return W.NrOfSkippedRangeBlocks.load(); }
    uint32_t NrOfWaitedBlocks() const { return W.NrOfWaitedBlocks.load(); }
    uint32_t NrOfFailedExtractions() const { return W.NrOfFailedExtractions.load(); }
    uint32_t MeasEpoch() const { return W.MeasEpoch.load(); }
    QString DbgAutoVoltageStr() const { return W.DbgAutoVoltageStr; }
    // The amplifier supervision's state.
    TPwrAmpErrorStates PwrAmpSuperVisionError() const { return W.PwrAmpSuperVisionError.load(); }
    double PwrAmpOnDuration() const { return W.PwrAmpOnDuration.load(); }
    double PwrAmpLastOnTime() const { return W.PwrAmpLastOnTime.load(); }
    // The switches and what the pages set.
    bool EnableExtAveraging() const { return W.EnableExtAveraging.load(); }
    bool AutoDetectNoiseReduction() const { return W.AutoDetectNoiseReduction.load(); }
    bool IsMeasuringStopped() const { return W.IsMeasuringStopped.load(); }
    bool DiscardNoSignalMsgCn() const { return W.DiscardNoSignalMsgCn.load(); }
    bool DiscardNoSignalMsgCx() const { return W.DiscardNoSignalMsgCx.load(); }
    bool DiscardAccuracyMsg() const { return W.DiscardAccuracyMsg.load(); }
    TExtCalcSweep* ExtCalc() const { return W.ExtCalc; }
    // The main thread's idle count (the cycle reads and clears it as a hint).
    void SetIdleCount(int32_t Value) { W.IdleCount = Value; }
    void SetAutoDetectNoiseReduction(bool Value) { W.AutoDetectNoiseReduction = Value; }
    void SetDiscardNoSignalMsgCn(bool Value) { W.DiscardNoSignalMsgCn = Value; }
    void SetDiscardNoSignalMsgCx(bool Value) { W.DiscardNoSignalMsgCx = Value; }
    void SetDiscardAccuracyMsg(bool Value) { W.DiscardAccuracyMsg = Value; }
    // The switch alone (TFWGlobal::SetEnableExtAveraging also sets the filter and the sweep).
    void SetEnableExtAveragingValue(bool Value) { W.EnableExtAveraging = Value; }
    void SetIsMeasuringStoppedValue(bool Value) { W.IsMeasuringStopped = Value; }
    void SetDbgAutoVoltageStr(const QString& Value) { W.DbgAutoVoltageStr = Value; }
    // The stored state of the amplifier supervision (configuration, service page).
    void SetPwrAmpSuperVisionErrorValue(TPwrAmpErrorStates Value) { W.PwrAmpSuperVisionError = Value; }
    void SetPwrAmpOnDuration(double Value) { W.PwrAmpOnDuration = Value; }
    void SetPwrAmpLastOnTime(double Value) { W.PwrAmpLastOnTime = Value; }
    // The extended calculation's window gives its sweep (not owned) while it is open.
    void SetExtCalc(TExtCalcSweep* Value) { W.ExtCalc = Value; }

private:
    // The cycle, the module's own code and the tests' seam reach the state itself.
    friend class TFWGlobal;
    friend class TProcessingCycle;
    friend class TCycleStateTestSeam;
    struct TWork {
        std::unique_ptr<jx::signal::TJXgDCalculator> JXgDCalc;
        std::unique_ptr<jx::signal::TUIData> UIRawData;
        jx::signal::TChannelDataArray ExtractedData;
        std::unique_ptr<jx::foundation::TFWRawData> RawData; // the cycle's own reads; others: RawDataPtr
        // The block as other threads see it: set with RawData (the cycle makes it once, the main
        // thread replaces it only while no cycle runs in another thread).
        std::atomic<jx::foundation::TFWRawData*> RawDataPtr{nullptr};
        // The working record's values other threads test against, as of the last calculated block.
        std::atomic<double> LastUEff{0}, LastITestEff{0}, LastFrequency{0}, LastMainsFrequency{0}, LastNoiseFreq{0};
        std::atomic<bool> EnableExtAveraging{false};
        std::atomic<bool> AutoDetectNoiseReduction{true};
        std::atomic<bool> NoiseDoHVOn{false};
        std::atomic<bool> ProcessDataValid{false};
        std::atomic<uint32_t> CycleTime{0};
        std::atomic<uint32_t> NrOfTotMeas{0};
        std::atomic<uint32_t> NrOfSkippedRangeBlocks{0}; // blocks taken across a range step
        std::atomic<uint32_t> NrOfWaitedBlocks{0}; // blocks complete while the cycle still ran
        std::atomic<uint32_t> NrOfFailedExtractions{0};  // unit blocks with invalid data or a time gap
        std::atomic<int32_t> IdleCount{-1};
        std::atomic<TPwrAmpErrorStates> PwrAmpSuperVisionError{pwaOK};
        std::atomic<double> PwrAmpOnDuration{20.0 / 24.0};
        std::atomic<double> PwrAmpLastOnTime{0};
        // Messages and start-up.
        std::atomic<bool> IsMeasuringStopped{false};
        std::atomic<bool> DiscardNoSignalMsgCn{false}, DiscardNoSignalMsgCx{false}, DiscardAccuracyMsg{false};
        QString DbgAutoVoltageStr, DbgAutoRangeStr;
        TLamdaChannels LamdaChannels;
        TPwrAmpSupervision PwrAmp;
        bool EnableNoiseReduction = false; // a noise calibration is active for this block
        double PhaseShiftCorrection = 0;   // the instrument's own phase error at the mixed frequency
        bool LastMixedResult = true;
        TExtCalcSweep* ExtCalc = nullptr;
        // The count of measurement changes (NoteMeasChange) and when the last one happened, on
        // the capture clock of the unit's blocks; BlockEpoch: the count the cycle's averages
        // belong to (cycle only).
        std::atomic<uint32_t> MeasEpoch{1};
        std::atomic<int64_t> MeasEpochUs{0};
        uint32_t BlockEpoch = 0;
        // The mixed-frequency calculation wrote the mixed-frequency record in this block, before
        // the block was judged: its judgement is marked again after it (cycle only).
        bool MixedWritten = false;
        // The working record's last block as measured, before its voltage and currents went into
        // their running averages: the judgement asks whether this block had a test voltage and
        // current (the averages hold their old mean over a first block without them; cycle only).
        double BlockUEff = 0, BlockITestEff = 0;
    };
    TWork W;
};

} // namespace jx::instrument
