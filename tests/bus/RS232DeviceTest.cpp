#include "bus/RS232Device.h"
#include "tests/support/PtyPair.h"
#include "tests/bus/TraceSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace jx::bus;
using jx::testsupport::TPtyPair;

namespace {
class RS232Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Pty.IsValid());
        Dev.SetDeviceName(Pty.SlavePath());
        Dev.SetTimeOut(150);
    }
    void OpenWith(TEndOfSequence AEOS)
    {
        Dev.SetEOS(AEOS);
        Dev.Open();
        ASSERT_EQ(Dev.ErrorCode, 0);
        ASSERT_TRUE(Dev.IsOpen());
    }
    void TearDown() override { Dev.Close(); }
    TPtyPair Pty;
    TRS232Device Dev;
};
} // namespace

TEST_F(RS232Fixture, ReceiveLines)
{
    struct Case {
        TEndOfSequence eos;
        QByteArray peer;
        QByteArray line;
        int16_t code;
    } cases[] = {
        {eosCRLF, "OK\r\n", "OK", 0},
        {eosCRLF, "", "", ceTimeOut},
        {eosCRLF, "OK", "OK", ceTimeOut},      // terminator never came
        {eosCRLF, QByteArray("O\0K\r\n", 5), "OK", 0}, // zero bytes are dropped
        {eosCR, "12.5\r", "12.5", 0},
        {eosLF, "A\n", "A", 0},
        {eosEOT, QByteArray("hi\x04", 3), "hi", 0},
        {eosNone, "X", "X", 0},
        {eosNone, "", "", ceTimeOut},          // nothing at all is a time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer.toPercentEncoding().toStdString() + " eos " + std::to_string(int(c.eos)));
        OpenWith(c.eos);
        Pty.Write(c.peer);
        QByteArray got = "stale";
        Dev.ReceiveStr(got);
        EXPECT_EQ(got, c.line);
        EXPECT_EQ(Dev.ErrorCode, c.code);
        Dev.Close();
    }
}

TEST_F(RS232Fixture, LinesArrivingTogetherComeOneByOne)
{
    OpenWith(eosLF);
    Pty.Write("first\nsecond\n");
    QByteArray a, b, c;
    Dev.ReceiveStr(a);
    Dev.ReceiveStr(b);
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "second");
    Dev.ReceiveStr(c);
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
}

TEST_F(RS232Fixture, SendStrAppendsTheTerminatorAndTraces)
{
    jx::bustest::TTraceSink trace;
    Dev.Output = &trace;
    OpenWith(eosCRLF);
    Dev.SendStr("*IDN?");
    EXPECT_EQ(Dev.ErrorCode, 0);
    EXPECT_EQ(Pty.Read(7), QByteArray("*IDN?\r\n"));
    EXPECT_EQ(trace.Text(), QString("*IDN?\n\n")); // the control keeps line breaks as LF
}

TEST_F(RS232Fixture, WriteFailureAfterThePeerClosed)
{
    OpenWith(eosCRLF);
    Pty.CloseMaster();
    Dev.SendStr("lost");
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
    char ch = 'x';
    Dev.WriteCh(ch);
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
}

TEST_F(RS232Fixture, ReceiveDataCountsTheBytes)
{
    struct Case {
        TEndOfSequence eos;
        QByteArray peer;
        uint16_t max;
        uint16_t count;
        int16_t code;
    } cases[] = {
        {eosCRLF, "ABC\r\nXYZ", 100, 5, 0},  // stops at the terminator, which stays in
        {eosCRLF, "\r\n", 100, 2, 0},        // an empty line is still a line
        {eosCRLF, "ABCDEFG", 3, 3, 0},       // buffer full
        {eosCRLF, "AB", 100, 2, ceTimeOut},  // terminator never came
        {eosCRLF, "", 100, 0, ceTimeOut},
        {eosNone, "HELLO", 100, 5, 0},       // without terminator a pause ends the block
        {eosNone, "", 100, 0, ceTimeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer.toStdString());
        OpenWith(c.eos);
        Dev.ClearBuff();
        Pty.Write(c.peer);
        uint16_t rec[128] = {};
        uint16_t len = c.max;
        Dev.ReceiveData(rec, len);
        EXPECT_EQ(len, c.count);
        EXPECT_EQ(Dev.ErrorCode, c.code);
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(rec[i], uint16_t(uint8_t(c.peer[i])));
        Dev.Close();
    }
}

TEST_F(RS232Fixture, LineSettingsApplied)
{
    struct Case {
        uint8_t stop;
        TRs232Parity parity;
        uint8_t bits;
        bool twoStop;
        tcflag_t parityFlags;
        tcflag_t size;
    } cases[] = {
        {1, rsNone, 8, false, 0, CS8},
        {0, rsEven, 7, true, PARENB, CS7},
        {2, rsOdd, 8, true, PARENB | PARODD, CS8},
    };
    for (const Case& c : cases) {
        Dev.SetStopBits(c.stop);
        Dev.SetParity(c.parity);
        Dev.SetDataBits(c.bits);
        Dev.SetBaudRate(19200);
        Dev.SetProtocol(rsXOn_XOff); // kept as a setting, never applied
        // A pseudo-terminal keeps only part of the line settings, so the full
        // record is checked as built and the open port for what it keeps.
        termios t{};
        Dev.MakeLineSettings(t);
        OpenWith(eosCRLF);
        termios live{};
        ASSERT_TRUE(Dev.GetGetCommState(live));
        EXPECT_EQ((live.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ(cfgetospeed(&live), speed_t(B19200));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
        Dev.Close();
    }
}

TEST(RS232Device, PortNamesAndOpenFailure)
{
    TRS232Device::ResetComPortPaths();
    EXPECT_EQ(TRS232Device::ResolvePortName("COM3"), QByteArray("/dev/ttyS2"));
    EXPECT_EQ(TRS232Device::ResolvePortName("com10"), QByteArray("/dev/ttyS9"));
    EXPECT_EQ(TRS232Device::ResolvePortName("/dev/ttyUSB0"), QByteArray("/dev/ttyUSB0"));
    TRS232Device dev;
    dev.SetComPort(rsCom10);
    EXPECT_EQ(dev.DevicePath(), QByteArray("/dev/ttyS9"));

    TPtyPair pty;
    ASSERT_TRUE(pty.IsValid());
    TRS232Device::SetComPortPath(3, pty.SlavePath());
    dev.SetComPort(rsCOM3);
    dev.Open();
    EXPECT_EQ(dev.ErrorCode, 0);
    EXPECT_TRUE(dev.IsOpen());
    dev.Close();
    TRS232Device::ResetComPortPaths();

    dev.SetDeviceName("/nonexistent/ttyJX");
    dev.SetTimeOut(50);
    dev.Open();
    EXPECT_EQ(dev.ErrorCode, ceComOpen);
    EXPECT_FALSE(dev.IsOpen());
    dev.SendStr("dropped");
    QByteArray s = "x";
    dev.ReceiveStr(s);
    EXPECT_EQ(dev.ErrorCode, ceTimeOut);
    EXPECT_TRUE(s.isEmpty());

    dev.SetDeviceName(pty.SlavePath());
    dev.SetBaudRate(12345); // no such line rate
    dev.Open();
    EXPECT_EQ(dev.ErrorCode, ceComOpen);
}

// A peer that keeps sending, a byte at a time, well within the byte time-out.
TEST_F(RS232Fixture, CloseEndsAReceiveWhileBytesKeepComing)
{
    OpenWith(eosCRLF);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (!stop) {
            Pty.WriteSome("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QByteArray line;
    std::thread reader([&] { Dev.ReceiveStr(line); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto closing = std::async(std::launch::async, [&] { Dev.Close(); });
    const bool closed = closing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    stop = true;
    peer.join();
    reader.join();
    closing.get();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Dev.IsOpen());
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
}

TEST_F(RS232Fixture, LineWithoutTerminatorIsCutAtTheLimit)
{
    OpenWith(eosCRLF);
    const qsizetype total = TRS232Device::cMaxLine + 1000;
    std::thread peer([&] {
        const QByteArray chunk(512, 'x');
        qsizetype sent = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sent < total && std::chrono::steady_clock::now() < end)
            sent += Pty.WriteSome(chunk.left(int(std::min<qsizetype>(chunk.size(), total - sent))));
    });
    QByteArray first, rest;
    Dev.ReceiveStr(first);
    const int16_t firstCode = Dev.ErrorCode;
    peer.join();
    Dev.ReceiveStr(rest); // reads on where the first call stopped
    EXPECT_EQ(firstCode, ceInputOverflow);
    EXPECT_EQ(first.size(), TRS232Device::cMaxLine);
    EXPECT_EQ(first.size() + rest.size(), total);
    EXPECT_EQ(Dev.ErrorCode, ceTimeOut);
}

TEST_F(RS232Fixture, ByteArrivingDuringTheWaitIsRead)
{
    Dev.SetTimeOut(5000);
    OpenWith(eosCRLF);
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Pty.Write("OK\r\n");
    });
    QByteArray line;
    Dev.ReceiveStr(line);
    peer.join();
    EXPECT_EQ(line, QByteArray("OK"));
    EXPECT_EQ(Dev.ErrorCode, 0);
}

// One port object shared by two threads at once, as the strip printer's send
// thread and a poll share it: one sends long lines while the other sends a
// short query, reads its answer and writes and reads single bytes. The peer
// drains the line slowly, so long lines go out in pieces. Every line reaches
// the peer whole and in its thread's order, every answer reaches the thread
// that asked, and no operation waits for another for good.
TEST_F(RS232Fixture, TwoThreadsShareOnePort)
{
    Dev.SetTimeOut(2000);
    OpenWith(eosCRLF);
    constexpr int cLong = 30, cQueries = 30;
    std::atomic<bool> stop{false}, ended{false};
    std::vector<QByteArray> seen; // the lines the peer got, in order
    int singles = 0, cutBySingle = 0;
    std::thread peer([&] {
        QByteArray pending;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < end) {
            pollfd p{Pty.MasterFd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[256]; // a slow reader: the long lines fill the line's buffer
            const ssize_t n = ::read(Pty.MasterFd(), buf, sizeof buf);
            if (n <= 0)
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (ssize_t i = 0; i < n; ++i) {
                // A single byte comes between two lines, never inside one.
                if (buf[i] == 'W') {
                    ++singles;
                    cutBySingle += pending.isEmpty() ? 0 : 1;
                    continue;
                }
                pending.append(buf[i]);
                if (!pending.endsWith("\r\n"))
                    continue;
                const QByteArray line = pending.chopped(2);
                pending.clear();
                seen.push_back(line);
                if (line.startsWith("Q"))
                    Pty.Write("A" + line.mid(1) + "\r\nB");
                if (line == "END")
                    ended = true;
            }
        }
    });
    std::thread sender([&] {
        for (int i = 0; i < cLong; ++i)
            Dev.SendStr("L" + QByteArray::number(i) + ":" + QByteArray(1900, char('a' + i % 26)));
    });
    std::vector<QByteArray> answers;
    std::vector<char> bytes;
    for (int j = 0; j < cQueries; ++j) {
        Dev.SendStr("Q" + QByteArray::number(j));
        QByteArray a;
        Dev.ReceiveStr(a);
        answers.push_back(a);
        char ch = 0;
        Dev.ReadCh(ch);
        bytes.push_back(Dev.ErrorCode == 0 ? ch : '?');
        Dev.WriteCh('W');
    }
    sender.join();
    Dev.SendStr("END"); // the peer has seen every line when it sees this one
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    peer.join();
    EXPECT_TRUE(ended);

    for (int j = 0; j < cQueries; ++j) {
        EXPECT_EQ(answers[size_t(j)], "A" + QByteArray::number(j)) << "query " << j;
        EXPECT_EQ(bytes[size_t(j)], 'B') << "query " << j;
    }
    int nextLong = 0, nextQuery = 0;
    for (const QByteArray& l : seen) {
        if (l.startsWith("L")) {
            const QByteArray head = "L" + QByteArray::number(nextLong) + ":";
            EXPECT_EQ(l, head + QByteArray(1900, char('a' + nextLong % 26))) << "long line " << nextLong << " cut";
            ++nextLong;
        } else if (l.startsWith("Q")) {
            EXPECT_EQ(l, "Q" + QByteArray::number(nextQuery)) << "query line cut";
            ++nextQuery;
        } else if (l != "END") {
            ADD_FAILURE() << "a line made of pieces: " << l.left(40).toStdString();
        }
    }
    EXPECT_EQ(nextLong, cLong);
    EXPECT_EQ(nextQuery, cQueries);
    EXPECT_EQ(singles, cQueries);
    EXPECT_EQ(cutBySingle, 0);
}
