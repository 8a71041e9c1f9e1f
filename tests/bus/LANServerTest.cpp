#include "bus/LANServer.h"
#include "tests/bus/TcpPeer.h"

#include <QFile>
#include <algorithm>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace jx::bus;
using namespace jx::bustest;

namespace {
// Waits until the server's kernel has taken everything the socket sent (no
// byte left unacknowledged), so that the server finds it at its next read.
bool WaitDelivered(const TTcpSocket& S, int Ms = 5000)
{
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    for (;;) {
        int Unacked = 0;
        if (::ioctl(S.Fd, SIOCOUTQ, &Unacked) == 0 && Unacked == 0)
            return true;
        if (std::chrono::steady_clock::now() >= End)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class LANServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetPort(0);
        Server.MaxWaitTime = 5000;
        Server.Open();
        ASSERT_TRUE(Server.IsOpen());
        ASSERT_NE(Server.GetPort(), 0);
    }
    void Connect(TTcpSocket& AClient)
    {
        const int before = Server.ConnectionCount();
        ASSERT_TRUE(AClient.Connect(Server.GetPort()));
        for (int i = 0; i < 500 && Server.ConnectionCount() <= before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QByteArray Receive()
    {
        QByteArray s;
        Server.ReceiveStr(s);
        return s;
    }
    TLANServer Server;
};
} // namespace

TEST_F(LANServerFixture, LinesAssembledAcrossPieces)
{
    TTcpSocket c;
    Connect(c);
    c.Send("MEAS");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.Send("?\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.Send("\n"); // the terminator itself split across pieces
    EXPECT_EQ(Receive(), QByteArray("MEAS?"));
    EXPECT_EQ(Server.ErrorCode, 0);
    c.Send("NEXT\r\n");
    EXPECT_EQ(Receive(), QByteArray("NEXT"));
}

TEST_F(LANServerFixture, LinesOfOnePieceJoined)
{
    struct Case {
        QByteArray piece;
        QByteArray line;
    } cases[] = {
        {"A\r\nB\r\n", "A;B"},
        {"A\r\n", "A"},
        {"*IDN?\r\n*OPC?\r\nSYST:ERR?\r\n", "*IDN?;*OPC?;SYST:ERR?"},
    };
    TTcpSocket c;
    Connect(c);
    for (const Case& k : cases) {
        c.Send(k.piece);
        EXPECT_EQ(Receive(), k.line);
        EXPECT_EQ(Server.ErrorCode, 0);
    }
    // A line still open at the end of a piece waits for its terminator.
    c.Send("A\r\nB");
    EXPECT_EQ(Receive(), QByteArray("A"));
    c.Send("\r\n");
    EXPECT_EQ(Receive(), QByteArray("B"));
}

// Hosts end their lines with LF, CR LF or CR; a CR LF that the network cuts
// between two reads is one line end, so each line has one answer.
TEST_F(LANServerFixture, LinesEndWithLFCRLFOrCR)
{
    TTcpSocket c;
    Connect(c);
    Server.MaxWaitTime = 300;
    const struct {
        QByteArray Piece, Line; // Line empty: no line
    } Reads[] = {{"LF?\n", "LF?"}, {"CR?\r", "CR?"}, {"\nCRLF?\r", "CRLF?"}, {"\n", ""}, {"LAST?\r\n", "LAST?"}};
    for (const auto& r : Reads) {
        c.Send(r.Piece);
        EXPECT_EQ(Receive(), r.Line) << r.Piece.toStdString();
        EXPECT_EQ(Server.ErrorCode, r.Line.isEmpty() ? ceNoData : 0) << "no empty line of a CR LF's second half";
        if (!r.Line.isEmpty())
            Server.SendStr(r.Line + "-reply");
    }
    EXPECT_EQ(c.Read(46), QByteArray("LF?-reply\r\nCR?-reply\r\nCRLF?-reply\r\nLAST?-reply\r\n"));
}

// Connections are served in turn, one message each, however much the
// others have sent; an answer never waits for a peer that takes nothing:
// the server goes on, and lets that peer go with its unread lines.
TEST_F(LANServerFixture, EachConnectionInTurnAndAnswersNeverWaitForAPeer)
{
    constexpr int cFlooders = 4;
    TTcpSocket Flood[cFlooders], Good;
    for (TTcpSocket& f : Flood) {
        ASSERT_TRUE(f.Connect(Server.GetPort()));
        // A small receive window that the answers below overrun.
        int Small = 4096;
        ::setsockopt(f.Fd, SOL_SOCKET, SO_RCVBUF, &Small, sizeof Small);
    }
    Connect(Good); // the last in turn
    ASSERT_EQ(Server.ConnectionCount(), cFlooders + 1);
    // Each flooder has 40 messages waiting (lines too long to be joined) when the good host asks.
    for (int k = 0; k < cFlooders; ++k)
        for (int i = 0; i < 40; ++i)
            Flood[k].Send("F" + QByteArray::number(k) + QByteArray(1000, ' ') + "\r\n");
    Good.Send("GOOD?\r\n");
    for (const TTcpSocket& f : Flood)
        ASSERT_TRUE(WaitDelivered(f));
    ASSERT_TRUE(WaitDelivered(Good));
    int GoodAt = -1;
    // More than the kernel buffers of a connection take (its send buffer at
    // most tcp_wmem's maximum, the peer's small window).
    qsizetype WMemMax = 4 * 1024 * 1024;
    {
        QFile W("/proc/sys/net/ipv4/tcp_wmem");
        if (W.open(QIODevice::ReadOnly))
            WMemMax = std::max(WMemMax, qsizetype(W.readAll().simplified().split(' ').value(2).toLongLong()));
    }
    const QByteArray Huge(WMemMax + 1024 * 1024, 'h');
    for (int n = 0; n <= cFlooders && GoodAt < 0; ++n) {
        const QByteArray q = Receive();
        ASSERT_EQ(Server.ErrorCode, 0);
        if (q == "GOOD?") {
            GoodAt = n;
            Server.SendStr("GOOD-reply");
        } else {
            Server.SendStr(Huge); // returns at once; the rest waits beside the connection
        }
        EXPECT_EQ(Server.ErrorCode, 0);
    }
    EXPECT_EQ(GoodAt, cFlooders) << "one message of each flooder first, then the good host";
    EXPECT_EQ(Good.Read(12), QByteArray("GOOD-reply\r\n"));
    // The flooders' further lines wait while their answers do; then they are let go
    // with them, and the good host is the one left.
    Server.MaxWaitTime = 300;
    EXPECT_EQ(Receive(), QByteArray());
    EXPECT_EQ(Server.ErrorCode, ceNoData);
    EXPECT_EQ(Server.ConnectionCount(), 1);
    Good.Send("AGAIN?\r\n");
    EXPECT_EQ(Receive(), QByteArray("AGAIN?"));
}

TEST_F(LANServerFixture, RepliesGoToTheClientThatAsked)
{
    TTcpSocket one, two;
    Connect(one);
    Connect(two);
    two.Send("TWO?\r\n");
    ASSERT_TRUE(WaitDelivered(two));
    one.Send("ONE?\r\n");
    for (int i = 0; i < 2; ++i) {
        const QByteArray q = Receive();
        ASSERT_EQ(Server.ErrorCode, 0);
        Server.SendStr(q + "-reply");
        EXPECT_EQ(Server.ErrorCode, 0);
    }
    EXPECT_EQ(one.Read(12), QByteArray("ONE?-reply\r\n"));
    EXPECT_EQ(two.Read(12), QByteArray("TWO?-reply\r\n"));
}

TEST_F(LANServerFixture, NoPieceIsLostWhileTheReaderIsBusy)
{
    TTcpSocket c;
    Connect(c);
    for (int i = 0; i < 50; ++i) {
        c.Send("L" + QByteArray::number(i) + "\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitDelivered(c)); // every piece waits before the reader comes
    QByteArray all;
    while (all.count(';') + 1 < 50 || all.isEmpty()) {
        const QByteArray s = Receive();
        ASSERT_EQ(Server.ErrorCode, 0) << all.toStdString();
        all += (all.isEmpty() ? "" : ";") + s;
    }
    QByteArray expected;
    for (int i = 0; i < 50; ++i)
        expected += (i ? ";L" : "L") + QByteArray::number(i);
    EXPECT_EQ(all, expected);
}

TEST_F(LANServerFixture, OverLongPieceThenRecovery)
{
    TTcpSocket c;
    Connect(c);
    struct Case {
        QByteArray piece;
        int16_t code;
    } cases[] = {
        {QByteArray(1997, 'a') + "\r\n", 0},             // 1999 bytes: accepted
        {QByteArray(1998, 'b') + "\r\n", ceInputOverflow}, // 2000 bytes: refused
        {QByteArray(2000, 'c'), ceInputOverflow},          // no terminator in sight
    };
    for (const Case& k : cases) {
        c.Send(k.piece);
        if (k.code == ceInputOverflow && !k.piece.endsWith("\r\n")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.Send("rest of the long line\r\n");
        }
        QByteArray s = "before";
        Server.ReceiveStr(s);
        EXPECT_EQ(Server.ErrorCode, k.code);
        if (k.code == 0)
            EXPECT_EQ(s, k.piece.left(1997));
        else
            EXPECT_EQ(s, QByteArray("before")); // left as it was
        // The server goes on with the next line.
        c.Send("NEXT\r\n");
        EXPECT_EQ(Receive(), QByteArray("NEXT"));
        EXPECT_EQ(Server.ErrorCode, 0);
    }
}

TEST_F(LANServerFixture, NothingWithinMaxWaitTime)
{
    Server.MaxWaitTime = 100;
    QByteArray s = "old";
    Server.ReceiveStr(s);
    EXPECT_EQ(Server.ErrorCode, ceNoData);
    EXPECT_TRUE(s.isEmpty());
    // Without a client an answer is dropped silently.
    Server.SendStr("nobody");
    EXPECT_EQ(Server.ErrorCode, ceNoData);
}

TEST_F(LANServerFixture, ReconnectAfterTheClientLeft)
{
    {
        TTcpSocket c;
        Connect(c);
        c.Send("FIRST\r\n");
        EXPECT_EQ(Receive(), QByteArray("FIRST"));
    }
    for (int i = 0; i < 500 && Server.ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Server.SendStr("lost"); // the asking client has gone: nobody else gets it
    TTcpSocket c2;
    Connect(c2);
    c2.Send("SECOND\r\n");
    EXPECT_EQ(Receive(), QByteArray("SECOND"));
    Server.SendStr("ok");
    EXPECT_EQ(c2.Read(4), QByteArray("ok\r\n"));
}

TEST_F(LANServerFixture, ReceiveData)
{
    TTcpSocket c;
    Connect(c);
    c.Send("RAW1\r\nRAW2\r\n");
    char buf[8] = {};
    uint16_t len = 6;
    Server.ReceiveData(buf, len);
    EXPECT_EQ(Server.ErrorCode, 0);
    EXPECT_EQ(QByteArray(buf, len), QByteArray("RAW1\r\n"));
    len = 8;
    Server.ReceiveData(buf, len); // the rest of the message is still there
    EXPECT_EQ(QByteArray(buf, len), QByteArray("RAW2\r\n"));
}

TEST(LANServer, CloseAndDestroyReleaseAWaitingReader)
{
    auto server = std::make_unique<TLANServer>();
    server->Open();
    std::atomic<int16_t> code{-1};
    std::thread t([&] {
        QByteArray s;
        server->ReceiveStr(s); // waits without limit
        code = server->ErrorCode.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Close();
    t.join();
    EXPECT_EQ(code.load(), ceNoData);

    server->Open();
    TLANServer* raw = server.get();
    std::thread t2([raw] {
        QByteArray s;
        raw->ReceiveStr(s);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.reset(); // waits until the reader has left
    t2.join();
}

TEST(LANServer, EachServerHasItsOwnEvent)
{
    TLANServer a, b;
    a.MaxWaitTime = 5000;
    b.MaxWaitTime = 300;
    a.Open();
    b.Open();
    std::atomic<int16_t> bCode{-1};
    std::thread tb([&] {
        QByteArray s;
        b.ReceiveStr(s);
        bCode = b.ErrorCode.load();
    });
    TTcpSocket c;
    ASSERT_TRUE(c.Connect(a.GetPort()));
    c.Send("FOR-A\r\n");
    QByteArray s;
    a.ReceiveStr(s);
    EXPECT_EQ(s, QByteArray("FOR-A"));
    tb.join();
    EXPECT_EQ(bCode.load(), ceNoData);
}

TEST(LANServer, PortInUseThrowsAndStaysClosed)
{
    TLANServer a;
    a.Open();
    TLANServer b;
    b.SetPort(a.GetPort());
    EXPECT_THROW(b.Open(), ESocketError);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.GetLocalAddress(), QByteArray());
    EXPECT_EQ(a.GetLocalAddress(), QByteArray("0.0.0.0"));
}

TEST(LANServer, WithoutTerminatorEveryPieceIsAMessage)
{
    TLANServer s;
    s.SetEOS(eosNone);
    s.MaxWaitTime = 5000;
    s.Open();
    s.Open(); // a second Open restarts the server
    EXPECT_TRUE(s.IsOpen());
    EXPECT_NE(s.GetPort(), 0);
    TTcpSocket c;
    ASSERT_TRUE(c.Connect(s.GetPort()));
    c.Send("A\r\nB");
    QByteArray line;
    s.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("A\r\nB"));
    s.SendStr("X"); // no terminator either
    EXPECT_EQ(c.Read(1), QByteArray("X"));
    c.Send(QByteArray(3000, 'z'));
    s.ReceiveStr(line);
    EXPECT_EQ(s.ErrorCode, ceInputOverflow);
}
