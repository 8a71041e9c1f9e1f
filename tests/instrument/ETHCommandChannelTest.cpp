// The LAN unit's command channel against the emulator on 127.0.0.1: a
// failed exchange does not silence the link, late answers do not slip into
// the next query, waiting does not spin, and a broken connection comes back.
#include "bus/LANDevice.h"
#include "bus/NetWorkTools.h"
#include "instrument/ETHCommandChannel.h"
#include "tests/support/UnitEmulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <time.h>

using namespace jx::instrument;
using namespace jx::testsupport;

namespace {

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class ETHCommandChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!jx::bus::PingHost("127.0.0.1", 2000))
            GTEST_SKIP() << "no ICMP echo allowed here (the channel opens with a ping check)";
        ASSERT_TRUE(Emu->Start()) << Emu->Error();
        Lan.SetAddress("127.0.0.1");
        Lan.SetPort(Emu->CommandPort());
        ASSERT_TRUE(Channel.Open());
    }
    std::unique_ptr<TUnitEmulator> Emu = std::make_unique<TUnitEmulator>();
    jx::bus::TLANDevice Lan;
    TETHCommandChannel Channel{Lan};
};

} // namespace

TEST_F(ETHCommandChannelTest, TimeOutDoesNotSilenceTheLink)
{
    QByteArray a;
    ASSERT_TRUE(Channel.Query("*IDN?", a));
    EXPECT_TRUE(a.startsWith("Zavra"));
    TUnitFaults f;
    f.Mute = true;
    Emu->SetFaults(f);
    EXPECT_FALSE(Channel.Query("STATUS", a));
    EXPECT_EQ(Lan.ErrorCode, jx::bus::ceTimeOut);
    EXPECT_TRUE(a.isEmpty());
    Emu->SetFaults({});
    // The next command and query go through again.
    EXPECT_TRUE(Channel.Send("HVON 0"));
    ASSERT_TRUE(Channel.Query("STATUS", a));
    EXPECT_EQ(a, "0x000000F3");
    EXPECT_TRUE(Emu->WaitForLine("HVON 0", 5000));
}

TEST_F(ETHCommandChannelTest, LateAnswerDoesNotAnswerTheNextQuery)
{
    TUnitFaults f;
    f.ReplyDelayMs = 1500; // beyond the 1000 ms time-out
    Emu->SetFaults(f);
    QByteArray a;
    const uint64_t replies0 = Emu->RepliesSent();
    EXPECT_FALSE(Channel.Query("STATUS", a));
    Emu->SetFaults({});
    // The late answer is written before the next query goes out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Emu->RepliesSent() == replies0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(Emu->RepliesSent(), replies0);
    ASSERT_TRUE(Channel.Query("GAIN? 2", a));
    EXPECT_EQ(a, "2, 0");
}

TEST_F(ETHCommandChannelTest, WaitingForAnAnswerDoesNotSpin)
{
    TUnitFaults f;
    f.Mute = true;
    Emu->SetFaults(f);
    QByteArray a;
    const double cpu0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Channel.Query("STATUS", a));
    const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(waited, 900.0);
    // A busy loop would burn the whole second; poll() sleeps.
    EXPECT_LT(ThreadCpuMs() - cpu0, 0.3 * waited);
}

TEST_F(ETHCommandChannelTest, BrokenConnectionIsMadeAgain)
{
    const uint16_t port = Emu->CommandPort();
    Emu.reset(); // the unit restarts
    TUnitEmulatorConfig c;
    c.CommandPort = port;
    Emu = std::make_unique<TUnitEmulator>(c);
    ASSERT_TRUE(Emu->Start()) << Emu->Error();
    // The first exchange notices the dead connection; switching the high
    // voltage off is tried again on a new connection at once.
    QByteArray a;
    Channel.Query("STATUS", a);
    EXPECT_TRUE(Channel.SendCritical("HVON 0"));
    EXPECT_TRUE(Emu->WaitForLine("HVON 0", 5000));
    ASSERT_TRUE(Channel.Query("RCAP?", a));
    EXPECT_EQ(a, "0");
}

TEST(ETHCommandChannel, WithoutUnitNothingIsSent)
{
    jx::bus::TLANDevice lan;
    lan.SetAddress("127.0.0.1");
    lan.SetPort(1); // nobody listens
    TETHCommandChannel ch(lan);
    EXPECT_FALSE(ch.Open());
    EXPECT_FALSE(ch.Send("HVON 0"));
    EXPECT_FALSE(ch.SendCritical("HVON 0"));
    QByteArray a = "x";
    EXPECT_FALSE(ch.Query("STATUS", a));
    EXPECT_TRUE(a.isEmpty());
}

// A command line sent while another thread's query waits for a late unit does not wait for
// it: it is queued, and goes out after that query (before the next one), in order.
TEST_F(ETHCommandChannelTest, CommandDuringALateQueryDoesNotWaitAndKeepsItsOrder)
{
    TUnitFaults f;
    f.ReplyDelayMs = 600; // within the 1000 ms time-out
    Emu->SetFaults(f);
    std::atomic<bool> InQuery{false};
    QByteArray a;
    bool Answered = false;
    std::thread Q([&] {
        InQuery = true;
        Answered = Channel.Query("STATUS", a);
    });
    while (!InQuery)
        std::this_thread::yield();
    ASSERT_TRUE(Emu->WaitForLine("STATUS", 5000));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Channel.Send("HVON 0"));
    EXPECT_TRUE(Channel.Send("OPM 1"));
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(Ms, 300) << "the lines waited for the query's answer";
    Q.join();
    EXPECT_TRUE(Answered);
    EXPECT_TRUE(Emu->WaitForLine("OPM 1", 5000));
    const std::vector<std::string> L = Emu->Lines();
    const auto At = [&](const char* S) { return std::find(L.begin(), L.end(), S) - L.begin(); };
    EXPECT_LT(At("STATUS"), At("HVON 0"));
    EXPECT_LT(At("HVON 0"), At("OPM 1"));
}
