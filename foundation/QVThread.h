#pragma once
// Thread base class of the worker threads: one operating-system thread per
// object. The thread is created suspended and starts only after the whole
// constructor chain of the descendant has run (create it with New<T>(), which
// calls AfterConstruction()). Synchronize() runs the method at once in the
// calling thread, so every "synchronised" step of a descendant, its
// OnTerminate handler included, runs in the worker thread.
//
// Suspension is cooperative: Suspend() takes effect when the worker next
// reaches a safe point, that is when Execute() polls Terminated() or calls
// CheckSuspended(). A suspended worker wakes up again on Resume() or
// Terminate(). Priorities map to nice values of the thread; a priority that
// the system refuses (raising it needs privileges) is remembered and reported
// by GetPriority() but not applied.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace jx::foundation {

// Error of thread creation, resumption, waiting and priorities.
class EThread : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQVThread;

// Deleter of New<T>(): ends the thread before any part of the object is destroyed.
struct TQVThreadDeleter {
    void operator()(TQVThread* Thread) const;
};

template <class T>
using TQVThreadPtr = std::unique_ptr<T, TQVThreadDeleter>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TQVThread {
public:
    using TNotifyEvent = std::function<void(TQVThread* Sender)>;

    // The operating-system thread is created here, always suspended.
    // Throws EThread "Thread creation error: %s" when it cannot be created.
    explicit TQVThread(bool CreateSuspended);
    // Ends the thread (Shutdown) when that was not done yet. A descendant
    // destroyed with plain delete must call Shutdown() first in its own
    // destructor, because Execute() may still be using its members.
    virtual ~TQVThread();
    TQVThread(const TQVThread&) = delete;
    TQVThread& operator=(const TQVThread&) = delete;

    // Constructs a descendant and then starts it unless it was created
    // suspended. With FreeOnTerminate set in the constructor the object
    // frees itself: release() the pointer at once.
    template <class T, class... TArgs>
    static TQVThreadPtr<T> New(TArgs&&... Args)
    {
        TQVThreadPtr<T> P(new T(std::forward<TArgs>(Args)...));
        P->AfterConstruction();
        return P;
    }

    // Starts the thread when it was not created suspended.
    void AfterConstruction();
    // The ending part of the destructor: when the thread has not finished,
    // Terminate, lift all suspensions, WaitFor. Any thread but the worker may call it, also
    // several at once: each returns only when the thread has finished.
    void Shutdown();

    void Terminate();
    bool Terminated() const;
    // Lifts one suspension; Suspended becomes False when the count reaches 0.
    void Resume();
    void Suspend();
    bool GetSuspended() const;
    void SetSuspended(bool Value);
    // Waits without time limit for the thread to end; returns its exit code.
    // Throws EThread when called from the thread itself.
    uint32_t WaitFor();
    bool Finished() const;

    int GetPriority();
    void SetPriority(int Value);

    bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
    void SetOnTerminate(TNotifyEvent Handler) { FOnTerminate = std::move(Handler); }
    const TNotifyEvent& OnTerminate() const { return FOnTerminate; }

    // The exception that ended Execute, kept until the object is destroyed.
    std::exception_ptr FatalException() const;
    // Its message ("" when there is none).
    QString FatalExceptionMessage() const;

    std::thread::native_handle_type Handle();
    uint32_t ThreadID() const { return FThreadID; }

protected:
    virtual void Execute() = 0;
    // Calls OnTerminate with the thread as sender when assigned.
    virtual void DoTerminate();
    // Runs Method at once in the calling thread.
    void Synchronize(const std::function<void()>& Method);
    // A safe point for Suspend: waits while suspended (and not terminated).
    // Returns True when the thread is to go on (not terminated).
    bool CheckSuspended();

    int32_t FReturnValue = 0;

private:
    void ThreadProc();
    bool InWorker() const;

    std::thread FHandle;
    std::thread::id FWorkerId;
    uint32_t FThreadID = 0;
    const bool FCreateSuspended;
    std::atomic<bool> FTerminated{false};
    bool FSuspended;
    int FSuspendCount = 1;
    bool FStarted = false;
    std::atomic<bool> FFreeOnTerminate{false};
    bool FFinished = false;
    bool FShutdown = false;
    uint32_t FExitCode = 0;
    TNotifyEvent FOnTerminate;
    std::exception_ptr FFatalException;
    int FRefusedPriority = -1;
    mutable std::mutex FStateLock;
    std::condition_variable FCond;
};

} // namespace jx::foundation
