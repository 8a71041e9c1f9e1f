#pragma once
// The remote commands' work that reaches the measuring unit (switching, set-points,
// connection, frequency): carried out in order by a thread of its own, so that a unit
// that answers late (its command channel busy with a query that waits for its time-out)
// holds up that work only, never the remote poll thread. A line waits for its work as
// long as its time allows and is answered then; work still going on goes on in order,
// and what a later line reads or decides waits for it in the same way.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace jx::remote {

class TUnitActions {
public:
    using TClock = std::chrono::steady_clock;

    TUnitActions();
    // Carries out what is still queued (a switch-off must reach the unit), then ends.
    ~TUnitActions();
    TUnitActions(const TUnitActions&) = delete;
    TUnitActions& operator=(const TUnitActions&) = delete;

    // Queues AWork behind the work queued before and waits until it has run or
    // ADeadline has passed; True when it has run. Called in the main thread (no
    // poll thread: a test, a line executed directly) the work runs at once.
    // ATicket (when given) receives the work's number for HasRun (0: it ran at once).
    bool Run(std::function<void()> AWork, TClock::time_point ADeadline, uint64_t* ATicket = nullptr);
    // The work of ATicket has run.
    bool HasRun(uint64_t ATicket) const;
    // Waits until all work queued so far has run, or ADeadline has passed; True
    // when it has.
    bool WaitIdle(TClock::time_point ADeadline);
    bool Idle() const;

private:
    void Loop();
    bool WaitFor(uint64_t ATicket, TClock::time_point ADeadline);

    mutable std::mutex FQueueLock;
    std::condition_variable FWork, FDone;
    std::deque<std::function<void()>> FQueue;
    uint64_t FQueued = 0; // tickets given out
    uint64_t FRun = 0;    // tickets carried out, in order
    bool FStop = false;
    std::thread FThread;
};

} // namespace jx::remote
