#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "signal/FFT.h"
#include "tests/signal/TestSignal.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(FFT, FFTMatchesDirectDFT)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {2, 4, 8, 16, 32, 64, 512, 1024}) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x)
            v = {u(rng), u(rng)};
        TDoubleData re(n, true), im(n, true);
        for (int i = 0; i < n; ++i) {
            re.SetValue(i + 1, x[i].real());
            im.SetValue(i + 1, x[i].imag());
        }
        re.DeltaX = 1e-3;
        int32_t err = 5;
        FFTInPlace(n, &re, &im, err, false);
        ASSERT_EQ(err, 0);
        EXPECT_DOUBLE_EQ(re.DeltaX, 1.0 / (n * 1e-3));
        double maxErr = 0;
        for (int k = 0; k < n; ++k) {
            std::complex<long double> sum = 0;
            for (int m = 0; m < n; ++m)
                sum += std::complex<long double>(x[m]) *
                       std::polar(1.0L, -2 * 3.141592653589793238462643383279502884L * k * m / n);
            sum /= n;
            maxErr = std::max(maxErr, std::abs(std::complex<double>(re.GetValue(k + 1), im.GetValue(k + 1)) -
                                               std::complex<double>(sum)));
        }
        EXPECT_LT(maxErr, 1e-14) << n;
        // the inverse (unscaled) gives the samples back
        FFTInPlace(n, &re, &im, err, true);
        EXPECT_NEAR(re.DeltaX, 1e-3, 1e-15);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(re.GetValue(i + 1), x[i].real(), 1e-13);
            EXPECT_NEAR(im.GetValue(i + 1), x[i].imag(), 1e-13);
        }
    }
}

TEST(FFT, FFTSizesAndConstant)
{
    TDoubleData re(16, true), im(16, true);
    for (int i = 1; i <= 12; ++i)
        re.SetValue(i, i);
    int32_t err = 0;
    FFTInPlace(12, &re, &im, err, false);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(re.GetValue(2), 2.0);
    err = 7;
    FFTInPlace(100, &re, &im, err, false); // short arrays: nothing, error untouched
    EXPECT_EQ(err, 7);
    FFTInPlace(8, nullptr, &im, err, false);
    EXPECT_EQ(err, 7);
    re.DeltaX = 0;
    FFTInPlace(1, &re, &im, err, false);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(re.DeltaX, 1.0);
    EXPECT_EQ(re.GetValue(1), 1.0);

    TDoubleData c(8, true), ci(8, true);
    for (int i = 1; i <= 8; ++i)
        c.SetValue(i, 1.0);
    FFTInPlace(8, &c, &ci, err, false);
    EXPECT_NEAR(c.GetValue(1), 1.0, 1e-15);
    for (int i = 2; i <= 8; ++i)
        EXPECT_NEAR(MagnitudeAt(c, ci, i), 0.0, 1e-15);
    FFTInPlace(8, &c, &ci, err, true);
    for (int i = 1; i <= 8; ++i)
        EXPECT_NEAR(c.GetValue(i), 1.0, 1e-15);
}

TEST(FFT, FFTOfDataRoundsDown)
{
    auto x = Signal(40, 1e-3, [](int i) { return std::cos(2 * M_PI * 4 * (i - 1) / 32.0); });
    std::unique_ptr<TDoubleData> re, im;
    int32_t err = 0;
    FFTOfData(x.get(), 40, re, err, im);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(re->NrOfValids, 32);
    EXPECT_NEAR(MagnitudeAt(*re, *im, 5), 0.5, 1e-14);
    auto y = Signal(20, 1e-3, [](int) { return 1.0; });
    FFTOfData(y.get(), 20, re, err, im);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(PowerOfTwoBelow(40), 32);
    EXPECT_EQ(PowerOfTwoBelow(1), 1);
    EXPECT_EQ(PowerOfTwoBelow(8192), 8192);
}
