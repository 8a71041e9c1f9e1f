#include "bus/Datron4700.h"
#include "bus/PC488.h"
#include "platform/FormatSettings.h"
#include "platform/GpibSim.h"
#include "TraceSink.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jx::bus;
using namespace jx::platform;

namespace {

// The pair of the calibration page on a simulated board with a calibrator at 3.
struct TBench {
    TSimGpibBoard Board;
    TSimDatron4700 Cal;
    TGpibBoardOverride Install{Board};
    TPC488Controller Ctl;
    TPC488Device Dev;
    TBench()
    {
        Board.AddDevice(3, &Cal);
        Ctl.SetEOS(eosCR);
        Ctl.SetTimeOut(0);
        Dev.SetEOS(eosCR);
        Dev.SetTimeOut(0);
        Dev.SetSendWithREN(true);
        Dev.SetGPIBBoard(&Ctl);
        Dev.Open();
    }
};

struct TSendCase {
    QByteArray Line;
    TEndOfSequence EOS;
    bool REN;
    QByteArray Command;
    QByteArray Received;  // what the calibrator took as its line
};

class PC488Send : public ::testing::TestWithParam<TSendCase> {};

} // namespace

TEST_P(PC488Send, CommandText)
{
    const TSendCase& c = GetParam();
    TBench b;
    b.Dev.SetEOS(c.EOS);
    b.Dev.SetSendWithREN(c.REN);
    b.Dev.SendStr(c.Line);
    EXPECT_EQ(b.Dev.ErrorCode, 0);
    EXPECT_EQ(b.Board.Commands().last(), c.Command);
    ASSERT_EQ(b.Cal.Lines().size(), 1);
    EXPECT_EQ(b.Cal.Lines().first(), c.Received);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PC488Send,
    ::testing::Values(
        TSendCase{"F1R0M10=", eosCR, true, "REN UNL UNT MTA LISTEN 3 DATA 'F1R0M10=' 13", "F1R0M10="},
        TSendCase{"it's", eosCR, false, "UNL UNT MTA LISTEN 3 DATA 'it''s' 13", "it's"},
        TSendCase{"", eosEOI, false, "UNL UNT MTA LISTEN 3 DATA '' END", ""},
        // Every byte goes with EOI, a last apostrophe ('), "'" (139) or "ï" (239) too.
        TSendCase{"ab'", eosEOI, false, "UNL UNT MTA LISTEN 3 DATA 'ab''' EOI 10", "ab'"},
        TSendCase{"a\x8b", eosEOI, false, "UNL UNT MTA LISTEN 3 DATA 'a\x8b' EOI 10", "a\x8b"},
        TSendCase{"a\xef", eosEOI, false, "UNL UNT MTA LISTEN 3 DATA 'a\xef' EOI 10", "a\xef"},
        TSendCase{"x", eosLF, false, "UNL UNT MTA LISTEN 3 DATA 'x' 10", "x"},
        TSendCase{"x", eosCRLF, false, "UNL UNT MTA LISTEN 3 DATA 'x' 13 10", "x"},
        TSendCase{"x", eosEOILF, false, "UNL UNT MTA LISTEN 3 DATA 'x' EOI 10", "x"},
        TSendCase{"x", eosNone, false, "UNL UNT MTA LISTEN 3 DATA 'x' EOI 10", "x"}));

TEST(PC488, OpenInitialisesTheBoardAndCloseGoesToLocal)
{
    TBench b;
    EXPECT_EQ(b.Board.IOAddress(0), 696);
    EXPECT_EQ(b.Board.InitializedAddress(), 0);
    EXPECT_EQ(b.Board.InitializedMode(), 0);
    EXPECT_TRUE(b.Ctl.IsOpen());
    EXPECT_TRUE(b.Dev.Present());
    b.Dev.SendStr("O1=");
    EXPECT_TRUE(b.Cal.Remote());
    b.Dev.Close();
    EXPECT_FALSE(b.Dev.IsOpen());
    EXPECT_EQ(b.Board.Commands().last(), QByteArray("GTL UNL UNT MTA LISTEN 3"));
    EXPECT_FALSE(b.Cal.Remote());
    b.Ctl.Close();
    EXPECT_EQ(b.Board.Commands().last(), QByteArray("UNL UNT"));
    // A device time-out of 0 is the board's 4000 ms, never an unbounded wait.
    EXPECT_FALSE(b.Board.TimeOuts().contains(0));
    EXPECT_EQ(b.Board.TimeOuts().last(), 4000);
}

TEST(PC488, SendAndReceiveErrors)
{
    struct {
        TSimDeviceMode Mode;
        int16_t Send, Receive;
    } cases[] = {
        {sdPresent, ceOk, ceOk},
        {sdSilent, ceOk, ceTimeOut},
        {sdFailing, ceTimeOut, ceTimeOut},
        {sdAbsent, ceGpibSendArray, ceTimeOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        TBench b;
        b.Dev.SetTimeOut(250);
        b.Cal.SetMode(c.Mode);
        b.Cal.QueueReply("12.5\r");
        b.Dev.SendStr("O0=");
        EXPECT_EQ(b.Dev.ErrorCode, c.Send);
        QByteArray line = "old";
        b.Dev.ReceiveStr(line);
        EXPECT_EQ(b.Dev.ErrorCode, c.Receive);
        EXPECT_EQ(line, c.Receive == ceOk ? QByteArray("12.5") : QByteArray());
        EXPECT_EQ(b.Dev.Present(), c.Mode != sdAbsent);
        EXPECT_EQ(b.Board.TimeOuts().last(), 250);
    }
}

TEST(PC488, ReceiveUsesTheDeviceTerminator)
{
    struct {
        TEndOfSequence EOS;
        QByteArray Reply, Line;
    } cases[] = {
        {eosCR, "1.5\r", "1.5"},
        {eosLF, "1.5\n", "1.5"},
        {eosCRLF, "1.5\r\n", "1.5"},
        {eosEOILF, "1.5\n", "1.5"},
        {eosEOILF, "1.5", "1.5"},  // only a line feed is removed
        {eosEOI, "1.5\r", "1.5\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply.constData());
        TBench b;
        b.Ctl.SetEOS(eosNone);  // the controller's own setting does not count
        b.Dev.SetEOS(c.EOS);
        jx::bustest::TTraceSink in, out;
        b.Dev.Input = &in;
        b.Dev.Output = &out;
        b.Cal.QueueReply(c.Reply);
        QByteArray line;
        b.Dev.ReceiveStr(line);
        EXPECT_EQ(b.Dev.ErrorCode, 0);
        EXPECT_EQ(line, c.Line);
        EXPECT_FALSE(in.Text().isEmpty());
        EXPECT_EQ(in.Text(), out.Text());
    }
}

TEST(PC488, ByteArraysAndSerialPoll)
{
    TBench b;
    b.Dev.SetEOS(eosLF);
    char data[] = {'A', 'B'};
    uint16_t n = 2;
    b.Dev.SendData(data, n);
    EXPECT_EQ(b.Dev.ErrorCode, 0);
    EXPECT_EQ(b.Cal.Lines().last(), QByteArray("AB"));

    b.Cal.QueueReply("XYZ");
    char buf[8] = {};
    n = sizeof buf;
    b.Dev.ReceiveData(buf, n);
    EXPECT_EQ(b.Dev.ErrorCode, 0);  // ended by EOI
    EXPECT_EQ(QByteArray(buf, n), QByteArray("XYZ"));
    n = sizeof buf;
    b.Dev.ReceiveData(buf, n);
    EXPECT_EQ(b.Dev.ErrorCode, ceTimeOut);
    EXPECT_EQ(n, 0);

    b.Cal.SetPollByte(0x50);
    uint8_t p = 0;
    b.Dev.GetSerialPollByte(p);
    EXPECT_EQ(b.Dev.ErrorCode, 0);
    EXPECT_EQ(p, 0x50);
    b.Cal.SetMode(sdAbsent);
    b.Dev.GetSerialPollByte(p);
    EXPECT_EQ(b.Dev.ErrorCode, ceSerialPoll);
    EXPECT_EQ(p, 0);
    n = 2;
    b.Dev.SendData(data, n);
    EXPECT_EQ(b.Dev.ErrorCode, ceGpibSendArray);

    b.Dev.SetSerialPollByte(0x42);
    EXPECT_EQ(b.Board.PortIn(696 + 3), 0x42);
}

TEST(PC488, TwoDevicesShareOneController)
{
    TBench b;
    TSimDatron4700 other;
    b.Board.AddDevice(5, &other);
    TPC488Device d5;
    d5.SetGPIBAddress(5);
    d5.SetEOS(eosCR);
    d5.SetGPIBBoard(&b.Ctl);
    d5.Open();
    // The first device sends after the second was opened: its own address.
    b.Dev.SendStr("O1=");
    d5.SendStr("O0=");
    EXPECT_EQ(b.Cal.Lines(), QList<QByteArray>{"O1="});
    EXPECT_EQ(other.Lines(), QList<QByteArray>{"O0="});
}

TEST(PC488, WithoutControllerOrBoard)
{
    TSimGpibBoard board;
    TGpibBoardOverride o(board);
    TPC488Device d;
    jx::bustest::TTraceSink out;
    d.Output = &out;
    d.SendStr("O1=");
    EXPECT_EQ(d.ErrorCode, ceNoController);
    EXPECT_EQ(out.Text(), QString("O1=\n"));
    EXPECT_FALSE(d.Present());
    QByteArray line;
    d.Error(0);
    d.ReceiveStr(line);
    EXPECT_EQ(d.ErrorCode, ceNoController);
    d.Error(0);
    d.SetSerialPollByte(1);
    EXPECT_EQ(d.ErrorCode, ceNoController);
    uint8_t p = 7;
    d.GetSerialPollByte(p);
    EXPECT_EQ(d.ErrorCode, ceNoBoard);
    d.Open();
    EXPECT_EQ(board.InitializedMode(), 2);  // a device without controller

    // The default backend: no board at all.
    IGpibBoard* sim = SetGpibBoard(nullptr);
    TPC488Controller c;
    TPC488Device d2;
    d2.SetGPIBBoard(&c);
    d2.Open();
    EXPECT_FALSE(c.Present());
    EXPECT_FALSE(d2.Present());
    d2.SendStr("O1=");
    EXPECT_EQ(d2.ErrorCode, ceGpibSendArray);
    d2.ReceiveStr(line);
    EXPECT_EQ(d2.ErrorCode, ceInputOverflow);
    EXPECT_TRUE(line.isEmpty());
    SetGpibBoard(sim);
}

// ---- calibrator driver -------------------------------------------------------

TEST(Datron4700, SettingLines)
{
    struct {
        const char* Name;
        std::function<bool(TDatron4700&)> Write;
        QList<QByteArray> Lines;
    } cases[] = {
        {"DC current", [](TDatron4700& d) { return d.SetDCCurrent(0.5); }, {"F2R0M0.5=", "H50="}},
        {"AC voltage", [](TDatron4700& d) { return d.SetACVoltage(10); }, {"F1R0M10=", "H50="}},
        {"DC voltage", [](TDatron4700& d) { return d.SetDCVoltage(-2.25); }, {"F0R0M-2.25=", "H50="}},
        {"AC current small", [](TDatron4700& d) { return d.SetACCurrent(1e-5); }, {"F3R0M1E-5=", "H50="}},
        {"60.5 Hz", [](TDatron4700& d) { return d.SetFrequency(60.5); }, {"H60="}},
        {"61.5 Hz", [](TDatron4700& d) { return d.SetFrequency(61.5); }, {"H62="}},
        {"frequency kept", [](TDatron4700& d) { return d.SetFrequency(400.4) && d.SetACCurrent(2); },
         {"H400=", "F3R0M2=", "H400="}},
        {"output on twice", [](TDatron4700& d) { return d.SetPowerOn(true) && d.SetPowerOn(true); },
         {"O1=", "O1="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBench b;
        TDatron4700 d;
        d.SetGPIBDevice(&b.Dev);
        d.SetActive(true);
        EXPECT_TRUE(d.WasActive());
        EXPECT_TRUE(c.Write(d));
        EXPECT_EQ(b.Cal.Lines(), c.Lines);
        EXPECT_TRUE(b.Cal.Refused().isEmpty());
        d.SetGPIBDevice(nullptr);  // no deactivation lines in this table
    }
}

TEST(Datron4700, DecimalCommaStillSendsPoint)
{
    TFormatSettings fs;
    fs.DecimalSeparator = u',';
    TFormatSettingsGuard g(fs);
    TBench b;
    TDatron4700 d;
    d.SetGPIBDevice(&b.Dev);
    d.SetACCurrent(0.25);
    EXPECT_EQ(b.Cal.Lines().first(), QByteArray("F3R0M0.25="));
    EXPECT_DOUBLE_EQ(b.Cal.Value(), 0.25);
    EXPECT_TRUE(b.Cal.Refused().isEmpty());
}

TEST(Datron4700, DeactivationOrderAndDestruction)
{
    TBench b;
    {
        TDatron4700 d;
        d.SetGPIBDevice(&b.Dev);
        d.SetActive(true);
        d.SetFrequency(60);
        d.SetACCurrent(1.5);
        d.SetPowerOn(true);
        EXPECT_TRUE(b.Cal.OutputOn());
        EXPECT_DOUBLE_EQ(b.Cal.ACCurrentOut(), 1.5);
        b.Cal.ClearMessages();
        d.SetActive(false);
        EXPECT_EQ(b.Cal.Lines(), (QList<QByteArray>{"F1R0M0=", "H60=", "O0="}));
        EXPECT_EQ(b.Board.Commands().last(), QByteArray("GTL UNL UNT MTA LISTEN 3"));
        EXPECT_FALSE(b.Cal.OutputOn());
        EXPECT_FALSE(d.GetRemoteActive());
        b.Cal.ClearMessages();
    }
    // The destructor switches the output off as well.
    EXPECT_EQ(b.Cal.Lines(), (QList<QByteArray>{"F1R0M0=", "H60=", "O0="}));

    TDatron4700 lone;
    EXPECT_FALSE(lone.GetActive());
    EXPECT_FALSE(lone.SendStr("O1="));
    lone.SetActive(false);  // nothing to send, nothing fails
    EXPECT_FALSE(lone.SetPowerOn(true));
}

TEST(Datron4700, FailedSendIsReported)
{
    TBench b;
    TDatron4700 d;
    d.SetGPIBDevice(&b.Dev);
    d.SetActive(true);
    EXPECT_TRUE(d.SetACCurrent(1));
    b.Cal.SetMode(sdAbsent);  // the calibrator dropped off the bus
    EXPECT_FALSE(d.GetActive());
    EXPECT_FALSE(d.SetACCurrent(2));
    EXPECT_EQ(b.Dev.ErrorCode, ceGpibSendArray);
    b.Cal.SetMode(sdFailing);
    EXPECT_FALSE(d.SetPowerOn(true));
    EXPECT_EQ(b.Dev.ErrorCode, ceTimeOut);
    d.SetGPIBDevice(nullptr);
}
