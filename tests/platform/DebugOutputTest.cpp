#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>

using namespace jx::platform;

// The sink traces itself: that text goes to stderr only, the sink is not
// called again from inside (it would call itself without end) and nothing
// waits for the lock its own call holds.
TEST(DebugOutput, SinkThatTracesIsNotCalledAgainFromInside)
{
    QStringList seen;
    TDebugSinkGuard g([&](const QString& t) {
        seen << t;
        OutputDebugString("from the sink: " + t);
    });
    OutputDebugString("one");
    OutputDebugString("two");
    EXPECT_EQ(seen, (QStringList{"one", "two"}));
}

// A sink that removes itself while it runs (a one-shot capture).
TEST(DebugOutput, SinkMayReplaceItselfWhileItRuns)
{
    QStringList outer, once;
    TDebugSinkGuard a([&](const QString& t) { outer << t; });
    TDebugSink Prev;
    Prev = SetDebugSink([&](const QString& t) {
        once << t;
        SetDebugSink(Prev); // the outer sink again; the running one stays alive until it returns
        once << t + " again";
    });
    OutputDebugString("first");
    OutputDebugString("second");
    EXPECT_EQ(once, (QStringList{"first", "first again"}));
    EXPECT_EQ(outer, QStringList{"second"});
}

// Sinks see one text at a time, and once SetDebugSink returned the old sink
// runs nowhere: a sink on the stack of the test may go then, while another
// thread keeps tracing.
TEST(DebugOutput, ReplacedSinkRunsNowhereAndCallsAreSerialised)
{
    std::atomic<bool> stop{false};
    std::thread tracer([&] {
        while (!stop)
            OutputDebugString("tick");
    });
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> inside{0};
        std::atomic<bool> alive{true};
        std::atomic<int> faults{0};
        {
            TDebugSinkGuard g([&](const QString&) {
                if (!alive || inside.fetch_add(1) != 0)
                    ++faults;
                OutputDebugString("round");
                inside.fetch_sub(1);
            });
            OutputDebugString("main");
        }
        alive = false;
        OutputDebugString("after");
        ASSERT_EQ(faults.load(), 0) << "round " << round;
    }
    stop = true;
    tracer.join();
}
