/*
 * Passes device transfers from the caller's thread to one worker and the results back. Run queues
 * a job under FJobsLock, Loop takes the jobs in order and works on them with the lock released,
 * and a queued call brings the result to the receiver. FOutstanding has no lock: it is changed in
 * Run and in that queued call, so both must be on the same thread.
 */
#include "tools/cmdtester/DeviceIo.h"

#include "platform/QueuedCall.h"

namespace jx::cmdtester {

TDeviceIo::TDeviceIo(QObject* Receiver) : FReceiver(Receiver), FThread([this] { Loop(); }) {}

TDeviceIo::~TDeviceIo()
{
    {
        // Jobs still waiting are dropped; one already running is finished before join returns.
        std::lock_guard L(FJobsLock);
        FStop = true;
        FJobs.clear();
    }
    FCond.notify_all();
    FThread.join();
}

void TDeviceIo::Run(const TIoJob& Job, TDone Done)
{
    ++FOutstanding;
    {
        std::lock_guard L(FJobsLock);
        FJobs.emplace_back(Job, std::move(Done));
    }
    FCond.notify_all();
}

void TDeviceIo::WaitIdle()
{
    std::unique_lock L(FJobsLock);
    FIdle.wait(L, [this] { return FJobs.empty() && !FRunning; });
}

void TDeviceIo::Loop()
{
    for (;;) {
        std::pair<TIoJob, TDone> J;
        {
            std::unique_lock L(FJobsLock);
            FCond.wait(L, [this] { return FStop || !FJobs.empty(); });
            if (FStop)
                return;
            J = std::move(FJobs.front());
            FJobs.pop_front();
            // Set under the same lock as the pop, so WaitIdle cannot see an empty queue while the
            // job just taken still runs.
            FRunning = true;
        }
        const TIoJob& Job = J.first;
        TIoResult R;
        if (Job.Device) {
            if (Job.Send) {
                Job.Device->SendStr(Job.Line);
                R.Sent = true;
                R.SendError = Job.Device->ErrorCode;
            }
            if (Job.Read) {
                if (Job.CheckPresent) {
                    R.CheckedPresent = true;
                    R.Present = Job.Device->Present();
                }
                Job.Device->ReceiveStr(R.Text);
                R.Read = true;
                R.ReadError = Job.Device->ErrorCode;
            }
        }
        {
            std::lock_guard L(FJobsLock);
            FRunning = false;
        }
        FIdle.notify_all();
        if (QObject* Rcv = FReceiver) {
            TDone Done = std::move(J.second);
            jx::platform::InvokeQueued(Rcv, [this, Done = std::move(Done), R] {
                --FOutstanding;
                if (Done)
                    Done(R);
            });
        }
    }
}

} // namespace jx::cmdtester
