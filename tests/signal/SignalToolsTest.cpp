#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include <QFile>

#include "signal/SignalTools.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

namespace {
std::unique_ptr<TDoubleData> Signal(int n, double dt, const std::function<double(int)>& f)
{
    auto d = std::make_unique<TDoubleData>(n, true);
    for (int i = 1; i <= n; ++i)
        d->SetValue(i, f(i));
    d->NrOfValids = n;
    d->DeltaX = dt;
    return d;
}

} // namespace

TEST(SignalTools, FFTMatchesDirectDFT)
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

TEST(SignalTools, FFTSizesAndConstant)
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

TEST(SignalTools, FFTOfDataRoundsDown)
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

TEST(SignalTools, MixDecimateMeanMod)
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
    EXPECT_EQ(counter, 9);
    EXPECT_NEAR(s.GetValue(1), -1, 1e-15);
    EXPECT_TRUE(MixDown(nullptr, &c, &s, 4, 1));
    EXPECT_FALSE(MixDown(x.get(), &c, &s, 0, 1));
    EXPECT_EQ(c.NrOfValids, 0);

    TDoubleData d;
    EXPECT_TRUE(DecimateData(x.get(), 3, &d));
    EXPECT_EQ(d.NrOfValids, 2);
    EXPECT_EQ(d.GetValue(2), 4.0);
    EXPECT_EQ(d.DeltaX, 0.75);
    EXPECT_FALSE(DecimateData(x.get(), 0, &d));

    auto m = Signal(3, 1, [](int i) { return i; });
    EXPECT_DOUBLE_EQ(MeanOfRange(*m, 0, 3), 1.5);
    EXPECT_DOUBLE_EQ(MeanOfRange(*m, 2, 3), 2.5);
    EXPECT_EQ(MeanOfRange(*m, 3, 2), 0.0);
    EXPECT_DOUBLE_EQ(FloatMod(2, -5), -1);
    EXPECT_DOUBLE_EQ(FloatMod(2, 5), 1);
    EXPECT_EQ(FloatMod(0, 5), 5);
}

TEST(SignalTools, IIRIdentitySectionWithGain)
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

TEST(SignalTools, IIRStateCarriesAcrossBlocks)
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

TEST(SignalTools, HarmonicsOverExactFractionalPeriods)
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

TEST(SignalTools, MatrixReader)
{
    jx::testsupport::TTempDir dir;
    struct Case { const char* text; int skip; int rows; } cases[] = {
        {"1 2 3\r\n4 5 6\r\n", 0, 2},
        {"  1   2   3  \n4 5 6", 0, 2},
        {"head\r\n1 2 3\r\n4 5 6\r\n", 1, 2},
        {"1 2 3\r\n4 5\r\n", 0, 0},       // truncated row
        {"1 2 3\r\n4 5 6 7\r\n", 0, 0},   // ragged
        {"1 2 3\r\n4 x 6\r\n", 0, 0},     // not a number
        {"1 2 3\r\n4 nan 6\r\n", 0, 0},   // not a finite number
        {"", 0, 0},
    };
    int idx = 0;
    for (const Case& c : cases) {
        const QString name = dir.File(QStringLiteral("m%1.prn").arg(idx++));
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(name, c.text));
        TDoubleMatrix M = {{42}};
        EXPECT_EQ(ReadDoubleMatrixFile(name, M, QLatin1Char(' '), c.skip), c.rows) << c.text;
        if (c.rows > 0) {
            ASSERT_EQ(M.size(), 3u);
            ASSERT_EQ(M[2].size(), 2u);
            EXPECT_EQ(M[2][1], 6.0);
            EXPECT_EQ(M[0][0], 1.0);
        } else {
            EXPECT_EQ(M, TDoubleMatrix{{42}}); // untouched
        }
    }
    TDoubleMatrix M;
    EXPECT_EQ(ReadDoubleMatrixFile(dir.File("none.prn"), M, QLatin1Char(' '), 0), 0);
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(dir.File("tiny.prn"), "1e-16,2.5\r\n"));
    EXPECT_EQ(ReadDoubleMatrixFile(dir.File("tiny.prn"), M, QLatin1Char(','), 0), 1);
    EXPECT_EQ(M[0][0], 0.0);
    EXPECT_EQ(M[1][0], 2.5);
}

TEST(SignalTools, Writers)
{
    jx::testsupport::TTempDir dir;
    auto x = Signal(2, 1, [](int i) { return i * 0.5; });
    WriteDoubleDataToFile(dir.File("d.txt"), *x);
    QFile f(dir.File("d.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("5.000000000000000E-01\r\n1.000000000000000E+00\r\n"));
    WriteExtendedArrayToFile(dir.File("e.txt"), {1.25L});
    QFile e(dir.File("e.txt"));
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), QByteArray("1.250000000000000E+00\r\n"));
    WriteDoubleDataToFile(dir.File("no/such/folder/d.txt"), *x); // swallowed
}
