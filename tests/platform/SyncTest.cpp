#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace jx::platform;

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    TCriticalSection cs;
    cs.Enter();
    ASSERT_TRUE(cs.TryEnter()) << "the owner may enter again";
    bool otherGot = true;
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    cs.Leave();
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot) << "one Leave per Enter";
    cs.Leave();
    std::thread([&] {
        otherGot = cs.TryEnter();
        if (otherGot)
            cs.Leave();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, GuardSerialisesCounters)
{
    TCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> ts;
    for (int k = 0; k < 4; ++k)
        ts.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                TCriticalSectionGuard g(cs);
                ++counter;
            }
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Event, AutoResetReleasesOneWaitAndResets)
{
    TEvent e(false, true);
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    EXPECT_EQ(e.WaitFor(0), wrTimeout) << "a successful wait consumes the signal";
    e.SetEvent();
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(10), wrTimeout);
}

TEST(Event, ManualResetStaysSignalledForEveryWaiter)
{
    TEvent e(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> ts;
    for (int k = 0; k < 3; ++k)
        ts.emplace_back([&] {
            if (e.WaitFor(30000) == wrSignaled)
                ++released;
        });
    e.SetEvent();
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
}

// An auto-reset event used as a lock around a shared buffer.
TEST(Event, AutoResetEventAsLockGivesMutualExclusion)
{
    TEvent lock(false, true);
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    long total = 0;
    std::vector<std::thread> ts;
    for (int k = 0; k < 4; ++k)
        ts.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(lock.WaitFor(INFINITE), wrSignaled);
                const int now = ++inside;
                int m = maxInside;
                while (now > m && !maxInside.compare_exchange_weak(m, now)) {
                }
                ++total;
                --inside;
                lock.SetEvent();
            }
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(maxInside.load(), 1);
    EXPECT_EQ(total, 8000);
}
