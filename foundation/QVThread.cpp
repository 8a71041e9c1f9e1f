#include "foundation/QVThread.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace jx::foundation {

namespace {

// Nice values of idle, lowest, lower, normal, higher, highest, time-critical.
constexpr int NiceOfPriority[7] = {19, 10, 5, 0, -5, -10, -20};

QString SysText(int Code) { return QString::fromLocal8Bit(std::strerror(Code)); }

EThread ThreadError(int Code)
{
    return EThread(QStringLiteral("Thread Error: %1 (%2)").arg(SysText(Code)).arg(Code).toStdString());
}

} // namespace

void TQVThreadDeleter::operator()(TQVThread* Thread) const
{
    if (!Thread)
        return;
    Thread->Shutdown();
    delete Thread;
}

TQVThread::TQVThread(bool CreateSuspended)
    : FCreateSuspended(CreateSuspended), FSuspended(CreateSuspended)
{
    try {
        FHandle = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error& E) {
        throw EThread(QStringLiteral("Thread creation error: %1")
                          .arg(QString::fromLocal8Bit(E.what()))
                          .toStdString());
    }
    // The worker reports its id before it waits for the first Resume.
    std::unique_lock<std::mutex> L(FStateLock);
    FCond.wait(L, [this] { return FStarted; });
}

TQVThread::~TQVThread()
{
    if (!InWorker()) {
        Shutdown();
        if (FHandle.joinable())
            FHandle.join();
    } else if (FHandle.joinable()) {
        FHandle.detach();  // freed by its own thread (FreeOnTerminate)
    }
}

void TQVThread::AfterConstruction()
{
    if (!FCreateSuspended)
        Resume();
}

void TQVThread::Shutdown()
{
    if (InWorker())
        return;
    {
        std::lock_guard<std::mutex> L(FStateLock);
        if (FFinished)
            return;
        // Terminated and every suspension lifted in one step; a second caller (another
        // thread, or the destructor after a descendant's own Shutdown) waits for the end as
        // well instead of returning while Execute may still use the descendant's members.
        if (!FShutdown) {
            FShutdown = true;
            FTerminated = true;
            FSuspendCount = 0;
            FSuspended = false;
            FCond.notify_all();
        }
    }
    WaitFor();
}

void TQVThread::Terminate()
{
    FTerminated = true;
    // Wake a worker that waits at a safe point.
    std::lock_guard<std::mutex> L(FStateLock);
    FCond.notify_all();
}

bool TQVThread::Terminated() const
{
    if (InWorker())
        const_cast<TQVThread*>(this)->CheckSuspended();
    return FTerminated;
}

void TQVThread::Resume()
{
    std::lock_guard<std::mutex> L(FStateLock);
    if (FSuspendCount == 0)
        return;
    if (--FSuspendCount == 0) {
        FSuspended = false;
        FCond.notify_all();
    }
}

void TQVThread::Suspend()
{
    std::lock_guard<std::mutex> L(FStateLock);
    FSuspended = true;
    ++FSuspendCount;
}

bool TQVThread::GetSuspended() const
{
    std::lock_guard<std::mutex> L(FStateLock);
    return FSuspended;
}

void TQVThread::SetSuspended(bool Value)
{
    if (Value == GetSuspended())
        return;
    if (Value)
        Suspend();
    else
        Resume();
}

bool TQVThread::CheckSuspended()
{
    std::unique_lock<std::mutex> L(FStateLock);
    FCond.wait(L, [this] { return FSuspendCount == 0 || FTerminated; });
    return !FTerminated;
}

uint32_t TQVThread::WaitFor()
{
    if (InWorker())
        throw EThread("Thread Error: a thread cannot wait for itself");
    std::unique_lock<std::mutex> L(FStateLock);
    FCond.wait(L, [this] { return FFinished; });
    return FExitCode;
}

bool TQVThread::Finished() const
{
    std::lock_guard<std::mutex> L(FStateLock);
    return FFinished;
}

int TQVThread::GetPriority()
{
    std::lock_guard<std::mutex> L(FStateLock);
    if (FRefusedPriority >= 0)
        return FRefusedPriority;
    if (FFinished)
        return tpNormal;  // the id may already belong to another thread
    errno = 0;
    const int Nice = ::getpriority(PRIO_PROCESS, FThreadID);
    if (Nice == -1 && errno != 0)
        throw ThreadError(errno);
    for (int I = 0; I < 7; ++I)
        if (NiceOfPriority[I] == Nice)
            return I;
    return tpNormal;
}

void TQVThread::SetPriority(int Value)
{
    if (Value < tpIdle || Value > tpTimeCritical)
        throw EThread(QStringLiteral("Thread Error: invalid priority %1").arg(Value).toStdString());
    std::lock_guard<std::mutex> L(FStateLock);
    if (FFinished) {
        FRefusedPriority = Value;
        return;
    }
    if (::setpriority(PRIO_PROCESS, FThreadID, NiceOfPriority[Value]) == 0) {
        FRefusedPriority = -1;
        return;
    }
    if (errno == EPERM || errno == EACCES) {
        FRefusedPriority = Value;  // not allowed for this user: ignored
        return;
    }
    throw ThreadError(errno);
}

std::exception_ptr TQVThread::FatalException() const
{
    std::lock_guard<std::mutex> L(FStateLock);
    return FFatalException;
}

QString TQVThread::FatalExceptionMessage() const
{
    const std::exception_ptr E = FatalException();
    if (!E)
        return {};
    try {
        std::rethrow_exception(E);
    } catch (const std::exception& X) {
        return QString::fromUtf8(X.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

std::thread::native_handle_type TQVThread::Handle() { return FHandle.native_handle(); }

void TQVThread::DoTerminate()
{
    if (FOnTerminate)
        FOnTerminate(this);
}

void TQVThread::Synchronize(const std::function<void()>& Method)
{
    if (Method)
        Method();
}

bool TQVThread::InWorker() const { return std::this_thread::get_id() == FWorkerId; }

void TQVThread::ThreadProc()
{
    {
        std::unique_lock<std::mutex> L(FStateLock);
        FWorkerId = std::this_thread::get_id();
        FThreadID = uint32_t(::syscall(SYS_gettid));
        FStarted = true;
        FCond.notify_all();
        // Created suspended: wait for the first Resume.
        FCond.wait(L, [this] { return FSuspendCount == 0; });
    }
    if (!FTerminated) {
        try {
            Execute();
        } catch (...) {
            std::lock_guard<std::mutex> L(FStateLock);
            FFatalException = std::current_exception();
        }
    }
    const bool FreeIt = FFreeOnTerminate;
    const uint32_t Ret = uint32_t(FReturnValue);
    try {
        DoTerminate();
    } catch (...) {
        // Nothing leaves the thread; keep the first exception.
        std::lock_guard<std::mutex> L(FStateLock);
        if (!FFatalException)
            FFatalException = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> L(FStateLock);
        FExitCode = Ret;
        FFinished = true;
        FCond.notify_all();
    }
    if (FreeIt)
        delete this;
}

} // namespace jx::foundation
