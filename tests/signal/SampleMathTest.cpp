#include <gtest/gtest.h>

#include "signal/SampleMath.h"
#include "tests/signal/TestSignal.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(SampleMath, MeanOfRangeAndFloatMod)
{
    auto m = Signal(3, 1, [](int i) { return i; });
    EXPECT_DOUBLE_EQ(MeanOfRange(*m, 0, 3), 1.5);
    EXPECT_DOUBLE_EQ(MeanOfRange(*m, 2, 3), 2.5);
    EXPECT_EQ(MeanOfRange(*m, 3, 2), 0.0);
    EXPECT_DOUBLE_EQ(FloatMod(2, -5), -1);
    EXPECT_DOUBLE_EQ(FloatMod(2, 5), 1);
    EXPECT_EQ(FloatMod(0, 5), 5);
}
