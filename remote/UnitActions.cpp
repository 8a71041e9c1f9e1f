#include "remote/UnitActions.h"

#include <QCoreApplication>
#include <QThread>

namespace jx::remote {

namespace {
bool InMainThread()
{
    const QCoreApplication* App = QCoreApplication::instance();
    return !App || QThread::currentThread() == App->thread();
}
} // namespace

TUnitActions::TUnitActions() : FThread([this] { Loop(); }) {}

TUnitActions::~TUnitActions()
{
    {
        std::lock_guard<std::mutex> L(FQueueLock);
        FStop = true;
    }
    FWork.notify_all();
    FThread.join();
}

void TUnitActions::Loop()
{
    std::unique_lock<std::mutex> L(FQueueLock);
    for (;;) {
        FWork.wait(L, [this] { return FStop || !FQueue.empty(); });
        if (FQueue.empty())
            return; // stopped, nothing left to carry out
        std::function<void()> W = std::move(FQueue.front());
        FQueue.pop_front();
        L.unlock();
        try {
            W();
        } catch (...) {
            // A failing setter must not end the work of the lines after it.
        }
        L.lock();
        ++FRun;
        FDone.notify_all();
    }
}

bool TUnitActions::WaitFor(uint64_t ATicket, TClock::time_point ADeadline)
{
    std::unique_lock<std::mutex> L(FQueueLock);
    return FDone.wait_until(L, ADeadline, [&] { return FRun >= ATicket; });
}

bool TUnitActions::Run(std::function<void()> AWork, TClock::time_point ADeadline, uint64_t* ATicket)
{
    if (ATicket)
        *ATicket = 0;
    if (InMainThread()) {
        // Nobody to hold up but the caller itself: in order, at once.
        WaitIdle(TClock::time_point::max());
        AWork();
        return true;
    }
    uint64_t Ticket;
    {
        std::lock_guard<std::mutex> L(FQueueLock);
        FQueue.push_back(std::move(AWork));
        Ticket = ++FQueued;
    }
    if (ATicket)
        *ATicket = Ticket;
    FWork.notify_one();
    return WaitFor(Ticket, ADeadline);
}

bool TUnitActions::WaitIdle(TClock::time_point ADeadline)
{
    uint64_t Ticket;
    {
        std::lock_guard<std::mutex> L(FQueueLock);
        Ticket = FQueued;
    }
    return WaitFor(Ticket, ADeadline);
}

bool TUnitActions::HasRun(uint64_t ATicket) const
{
    std::lock_guard<std::mutex> L(FQueueLock);
    return FRun >= ATicket;
}

bool TUnitActions::Idle() const
{
    std::lock_guard<std::mutex> L(FQueueLock);
    return FRun == FQueued;
}

} // namespace jx::remote
