// Life cycle of the worker-thread base class with real threads.
#include "foundation/QVThread.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>

using namespace jx::foundation;
using namespace std::chrono_literals;

namespace {

// Records what ran where.
struct TProbe {
    std::atomic<bool> CtorDone{false};
    std::atomic<bool> ExecuteSawCtorDone{false};
    std::atomic<int> Executed{0};
    std::atomic<int> Terminated{0};
    std::thread::id ExecuteThread;
    std::thread::id TerminateThread;
    std::thread::id SyncThread;
    std::atomic<int> Loops{0};
};

class TLoopThread : public TQVThread {
public:
    TLoopThread(bool Suspended, TProbe& P, bool Throw = false) : TQVThread(Suspended), FP(P), FThrow(Throw)
    {
        SetOnTerminate([this](TQVThread* Sender) {
            EXPECT_EQ(Sender, this);
            FP.TerminateThread = std::this_thread::get_id();
            ++FP.Terminated;
        });
        // Give a wrongly started thread time to run Execute too early.
        std::this_thread::sleep_for(20ms);
        FP.CtorDone = true;
    }

protected:
    void Execute() override
    {
        FP.ExecuteSawCtorDone = FP.CtorDone.load();
        FP.ExecuteThread = std::this_thread::get_id();
        ++FP.Executed;
        Synchronize([this] { FP.SyncThread = std::this_thread::get_id(); });
        if (FThrow)
            throw std::runtime_error("boom in worker");
        while (!Terminated()) {
            ++FP.Loops;
            std::this_thread::sleep_for(1ms);
        }
        FReturnValue = 7;
    }

private:
    TProbe& FP;
    bool FThrow;
};

bool WaitUntil(const std::function<bool()>& Cond)
{
    for (int I = 0; I < 10000 && !Cond(); ++I)
        std::this_thread::sleep_for(1ms);
    return Cond();
}

TEST(QVThread, StartsOnlyAfterDescendantConstructor)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(false, P);
    ASSERT_TRUE(WaitUntil([&] { return P.Executed == 1; }));
    EXPECT_TRUE(P.ExecuteSawCtorDone);
    EXPECT_NE(T->ThreadID(), 0u);
    T->Terminate();
    EXPECT_EQ(T->WaitFor(), 7u);
    EXPECT_TRUE(T->Finished());
    EXPECT_EQ(P.Terminated, 1);
}

TEST(QVThread, SuspendedThreadTerminatedBeforeRunSkipsExecute)
{
    TProbe P;
    {
        auto T = TQVThread::New<TLoopThread>(true, P);
        EXPECT_TRUE(T->GetSuspended());
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(P.Executed, 0);
    }  // destroyed without Resume
    EXPECT_EQ(P.Executed, 0);
    EXPECT_EQ(P.Terminated, 1);
}

TEST(QVThread, ResumeStartsSuspendedThread)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(true, P);
    T->SetSuspended(false);
    EXPECT_FALSE(T->GetSuspended());
    ASSERT_TRUE(WaitUntil([&] { return P.Executed == 1; }));
}

TEST(QVThread, OnTerminateAndSynchronizeRunInWorker)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(false, P);
    ASSERT_TRUE(WaitUntil([&] { return P.Executed == 1; }));
    T->Terminate();
    T->WaitFor();
    EXPECT_NE(P.ExecuteThread, std::this_thread::get_id());
    EXPECT_EQ(P.SyncThread, P.ExecuteThread);
    EXPECT_EQ(P.TerminateThread, P.ExecuteThread);
}

TEST(QVThread, ExceptionIsKeptAndOnTerminateStillRuns)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(false, P, true);
    T->WaitFor();
    EXPECT_EQ(P.Terminated, 1);
    ASSERT_TRUE(T->FatalException());
    EXPECT_EQ(T->FatalExceptionMessage(), "boom in worker");
}

TEST(QVThread, NestedSuspensionsNeedAsManyResumptions)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(false, P);
    ASSERT_TRUE(WaitUntil([&] { return P.Loops > 0; }));
    T->Suspend();
    T->Suspend();
    EXPECT_TRUE(T->GetSuspended());
    std::this_thread::sleep_for(20ms);  // the worker reaches its safe point
    const int Stopped = P.Loops;
    std::this_thread::sleep_for(30ms);
    EXPECT_LE(P.Loops - Stopped, 1);
    T->Resume();
    EXPECT_TRUE(T->GetSuspended());
    T->Resume();
    EXPECT_FALSE(T->GetSuspended());
    ASSERT_TRUE(WaitUntil([&] { return P.Loops > Stopped + 3; }));
}

TEST(QVThread, DestroyWhileSuspendedInsideExecuteReturns)
{
    TProbe P;
    {
        auto T = TQVThread::New<TLoopThread>(false, P);
        ASSERT_TRUE(WaitUntil([&] { return P.Loops > 0; }));
        T->Suspend();
    }
    EXPECT_EQ(P.Terminated, 1);
}

TEST(QVThread, PriorityLowersAndReportsRefusedRaise)
{
    // A thread starts at the nice level of the process ("nice make test" gives another one).
    errno = 0;
    if (const int Nice = ::getpriority(PRIO_PROCESS, 0); Nice != 0 && errno == 0)
        GTEST_SKIP() << "the tests run at nice " << Nice << ", the normal priority needs nice 0";
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(true, P);
    EXPECT_EQ(T->GetPriority(), tpNormal);
    T->SetPriority(tpLower);
    EXPECT_EQ(T->GetPriority(), tpLower);
    // Raising needs privileges; without them the value is remembered only.
    T->SetPriority(tpHighest);
    EXPECT_EQ(T->GetPriority(), tpHighest);
    EXPECT_THROW(T->SetPriority(9), EThread);
}

TEST(QVThread, PriorityOutsideTableReadsNormal)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(true, P);
    // nice 7 is no entry of the table (lowering is always allowed)
    ASSERT_EQ(::setpriority(PRIO_PROCESS, T->ThreadID(), 7), 0);
    EXPECT_EQ(T->GetPriority(), tpNormal);
    T->SetPriority(tpIdle);
    EXPECT_EQ(T->GetPriority(), tpIdle);
}

// A worker that ends only when it is let go, whatever Terminate says.
class THeldThread : public TQVThread {
public:
    explicit THeldThread(std::atomic<bool>& Go) : TQVThread(false), FGo(Go) {}
    ~THeldThread() override { Shutdown(); }
    std::atomic<bool> Running{false};

protected:
    void Execute() override
    {
        Running = true;
        while (!FGo)
            std::this_thread::sleep_for(1ms);
        Done = 1; // a member of the descendant, written until the very end
    }

public:
    int Done = 0;

private:
    std::atomic<bool>& FGo;
};

// Shutdown from other threads than the one that created the worker, while Execute runs:
// every caller returns only after the thread has finished, and what the worker wrote is
// then visible without a race.
TEST(QVThread, ShutdownAgainstARunningThreadWaitsForItsEnd)
{
    TProbe P;
    auto T = TQVThread::New<TLoopThread>(false, P);
    ASSERT_TRUE(WaitUntil([&] { return P.Loops > 0; }));
    std::thread Stopper([&] { T->Shutdown(); });
    Stopper.join();
    EXPECT_TRUE(T->Finished());
    EXPECT_EQ(T->WaitFor(), 7u);
    EXPECT_EQ(P.Terminated, 1);
    EXPECT_EQ(P.TerminateThread, P.ExecuteThread);
    T.reset();
    EXPECT_EQ(P.Terminated, 1);
}

TEST(QVThread, SecondShutdownWaitsWhileTheFirstIsWaiting)
{
    std::atomic<bool> Go{false};
    auto T = TQVThread::New<THeldThread>(Go);
    ASSERT_TRUE(WaitUntil([&] { return T->Running.load(); }));
    std::thread First([&] { T->Shutdown(); });
    ASSERT_TRUE(WaitUntil([&] { return T->Terminated(); }));
    std::thread Release([&] {
        std::this_thread::sleep_for(50ms);
        Go = true;
    });
    T->Shutdown(); // the first one is still waiting
    EXPECT_TRUE(T->Finished());
    EXPECT_EQ(T->Done, 1);
    First.join();
    Release.join();
}

class TSelfFreeThread : public TQVThread {
public:
    explicit TSelfFreeThread(std::atomic<bool>& Gone) : TQVThread(false), FGone(Gone) { SetFreeOnTerminate(true); }
    ~TSelfFreeThread() override { FGone = true; }

protected:
    void Execute() override {}

private:
    std::atomic<bool>& FGone;
};

TEST(QVThread, FreeOnTerminateFreesItself)
{
    std::atomic<bool> Gone{false};
    TQVThread::New<TSelfFreeThread>(Gone).release();
    EXPECT_TRUE(WaitUntil([&] { return Gone.load(); }));
}

} // namespace
