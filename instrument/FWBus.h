#pragma once
// The measuring unit on an IEEE 1394 bus.
//
// TFWBus is the one bus object: its hidden window (a TNotifyTarget in the
// main thread) carries every bus notification and the listener's block
// messages; it keeps the registered devices, scans the bus, reacts to node
// arrival, removal and bus resets and can reset the host controller.
//
// The bus's nodes are TFWDevice (FWDevice.h): the measuring unit TFW6125
// (FW6125s.h) and the PC as calibration source TFWACSourceDevice
// (FWACSourceDevice.h); TFWBusResetThread (FWBusResetThread.h) watches for
// bus resets.
#include "bus/Vhpd.h"
#include "foundation/QVThread.h"
#include "instrument/FWBusResetThread.h"
#include "instrument/FWIso.h"
#include "instrument/JX61xxDevices.h"
#include "platform/DelphiFormat.h"
#include "platform/MessageIds.h"
#include "platform/NotifyTarget.h"
#include "platform/Sync.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace jx::instrument {


class TFWDevice;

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
    // Guards FSelDevice and FSelPath: the scan replaces them in the main thread while
    // another thread may read the bus cycle time or the path through the selected device.
    mutable std::mutex FSelDeviceLock;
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
    std::mutex FBusClockLock; // guards FClock (the cycle-time unwrapping); taken before FSelDeviceLock
    jx::foundation::TQVThreadPtr<TFWBusResetThread> FWBusResetThread;

public:
    TFWNotifyEvent OnFWNotify;
};

} // namespace jx::instrument
