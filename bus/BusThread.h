#pragma once
// Worker thread of the bus layer (server reader, capture loop): a TQVThread
// that runs one loop function. The loop watches its own stop flag; Shutdown
// (through the owning pointer) waits for it to end.
#include "foundation/QVThread.h"

#include <functional>

namespace jx::bus {

class TBusThread : public jx::foundation::TQVThread {
public:
    explicit TBusThread(std::function<void()> ABody) : TQVThread(false), FBody(std::move(ABody)) {}
    ~TBusThread() override { Shutdown(); }

protected:
    void Execute() override
    {
        if (FBody)
            FBody();
    }

private:
    std::function<void()> FBody;
};

using TBusThreadPtr = jx::foundation::TQVThreadPtr<TBusThread>;

} // namespace jx::bus
