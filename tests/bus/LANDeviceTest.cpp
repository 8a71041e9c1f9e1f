#include "bus/LANDevice.h"
#include "tests/bus/TcpPeer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace jx::bus;
using namespace jx::bustest;

namespace {
class LANDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dev.SetAddress("127.0.0.1");
        Dev.SetPort(Listener.Port);
        Dev.SetTimeOut(300);
        Dev.Open(false);
        ASSERT_EQ(Dev.ErrorCode, 0);
        ASSERT_TRUE(Dev.IsOpen());
        Peer.Fd = Listener.Accept();
        ASSERT_GE(Peer.Fd, 0);
    }
    TTcpListener Listener;
    TTcpSocket Peer;
    TLANDevice Dev;
};
} // namespace

TEST_F(LANDeviceFixture, CommandAndAnswerInPieces)
{
    Dev.SendStr("STATUS");
    EXPECT_EQ(Dev.ErrorCode, 0);
    EXPECT_EQ(Peer.Read(8), QByteArray("STATUS\r\n"));
    std::thread t([&] {
        Peer.Send("O");
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the second piece comes later
        Peer.Send("K\r\n");
    });
    QByteArray answer;
    Dev.ReceiveStr(answer);
    t.join();
    EXPECT_EQ(answer, QByteArray("OK"));
    EXPECT_EQ(Dev.ErrorCode, 0);
    EXPECT_TRUE(Dev.Present());
}

TEST_F(LANDeviceFixture, TerminatorsByEos)
{
    struct Case {
        TEndOfSequence eos;
        QByteArray sent;   // what SendStr("X") puts on the line
        QByteArray answer; // what the peer sends
        QByteArray line;
    } cases[] = {
        {eosCR, "X\r", "a\r", "a"},
        {eosLF, "X\n", "b\n", "b"},
        {eosEOILF, "X\n", "c\n", "c"},
        {eosEOT, "X\x04", "d\x04", "d"},
        {eosNone, "X", "e\r\n", "e\r\n"}, // the first piece is the line
    };
    for (const Case& c : cases) {
        Dev.SetEOS(c.eos);
        Dev.SendStr("X");
        EXPECT_EQ(Peer.Read(c.sent.size()), c.sent);
        Peer.Send(c.answer);
        QByteArray line;
        Dev.ReceiveStr(line);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(Dev.ErrorCode, 0);
    }
}

TEST_F(LANDeviceFixture, SilentPeerLatchesTimeOut)
{
    Peer.Send("par");
    QByteArray line;
    Dev.ReceiveStr(line);
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
    EXPECT_EQ(line, QByteArray("par")); // what came is kept
    // The error blocks further traffic until the user clears it.
    Dev.SendStr("IGNORED");
    Dev.ReceiveStr(line);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
    Dev.Error(0);
    Dev.SendStr("AGAIN");
    EXPECT_EQ(Peer.Read(7, 1000), QByteArray("AGAIN\r\n"));
}

TEST_F(LANDeviceFixture, LineWithoutTerminatorIsCutAtTheLimit)
{
    // A peer that keeps sending without a terminator does not grow the line
    // without end.
    std::atomic<bool> stop{false};
    std::thread t([&] {
        const QByteArray chunk(1024, 'x');
        for (int i = 0; i < 1000 && !stop; ++i)
            Peer.Send(chunk);
    });
    QByteArray answer;
    Dev.ReceiveStr(answer);
    stop = true;
    ::shutdown(Peer.Fd, SHUT_RDWR); // ends a send still waiting for room
    t.join();
    EXPECT_EQ(Dev.ErrorCode, ceInputOverflow);
    EXPECT_GE(answer.size(), TLANDevice::cMaxLine);
    EXPECT_LT(answer.size(), TLANDevice::cMaxLine + 4096);
}

TEST_F(LANDeviceFixture, SecondConcurrentReceiveIsRefused)
{
    Dev.SetTimeOut(3000);
    std::atomic<bool> done{false};
    QByteArray first;
    std::thread t([&] {
        Dev.ReceiveStr(first);
        done = true;
    });
    // Once the first receive runs, a second one gets code 20.
    for (int i = 0; i < 3000 && !TLANDevice::ReceiveRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(TLANDevice::ReceiveRunning());
    TLANDevice other;
    other.SetTimeOut(100);
    QByteArray untouched = "keep";
    other.ReceiveStr(untouched);
    EXPECT_EQ(other.ErrorCode, ceNoData);
    EXPECT_EQ(untouched, QByteArray("keep"));
    EXPECT_FALSE(done.load());
    Peer.Send("LINE\r\n");
    t.join();
    EXPECT_EQ(first, QByteArray("LINE"));
}

TEST_F(LANDeviceFixture, ReceiveDataCounts)
{
    uint8_t buf[16] = {};
    std::thread t([&] {
        Peer.Send("abcd");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Peer.Send("efghijKLMN");
    });
    uint16_t len = 10;
    Dev.ReceiveData(buf, len);
    t.join();
    EXPECT_EQ(Dev.ErrorCode, 0);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 10), QByteArray("abcdefghij"));

    Dev.ClearBuff(); // the rest of the piece is thrown away
    Peer.Send("xyz");
    len = 10;
    Dev.ReceiveData(buf, len);
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
    EXPECT_EQ(len, 3);
}

TEST_F(LANDeviceFixture, PeerClosingIsALinkError)
{
    Peer.Close();
    QByteArray line;
    Dev.ReceiveStr(line);
    EXPECT_EQ(Dev.ErrorCode, ceLAN);
    EXPECT_FALSE(Dev.Present());
}

TEST(LANDevice, RefusedConnectionAndRecovery)
{
    TLANDevice dev;
    dev.SetAddress("127.0.0.1");
    dev.SetPort(ClosedPort());
    dev.Open(false);
    EXPECT_EQ(dev.ErrorCode, ceLAN);
    EXPECT_FALSE(dev.IsOpen());
    dev.SendStr("nothing");
    EXPECT_EQ(dev.ErrorCode, ceLAN);

    TTcpListener l;
    dev.SetPort(l.Port);
    dev.Open(false); // refused while the error stands
    EXPECT_FALSE(dev.IsOpen());
    dev.Error(0);
    dev.Open(false);
    EXPECT_TRUE(dev.IsOpen());
    EXPECT_EQ(dev.ErrorCode, 0);
    TTcpSocket peer(l.Accept());
    dev.SendStr("HI");
    EXPECT_EQ(peer.Read(4), QByteArray("HI\r\n"));
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.Present());
}

// Answers that arrive together (a late one and the next, or a unit that sends two lines in
// one segment) are taken one line per receive; nothing is glued or lost.
TEST_F(LANDeviceFixture, LinesOfOneSegmentAreTakenOneByOne)
{
    Peer.Send("first\r\nsecond\r\nthi");
    QByteArray line;
    Dev.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("first"));
    EXPECT_EQ(Dev.ErrorCode, 0);
    Peer.Send("rd\r\n");
    Dev.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("second"));
    Dev.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("third"));
    EXPECT_EQ(Dev.ErrorCode, 0);
    // Bytes kept from a segment come before new ones in a binary receive and a character read.
    Peer.Send("A\r\nBCDEF");
    Dev.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("A"));
    char buf[3] = {};
    uint16_t len = 3;
    Dev.ReceiveData(buf, len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("BCD"));
    char ch = 0;
    Dev.ReadCh(ch);
    EXPECT_EQ(ch, 'E');
    // Clearing the buffer drops what was kept.
    EXPECT_TRUE(Dev.ClearBuff());
    Peer.Send("G\r\n");
    Dev.ReceiveStr(line);
    EXPECT_EQ(line, QByteArray("G"));
}
