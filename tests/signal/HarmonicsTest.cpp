#include <gtest/gtest.h>

#include <cmath>

#include "signal/Harmonics.h"
#include "tests/signal/TestSignal.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(Harmonics, HarmonicsOverExactFractionalPeriods)
{
    // 50 Hz at 48828.125 samples/s: 976.5625 samples per period
    const double fs = 48828.125, F = 50, A = 3.0, phi = 0.7;
    struct Case { int P, offset; } cases[] = {{10, 0}, {3, 17}};
    for (const Case& c : cases) {
        auto x = Signal(12000, 1 / fs, [&](int k) {
            const double t = k / fs;
            return A * std::cos(2 * M_PI * F * t + phi) + 0.5 * std::cos(2 * M_PI * 3 * F * t - 1.1);
        });
        TDoubleData amp, ph;
        ASSERT_TRUE(CalcHarmonics(0, 4 * c.P, 1, F, c.P, c.offset, x.get(), &amp, &ph));
        EXPECT_NEAR(amp.GetValue(c.P), A / 2, 1e-6);
        EXPECT_NEAR(ph.GetValue(c.P), phi, 1e-6);
        EXPECT_NEAR(amp.GetValue(3 * c.P), 0.25, 1e-6);
        EXPECT_NEAR(ph.GetValue(3 * c.P), -1.1, 1e-5);
        EXPECT_NEAR(amp.GetValue(2 * c.P), 0.0, 1e-6);
        EXPECT_NEAR(amp.DeltaX, F / c.P, 1e-9);
        EXPECT_DOUBLE_EQ(static_cast<double>(amp.Max), amp.GetValue(c.P));
        EXPECT_EQ(amp.NrOfValids, 4 * c.P);
    }
    auto s = Signal(100, 1 / fs, [](int) { return 1.0; });
    TDoubleData amp, ph;
    EXPECT_FALSE(CalcHarmonics(0, 4, 1, F, 1, 0, s.get(), &amp, &ph)); // too short
    EXPECT_FALSE(CalcHarmonics(0, 4, 0, F, 1, 0, s.get(), &amp, &ph)); // no step
    EXPECT_FALSE(CalcHarmonics(0, 4, 1, 0, 1, 0, s.get(), &amp, &ph));
}
