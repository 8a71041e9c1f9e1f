#pragma once
// Emulator of the LAN measuring unit for the tests: the TCP command channel
// (one CR LF line per command, one answer line per query) and the UDP sample
// stream of 1028-byte frames (sequence number + 64 four-channel 24-bit
// samples, big-endian) paced at 48828.125 samples per second.
//
// The channels follow a small circuit model: in the measuring mode with the
// high voltage on, the source drives the test object Cx (with its tan delta)
// and the standard capacitor Cn; the reference channel carries Cn's current
// through the commanded shunt and gains, the test channel Cx's current. In
// the AC calibration mode both inputs see the source voltage directly (with
// an optional calibration error of the test input). The mains channel carries
// the configured mains signal, the amplifier channel the source voltage.
//
// A range command also sets that input's gain back to the lowest stage.
//
// Listening address and ports are configurable: 127.0.0.1 with ephemeral
// ports for loopback tests, 192.168.0.80 port 23 (stream to port 23451)
// inside a network namespace as the real unit. Plain POSIX sockets, one
// thread for the command channel and one for the stream.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace jx::testsupport {

struct TUnitEmulatorConfig {
    std::string BindAddress = "127.0.0.1";
    uint16_t CommandPort = 0;      // 0: ephemeral (the real unit listens on 23)
    std::string StreamAddress;     // empty: the address of the command client
    uint16_t StreamPort = 23451;   // destination port of the sample stream
    uint16_t StreamSourcePort = 0; // 0: ephemeral
    std::string IdnText = "Zavra Instruments,JX6105a LAN unit,0001,1.00";
};

// The circuit behind the inputs. Voltages in V, capacitances in F.
struct TUnitCircuit {
    double Cx = 1e-9;
    double TanDelta = 0.005;
    double Cn = 100e-12;
    double SystemMaxVoltage = 15000; // effective test voltage at DAC full scale
    double DACFullScale = 32767;
    double DACMaxVoltagePP = 5.0;    // source voltage (peak to peak) at full scale
    double ADCMaxVolt = 2.5;         // ADC input at full scale ...
    double CountScale = 1.25;        // ... reads 8388608 * CountScale counts' worth:
                                     // the program scales each count by 1.25
    double CalErrorPpm = 0;          // error of the test input in calibration
    double MainsVoltage = 0;         // peak at the mains channel's ADC input
    double MainsFrequency = 50;
    double NoiseCounts = 0;          // standard deviation of added noise
    uint32_t Seed = 1;
    // Transimpedance per hardware range index at the lowest shunt gain
    // (Ohm), least sensitive first; the shunt gain (1, 2, 5, 10) multiplies
    // it. The default follows the program's default range model: 0.022 Ohm
    // with its 5x amplifier, 1 Ohm, 150 Ohm (active), 2200 Ohm (active).
    std::vector<double> Shunts = {0.11, 1, 150, 2200};
};

// Faults to inject.
struct TUnitFaults {
    std::set<uint32_t> DropSeq;         // frames not sent (the numbering goes on)
    std::map<uint32_t, int> BadSizeBefore; // a datagram of that size ahead of frame seq
    uint32_t SilenceAtSeq = 0xFFFFFFFF; // pause ahead of this frame ...
    int SilenceMs = 0;                  // ... for this long
    uint32_t StatusSet = 0;             // status bits forced on ...
    uint32_t StatusClear = 0;           // ... and off (alarms: clear bits 5..7)
    uint32_t OverloadBits = 0;          // bits 16..19 forced on (channels 1..4)
    int LossPercent = 0;                // frames lost at random (0..100), numbering goes on
    bool StreamPaused = false;          // no frame until cleared; the numbering resumes where it stopped
    int ReplyDelayMs = 0;               // delay of every answer
    bool Mute = false;                  // queries get no answer at all
    std::map<std::string, std::string> Answers; // query line -> answer given instead
};

// The unit's state as commanded over the channel.
struct TUnitState {
    int OpMode = 0;
    int InstrumentType = 0;
    int Range[2] = {0, 0};
    int ShuntGain[2] = {0, 0};
    int Gain[4] = {0, 0, 0, 0};
    double SourceFrequency = 50;
    uint32_t SourceAmplitude = 0;
    int RCap = 0;
    int MMode = 0;
    bool HVOn = false;
    int HVRange = 0;
    bool Streaming = false;
};

class TUnitEmulator {
public:
    static constexpr int cFrameLen = 1028;
    static constexpr int cSamplesPerFrame = 64;
    static constexpr double cSampleRate = 48828.125;

    explicit TUnitEmulator(TUnitEmulatorConfig AConfig = {});
    ~TUnitEmulator();
    TUnitEmulator(const TUnitEmulator&) = delete;
    TUnitEmulator& operator=(const TUnitEmulator&) = delete;

    // Binds and listens; False with Error() when that fails.
    bool Start();
    void Stop();
    std::string Error() const { return FError; }
    uint16_t CommandPort() const { return FCommandPort; }
    uint16_t StreamSourcePort() const { return FStreamSourcePort; }

    void SetCircuit(const TUnitCircuit& A);
    TUnitCircuit Circuit() const;
    void SetFaults(const TUnitFaults& A);
    TUnitFaults Faults() const;
    // Destination port of the streams that start from now on.
    void SetStreamPort(uint16_t A);
    // Most frames one stream sends (0: no limit).
    void SetFrameLimit(uint64_t A) { FFrameLimit = A; }
    // Frames per second of the streams that start from now on, as a multiple of the real
    // rate (a test whose clock follows the stream runs through unit time faster).
    void SetPace(double A) { FPace = A > 0 ? A : 1.0; }
    // Sequence number of the next frame.
    void SetNextSeq(uint32_t A);
    // Sets the commanded state directly (as if the commands had come).
    void SetState(const TUnitState& A);
    // The emulator's clock (milliseconds) for the time stamps below; by default
    // the steady clock. A test that drives the program's clock hands it the same.
    void SetClock(std::function<uint64_t()> AClock);
    uint64_t ClockNow() const;
    // Time stamp of the last SetFaults call (the start of a fault).
    uint64_t FaultTick() const;
    // Time stamp of the first line equal to ALine after the first AFrom lines
    // (false when none came).
    bool LineTick(const std::string& ALine, size_t AFrom, uint64_t& ATick) const;
    // Resets the command connection (as a unit that restarts does); the unit
    // stops its stream and waits for the next connection.
    void ResetConnection();
    // Highest source amplitude (DAC counts) with the high voltage on since the
    // last ResetPeak: the output follows the amplitude at once.
    uint32_t PeakAmplitude() const;
    void ResetPeak();

    TUnitState State() const;
    // The status word as the next "STATUS" would report it.
    uint32_t StatusWord() const;
    // Every command line received, in order, without its terminator.
    std::vector<std::string> Lines() const;
    void ClearLines();
    // Waits until a line equal to ALine arrived (after the first AFrom lines).
    bool WaitForLine(const std::string& ALine, int ATimeOutMs, size_t AFrom = 0) const;
    uint64_t FramesSent() const { return FFramesSent.load(); }
    // Answers written to the command connection so far (a late one counts
    // once it is written).
    uint64_t RepliesSent() const { return FRepliesSent.load(); }
    bool WaitForFrames(uint64_t ACount, int ATimeOutMs) const;
    // Waits until the stream has stopped after a limit or "UDP 0".
    bool WaitStreamIdle(int ATimeOutMs) const;
    int Connections() const { return FConnections.load(); }
    bool ClientConnected() const;

    // One frame as the stream sends it: sequence ASeq, samples from AFirstSample.
    std::vector<uint8_t> MakeFrame(uint32_t ASeq, uint64_t AFirstSample) const;
    // Peak values (ADC counts) and phases (rad) of the four channels now.
    void ChannelModel(double APeak[4], double APhase[4], double& AFreq) const;

private:
    void CommandLoop();
    void StreamLoop();
    void HandleLine(int AFd, const std::string& ALine);
    void Reply(int AFd, const std::string& AQuery, const std::string& AAnswer);
    void StartStream(uint32_t APeerAddr);
    void StopStream();
    uint32_t StatusWordLocked() const;
    void ChannelModelLocked(double APeak[4], double APhase[4], double& AFreq) const;
    std::vector<uint8_t> MakeFrameLocked(uint32_t ASeq, uint64_t AFirstSample, bool AUpdateOverload);

    TUnitEmulatorConfig FConfig;
    std::string FError;
    uint16_t FCommandPort = 0;
    uint16_t FStreamSourcePort = 0;
    int FListenFd = -1;
    int FUdpFd = -1;
    int FWake[2] = {-1, -1};
    std::thread FCommandThread;
    std::thread FStreamThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FStreamStop{false};
    std::atomic<uint64_t> FFrameLimit{200000};
    std::atomic<uint64_t> FFramesSent{0};
    std::atomic<uint64_t> FRepliesSent{0};
    std::atomic<double> FPace{1.0};
    std::atomic<int> FConnections{0};
    std::atomic<int> FClientFd{-1};

    mutable std::mutex FLock;
    mutable std::condition_variable FCond;
    TUnitCircuit FCircuit;
    TUnitFaults FFaults;
    TUnitState FState;
    uint32_t FNextSeq = 1;
    uint64_t FSampleIndex = 0;
    uint32_t FLatchedOverload = 0;
    uint32_t FStreamDest = 0; // network order
    std::vector<std::string> FLines;
    std::vector<uint64_t> FLineTicks;
    std::function<uint64_t()> FClock;
    uint64_t FFaultTick = 0;
    uint32_t FPeakAmplitude = 0;
    std::atomic<bool> FResetClient{false};
    uint64_t ClockNowLocked() const;
    uint64_t FNoiseState = 1;
    uint64_t FLossState = 0x9E3779B97F4A7C15ULL;
    std::mutex FStreamThreadLock;
};

} // namespace jx::testsupport
