#include "platform/NotifyTarget.h"
#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace jx::platform;

namespace {

// Runs the event loop until Cond is true or the time-out expires.
template <class F>
bool SpinUntil(F Cond, int TimeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!Cond()) {
        if (t.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A target that lives in its own thread with an event loop.
struct TWorkerTarget {
    QThread Thread;
    TNotifyTarget* Target = nullptr;
    TWorkerTarget()
    {
        Target = new TNotifyTarget;
        Target->moveToThread(&Thread);
        QObject::connect(&Thread, &QThread::finished, Target, &QObject::deleteLater);
        Thread.start();
    }
    ~TWorkerTarget()
    {
        Thread.quit();
        Thread.wait();
    }
};

} // namespace

TEST(NotifyTarget, PostIsQueuedAndCarriesParametersAndText)
{
    TNotifyTarget t;
    std::vector<TMessage> got;
    t.SetHandler([&](TMessage& m) { got.push_back(m); });
    QString text = "Kanal 1";
    ASSERT_TRUE(PostMessage(&t, 0x0FCC, 7, -3, text));
    text = "changed after posting"; // the message holds its own copy
    EXPECT_TRUE(got.empty()) << "posting must not call the handler at once";
    ASSERT_TRUE(SpinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].Msg, 0x0FCCu);
    EXPECT_EQ(got[0].WParam, 7);
    EXPECT_EQ(got[0].LParam, -3);
    EXPECT_EQ(got[0].Data.toString(), "Kanal 1");
}

TEST(NotifyTarget, SendOnSameThreadIsDirectAndReturnsResult)
{
    TNotifyTarget t;
    t.SetHandler([](TMessage& m) { m.Result = m.WParam + m.LParam; });
    EXPECT_EQ(SendMessage(&t, 1, 40, 2), 42);
    intptr_t r = 0;
    EXPECT_TRUE(SendMessageTimeout(&t, 1, 1, 1, {}, 100, &r));
    EXPECT_EQ(r, 2);
}

TEST(NotifyTarget, VirtualHandlerAndSignalBothSeeTheMessage)
{
    struct TMine : TNotifyTarget {
        int Seen = 0;
        void HandleMessage(TMessage& m) override
        {
            ++Seen;
            m.Result = 5;
        }
    } t;
    int signalled = 0;
    QObject::connect(&t, &TNotifyTarget::MessageReceived, [&](TMessage& m) {
        ++signalled;
        m.Result += 1;
    });
    EXPECT_EQ(SendMessage(&t, 9), 6);
    EXPECT_EQ(t.Seen, 1);
    EXPECT_EQ(signalled, 1);
}

TEST(NotifyTarget, DeadAndNullTargetsAreRefused)
{
    auto* t = new TNotifyTarget;
    HWND h = t;
    EXPECT_TRUE(IsWindow(h));
    delete t;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(PostMessage(h, 1));
    EXPECT_FALSE(PostMessage(nullptr, 1));
    intptr_t r = 99;
    EXPECT_FALSE(SendMessageTimeout(h, 1, 0, 0, {}, 100, &r));
    EXPECT_EQ(r, 0);
}

TEST(NotifyTarget, TargetDeletedWithMessagesQueuedDropsThem)
{
    int handled = 0;
    auto* t = new TNotifyTarget;
    t->SetHandler([&](TMessage&) { ++handled; });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(PostMessage(t, 1, i));
    delete t;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled, 0);
}

TEST(NotifyTarget, CrossThreadSendRunsOnTargetThreadAndWaits)
{
    TWorkerTarget w;
    std::atomic<Qt::HANDLE> handlerThread{nullptr};
    InvokeQueued(w.Target, [&] {
        w.Target->SetHandler([&](TMessage& m) {
            handlerThread = QThread::currentThreadId();
            m.Result = m.Data.toString().size();
        });
    }, Qt::BlockingQueuedConnection);
    intptr_t r = 0;
    ASSERT_TRUE(SendMessageTimeout(w.Target, 2, 0, 0, QString("abcd"), 10000, &r));
    EXPECT_EQ(r, 4);
    EXPECT_NE(handlerThread.load(), QThread::currentThreadId());
}

TEST(NotifyTarget, PostFromManyThreadsDeliversEveryMessage)
{
    TNotifyTarget t;
    std::atomic<int> count{0};
    t.SetHandler([&](TMessage&) { ++count; });
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                PostMessage(&t, 3, i);
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(SpinUntil([&] { return count.load() == 1000; }));
}

// A worker sends to a main-thread target while the main thread is busy and
// does not pump: the send times out, the main thread later skips the stale
// call, and nothing deadlocks.
TEST(NotifyTarget, SendToBusyMainThreadTimesOutAndIsNotHandledLate)
{
    TNotifyTarget t;
    std::atomic<int> handled{0};
    t.SetHandler([&](TMessage& m) {
        ++handled;
        m.Result = 1;
    });
    std::atomic<bool> done{false};
    std::atomic<bool> delivered{true};
    std::thread worker([&] {
        intptr_t r = 0;
        delivered = SendMessageTimeout(&t, 4, 0, 0, {}, 200, &r);
        done = true;
    });
    // Busy: no event processing until the worker gave up.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QThread::msleep(5);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(delivered);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled.load(), 0);
}

// The target dies while a worker waits: the worker is released at once
// (long before its time-out) with failure.
TEST(NotifyTarget, SendToTargetThatDiesReleasesSender)
{
    auto* t = new TNotifyTarget;
    std::atomic<bool> done{false};
    std::atomic<bool> delivered{true};
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        delivered = SendMessageTimeout(t, 5, 0, 0, {}, 60000, nullptr);
        done = true;
    });
    // Wait until the call is queued, then delete the target.
    QThread::msleep(50);
    delete t;
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(delivered);
    EXPECT_LT(timer.elapsed(), 50000);
}

// Main sends to a worker whose handler blocks: main is never held forever.
TEST(NotifyTarget, MainThreadSendToStuckWorkerTimesOut)
{
    TWorkerTarget w;
    std::atomic<bool> release{false};
    InvokeQueued(w.Target, [&] {
        w.Target->SetHandler([&](TMessage& m) {
            while (!release)
                QThread::msleep(2);
            m.Result = 77;
        });
    }, Qt::BlockingQueuedConnection);
    intptr_t r = -1;
    EXPECT_FALSE(SendMessageTimeout(w.Target, 6, 0, 0, {}, 200, &r));
    EXPECT_EQ(r, 0) << "a late result must be discarded";
    release = true;
}

// Main sends to a worker whose handler sends back to a main-thread target:
// the waiting main thread handles the inner send, so both complete.
TEST(NotifyTarget, MutualSendsBetweenThreadsComplete)
{
    TNotifyTarget mainTarget;
    mainTarget.SetHandler([](TMessage& m) { m.Result = 5; });
    TWorkerTarget w;
    HWND back = &mainTarget;
    std::atomic<bool> innerOk{false};
    InvokeQueued(w.Target, [&] {
        w.Target->SetHandler([&](TMessage& m) {
            intptr_t r = 0;
            innerOk = SendMessageTimeout(back, 11, 0, 0, {}, 60000, &r);
            m.Result = r + 1;
        });
    }, Qt::BlockingQueuedConnection);
    intptr_t r = 0;
    ASSERT_TRUE(SendMessageTimeout(w.Target, 10, 0, 0, {}, 60000, &r));
    EXPECT_TRUE(innerOk);
    EXPECT_EQ(r, 6);
}

// Two workers send to each other at the same moment: neither waits forever
// and both calls are handled.
TEST(NotifyTarget, CrossedSendsBetweenWorkersComplete)
{
    TWorkerTarget a, b;
    std::atomic<int> handled{0};
    for (TWorkerTarget* w : {&a, &b})
        InvokeQueued(w->Target, [&, w] {
            w->Target->SetHandler([&](TMessage& m) {
                ++handled;
                m.Result = m.WParam * 2;
            });
        }, Qt::BlockingQueuedConnection);
    std::atomic<int> okCount{0};
    std::atomic<intptr_t> ra{0}, rb{0};
    // Each worker thread, from inside its event loop, sends to the other.
    InvokeQueued(a.Target, [&] {
        intptr_t r = 0;
        if (SendMessageTimeout(b.Target, 1, 21, 0, {}, 60000, &r))
            ++okCount;
        ra = r;
    });
    InvokeQueued(b.Target, [&] {
        intptr_t r = 0;
        if (SendMessageTimeout(a.Target, 1, 4, 0, {}, 60000, &r))
            ++okCount;
        rb = r;
    });
    ASSERT_TRUE(SpinUntil([&] { return okCount.load() == 2; }, 60000));
    EXPECT_EQ(ra.load(), 42);
    EXPECT_EQ(rb.load(), 8);
    EXPECT_EQ(handled.load(), 2);
}
