// Fixed bits of the transform, of the windowed DFT and of the continuous-phase window's
// results. The values were taken from the straightforward pass-by-pass transform and the
// sample-by-sample DFT loop; the faster orders of the same operations must give them again
// (the transform's bits), or keep a stated tolerance (the windowed DFT's sums, the results).
// JX_PRINT_GOLDEN=1 prints what the code computes now.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "signal/JXResultsExt.h"
#include "signal/JXgDCalculator.h"
#include "signal/FFT.h"
#include "signal/WindowedDFT.h"
#include "signal/UIDoubleData.h"
#include "tests/signal/JXResultsTestHost.h"
#include "tests/signal/ResultTolerance.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

namespace {

uint64_t Bits(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b)
{
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// FNV-1a over the bits of a run of doubles.
uint64_t Hash(const double* AValues, size_t ACount, uint64_t AHash = 1469598103934665603ull)
{
    for (size_t i = 0; i < ACount; ++i) {
        uint64_t b = Bits(AValues[i]);
        for (int k = 0; k < 8; ++k, b >>= 8) {
            AHash ^= b & 0xFF;
            AHash *= 1099511628211ull;
        }
    }
    return AHash;
}

bool PrintGolden() { return qEnvironmentVariableIsSet("JX_PRINT_GOLDEN"); }

struct TTransformCase {
    int32_t N;
    bool Inverse;
    uint64_t Expected;
};

void PrintTo(const TTransformCase& C, std::ostream* AOut) { *AOut << C.N << (C.Inverse ? " inverse" : " forward"); }

class TransformBits : public ::testing::TestWithParam<TTransformCase> {};

// Forward: a real record (as the frequency estimate transforms it); inverse: a complex one.
TEST_P(TransformBits, StayAsTaken)
{
    const TTransformCase& C = GetParam();
    TDoubleData Re(C.N, true), Im(C.N, true);
    for (int32_t k = 1; k <= C.N; ++k) {
        Re.SetValue(k, std::sin(0.0007 * double(k) * k) + 0.3 * std::cos(0.011 * k));
        Im.SetValue(k, C.Inverse ? 0.2 * std::sin(0.05 * k) : 0.0);
    }
    Re.NrOfValids = Im.NrOfValids = C.N;
    Re.DeltaX = 1 / 48828.125;
    int32_t err = 0;
    FFTInPlace(C.N, &Re, &Im, err, C.Inverse);
    ASSERT_EQ(err, 0);
    const uint64_t H = Hash(Im.Data(), size_t(C.N), Hash(Re.Data(), size_t(C.N)));
    if (PrintGolden())
        std::printf("{%d, %s, 0x%016llxull},\n", C.N, C.Inverse ? "true" : "false", (unsigned long long)H);
    EXPECT_EQ(H, C.Expected);
    EXPECT_EQ(Re.DeltaX, 1 / (C.N / 48828.125));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransformBits,
                         ::testing::Values(TTransformCase{8, false, 0x0f2664a8f2245e08ull}, TTransformCase{32, true, 0xdfa2c7f497df2866ull},
                                           TTransformCase{1024, false, 0x9376e0bbaec14a4aull}, TTransformCase{8192, false, 0x8d8e113988d895e3ull},
                                           TTransformCase{8192, true, 0x0a8950ae159d14e0ull}, TTransformCase{16384, false, 0x1550c0f17357ed9eull},
                                           TTransformCase{32768, true, 0xe85f99427e463005ull}, TTransformCase{65536, false, 0xcebe01c472fc6e5bull},
                                           TTransformCase{131072, false, 0x0b174abdaaf17151ull}, TTransformCase{131072, true, 0x2d50b9b998a0365bull},
                                           TTransformCase{262144, false, 0x5f661eafffa22279ull}));

// The transform of real samples read from elsewhere gives the bits of the in-place transform
// of the same samples with a zeroed imaginary part, whatever Re and Im held before; with wanted
// places, those places.
struct TRealCase {
    int32_t N;
    std::vector<int32_t> Wanted; // empty: all places
};

void PrintTo(const TRealCase& C, std::ostream* AOut) { *AOut << C.N << " wanted " << C.Wanted.size(); }

// The places a case compares: the wanted ones, or all.
std::vector<int32_t> PlacesOf(const TRealCase& C)
{
    std::vector<int32_t> Places = C.Wanted;
    if (Places.empty())
        for (int32_t i = 0; i < C.N; ++i)
            Places.push_back(i);
    return Places;
}

class RealInputTransform : public ::testing::TestWithParam<TRealCase> {};

TEST_P(RealInputTransform, GivesTheBitsOfTheInPlaceTransform)
{
    const TRealCase& C = GetParam();
    std::vector<double> Samples(size_t(C.N));
    for (int32_t k = 0; k < C.N; ++k)
        Samples[size_t(k)] = std::sin(0.0013 * double(k) * k) - 0.1 * k / C.N;
    TDoubleData Re(C.N, true), Im(C.N, true), RefRe(C.N, true), RefIm(C.N, true);
    for (int32_t k = 1; k <= C.N; ++k) {
        Re.SetValue(k, 99.5 + k); // stale contents the transform must not read
        Im.SetValue(k, -3.25);
        RefRe.SetValue(k, Samples[size_t(k - 1)]);
    }
    Re.NrOfValids = Im.NrOfValids = RefRe.NrOfValids = RefIm.NrOfValids = C.N;
    Re.DeltaX = RefRe.DeltaX = 1 / 48828.125;
    int32_t err = 7, refErr = 7;
    FFTOfRealInto(C.N, Samples.data(), &Re, &Im, err, C.Wanted.empty() ? nullptr : &C.Wanted);
    FFTInPlace(C.N, &RefRe, &RefIm, refErr, false);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(refErr, 0);
    EXPECT_EQ(Re.DeltaX, RefRe.DeltaX);
    for (const int32_t i : PlacesOf(C)) {
        ASSERT_EQ(Bits(Re.Data()[i]), Bits(RefRe.Data()[i])) << "re " << i;
        ASSERT_EQ(Bits(Im.Data()[i]), Bits(RefIm.Data()[i])) << "im " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealInputTransform,
                         ::testing::Values(TRealCase{4, {}}, TRealCase{8, {}}, TRealCase{1024, {}},
                                           TRealCase{131072, {}}, TRealCase{131072, {130, 131, 132, 134, 136, 130938}},
                                           TRealCase{8192, {0, 1, 2, 3, 8191}}));

// The half-size transform of real samples: every place within 1e-13 of the samples' largest
// magnitude of the in-place transform's, the upper half exactly the conjugate of the lower,
// read from elsewhere or from Re itself, with wanted places or all.
TEST_P(RealInputTransform, HalfSizeStaysWithinItsToleranceOfTheInPlaceTransform)
{
    const TRealCase& C = GetParam();
    std::vector<double> Samples(size_t(C.N));
    double Largest = 0;
    for (int32_t k = 0; k < C.N; ++k) {
        Samples[size_t(k)] = 3e4 * (std::sin(0.0013 * double(k) * k) - 0.1 * k / C.N);
        Largest = std::max(Largest, std::fabs(Samples[size_t(k)]));
    }
    TDoubleData RefRe(C.N, true), RefIm(C.N, true);
    for (int32_t k = 1; k <= C.N; ++k)
        RefRe.SetValue(k, Samples[size_t(k - 1)]);
    RefRe.NrOfValids = RefIm.NrOfValids = C.N;
    RefRe.DeltaX = 1 / 48828.125;
    int32_t refErr = 7;
    FFTInPlace(C.N, &RefRe, &RefIm, refErr, false);
    ASSERT_EQ(refErr, 0);
    for (const bool FromRe : {false, true}) {
        SCOPED_TRACE(FromRe ? "from Re itself" : "from elsewhere");
        TDoubleData Re(C.N, true), Im(C.N, true);
        for (int32_t k = 1; k <= C.N; ++k) {
            Re.SetValue(k, FromRe ? Samples[size_t(k - 1)] : 99.5 + k);
            Im.SetValue(k, -3.25);
        }
        Re.NrOfValids = Im.NrOfValids = C.N;
        Re.DeltaX = 1 / 48828.125;
        int32_t err = 7;
        FFTOfRealHalfInto(C.N, FromRe ? Re.Data() : Samples.data(), &Re, &Im, err,
                          C.Wanted.empty() ? nullptr : &C.Wanted);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(Re.DeltaX, RefRe.DeltaX);
        EXPECT_EQ(Im.DeltaX, RefRe.DeltaX);
        for (const int32_t i : PlacesOf(C)) {
            ASSERT_LE(std::fabs(Re.Data()[i] - RefRe.Data()[i]), 1e-13 * Largest) << "re " << i;
            ASSERT_LE(std::fabs(Im.Data()[i] - RefIm.Data()[i]), 1e-13 * Largest) << "im " << i;
        }
        if (C.Wanted.empty() && C.N >= 16) { // below 16 points the ordinary transform runs
            EXPECT_EQ(Im.Data()[0], 0.0);
            EXPECT_EQ(Im.Data()[C.N / 2], 0.0);
            for (int32_t i = 1; i < C.N / 2; ++i) {
                ASSERT_EQ(Bits(Re.Data()[C.N - i]), Bits(Re.Data()[i])) << i;
                ASSERT_EQ(Im.Data()[C.N - i], -Im.Data()[i]) << i;
            }
        }
    }
}

struct TDFTCase {
    const char* Name;
    TWindowWeightFunc Weight;
    int32_t Start, N;
    double R, F, Origin;
    uint64_t Re, Im;
};

void PrintTo(const TDFTCase& C, std::ostream* AOut) { *AOut << C.Name; }

class WindowedDFTBits : public ::testing::TestWithParam<TDFTCase> {};

TEST_P(WindowedDFTBits, StayAsTaken)
{
    const TDFTCase& C = GetParam();
    constexpr int32_t cLen = 160000;
    TDoubleData Y(cLen, true);
    for (int32_t k = 1; k <= cLen; ++k)
        Y.SetValue(k, 1.1 * std::sin(2 * M_PI * 49.97 * (k - 1) / 48828.125 + 0.3) + 1e-4 * std::cos(0.37 * k));
    Y.NrOfValids = cLen;
    Y.DeltaX = 1 / 48828.125;
    TExtended Re = 0, Im = 0;
    ASSERT_TRUE(WindowedDFT(Y, C.Start, C.N, C.R, C.F, C.Origin, C.Weight, Re, Im));
    const double r = double(Re), i = double(Im);
    if (PrintGolden())
        std::printf("%s: 0x%016llxull, 0x%016llxull\n", C.Name, (unsigned long long)Bits(r), (unsigned long long)Bits(i));
    // The values were taken with extended sums; the double-double sums (four products of a
    // lane added in double first) keep every phasor part within 1e-14 of the signal's largest
    // magnitude (1.1 + 1e-4), mostly to the bit.
    const double tol = 1e-14 * 1.1001;
    EXPECT_LE(std::fabs(r - FromBits(C.Re)), tol) << r << " against " << FromBits(C.Re);
    EXPECT_LE(std::fabs(i - FromBits(C.Im)), tol) << i << " against " << FromBits(C.Im);
}

TExtended Unit(double, double, double) { return 1; }

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowedDFTBits,
    ::testing::Values(
        // whole window of the continuous phase, Hanning, a partial last interval
        TDFTCase{"HanningLong", &TJXgDCalculator::GetDFTHanningWeight, 1, 156318, 0.7265, 49.97, 1.0, 0x3fd4cdfbbe8ea4f4ull, 0xbff0d05d343ea464ull},
        TDFTCase{"RectLong", &TJXgDCalculator::GetRectangularWeight, 1, 156318, 0.7265, 49.97, 1.0, 0x3fd4cd95d4cd7ba9ull, 0xbff0d113b02fd0c2ull},
        // a block, shifted start, fractional time origin, no partial interval
        TDFTCase{"HammingBlock", &TJXgDCalculator::GetDFTHammingWeight, 7, 9771, 0.0, 49.97, 7.25, 0x3fd77d649f64fb5bull, 0xbff0976c6b504f1aull},
        // shorter than one run of the oscillator, and one sample past a run
        TDFTCase{"UnitShort", &Unit, 3, 40, 0.5, 210.0, 3.0, 0x3fe7ad38253150baull, 0xbfe0242348ec098eull},
        TDFTCase{"SincRunPlusOne", &TJXgDCalculator::GetDFTSincWeight, 1, 64, 0.25, 49.97, 1.0, 0x3ff08b89a9f24fddull, 0xbfcd920d155f7d79ull},
        TDFTCase{"TriangleOdd", &TJXgDCalculator::GetDFTTriangularWeight, 11, 1001, 0.125, 150.0, 11.5, 0x3f41dd1bcc2e1257ull, 0xbf23e623b8d6daf3ull}),
    [](const ::testing::TestParamInfo<TDFTCase>& I) { return std::string(I.param.Name); });

// Two signals over one window in one pass give the bits of the two single evaluations; when
// they are not sampled alike, or one lacks samples, nothing is written.
TEST(WindowedDFTPair, GivesTheBitsOfTheSingleEvaluations)
{
    constexpr int32_t cLen = 20000;
    TDoubleData A(cLen, true), B(cLen, true);
    for (int32_t k = 1; k <= cLen; ++k) {
        A.SetValue(k, std::sin(2 * M_PI * 50.1 * k / 48828.125) + 1e-3 * std::cos(0.7 * k));
        B.SetValue(k, 0.3 * std::cos(2 * M_PI * 50.1 * k / 48828.125 + 0.2));
    }
    A.NrOfValids = B.NrOfValids = cLen;
    A.DeltaX = B.DeltaX = 1 / 48828.125;
    struct {
        int32_t Start, N;
        double R;
    } Cases[] = {{1, 19000, 0.37}, {5, 1100, 0.0}, {2, 63, 0.5}, {1, 19998, 0.999}};
    for (const auto& C : Cases) {
        TExtended a1 = 0, a2 = 0, b1 = 0, b2 = 0, p1 = 0, p2 = 0, q1 = 0, q2 = 0;
        ASSERT_TRUE(WindowedDFT(A, C.Start, C.N, C.R, 50.1, C.Start + 0.0, &TJXgDCalculator::GetDFTHanningWeight, a1, a2));
        ASSERT_TRUE(WindowedDFT(B, C.Start, C.N, C.R, 50.1, C.Start + 0.0, &TJXgDCalculator::GetDFTHanningWeight, b1, b2));
        ASSERT_TRUE(WindowedDFT2(A, B, C.Start, C.N, C.R, 50.1, C.Start + 0.0, &TJXgDCalculator::GetDFTHanningWeight,
                                 p1, p2, q1, q2));
        EXPECT_EQ(Bits(double(a1)), Bits(double(p1))) << C.N;
        EXPECT_TRUE(a1 == p1 && a2 == p2 && b1 == q1 && b2 == q2) << C.N;
    }
    TExtended x = 7, y = 7, z = 7, w = 7;
    B.NrOfValids = 1000; // too short for the window
    EXPECT_FALSE(WindowedDFT2(A, B, 1, 1100, 0.5, 50.1, 1.0, &TJXgDCalculator::GetDFTHanningWeight, x, y, z, w));
    B.NrOfValids = cLen;
    B.DeltaX = 1 / 48000.0; // sampled otherwise
    EXPECT_FALSE(WindowedDFT2(A, B, 1, 1100, 0.5, 50.1, 1.0, &TJXgDCalculator::GetDFTHanningWeight, x, y, z, w));
    EXPECT_TRUE(x == 7 && y == 7 && z == 7 && w == 7);
}

// The continuous-phase window of the LAN unit's blocks (16 x 9792 samples) through the results
// record and the real calculator, filled and then slid by two blocks, for the options that
// take the calculator's different paths.
constexpr int32_t cBlock = 9792;
constexpr double cFs = 48828.125;

std::unique_ptr<TUIDoubleData> Block(int ANumber)
{
    auto B = std::make_unique<TUIDoubleData>(cBlock, true);
    uint32_t x = 17u + uint32_t(ANumber);
    auto noise = [&] {
        x = x * 1664525u + 1013904223u;
        return double(x >> 8) / double(1u << 24) - 0.5;
    };
    TDoubleData* Ch[4] = {B->UData, B->IData, B->MainsData, B->AmpData};
    const double Amp[4] = {1.3, 0.4, 0.1, 0.5}, Phase[4] = {0, 1.5703, 0, 0};
    for (int c = 0; c < 4; ++c) {
        for (int32_t k = 1; k <= cBlock; ++k) {
            const double t = (int64_t(ANumber) * cBlock + k - 1) / cFs, w = 2 * M_PI * 49.97;
            Ch[c]->SetValue(k, Amp[c] * (std::sin(w * t + Phase[c]) + 0.02 * std::sin(3 * w * t))
                                   + 1e-3 * Amp[c] * noise());
        }
        Ch[c]->NrOfValids = cBlock;
        Ch[c]->DeltaX = 1 / cFs;
        Ch[c]->RecordTime = 153.0 * ANumber;
    }
    return B;
}

struct TContCase {
    const char* Name;
    bool FilterData, LowPass, TestFreq;
    double MainFreq, XOffset;
    std::vector<uint64_t> Expected; // Phi, Frequency, UEff, TgDelta, URefRe, URefIm, UTestRe, UTestIm per slide
};

void PrintTo(const TContCase& C, std::ostream* AOut) { *AOut << C.Name; }

class ContinuousWindowBits : public ::testing::TestWithParam<TContCase> {
protected:
    void Run(bool AInPlace, std::vector<uint64_t>& AGot);
    jx::testsupport::TTempDir Dir;
};

// A host whose calculator is evaluated on the window itself whenever it leaves its input alone.
class TInPlaceHost : public jx::signal::test::TTestResultsHost {
public:
    bool InPlace = false;
    bool DCalcPhaseKeepsInput(const TUIDoubleData& AUIData) const override
    {
        return InPlace && TJXgDCalculator::KeepsInput(AUIData, Options);
    }
};

// The values were taken with a cosine per weight, the windowed DFT's sums in extended precision
// and the frequency estimate's forward transform over all m points; the Hanning table turns its
// cosines by a fixed step within runs of samples (a few units in the 14th digit off the weight
// function), the sums are double-double ones, the transform one of m / 2 points, so the results
// keep the tolerance of ResultTolerance.h. On the window itself and on a copy the bits are the same.
TEST_P(ContinuousWindowBits, StayAsTakenAndLeaveTheWindowAsAppended)
{
    std::vector<uint64_t> First;
    for (const bool InPlace : {false, true}) {
        SCOPED_TRACE(InPlace ? "evaluated in place where allowed" : "evaluated on a copy");
        std::vector<uint64_t> Got;
        Run(InPlace, Got);
        if (InPlace)
            EXPECT_EQ(Got, First);
        else
            First = Got;
    }
}

void ContinuousWindowBits::Run(bool AInPlace, std::vector<uint64_t>& Got)
{
    const TContCase& C = GetParam();
    TInPlaceHost Host;
    Host.InPlace = AInPlace;
    Host.Folder = Dir.Path();
    Host.ConfigFile = Dir.File("JX6105a.cfg");
    Host.WritePassThroughMatrices();
    Host.Options.cMaxFreq = 2500;
    Host.Options.cFilterData = C.FilterData;
    Host.Options.cLowPassFilter = C.LowPass;
    Host.Options.cTestFreq = C.TestFreq;
    Host.Options.cMainFreq = C.MainFreq;
    Host.Settings.LimWin = HanningWin;
    TJXgDCalculator Calc;
    Host.OnCalc = [&](TUIDoubleData& H, RJXgDResults& Res) {
        return Calc.DCalcPhase(&H, Host.Settings, Host.Options, 0, Res);
    };
    TJXResultsExt R(&Host);
    std::vector<double> Appended;
    for (int b = 0; b < 18; ++b) {
        auto B = Block(b);
        R.ContData->UData->XOffset = C.XOffset; // the window's own offset, kept across the appends
        Appended.insert(Appended.end(), B->UData->Data(), B->UData->Data() + cBlock);
        RJXgDResults V;
        const bool Ok = R.CalcContPhaseShift(B.get(), Host.Settings, V);
        ASSERT_EQ(Ok, b >= 15) << b;
        if (!Ok)
            continue;
        for (const double v : {V.Phi, V.Frequency, V.UEff, V.TgDelta, double(V.URefRe), double(V.URefIm),
                               double(V.UTestRe), double(V.UTestIm)})
            Got.push_back(Bits(v));
        // the window holds the last 16 blocks exactly as they came
        const TDoubleData& W = *R.ContData->UData;
        ASSERT_EQ(W.NrOfValids, 16 * cBlock);
        EXPECT_EQ(std::memcmp(W.Data(), Appended.data() + (b - 15) * cBlock, sizeof(double) * 16 * cBlock), 0) << b;
        EXPECT_EQ(W.XOffset, C.XOffset);
    }
    if (PrintGolden()) {
        std::printf("%s:", C.Name);
        for (const uint64_t g : Got)
            std::printf(" 0x%016llxull,", (unsigned long long)g);
        std::printf("\n");
    }
    ASSERT_EQ(Got.size(), C.Expected.size());
    // Phi, Frequency, UEff, TgDelta, URefRe, URefIm, UTestRe, UTestIm of each slide
    for (size_t i0 = 0; i0 + 8 <= Got.size(); i0 += 8) {
        double g[8], e[8];
        for (size_t j = 0; j < 8; ++j) {
            g[j] = FromBits(Got[i0 + j]);
            e[j] = FromBits(C.Expected[i0 + j]);
        }
        const double ref = std::hypot(e[4], e[5]), test = std::hypot(e[6], e[7]);
        const bool ok[8] = {test::NearPhase(g[0], e[0]),          test::NearRelative(g[1], e[1]),
                            test::NearRelative(g[2], e[2]),       test::NearTgDelta(g[3], e[3]),
                            test::NearPhasorPart(g[4], e[4], ref), test::NearPhasorPart(g[5], e[5], ref),
                            test::NearPhasorPart(g[6], e[6], test), test::NearPhasorPart(g[7], e[7], test)};
        for (size_t j = 0; j < 8; ++j)
            EXPECT_TRUE(ok[j]) << "value " << i0 + j << ": " << g[j] << " against " << e[j];
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ContinuousWindowBits,
                         ::testing::Values(TContCase{"Default", false, false, false, 0, 0,
                                                     {0x400920f7a2ecf87bull, 0x4048fc3c4747498cull, 0x3fed6a63834fd586ull, 0xc09f8b83164d5fe0ull, 0xbf7f91c4b29c9d7full, 0xbff4ccb202322c99ull, 0x3fd9996e34ccb9baull, 0xbf650ce0e619fe5cull, 0x400920f7367f5c5bull, 0x4048fc3c41cf2330ull, 0x3fed6a638a934296ull, 0xc09f7e5cd99b34ebull, 0x3fc4e8121c29583cull, 0xbff4a298344b9e87ull, 0x3fd9660b13db60b2ull, 0x3fa9a156998d9c26ull, 0x400920f6e9281a1cull, 0x4048fc3c39af956bull, 0x3fed6a6351aea4a4ull, 0xc09f75026ef74a8full, 0x3fd537ea8dd9ef94ull, 0xbff41cb6feaccf6aull, 0x3fd8c1b16181c312ull, 0x3fba10d3b9bd44dfull}},
                                           TContCase{"ExpectedFrequency", false, false, false, 50, 0,
                                                     {0x400920f7a2ecf87bull, 0x4048fc3c4747498cull, 0x3fed6a63834fd586ull, 0xc09f8b83164d5fe0ull, 0xbf7f91c4b29c9d7full, 0xbff4ccb202322c99ull, 0x3fd9996e34ccb9baull, 0xbf650ce0e619fe5cull, 0x400920f7367f5c5bull, 0x4048fc3c41cf2330ull, 0x3fed6a638a934296ull, 0xc09f7e5cd99b34ebull, 0x3fc4e8121c29583cull, 0xbff4a298344b9e87ull, 0x3fd9660b13db60b2ull, 0x3fa9a156998d9c26ull, 0x400920f6e9281a1cull, 0x4048fc3c39af956bull, 0x3fed6a6351aea4a4ull, 0xc09f75026ef74a8full, 0x3fd537ea8dd9ef94ull, 0xbff41cb6feaccf6aull, 0x3fd8c1b16181c312ull, 0x3fba10d3b9bd44dfull}},
                                           TContCase{"FilterData", true, false, false, 0, 0,
                                                     {0x400920f9cfc59c7full, 0x4048fc3c4747498cull, 0x3fed5624b08b04ecull, 0xc09fcfb945d091baull, 0xbf7a637a2ba24381ull, 0xbff4be685f41b13full, 0x3fd987d76b3bfb23ull, 0xbf61d81c68559bfdull, 0x400920f961999376ull, 0x4048fc3c41cf2330ull, 0x3fed5625b72f0798ull, 0xc09fc223029913a9ull, 0x3fc50219c57b10f3ull, 0xbff493c0b6cf37bbull, 0x3fd953c383fc2183ull, 0x3fa9c1a68455de35ull, 0x400920f8619c9dfdull, 0x4048fc3c39af956bull, 0x3fed5625fe746823ull, 0xc09fa2bdcc7afd0bull, 0x3fd53cff279696b7ull, 0xbff40d938c913fe9ull, 0x3fd8af0b9101eae5ull, 0x3fba172cdd620d35ull}},
                                           TContCase{"FilterDataTestFreq", true, false, true, 0, 0,
                                                     {0x400920f9cfc60dacull, 0x4048fc3c28c25653ull, 0x3fed5624b3ec0805ull, 0xc09fcfb953cbad48ull, 0xbf7a39ca19fe4451ull, 0xbff4be6896839ef0ull, 0x3fd987d7b5b04f67ull, 0xbf61be75060928ffull, 0x400920f9619a1edeull, 0x4048fc3c27bd722cull, 0x3fed5625ba112fc3ull, 0xc09fc22313c2fa60ull, 0x3fc503345cf07efaull, 0xbff493bc36b30324ull, 0x3fd953bdff7c0d53ull, 0x3fa9c30257a45887ull, 0x400920f8619d36ceull, 0x4048fc3c2634c479ull, 0x3fed5626009b3f98ull, 0xc09fa2bddf2667a7ull, 0x3fd53d660cb15eb2ull, 0xbff40d8cbe729140ull, 0x3fd8af0334dfc308ull, 0x3fba17ab8552e5a4ull}},
                                           TContCase{"LowPass", false, true, false, 0, 0,
                                                     {0x400920f7a2ebae07ull, 0x4048fc3c46e15cb9ull, 0x3fec76a00f52d528ull, 0xc09f8b82ee296eb1ull, 0xbf7e8b86c3a51b23ull, 0xbff42054e20bfca7ull, 0x3fd8c54ab2db6fe7ull, 0xbf645e0ca9b2789full, 0x400920f736860e0eull, 0x4048fc3c412ed82full, 0x3fec76a01695f98dull, 0xc09f7e5da917a8a9ull, 0x3fc43ad9fc03a05dull, 0xbff3f797d5e8a24bull, 0x3fd8939140b76588ull, 0x3fa8ccfb3bc80cdeull, 0x400920f6e934c4dbull, 0x4048fc3c38d4f8ccull, 0x3fec769fdfd32564ull, 0xc09f7503f6ac097eull, 0x3fd4881a1f6e7c6cull, 0xbff3760bda40af24ull, 0x3fd7f4893cfb76f0ull, 0x3fb938d93877380dull}},
                                           TContCase{"XOffset", false, false, false, 0, 0.25,
                                                     {0x40091dacd14f5c8dull, 0x4048fc3c4747498cull, 0x3fed6a63834fd583ull, 0xc07db89fb32ba8fcull, 0xbf77027917426921ull, 0xbff4ccbd3d3692d4ull, 0x3fd9996e34ccb9baull, 0xbf650ce0e619fe5cull, 0x40091dac64e278ecull, 0x4048fc3c41cf2330ull, 0x3fed6a638a934299ull, 0xc07db5b3b90c4906ull, 0x3fc52c000308246eull, 0xbff4a1832358277dull, 0x3fd9660b13db60b2ull, 0x3fa9a156998d9c26ull, 0x40091dac178c48b2ull, 0x4048fc3c39af956bull, 0x3fed6a6351aea4a4ull, 0xc07db39e90348699ull, 0x3fd5590435ba4977ull, 0xbff41a867076bb0bull, 0x3fd8c1b16181c312ull, 0x3fba10d3b9bd44dfull}}),
                         [](const ::testing::TestParamInfo<TContCase>& I) { return std::string(I.param.Name); });

} // namespace
