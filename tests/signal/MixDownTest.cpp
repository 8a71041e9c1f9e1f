/*
 * Mixes a ramp at a quarter turn per sample, where cosine and sine are 0, 1 or -1 and the products
 * are plain to see, then decimates the same ramp.
 */
#include <gtest/gtest.h>

#include "signal/MixDown.h"
#include "tests/signal/TestSignal.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(MixDown, MixAndDecimate)
{
    auto x = Signal(8, 0.25, [](int i) { return i; });
    TDoubleData c, s;
    EXPECT_TRUE(MixDown(x.get(), &c, &s, 4, 1)); // quarter turn per sample
    EXPECT_EQ(c.NrOfValids, 8);
    EXPECT_NEAR(c.GetValue(1), 1, 1e-15);
    EXPECT_NEAR(s.GetValue(2), -2, 1e-15);
    EXPECT_NEAR(c.GetValue(3), -3, 1e-15);
    double counter = 1;
    EXPECT_TRUE(MixDownContinuous(x.get(), &c, &s, counter, 4, 1));
    // The counter carries the phase into the next block: it starts at 1, one quarter turn on, and
    // advances by 8 samples.
    EXPECT_EQ(counter, 9);
    EXPECT_NEAR(s.GetValue(1), -1, 1e-15);
    EXPECT_TRUE(MixDown(nullptr, &c, &s, 4, 1));
    EXPECT_FALSE(MixDown(x.get(), &c, &s, 0, 1));
    EXPECT_EQ(c.NrOfValids, 0);

    TDoubleData d;
    EXPECT_TRUE(DecimateData(x.get(), 3, &d));
    // Samples 1 and 4 are kept, not averages, and the incomplete third group is dropped.
    EXPECT_EQ(d.NrOfValids, 2);
    EXPECT_EQ(d.GetValue(2), 4.0);
    EXPECT_EQ(d.DeltaX, 0.75);
    EXPECT_FALSE(DecimateData(x.get(), 0, &d));
}
