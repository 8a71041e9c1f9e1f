/*
 * Drives the unit's model through raw driver requests, without the device classes. The node is
 * found by its interface GUID and opened before the first transaction; after that, writes in the
 * command space and reads in the status space show how values cross the bus. The second test sends
 * the start commands, lets a listener collect the stream and recovers the test object's loss angle
 * and current ratio from the samples.
 */
#include "bus/Vhpd.h"
#include "instrument/FWIso.h"
#include "instrument/FWTypes.h"
#include "tests/support/FW6125UnitModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <complex>

using namespace jx::bus;
using namespace jx::instrument;
using namespace jx::platform;
using jx::testsupport::TFW6125UnitModel;

namespace {

uint32_t Swap(uint32_t Q) { return jx::foundation::SwapQuadlet(Q); }

// Cmd is a byte offset into the command space, not an index, so neighbouring quadlet registers lie
// 4 apart.
uint32_t WriteCommand(TVhpd& D, uint32_t Cmd, uint32_t Value, bool SwapBytes)
{
    VHPD_ASYNC_WRITE W;
    W.DestinationAddress.HighPart = 0xFFFF;
    W.DestinationAddress.LowPart = 0xF0000B00 + Cmd;
    W.BlockSize = 4;
    uint32_t Q = SwapBytes ? Swap(Value) : Value;   // host memory, sent as it lies
    uint32_t Bytes = 0;
    return D.AsyncWriteSync(W, &Q, 2000, &Bytes, 4);
}

// Plain Fourier sum over the first N samples at Cycles periods per window. It is not normalised,
// which cancels in the ratio of two channels; GetValue counts from 1.
std::complex<double> Bin(const jx::signal::TChannelData& C, int N, double Cycles)
{
    std::complex<double> S;
    for (int I = 0; I < N; ++I)
        S += double(C.GetValue(I + 1)) * std::polar(1.0, -2 * M_PI * Cycles * I / N);
    return S;
}

} // namespace

TEST(FW6125UnitModel, CommandAndStatusRegistersOnTheBus)
{
    TSimFw1394Bus Bus;
    TFW6125UnitModel Unit(Bus);
    TVhpd D(&Bus);
    TVhpdDeviceList* L = D.CreateDeviceList(Fw1394InterfaceGuid());
    ASSERT_EQ(D.Open(0, L, Fw1394InterfaceGuid()), 0u);
    TVhpd::DestroyDeviceList(L);
    uint64_t Id = 0;
    ASSERT_EQ(D.GetDeviceUniqueId(Id), 0u);
    EXPECT_EQ(Id, TFW6125UnitModel::cGuid);

    // Command 20 <- 257 lands at 0xFFFF:F0000B14; the unit sees the value
    // itself only when the host swaps it into bus order.
    const std::pair<bool, uint32_t> Cases[] = {{true, 257}, {false, 0x01010000}};
    // 257 is 0x00000101. A little-endian host holds it as the bytes 01 01 00 00, which read as
    // 0x01010000 in bus order.
    for (const auto& [SwapBytes, Seen] : Cases) {
        ASSERT_EQ(WriteCommand(D, 20, 257, SwapBytes), 0u);
        EXPECT_EQ(Unit.Command(20), Seen) << SwapBytes;
        WriteCommand(D, 20, 0, true);
    }
    Unit.SetStatus(20, 0x31214352);
    VHPD_ASYNC_READ R;
    R.DestinationAddress.HighPart = 0xFFFF;
    R.DestinationAddress.LowPart = 0xF0000D00 + 20;
    R.BlockSize = 4;
    uint32_t Q = 0, Bytes = 0;
    ASSERT_EQ(D.AsyncReadSync(R, &Q, 2000, &Bytes, 4), 0u);
    EXPECT_EQ(Swap(Q), 0x31214352u);
    R.DestinationAddress.LowPart = 0xF0001000;   // nothing there
    EXPECT_EQ(D.AsyncReadSync(R, &Q, 2000, &Bytes, 4), VHPD_STATUS_UNIT_BUSY);
}

TEST(FW6125UnitModel, StartCommandsStreamTheTestObjectToTheListener)
{
    TSimFw1394Bus Bus;
    TFW6125UnitModel Unit(Bus);
    Unit.Capacitance = 2e-9;
    Unit.TanDelta = 0.01;
    Unit.SetPacketBudget(1600);
    TVhpd D(&Bus);
    TVhpdDeviceList* L = D.CreateDeviceList(Fw1394InterfaceGuid());
    ASSERT_EQ(D.Open(0, L, Fw1394InterfaceGuid()), 0u);
    TVhpd::DestroyDeviceList(L);

    int Slow = 0;
    TNotifyTarget Wnd;
    Wnd.SetHandler([&](TMessage& M) { Slow += M.Msg == jx::WM_CH_RAW_DATA; });
    auto Listen = jx::foundation::TQVThread::New<TFWIsoListener>(&Bus, QStringLiteral("FW6125"));
    Listen->SetMaxBytesPerIsoFrame(176);
    Listen->SetMsgWnd(&Wnd);
    Listen->SetRecordTime(0.1, 0.02);
    ASSERT_EQ(Listen->StartIsoChannel(0), 0u);
    EXPECT_FALSE(Unit.Streaming());
    for (const auto& [Cmd, Value] : {std::pair<uint32_t, uint32_t>{16, 2}, {16, 0 + 256}, {20, 1}, {20, 257}})
        ASSERT_EQ(WriteCommand(D, Cmd, Value, true), 0u);
    EXPECT_TRUE(Unit.Streaming());
    QElapsedTimer T;
    T.start();
    // Processing events lets a posted message reach the handler; after 5 s a missing block fails
    // the assertion below instead of hanging the test.
    while (Slow < 1 && T.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GE(Slow, 1);

    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    // The result is asserted after Signal, because a failing ASSERT returns at once and would
    // leave the block locked.
    Listen->RawData().Lock();
    const bool Clean = ExtractFWChannels(Listen->RawData(), true, 0, Ch, Counts);
    Listen->RawData().Signal();
    ASSERT_TRUE(Clean);
    // Five whole periods of 50 Hz at 48 kHz: the test current leads the
    // voltage by 90 degrees less the loss angle.
    const auto U = Bin(*Ch[0], 4800, 5), I = Bin(*Ch[1], 4800, 5);
    const double Phi = std::arg(I / U);
    EXPECT_NEAR(std::tan(M_PI / 2 - Phi), 0.01, 1e-4);
    // 2 pi * 50 Hz * 2 nF is 6.283e-7, and the factor 1e6 makes the expected ratio 0.6283.
    EXPECT_NEAR(std::abs(I) / std::abs(U), 2 * M_PI * 50 * 2e-9 * 1e6, 1e-4);

    // 20 <- 0 stops the stream.
    ASSERT_EQ(WriteCommand(D, 20, 0, true), 0u);
    EXPECT_FALSE(Unit.Streaming());
}
