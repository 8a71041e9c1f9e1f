#pragma once
// A clock for tests that moves only when told to. Thread-safe.
#include "platform/Clock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace jx::platform {

class TManualClock : public IClock {
public:
    explicit TManualClock(uint64_t StartTick = 0, TDateTime StartTime = 45000.0)
        : FTick(StartTick), FTime(StartTime) {}
    uint32_t GetTickCount() override { return uint32_t(FTick.load()); }
    uint64_t GetTickCount64() override { return FTick.load(); }
    TDateTime Now() override;
    // Moves ticks and wall time forward by Ms milliseconds.
    void Advance(uint64_t Ms);
    void SetTick(uint64_t Tick) { FTick.store(Tick); }
    void SetNow(TDateTime Time);

private:
    std::atomic<uint64_t> FTick;
    std::mutex FMutex;
    TDateTime FTime;
};

} // namespace jx::platform
