#include <gtest/gtest.h>

#include <cmath>

#include "signal/IIRFilter.h"
#include "signal/MixDown.h"
#include "tests/signal/TestSignal.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(IIRFilter, IIRIdentitySectionWithGain)
{
    const TDoubleMatrix C = {{1, 0, 0}, {1, 0, 0}};
    auto x = Signal(5, 1e-3, [](int i) { return i * 0.5; });
    TDoubleMatrix S;
    std::unique_ptr<TDoubleData> y;
    ASSERT_TRUE(IIRFilterData(C, x.get(), S, 0, 2, y));
    EXPECT_EQ(S.size(), 2u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(y->GetValue(i), i * 1.0);
    EXPECT_EQ(y->DeltaX, 1e-3);
    const TDoubleMatrix bad = {{1, 0}, {1, 0, 0}};
    EXPECT_FALSE(IIRFilterData(bad, x.get(), S, 0, 1, y));
    EXPECT_FALSE(IIRFilterData(TDoubleMatrix{{1, 0, 0}}, x.get(), S, 0, 1, y));
}

TEST(IIRFilter, IIRStateCarriesAcrossBlocks)
{
    // two sections of a low pass: filtering in two blocks equals filtering in one
    const TDoubleMatrix C = {{0.02, 0.04, 0.02}, {1, -1.56, 0.64}, {0.1, 0.2, 0.1}, {1, -1.2, 0.6}};
    auto whole = Signal(200, 1, [](int i) { return std::sin(i * 0.3) + (i % 7); });
    auto a = std::make_unique<TDoubleData>(120, true), b = std::make_unique<TDoubleData>(80, true);
    a->AssignSized(*whole, 1, 120);
    b->AssignSized(*whole, 121, 200);
    TDoubleMatrix S1, S2;
    std::unique_ptr<TDoubleData> y, ya, yb;
    IIRFilterData(C, whole.get(), S1, 0, 1, y);
    IIRFilterData(C, a.get(), S2, 0, 1, ya);
    IIRFilterData(C, b.get(), S2, 0, 1, yb);
    for (int i = 1; i <= 80; ++i)
        EXPECT_NEAR(yb->GetValue(i), y->GetValue(120 + i), 1e-12);

    // snapshot: the state after sample index 'snap' is what the next call continues from
    TDoubleMatrix S3;
    std::unique_ptr<TDoubleData> y3;
    IIRFilterData(C, a.get(), S3, 59, 1, y3); // state after the first 60 samples
    auto rest = std::make_unique<TDoubleData>(140, true);
    rest->AssignSized(*whole, 61, 200);
    IIRFilterData(C, rest.get(), S3, 0, 1, y3);
    EXPECT_NEAR(y3->GetValue(1), y->GetValue(61), 1e-12);
    // snapshot beyond the block: the state restarts from zero
    TDoubleMatrix S4;
    IIRFilterData(C, b.get(), S4, 500, 1, y3);
    EXPECT_TRUE(S4.empty());
}

TEST(IIRFilter, FrontGivesTheWholeFiltersFirstSamplesBitForBit)
{
    // The second-order reconstruction filters of the waveform powers and a two-section low pass.
    const TDoubleMatrix Cases[] = {
        {{1.7, -0.3, 0.9}, {0, 0, -1}},
        {{1.2, -0.2, 0}, {0, 1, 0}},
        {{0.02, 0.04, 0.02}, {1, -1.56, 0.64}, {0.1, 0.2, 0.1}, {1, -1.2, 0.6}},
    };
    auto x = Signal(300, 1e-3, [](int i) { return std::sin(i * 0.21) * 3.7 + (i % 11) * 1e-3; });
    for (const TDoubleMatrix& C : Cases) {
        TDoubleMatrix S;
        std::unique_ptr<TDoubleData> Whole;
        ASSERT_TRUE(IIRFilterData(C, x.get(), S, 0, 1.25, Whole));
        // fewer samples than the input's, all of them, more than it has, more than y holds
        for (const int32_t Count : {1, 120, 300, 400}) {
            TDoubleData y(Count == 400 ? 250 : Count, true);
            y.SetValue(y.NrOfValues, -7); // the samples behind those written stay
            const int32_t Last = y.NrOfValues;
            const int32_t n = IIRFilterFront(C, *x, Count, 1.25, y);
            EXPECT_EQ(n, std::min({Count, 300, y.NrOfValues}));
            for (int32_t i = 1; i <= n; ++i)
                ASSERT_EQ(y.GetValue(i), Whole->GetValue(i)) << "count " << Count << ", sample " << i;
            if (n < Last) {
                EXPECT_EQ(y.GetValue(Last), -7);
            }
        }
    }
    TDoubleData y(10, true);
    EXPECT_EQ(IIRFilterFront(TDoubleMatrix{{1, 0}, {1, 0, 0}}, *x, 5, 1, y), -1);
    EXPECT_EQ(IIRFilterFront(TDoubleMatrix{{1, 0, 0}}, *x, 5, 1, y), -1);
    TDoubleData Empty(10, true);
    EXPECT_EQ(IIRFilterFront(Cases[0], Empty, 5, 1, y), -1);
}

TEST(IIRFilter, DecimateGivesFilterThenDecimationBitForBit)
{
    // The resampling path: filtering a stream block by block and keeping every m-th output
    // gives what the whole output and DecimateData give, block after block (the state carried).
    const TDoubleMatrix Cases[] = {
        {{1.7, -0.3, 0.9}, {0, 0, -1}},
        {{0.02, 0.04, 0.02}, {1, -1.56, 0.64}, {0.1, 0.2, 0.1}, {1, -1.2, 0.6}},
    };
    struct TBlock {
        int32_t Count, Factor;
    };
    // a count that divides, one that leaves a remainder, fewer samples than the factor, factor 1
    const TBlock Blocks[] = {{320, 32}, {333, 32}, {20, 32}, {57, 1}, {96, 7}};
    for (const TDoubleMatrix& C : Cases) {
        TDoubleMatrix SWhole, SFused;
        TDoubleData Fused(0, true);
        double t = 0;
        for (const TBlock& B : Blocks) {
            auto x = Signal(B.Count, 2e-5, [&](int i) { return std::sin((t + i) * 0.013) * 2.1 + (i % 5) * 1e-4; });
            x->RecordTime = t;
            t += B.Count;
            std::unique_ptr<TDoubleData> Whole;
            TDoubleData Expect(0, true);
            ASSERT_TRUE(IIRFilterData(C, x.get(), SWhole, 0, 1, Whole));
            ASSERT_TRUE(DecimateData(Whole.get(), B.Factor, &Expect));
            ASSERT_TRUE(IIRFilterDecimate(C, x.get(), SFused, 1, B.Factor, Fused));
            ASSERT_EQ(Fused.NrOfValids, Expect.NrOfValids) << B.Count;
            for (int32_t i = 1; i <= Expect.NrOfValids; ++i)
                ASSERT_EQ(Fused.GetValue(i), Expect.GetValue(i)) << "block of " << B.Count << ", sample " << i;
            EXPECT_EQ(Fused.DeltaX, Expect.DeltaX);
            EXPECT_EQ(Fused.RecordTime, Expect.RecordTime);
            EXPECT_EQ(Fused.XOffset, Expect.XOffset);
            ASSERT_EQ(SFused, SWhole);
        }
    }
    // failures leave the destination as it was
    auto x = Signal(64, 1e-3, [](int i) { return i * 0.5; });
    TDoubleMatrix S;
    TDoubleData D(4, true);
    D.SetValue(1, 9);
    D.NrOfValids = 1;
    TDoubleData Empty(10, true);
    EXPECT_FALSE(IIRFilterDecimate(TDoubleMatrix{{1, 0}, {1, 0, 0}}, x.get(), S, 1, 32, D));
    EXPECT_FALSE(IIRFilterDecimate(Cases[0], nullptr, S, 1, 32, D));
    EXPECT_FALSE(IIRFilterDecimate(Cases[0], x.get(), S, 1, 0, D));
    EXPECT_FALSE(IIRFilterDecimate(Cases[0], &Empty, S, 1, 32, D));
    EXPECT_EQ(D.NrOfValids, 1);
    EXPECT_EQ(D.GetValue(1), 9);
}
