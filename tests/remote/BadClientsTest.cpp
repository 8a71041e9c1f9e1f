// The LAN server against misbehaving hosts on loopback: while connections
// send garbage, over-long lines, floods they never read the answers of,
// hang up or reset, a well-behaved host gets every answer; afterwards every
// socket of the bad hosts is freed and a fresh host is served.
#include "BadClients.h"
#include "ParserFixture.h"
#include "RemoteTestClient.h"

#include "bus/LANServer.h"

#include <QDir>
#include <algorithm>
#include <thread>
#include <gtest/gtest.h>

using namespace jx::remote;
using jx::remote::test::TBadClients;
using jx::remote::test::TRawHost;
using jx::remote::test::TRemoteTestClient;
using jx::remote::test::TParserFixture;

namespace {

const QByteArray Id = "Kestrow Test AG, TParser488, 0, 1.0";

int OpenFds()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Waits (bounded) until ACheck holds.
template <class F>
bool Eventually(F&& ACheck, int ATimeoutMs)
{
    for (int Waited = 0; Waited < ATimeoutMs; Waited += 20) {
        if (ACheck())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ACheck();
}

class BadClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lan.SetPort(0);
        Lan.SetEOS(jx::bus::eosCRLF);
        Lan.MaxWaitTime = 2000;
        F.P.SetActDevice(&Lan);
        F.P.SetActive(true);
        ASSERT_TRUE(F.P.IsRunning()) << F.P.LastError().toStdString();
    }
    void TearDown() override { F.P.SetActive(false); }

    jx::bus::TLANServer Lan;
    TParserFixture F;
};

TEST_F(BadClients, GoodHostIsAnsweredThroughoutAndEverySocketIsFreed)
{
    TRemoteTestClient Good;
    ASSERT_TRUE(Good.Connect(Lan.GetPort()));
    ASSERT_EQ(Good.Ask("*IDN?", 5000), Id);
    const int FdsBefore = OpenFds();
    {
        TBadClients Bad(Lan.GetPort(), 4); // four hosts of every misbehaviour
        Bad.Start();
        int Asked = 0, Answered = 0;
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < Until) {
            ++Asked;
            // A generous bound: the machine may be busy; the fault was
            // answers that never came.
            if (Good.Ask("*IDN?", 3000) == Id)
                ++Answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(Answered, Asked);
        EXPECT_GT(Bad.Closed(), 0) << "no bad host was let go by the server";
    } // the bad hosts leave
    EXPECT_TRUE(Eventually([&] { return Lan.ConnectionCount() == 1; }, 5000)) << Lan.ConnectionCount();
    EXPECT_TRUE(Eventually([&] { return OpenFds() == FdsBefore; }, 5000)) << OpenFds() << " vs " << FdsBefore;
    EXPECT_EQ(Good.Ask("*IDN?", 3000), Id);

    TRemoteTestClient Fresh;
    ASSERT_TRUE(Fresh.Connect(Lan.GetPort()));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Fresh.Ask("*IDN?", 3000), Id);
}

struct TBoundCase {
    const char* Name;
    QByteArray Chunk; // sent again and again without reading
};

const TBoundCase BoundCases[] = {
    {"bytes without a line end", QByteArray(4096, 'x')},
    {"unread lines", QByteArray("CNT 1\r\n").repeated(500)},
};

class ConnectionBounds : public BadClients, public ::testing::WithParamInterface<TBoundCase> {};

TEST_P(ConnectionBounds, AHostPastTheBoundIsClosed)
{
    TRemoteTestClient Good;
    ASSERT_TRUE(Good.Connect(Lan.GetPort()));
    TRawHost Bad;
    ASSERT_TRUE(Bad.Connect(Lan.GetPort()));
    // Bounded: the server closes well before 4 MB have gone out.
    bool Closed = false;
    for (int i = 0; i < 1000 && !Closed; ++i)
        Closed = !Bad.SendNow(GetParam().Chunk);
    if (!Closed)
        Closed = Bad.WaitClosed(5000);
    EXPECT_TRUE(Closed);
    EXPECT_EQ(Good.Ask("*IDN?", 3000), Id);
    EXPECT_TRUE(Eventually([&] { return Lan.ConnectionCount() == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Bounds, ConnectionBounds, ::testing::ValuesIn(BoundCases), [](const auto& I) {
    std::string N = I.param.Name;
    std::replace(N.begin(), N.end(), ' ', '_');
    return N;
});

TEST_F(BadClients, LinesSentBeforeAHangUpAreStillExecuted)
{
    TRemoteTestClient Host;
    ASSERT_TRUE(Host.Connect(Lan.GetPort()));
    ASSERT_TRUE(Host.Send("CNT 7\r\n"));
    Host.Close();
    TRemoteTestClient Other;
    ASSERT_TRUE(Other.Connect(Lan.GetPort()));
    EXPECT_EQ(Other.Ask("CNT?", 3000), QByteArray("7"));
}

} // namespace
