/*
 * Wall time changes under the lock; Advance moves the atomic tick along with it, while SetNow
 * leaves the tick where it was.
 */
#include "tests/support/ManualClock.h"

namespace jx::platform {

TDateTime TManualClock::Now()
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FTime;
}

void TManualClock::Advance(uint64_t Ms)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FTick.fetch_add(Ms);
    FTime += double(Ms) / MSecsPerDay;
}

void TManualClock::SetNow(TDateTime Time)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FTime = Time;
}

} // namespace jx::platform
