#pragma once
// The bus-reset watcher of the IEEE 1394 bus (TFWBus).
#include "foundation/QVThread.h"

namespace jx::instrument {

class TFWBus;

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

} // namespace jx::instrument
