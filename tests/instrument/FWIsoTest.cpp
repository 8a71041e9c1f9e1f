/*
 * Checks how a four-channel isochronous stream is read, from a single quadlet up to a whole raw
 * block. TFW6125StreamBuilder makes the packets, intact or with one chosen fault; Block() wraps
 * them with a bus time, and ExtractFWChannels turns them into channel data and sample counts.
 * ParseFW6125Quadlet is also driven alone: it takes one quadlet at a time and keeps its place in
 * TFWIsoInfo, so quadlets must come in stream order. Two further tests reach the same extraction
 * through the device object and from packets in the kernel's byte layout.
 */
#include "instrument/FWIso.h"
#include "instrument/JX61xxDevices.h"
#include "platform/Fw1394Linux.h"

#include <cstring>
#include "tests/support/FW6125Stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::bus;
using namespace jx::foundation;
using namespace jx::instrument;
using jx::testsupport::TFW6125StreamBuilder;

namespace {

// BusTime is in seconds and dates the block: extraction joins it with the stream's own time stamp
// to get the start time of channel 0. The size of a raw block counts quadlets, not bytes.
std::unique_ptr<TFWRawData> Block(const std::vector<uint32_t>& Q, long double BusTime = 7.05L)
{
    auto R = std::make_unique<TFWRawData>(0, int32_t(Q.size()));
    R->AssignRawData(Q.data(), int32_t(Q.size()));
    R->FWTimeStamp = BusTime;
    return R;
}

// Parser state for a single step: Next names the kind of quadlet expected now, and the parser
// overwrites it with the kind expected afterwards. Starting from InitIsoInfo keeps one case from
// leaking into the next.
TFWIsoInfo InState(TFWAVState Next, int32_t ActData = 10)
{
    TFWIsoInfo I;
    InitIsoInfo(I);
    I.Next = Next;
    I.actData = ActData;
    I.ulPrev = 1;
    return I;
}

} // namespace

TEST(FW6125Parser, OneQuadletPerStateTable)
{
    // The refused header rows each change one thing in an accepted header: the length, the tag or
    // the channel, of which 15 still passes and 16 does not.
    struct {
        const char* Name;
        TFWAVState State;
        uint32_t Q;
        TFWAVState Result;
        // A refusal leaves a different state by place: a bad header or trailer sends the parser
        // back to fwIsStartBuf to wait for a header, while a bad quadlet among the samples leaves
        // fwIsInvalidData.
        TFWAVState Next;
    } Cases[] = {
        {"header of 168 bytes", fwIsStartBuf, TFW6125StreamBuilder::Header(168), fwIsStartBuf, fwIsCIP1},
        {"header of 172 bytes", fwIsStartBuf, TFW6125StreamBuilder::Header(172), fwIsInvalidData, fwIsStartBuf},
        {"header of channel 15", fwIsStartBuf, TFW6125StreamBuilder::Header(168, 15), fwIsStartBuf, fwIsCIP1},
        {"not a header: tag 0", fwIsStartBuf, TFW6125StreamBuilder::Header(168, 0, 0), fwIsInvalidData, fwIsStartBuf},
        {"not a header: channel 16", fwIsStartBuf, TFW6125StreamBuilder::Header(168, 16), fwIsInvalidData, fwIsStartBuf},
        {"trailer, event form", fwIsEndBuf, 0x0C000484u, fwIsEndBuf, fwIsStartBuf},
        {"trailer, low half 0", fwIsEndBuf, 0x12340000u, fwIsEndBuf, fwIsStartBuf},
        {"header where a trailer belongs", fwIsEndBuf, TFW6125StreamBuilder::Header(168), fwIsStartBuf, fwIsCIP1},
        {"junk where a trailer belongs", fwIsEndBuf, 0x01000001u, fwIsInvalidData, fwIsStartBuf},
        {"tag 1", fwIsChData, 0x01000005u, fwIsChData, fwIsChData},
        {"tag 4 ends the group", fwIsChData, 0x04FFFFFFu, fwIsChData, fwIsTimeStamp},
        {"tag 0", fwIsChData, 0x00000005u, fwIsInvalidData, fwIsInvalidData},
        {"tag 5", fwIsChData, 0x05000005u, fwIsInvalidData, fwIsInvalidData},
        {"a state outside the stream", fwIsData55, 0x01000005u, fwIsInvalidData, fwIsInvalidData},
    };
    for (const auto& C : Cases) {
        TFWIsoInfo I = InState(C.State);
        int32_t Sample = 0;
        long double T = 0;
        EXPECT_EQ(ParseFW6125Quadlet(C.Q, I, Sample, T), C.Result) << C.Name;
        EXPECT_EQ(I.Next, C.Next) << C.Name;
    }
    // The header's length counts the packet's quadlets; samples are signed.
    TFWIsoInfo I = InState(fwIsStartBuf);
    int32_t Sample = 0;
    long double T = 0;
    // 168 bytes / 4 = 42 quadlets, which must replace the 10 that InState put into actData.
    ParseFW6125Quadlet(TFW6125StreamBuilder::Header(168, 3), I, Sample, T);
    EXPECT_EQ(I.actData, 42);
    EXPECT_EQ(I.Channel, 3);
    I = InState(fwIsChData);
    // The top byte is the tag and the low 24 bits are the sample: tag 4 gives channel index 3, and
    // 0xFFFFFF is sign-extended to -1 instead of being read as 16777215.
    ParseFW6125Quadlet(0x04FFFFFFu, I, Sample, T);
    EXPECT_EQ(Sample, -1);
    EXPECT_EQ(I.Channel, 3);
    // A time stamp in seconds: 5 s, cycle 100, offset 1536.
    I = InState(fwIsTimeStamp);
    // Seconds start at bit 25, cycles of 125 µs at bit 12, and the low 12 bits count ticks of
    // 24.576 MHz: 5 + 0.0125 + 0.0000625 = 5.0125625 s.
    EXPECT_EQ(ParseFW6125Quadlet((5u << 25) | (100u << 12) | 1536u, I, Sample, T), fwIsTimeStamp);
    EXPECT_NEAR(double(T), 5.0 + 100 * 125e-6 + 1536 / 24576000.0, 1e-12);
}

TEST(FW6125Extraction, A512TickStreamExtractsAllFourChannels)
{
    TFW6125StreamBuilder B;
    // Sign and thousands identify the channel and the rest the sample, so swapped channels or a
    // shifted start show up: channel 1 runs from -1000 to -1319, channel 2 from 2000 to 2319.
    B.Sample = [](int Ch, int64_t N) { return int32_t((Ch % 2 ? -1 : 1) * (1000 * Ch + N)); };
    for (bool ZeroTrailer : {false, true}) {
        B.ZeroTrailer = ZeroTrailer;
        auto R = Block(B.Build(40));
        jx::signal::TChannelDataArray Ch;
        std::array<int32_t, 4> Counts{};
        ASSERT_TRUE(ExtractFWChannels(*R, true, 0, Ch, Counts)) << ZeroTrailer;
        // A packet carries 8 samples per channel, so 40 packets give 320.
        EXPECT_EQ(Counts, (std::array<int32_t, 4>{320, 320, 320, 320}));
        for (int C = 0; C < 4; ++C) {
            EXPECT_EQ(Ch[size_t(C)]->NrOfValids, 320);
            EXPECT_EQ(Ch[size_t(C)]->GetValue(1), (C % 2 ? -1 : 1) * 1000 * C);
            // GetValue counts from 1, so index 320 holds sample N = 319.
            EXPECT_EQ(Ch[size_t(C)]->GetValue(320), (C % 2 ? -1 : 1) * (1000 * C + 319));
            // 24576000 ticks per second / 512 ticks per sample = 48000 samples per second.
            EXPECT_NEAR(double(Ch[size_t(C)]->DeltaX), 1.0 / 48000, 1e-12);
        }
        EXPECT_NE(Ch[0]->StartTime, -1.0);   // joined with the block's bus time
        EXPECT_EQ(Ch[1]->StartTime, -1.0);
    }
}

TEST(FW6125Extraction, FaultsEndTheExtractionWithFailure)
{
    struct {
        const char* Name;
        // Applied to a fresh builder for each case, so faults never add up.
        std::function<void(TFW6125StreamBuilder&)> Fault;
        bool FourChannels;
        int32_t SamplesBefore;   // samples of channel 0 found before the fault
    } Cases[] = {
        {"523-tick gap after the 31st stamp", [](TFW6125StreamBuilder& B) { B.GapAfterStamp = 31; B.GapTicks = 523; }, true, 31},
        {"tag 5 in channel 3", [](TFW6125StreamBuilder& B) { B.BadTagAt = 20; B.BadTag = 5; }, true, 21},
        {"tag 0 in channel 3", [](TFW6125StreamBuilder& B) { B.BadTagAt = 20; B.BadTag = 0; }, true, 21},
        {"packet of 172 bytes", [](TFW6125StreamBuilder& B) { B.DataLength = 172; }, true, 0},
        {"one channel meets tag 2", [](TFW6125StreamBuilder&) {}, false, 1},
        {"stream of 560 ticks", [](TFW6125StreamBuilder& B) { B.TicksPerSample = 560; }, true, 2},
    };
    for (const auto& C : Cases) {
        TFW6125StreamBuilder B;
        C.Fault(B);
        auto R = Block(B.Build(40));
        jx::signal::TChannelDataArray Ch;
        std::array<int32_t, 4> Counts{};
        EXPECT_FALSE(ExtractFWChannels(*R, C.FourChannels, 0, Ch, Counts)) << C.Name;
        // The counts are filled even when the extraction fails and tell how far it came. BadTagAt
        // counts from 0 and channel 0 precedes channel 3 in a group, so a bad tag at 20 leaves
        // groups 0 to 20, that is 21 samples; a refused header leaves none.
        EXPECT_EQ(Counts[0], C.SamplesBefore) << C.Name;
        if (!C.FourChannels) {
            // With one channel asked for, no data object is made for the second. The stream still
            // holds four, so the quadlet after the first sample has tag 2 and ends the extraction
            // at one sample.
            EXPECT_EQ(Ch[1], nullptr) << C.Name;
        }
    }
    // The same gap early in the block is within the tolerance.
    TFW6125StreamBuilder B;
    B.GapAfterStamp = 29;
    B.GapTicks = 514;
    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    EXPECT_TRUE(ExtractFWChannels(*Block(B.Build(40)), true, 0, Ch, Counts));
}

TEST(FW6125Extraction, NoDataAndTrailingZerosFail)
{
    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    TFWRawData Empty(0, 0);
    EXPECT_FALSE(ExtractFWChannels(Empty, true, 0, Ch, Counts));
    TFW6125StreamBuilder B;
    auto Q = B.Build(4);
    // After the last trailer a header is due, and a zero quadlet is not one.
    Q.insert(Q.end(), 10, 0u);   // a block not filled to its end
    EXPECT_FALSE(ExtractFWChannels(*Block(Q), true, 0, Ch, Counts));
    EXPECT_EQ(Counts[3], 32);
}

TEST(FW6125Extraction, TriggerPositionOnTheRisingCrossing)
{
    TFW6125StreamBuilder B;
    // 50 Hz sine of 1000000 counts, rising through zero at sample 960 (0-based);
    // the test fires once the rise passes level + hysteresis, 16 samples later.
    B.Sample = [](int, int64_t N) { return int32_t(std::lround(1e6 * std::sin(2 * M_PI * 50.0 * double(N) / 48000 - 0.001))); };
    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    ASSERT_TRUE(ExtractFWChannels(*Block(B.Build(150)), true, 0, Ch, Counts));
    // TrgPos counts from 1: 960 + 16 + 1 = 977. The sine is at 97022 at sample 975 and at 103534
    // at sample 976. It also rises through zero between samples 0 and 1, but that first rise must
    // not be reported.
    EXPECT_EQ(Ch[0]->TrgPos, 977);
    EXPECT_EQ(Ch[0]->NrOfValids, 1200);
}

TEST(FW6125Extraction, JoinTimeStamp)
{
    struct {
        // A holds the stamp's fraction of a second, B the bus time. A fraction above that of the
        // bus time belongs to the previous second: 0.9 > 0.05 gives 7 - 1 + 0.9 = 6.9, while 0.1 <
        // 0.5 gives 7 + 0.1 = 7.1.
        long double A, B, Joined;
    } Cases[] = {
        {0.9L, 7.05L, 6.9L},   // the stamp lies in the second before the bus time
        {0.1L, 7.5L, 7.1L},    // the stamp lies in the bus time's second
        {0.5L, 0.0L, 0.5L},    // no bus time
    };
    for (const auto& C : Cases)
        EXPECT_NEAR(double(JoinTimeStamp(C.A, C.B)), double(C.Joined), 1e-9) << double(C.A) << " " << double(C.B);
}

TEST(FW6125Extraction, TheDeviceExtractsItsRawBlockAndRefusesABadOne)
{
    T61xxDeviceAbstract Dev;
    jx::signal::TChannelDataArray Ch;
    EXPECT_FALSE(Dev.ExtractData(Ch));   // no block
    TFW6125StreamBuilder B;
    auto Good = Block(B.Build(10));
    // The device gets a plain pointer; the unique_ptr here stays the owner, so the block must
    // outlive its use by the device.
    Dev.SetRawData(Good.get());
    ASSERT_TRUE(Dev.ExtractData(Ch));
    EXPECT_EQ(Ch[3]->NrOfValids, 80);
    B.BadTagAt = 3;
    auto Bad = Block(B.Build(10));
    Dev.SetRawData(Bad.get());
    EXPECT_FALSE(Dev.ExtractData(Ch));
    // Dev is declared first and therefore destroyed last, after both blocks; without this it would
    // end its life holding a dangling pointer.
    Dev.SetRawData(nullptr);
}

TEST(FW6125Extraction, PacketsRewrittenFromTheKernelLayoutExtract)
{
    // Packets as the kernel delivers them (header and payload in bus order),
    // rewritten and collected as the listener does: read as host quadlets,
    // then every quadlet byte-swapped.
    TFW6125StreamBuilder B;
    const auto Q = B.Build(8);
    std::vector<uint8_t> Buffer;
    // A packet is 44 quadlets: header, 42 of payload, trailer. The builder's trailer at index 43
    // is left out because the rewriting adds its own, which gives 4 + 168 + 4 = 176 bytes.
    for (size_t P = 0; P < 8; ++P) {
        const uint32_t Ohci = SwapQuadlet(Q[P * 44]);
        const uint8_t Hdr[4] = {uint8_t(Ohci >> 24), uint8_t(Ohci >> 16), uint8_t(Ohci >> 8), uint8_t(Ohci)};
        std::vector<uint8_t> Payload;
        for (size_t I = 1; I < 43; ++I)
            for (int Sh = 24; Sh >= 0; Sh -= 8)
                Payload.push_back(uint8_t(Q[P * 44 + I] >> Sh));
        uint8_t Out[176];
        ASSERT_EQ(jx::platform::RewriteFwRxPacket(Hdr, Payload.data(), Payload.size(), 0x2000, Out, sizeof(Out)), 176u);
        Buffer.insert(Buffer.end(), Out, Out + 176);
    }
    TFWRawData R(0, int32_t(Buffer.size() / 4));
    std::memcpy(R.Data(), Buffer.data(), Buffer.size());
    R.SwapAllBytes();
    jx::signal::TChannelDataArray Ch;
    std::array<int32_t, 4> Counts{};
    EXPECT_TRUE(ExtractFWChannels(R, true, 0, Ch, Counts));
    EXPECT_EQ(Counts[2], 64);
}
