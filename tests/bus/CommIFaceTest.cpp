/*
 * Checks the base communication interface and the GPIB and RS-232 devices with no hardware
 * connected. The calls run against the classes' own defaults, and the results are read from the
 * error code, from trace sinks that stand in for the trace windows, and from an in-memory settings
 * object. Trace sinks and the GPIB board are tied in by pointers that become null when their
 * target is deleted, and several tests delete the target on purpose. The error hook is a global,
 * so the test that sets it has to clear it again.
 */
#include "bus/CommIFace.h"
#include "bus/GpibDevice.h"
#include "bus/RS232Device.h"
#include "platform/IniFile.h"
#include "tests/bus/TraceSink.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::bus;

namespace {
// Keeps the address of the reporting field beside the code, so a test can tell which interface
// called the hook.
std::vector<std::pair<const std::atomic<int16_t>*, int16_t>> gHookCalls;
void RecordHook(const std::atomic<int16_t>* AField, int16_t ACode) { gHookCalls.emplace_back(AField, ACode); }
} // namespace

TEST(CommIFace, FreshInterfaceAndBaseOperations)
{
    TCommIFace c;
    EXPECT_EQ(c.GetTimeOut(), 1000);
    EXPECT_EQ(c.GetEOS(), eosCRLF);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.ErrorCode, 0);
    EXPECT_TRUE(c.Input.isNull());
    EXPECT_TRUE(c.Output.isNull());
    uint16_t len = 40;
    char buf[40];
    // The base class moves no data and reports this by setting the length to 0, in both
    // directions.
    c.SendData(buf, len);
    EXPECT_EQ(len, 0);
    len = 40;
    c.ReceiveData(buf, len);
    EXPECT_EQ(len, 0);
    EXPECT_TRUE(c.Present());
    EXPECT_TRUE(c.ClearBuff());
    c.Open();
    EXPECT_TRUE(c.IsOpen());
    c.Close();
    EXPECT_FALSE(c.IsOpen());
}

TEST(CommIFace, TraceWindowsAndDeadWindow)
{
    TCommIFace c;
    c.SetEOS(eosCR);
    c.SendStr("nothing traced"); // no window: no effect
    // On the heap so that it can be deleted while the interface still refers to it. The other sink
    // is declared after the interface and is therefore destroyed before it.
    auto* out = new jx::bustest::TTraceSink;
    jx::bustest::TTraceSink in;
    c.Output = out;
    c.Input = &in;
    c.SendStr("SEND");
    QByteArray r = "RECV";
    c.ReceiveStr(r);
    // The trace line ends with CR LF (one line break in the control)
    // whatever the terminator is.
    EXPECT_EQ(out->Text(), QString("SEND\n"));
    EXPECT_EQ(in.Text(), QString("RECV\n"));
    delete out;
    c.SendStr("window gone"); // skipped, no crash
}

TEST(CommIFace, ErrorHookSeesEveryCode)
{
    gHookCalls.clear();
    CommErrorHook = &RecordHook;
    TCommIFace c;
    c.Error(3);
    EXPECT_EQ(c.ErrorCode, 3);
    // Clearing the error goes through the hook as well, so two calls are expected.
    c.Error(0);
    EXPECT_EQ(c.ErrorCode, 0);
    // Reset before the checks, because an assertion that fails leaves the test at once and the
    // hook would stay set for the tests that follow.
    CommErrorHook = nullptr;
    ASSERT_EQ(gHookCalls.size(), 2u);
    EXPECT_EQ(gHookCalls[0].first, &c.ErrorCode);
    EXPECT_EQ(gHookCalls[0].second, 3);
    EXPECT_EQ(gHookCalls[1].second, 0);
}

TEST(CommIFace, DelayProcessesEvents)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // Even a delay of 0 has to process pending events once, or the queued timer would not have
    // fired.
    Delay(0);
    EXPECT_TRUE(fired);
    QElapsedTimer t;
    t.start();
    Delay(30);
    EXPECT_GT(t.elapsed(), 29);
}

TEST(GpibDevice, BareDeviceWithoutBoard)
{
    TGpibDevice d;
    EXPECT_EQ(d.GetGPIBAddress(), 3);
    EXPECT_FALSE(d.GetSendWithREN());
    d.SetEOS(eosEOI);
    d.Open();
    EXPECT_TRUE(d.IsOpen());
    jx::bustest::TTraceSink out;
    d.Output = &out;
    d.SendStr("F1R0M10=");
    EXPECT_EQ(out.Text(), QString("F1R0M10=\n"));
    QByteArray line;
    d.ReceiveStr(line);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(d.ErrorCode, 0);
    uint8_t b = 9;
    // A serial poll needs the board and sets ceNoBoard without one, whereas sending and receiving
    // above left the error code at 0.
    d.GetSerialPollByte(b);
    EXPECT_EQ(d.ErrorCode, ceNoBoard);

    // Clears the code left by the failed poll before the same poll is tried with a board.
    d.Error(0);
    auto* board = new TGpibBoard;
    EXPECT_EQ(board->GetGPIBAddress(), 0);
    d.SetGPIBBoard(board);
    d.Open();
    EXPECT_TRUE(board->IsOpen());
    d.GetSerialPollByte(b);
    // The 9 set at the start is overwritten, so the poll with a board does deliver a value.
    EXPECT_EQ(b, 0);
    EXPECT_EQ(d.ErrorCode, 0);
    delete board; // the device forgets it
    EXPECT_EQ(d.GetGPIBBoard(), nullptr);
    d.GetSerialPollByte(b);
    EXPECT_EQ(d.ErrorCode, ceNoBoard);
}

TEST(RS232Device, SettingsRoundTrip)
{
    jx::testsupport::TTempDir dir;
    jx::platform::TMemIniFile ini(dir.File("jx.cfg"));
    TRS232Device a;
    a.SetComPort(rsCom10);
    a.SetBaudRate(19200);
    a.SetParity(rsEven);
    a.SetStopBits(2);
    a.SetDataBits(7);
    a.SetProtocol(rsRTS_CTS);
    a.StoreSettings(ini, "Printer");
    // The port is stored as its number counted from 0, so COM10 becomes 9. The default of -1 would
    // show a missing key.
    EXPECT_EQ(ini.ReadInteger("Printer", "ComPort", -1), 9);
    // A second device loads from the same settings object, so each value must come from the stored
    // keys and not from what the first device holds.
    TRS232Device b;
    b.LoadSettings(ini, "Printer");
    EXPECT_EQ(b.GetComPort(), rsCom10);
    EXPECT_EQ(b.GetBaudRate(), 19200u);
    EXPECT_EQ(b.GetParity(), rsEven);
    EXPECT_EQ(b.GetStopBits(), 2);
    EXPECT_EQ(b.GetDataBits(), 7);
    EXPECT_EQ(b.GetProtocol(), rsRTS_CTS);
    TRS232Device c;
    c.LoadSettings(ini, "Missing"); // missing keys keep the current values
    EXPECT_EQ(c.GetComPort(), rsCOM1);
    EXPECT_EQ(c.GetBaudRate(), 9600u);
}
