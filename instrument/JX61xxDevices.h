#pragma once
// The measuring unit as the instrument data module sees it: switch, range, gain and source
// state, property writes that become commands, one notification event, the status word and
// the extraction of the last complete block into four channels. The bare class is the device
// in simulation: setters only store, commands do nothing, status flags stay False and the
// extraction finds no raw data. The LAN unit derives from it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QString>

#include "foundation/FWRawData.h"
#include "instrument/FWTypes.h"
#include "platform/NotifyTarget.h"
#include "signal/CalcTypes.h"
#include "signal/UIData.h"

namespace jx::instrument {

using TFWNotifyEvent = std::function<void(jx::platform::TMessage& Message)>;
using TFWOnError = std::function<void(class T61xxDeviceAbstract* Sender, uint32_t Status)>;

class T61xxDeviceAbstract {
public:
    T61xxDeviceAbstract();
    virtual ~T61xxDeviceAbstract();
    T61xxDeviceAbstract(const T61xxDeviceAbstract&) = delete;
    T61xxDeviceAbstract& operator=(const T61xxDeviceAbstract&) = delete;

    // Virtual operations.
    virtual void SetOpMode(TFWOPMode Value) { FOpMode = Value; }
    virtual void SetRangeDUT(int32_t Value);
    virtual void SetRangeREF(int32_t Value);
    virtual void SetGainDUT(TFWGains Value) { FGainDUT = Value; }
    virtual void SetGainREF(TFWGains Value) { FGainREF = Value; }
    virtual void SetGainLINE(TFWGains Value) { FGainLINE = Value; }
    virtual void SetGainPA(TFWGains Value) { FGainPA = Value; }
    virtual bool GetHW_OVL_DUT() { return GetCH_OVL(2); }
    virtual bool GetHW_OVL_REF() { return GetCH_OVL(1); }
    virtual void SetInstrumentType(TFWInstrType Value) { FInstrumentType = Value; }
    virtual void SetDACAmplitude(uint32_t Value) { FDACAmplitude = Value; }
    virtual void SetDACFrequency(double Value) { FDACFrequency = Value; }
    virtual void SetDACVoltageEff(double Value) { FACSVoltageEff = Value; }
    virtual void SetCapSwitch(jx::signal::TCapSwitch Value) { FCapSwitch = Value; }
    virtual void SetConnection(jx::signal::TConnection Value) { FConnection = Value; }
    virtual void SetHVOn(bool Value) { FHVOn = Value; }
    virtual void SetTrafoSelection(TFWTrafoSelection Value) { FTrafoSelection = Value; }
    virtual bool GetStatusFlag(int AIndex);
    virtual bool GetCH_OVL(int AChannel);
    virtual void OnTimer() {}
    virtual void Close() {}
    virtual void Open() {}
    virtual void ACSStart() {}
    virtual void ACSStop() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual bool IsRunning() { return false; }
    virtual void StartMeasurement() {}
    virtual void StopMeasurement() {}
    virtual void UpdateStatus() {}
    // Cuts the last complete block into the four channels; False (and ExtData untouched)
    // when there is no raw data.
    virtual bool ExtractData(jx::signal::TChannelDataArray& ExtData);
    virtual void SetRecordTime(double ARecordTime, double AFastRecordTime);
    virtual void SetShuntREF(int32_t AShunt, TFWGains AShuntGain, TFWGains AGain);
    virtual void SetShuntDUT(int32_t AShunt, TFWGains AShuntGain, TFWGains AGain);

    // Supervision of a unit that streams its blocks (the LAN unit; the other devices
    // have nothing to supervise). The data module switches the high voltage off when
    // one of them says the program has lost sight of the unit.
    virtual bool SupervisesStream() const { return false; }
    // Tick count of the last frame that arrived and of the last complete block (0: none yet).
    virtual uint32_t LastFrameTick() const { return 0; }
    virtual uint32_t LastBlockTick() const { return 0; }
    // Sequence gaps in the stream so far.
    virtual uint32_t FrameGaps() const { return 0; }
    // Complete blocks received so far.
    virtual uint32_t BlockCount() const { return 0; }
    // The command channel broke (connection reset, unit gone, an answer timed out)
    // and the start-up handshake has not run again since.
    virtual bool IsLinkBroken() const { return false; }
    // The unit reports its output stage off or unsafe (power, safety circuit,
    // power stage failed, or high voltage not on at the unit): no amplitude is raised.
    virtual bool OutputStageUnsafe() const { return false; }
    virtual bool OutputOff() const { return OutputStageUnsafe(); }
    // Capture time of the first frame of the last complete block, in microseconds of
    // the system's real time (the clock of the capture's time stamps); 0: unknown.
    virtual int64_t BlockStartUs() const { return 0; }
    // The same for its last frame: when the block was complete.
    virtual int64_t BlockEndUs() const { return 0; }
    // Real time now, on the clock of BlockStartUs.
    static int64_t CaptureClockUs();
    // True when a capture time lies so far before AReferenceUs that it cannot have
    // waited in the capture's buffer: the frames were replayed from a file.
    static bool CapturedLongBefore(int64_t ACaptureUs, int64_t AReferenceUs)
    {
        return ACaptureUs <= AReferenceUs - cCaptureBacklogUs;
    }
    // The unit applies a range or gain command within this time of its sending.
    static constexpr int64_t cRangeSettleUs = 50000;
    // The capture's buffer holds a few seconds of the stream.
    static constexpr int64_t cCaptureBacklogUs = 10000000;
    // True while the block to process may have been measured partly before the last
    // range or gain change (SetIsRanging(True)): the block that was being collected
    // then is mixed, the next complete one is the first clean block. Frames wait in
    // the capture's buffer while a block is processed, so the blocks counted after
    // the step may still hold samples from before it: a block whose first frame was
    // captured before the step took effect at the unit is mixed as well. Devices
    // without a block count never report it.
    bool BlockSpansRangeStep() const { return BlockBeforeRangeStep(BlockCount(), BlockStartUs()); }
    // The same for the block numbered ABlock (BlockCount at its arrival) whose first
    // frame was captured at AStartUs (0: unknown, the count alone decides).
    bool BlockBeforeRangeStep(uint32_t ABlock, int64_t AStartUs) const
    {
        if (ABlock == 0 || !FRangingBlockSet.load())
            return false;
        if (int32_t(ABlock - FRangingBlock.load()) < 2)
            return true;
        const int64_t Step = FRangingUs.load();
        return AStartUs != 0 && AStartUs < Step + cRangeSettleUs && !CapturedLongBefore(AStartUs, Step);
    }

    // Non-virtual operations.
    void SetError(int32_t Value);
    void SetIsRanging(bool Value);
    bool GetIsRanging();
    bool IsRanging() { return GetIsRanging(); }
    void SetSettings();
    // WM_FW_DEVICE_STATUS with Reason to OnFWNotify, at once in the calling thread.
    void NotifyDeviceStatus(int32_t Reason);

    // Read access.
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    int32_t Error() const { return FError; }
    uint32_t RvChannel() const { return FRvChannel; }
    uint32_t TxChannel() const { return FTxChannel; }
    void SetRvChannel(uint32_t) {}
    void SetTxChannel(uint32_t) {}
    TFWOPMode OpMode() const { return FOpMode; }
    int32_t StartupState() const { return FStartupState; }
    void SetStartupState(int32_t Value) { FStartupState = Value; }
    bool CalibrationDone() const { return FCalibrationDone; }
    void SetCalibrationDone(bool Value) { FCalibrationDone = Value; }
    TFWInstrType InstrumentType() const { return FInstrumentType; }
    uint32_t LastStatusUpdate() const { return FLastStatusUpdate; }
    bool CancelIO() const { return FCancelIO; }
    void SetCancelIO(bool Value) { FCancelIO = Value; }
    jx::foundation::TFWRawData* RawData() const { return FRawData; }
    // Stores the reference; a buffer given this way is not owned by the device.
    void SetRawData(jx::foundation::TFWRawData* Value) { FRawData = Value; }
    bool IsConnected() const { return FIsConnected; }
    uint32_t DACAmplitude() const { return FDACAmplitude; }
    uint32_t DACChannel() const { return FDACChannel; }
    void SetDACChannel(uint32_t Value) { FDACChannel = Value; }
    double DACFrequency() const { return FDACFrequency; }
    uint32_t DACFullScale() const { return FDACFullScale; }
    void SetDACFullScale(uint32_t Value) { FDACFullScale = Value; }
    double DACMaxVoltageEff() const { return FACSMaxVoltageEff; }
    double ACSMaxVoltageEff() const { return FACSMaxVoltageEff; }
    double DACMaxVoltagePP() const { return FACSMaxVoltagePP; }
    double GetDACVoltageEff() const { return FACSVoltageEff; }
    jx::signal::TCapSwitch CapSwitch() const { return FCapSwitch; }
    jx::signal::TConnection Connection() const { return FConnection; }
    bool HVOn() const { return FHVOn; }
    TFWTrafoSelection TrafoSelection() const { return FTrafoSelection; }
    TFWGains ShuntGainREF() const { return FShuntGainREF; }
    TFWGains ShuntGainDUT() const { return FShuntGainDUT; }
    void SetShuntGainREF(TFWGains Value) { FShuntGainREF = Value; }
    void SetShuntGainDUT(TFWGains Value) { FShuntGainDUT = Value; }
    bool IsCBConnected() const { return FIsCBConnected; }
    bool IsResIndConnected() const { return FIsResIndConnected; }
    bool IsEmergencyAlarm() const { return FIsEmergencyAlarm; }
    bool IsWatchDogOn() const { return FIsWatchDogOn; }
    bool IsPWMFailed() const { return FIsPWMFailed; }
    bool IsHVGNDAlarm() const { return FIsHVGNDAlarm; }
    bool IsSafetyOk() const { return FIsSafetyOk; }
    bool IsHandHeldAlarm() const { return FIsHandHeldAlarm; }
    bool IsPowerOk() const { return FIsPowerOk; }
    bool IsHVOn() const { return FIsHVOn; }
    uint32_t DeviceStatus() const { return FDeviceStatus; }
    // The identification answer; set by the link's thread, read by the windows.
    QString DeviceId() const
    {
        std::lock_guard<std::mutex> l(FDeviceIdLock);
        return FDeviceId;
    }
    void SetDeviceId(const QString& Value)
    {
        std::lock_guard<std::mutex> l(FDeviceIdLock);
        FDeviceId = Value;
    }
    int32_t TimerUpdateIdle() const { return FTimerUpdateIdle; }
    void SetTimerUpdateIdle(int32_t Value) { FTimerUpdateIdle = Value; }
    uint32_t RangingTicks() const { return FRangingTicks; }
    int32_t RangeREF() const { return FRangeREF; }
    int32_t RangeDUT() const { return FRangeDUT; }
    TFWGains GainREF() const { return FGainREF; }
    TFWGains GainDUT() const { return FGainDUT; }
    TFWGains GainLINE() const { return FGainLINE; }
    TFWGains GainPA() const { return FGainPA; }
    double ADCMaxVolt() const { return FADCMaxVolt; }
    uint32_t ADCFullScale() const { return FADCFullScale; }
    bool HW_OVL_REF() { return GetHW_OVL_REF(); }
    bool HW_OVL_DUT() { return GetHW_OVL_DUT(); }

    TFWNotifyEvent OnFWNotify;
    TFWOnError OnError;

protected:
    // Every field the cycle, the device timer and the pages share is an atomic: the
    // capture thread (status poll, range read-back) and the main thread (setters,
    // pages) both write some of them.
    QString FName;
    std::atomic<int32_t> FError{0};
    std::atomic<uint32_t> FRvChannel{0};
    std::atomic<uint32_t> FTxChannel{0};
    std::atomic<TFWOPMode> FOpMode{opEmergency};
    std::atomic<int32_t> FStartupState{0};
    std::atomic<bool> FCalibrationDone{false};
    std::atomic<TFWInstrType> FInstrumentType{itNone};
    std::atomic<uint32_t> FLastStatusUpdate{0};
    std::atomic<bool> FCancelIO{false};
    jx::foundation::TFWRawData* FRawData = nullptr;
    std::atomic<bool> FIsConnected{false};
    std::atomic<uint32_t> FDACAmplitude{0};
    std::atomic<uint32_t> FDACChannel{0};
    std::atomic<double> FDACFrequency{55.0};
    std::atomic<uint32_t> FDACFullScale{0x7FFF};
    std::atomic<double> FACSMaxVoltageEff{0};
    std::atomic<jx::signal::TCapSwitch> FCapSwitch{jx::signal::capNone};
    std::atomic<jx::signal::TConnection> FConnection{jx::signal::cnUSTA};
    std::atomic<bool> FHVOn{false};
    std::atomic<TFWTrafoSelection> FTrafoSelection{tsOff};
    std::atomic<TFWGains> FShuntGainREF{gnGain1};
    std::atomic<TFWGains> FShuntGainDUT{gnGain1};
    std::atomic<bool> FIsCBConnected{false},
        FIsResIndConnected{false},
        FIsPWMEnabled{false},
        FIsEmergencyAlarm{false},
        FIsWatchDogOn{false},
        FIsPWMFailed{false},
        FIsHVGNDAlarm{false},
        FIsSafetyOk{false},
        FIsHandHeldAlarm{false},
        FIsPowerOk{false},
        FIsHVOn{false};
    std::atomic<uint32_t> FDeviceStatus{0};
    QString FDeviceId;
    mutable std::mutex FDeviceIdLock;
    std::atomic<int32_t> FTimerUpdateIdle{500};
    // Set by the processing cycle in the capture thread, read by the pages and
    // the remote interface in other threads.
    std::atomic<uint32_t> FIsRangingTicks{0};
    std::atomic<bool> FIsRanging{false};
    std::atomic<uint32_t> FRangingBlock{0};
    std::atomic<bool> FRangingBlockSet{false};
    std::atomic<int64_t> FRangingUs{0}; // real time of the last step, as BlockStartUs
    std::atomic<uint32_t> FRangingTicks{500};
    std::atomic<int32_t> FRangeREF{0};
    std::atomic<int32_t> FRangeDUT{0};
    std::atomic<TFWGains> FGainREF{gnGain1};
    std::atomic<TFWGains> FGainDUT{gnGain1};
    std::atomic<int32_t> FRangeLINE{0};
    std::atomic<int32_t> FRangePA{0};
    std::atomic<TFWGains> FGainLINE{gnGain1};
    std::atomic<TFWGains> FGainPA{gnGain1};
    std::atomic<double> FADCMaxVolt{2.5};
    std::atomic<uint32_t> FADCFullScale{0x800000};
    std::atomic<double> FACSMaxVoltagePP{5.0};
    std::atomic<double> FACSVoltageEff{0};
};

} // namespace jx::instrument
