/*
 * Runs a simulated GPIB board with simulated devices and checks the status, the bus state and the
 * bytes that arrive. Devices are registered on the board by address and pointer, so a test can
 * drive the bus on one side and inspect the device on the other. A command text given to Transmit
 * sets up talker and listeners and may carry data; TArray and RArray move bytes over whatever
 * addressing an earlier Transmit left behind. The last tests use the process-wide board behind
 * GpibBoard() and let several threads work on one board.
 */
#include "platform/GpibBoard.h"
#include "platform/GpibSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace jx::platform;

namespace {

// One row of the command table: a command text and the bus state it must leave. The board has
// devices at 3 and 5 only, so a row that names another address tests an empty one.
struct TInterpCase {
    const char* Command;
    QList<int> Listeners;  // after the command
    QByteArray Bytes;      // delivered
    bool EOI;
    int32_t Status;
    QList<QByteArray> Messages;  // what device 3 received
};

class GpibInterpreter : public ::testing::TestWithParam<TInterpCase> {};

// Listener lists compare as standard vectors: Qt compares an emptied list with
// a list that never had storage by a memcmp on a null pointer.
std::vector<int> Std(const QList<int>& L) { return std::vector<int>(L.begin(), L.end()); }

} // namespace

TEST_P(GpibInterpreter, CommandText)
{
    // Each row gets its own board and devices, so listeners, last data and messages can't carry
    // over from the row before.
    const TInterpCase& c = GetParam();
    TSimGpibBoard board;
    TSimGpibDevice dev3, dev5;
    board.AddDevice(3, &dev3);
    board.AddDevice(5, &dev5);
    int32_t st = -1;
    board.Transmit(c.Command, st);
    EXPECT_EQ(st, c.Status);
    EXPECT_EQ(Std(board.Listeners()), Std(c.Listeners));
    EXPECT_EQ(board.LastData(), c.Bytes);
    EXPECT_EQ(board.LastEOI(), c.EOI);
    EXPECT_EQ(dev3.Messages(), c.Messages);
}

// Numbers after DATA are single bytes, and a doubled quote inside a text is one quote: 'ab''' 13
// would send ab' and a carriage return. EOI marks the byte that follows it, END the last byte
// already given. A failing command keeps what was done before the fault: LISTEN 7 leaves 7 as
// listener although nobody takes the data, and in the last row x has gone out when EOI finds no
// byte to mark. That x has no terminator, so device 3 has no message yet.
INSTANTIATE_TEST_SUITE_P(
    Table, GpibInterpreter,
    ::testing::Values(
        TInterpCase{"REN UNL UNT MTA LISTEN 3 DATA 'F1R0M10=' 13", {3}, "F1R0M10=\r", false, gsOk, {"F1R0M10="}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'it''s' 13 10", {3}, "it's\r\n", false, gsOk, {"it's"}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'abc' EOI 10", {3}, "abc\n", true, gsOk, {"abc"}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'ab''' EOI 10", {3}, "ab'\n", true, gsOk, {"ab'"}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA '' END", {3}, "", true, gsOk, {""}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'x' END", {3}, "x", true, gsOk, {"x"}},
        TInterpCase{"UNL UNT MTA LISTEN 3 5", {3, 5}, "", false, gsOk, {}},
        TInterpCase{"UNL UNT MTA LISTEN 3 UNL", {}, "", false, gsOk, {}},
        TInterpCase{"UNL UNT MLA TALK 3", {}, "", false, gsOk, {}},
        TInterpCase{"UNL UNT", {}, "", false, gsOk, {}},
        // errors
        TInterpCase{"UNL UNT MTA LISTEN 7 DATA 'x' 13", {7}, "", false, gsError, {}},  // nobody at 7
        TInterpCase{"UNL UNT LISTEN 3 DATA 'x' 13", {3}, "", false, gsError, {}},      // board not talker
        TInterpCase{"UNL UNT MTA DATA 'x' 13", {}, "", false, gsError, {}},             // no listener
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'x 13", {3}, "", false, gsError, {}},    // open quote
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 256", {3}, "", false, gsError, {}},
        TInterpCase{"UNL UNT MTA LISTEN 31", {}, "", false, gsError, {}},
        TInterpCase{"UNL UNT MTA LISTEN", {}, "", false, gsError, {}},
        TInterpCase{"UNL FOO", {}, "", false, gsError, {}},
        TInterpCase{"UNL 3", {}, "", false, gsError, {}},
        TInterpCase{"UNL UNT MTA LISTEN 3 DATA 'x' EOI", {3}, "x", false, gsError, {}}));

TEST(GpibSim, RemoteAndGoToLocal)
{
    TSimGpibBoard board;
    TSimGpibDevice d;
    board.AddDevice(3, &d);
    int32_t st = -1;
    board.Transmit("UNL UNT MTA LISTEN 3 DATA 'a' 13", st);
    // The data arrived, but without REN being addressed is not enough to put the device into
    // remote.
    EXPECT_FALSE(d.Remote());
    board.Transmit("REN UNL UNT MTA LISTEN 3 DATA 'a' 13", st);
    EXPECT_TRUE(d.Remote());
    // GTL wins over the addressing that follows it in the same text: device 3 is a listener again
    // and still local.
    board.Transmit("GTL UNL UNT MTA LISTEN 3", st);
    EXPECT_EQ(st, gsOk);
    EXPECT_FALSE(d.Remote());
}

TEST(GpibSim, DeviceModes)
{
    TSimGpibBoard board;
    TSimGpibDevice d;
    board.AddDevice(3, &d);
    d.SetPollByte(0x41);
    // Expected status of a send, a read and a serial poll for each device mode. A silent device
    // takes data and answers polls but never replies; a failing one is seen on the bus yet times
    // out on everything; an absent one makes the send fail at once, as there is no listener, while
    // reads and polls run into the time-out.
    struct {
        TSimDeviceMode Mode;
        int32_t Send, Enter, Poll;
        bool Present;
    } cases[] = {
        {sdPresent, gsOk, gsOk, gsOk, true},
        {sdSilent, gsOk, gsTimeOut, gsOk, true},
        {sdFailing, gsTimeOut, gsTimeOut, gsTimeOut, true},
        {sdAbsent, gsError, gsTimeOut, gsTimeOut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        d.SetMode(c.Mode);
        // A reply is waiting in every mode, so a time-out below comes from the mode and not from
        // an empty queue.
        d.QueueReply("R");
        int32_t st = -1;
        board.Transmit("UNL UNT MTA LISTEN 3 DATA 'x' 13", st);
        EXPECT_EQ(st, c.Send);
        char buf[8];
        // Starts at a wrong count, so the check for 0 also proves that a failed Enter writes n.
        uint16_t n = 99;
        board.Enter(buf, sizeof buf, n, 3, st);
        EXPECT_EQ(st, c.Enter);
        EXPECT_EQ(n, c.Enter == gsOk ? 1 : 0);
        uint8_t p = 0;
        board.SPoll(3, p, st);
        EXPECT_EQ(st, c.Poll);
        EXPECT_EQ(board.ListenerPresent(3), c.Present);
        // The board keeps its pointer to d, so assigning a new value leaves the device registered
        // at 3. The poll byte is lost with the old value and has to be set again.
        d = TSimGpibDevice();  // drop unread replies
        d.SetPollByte(0x41);
    }
}

TEST(GpibSim, EnterStopsAtInputTerminatorAndMaximum)
{
    TSimGpibBoard board;
    TSimGpibDevice d;
    board.AddDevice(3, &d);
    char buf[16];
    uint16_t n = 0;
    int32_t st = -1;
    d.QueueReply("12.5\r\nxy");
    // Byte 10 (line feed) now ends a read. It is taken from the reply but not stored, while the
    // carriage return before it is: "12.5\r\nxy" gives five bytes first.
    board.SetInputEOS(10);
    board.Enter(buf, sizeof buf, n, 3, st);
    EXPECT_EQ(st, gsOk);
    EXPECT_EQ(QByteArray(buf, n), QByteArray("12.5\r"));
    // The rest of the same reply stays queued for the next read; "xy" has no line feed and ends
    // with the message.
    board.Enter(buf, sizeof buf, n, 3, st);
    EXPECT_EQ(QByteArray(buf, n), QByteArray("xy"));
    board.Enter(buf, sizeof buf, n, 3, st);
    EXPECT_EQ(st, gsTimeOut);  // nothing more to say

    // Byte arrays: the end of a message comes with EOI (status 32).
    d.QueueReply("ABCDE");
    // RArray does no addressing of its own: the board must be listener and device 3 talker before
    // it is called.
    board.Transmit("UNL UNT MLA TALK 3", st);
    // Three of five bytes fill the request, so the status is plain gsOk. The next call asks for
    // eight, gets the remaining two and reports gsEnd.
    board.RArray(buf, 3, n, st);
    EXPECT_EQ(st, gsOk);
    EXPECT_EQ(QByteArray(buf, n), QByteArray("ABC"));
    board.RArray(buf, 8, n, st);
    EXPECT_EQ(st, gsEnd);
    EXPECT_EQ(QByteArray(buf, n), QByteArray("DE"));
}

TEST(GpibSim, ByteArraySendAndPorts)
{
    TSimGpibBoard board;
    TSimGpibDevice d;
    board.AddDevice(3, &d);
    int32_t st = -1;
    board.TArray("ab", 2, false, st);
    EXPECT_EQ(st, gsError);  // nobody addressed
    board.Transmit("UNL UNT MTA LISTEN 3", st);
    // Without EOI the message stays open; the next call adds "c" with EOI, and the device sees one
    // message "abc" instead of two.
    board.TArray("ab", 2, false, st);
    board.TArray("c", 1, true, st);
    EXPECT_EQ(st, gsOk);
    EXPECT_EQ(d.Messages(), QList<QByteArray>{"abc"});
    // 696 + 3 is port 699; the byte written there must read back unchanged.
    board.PortOut(696 + 3, 0x40);
    EXPECT_EQ(board.PortIn(699), 0x40);
    board.SetBoardPresent(false);
    EXPECT_EQ(board.BoardPresent(), 0);
    board.Transmit("UNL UNT", st);
    EXPECT_EQ(st, gsError);
}

TEST(GpibSim, CalibratorModel)
{
    // The rows run in order on one calibrator, so each row states the whole state reached so far
    // and can't be moved alone. A refused line must change nothing: after "F2R0M1E-5=" the five
    // refused rows repeat function 2 and 1e-5. Numbers may lack digits on one side of the point
    // (".25", "2."), but not on both, and the first row's 50 is the frequency before any H line.
    struct {
        const char* Line;
        bool Refused;
        int Function;
        double Value, Frequency;
        bool On;
    } cases[] = {
        {"F3R0M0.5=", false, 3, 0.5, 50, false},
        {"H60=", false, 3, 0.5, 60, false},
        {"O1=", false, 3, 0.5, 60, true},
        {"F2R0M1E-5=", false, 2, 1e-5, 60, true},
        {"F1R0M0,5=", true, 2, 1e-5, 60, true},   // decimal comma
        {"F1R0M=", true, 2, 1e-5, 60, true},
        {"F4R0M1=", true, 2, 1e-5, 60, true},
        {"F1R0M1", true, 2, 1e-5, 60, true},
        {"H60.5=", true, 2, 1e-5, 60, true},
        {"F1R0M10=", false, 1, 10, 60, true},
        {"O0=", false, 1, 10, 60, false},
        {"H=", true, 1, 10, 60, false},
        {"H1234567890=", true, 1, 10, 60, false}, // ten digits
        {"F1R0M1e=", true, 1, 10, 60, false},     // exponent without digits
        {"F1R0M1.5 =", true, 1, 10, 60, false},
        {"F0R0M.25=", false, 0, 0.25, 60, false},
        {"F0R0M+2.=", false, 0, 2, 60, false},
        {"H400=", false, 0, 2, 400, false},
        {"F1R0M--1=", true, 0, 2, 400, false},
        {"F1R0M 1=", true, 0, 2, 400, false},
        {"F1R0M.=", true, 0, 2, 400, false},
        {"F1R0M-=", true, 0, 2, 400, false},
        {"F1R0Me5=", true, 0, 2, 400, false},
        {"F1R0M-2.5e+3=", false, 1, -2500, 400, false},
    };
    TSimGpibBoard board;
    TSimDatron4700 cal;
    board.AddDevice(3, &cal);
    QList<QByteArray> refused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        int32_t st = -1;
        // The bus status is gsOk even for a line the calibrator refuses: the bytes were delivered,
        // and the refusal shows only in Refused().
        board.Transmit("REN UNL UNT MTA LISTEN 3 DATA '" + QByteArray(c.Line) + "' 13", st);
        EXPECT_EQ(st, gsOk);
        if (c.Refused)
            refused.append(c.Line);
        // Comparing the whole list at each row catches a good line that was refused as well as a
        // bad one that was taken.
        EXPECT_EQ(cal.Refused(), refused);
        EXPECT_EQ(int(cal.Function()), c.Function);
        EXPECT_DOUBLE_EQ(cal.Value(), c.Value);
        EXPECT_DOUBLE_EQ(cal.Frequency(), c.Frequency);
        EXPECT_EQ(cal.OutputOn(), c.On);
    }
    // Refused lines are counted here too.
    EXPECT_EQ(cal.Lines().size(), qsizetype(std::size(cases)));
    EXPECT_TRUE(cal.Remote());
}

TEST(GpibBoardSeam, DefaultIsNoBoardAndCallsAreSerialised)
{
    int32_t st = -1;
    EXPECT_EQ(GpibBoard().BoardPresent(), 0);
    GpibBoard().Transmit("UNL UNT", st);
    EXPECT_EQ(st, gsError);
    uint8_t p = 1;
    GpibBoard().SPoll(3, p, st);
    EXPECT_EQ(st, gsError);
    EXPECT_FALSE(GpibBoard().ListenerPresent(3));

    TSimGpibBoard sim;
    TSimGpibDevice d;
    sim.AddDevice(3, &d);
    {
        // GpibBoard() gives sim while o lives; the check after the block shows that the boardless
        // default is back.
        TGpibBoardOverride o(sim);
        EXPECT_EQ(GpibBoard().BoardPresent(), 1);
        // Two threads sending whole lines: no line is torn or lost.
        auto send = [](char c) {
            // Each text holds both addressing and data. If two calls mixed, the UNL of one could
            // drop the listener of the other between its LISTEN and its DATA. The total of 2 x 200
            // = 400 messages shows a lost line, the check of each message a torn one.
            for (int i = 0; i < 200; ++i) {
                int32_t s = -1;
                GpibBoard().Transmit("UNL UNT MTA LISTEN 3 DATA '" + QByteArray(4, c) + "' 13", s);
            }
        };
        std::thread a(send, 'a'), b(send, 'b');
        a.join();
        b.join();
        ASSERT_EQ(d.Messages().size(), 400);
        for (const QByteArray& m : d.Messages())
            EXPECT_TRUE(m == "aaaa" || m == "bbbb") << m.constData();
    }
    EXPECT_EQ(GpibBoard().BoardPresent(), 0);
}

// The board unplugged and plugged again while a bus thread works on it, and
// its state read meanwhile: every transfer sees the board either there or
// gone (under the thread checker: no unlocked access to the board's state).
TEST(GpibSim, BoardPresenceChangesWhileABusThreadTransfers)
{
    TSimGpibBoard board;
    TSimGpibDevice d;
    board.AddDevice(3, &d);
    std::atomic<bool> Stop{false};
    std::atomic<int> Bad{0}, Transfers{0};
    std::thread Bus([&] {
        char buf[8];
        while (!Stop) {
            int32_t st = -1;
            uint16_t n = 0;
            board.Transmit("UNL UNT MTA LISTEN 3", st);
            board.TArray("x\n", 2, true, st);
            // The board can vanish between Transmit and TArray, so gsError is as valid as gsOk.
            if (st != gsOk && st != gsError)
                ++Bad;
            board.Enter(buf, sizeof buf, n, 3, st);
            // No reply is ever queued, so a read can only time out or find no board.
            if (st != gsTimeOut && st != gsError)
                ++Bad;
            ++Transfers;
        }
    });
    // Runs for at least 2000 switches and until 50 transfers have overlapped them; the cap below
    // ends the loop if the bus thread makes no progress.
    for (int i = 0; i < 2000 || Transfers.load() < 50; ++i) {
        board.SetBoardPresent(i % 2 == 0);
        (void)board.Listeners();
        (void)board.LastData();
        (void)board.Talker();
        if (i > 1000000)
            break;
    }
    Stop = true;
    Bus.join();
    EXPECT_EQ(Bad.load(), 0);
    // The loop can end with the board in either state, so it is removed explicitly before the last
    // check.
    board.SetBoardPresent(false);
    int32_t st = -1;
    board.TArray("x", 1, true, st);
    EXPECT_EQ(st, gsError);
    EXPECT_EQ(board.BoardPresent(), 0);
}
