#pragma once
// The measuring unit on an IEEE 1394 bus: stream start and stop by register
// writes, its listener, the status quadlet, a watchdog and the start-up states.
#include "instrument/DeviceHost.h"
#include "instrument/FWDevice.h"
#include "instrument/FWIso.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace jx::instrument {

// Unique ID of the measuring unit's node: the vendor quadlet (vendor ID and
// chip-ID high byte) and the chip-ID quadlet.
constexpr uint32_t cFW6125GuidLow = 0x0050C2FF;
constexpr uint32_t cFW6125GuidHigh = 0x00006125;

class TFWACSourceDevice;

// The measuring unit.
class TFW6125 : public TFWDevice {
public:
    explicit TFW6125(TFWBus* Bus = TFWBus::Bus());
    ~TFW6125() override;

    // The data module's devices of the IEEE 1394 configuration (pass it in
    // TFWGlobalOptions): one bus (notifications to the host), the unit as
    // measuring device, a bare "ACCalDevice" on channel 2 as calibration source,
    // and a first scan. Backend nullptr: the program's default driver.
    static TDeviceFactory DeviceFactory1394(jx::platform::IFw1394Backend* Backend = nullptr);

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

} // namespace jx::instrument
