// The notification bus with real targets in the main thread and in workers.
#include "foundation/WinMsgList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace jx::foundation;
using jx::platform::TMessage;
using jx::platform::TNotifyTarget;

namespace {

// A target that records the messages it handles.
class TRecorder : public TNotifyTarget {
public:
    std::function<void(TMessage&)> OnMsg;
    QList<uint32_t> Msgs;
    QList<intptr_t> WParams;
    std::atomic<int> Count{0};

protected:
    void HandleMessage(TMessage& M) override
    {
        Msgs << M.Msg;
        WParams << M.WParam;
        ++Count;
        if (OnMsg)
            OnMsg(M);
    }
};

void Pump(int Ms = 50)
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool PumpUntil(const std::function<bool()>& Cond, int Ms = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Cond() && T.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Cond();
}

TEST(WinMsgList, PostReachesEveryRegistrationInOrder)
{
    TWinMsgList Bus;
    TRecorder A, B;
    Bus.PostNotifyAll(0x500, 1, 2);  // empty list: nothing
    Bus.RegisterHWND(&A);
    Bus.RegisterHWND(&B);
    Bus.RegisterHWND(&A);
    Bus.PostNotifyAll(0x591, 7, 0);
    EXPECT_EQ(A.Count, 0);  // queued, not yet handled
    ASSERT_TRUE(PumpUntil([&] { return A.Count == 2 && B.Count == 1; }));
    EXPECT_EQ(A.WParams, (QList<intptr_t>{7, 7}));

    Bus.UnRegisterHWND(&A);  // removes one of the two entries
    EXPECT_EQ(Bus.Count(), 2);
    TRecorder Unknown;
    Bus.UnRegisterHWND(&Unknown);
    EXPECT_EQ(Bus.Count(), 2);
    Bus.PostNotifyAll(0x592);
    ASSERT_TRUE(PumpUntil([&] { return A.Count == 3 && B.Count == 2; }));
    Pump(30);
    EXPECT_EQ(A.Count, 3);
    Bus.UnRegisterAll();
    EXPECT_EQ(Bus.Count(), 0);
}

TEST(WinMsgList, DeadTargetIsSkipped)
{
    TWinMsgList Bus;
    TRecorder A;
    auto Dead = std::make_unique<TRecorder>();
    Bus.RegisterHWND(Dead.get());
    Bus.RegisterHWND(&A);
    Dead.reset();
    Bus.PostNotifyAll(0x591);
    EXPECT_TRUE(Bus.SendNotifyAll(0x592));
    ASSERT_TRUE(PumpUntil([&] { return A.Count == 2; }));
}

TEST(WinMsgList, SendInSameThreadIsHandledBeforeReturn)
{
    TWinMsgList Bus;
    TRecorder A, B;
    Bus.RegisterHWND(&A);
    Bus.RegisterHWND(&B);
    EXPECT_TRUE(Bus.SendNotifyAll(jx::WM_LANGUAGE_CHANGED));
    EXPECT_EQ(A.Msgs, QList<uint32_t>{jx::WM_LANGUAGE_CHANGED});
    EXPECT_EQ(B.Count, 1);
}

TEST(WinMsgList, RemovalDuringBroadcastStopsFurtherDelivery)
{
    TWinMsgList Bus;
    TRecorder A, B, C;
    A.OnMsg = [&](TMessage&) {
        Bus.UnRegisterHWND(&B);
        Bus.RegisterHWND(&C);  // registered during the broadcast: next time
    };
    Bus.RegisterHWND(&A);
    Bus.RegisterHWND(&B);
    Bus.SendNotifyAll(0x597);
    EXPECT_EQ(A.Count, 1);
    EXPECT_EQ(B.Count, 0);
    EXPECT_EQ(C.Count, 0);
    A.OnMsg = nullptr;
    Bus.SendNotifyAll(0x597);
    EXPECT_EQ(C.Count, 1);
}

TEST(WinMsgList, SendFromWorkerWaitsForWindowThread)
{
    TWinMsgList Bus;
    TRecorder A;
    Bus.RegisterHWND(&A);
    std::atomic<int> Seen{-1};
    std::atomic<bool> Result{false};
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        Result = Bus.SendNotifyAll(0x59D, 3, 4);
        Seen = A.Count.load();  // handled before SendNotifyAll returned
        Done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return Done.load(); }));
    Worker.join();
    EXPECT_TRUE(Result);
    EXPECT_EQ(Seen, 1);
}

TEST(WinMsgList, SendFromWorkerDoesNotDeadlockAgainstWaitingWindowThread)
{
    TWinMsgList Bus;
    Bus.SetSendTimeout(300);
    TRecorder A, B;
    Bus.RegisterHWND(&A);
    Bus.RegisterHWND(&B);
    std::atomic<bool> Result{true};
    // The window thread waits for the worker without processing messages.
    std::thread Worker([&] { Result = Bus.SendNotifyAll(0x5B1, 1, 0); });
    Worker.join();
    EXPECT_FALSE(Result);
    // The window thread still hears of the broadcast once it runs again
    // (the timed-out one is dropped, the rest was posted).
    Pump(100);
    EXPECT_EQ(A.Count + B.Count, 1);
}

TEST(WinMsgList, MainThreadSendsToWorkerWindow)
{
    TWinMsgList Bus;
    QThread Thread;
    auto* W = new TRecorder;
    W->moveToThread(&Thread);
    QObject::connect(&Thread, &QThread::finished, W, &QObject::deleteLater);
    Thread.start();
    std::atomic<bool> InWorker{false};
    W->OnMsg = [&](TMessage&) { InWorker = QThread::currentThread() == &Thread; };
    Bus.RegisterHWND(W);
    EXPECT_TRUE(Bus.SendNotifyAll(0x5AC));
    EXPECT_EQ(W->Count, 1);
    EXPECT_TRUE(InWorker);
    // from many threads at once
    std::vector<std::thread> Senders;
    for (int I = 0; I < 4; ++I)
        Senders.emplace_back([&] {
            for (int K = 0; K < 25; ++K)
                Bus.PostNotifyAll(0x591, K);
        });
    for (auto& S : Senders)
        S.join();
    Bus.UnRegisterAll();
    Thread.quit();
    Thread.wait();
}

} // namespace
