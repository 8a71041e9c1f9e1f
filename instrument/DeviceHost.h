#pragma once
// What the devices need of the data module that owns them: the LAN unit's addresses of the
// configuration and the road of their notifications into the processing. The devices and
// their factories see only this, never the data module itself.
#include <functional>
#include <memory>

#include <QString>

#include "platform/NotifyTarget.h"

namespace jx::instrument {

class T61xxDeviceAbstract;

class IDeviceHost {
public:
    virtual ~IDeviceHost() = default;
    // The computer's and the unit's address on the unit's network (empty: the device's own).
    virtual QString ETHDeviceIPAddrLocal() const = 0;
    virtual QString ETHDeviceIPAddrHost() const = 0;
    // A device's notification (a complete block, a status change, the start-up states), in
    // the thread the device reports in; the host processes it there.
    virtual void DeviceNotify(jx::platform::TMessage& Msg) = 0;
};

// Makes a device for its host; an empty maker or a null result: none.
using TDeviceMaker = std::function<std::unique_ptr<T61xxDeviceAbstract>(IDeviceHost&)>;

// The devices the data module makes outside simulation. The default makes none of its own:
// the bare device measures and is the source too (the program passes the LAN unit's maker).
struct TDeviceFactory {
    TDeviceMaker Measuring; // the measuring unit (none: the bare device)
    TDeviceMaker Source;    // a calibration-source device of its own (none: the measuring device)
};

} // namespace jx::instrument
