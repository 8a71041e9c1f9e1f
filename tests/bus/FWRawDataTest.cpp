/*
 * Exercises TFWRawData in its two roles: an event that resets itself when a waiting thread gets
 * through, and a resizable block of 32-bit words that can be assigned and byte-swapped. The first
 * test blocks a real second thread on the event; the second runs on one thread, and its steps
 * build on the contents left by the ones before.
 */
#include "foundation/FWRawData.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace jx::foundation;

TEST(FWRawData, CreatedTakenUntilTheFirstSignal)
{
    TFWRawData raw(2, 16);
    EXPECT_EQ(raw.Channel, 2);
    EXPECT_EQ(raw.GetNrOfElements(), 16);
    EXPECT_FALSE(raw.TryLock(50));
    std::atomic<bool> taken{false};
    std::thread t([&] {
        raw.Lock();
        taken = true;
    });
    // Gives the thread time to reach Lock; a Lock that did not block would have set taken by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    raw.Signal();
    t.join();
    EXPECT_TRUE(taken.load());
    // Auto reset: the lock is held again until the next Signal.
    EXPECT_FALSE(raw.TryLock(20));
    raw.Signal();
    raw.Signal(); // setting a set event leaves it set once
    EXPECT_TRUE(raw.TryLock(20));
    EXPECT_FALSE(raw.TryLock(20));
}

TEST(FWRawData, SizeAssignAndSwap)
{
    TFWRawData a(0, 4);
    a.Data()[1] = 7;
    const uint32_t* before = a.Data();
    a.SetNrOfElements(4);
    EXPECT_EQ(a.Data(), before); // same size: cleared in place
    EXPECT_EQ(a.Data()[1], 0u);

    const uint32_t src[3] = {0x11223344u, 2, 3};
    a.AssignRawData(src, 3);
    ASSERT_EQ(a.GetNrOfElements(), 3);
    EXPECT_EQ(a.Data()[0], 0x11223344u);
    a.SwapAllBytes();
    EXPECT_EQ(a.Data()[0], 0x44332211u);

    a.Channel = 3;
    a.FWTimeStamp = 12.5L;
    a.Params.Freq = 50;
    TFWRawData b(1, 0);
    b.Assign(a);
    EXPECT_EQ(b.Channel, 3);
    EXPECT_EQ(b.FWTimeStamp, 12.5L);
    EXPECT_EQ(b.Params.Freq, 0.0); // parameters stay with their block
    EXPECT_EQ(b.GetNrOfElements(), 3);
    // The third source word was 3, so after SwapAllBytes it is 0x03000000: Assign takes the words
    // as they stand.
    EXPECT_EQ(b.Data()[2], 0x03000000u);
    ASSERT_EQ(b.GetChsArray().size(), 1u);
    EXPECT_EQ(b.GetChsArray()[0], b.Data());

    b.AssignRawData(nullptr, 2);
    EXPECT_EQ(b.GetNrOfElements(), 2);
    EXPECT_EQ(b.Data()[0], 0u);
}
