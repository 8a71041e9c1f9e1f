#pragma once
// The measuring unit on an IEEE 1394 bus.
//
// TFWBus is the one bus object: its hidden window (a TNotifyTarget in the
// main thread) carries every bus notification and the listener's block
// messages; it keeps the registered devices, scans the bus, reacts to node
// arrival, removal and bus resets and can reset the host controller.
// TFWBusResetThread waits for the driver's bus-reset notification and hands
// the re-scan to the bus window. TFWDevice is a node with quadlet
// transactions on its command, control and status registers; TFW6125 the
// measuring unit (stream start and stop by register writes, its listener,
// the status quadlet, a watchdog and the start-up states); TFWACSourceDevice
// the PC itself as calibration source, driving a TFWIsoTalker.
#include "bus/Vhpd.h"
#include "foundation/QVThread.h"
#include "instrument/FWIso.h"
#include "instrument/JX61xxDevices.h"
#include "platform/DelphiFormat.h"
#include "platform/NotifyTarget.h"
#include "platform/Sync.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace jx::instrument {

class TFWGlobal;

// Bus notifications.
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr uint32_t DBT_DEVICEREMOVEPENDING = 0x8003;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t WM_FW_SCAN_FINISHED = 0x918;
constexpr uint32_t WM_FW_TRANSMISSION_STARTED = 0x919;
// The reset thread saw a bus reset; the bus window re-scans in the main thread.
constexpr uint32_t WM_FW_BUS_RESET = 0x91C;

// Register blocks of the unit (destination offset high part 0xFFFF).
constexpr uint32_t cFWRegHigh = 0xFFFF;
constexpr uint32_t cFWCommandBase = 0xF0000B00;
constexpr uint32_t cFWCsrBase = 0xF0000000;
constexpr uint32_t cFWStatusBase = 0xF0000D00;
// Unique ID of the measuring unit's node: the vendor quadlet (vendor ID and
// chip-ID high byte) and the chip-ID quadlet.
constexpr uint32_t cFW6125GuidLow = 0x0050C2FF;
constexpr uint32_t cFW6125GuidHigh = 0x00006125;
// Status of a transaction whose node lock did not come free.
constexpr uint32_t cFWLockTimeoutMs = 2000;

class TFWBus;
class TFWDevice;
class TFW6125;
class TFWACSourceDevice;

using TFWOnFWError = std::function<void(TFWDevice* Sender, uint32_t Status)>;
using TFWNotification = std::function<void(TFWDevice* Sender, jx::platform::TMessage& Msg)>;

// Waits for the driver's bus-reset notification on node 0 of the last scan
// and posts WM_FW_BUS_RESET to the bus window. Every wait is bounded, so a
// stop is always noticed; resets between two waits are found by the
// generation count.
class TFWBusResetThread : public jx::foundation::TQVThread {
public:
    explicit TFWBusResetThread(TFWBus& Bus);
    ~TFWBusResetThread() override;

protected:
    void Execute() override;

private:
    TFWBus& FBus;
};

class TFWBus : public QObject {
    Q_OBJECT
public:
    // Backend nullptr: the program's default driver. A second bus raises
    // std::logic_error "TFWBus.Create: only one TFWBus possible".
    explicit TFWBus(jx::platform::IFw1394Backend* Backend = nullptr, QObject* Parent = nullptr);
    ~TFWBus() override;

    // The bus of the program (nullptr without one).
    static TFWBus* Bus();

    // Scan lock.
    void Lock() { evBus.WaitFor(jx::platform::INFINITE); }
    void Unlock() { evBus.SetEvent(); }

    void RegisterDevice(TFWDevice* ADevice);
    void UnRegisterDevice(TFWDevice* ADevice);
    void NotifyDevices(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam);
    void NotifyRegDevices(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam);
    void NotifyDevices(jx::platform::TMessage& Msg);

    bool ForceBusReset(bool LocalNode);
    void NotifyBusReset();
    void OHCIReset(bool ForceIt);
    bool HasDevices() const { return FNumDevices > 0; }
    int NumDevices() const { return FNumDevices; }
    // Scans the bus; raises std::runtime_error with the scan's texts (the
    // lock is released on every exit).
    void ScanDevices();
    // ScanDevices with its errors traced.
    bool TryScanDevices();
    void OnScanTimer();
    // The window's message dispatcher.
    void WndProc(jx::platform::TMessage& Msg);
    // Compares the driver's device list with the previous one and delivers
    // WM_DEVICECHANGE arrival and removal broadcasts for the differences
    // (the bus window does this every 500 ms).
    void PollDeviceInterfaces();

    // The host controller's disable and enable: a long bus reset of the
    // local card. The outcome is returned as text.
    QString EnableOHCIController(bool Enable);
    // Bus time in seconds on a running scale (-1.0 without bus or on error).
    double BusCycleTimeSeconds();
    uint32_t BusCycleTimeRaw();

    jx::platform::HWND MsgWnd() const { return FMsgWnd.get(); }
    jx::bus::TVhpd* SelDevice() const { return FSelDevice.get(); }
    QString SelDevicePath() const;
    jx::platform::IFw1394Backend* Backend() const { return FBackend; }
    const std::vector<TFWDevice*>& RegDevices() const { return RegDevList; }
    const std::vector<TFWDevice*>& ActDevices() const { return ActDevList; }
    bool Active() const { return FActive; }
    void SetActive(bool V) { FActive = V; }
    uint32_t LastDeviceChange() const { return FLastDeviceChange; }
    void SetLastDeviceChange(uint32_t V) { FLastDeviceChange = V; }
    bool ForceOHCIResetPending() const { return ForceOHCIReset; }
    QTimer& ScanTimer() { return FTimer; }
    int OHCIResetCount() const { return FOHCIResets; }

    // Delays after a scan with nodes and after a host-controller reset.
    int ScanFinishedDelay = 2000;
    int OHCIResetDelay = 5000;

private:
    void ForgetDevice(TFWDevice* ADevice);
    void Trace(int Level, const QString& Fmt, const jx::platform::TFormatArgs& Args = {});

    static std::atomic<TFWBus*> FBusRef;
    jx::platform::IFw1394Backend* FBackend;
    jx::platform::TEvent evBus{false, true};
    QTimer FTimer;
    QTimer FPollTimer;
    std::unique_ptr<jx::platform::TNotifyTarget> FMsgWnd;
    std::unique_ptr<jx::bus::TVhpd> FSelDevice;
    mutable std::mutex FSelMutex;
    QString FSelPath;
    std::vector<TFWDevice*> RegDevList, ActDevList;
    std::vector<QString> FKnownPaths;
    int FNumDevices = 0;
    bool ForceOHCIReset = false;
    bool InProc = false;
    uint32_t FLastDeviceChange = 0;
    bool FActive = false;
    int FOHCIResets = 0;
    jx::instrument::TFWBusClock FClock;
    std::mutex FClockMutex;
    jx::foundation::TQVThreadPtr<TFWBusResetThread> FWBusResetThread;

public:
    TFWNotifyEvent OnFWNotify;
};

// A node of the bus with quadlet transactions on its registers.
class TFWDevice : public T61xxDeviceAbstract {
    friend class TFWBus;

public:
    // Without a bus raises std::logic_error "TFWDevice.Create: at one TFWBus has to be available".
    explicit TFWDevice(TFWBus* Bus = TFWBus::Bus());
    ~TFWDevice() override;

    using T61xxDeviceAbstract::SetDeviceId;
    virtual void SetDeviceId(int Value) { FDeviceNumber = Value; }
    int FWDeviceId() const { return FDeviceNumber; }
    virtual void ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam);
    virtual uint32_t AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t Delay = 0);
    virtual uint32_t AsyncReadBase(const QString& AProcStr, uint32_t DestAdrHgh, uint32_t DestAdrLow, uint32_t ACmd,
                                   uint32_t& aValue);
    virtual uint32_t AsyncReadCSR(uint32_t aCmd, uint32_t& aValue);
    virtual uint32_t AsyncReadStatus(uint32_t aCmd, uint32_t& aValue);
    uint32_t AsyncReadCmd(uint32_t aCmd, uint32_t& aValue);
    bool CheckDeviceGUID(uint32_t Lo, uint32_t Hi) const { return Lo == FGuidLow && Hi == FGuidHigh; }
    // A device of the bus was freed (clears references to it).
    virtual void Notification(TFWDevice*) {}
    void SetConnected(bool Value);

    TFWBus& Bus() const { return *FBus; }
    jx::bus::TVhpd& Vhpd() { return *FVhpd; }
    uint32_t GUIDLow() const { return FGuidLow; }
    uint32_t GUIDHigh() const { return FGuidHigh; }
    void SetGUID(uint32_t Low, uint32_t High)
    {
        FGuidLow = Low;
        FGuidHigh = High;
    }
    bool DoAsyncSwapBytes() const { return FDoSwapBytes; }
    void SetDoAsyncSwapBytes(bool V) { FDoSwapBytes = V; }
    bool LocalNode() const { return FLocalNode; }
    void SetLocalNode(bool V) { FLocalNode = V; }
    bool ScanFinished() const { return FScanFinished; }
    uint64_t UniqID() const { return FUniqID; }
    void SetUniqID(uint64_t V) { FUniqID = V; }
    jx::platform::VHPD_NODE_ADDRESS NodeAdr() const { return FNodeAdr; }
    void SetNodeAdr(jx::platform::VHPD_NODE_ADDRESS V) { FNodeAdr = V; }
    // Takes over the bus so it lives exactly as long as this device.
    void AdoptBus(std::unique_ptr<TFWBus> ABus);

    TFWNotification OnNotification;
    // The device's own error event (transactions, watchdog); nothing in the
    // program assigns it, so these errors are only traced.
    TFWOnFWError FOnError;

protected:
    // Transaction lock; False when it did not come free within 2000 ms.
    bool Lock();
    void Signal() { evInDevice.SetEvent(); }
    void FireError(uint32_t Status);
    void Trace(int Level, const QString& Fmt, const jx::platform::TFormatArgs& Args = {});

    TFWBus* FBus;
    std::unique_ptr<TFWBus> FOwnedBus;
    std::unique_ptr<jx::bus::TVhpd> FVhpd;
    jx::platform::VHPD_NODE_ADDRESS FNodeAdr;
    jx::platform::VHPD_ASYNC_WRITE AsyncWrite, AsyncRead;
    bool FDoSwapBytes = true;
    int FDeviceNumber = 0;
    jx::platform::TEvent evInDevice{false, true};
    uint32_t FGuidHigh = 0, FGuidLow = 0;
    bool FLocalNode = false;
    uint64_t FUniqID = 0;
    bool FScanFinished = true;
    uint32_t FTransactionTimeout = 1000;
};

// The measuring unit.
class TFW6125 : public TFWDevice {
public:
    explicit TFW6125(TFWBus* Bus = TFWBus::Bus());
    ~TFW6125() override;

    // The wiring of the IEEE 1394 configuration through the data module's
    // device factories: one bus (notifications to the data module), the unit
    // as measuring device, a bare "ACCalDevice" on channel 2 as calibration
    // source, and a first scan. Backend nullptr: the program's default driver.
    static void InstallAs1394Device(jx::platform::IFw1394Backend* Backend = nullptr);

    void ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam) override;
    void StartMeasurement() override;
    void StopMeasurement() override;
    void UpdateStatus() override;
    bool GetHW_OVL_REF() override { return Held(0); }
    bool GetHW_OVL_DUT() override { return Held(1); }
    void Notification(TFWDevice* ADevice) override;
    bool Is6125() const { return FGuidHigh == cFW6125GuidHigh; }

    // Watchdog tick (the device timer calls it).
    void OnWatchdogTimer();

    TFWIsoListener* ListenThread() const { return FListen.get(); }
    TFWACSourceDevice* ACSource() const { return FACSource; }
    void SetACSource(TFWACSourceDevice* V) { FACSource = V; }
    uint32_t FWSTATUS_2() const { return FFWSTATUS_2; }
    int32_t FastMeasCount() const { return FastMeasCnt; }
    int32_t MeasCount() const { return MeasCnt; }
    int32_t LastMeasCount() const { return LastMeasCnt; }
    QTimer& WatchdogTimer() { return FTimer; }
    // Blocks received count as the device's block count (supervision).
    uint32_t BlockCount() const override { return uint32_t(std::max(0, FastMeasCnt)); }

private:
    bool Held(int Index);
    void NewListener();

    std::unique_ptr<TFWIsoListener> FListen;
    QTimer FTimer;
    int32_t LastMeasCnt = -1;
    bool InProc = false;
    TFWACSourceDevice* FACSource = nullptr;
    uint32_t FFWSTATUS_2 = 0;
    bool FHW_OVL_DUT = false, FHW_OVL_REF = false;
    bool FPrevOvl[2] = {}, FHolding[2] = {};
    uint32_t FHoldStart[2] = {};
    int32_t FastMeasCnt = 0, MeasCnt = 0;
    uint32_t FLastSourceCheck = 0;
};

// The PC itself as calibration source: the command-register writes of the
// source protocol drive a TFWIsoTalker.
class TFWACSourceDevice : public TFWDevice {
public:
    explicit TFWACSourceDevice(TFWBus* Bus = TFWBus::Bus());
    ~TFWACSourceDevice() override;

    uint32_t AsyncWriteCmd(uint32_t aCmd, uint32_t aValue, uint32_t Delay = 0) override;
    uint32_t AsyncReadCSR(uint32_t aCmd, uint32_t& aValue) override;
    void ProcessMessage(uint32_t MsgCmd, intptr_t WParam, intptr_t LParam) override;
    void Start() override { AsyncWriteCmd(4, 1, 0); }
    void Stop() override { AsyncWriteCmd(4, 0, 0); }
    bool IsRunning() override;
    void SetAmplitude(uint32_t Value);
    void SetFrequency(double F);
    uint32_t Amplitude() const { return FAmplitude; }
    double Frequency() const { return FFrequency; }
    double VoltageEff() const;
    void SetVoltageEff(double U);
    int Channel() const { return FChannel; }
    TFWIsoTalker* Talker() const { return FTalker.get(); }
    TFWIsoTalker* IsoTalkerThread() const { return FTalker.get(); }

private:
    std::unique_ptr<TFWIsoTalker> FTalker;
    uint32_t FAmplitude = 0;
    double FFrequency = 50.0;
    int FChannel = 2;
    uint32_t FLastTalkerStamp = 0;
};

} // namespace jx::instrument
