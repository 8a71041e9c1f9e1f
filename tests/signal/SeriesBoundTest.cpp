// The index bound of both sample series, at its edges: a raw channel reads
// its whole capacity (1 .. NrOfValues), a scaled series only its valid
// samples (1 .. NrOfValids); GetValue reads the capacity in both.
#include <gtest/gtest.h>

#include "signal/ChannelData.h"
#include "signal/DoubleData.h"

using namespace jx::signal;

namespace {

struct TBoundCase {
    int32_t Index;
    bool ChannelReads;  // GetXDiff, GetX and GetY of the raw channel
    bool ScaledReads;   // the same of the scaled series
    bool ValueReads;    // GetValue of both
};

// 10 samples allocated in the raw channel; the scaled one has its capacity
// rule (10 give 15) and both hold 4 valid samples.
const TBoundCase cCases[] = {
    {0, false, false, false},
    {1, true, true, true},
    {4, true, true, true},    // the last valid sample
    {5, true, false, true},   // one beyond the valid ones
    {10, true, false, true},  // the raw channel's last allocated sample
    {11, false, false, false},
};

TEST(SeriesBound, RawReadsTheCapacityScaledTheValidSamples)
{
    TChannelData Ch(10);
    Ch.DeltaX = 0.5;
    Ch.XOffset = 1;
    Ch.DeltaY = 2;
    for (int32_t i = 1; i <= 10; ++i)
        Ch.SetValue(i, i);
    Ch.NrOfValids = 4;

    TDoubleData D(10, true);
    ASSERT_EQ(D.NrOfValues, 15);
    D.DeltaX = 0.5;
    D.XOffset = 1;
    for (int32_t i = 1; i <= 10; ++i)
        D.SetValue(i, i);
    D.NrOfValids = 4;

    for (const TBoundCase& C : cCases) {
        SCOPED_TRACE(C.Index);
        const double X = (C.Index - 2) * 0.5;
        EXPECT_EQ(Ch.GetXDiff(C.Index, 0), C.ChannelReads ? C.Index * 0.5 : 0.0);
        EXPECT_EQ(Ch.GetX(C.Index), C.ChannelReads ? X : 0.0);
        EXPECT_EQ(Ch.GetY(C.Index), C.ChannelReads ? C.Index * 2.0 : 0.0);
        EXPECT_EQ(D.GetXDiff(C.Index, 0), C.ScaledReads ? C.Index * 0.5 : 0.0);
        EXPECT_EQ(D.GetX(C.Index), C.ScaledReads ? X : 0.0);
        EXPECT_EQ(D.GetY(C.Index), C.ScaledReads ? double(C.Index) : 0.0);
        EXPECT_EQ(Ch.GetValue(C.Index), C.ValueReads ? C.Index : 0);
        EXPECT_EQ(D.GetValue(C.Index), C.ValueReads ? double(C.Index) : 0.0);
    }
    // The scaled series' allocated room beyond the raw channel's count reads
    // as a stored sample through GetValue only.
    EXPECT_EQ(D.GetValue(15), 0.0);
    EXPECT_EQ(D.GetValue(16), 0.0);
    EXPECT_EQ(D.Bound(), 4);
    EXPECT_EQ(Ch.Bound(), 10);
}

} // namespace
