// The server end to end: a LAN server on an ephemeral port of 127.0.0.1 and
// a serial port on a pseudo-terminal pair, with real hosts on the other side.
#include "ParserFixture.h"
#include "RemoteTestClient.h"

#include "bus/LANServer.h"
#include "bus/RS232Device.h"

#include "platform/Clock.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PtyPair.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

using namespace jx::remote;
using jx::remote::test::PumpEvents;
using jx::remote::test::TParserFixture;
using jx::remote::test::TRemoteTestClient;
using jx::testsupport::TPtyPair;

namespace {

const QByteArray Id = "Kestrow Test AG, TParser488, 0, 1.0";

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lan.SetPort(0);
        Lan.SetEOS(jx::bus::eosCRLF);
        Lan.MaxWaitTime = 30000; // Close must release the waiting read
        F.P.SetActDevice(&Lan);
        F.P.SetActive(true);
        ASSERT_TRUE(F.P.IsRunning()) << F.P.LastError().toStdString();
    }
    void TearDown() override { F.P.SetActive(false); }

    jx::bus::TLANServer Lan;
    TParserFixture F;
};

TEST_F(ServerTest, AnswersOnTheConnectionThatAsked)
{
    TRemoteTestClient A, B;
    ASSERT_TRUE(A.Connect(Lan.GetPort()));
    ASSERT_TRUE(B.Connect(Lan.GetPort()));
    for (int Round = 0; Round < 5; ++Round) {
        A.Send("HV?\r\n");
        B.Send("*IDN?\r\n");
        EXPECT_EQ(A.ReadLine(), QByteArray("OFF"));
        EXPECT_EQ(B.ReadLine(), Id);
        B.Send("CNT?\r\n");
        EXPECT_EQ(B.ReadLine(), QByteArray("0"));
    }
    EXPECT_TRUE(A.Quiet(100));
}

TEST_F(ServerTest, SegmentedWritesMakeOneLine)
{
    TRemoteTestClient A;
    ASSERT_TRUE(A.Connect(Lan.GetPort()));
    for (const QByteArray& Piece : {QByteArray("*I"), QByteArray("DN"), QByteArray("?\r"), QByteArray("\n")}) {
        A.Send(Piece);
        PumpEvents(30);
    }
    EXPECT_EQ(A.ReadLine(), Id);
    A.Send("CNT 5;CN");
    PumpEvents(30);
    A.Send("T?\r\n");
    EXPECT_EQ(A.ReadLine(), QByteArray("5"));
}

TEST_F(ServerTest, LongAnswerFollowedByMoreInputDoesNotStopThePoll)
{
    TRemoteTestClient A;
    ASSERT_TRUE(A.Connect(Lan.GetPort()));
    const QByteArray L = '"' + F.LongText + '"';
    EXPECT_EQ(A.Ask("LONG?;*IDN?;LONG?"), L + ";" + Id + ";" + L);
    EXPECT_EQ(A.Ask("*IDN?"), Id);
}

TEST_F(ServerTest, ReplyModeLinesComeBeforeTheAnswer)
{
    TRemoteTestClient A;
    ASSERT_TRUE(A.Connect(Lan.GetPort()));
    EXPECT_EQ(A.Ask("DBG:RPER ON"), QByteArray("\"RePlyERror\" Done"));
    EXPECT_EQ(A.Ask("FOO"), QByteArray("Invalid Command "));
    A.Send("HV ON;*IDN?\r\n");
    EXPECT_EQ(A.ReadLine(), QByteArray("Invalid Exec "));
    EXPECT_EQ(A.ReadLine(), Id);
}

TEST_F(ServerTest, ListensOnlyWhileEnabled)
{
    TRemoteTestClient A;
    const uint16_t Port = Lan.GetPort();
    ASSERT_TRUE(A.Connect(Port));
    EXPECT_EQ(A.Ask("*IDN?"), Id);
    F.P.SetEnabled(false);
    EXPECT_FALSE(F.P.IsRunning());
    TRemoteTestClient B;
    EXPECT_FALSE(B.Connect(Port));
    F.P.SetEnabled(true);
    ASSERT_TRUE(F.P.IsRunning());
    ASSERT_TRUE(B.Connect(Lan.GetPort()));
    EXPECT_EQ(B.Ask("*IDN?"), Id);
}

TEST_F(ServerTest, DeactivationEndsAWaitingRead)
{
    TRemoteTestClient A;
    ASSERT_TRUE(A.Connect(Lan.GetPort()));
    EXPECT_EQ(A.Ask("*IDN?"), Id);
    PumpEvents(50); // the poll thread now waits in its read (30 s)
    QElapsedTimer T;
    T.start();
    F.P.SetActive(false);
    EXPECT_FALSE(F.P.IsRunning());
    EXPECT_LT(T.elapsed(), 10000);
    // Reactivation builds a new tree and serves again.
    F.P.SetActive(true);
    ASSERT_TRUE(F.P.IsRunning());
    TRemoteTestClient B;
    ASSERT_TRUE(B.Connect(Lan.GetPort()));
    EXPECT_EQ(B.Ask("*IDN?"), Id);
}

TEST(Server, DisconnectTimeOutEndsTheRemoteStateOnlyWhenAssigned)
{
    jx::platform::TManualClock Clock(1000);
    jx::platform::TClockOverride Guard(Clock);
    for (const bool Assigned : {false, true}) {
        jx::bus::TLANServer Lan;
        Lan.SetPort(0);
        Lan.MaxWaitTime = 20;
        TParserFixture F;
        std::atomic<int> TimeOuts{0};
        if (Assigned)
            F.P.OnCommTimeout = [&](TParser488*) { ++TimeOuts; };
        F.P.SetActDevice(&Lan);
        F.P.SetActive(true);
        TRemoteTestClient C;
        ASSERT_TRUE(C.Connect(Lan.GetPort()));
        C.Send("REN\r\n");
        EXPECT_EQ(C.Ask("ISR?"), QByteArray("4"));
        Clock.Advance(5000); // past the 4 s of DisconnectTimeout
        QElapsedTimer T;
        T.start();
        while (Assigned && F.P.GetRemoteState() && T.elapsed() < 20000)
            PumpEvents(20);
        PumpEvents(100);
        EXPECT_EQ(F.P.GetRemoteState(), !Assigned);
        EXPECT_EQ(TimeOuts > 0, Assigned);
        F.P.SetActive(false);
    }
}

// An interface whose own teardown takes a while; it counts the calls that
// reach it after its destructor began.
class TProbeIFace : public jx::bus::TCommIFace {
public:
    ~TProbeIFace() override
    {
        BeginDestroy();
        Going = true;
        // A poll thread still running would call again within a few
        // milliseconds; the wait ends at the first such call.
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (CallsWhileGoing == 0 && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void ReceiveStr(QByteArray& AString) override
    {
        if (Going)
            ++CallsWhileGoing;
        AString.clear();
        ErrorCode = jx::bus::ceNoData;
    }
    void SendStr(const QByteArray&) override
    {
        if (Going)
            ++CallsWhileGoing;
    }
    static inline std::atomic<bool> Going{false};
    static inline std::atomic<int> CallsWhileGoing{0};
};

// An interface whose sends time out slowly; it serves one HELP query.
class TSlowSendIFace : public jx::bus::TCommIFace {
public:
    ~TSlowSendIFace() override { BeginDestroy(); }
    void ReceiveStr(QByteArray& AString) override
    {
        AString = Served.exchange(true) ? QByteArray() : QByteArray("HELP?");
        ErrorCode = AString.isEmpty() ? jx::bus::ceNoData : 0;
    }
    void SendStr(const QByteArray&) override
    {
        InSend = true;
        // The send times out only when the interface is closed under it.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (IsOpen() && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ErrorCode = jx::bus::ceTimeOut;
    }
    std::atomic<bool> Served{false};
    std::atomic<bool> InSend{false};
};

TEST(Server, FailedSendDoesNotReopenAnInterfaceBeingStopped)
{
    TSlowSendIFace Dev;
    TParserFixture F;
    F.P.SetActDevice(&Dev);
    F.P.SetActive(true);
    ASSERT_TRUE(F.P.IsRunning());
    QElapsedTimer T;
    T.start();
    while (!Dev.InSend && T.elapsed() < 20000)
        PumpEvents(5);
    ASSERT_TRUE(Dev.InSend);
    F.P.SetActive(false); // closes the interface while the send still waits
    EXPECT_FALSE(F.P.IsRunning());
    EXPECT_FALSE(Dev.IsOpen());
}

TEST(Server, PollThreadEndsBeforeTheInterfaceIsTornDown)
{
    TProbeIFace::Going = false;
    TProbeIFace::CallsWhileGoing = 0;
    auto* Probe = new TProbeIFace;
    TParserFixture F;
    F.P.SetActDevice(Probe);
    F.P.SetActive(true);
    ASSERT_TRUE(F.P.IsRunning());
    PumpEvents(50); // the poll keeps asking the interface
    delete Probe;
    EXPECT_EQ(TProbeIFace::CallsWhileGoing.load(), 0);
    EXPECT_FALSE(F.P.IsRunning());
    EXPECT_EQ(F.P.GetActDevice(), nullptr);
}

TEST(Server, InterfaceDestroyedWhileThePollRunsStopsTheServerFirst)
{
    // The poll thread must be stopped before any part of the interface goes,
    // also while it is busy answering a stream of queries.
    for (int Round = 0; Round < 5; ++Round) {
        auto* Lan = new jx::bus::TLANServer;
        Lan->SetPort(0);
        Lan->MaxWaitTime = 1;
        TParserFixture F;
        F.P.SetActDevice(Lan);
        F.P.SetActive(true);
        ASSERT_TRUE(F.P.IsRunning());
        TRemoteTestClient C;
        ASSERT_TRUE(C.Connect(Lan->GetPort()));
        EXPECT_EQ(C.Ask("*IDN?"), Id);
        QByteArray Burst;
        for (int I = 0; I < 200; ++I)
            Burst += "*IDN?\r\n";
        for (int I = 0; I < 20; ++I)
            C.Send(Burst);
        PumpEvents(5);
        delete Lan;
        EXPECT_FALSE(F.P.IsRunning());
        EXPECT_EQ(F.P.GetActDevice(), nullptr);
        EXPECT_FALSE(F.P.GetActive());
    }
}

TEST(Server, PortInUseLeavesTheServerInactive)
{
    jx::bus::TLANServer First, Second;
    First.SetPort(0);
    First.Open();
    Second.SetPort(First.GetPort());
    TParserFixture F;
    F.P.SetActDevice(&Second);
    F.P.SetActive(true);
    EXPECT_FALSE(F.P.IsRunning());
    EXPECT_FALSE(F.P.LastError().isEmpty());
    First.Close();
}

TEST(Server, SerialPortThatDoesNotOpenIsReportedAndStopsAtOnce)
{
    jx::bus::TRS232Device Port;
    Port.SetDeviceName("/nonexistent/tty-remote-test");
    TParserFixture F;
    F.P.SetActDevice(&Port);
    F.P.SetActive(true);
    EXPECT_FALSE(F.P.LastError().isEmpty());
    PumpEvents(100); // the poll keeps asking the closed port without spinning
    QElapsedTimer T;
    T.start();
    F.P.SetActive(false);
    EXPECT_FALSE(F.P.IsRunning());
    EXPECT_LT(T.elapsed(), 10000);
}

TEST(Server, SerialPortOverAPseudoTerminal)
{
    TPtyPair Pty(true);
    ASSERT_TRUE(Pty.IsValid());
    jx::bus::TRS232Device Port;
    Port.SetDeviceName(Pty.SlavePath());
    Port.SetEOS(jx::bus::eosCRLF);
    Port.SetTimeOut(10);
    TParserFixture F;
    F.P.SetActDevice(&Port);
    F.P.SetActive(true);
    ASSERT_TRUE(F.P.IsRunning());
    Pty.CloseSlave(); // the port holds its own descriptor now

    Pty.Write("*IDN?\r\n");
    EXPECT_EQ(Pty.ReadUntil("\r\n", 20000), Id + "\r\n");
    // A line written in two pieces with a pause longer than the port's
    // byte time-out is still one line.
    Pty.Write("CNT 4;C");
    PumpEvents(100);
    Pty.Write("NT?\r\n");
    EXPECT_EQ(Pty.ReadUntil("\r\n", 20000), QByteArray("4\r\n"));
    F.P.SetActive(false);
}

} // namespace
