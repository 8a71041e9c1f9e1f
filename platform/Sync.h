#pragma once
// Thread synchronisation objects with the semantics the program relies on:
// a recursive critical section and auto-/manual-reset events.
#include <QtGlobal>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace jx::platform {

// Recursive lock: the owning thread may enter again; each Enter needs a Leave.
class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }

    // Names of the standard lockable concept, so std::lock_guard works too.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex FMutex;
};

// Enters on construction, leaves on destruction.
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& CS) : FCS(CS) { FCS.Enter(); }
    ~TCriticalSectionGuard() { FCS.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& FCS;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Event object. Auto-reset: a successful wait consumes the signal and wakes
// exactly one waiter (so it can serve as a lock between threads).
// Manual-reset: stays signalled and releases every waiter until ResetEvent.
class TEvent {
public:
    explicit TEvent(bool ManualReset = false, bool InitialState = false)
        : FManualReset(ManualReset), FSignaled(InitialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to Timeout ms (INFINITE: no limit; 0: test only).
    TWaitResult WaitFor(uint32_t Timeout);
    bool IsManualReset() const { return FManualReset; }

private:
    const bool FManualReset;
    bool FSignaled;
    std::mutex FMutex;
    std::condition_variable FCond;
};

} // namespace jx::platform
