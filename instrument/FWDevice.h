#pragma once
// A node of the IEEE 1394 bus with quadlet transactions on its command,
// control and status registers.
#include "instrument/FWBus.h"
#include "instrument/JX61xxDevices.h"
#include "platform/DelphiFormat.h"
#include "platform/Fw1394.h"
#include "platform/Sync.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace jx::instrument {

// Register blocks of the unit (destination offset high part 0xFFFF).
constexpr uint32_t cFWRegHigh = 0xFFFF;
constexpr uint32_t cFWCommandBase = 0xF0000B00;
constexpr uint32_t cFWCsrBase = 0xF0000000;
constexpr uint32_t cFWStatusBase = 0xF0000D00;
// Status of a transaction whose node lock did not come free.
constexpr uint32_t cFWLockTimeoutMs = 2000;

class TFWDevice;

using TFWOnFWError = std::function<void(TFWDevice* Sender, uint32_t Status)>;
using TFWNotification = std::function<void(TFWDevice* Sender, jx::platform::TMessage& Msg)>;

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

} // namespace jx::instrument
