/*
 * Drives the 1394 stream decoders first as single functions, then as a state machine fed one
 * quadlet at a time. A TFWIsoInfo carries the state between calls: Next selects how the coming
 * quadlet is read, pos5x says where the marker byte sits, and ulPrev keeps the previous data
 * quadlet, from which samples are completed. The stream tests build packets with TIsoWriter or by
 * hand, set up that state, and let ParseAll tally the results. The last test sends damaged streams
 * through the same decoders to check that they stay within bounds.
 */
#include "foundation/IsoDecoders.h"
#include "tests/bus/IsoFuzz.h"
#include "tests/bus/IsoStreamBuilder.h"

#include <gtest/gtest.h>
#include <random>

using namespace jx::foundation;
using jx::bustest::IsoHeader;
using jx::bustest::TIsoWriter;

TEST(IsoDecoders, FieldDecoders)
{
    // Ticks are seconds * 24576000 + cycles * 3072 + offset, here 24576000 + 6144 + 3.
    EXPECT_DOUBLE_EQ(CycleTimeToTicks(1u << 25 | 2u << 12 | 3u), 24582147.0);
    TCycleTime c;
    DecodeCycleTime(0xFFFFFFFFu, c);
    EXPECT_EQ(c.CycleOffset, 4095u);
    EXPECT_EQ(c.CycleCount, 8191u);
    EXPECT_EQ(c.CycleSeconds, 127u);
    EXPECT_EQ(SwapQuadlet(0x11223344u), 0x44332211u);

    struct { uint32_t v; int32_t out; } ext[] = {{0x7FFFFF, 0x7FFFFF}, {0x800000, -0x800000}, {0xFFFFFE, -2}, {0, 0}};
    for (auto& e : ext)
        EXPECT_EQ(SignExtend24(e.v), e.out) << e.v;

    // Byte positions count from 1 at the least significant byte to 4 at the most significant. With
    // two markers, as in 0x00550055, the higher position is reported along with a count of 2;
    // without a marker both are 0.
    struct { uint32_t q; int pos; int count; } marks[] = {
        {0x55000000u, 4, 1}, {0x00005500u, 2, 1}, {0x00550055u, 3, 2}, {0x12345678u, 0, 0}};
    for (auto& m : marks) {
        // Starting at -1 shows that the call writes the count even when it finds nothing.
        int cnt = -1;
        EXPECT_EQ(FindMarker(cMarkerU, m.q, cnt), m.pos) << std::hex << m.q;
        EXPECT_EQ(cnt, m.count);
    }
    EXPECT_TRUE(CheckMarker(0x00540000u, 3, cMarkerT));
    // Positions outside 1 to 4 give false, whatever the quadlet holds.
    EXPECT_FALSE(CheckMarker(0x00540000u, 0, cMarkerT));
    EXPECT_FALSE(CheckMarker(0x00540000u, 5, cMarkerT));
    EXPECT_TRUE(IsValidIsoHeaderTag(0x02801234u));
    EXPECT_TRUE(IsValidIsoHeaderTag(0x84310000u));
    EXPECT_TRUE(IsValidIsoHeaderTag(0xC500FFFFu));
    EXPECT_FALSE(IsValidIsoHeaderTag(0xC501FFFFu));

    TIR_HEADER h;
    // IsoHeader(5, 104) is 0xA0456800, which swaps to 0x006845A0: length 0x0068, then 0x45 as tag
    // 1 and channel 5, then code 0xA in the upper half of the last byte.
    DecodeIRHeader(SwapQuadlet(IsoHeader(5, 104)), h);
    EXPECT_EQ(h.DATALENGTH, 104u);
    EXPECT_EQ(h.CHANNUM, 5u);
    EXPECT_EQ(h.TAG, 1u);
    EXPECT_EQ(h.TCODE, 0xAu);
}

TEST(IsoDecoders, HeaderAcceptance)
{
    // An accepted header sets actData to the payload length in quadlets, so 104 bytes give 26, the
    // largest count allowed; 108 bytes would give 27.
    struct Case { uint32_t q; TFWAVState result; int actData; } cases[] = {
        {0xA34F0000u | (104u << 8), fwIsStartBuf, 26},    // only the bits of mask 0xF0F0 count
        {IsoHeader(0, 104), fwIsStartBuf, 26},
        {0xB0400000u | (16u << 8), fwIsInvalidData, 0},    // not an isochronous data block
        {IsoHeader(0, 108), fwIsInvalidData, 0},           // longer than a packet may be
        {IsoHeader(0, 4), fwIsInvalidData, 0},             // shorter than the CIP header
        {IsoHeader(0, 18), fwIsInvalidData, 0},            // not whole quadlets
    };
    for (const Case& c : cases) {
        TFWIsoInfo info;
        InitIsoInfo(info);
        info.Next = fwIsStartBuf;
        int32_t s = 0;
        long double t = 0;
        EXPECT_EQ(ParseIsoQuadlet(&c.q, 1, info, s, t), c.result) << std::hex << c.q;
        // A rejected header leaves the parser waiting for another header, which is what lets it
        // find its way back into a stream.
        EXPECT_EQ(info.Next, c.result == fwIsStartBuf ? fwIsCIP1 : fwIsStartBuf);
        if (c.result == fwIsStartBuf) {
            EXPECT_EQ(info.actData, c.actData);
        }
    }
}

namespace {
struct TParsed {
    std::vector<int32_t> Samples;
    int Invalid = 0, Trailers = 0, Headers = 0, Discontinuities = 0;
};

TParsed ParseAll(const std::vector<uint32_t>& q, TFWIsoInfo& info)
{
    TParsed p;
    // Quadlets must go in order and once each, because info remembers the previous one. The count
    // passed is what remains from i onward, so the parser knows where the buffer ends.
    for (size_t i = 0; i < q.size(); ++i) {
        int32_t s = 0;
        long double t = 0;
        switch (ParseIsoQuadlet(q.data() + i, q.size() - i, info, s, t)) {
        case fwIsData55:
        case fwIsData54: p.Samples.push_back(s); break;
        case fwIsInvalidData: ++p.Invalid; break;
        case fwIsEndBuf: ++p.Trailers; break;
        case fwIsStartBuf: ++p.Headers; break;
        case fwTimeDiscontinuity: ++p.Discontinuities; break;
        // CIP quadlets and regular time stamps are not tallied.
        default: break;
        }
    }
    return p;
}
} // namespace

TEST(IsoDecoders, SamplesOfAStreamAtMarkerPosition4)
{
    TIsoWriter w;
    w.Packet(1, {100, -2, 0x7FFFFF});
    w.Packet(1, {-0x800000, 7});
    TFWIsoInfo info;
    SyncIsoStream(w.Q.data(), info, w.Q.size());
    EXPECT_EQ(info.pos5x, 4);
    EXPECT_FALSE(info.IsLeftRight);
    // Sync is checked on its own above; the parse then starts from a fresh state, with the
    // position and the header state set by hand.
    InitIsoInfo(info);
    info.pos5x = 4;
    info.Next = fwIsStartBuf;
    TParsed p = ParseAll(w.Q, info);
    // The first data quadlet only primes the parser; after that each data
    // quadlet delivers the sample held in the one before it.
    EXPECT_EQ(p.Samples, (std::vector<int32_t>{100, -2, 0x7FFFFF, -0x800000}));
    // The priming quadlet is the one invalid result. The held quadlet outlives a packet's end:
    // 0x7FFFFF closes the first packet and is delivered by the first data quadlet of the second,
    // while 7 is still held at the end.
    EXPECT_EQ(p.Invalid, 1);
    EXPECT_EQ(p.Trailers, 2);
    EXPECT_EQ(info.Channel, 1);
}

TEST(IsoDecoders, ResynchronisesAfterBadLengths)
{
    TIsoWriter w;
    w.Packet(0, {1, 2});
    // A header that claims more than a packet can hold, followed by junk.
    w.Q.push_back(IsoHeader(0, 108));
    // Under mask 0xF0F0 the upper half 0x1234 becomes 0x1030 rather than 0xA040, so the junk is
    // passed over while the parser looks for a header.
    for (uint32_t j = 0; j < 7; ++j)
        w.Q.push_back(0x12345678u + j);
    // A packet whose length leaves a time stamp without its data quadlet.
    w.Q.push_back(IsoHeader(0, 12));
    w.Q.push_back(0x00020000u);
    w.Q.push_back(0x9002FFFFu);
    w.Q.push_back(jx::bustest::CycleTimeOfTicks(2000000));
    w.Q.push_back(0x84u);
    w.Packet(0, {3, 4, 5});
    TFWIsoInfo info;
    InitIsoInfo(info);
    info.pos5x = 4;
    info.Next = fwIsStartBuf;
    TParsed p = ParseAll(w.Q, info);
    // The header of 108 bytes is not counted, the one of 12 is. Sample 2 stays held through the
    // junk and the short packet until 3 arrives.
    EXPECT_EQ(p.Headers, 3);
    EXPECT_EQ(p.Trailers, 3);
    EXPECT_EQ(p.Samples, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(info.Next, fwIsStartBuf);
}

TEST(IsoDecoders, MarkerPositionsAndSync)
{
    // Marker "T" at byte position 3: the sample spans the lower 16 bits of the
    // previous quadlet and the top byte of the current one.
    std::vector<uint32_t> q = {IsoHeader(2, 40), 0x00020000u, 0x9002FFFFu};
    // The second quadlet joins 0xABCD from the first with its own top byte 0xEF to give 0xABCDEF;
    // the last joins 0x0000 with 0x01 to give 1. Four quadlets thus yield three samples.
    const uint32_t data[4] = {0x0054ABCDu, 0xEF54ABCDu, 0xEF540000u, 0x01540000u};
    for (uint32_t d : data) {
        q.push_back(jx::bustest::CycleTimeOfTicks(500000));
        q.push_back(d);
    }
    q.push_back(0x84u);
    TFWIsoInfo info;
    InitIsoInfo(info);
    // No InitIsoInfo follows this call, so the parse below uses the marker position found here.
    SyncIsoStream(q.data(), info, q.size());
    EXPECT_EQ(info.pos5x, 3);
    info.Next = fwIsStartBuf;
    info.ulPrev = 0;
    TParsed p = ParseAll(q, info);
    EXPECT_EQ(p.Samples, (std::vector<int32_t>{SignExtend24(0xABCDEF), SignExtend24(0xABCDEF), 0x000001}));

    // Sync over a buffer that ends right after the CIP header looks no further.
    std::vector<uint32_t> shortBuf = {0x84u, IsoHeader(0, 40), 0x00020000u, 0x9002FFFFu};
    InitIsoInfo(info);
    SyncIsoStream(shortBuf.data(), info, shortBuf.size());
    EXPECT_EQ(info.pos5x, 0);
}

TEST(IsoDecoders, PositionFourPreviousQuadlet)
{
    TFWIsoInfo info;
    InitIsoInfo(info);
    info.Next = fwIsData55;
    info.pos5x = 4;
    info.actData = 4;
    // At position 4 the sample is the lower three bytes of the held quadlet, 0xFFFFFE or -2; the 1
    // in the current quadlet is not delivered yet.
    info.ulPrev = 0x55FFFFFEu;
    const uint32_t q = 0x55000001u;
    int32_t s = 0;
    long double t = 0;
    EXPECT_EQ(ParseIsoQuadlet(&q, 1, info, s, t), fwIsData55);
    EXPECT_EQ(s, -2);
}

TEST(IsoDecoders, TimeDiscontinuity)
{
    TFWIsoInfo info;
    InitIsoInfo(info);
    info.FirstTS = 1;
    info.TSCnt = 31;
    // Stamps are expected 512 ticks apart. 512 * 101 follows directly and raises TSCnt to 32; 512
    // * 103 is two steps further, so it is reported and not counted.
    info.LastTS = 512 * 100;
    info.actData = 10;
    info.Next = fwIsTimeStamp55;
    int32_t s = 0;
    long double t = 0;
    uint32_t ok = jx::bustest::CycleTimeOfTicks(512 * 101);
    EXPECT_EQ(ParseIsoQuadlet(&ok, 1, info, s, t), fwIsTimeStamp55);
    EXPECT_EQ(info.TSCnt, 32);
    // Next is put back so that the second quadlet is also read as a time stamp.
    info.Next = fwIsTimeStamp55;
    uint32_t late = jx::bustest::CycleTimeOfTicks(512 * 103);
    EXPECT_EQ(ParseIsoQuadlet(&late, 1, info, s, t), fwTimeDiscontinuity);
    EXPECT_EQ(info.TSCnt, 32);
    // The time comes out in seconds even for a discontinuity. The tolerance is about 25 ticks, far
    // below one step of 512.
    EXPECT_NEAR(double(t), 512.0 * 103 / 24576000.0, 1e-6);
}

TEST(IsoDecoders, UnknownStateLooksForAHeader)
{
    TFWIsoInfo info; // Next = fwNone, as before any initialisation
    int32_t s = 0;
    long double t = 0;
    const uint32_t junk = 0xDEADBEEFu;
    EXPECT_EQ(ParseIsoQuadlet(&junk, 1, info, s, t), fwIsInvalidData);
    const uint32_t hdr = IsoHeader(0, 16);
    EXPECT_EQ(ParseIsoQuadlet(&hdr, 1, info, s, t), fwIsStartBuf);
}

TEST(IsoDecoders, FuzzInputsStayInsideTheirBuffers)
{
    // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
    std::mt19937 rng(1234);
    TIsoWriter w;
    for (int i = 0; i < 6; ++i)
        w.Packet(uint32_t(i % 3), {i, -i, 1000 * i});
    std::vector<uint8_t> seed(w.Q.size() * 4);
    std::memcpy(seed.data(), w.Q.data(), seed.size());
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> in = seed;
        const int mutations = 1 + int(rng() % 8);
        for (int m = 0; m < mutations; ++m) {
            switch (rng() % 3) {
            case 0: in[rng() % in.size()] = uint8_t(rng()); break;
            case 1: in.resize(rng() % (seed.size() + 1)); break;
            // One inserted byte shifts everything behind it, so later quadlets no longer line up
            // with the packets.
            default: in.insert(in.begin() + long(rng() % (in.size() + 1)), uint8_t(rng())); break;
            }
            // Truncation can leave nothing, and the next mutation would then take a remainder by
            // zero.
            if (in.empty())
                in.push_back(uint8_t(rng()));
        }
        // Every fourth round drops the mutated stream for 0 to 63 random bytes, so the empty input
        // is possible too.
        if (round % 4 == 0) {
            in.resize(rng() % 64);
            for (auto& b : in)
                b = uint8_t(rng());
        }
        // An actData outside 0 to 26 traps inside the call and ends the process instead of
        // returning a value.
        EXPECT_EQ(FuzzIsoDecoders(in.data(), in.size()), 0);
    }
}
