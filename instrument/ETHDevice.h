#pragma once
// The LAN measuring unit: commands over the TCP command channel (port 23),
// the status poll, the start-up handshake and the stream watchdog on the
// device timer, and the sample stream (UDP frames to port 23451) caught by
// packet capture, assembled into blocks of 153 frames and handed to the
// instrument data module in the capture thread.
#include "bus/LANDevice.h"
#include "bus/UdpSockUtil.h"
#include "bus/WinPCapUDP.h"
#include "instrument/ETHBlockAssembler.h"
#include "instrument/ETHCommandChannel.h"
#include "instrument/ETHRawData.h"
#include "instrument/DeviceHost.h"
#include "instrument/ETHStatus.h"
#include "instrument/JX61xxDevices.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace jx::instrument {

class TETHDevice : public T61xxDeviceAbstract {
public:
    TETHDevice();
    ~TETHDevice() override;

    void SetOpMode(TFWOPMode Value) override;
    void SetRangeDUT(int32_t Value) override;
    void SetRangeREF(int32_t Value) override;
    void SetGainDUT(TFWGains Value) override;
    void SetGainREF(TFWGains Value) override;
    void SetGainLINE(TFWGains Value) override;
    void SetGainPA(TFWGains Value) override;
    void SetInstrumentType(TFWInstrType Value) override;
    void SetDACAmplitude(uint32_t Value) override;
    void SetDACFrequency(double Value) override;
    void SetDACVoltageEff(double Value) override;
    void SetCapSwitch(jx::signal::TCapSwitch Value) override;
    void SetConnection(jx::signal::TConnection Value) override;
    void SetHVOn(bool Value) override;
    void SetTrafoSelection(TFWTrafoSelection Value) override;
    bool GetStatusFlag(int AIndex) override;
    bool GetCH_OVL(int AChannel) override;
    void OnTimer() override;
    void Close() override;
    void Open() override;
    void StartMeasurement() override;
    void StopMeasurement() override;
    void UpdateStatus() override;
    bool ExtractData(jx::signal::TChannelDataArray& ExtData) override;
    void SetRecordTime(double ARecordTime, double AFastRecordTime) override;
    bool SupervisesStream() const override { return FCapturing.load(); }
    uint32_t LastFrameTick() const override { return FLastUpdate.load(); }
    uint32_t LastBlockTick() const override { return FLastBlockTick.load(); }
    uint32_t FrameGaps() const override { return FAssembler.Failed(); }
    uint32_t BlockCount() const override { return FBlocks.load(); }
    int64_t BlockStartUs() const override { return FAssembler.BlockStartUs(); }
    int64_t BlockEndUs() const override { return FAssembler.BlockEndUs(); }
    bool IsLinkBroken() const override { return FChannel.Broken(); }
    bool OutputStageUnsafe() const override;
    bool OutputOff() const override;

    // The data module's devices with this one as the measuring unit, made with the
    // host's addresses of the computer and the unit (pass it in TFWGlobalOptions).
    static TDeviceFactory LANDeviceFactory();

    // "*IDN?": DeviceId := the answer; True when it names the maker.
    bool CheckConnection();
    // "MRANGE? n" and "GAIN? n" into the given fields; True when the gain was read.
    bool UpdateRange(int AChannel, int32_t& Shunt, TFWGains& ShuntGain, TFWGains& Gain);

    // The capture handler: takes the unit's sample frames (from IPHostAddress
    // to UDPPort, 1028 bytes, not sent by this computer) between
    // StartMeasurement and StopMeasurement.
    void HandlePacket(const jx::bus::TPacketInfo& AInfo);

    jx::bus::TLANDevice* LanDevice() { return &FLanDevice; }
    jx::bus::TUdpSockUtil* UDPSocket() { return &FUDPSocket; }
    jx::bus::TWinPCapUDP* PCap() { return &FPCap; }
    TETHCommandChannel* Channel() { return &FChannel; }
    QTimer* Timer() { return &FTimer; }
    uint16_t UDPPort() const { return FUDPPort; }
    void SetUDPPort(uint16_t Value);
    QString IPLocalAddress() const { return FIPLocalAddress; }
    void SetIPLocalAddress(const QString& Value);
    QString IPHostAddress() const { return FIPHostAddress; }
    void SetIPHostAddress(const QString& Value);
    uint32_t Passed() const { return FAssembler.Passed(); }
    uint32_t Failed() const { return FAssembler.Failed(); }
    uint32_t Lost() const { return FAssembler.Lost(); }
    uint32_t FastBufferSize() const { return FAssembler.GetFastBufferSize(); }
    uint32_t LastUpdate() const { return FLastUpdate.load(); }
    // An identification or handshake talks to the unit, or its outcome has not
    // been taken yet (in the timer's thread).
    bool Identifying() const { return FHandshaking.load(); }

    // Wait of the start-up handshake after the first timer tick (ms).
    static constexpr uint32_t cHandshakeDelayMs = 5000;
    static constexpr uint32_t cWatchdogMs = 10000;
    static constexpr int cSelfCalibrationMs = 4000;
    // Error of a broken command channel (1 is the stream watchdog's).
    static constexpr int32_t cErrLinkBroken = 2;
    // Answer time-out of the status poll's "STATUS" (ms).
    static constexpr uint16_t cStatusReplyTimeOutMs = 300;

private:
    void Command(const QByteArray& ALine);
    void SwitchOffBeforeLeaving();
    void AcceptFrame(const uint8_t* AData, size_t ALen, int64_t ATimeUs);
    void SocketReceive();
    void ApplyStatus(uint32_t AWord);
    void LinkBroken();
    // The start-up handshake once more after the channel broke: reconnect,
    // identification, "UDP 1", status poll. Never switches anything on. It waits
    // for the unit (a late one for seconds) in a thread of its own, so that the
    // device timer's thread goes on; its outcome is taken in the timer's thread.
    void HandshakeAgain();
    // The part that talks to the unit; True when the unit was identified.
    bool HandshakeWithUnit();
    void HandshakeDone(bool AIdentified);
    // The first identification of the start-up ("*IDN?"), on the same road: it
    // waits for the unit in a thread of its own, and its outcome, taken in the
    // timer's thread, moves the start-up on (FirstIdentified).
    void IdentifyFirst();
    void FirstIdentified(bool AIdentified);
    // Runs AWork in the handshake thread, one at a time, and hands its outcome
    // to ADone in the timer's thread.
    void TalkToUnit(std::function<bool()> AWork, std::function<void(bool)> ADone);

    jx::bus::TUdpSockUtil FUDPSocket;
    jx::bus::TLANDevice FLanDevice;
    TETHCommandChannel FChannel{FLanDevice};
    jx::bus::TWinPCapUDP FPCap;
    TETHRawData FETHRawData;
    TETHBlockAssembler FAssembler{&FETHRawData};
    std::mutex FFrameLock;      // frame handlers of the capture and the socket
    uint16_t FUDPPort = cETHUDPPort;
    QString FIPLocalAddress = "192.168.0.44";
    QString FIPHostAddress = "192.168.0.80";
    std::atomic<uint32_t> FUnitAddr{0}; // network order, 0 while IPHostAddress is no address
    std::atomic<uint32_t> FLastUpdate{0};
    std::atomic<uint32_t> FLastBlockTick{0};
    std::atomic<uint32_t> FBlocks{0};
    std::atomic<bool> FCapturing{false};
    bool FRawDataReleased = false;
    mutable std::mutex FStatusLock; // status word and the overload holds
    TETHOverloadHold FOverloadHold;
    bool FCH_OVL[4] = {};
    QTimer FTimer;
    std::thread FHandshake;            // the running or last identification or handshake
    std::atomic<bool> FHandshaking{false}; // one is under way (its outcome not taken yet)
    bool FClosed = false; // Close was called (timer's thread only)
    bool FFirstTick = true;
    uint32_t FT0 = 0;
};

} // namespace jx::instrument
