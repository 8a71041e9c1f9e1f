// The windowed DFT's double-double sums, run chunk by chunk in four lanes, against the
// sample-by-sample loop with one extended sum each: every phasor part within 1e-14 of the
// signal's largest magnitude (the extended sums' own rounding over the long windows is of the
// order of 1e-17 of it), and two signals in one pass give the bits of each one alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "signal/JXgDCalculator.h"
#include "signal/WindowedDFT.h"

using namespace jx::signal;

namespace {

constexpr double cPi = 3.14159265358979323846;

// The 80 bits of an extended value (the bytes beyond them are padding).
std::string ExtendedBits(TExtended v)
{
    unsigned char b[sizeof(TExtended)] = {};
    std::memcpy(b, &v, sizeof v);
    const size_t used = sizeof(TExtended) >= 10 ? 10 : sizeof(TExtended);
    std::string s;
    for (size_t i = used; i-- > 0;)
        s += "0123456789abcdef"[b[i] >> 4], s += "0123456789abcdef"[b[i] & 15];
    return s;
}

// The windowed DFT sample by sample: the oscillator set exactly at every 64th sample from the
// start and turned by the fixed step in between, the weights of the samples from the weight
// function's table, one extended sum for the cosine and one for the sine.
void PlainDFT(const TDoubleData& Y, int32_t s, int32_t N, double r, double f, double AOrigin, TWindowWeightFunc AWeight,
              TExtended& ARe, TExtended& AIm)
{
    const double L = N + r;
    const double dt = Y.DeltaX;
    const double w = 2 * cPi * f;
    const double stepC = std::cos(w * dt), stepS = std::sin(w * dt);
    TExtended sc = 0, ss = 0;
    double c = 0, sn = 0, cFirst = 0, sFirst = 0, cN = 0, sN = 0, wN = 0;
    std::vector<double> weights(static_cast<size_t>(N) + 1);
    WindowWeightTable(AWeight, s, N, L, weights.data());
    for (int32_t i = 0; i <= N; ++i) {
        const int32_t k = s + i;
        if (i % 64 == 0) {
            const double a = w * ((k - AOrigin) * dt);
            c = std::cos(a);
            sn = std::sin(a);
        } else {
            const double t = c * stepC - sn * stepS;
            sn = sn * stepC + c * stepS;
            c = t;
        }
        const double wt = weights[static_cast<size_t>(i)];
        const double y = Y.Data()[k - 1];
        sc += wt * (c * y);
        ss += wt * (sn * y);
        if (i == 0) {
            cFirst = wt * (c * y);
            sFirst = wt * (sn * y);
        }
        if (i == N) {
            wN = wt;
            cN = c * y;
            sN = sn * y;
        }
    }
    sc -= (cFirst + wN * cN) / 2;
    ss -= (sFirst + wN * sN) / 2;
    if (r > 1e-12) {
        const int32_t kEnd = s + N + 1;
        const double a = w * ((kEnd - AOrigin) * dt);
        const double wEnd = static_cast<double>(AWeight(s + L, s, L));
        const double yEnd = Y.Data()[kEnd - 1];
        const double cE = std::cos(a) * yEnd, sE = std::sin(a) * yEnd;
        sc += r * (wN * cN + wEnd * (cN + r * (cE - cN))) / 2;
        ss += r * (wN * sN + wEnd * (sN + r * (sE - sN))) / 2;
    }
    ARe = 2 * sc / L;
    AIm = -2 * ss / L;
}

TExtended Unit(double, double, double) { return 1; }

struct TSumCase {
    const char* Name;
    TWindowWeightFunc Weight;
    int32_t Start, N;
    double R, F, Origin;
};

void PrintTo(const TSumCase& C, std::ostream* AOut) { *AOut << C.Name; }

class WindowedDFTSums : public ::testing::TestWithParam<TSumCase> {};

TEST_P(WindowedDFTSums, StayWithinTheToleranceOfTheSampleBySampleLoop)
{
    const TSumCase& C = GetParam();
    const int32_t len = C.Start + C.N + 2;
    TDoubleData A(len, true), B(len, true);
    for (int32_t k = 1; k <= len; ++k) {
        // a mains wave with a little noise, and one of ADC counts with an offset and zeros
        A.SetValue(k, 1.1 * std::sin(2 * cPi * 49.97 * (k - 1) / 48828.125 + 0.3) + 1e-4 * std::cos(0.37 * k));
        B.SetValue(k, k % 97 == 0 ? 0.0 : std::round(2e4 * std::cos(2 * cPi * 50.02 * k / 48828.125)) + 12.0);
    }
    A.NrOfValids = B.NrOfValids = len;
    A.DeltaX = B.DeltaX = 1 / 48828.125;
    TExtended ra = 0, ia = 0, rb = 0, ib = 0;
    PlainDFT(A, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, ra, ia);
    PlainDFT(B, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, rb, ib);

    // the largest magnitudes: 1.1 (+1e-4) and 2e4 + 12
    const TExtended tolA = 1e-14 * 1.1001, tolB = 1e-14 * 20012.0;
    TExtended re = 0, im = 0;
    ASSERT_TRUE(WindowedDFT(A, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, re, im));
    EXPECT_LE(std::fabs(re - ra), tolA) << double(re - ra);
    EXPECT_LE(std::fabs(im - ia), tolA) << double(im - ia);

    TExtended re1 = 0, im1 = 0, re2 = 0, im2 = 0, rb1 = 0, ib1 = 0;
    ASSERT_TRUE(WindowedDFT2(A, B, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, re1, im1, re2, im2));
    ASSERT_TRUE(WindowedDFT(B, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, rb1, ib1));
    EXPECT_EQ(ExtendedBits(re1), ExtendedBits(re));
    EXPECT_EQ(ExtendedBits(im1), ExtendedBits(im));
    EXPECT_EQ(ExtendedBits(re2), ExtendedBits(rb1));
    EXPECT_EQ(ExtendedBits(im2), ExtendedBits(ib1));
    EXPECT_LE(std::fabs(re2 - rb), tolB) << double(re2 - rb);
    EXPECT_LE(std::fabs(im2 - ib), tolB) << double(im2 - ib);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowedDFTSums,
    ::testing::Values(
        // the continuous-phase window with a partial last interval
        TSumCase{"HanningLong", &TJXgDCalculator::GetDFTHanningWeight, 1, 156318, 0.7265, 49.97, 1.0},
        TSumCase{"RectLong", &TJXgDCalculator::GetRectangularWeight, 3, 156318, 0.0, 50.02, 3.0},
        // one block, shifted start and fractional time origin
        TSumCase{"HammingBlock", &TJXgDCalculator::GetDFTHammingWeight, 7, 9771, 0.0, 49.97, 7.25},
        // the Hanning table of one block at a length whose fraction changes from block to block
        TSumCase{"HanningBlock", &TJXgDCalculator::GetDFTHanningWeight, 9, 9764, 0.9537211, 50.004, 9.5},
        TSumCase{"HanningBlockNext", &TJXgDCalculator::GetDFTHanningWeight, 9, 9764, 0.9537209, 50.004, 9.5},
        // around the chunk of 16 runs of 64: one short, exact, one past
        TSumCase{"ChunkMinusOne", &TJXgDCalculator::GetDFTHanningWeight, 1, 1022, 0.5, 49.97, 1.0},
        TSumCase{"ChunkExact", &TJXgDCalculator::GetDFTSincWeight, 1, 1023, 0.0, 49.97, 1.0},
        TSumCase{"ChunkPlusOne", &TJXgDCalculator::GetDFTTriangularWeight, 2, 1024, 0.25, 49.97, 2.0},
        // shorter than one run, a single interval
        TSumCase{"UnitShort", &Unit, 3, 40, 0.5, 210.0, 3.0},
        TSumCase{"SingleInterval", &Unit, 5, 1, 0.3, 50.0, 5.0}),
    [](const ::testing::TestParamInfo<TSumCase>& I) { return std::string(I.param.Name); });

} // namespace

// The Hanning table turns its cosines within runs of samples: every weight within a few units
// in the 14th digit of the weight function's, for windows of whole and fractional lengths,
// short and as long as the continuous phase's.
TEST(WindowWeightTables, HanningTableFollowsTheWeightFunction)
{
    struct TCase {
        int32_t Start, N;
        double L;
    } Cases[] = {{0, 1, 1.5}, {1, 63, 63.25}, {7, 64, 64.0}, {100, 511, 511.999}, {3, 513, 512.5},
                 {1, 9792, 9792.3}, {1, 156671, 156671.71}, {5000, 156800, 156799.04}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.N);
        std::vector<double> t(static_cast<size_t>(C.N) + 1);
        WindowWeightTable(&TJXgDCalculator::GetDFTHanningWeight, C.Start, C.N, C.L, t.data());
        double worst = 0;
        for (int32_t j = 0; j <= C.N; ++j) {
            const double w = static_cast<double>(TJXgDCalculator::GetDFTHanningWeight(C.Start + j, C.Start, C.L));
            worst = std::max(worst, std::fabs(t[static_cast<size_t>(j)] - w));
            if (j % 64 == 0) {
                ASSERT_EQ(t[static_cast<size_t>(j)], w) << j << ": a run starts at the exact cosine";
            }
        }
        EXPECT_LE(worst, 1e-13);
    }
}

// The windowed DFT takes its weights range by range: any ranges that start at multiples of 64
// give the bits of the whole table, past the window's end too, with a table or without.
TEST(WindowWeightTables, RangesGiveTheBitsOfTheWholeTable)
{
    struct TCase {
        const char* Name;
        TWindowWeightFunc Weight;
        int32_t Start, N;
        double L;
        int32_t Step; // the ranges' length
    } Cases[] = {{"hann", &TJXgDCalculator::GetDFTHanningWeight, 1, 156671, 156671.71, 1024},
                 {"hann", &TJXgDCalculator::GetDFTHanningWeight, 3, 1000, 998.5, 64},
                 {"hann", &TJXgDCalculator::GetDFTHanningWeight, 7, 700, 700.0, 576},
                 {"hann", &TJXgDCalculator::GetDFTHanningWeight, 2, 40, 0.0, 1024},
                 {"hamm", &TJXgDCalculator::GetDFTHammingWeight, 1, 5000, 4999.25, 1024}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(C.N) + " by " + std::to_string(C.Step));
        std::vector<double> whole(static_cast<size_t>(C.N) + 1), ranges(whole.size(), -1.0);
        WindowWeightTable(C.Weight, C.Start, C.N, C.L, whole.data());
        for (int32_t j0 = 0; j0 <= C.N; j0 += C.Step)
            WindowWeightRange(C.Weight, C.Start, C.L, j0, std::min(C.Step, C.N + 1 - j0), ranges.data() + j0);
        for (int32_t j = 0; j <= C.N; ++j)
            ASSERT_EQ(std::memcmp(&whole[size_t(j)], &ranges[size_t(j)], sizeof(double)), 0)
                << j << ": " << whole[size_t(j)] << " against " << ranges[size_t(j)];
    }
}
