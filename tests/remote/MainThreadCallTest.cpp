// Work handed from a worker thread to the main thread.
#include "RemoteTestClient.h"

#include "remote/MainThreadCall.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using jx::remote::RunInMainThread;
using jx::remote::test::PumpEvents;

namespace {

// Runs RunInMainThread in a worker while the main thread serves events.
bool RunFromWorker(const std::function<void()>& AWork)
{
    auto Result = std::async(std::launch::async, [AWork] { return RunInMainThread(AWork, 20000, nullptr); });
    for (int I = 0; I < 2000 && Result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++I)
        PumpEvents(10);
    EXPECT_EQ(Result.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    return Result.get();
}

TEST(MainThreadCall, WorkRunsInTheMainThread)
{
    std::atomic<bool> InMain{false};
    const std::thread::id Main = std::this_thread::get_id();
    EXPECT_TRUE(RunFromWorker([&] { InMain = std::this_thread::get_id() == Main; }));
    EXPECT_TRUE(InMain);
}

TEST(MainThreadCall, FailingWorkIsReportedAndReleasesTheWorker)
{
    EXPECT_FALSE(RunFromWorker([] { throw std::runtime_error("document element missing"); }));
    // The event loop goes on serving later work.
    EXPECT_TRUE(RunFromWorker([] {}));
}

} // namespace
