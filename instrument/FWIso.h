#pragma once
// Sample stream of the IEEE 1394 measuring unit: the quadlet parser, the
// trigger test and the extraction of a raw block into its channels.
//
// A block holds the unit's packets one after the other, each quadlet as the
// listener delivers it: the receive header (recognised by its top half
// masked with 0xF0F0 being 0xA040; byte-swapped it carries the data length,
// at most 168 bytes), two CIP quadlets, groups of one cycle-time stamp and
// four channel quadlets (tag 1-4 in the top byte, 24-bit two's-complement
// sample below) and the receive trailer.
#include "bus/VhpdIsoChan.h"
#include "foundation/FWRawData.h"
#include "platform/NotifyTarget.h"
#include "platform/Sync.h"
#include "foundation/IsoDecoders.h"
#include "signal/UIData.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace jx::instrument {

constexpr uint32_t cFW6125MaxDataLength = 168;   // bytes of one packet after its header
constexpr int32_t cFW6125TicksPerSample = 512;    // 24.576 MHz / 48 kHz

// True when Q is a receive header of the unit's stream.
bool IsFW6125Header(uint32_t Q);
// True when Q is a receive trailer.
bool IsFW6125Trailer(uint32_t Q);

// One step of the stream state machine (state in Info.Next). Sample gets a
// channel quadlet's sample, TimeStamp a time stamp in seconds; Info.Channel
// the 0-based channel of a sample.
jx::foundation::TFWAVState ParseFW6125Quadlet(uint32_t Q, jx::foundation::TFWIsoInfo& Info, int32_t& Sample, long double& TimeStamp);

// A block's first time stamp (seconds within the bus's 128 s) joined with
// the block's bus time B: the whole seconds of B, one less when the stamp
// would lie more than 0.2 s behind.
long double JoinTimeStamp(long double A, long double B);

// Trigger test of the extraction: fires on a rise above the level that
// follows a trough below level - hysteresis.
class TFWTrigger {
public:
    TFWTrigger(int32_t ALevel = 0, int32_t AHysteresis = 100000) : FLevel(ALevel), FHysteresis(AHysteresis) {}
    bool Test(int32_t AValue);

private:
    int32_t FLevel, FHysteresis;
    bool FLow = false, FHigh = false;
};
bool DetectTriggerFW(TFWTrigger& Trigger, int32_t AValue);

// Extracts the raw block into the channels (created with the block's size
// when missing): four channels (hysteresis 100000) or, without FourChannels,
// one channel of 16-bit samples (hysteresis 600). Counts gets the samples
// per channel added. True when the block was extracted cleanly; False
// without data, on invalid data (a tag outside the channels, a packet too
// long, a missing header) or on a time gap; the channels then hold what was
// found before the fault and the block must not be processed.
bool ExtractFWChannels(const jx::foundation::TFWRawData& RawData, bool FourChannels, double TrgLevel,
                       jx::signal::TChannelDataArray& ExtData, std::array<int32_t, 4>& Counts);

// The PC-generated calibration source lost its stream and must be restarted.
constexpr uint32_t WM_PCACReInit = 0x562;

// Transmit thread of the PC-generated calibration source: synthesises a sine
// of 48000 / dataPerPeriod Hz with integer oscillator steps and sends it as
// packets of 56 bytes (header, 0x9E, six time-stamp and sample pairs).
// Amplitude and frequency are set from any thread and take effect at the
// next zero crossing: the amplitude rises by ACMaxStep per crossing and
// falls at once; a frequency change keeps the phase.
class TFWIsoTalker : public jx::bus::TVhpdIsoTalker {
public:
    TFWIsoTalker(jx::platform::IFw1394Backend* Backend, const QString& AName);
    ~TFWIsoTalker() override;

    // Opens the channel on node DeviceId, sets it up for talking with a
    // start a little ahead of the bus's cycle time and starts the thread.
    uint32_t StartIsoChannel(int DeviceId);
    void StopIsoChannel() { FIsRunning = false; }
    void SetACAmplitude(uint32_t ACValue);
    void SetACFrequency(double AFreq);
    void InitBufSinus();
    // Fills one buffer with packets (the thread does this for every buffer).
    void FillBufSinus(jx::bus::TVhpdBuf* Buf);

    void SetChannel(uint32_t V) { FChannel = V; }
    uint32_t Channel() const { return FChannel; }
    void SetMsgWnd(jx::platform::HWND W) { FMsgWnd = W; }
    uint32_t NewFrequency() const { return FNewFrequency; }
    uint32_t DataPerPeriod() const { return FDataPerPeriod; }
    uint32_t ActAmplitude() const { return FActAmplitude; }
    uint32_t TimeStamp() const { return FTimeStamp; }
    uint32_t Discontinuity() const { return FDiscontinuity; }
    uint32_t BufferError() const { return FBufferError; }
    uint32_t LastError() const { return FLastError; }
    bool ReInit() const { return FReInit; }
    bool IsRunning() const { return FIsRunning; }
    uint32_t IsoBlockCount() const { return FIsoBlockCount; }

protected:
    bool PreProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override;
    bool PostProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override;

private:
    void SetNewDParam();

    QString FName;
    jx::platform::HWND FMsgWnd = nullptr;
    uint32_t FChannel = 2;
    uint32_t FMaxBytesPerIsoFrame = 56, FFramesPerBuffer = 160, FNumberOfBuffers = 10, FUsedSpeed = 2;
    bool FSynchOnTagValue = true;
    uint32_t FTagValue = 1;
    std::atomic<bool> DoStopThread{false}, FIsRunning{false}, FReInit{false};
    std::atomic<uint32_t> FDiscontinuity{0}, FBufferError{0}, FLastError{0};
    std::atomic<int64_t> FTotalBytes{0};
    // Oscillator and stream state (the worker's own).
    uint32_t FIsoBlockCount = 0;
    std::atomic<uint32_t> FDataPerPeriod{0};
    bool StartSignal = true;
    int64_t PrevSinusValue = 0, PrevCosinusValue = 10000;
    std::atomic<int32_t> ActStep{0};
    int64_t ActualDParameter = 0;
    std::atomic<uint32_t> FActAmplitude{0};
    std::atomic<uint32_t> FTimeStamp{0};
    uint32_t SamplePeriod = 512;
    uint32_t DBC = 0;
    std::atomic<int64_t> NewDParam{0};
    std::atomic<uint32_t> NewAmplitude{0};
    std::atomic<uint32_t> FNewFrequency{500};
    bool InCrossing = false;
    uint32_t FACCycleCount = 0, FACStepCycles = 1;
    uint32_t FACMaxStep = 250;
};

// Bus time in seconds from cycle-time readings: seconds (7 bits), cycles of
// 125 us and offsets of 1/24.576 MHz, on a running scale that starts at the
// first reading's second and goes on past the 128 s wrap.
class TFWBusClock {
public:
    double Seconds(uint32_t CycleTime);

private:
    bool FFirst = true;
    int64_t FOffset = 0;
    uint32_t FLastSeconds = 0;
};

// Receive thread of the unit's sample stream: collects the isochronous
// buffers into a slow block (record time) and a fast block (fast record
// time) and posts WM_CH_RAW_DATA / WM_CH_FAST_RAW_DATA (wParam = channel) to
// the message window for every complete block. Block positions are kept in
// quadlets; every copy is bounded by the buffer and the block.
class TFWIsoListener : public jx::bus::TVhpdIsoListener {
public:
    TFWIsoListener(jx::platform::IFw1394Backend* Backend, const QString& AName);
    ~TFWIsoListener() override;

    // Refuses times <= 0 and a record time below the fast record time
    // (std::invalid_argument "SetFastRecordtime < ARecordTime"), keeping the
    // shape in force.
    void SetRecordTime(double ARecordTime, double AFastRecordTime);
    void SetSynchOptions(bool UseTag, uint32_t Tag, bool UseSy, uint32_t Sy);
    // Opens the channel on the node DeviceId of the driver's device list,
    // sets it up for listening and starts the thread. Result: the driver status.
    uint32_t StartIsoChannel(int DeviceId);
    void StopIsoChannel() { FIsRunning = false; }
    // The calculation took the slow block (hand-shake of WaitForCalc).
    void DataProcessed() { evWaitDataProcessed.SetEvent(); }

    double RecordTime() const { return FRecordTime; }
    double FastRecordTime() const { return FFastRecordTime; }
    uint32_t NumberOfBuffers() const { return FNumberOfBuffers; }
    uint32_t FramesPerBuffer() const { return FFramesPerBuffer; }
    uint32_t BufferSize() const { return FBufferSize; }
    uint32_t FastBufferSize() const { return FFastBufferSize; }
    uint32_t MaxBytesPerIsoFrame() const { return FMaxBytesPerIsoFrame; }
    void SetMaxBytesPerIsoFrame(uint32_t V) { FMaxBytesPerIsoFrame = V; }
    uint32_t Channel() const { return FChannel; }
    void SetChannel(uint32_t V) { FChannel = V; }
    void SetMsgWnd(jx::platform::HWND W) { FMsgWnd = W; }
    void SetWaitForCalc(bool V) { FWaitForCalc = V; }
    // Longest wait for a calculation to take the slow block.
    void SetCalcTimeout(uint32_t Ms) { FCalcTimeout = Ms; }
    bool IsRunning() const { return FIsRunning; }
    uint32_t BufferError() const { return FBufferError; }
    uint32_t Discontinuity() const { return FDiscontinuity; }
    uint32_t LastError() const { return FLastError; }
    int64_t TotalBytesTransferred() const { return FTotalBytesTransferred; }
    bool ThreadExited() const { return FThreadExited; }
    const QString& Name() const { return FName; }

    jx::foundation::TFWRawData& RawData() { return *FRawData; }
    jx::foundation::TFWRawData& FastRawData() { return *FFastRawData; }

protected:
    bool PostProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override;
    bool PreProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override;
    void OnThreadEntry() override { FThreadExited = false; }
    void OnThreadExit() override { FThreadExited = true; }

private:
    bool WaitForCalculation();

    QString FName;
    jx::platform::HWND FMsgWnd = nullptr;
    uint32_t FChannel = 0;
    std::mutex FBufferLock; // the buffer sizes and the synchronisation settings the listener reads
    bool FSynchOnSyValue = false, FSynchOnTagValue = true;
    uint32_t FSyValue = 0, FTagValue = 1;
    std::atomic<bool> FThreadExited{false};
    std::atomic<int64_t> FTotalBytesTransferred{0};
    std::atomic<uint32_t> FLastError{0}, FBufferError{0}, FDiscontinuity{0};
    std::atomic<bool> DoStopThread{false};
    bool FPacketBasedReception = true;
    uint32_t FMaxBytesPerIsoFrame = 112;
    uint32_t FNumberOfBuffers = 10;
    uint32_t FQuadsToStrip = 0;
    uint32_t FUsedSpeed = 2;
    uint32_t FFramesPerBuffer = 320;
    std::atomic<bool> FIsRunning{false};
    std::atomic<bool> FWaitForCalc{false};
    uint32_t FCalcTimeout = 10000;
    jx::platform::TEvent evDataReceived{false, false};
    jx::platform::TEvent evWaitDataProcessed{false, false};
    double FFastRecordTime = 0, FRecordTime = 0.2;
    uint32_t FastBufDataPos = 0, BufDataPos = 0;   // quadlets
    long double BufDataTimeStamp = 0, FastBufDataTimeStamp = 0;
    std::vector<uint32_t> BufData, FastBufData;
    uint32_t FBufferSize = 0, FFastBufferSize = 0;   // bytes
    std::unique_ptr<jx::foundation::TFWRawData> FRawData, FFastRawData;
    TFWBusClock FClock;
};

} // namespace jx::instrument
