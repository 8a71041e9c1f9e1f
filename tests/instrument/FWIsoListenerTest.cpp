/*
 * Checks how the isochronous listener turns bus packets into fast and slow raw blocks, and how the
 * bus clock is unwrapped. A simulated bus sends a fixed number of generated packets; the listener
 * gathers them in its own thread and posts a message per finished block, which a counting window
 * receives once the test processes events. Because the stream ends by itself, the expected numbers
 * of messages and samples are exact. Record times must be set before the stream starts, and raw
 * blocks are read between Lock and Signal.
 */
#include "instrument/FWIso.h"
#include "instrument/FWTypes.h"
#include "platform/SimFw1394Bus.h"
#include "tests/support/FW6125Stream.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>

using namespace jx::bus;
using namespace jx::instrument;
using namespace jx::platform;
using jx::testsupport::TFW6125StreamBuilder;

namespace {

constexpr uint64_t kGuid = 0x0050C2FF00006125ull;

// Feeds the bus's channel 0 with the unit's packets, one per cycle, as the
// bus carries them (each quadlet's first byte most significant).
struct StreamOnBus {
    TSimFw1394Bus Bus;
    std::vector<uint32_t> Quads;
    // Atomic because the tests poll it from the main thread while packets are being fetched for
    // the listener.
    std::atomic<int> Sent{0};
    int Limit = 0;

    explicit StreamOnBus(int Packets)
    {
        TSimFw1394NodeInfo Info;
        Info.Guid = kGuid;
        Bus.AddNode(Info);
        Quads = TFW6125StreamBuilder().Build(Packets);
        Limit = Packets;
        // The source keeps a pointer to this object, so a StreamOnBus must stay where it was built
        // and outlive the listener that reads from it.
        Bus.SetStreamSource(0, [this](uint32_t, uint32_t, std::vector<uint8_t>& P) {
            // Ends the stream after the last generated packet, so no partial block can follow.
            if (Sent >= Limit)
                return false;
            P.resize(176);
            for (int I = 0; I < 44; ++I) {
                // A packet is 44 quadlets of 4 bytes, 176 in all. Packet number 2 therefore starts
                // at quadlet 88.
                const uint32_t Q = Quads[size_t(Sent * 44 + I)];
                P[size_t(4 * I)] = uint8_t(Q >> 24);
                P[size_t(4 * I + 1)] = uint8_t(Q >> 16);
                P[size_t(4 * I + 2)] = uint8_t(Q >> 8);
                P[size_t(4 * I + 3)] = uint8_t(Q);
            }
            ++Sent;
            return true;
        });
    }
};

struct Counter : TNotifyTarget {
    int Fast = 0, Slow = 0;
    Counter()
    {
        SetHandler([this](TMessage& M) {
            if (M.Msg == jx::WM_CH_FAST_RAW_DATA)
                ++Fast;
            if (M.Msg == jx::WM_CH_RAW_DATA)
                ++Slow;
        });
    }
    // Processes events until both counts are reached, since posted messages arrive no other way.
    // After 5 seconds it simply returns, and the caller's checks on the counts report the failure.
    void WaitFor(int F, int S)
    {
        QElapsedTimer T;
        T.start();
        while ((Fast < F || Slow < S) && T.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

TEST(FWIsoListener, RecordTimeShapesTheBlocks)
{
    TSimFw1394Bus Bus;
    auto L = jx::foundation::TQVThread::New<TFWIsoListener>(&Bus, QStringLiteral("FW6125"));
    L->SetMaxBytesPerIsoFrame(176);
    // The bus runs 8000 cycles a second: 3.3 s are 26400 cycles, split into 16 buffers of 1650,
    // and 0.2 s are 1600 cycles.
    L->SetRecordTime(3.3, 0.2);
    EXPECT_EQ(L->NumberOfBuffers(), 16u);
    EXPECT_EQ(L->FramesPerBuffer(), 1650u);
    EXPECT_EQ(L->BufferSize(), 26400u * 176);
    EXPECT_EQ(L->FastBufferSize(), 1600u * 176);
    EXPECT_EQ(L->RawData().GetNrOfElements(), 26400 * 44);
    EXPECT_EQ(L->FastRawData().GetNrOfElements(), 1600 * 44);
    // Zero or negative times and a slow time shorter than the fast one. Each refusal must leave
    // the previous settings intact.
    const std::pair<double, double> Refused[] = {{0, 0.2}, {-1, 0.2}, {3.3, 0}, {0.1, 0.2}};
    for (const auto& [Slow, Fast] : Refused) {
        EXPECT_THROW(L->SetRecordTime(Slow, Fast), std::invalid_argument) << Slow << " " << Fast;
        EXPECT_EQ(L->RecordTime(), 3.3);
        EXPECT_EQ(L->FastRecordTime(), 0.2);
        EXPECT_EQ(L->NumberOfBuffers(), 16u);
    }
    // A record time below the old fast time is fine once the fast time falls too.
    L->SetRecordTime(0.1, 0.05);
    EXPECT_EQ(L->NumberOfBuffers(), 2u);
}

TEST(FWIsoListener, CollectsFastAndSlowBlocksThatExtractCleanly)
{
    StreamOnBus S(64);
    Counter Wnd;
    auto L = jx::foundation::TQVThread::New<TFWIsoListener>(&S.Bus, QStringLiteral("FW6125"));
    L->SetMaxBytesPerIsoFrame(176);
    L->SetMsgWnd(&Wnd);
    L->SetRecordTime(0.004, 0.002);   // 2 buffers of 16 cycles; fast block 16, slow block 32 cycles
    ASSERT_EQ(L->StartIsoChannel(0), 0u);
    // The 64 packets make four fast blocks of 16 cycles and two slow blocks of 32.
    Wnd.WaitFor(4, 2);
    EXPECT_EQ(Wnd.Fast, 4);
    EXPECT_EQ(Wnd.Slow, 2);
    EXPECT_EQ(L->TotalBytesTransferred(), 64 * 176);

    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    L->RawData().Lock();
    EXPECT_TRUE(ExtractFWChannels(L->RawData(), true, 0, Ch, Counts));
    L->RawData().Signal();
    // Each packet brings 8 samples per channel, so 32 cycles give 256.
    EXPECT_EQ(Counts[0], 256);
    EXPECT_EQ(Ch[0]->GetValue(1), 256);   // the second slow block starts at sample 256
    // The generator counts samples upwards and adds 1000 per channel number. The second slow block
    // ends at sample 256 + 255 = 511, on channel 3 thus 3511.
    EXPECT_EQ(Ch[3]->GetValue(256), 3000 + 511);
    Counts = {};
    L->FastRawData().Lock();
    EXPECT_TRUE(ExtractFWChannels(L->FastRawData(), true, 0, Ch, Counts));
    L->FastRawData().Signal();
    EXPECT_EQ(Counts[1], 128);
    // The fourth fast block starts after three blocks of 128 samples, at 384.
    EXPECT_EQ(Ch[1]->GetValue(1), 1000 + 384);
}

TEST(FWIsoListener, FastBlockIsCollectedAcrossBuffers)
{
    // Two buffers of 13 cycles. The fast block takes the first one whole and 3 cycles of the
    // second; the remaining 10 are too few for another block.
    StreamOnBus S(26);
    Counter Wnd;
    auto L = jx::foundation::TQVThread::New<TFWIsoListener>(&S.Bus, QStringLiteral("FW6125"));
    L->SetMaxBytesPerIsoFrame(176);
    L->SetMsgWnd(&Wnd);
    L->SetRecordTime(0.0052, 0.002);   // 3 buffers of 13 cycles; fast block 16 cycles
    ASSERT_EQ(L->FramesPerBuffer(), 13u);
    ASSERT_EQ(L->StartIsoChannel(0), 0u);
    Wnd.WaitFor(1, 0);
    ASSERT_EQ(Wnd.Fast, 1);
    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    L->FastRawData().Lock();
    EXPECT_TRUE(ExtractFWChannels(L->FastRawData(), true, 0, Ch, Counts));
    L->FastRawData().Signal();
    EXPECT_EQ(Counts[0], 128);
    EXPECT_EQ(Ch[0]->GetValue(1), 0);
    EXPECT_EQ(Ch[0]->GetValue(128), 127);
}

TEST(FWIsoListener, WaitForCalcIsBoundedAndEndsAtStop)
{
    StreamOnBus S(64);
    Counter Wnd;
    auto L = jx::foundation::TQVThread::New<TFWIsoListener>(&S.Bus, QStringLiteral("FW6125"));
    L->SetMaxBytesPerIsoFrame(176);
    L->SetMsgWnd(&Wnd);
    L->SetRecordTime(0.004, 0.002);
    L->SetWaitForCalc(true);
    // Large enough that the waits in this test end through DataProcessed or through stopping, not
    // by running out.
    L->SetCalcTimeout(100000);
    ASSERT_EQ(L->StartIsoChannel(0), 0u);
    // The first slow block waits for its calculation; the data is taken.
    for (int I = 0; I < 2000 && S.Sent < 48; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Releases the first slow block. Its message is counted only when WaitFor processes events.
    L->DataProcessed();
    Wnd.WaitFor(0, 1);
    EXPECT_EQ(Wnd.Slow, 1);
    // The second one waits too; destroying the listener ends the wait.
    for (int I = 0; I < 2000 && S.Sent < 64; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    L.reset();
    // Getting here is the result: a wait that ignored the stop would hang in the reset above.
    SUCCEED();
}

TEST(FWIsoListener, OpeningAMissingNodeRaises)
{
    // No node is added, so the listener finds no unit to open.
    TSimFw1394Bus Bus;
    auto L = jx::foundation::TQVThread::New<TFWIsoListener>(&Bus, QStringLiteral("FW6125"));
    EXPECT_THROW(L->StartIsoChannel(0), std::runtime_error);
    auto None = jx::foundation::TQVThread::New<TFWIsoListener>(nullptr, QStringLiteral("FW6125"));
    EXPECT_THROW(None->StartIsoChannel(0), std::runtime_error);   // no driver at all
}

TEST(FWBusClock, RunsOnPastTheWrapOfTheSecondsCounter)
{
    TFWBusClock C;
    // Builds a cycle time value: seconds in the top 7 bits, the cycle count of 0 to 7999 below
    // them.
    auto At = [](uint32_t S, uint32_t Cycle) { return (S << 25) | (Cycle << 12); };
    // Time counts from the whole second of the first reading: second 120 becomes 0, and 4000 of
    // 8000 cycles add 0.5.
    EXPECT_NEAR(C.Seconds(At(120, 4000)), 0.5, 1e-9);
    EXPECT_NEAR(C.Seconds(At(127, 0)), 7.0, 1e-9);
    // The seconds counter wraps at 128, so second 1 means 129, which is 9 after 120.
    EXPECT_NEAR(C.Seconds(At(1, 0)), 9.0, 1e-9);
}
