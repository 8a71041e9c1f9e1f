// The shipped filter coefficient files, read with the matrix reader and judged by their
// frequency response and by filtering sinusoids.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include <QFile>

#include "signal/IIRFilter.h"
#include "signal/MatrixFiles.h"
#include "signal/WindowedDFT.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

namespace {

constexpr double cFs = 48828.125;
constexpr double cFsDecimated = cFs / 32;

QString ShippedFile(const char* name)
{
    return QStringLiteral(JX_SOURCE_DIR "/data/iir/") + QString::fromLatin1(name);
}

// Response of the cascade (a0 taken as 1) at frequency f for the sampling rate fs.
double GainDb(const TDoubleMatrix& C, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / fs);
    std::complex<double> h = 1;
    for (size_t s = 0; s + 1 < C.size(); s += 2) {
        const auto& b = C[s];
        const auto& a = C[s + 1];
        h *= (b[0] + b[1] * z1 + b[2] * z1 * z1) / (1.0 + a[1] * z1 + a[2] * z1 * z1);
    }
    return 20 * std::log10(std::abs(h));
}

struct TFileCase {
    const char* name;
    int sections;
    double fs, cutoff;
    double passTo, passDb;   // flat up to passTo within passDb
    double stopFrom, stopDb; // attenuated by at least stopDb from stopFrom up to fs/2
};

const TFileCase cFiles[] = {
    {"IIR600.PRN", 5, cFs, 600, 400, 0.01, cFs / 32 - 400, 54},
    {"IIRMatrix 1.0.prn", 4, cFsDecimated, 1.0, 0.5, 0.03, 2.75, 70},
    {"IIRMatrix 0.15349.prn", 4, cFsDecimated, 0.15349, 0.07, 0.03, 0.3, 46},
    {"IIRMatrix.PRN", 16, cFsDecimated, 1.0, 0.8, 0.01, 2.75, 120},
};

} // namespace

TEST(IIRFiles, LayoutAndStability)
{
    for (const TFileCase& c : cFiles) {
        TDoubleMatrix C;
        ASSERT_EQ(ReadDoubleMatrixFile(ShippedFile(c.name), C, QLatin1Char(' '), 0), 3) << c.name;
        ASSERT_EQ(C.size(), static_cast<size_t>(2 * c.sections)) << c.name;
        for (size_t s = 0; s < C.size(); s += 2) {
            const auto& a = C[s + 1];
            EXPECT_EQ(a[0], 1.0) << c.name;
            // poles inside the unit circle
            EXPECT_LT(std::fabs(a[2]), 1.0) << c.name << " section " << s / 2;
            EXPECT_LT(std::fabs(a[1]), 1.0 + a[2]) << c.name << " section " << s / 2;
        }
    }
}

TEST(IIRFiles, FrequencyResponse)
{
    for (const TFileCase& c : cFiles) {
        TDoubleMatrix C;
        ASSERT_EQ(ReadDoubleMatrixFile(ShippedFile(c.name), C, QLatin1Char(' '), 0), 3) << c.name;
        EXPECT_NEAR(GainDb(C, 0, c.fs), 0.0, 1e-9) << c.name;
        EXPECT_NEAR(GainDb(C, c.cutoff, c.fs), -3.0103, 0.01) << c.name;
        for (int i = 0; i <= 200; ++i) {
            const double f = c.passTo * i / 200;
            EXPECT_GT(GainDb(C, f, c.fs), -c.passDb) << c.name << " at " << f;
        }
        for (int i = 0; i <= 2000; ++i) {
            const double f = c.stopFrom + (c.fs / 2 - c.stopFrom) * i / 2000;
            EXPECT_LT(GainDb(C, f, c.fs), -c.stopDb) << c.name << " at " << f;
        }
    }
}

TEST(IIRFiles, AntiAliasFilterOnSampleBlocks)
{
    TDoubleMatrix C;
    ASSERT_EQ(ReadDoubleMatrixFile(ShippedFile("IIR600.PRN"), C, QLatin1Char(' '), 0), 3);
    // a wanted 50 Hz signal passes, a 1475 Hz component (it would alias onto 50 Hz after the
    // decimation by 32) is removed; the state carries over from block to block
    const int n = 9792;
    TDoubleMatrix S;
    std::unique_ptr<TDoubleData> y;
    double passAmp = 0, stopAmp = 0;
    for (int block = 0; block < 3; ++block) {
        TDoubleData x(n, true);
        for (int k = 1; k <= n; ++k) {
            const double t = (block * n + k - 1) / cFs;
            x.SetValue(k, std::cos(2 * M_PI * 50 * t) + std::cos(2 * M_PI * 1475 * t));
        }
        x.NrOfValids = n;
        x.DeltaX = 1 / cFs;
        ASSERT_TRUE(IIRFilterData(C, &x, S, 0, 1, y));
        if (block == 2) {
            // remove the 50 Hz part with its known gain and phase, what is left is the residue
            TExtended re = 0, im = 0;
            ASSERT_TRUE(WindowedDFT(*y, 1, 9765, 0.625, 50, 1 - 2 * n,
                                    [](double, double, double) { return TExtended(1); }, re, im));
            passAmp = std::hypot(static_cast<double>(re), static_cast<double>(im));
            ASSERT_TRUE(WindowedDFT(*y, 1, 9765, 0.625, 1475, 1 - 2 * n,
                                    [](double, double, double) { return TExtended(1); }, re, im));
            stopAmp = std::hypot(static_cast<double>(re), static_cast<double>(im));
        }
    }
    EXPECT_NEAR(passAmp, 1.0, 1e-4);
    EXPECT_LT(stopAmp, std::pow(10, -70 / 20.0));
}

TEST(IIRFiles, MixerLowPassesSettleOnTheDcPart)
{
    // mixer output: the phasor part (DC) plus a beat with the interference and the 2f part
    struct Case { const char* name; double beat; double seconds; } cases[] = {
        {"IIRMatrix 1.0.prn", 2.75, 60}, {"IIRMatrix 0.15349.prn", 0.5, 240}, {"IIRMatrix.PRN", 2.75, 120}};
    for (const Case& c : cases) {
        TDoubleMatrix C;
        ASSERT_EQ(ReadDoubleMatrixFile(ShippedFile(c.name), C, QLatin1Char(' '), 0), 3) << c.name;
        const int block = 9792 / 32;
        const int blocks = static_cast<int>(c.seconds * cFsDecimated / block);
        TDoubleMatrix S;
        std::unique_ptr<TDoubleData> y;
        for (int b = 0; b < blocks; ++b) {
            TDoubleData x(block, true);
            for (int k = 1; k <= block; ++k) {
                const double t = (b * block + k - 1) / cFsDecimated;
                x.SetValue(k, 0.7 + 0.5 * std::cos(2 * M_PI * c.beat * t) + 0.5 * std::cos(2 * M_PI * 100 * t));
            }
            x.NrOfValids = block;
            x.DeltaX = 1 / cFsDecimated;
            ASSERT_TRUE(IIRFilterData(C, &x, S, 0, 1, y));
        }
        for (int k = 1; k <= block; ++k)
            EXPECT_NEAR(y->GetValue(k), 0.7, 1e-3) << c.name;
    }
}

TEST(IIRFiles, ReaderRejectsDamagedCopies)
{
    // a shipped file with a value cut off, a line lost, a line doubled or a stray character:
    // never a ragged matrix
    QFile f(ShippedFile("IIRMatrix 1.0.prn"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray base = f.readAll();
    jx::testsupport::TTempDir dir;
    std::mt19937 rng(9);
    for (int round = 0; round < 300; ++round) {
        QByteArray data = base;
        const int pos = static_cast<int>(rng() % data.size());
        switch (rng() % 4) {
        case 0: data.truncate(pos); break;
        case 1: data[pos] = ' '; break;
        case 2: data[pos] = 'x'; break;
        default: data.insert(pos, "\r\n"); break;
        }
        const QString name = dir.File("damaged.prn");
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
        out.close();
        TDoubleMatrix M;
        const int32_t rows = ReadDoubleMatrixFile(name, M, QLatin1Char(' '), 0);
        if (rows == 0) {
            EXPECT_TRUE(M.empty());
            continue;
        }
        for (const auto& column : M)
            EXPECT_EQ(column.size(), static_cast<size_t>(rows));
        std::unique_ptr<TDoubleData> y;
        TDoubleMatrix S;
        TDoubleData x(10, true);
        x.NrOfValids = 10;
        IIRFilterData(M, &x, S, 0, 1, y); // any shape: no access outside the matrix
    }
}
