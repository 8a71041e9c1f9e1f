// Calls queued across threads: they run in the context's thread in posting
// order, a waiting sender sees what the call wrote, a context that goes first
// drops its calls with their captures. Under the thread checker the plain
// (unlocked) data handed over in the captures is the proof that the hand-off
// is seen: the checker would report it otherwise.
#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace jx::platform;

namespace {

template <class F>
bool PumpUntil(F Cond, int TimeoutMs = 20000)
{
    QElapsedTimer T;
    T.start();
    while (!Cond()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST(QueuedCall, CallsFromManyThreadsRunInTheContextThreadInPostingOrder)
{
    QObject Context;
    constexpr int Threads = 4, Calls = 200;
    std::vector<std::vector<int>> Got(Threads); // main thread only
    std::atomic<int> Done{0};
    bool OtherThread = false;
    std::vector<std::thread> Senders;
    for (int t = 0; t < Threads; ++t)
        Senders.emplace_back([&, t] {
            for (int i = 0; i < Calls; ++i) {
                // Written here, read in the main thread: only the hand-off orders them.
                auto Payload = std::make_unique<int>(i);
                QByteArray Text = QByteArray::number(t * 1000 + i);
                ASSERT_TRUE(InvokeQueued(&Context, [&, t, P = std::shared_ptr<int>(std::move(Payload)), Text] {
                    OtherThread = OtherThread || QThread::currentThread() != Context.thread();
                    if (Text == QByteArray::number(t * 1000 + *P))
                        Got[t].push_back(*P);
                    ++Done;
                }));
            }
        });
    for (auto& S : Senders)
        S.join();
    ASSERT_TRUE(PumpUntil([&] { return Done.load() == Threads * Calls; }));
    EXPECT_FALSE(OtherThread);
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(Got[t].size(), size_t(Calls)) << "thread " << t;
        for (int i = 0; i < Calls; ++i)
            ASSERT_EQ(Got[t][i], i) << "thread " << t;
    }
}

TEST(QueuedCall, BlockingCallHasRunWhenItReturns)
{
    QThread Worker;
    auto* Context = new QObject;
    Context->moveToThread(&Worker);
    QObject::connect(&Worker, &QThread::finished, Context, &QObject::deleteLater);
    Worker.start();
    for (int Round = 0; Round < 50; ++Round) {
        std::vector<int> Written; // plain data: written by the worker, read here
        QThread* Ran = nullptr;
        const std::vector<int> Input(Round + 1, Round);
        ASSERT_TRUE(InvokeQueued(Context, [&, Input] {
            Written = Input;
            Ran = QThread::currentThread();
        }, Qt::BlockingQueuedConnection));
        EXPECT_EQ(Ran, &Worker);
        EXPECT_EQ(Written, Input);
    }
    Worker.quit();
    Worker.wait();
}

TEST(QueuedCall, ContextDestroyedFirstDropsTheCallsAndTheirCaptures)
{
    auto Tracked = std::make_shared<QByteArray>("captured");
    std::weak_ptr<QByteArray> Watch = Tracked;
    int Ran = 0;
    auto* Context = new QObject;
    std::thread Sender([&, Tracked = std::move(Tracked)]() mutable {
        for (int i = 0; i < 10; ++i)
            InvokeQueued(Context, [&Ran, Tracked] { Ran += int(Tracked->size()); });
        Tracked.reset();
    });
    Sender.join();
    EXPECT_FALSE(Watch.expired()) << "the queued calls hold their captures";
    delete Context;
    EXPECT_TRUE(Watch.expired()) << "the dropped calls freed their captures";
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Ran, 0);
}

TEST(QueuedCall, NullContextIsRefused)
{
    bool Ran = false;
    EXPECT_FALSE(InvokeQueued(nullptr, [&] { Ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Ran);
}
