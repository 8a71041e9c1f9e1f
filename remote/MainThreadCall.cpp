#include "remote/MainThreadCall.h"
#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace jx::remote {

namespace {
struct TCallState {
    std::mutex StateLock;
    std::condition_variable Done;
    bool Started = false;
    bool Finished = false;
    bool Abandoned = false;
    bool Failed = false;
};
} // namespace

bool RunInMainThread(const std::function<void()>& AWork, int ATimeoutMs, const std::function<bool()>& AAbort,
                     bool AGiveUpIfLate)
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!App || QThread::currentThread() == App->thread()) {
        AWork();
        return true;
    }
    auto St = std::make_shared<TCallState>();
    jx::platform::InvokeQueued(
        App,
        [St, AWork] {
            {
                std::lock_guard<std::mutex> L(St->StateLock);
                if (St->Abandoned)
                    return;
                St->Started = true;
            }
            // Nothing may leave an event handler, and the waiting thread
            // must hear of the end either way.
            bool Failed = false;
            try {
                AWork();
            } catch (...) {
                Failed = true;
            }
            std::lock_guard<std::mutex> L(St->StateLock);
            St->Failed = Failed;
            St->Finished = true;
            St->Done.notify_all();
        },
        Qt::QueuedConnection);
    QElapsedTimer T;
    T.start();
    std::unique_lock<std::mutex> L(St->StateLock);
    for (;;) {
        if (St->Finished)
            return !St->Failed;
        // Started work is finite: wait for its end unless the server stops
        // (the work may itself be stopping it).
        if (AAbort && AAbort()) {
            St->Abandoned = true;
            return false;
        }
        // Work that goes on without the caller is not waited for past the time-out, begun
        // or not.
        if ((!St->Started || !AGiveUpIfLate) && T.elapsed() >= ATimeoutMs) {
            St->Abandoned = AGiveUpIfLate;
            return false;
        }
        St->Done.wait_for(L, std::chrono::milliseconds(10));
    }
}

} // namespace jx::remote
