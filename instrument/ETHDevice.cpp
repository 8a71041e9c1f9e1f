#include "instrument/ETHDevice.h"

#include "foundation/WinTools.h"
#include "instrument/ETHCommands.h"
#include "instrument/ETHExtract.h"
#include "platform/Clock.h"
#include "platform/QueuedCall.h"

#include <arpa/inet.h>
#include <cmath>

namespace jx::instrument {

using jx::platform::GetTickCount;

namespace {
uint32_t ParseAddr(const QString& AText)
{
    in_addr a{};
    return ::inet_pton(AF_INET, AText.trimmed().toLatin1().constData(), &a) == 1 ? a.s_addr : 0;
}
} // namespace

TETHDevice::TETHDevice()
{
    FETHRawData.Channel = 0;
    FRawData = &FETHRawData;
    FUDPSocket.OnError = [](jx::bus::TUdpSockUtil*, int) {};
    FUDPSocket.OnReceive = [this](jx::bus::TUdpSockUtil*) { SocketReceive(); };
    SetUDPPort(cETHUDPPort);
    FRangingTicks = 600;
    FLanDevice.setObjectName("ETHDevice");
    SetIPLocalAddress("192.168.0.44");
    SetIPHostAddress("192.168.0.80");
    FLanDevice.SetPort(23);
    FTimer.setInterval(1000);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { OnTimer(); });
    FTimer.start();
    SetRecordTime(3.3, 0.2);
    FPCap.SetOnPacketEvent([this](jx::bus::TWinPCapUDP*, const jx::bus::TPacketInfo& AInfo) { HandlePacket(AInfo); });
    FChannel.OnBroken = [this] { LinkBroken(); };
}

TETHDevice::~TETHDevice()
{
    FTimer.stop();
    // A handshake still talking to the unit ends first (its outcome, posted to the timer,
    // goes with it).
    if (FHandshake.joinable())
        FHandshake.join();
    // The capture thread ends first; then nothing is reported any more,
    // since the owner may be half gone already.
    FCapturing = false;
    FPCap.SetOnPacketEvent(nullptr);
    FPCap.Close();
    OnFWNotify = nullptr;
    OnError = nullptr;
    FChannel.OnBroken = nullptr;
    SwitchOffBeforeLeaving();
    StopMeasurement();
    FUDPSocket.OnReceive = nullptr;
    FUDPSocket.Close();
    FRawData = nullptr;
}

TDeviceFactory TETHDevice::LANDeviceFactory()
{
    TDeviceFactory F;
    F.Measuring = [](IDeviceHost& AHost) -> std::unique_ptr<T61xxDeviceAbstract> {
        auto dev = std::make_unique<TETHDevice>();
        if (!AHost.ETHDeviceIPAddrLocal().isEmpty())
            dev->SetIPLocalAddress(AHost.ETHDeviceIPAddrLocal());
        if (!AHost.ETHDeviceIPAddrHost().isEmpty())
            dev->SetIPHostAddress(AHost.ETHDeviceIPAddrHost());
        return dev;
    };
    return F;
}

// ---- addresses ------------------------------------------------------------------------

void TETHDevice::SetUDPPort(uint16_t Value)
{
    FUDPPort = Value;
    FUDPSocket.SetLocalPort(Value);
    FPCap.SetUnitPort(Value);
}

void TETHDevice::SetIPLocalAddress(const QString& Value)
{
    FIPLocalAddress = Value;
    FPCap.SetLocalAddress(Value.toLatin1());
}

void TETHDevice::SetIPHostAddress(const QString& Value)
{
    FIPHostAddress = Value;
    FLanDevice.SetAddress(Value.toLatin1());
    FPCap.SetUnitAddress(Value.toLatin1());
    FUnitAddr = ParseAddr(Value);
}

// ---- commands -------------------------------------------------------------------------

void TETHDevice::Command(const QByteArray& ALine) { FChannel.Send(ALine); }

void TETHDevice::SetOpMode(TFWOPMode Value)
{
    FOpMode = Value;
    Command(TETHCommands::OpMode(int(Value)));
    if (Value == opMeasure)
        FCapSwitch = jx::signal::capNone;
}

void TETHDevice::SetRangeREF(int32_t Value)
{
    T61xxDeviceAbstract::SetRangeREF(Value);
    Command(TETHCommands::MRange(1, FRangeREF, int(FShuntGainREF)));
    FGainREF = gnGain1; // the unit starts a new range at the lowest gain
}

void TETHDevice::SetRangeDUT(int32_t Value)
{
    T61xxDeviceAbstract::SetRangeDUT(Value);
    Command(TETHCommands::MRange(2, FRangeDUT, int(FShuntGainDUT)));
    FGainDUT = gnGain1;
}

namespace {
// Stores a gain, sends it and reports a change.
template <class F>
void SetGain(std::atomic<TFWGains>& AField, TFWGains AValue, int AChannel, F&& ASend, T61xxDeviceAbstract& ADev)
{
    const bool changed = AField.exchange(AValue) != AValue;
    ASend(TETHCommands::Gain(AChannel, int(AValue)));
    if (changed) {
        ADev.SetIsRanging(true);
        ADev.NotifyDeviceStatus(1);
    }
}
} // namespace

void TETHDevice::SetGainREF(TFWGains Value)
{
    SetGain(FGainREF, Value, 1, [this](const QByteArray& L) { Command(L); }, *this);
}

void TETHDevice::SetGainDUT(TFWGains Value)
{
    SetGain(FGainDUT, Value, 2, [this](const QByteArray& L) { Command(L); }, *this);
}

void TETHDevice::SetGainLINE(TFWGains Value)
{
    SetGain(FGainLINE, Value, 3, [this](const QByteArray& L) { Command(L); }, *this);
}

void TETHDevice::SetGainPA(TFWGains Value)
{
    SetGain(FGainPA, Value, 4, [this](const QByteArray& L) { Command(L); }, *this);
}

void TETHDevice::SetInstrumentType(TFWInstrType Value)
{
    FInstrumentType = Value;
    Command(TETHCommands::InstrumentType(int(Value)));
}

void TETHDevice::SetDACAmplitude(uint32_t Value)
{
    // A zero amplitude always goes out: the source must be off whatever we
    // believe it is at.
    if (Value == FDACAmplitude && Value != 0)
        return;
    const bool changed = Value != FDACAmplitude;
    const QByteArray line = TETHCommands::Acs(FDACFrequency, Value);
    if (Value == 0)
        FChannel.SendCritical(line);
    else
        Command(line);
    FDACAmplitude = Value;
    FACSVoltageEff = FDACFullScale ? double(Value) / double(FDACFullScale) * FACSMaxVoltageEff : 0.0;
    if (changed)
        NotifyDeviceStatus(2);
}

void TETHDevice::SetDACFrequency(double Value)
{
    const bool changed = Value != FDACFrequency;
    FDACFrequency = Value;
    Command(TETHCommands::Acs(Value, FDACAmplitude));
    if (changed)
        NotifyDeviceStatus(2);
}

void TETHDevice::SetDACVoltageEff(double Value)
{
    FACSVoltageEff = Value;
    double counts = FACSMaxVoltageEff > 0 ? Value / FACSMaxVoltageEff * double(FDACFullScale) : 0.0;
    // A negative or undefined voltage would wrap into a full-scale amplitude.
    if (!(counts > 0))
        counts = 0;
    if (counts > double(FDACFullScale))
        counts = double(FDACFullScale);
    SetDACAmplitude(uint32_t(std::nearbyint(counts))); // halves to even
}

void TETHDevice::SetCapSwitch(jx::signal::TCapSwitch Value)
{
    if (Value == FCapSwitch)
        return;
    FCapSwitch = Value;
    Command(TETHCommands::RCap(Value == jx::signal::capExtern || Value == jx::signal::capCurrentBooster));
    NotifyDeviceStatus(3);
}

void TETHDevice::SetConnection(jx::signal::TConnection Value)
{
    const bool changed = Value != FConnection;
    FConnection = Value;
    Command(TETHCommands::MMode(int(Value)));
    if (changed)
        NotifyDeviceStatus(3);
}

void TETHDevice::SetHVOn(bool Value)
{
    const bool changed = Value != FHVOn;
    if (Value) {
        if (!changed)
            return;
        FHVOn = true;
        Command(TETHCommands::HVOn(true));
    } else {
        // Switching off always reaches the unit, with the source at zero,
        // even when we believe it is off already.
        FHVOn = false;
        FChannel.SendCritical(TETHCommands::HVOn(false));
        SetDACAmplitude(0);
    }
    if (changed)
        NotifyDeviceStatus(3);
}

void TETHDevice::SetTrafoSelection(TFWTrafoSelection Value)
{
    const bool changed = Value != FTrafoSelection;
    FTrafoSelection = Value;
    Command(TETHCommands::HVRange(int(Value)));
    if (changed)
        NotifyDeviceStatus(3);
}

// ---- status -----------------------------------------------------------------------------

void TETHDevice::ApplyStatus(uint32_t AWord)
{
    const TETHStatus s = TETHStatus::Decode(AWord);
    FDeviceStatus = AWord;
    FIsPowerOk = s.IsPowerOk;
    FIsWatchDogOn = s.IsWatchDogOn;
    FIsSafetyOk = s.IsSafetyOk;
    FIsEmergencyAlarm = s.IsEmergencyAlarm;
    FIsHandHeldAlarm = s.IsHandHeldAlarm;
    FIsHVGNDAlarm = s.IsHVGNDAlarm;
    FIsHVOn = s.IsHVOn;
    FIsPWMEnabled = s.IsPWMEnabled;
    FIsPWMFailed = s.IsPWMFailed;
    FIsCBConnected = s.IsCBConnected;
    FIsResIndConnected = s.IsResIndConnected;
}

void TETHDevice::UpdateStatus()
{
    // The poll stays out of the service trace views.
    const jx::bus::TCommIFace::TTraceMute mute;
    QByteArray answer;
    // A unit that does not answer reads as status 0 (every alarm raised);
    // the rest of the poll is left out so the capture thread does not wait
    // out one more time-out per query.
    // The unit answers within milliseconds; a poll that waits the client's
    // whole second would leave the high voltage on too long.
    const bool answered = FChannel.Query(TETHCommands::Status(), answer, cStatusReplyTimeOutMs);
    const uint32_t old = FDeviceStatus;
    {
        std::lock_guard<std::mutex> l(FStatusLock);
        ApplyStatus(TETHCommands::ParseStatus(answer));
    }
    bool capChanged = false;
    if (answered && FInstrumentType == it6145) {
        FChannel.Query(TETHCommands::RCapQuery(), answer);
        const int r = TETHCommands::ParseRCap(answer);
        const jx::signal::TCapSwitch cap = r == 0 ? jx::signal::capIntern : r == 1 ? jx::signal::capExtern : FCapSwitch.load();
        capChanged = cap != FCapSwitch;
        FCapSwitch = cap;
    }
    if (FDeviceStatus != old || capChanged)
        NotifyDeviceStatus(3);
    if (!answered)
        return;

    const int32_t rRef = FRangeREF, rDut = FRangeDUT;
    const TFWGains gRef = FGainREF, gDut = FGainDUT;
    // Read into copies; each field is stored once, as one atomic write.
    int32_t rangeRef = rRef, rangeDut = rDut;
    TFWGains shuntRef = FShuntGainREF, shuntDut = FShuntGainDUT, gainRef = gRef, gainDut = gDut;
    UpdateRange(1, rangeRef, shuntRef, gainRef);
    UpdateRange(2, rangeDut, shuntDut, gainDut);
    FRangeREF = rangeRef;
    FShuntGainREF = shuntRef;
    FGainREF = gainRef;
    FRangeDUT = rangeDut;
    FShuntGainDUT = shuntDut;
    FGainDUT = gainDut;
    if (rRef != FRangeREF || rDut != FRangeDUT || gRef != FGainREF || gDut != FGainDUT) {
        SetIsRanging(true); // the unit changed a range by itself
        NotifyDeviceStatus(1);
    }
}

bool TETHDevice::UpdateRange(int AChannel, int32_t& Shunt, TFWGains& ShuntGain, TFWGains& Gain)
{
    const jx::bus::TCommIFace::TTraceMute mute;
    QByteArray answer;
    bool ok = false;
    if (FChannel.Query(TETHCommands::MRangeQuery(AChannel), answer)) {
        int shunt = Shunt, shuntGain = int(ShuntGain);
        if (TETHCommands::ParseMRange(answer, AChannel, shunt, shuntGain)) {
            Shunt = shunt;
            ShuntGain = TFWGains(shuntGain);
        }
        FChannel.Query(TETHCommands::GainQuery(AChannel), answer);
        int gain = int(Gain);
        ok = TETHCommands::ParseGain(answer, AChannel, gain);
        if (ok)
            Gain = TFWGains(gain);
    }
    return ok;
}

bool TETHDevice::OutputStageUnsafe() const
{
    std::lock_guard<std::mutex> l(FStatusLock);
    const TETHStatus s = TETHStatus::Decode(FDeviceStatus);
    return !s.IsPowerOk || !s.IsSafetyOk || s.IsPWMFailed;
}

bool TETHDevice::OutputOff() const
{
    std::lock_guard<std::mutex> l(FStatusLock);
    const TETHStatus s = TETHStatus::Decode(FDeviceStatus);
    return !s.IsPowerOk || !s.IsSafetyOk || s.IsPWMFailed || !s.IsHVOn;
}

void TETHDevice::LinkBroken()
{
    // Reported at once; the device timer brings the unit back.
    jx::foundation::DbgLog(3, nullptr, "ETHDevice: command channel broken\r\n");
    SetError(cErrLinkBroken);
}

void TETHDevice::TalkToUnit(std::function<bool()> AWork, std::function<void(bool)> ADone)
{
    if (FHandshaking.exchange(true))
        return; // one at a time
    if (FHandshake.joinable())
        FHandshake.join(); // the last one has posted its outcome and ended
    FHandshake = std::thread([this, AWork = std::move(AWork), ADone = std::move(ADone)]() mutable {
        const bool Outcome = AWork();
        jx::platform::InvokeQueued(&FTimer, [this, ADone = std::move(ADone), Outcome] {
            FHandshaking = false;
            if (!FClosed) // a device let go meanwhile starts nothing again
                ADone(Outcome);
        }, Qt::QueuedConnection);
    });
}

void TETHDevice::HandshakeAgain()
{
    TalkToUnit([this] { return HandshakeWithUnit(); }, [this](bool AIdentified) { HandshakeDone(AIdentified); });
}

void TETHDevice::IdentifyFirst()
{
    TalkToUnit([this] { return CheckConnection(); }, [this](bool AIdentified) { FirstIdentified(AIdentified); });
}

void TETHDevice::FirstIdentified(bool AIdentified)
{
    if (FStartupState != 0 || FCalibrationDone)
        return; // the start-up was taken over meanwhile
    if (AIdentified) {
        StartMeasurement();
        FStartupState = 2;
    } else {
        FCalibrationDone = true; // the program runs without the unit
    }
}

void TETHDevice::HandshakeDone(bool AIdentified)
{
    if (!AIdentified)
        return;
    if (!FCapturing.load())
        StartMeasurement();
    if (!FChannel.Broken()) {
        jx::foundation::DbgLog(3, nullptr, "ETHDevice: unit identified again\r\n");
        SetError(0);
    }
}

bool TETHDevice::HandshakeWithUnit()
{
    if (!FChannel.Reconnect() || !CheckConnection())
        return false;
    FChannel.ClearBroken();
    // A unit that restarted has forgotten what it was told: it gets the
    // program's settings again, with the high voltage off and the source at 0.
    FHVOn = false;
    FDACAmplitude = 0;
    FChannel.SendCritical(TETHCommands::HVOn(false));
    Command(TETHCommands::Acs(FDACFrequency, 0));
    Command(TETHCommands::InstrumentType(int(FInstrumentType)));
    Command(TETHCommands::OpMode(int(FOpMode)));
    Command(TETHCommands::HVRange(int(FTrafoSelection)));
    Command(TETHCommands::MMode(int(FConnection)));
    Command(TETHCommands::RCap(FCapSwitch == jx::signal::capExtern || FCapSwitch == jx::signal::capCurrentBooster));
    Command(TETHCommands::MRange(1, FRangeREF, int(FShuntGainREF)));
    Command(TETHCommands::MRange(2, FRangeDUT, int(FShuntGainDUT)));
    Command(TETHCommands::Gain(1, int(FGainREF)));
    Command(TETHCommands::Gain(2, int(FGainDUT)));
    Command(TETHCommands::Gain(3, int(FGainLINE)));
    Command(TETHCommands::Gain(4, int(FGainPA)));
    {
        std::lock_guard<std::mutex> l(FFrameLock);
        FAssembler.Restart();
    }
    // A stopped capture is started again by the outcome, in the timer's thread.
    if (FCapturing.load())
        Command(TETHCommands::Udp(true));
    UpdateStatus();
    return true;
}

bool TETHDevice::GetStatusFlag(int AIndex)
{
    std::lock_guard<std::mutex> l(FStatusLock);
    return TETHStatus::Decode(FDeviceStatus).StatusFlag(AIndex);
}

bool TETHDevice::GetCH_OVL(int AChannel)
{
    if (AChannel < 1 || AChannel > 4)
        return false;
    bool result, expired;
    {
        std::lock_guard<std::mutex> l(FStatusLock);
        const bool bit = TETHStatus::Decode(FDeviceStatus).Overload(AChannel);
        FCH_OVL[AChannel - 1] = bit;
        result = FOverloadHold.Query(AChannel, bit, GetTickCount(), expired);
    }
    if (expired)
        NotifyDeviceStatus(4);
    return result;
}

bool TETHDevice::CheckConnection()
{
    QByteArray answer;
    FChannel.Query(TETHCommands::Identify(), answer);
    SetDeviceId(QString::fromLatin1(answer));
    return TETHCommands::IdentMatches(answer);
}

// ---- start-up and watchdog --------------------------------------------------------------

void TETHDevice::OnTimer()
{
    FTimer.stop();
    const uint32_t now = GetTickCount();
    if (FFirstTick) {
        FFirstTick = false;
        FT0 = now;
    }
    switch (FStartupState) {
    case 0: {
        FTimer.setInterval(FTimerUpdateIdle);
        // The identification waits for the unit in its own thread; its outcome
        // moves the start-up on.
        if (!FCalibrationDone && now - FT0 > cHandshakeDelayMs && !FHandshaking.load())
            IdentifyFirst();
        const uint32_t last = FLastUpdate.load();
        if (FStartupState == 0 && last != 0 && GetTickCount() - last > cWatchdogMs) {
            FLastUpdate = GetTickCount();
            SetError(1);
        }
        if (FStartupState == 0 && FCalibrationDone && FIsConnected && FChannel.Broken() && !FHandshaking.load())
            HandshakeAgain();
        break;
    }
    case 2:
        if (FCalibrationDone) {
            FStartupState = 0;
        } else {
            FIsConnected = true;
            FStartupState = 4;
            FTimer.setInterval(cSelfCalibrationMs);
        }
        break;
    case 4:
        FStartupState = 0;
        FCalibrationDone = true;
        break;
    default:
        break;
    }
    FTimer.start();
}

// ---- stream -------------------------------------------------------------------------------

void TETHDevice::Open()
{
    FClosed = false;
    FChannel.Open();
}

void TETHDevice::SwitchOffBeforeLeaving()
{
    // The program lets go of the unit: no high voltage or source left on.
    if (FHVOn || FDACAmplitude != 0)
        SetHVOn(false);
}

void TETHDevice::Close()
{
    FClosed = true;
    SwitchOffBeforeLeaving();
    StopMeasurement();
    FUDPSocket.Close();
    FPCap.Close();
    FChannel.Close();
}

void TETHDevice::StartMeasurement()
{
    {
        std::lock_guard<std::mutex> l(FFrameLock);
        FAssembler.Restart();
    }
    // The raw block is created taken; releasing it a second time while the
    // processing holds it would let two threads in.
    if (!FRawDataReleased) {
        FRawDataReleased = true;
        FETHRawData.Signal();
    }
    FPCap.SetUnitAddress(FIPHostAddress.toLatin1());
    FPCap.SetUnitPort(FUDPPort);
    // Open before the capture starts: its first packets may come before
    // Open has returned.
    FCapturing = true;
    FPCap.Open();
    Command(TETHCommands::Udp(true));
}

void TETHDevice::StopMeasurement()
{
    FCapturing = false;
    FPCap.Close();
    Command(TETHCommands::Udp(false));
}

void TETHDevice::HandlePacket(const jx::bus::TPacketInfo& AInfo)
{
    // Only the unit's frames: the capture sees the whole adapter.
    if (!FCapturing.load() || AInfo.EtherProto != 0x0800 || AInfo.SendFlag || AInfo.DataLen != cETHFrameLen
        || AInfo.ProtoType != 17 || AInfo.PortDest != FUDPPort || AInfo.AddrSrc != FUnitAddr.load() || !AInfo.DataBuf)
        return;
    AcceptFrame(AInfo.DataBuf, AInfo.DataLen, AInfo.TimeStampUs);
}

void TETHDevice::SocketReceive()
{
    uint8_t buf[cETHFrameLen + 1];
    uint32_t from = 0;
    uint16_t port = 0;
    const int n = FUDPSocket.ReceiveBuf(buf, int(sizeof buf), from, port);
    if (n <= 0)
        return;
    if (htonl(from) != FUnitAddr.load())
        return; // not the unit
    if (size_t(n) != cETHFrameLen) {
        jx::foundation::DbgLog(3, nullptr, "Error Len %d %d\r\n", {n, int(cETHFrameLen)});
        return;
    }
    AcceptFrame(buf, size_t(n), 0); // no capture time: the block count alone decides
}

void TETHDevice::AcceptFrame(const uint8_t* AData, size_t ALen, int64_t ATimeUs)
{
    FLastUpdate = GetTickCount() | 1u; // 0 means "no frame yet"
    TETHBlockAssembler::TResult r;
    {
        std::lock_guard<std::mutex> l(FFrameLock);
        r = FAssembler.AddFrame(AData, ALen, ATimeUs);
    }
    if (r == TETHBlockAssembler::arBlock) {
        FLastBlockTick = GetTickCount() | 1u;
        ++FBlocks;
    }
    if (r == TETHBlockAssembler::arBlock && OnFWNotify) {
        jx::platform::TMessage m;
        m.Msg = WM_CH_FAST_RAW_DATA;
        try {
            OnFWNotify(m); // the whole processing cycle, in the capture thread
        } catch (...) {
            jx::foundation::DbgLog(3, nullptr, "ETHDevice: block processing failed\r\n");
        }
    }
}

bool TETHDevice::ExtractData(jx::signal::TChannelDataArray& ExtData)
{
    return ETHExtractData(FETHRawData, FAssembler.GetFastBufferSize(), ExtData);
}

void TETHDevice::SetRecordTime(double, double AFastRecordTime)
{
    std::lock_guard<std::mutex> l(FFrameLock);
    FAssembler.SetFastBufferSize(TETHBlockAssembler::FramesFor(AFastRecordTime));
}

} // namespace jx::instrument
