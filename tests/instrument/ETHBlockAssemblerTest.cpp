// Frames of the LAN unit into blocks: conversion, gaps, wrong sizes, the
// wrap of the sequence number, and the extraction with trigger detection.
#include "instrument/ETHBlockAssembler.h"
#include "instrument/ETHExtract.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace jx::instrument;

namespace {

// A frame on the wire; ASample(s, c) gives the value, ATop the byte above
// the 24 bits (which the receiver must ignore).
std::vector<uint8_t> Wire(uint32_t ASeq, const std::function<int32_t(int, int)>& ASample = nullptr, uint8_t ATop = 0,
                          size_t ALen = 1028)
{
    std::vector<uint8_t> f(ALen, 0);
    auto put = [&](size_t q, uint32_t v) {
        if (4 * q + 3 < f.size())
            for (int i = 0; i < 4; ++i)
                f[4 * q + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(0, (uint32_t(ATop) << 24) | (ASeq & 0xFFFFFF));
    for (int s = 0; s < 64; ++s)
        for (int c = 0; c < 4; ++c)
            put(size_t(1 + 4 * s + c), (uint32_t(ATop) << 24) | (uint32_t(ASample ? ASample(s, c) : 0) & 0xFFFFFF));
    return f;
}

TETHBlockAssembler::TResult Add(TETHBlockAssembler& A, const std::vector<uint8_t>& F) { return A.AddFrame(F.data(), F.size()); }

} // namespace

TEST(ETHFrames, ConversionMasksTheNumberAndExtendsTheSign)
{
    const auto f = Wire(0x123456, [](int s, int c) { return s == 0 ? (c == 0 ? -1 : c == 1 ? -8388608 : 8388607) : 5; }, 0xA5);
    TETHFrameBuf b;
    ASSERT_TRUE(b.FromWire(f.data(), f.size()));
    EXPECT_EQ(b.Seq(), 0x123456u);
    EXPECT_EQ(b.Sample(0, 0), -1);
    EXPECT_EQ(b.Sample(0, 1), -8388608);
    EXPECT_EQ(b.Sample(0, 2), 8388607);
    EXPECT_EQ(b.Sample(63, 3), 5);
    EXPECT_FALSE(b.FromWire(f.data(), 1027));
    EXPECT_FALSE(b.FromWire(nullptr, 1028));
}

TEST(ETHFrames, BlockOf153FramesWithGapsWrongSizesAndWrap)
{
    EXPECT_EQ(TETHBlockAssembler::FramesFor(0.2), 153u);
    EXPECT_EQ(TETHBlockAssembler::FramesFor(0.0), 1u); // never an empty block buffer
    EXPECT_EQ(TETHBlockAssembler::FramesFor(-1.0), 1u);
    EXPECT_EQ(TETHBlockAssembler::FramesFor(1e12), TETHBlockAssembler::cMaxFrames); // nor a huge one
    EXPECT_EQ(TETHBlockAssembler::FramesFor(64 * 2.5 / 48828.125), 2u);            // 2.5 frames: halves to even
    EXPECT_EQ(TETHBlockAssembler::FramesFor(64 * 3.5 / 48828.125), 4u);
    TETHRawData raw;
    raw.Signal();
    TETHBlockAssembler a(&raw);
    a.SetFastBufferSize(TETHBlockAssembler::FramesFor(0.2));

    for (uint32_t s = 5; s <= 6; ++s)
        EXPECT_EQ(Add(a, Wire(s)), TETHBlockAssembler::arStored);
    EXPECT_EQ(Add(a, Wire(8)), TETHBlockAssembler::arGap);
    EXPECT_EQ(a.Failed(), 1u);
    EXPECT_EQ(a.Lost(), 2u);
    EXPECT_EQ(a.FastBufDataPos(), 0u);
    // Foreign sizes are refused and leave the numbering alone.
    EXPECT_EQ(Add(a, Wire(9, nullptr, 0, 1027)), TETHBlockAssembler::arRejected);
    EXPECT_EQ(Add(a, Wire(9, nullptr, 0, 1029)), TETHBlockAssembler::arRejected);
    // Frame 9 starts the new block; the 153rd frame in a row completes it.
    for (uint32_t s = 9; s < 9 + 152; ++s)
        ASSERT_EQ(Add(a, Wire(s, [s](int, int c) { return int32_t(s) * 10 + c; })), TETHBlockAssembler::arStored) << s;
    EXPECT_TRUE(raw.FETHBuf.empty());
    EXPECT_EQ(Add(a, Wire(161, [](int, int c) { return 1610 + c; })), TETHBlockAssembler::arBlock);
    EXPECT_EQ(a.Passed(), 2u + 153u);
    ASSERT_EQ(raw.FETHBuf.size(), 153u);
    EXPECT_EQ(raw.FETHBuf.front().Seq(), 9u);
    EXPECT_EQ(raw.FETHBuf.back().Seq(), 161u);
    EXPECT_EQ(raw.FETHBuf[1].Sample(7, 3), 103);
    EXPECT_TRUE(raw.TryLock(1000)); // the hand-over released the lock again
    raw.Signal();

    // After 0xFFFFFF the unit's 0 is a gap; the frame after 0 is taken untested.
    a.Restart();
    EXPECT_EQ(Add(a, Wire(0xFFFFFF)), TETHBlockAssembler::arStored);
    EXPECT_EQ(Add(a, Wire(0)), TETHBlockAssembler::arGap);
    EXPECT_EQ(a.Failed(), 2u);
    EXPECT_EQ(Add(a, Wire(1)), TETHBlockAssembler::arStored);
    EXPECT_EQ(Add(a, Wire(2)), TETHBlockAssembler::arStored);
    EXPECT_EQ(a.FastBufDataPos(), 2u);
    // A new stream takes its first frame whatever its number.
    a.Restart();
    EXPECT_EQ(Add(a, Wire(700)), TETHBlockAssembler::arStored);
    EXPECT_EQ(a.Failed(), 2u);
}

TEST(ETHExtract, ChannelsAndTriggerPositions)
{
    TETHRawData raw;
    const int frames = 153;
    const double period = 977.0; // samples per period of the test channel's sine
    for (int f = 0; f < frames; ++f) {
        TETHFrameBuf b;
        const auto w = Wire(uint32_t(40 + f), [&](int s, int c) {
            const int n = f * 64 + s;
            if (c == 1) // a sine of 300000 counts that starts at its positive peak
                return int32_t(std::lround(300000 * std::cos(2 * M_PI * n / period)));
            if (c == 2) // a square wave between -300000 and +300000 never triggers
                return (n / 400) % 2 ? 300000 : -300000;
            if (c == 3)
                return -(n % 7);
            return n % 1000 - 500; // inside the hysteresis: no trigger either
        });
        ASSERT_TRUE(b.FromWire(w.data(), w.size()));
        raw.FETHBuf.push_back(b);
    }
    jx::signal::TChannelDataArray ext;
    ext[3] = std::make_unique<jx::signal::TChannelData>(20000); // larger from before: not shrunk
    EXPECT_TRUE(ETHExtractData(raw, 153, ext));
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(ext[size_t(c)]);
        EXPECT_EQ(ext[size_t(c)]->NrOfValids, 9792); // exactly the block's samples
        EXPECT_DOUBLE_EQ(ext[size_t(c)]->StartTime, 40.0);
        EXPECT_NEAR(double(ext[size_t(c)]->DeltaX), 20.48e-6, 1e-12);
        EXPECT_DOUBLE_EQ(double(ext[size_t(c)]->DeltaY), 1.25);
    }
    EXPECT_EQ(ext[3]->NrOfValues, 20000);
    EXPECT_EQ(ext[0]->NrOfValues, 9792);
    // The first rise above +100000 after the trough below -200000:
    // cos crosses 1/3 on its way up at n = period * (1 - acos(1/3) / 2pi).
    const int expect = int(std::ceil(period * (1 - std::acos(1.0 / 3) / (2 * M_PI)))) ;
    EXPECT_NEAR(ext[1]->TrgPos, expect, 1);
    EXPECT_EQ(ext[1]->Max, 300000);
    EXPECT_LE(ext[1]->Min, -299000);
    EXPECT_EQ(ext[2]->TrgPos, 0);
    EXPECT_EQ(ext[0]->TrgPos, 0);
    EXPECT_EQ(ext[3]->GetValue(8), -(7 % 7));
    EXPECT_EQ(ext[3]->GetValue(9), -1);
    EXPECT_EQ(ext[0]->GetValue(1), -500);

    // An empty block leaves empty channels.
    TETHRawData none;
    EXPECT_FALSE(ETHExtractData(none, 153, ext));
    EXPECT_EQ(ext[0]->NrOfValids, 0);
}
