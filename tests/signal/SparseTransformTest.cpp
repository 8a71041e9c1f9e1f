// The transform of an input taken as zero but for a few places gives the bits the full
// transform gives for that input, whatever the arrays hold elsewhere and whatever the work
// buffer held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "signal/FFT.h"

using namespace jx::signal;

namespace {

struct TSparseCase {
    const char* Name;
    int32_t N;
    std::vector<int32_t> Places; // 0-based
};

void PrintTo(const TSparseCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Places within 4 of bin k (1-based) and of its mirror, as the frequency estimate keeps them.
std::vector<int32_t> Band(int32_t AN, int32_t AK)
{
    std::vector<int32_t> v;
    for (const int32_t centre : {AK, AN - AK + 2})
        for (int32_t b = std::max(centre - 4, 1); b <= std::min(centre + 4, AN); ++b)
            v.push_back(b - 1);
    return v;
}

struct TPair {
    TDoubleData Re, Im;
    explicit TPair(int32_t AN) : Re(AN, true), Im(AN, true)
    {
        Re.NrOfValids = Im.NrOfValids = AN;
        Re.DeltaX = Im.DeltaX = 1 / 48828.125;
    }
};

// Values at the places, from a fixed generator; the rest +0, or a value that the sparse
// transform must take as zero.
void FillSparse(TPair& AP, const std::vector<int32_t>& APlaces, uint32_t ASeed, double AElsewhere = 0.0)
{
    AP.Re.SetValuesNull();
    AP.Im.SetValuesNull();
    for (int32_t i = 1; i <= AP.Re.NrOfValues; ++i) {
        AP.Re.SetValue(i, AElsewhere);
        AP.Im.SetValue(i, 0.5 * AElsewhere);
    }
    uint32_t x = ASeed;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return double(x >> 8) / double(1u << 24) - 0.5;
    };
    for (int32_t i : APlaces) {
        AP.Re.SetValue(i + 1, next());
        AP.Im.SetValue(i + 1, next() * 1e-3);
    }
}

bool SameBits(const TPair& A, const TPair& B, int32_t AN)
{
    return std::memcmp(A.Re.Data(), B.Re.Data(), sizeof(double) * size_t(AN)) == 0 &&
           std::memcmp(A.Im.Data(), B.Im.Data(), sizeof(double) * size_t(AN)) == 0 && A.Re.DeltaX == B.Re.DeltaX;
}

class SparseTransform : public ::testing::TestWithParam<TSparseCase> {};

TEST_P(SparseTransform, GivesTheBitsOfTheFullTransform)
{
    const TSparseCase& c = GetParam();
    for (const bool inverse : {true, false}) {
        TPair full(c.N), sparse(c.N), dense(c.N);
        FillSparse(full, c.Places, 3);
        FillSparse(sparse, c.Places, 3, 7.25);
        // A dense transform of the size first leaves its data in the work buffer.
        for (int32_t i = 1; i <= c.N; ++i)
            dense.Re.SetValue(i, 1.0 + i);
        int32_t e1 = -1, e2 = -1, e3 = -1;
        FFTInPlace(c.N, &dense.Re, &dense.Im, e3, inverse);
        FFTInPlace(c.N, &full.Re, &full.Im, e1, inverse);
        FFTInPlace(c.N, &dense.Re, &dense.Im, e3, inverse);
        FFTInPlaceSparse(c.N, &sparse.Re, &sparse.Im, e2, inverse, c.Places);
        EXPECT_EQ(e1, 0);
        EXPECT_EQ(e2, 0);
        EXPECT_TRUE(SameBits(full, sparse, c.N)) << (inverse ? "inverse" : "forward");
    }
}

// Only the real part of a range of the result used (the frequency estimate's middle half, and
// ranges that start and end inside a run of four places): it gets the full transform's bits.
TEST_P(SparseTransform, GivesARangeOfRealPartsTheBitsOfTheFullTransform)
{
    const TSparseCase& c = GetParam();
    const int32_t q = c.N / 4;
    const std::pair<int32_t, int32_t> Ranges[] = {{q - 1, c.N - q}, {0, c.N - 1}, {1, 2}, {c.N / 2 - 3, std::min(c.N / 2 + 5, c.N - 1)},
                                                  {c.N - 1, c.N - 1}};
    for (const bool inverse : {true, false})
        for (const auto& [First, Last] : Ranges) {
            TPair full(c.N), ranged(c.N);
            FillSparse(full, c.Places, 3);
            FillSparse(ranged, c.Places, 3, 7.25);
            int32_t e1 = -1, e2 = -1;
            FFTInPlace(c.N, &full.Re, &full.Im, e1, inverse);
            FFTInPlaceSparseRealRange(c.N, &ranged.Re, &ranged.Im, e2, inverse, c.Places, First, Last);
            ASSERT_EQ(e1, 0);
            ASSERT_EQ(e2, 0);
            EXPECT_EQ(full.Re.DeltaX, ranged.Re.DeltaX);
            for (int32_t i = First; i <= Last; ++i)
                ASSERT_EQ(std::memcmp(full.Re.Data() + i, ranged.Re.Data() + i, sizeof(double)), 0)
                    << (inverse ? "inverse" : "forward") << " place " << i << " of " << First << " .. " << Last;
        }
}

// The inverse of a real signal's spectrum (each place's mirror its conjugate) through the
// transform of half the size: the real part of every place of the ranges within 1e-13 of the
// spectrum's sum of magnitudes of the full inverse's, whatever the arrays hold elsewhere.
TEST_P(SparseTransform, HalfSizeInverseOfARealSpectrumStaysWithinItsTolerance)
{
    const TSparseCase& c = GetParam();
    std::vector<int32_t> Places = c.Places;
    for (const int32_t i : c.Places)
        Places.push_back((c.N - i) % c.N);
    std::sort(Places.begin(), Places.end());
    Places.erase(std::unique(Places.begin(), Places.end()), Places.end());
    // the values of the given places, mirrored as conjugates (places 0 and n / 2 real)
    auto Hermitian = [&](TPair& AP, double AElsewhere) {
        FillSparse(AP, c.Places, 5, AElsewhere);
        for (const int32_t i : c.Places) {
            const int32_t j = (c.N - i) % c.N;
            if (j == i)
                AP.Im.Data()[i] = 0;
            else if (!std::binary_search(c.Places.begin(), c.Places.end(), j) || i < j) {
                AP.Re.Data()[j] = AP.Re.Data()[i];
                AP.Im.Data()[j] = -AP.Im.Data()[i];
            }
        }
    };
    const int32_t q = c.N / 4;
    const std::pair<int32_t, int32_t> Ranges[] = {{q - 1, c.N - q}, {0, c.N - 1}, {1, 2}, {c.N - 2, c.N - 1}, {3, 3}};
    for (const auto& [First, Last] : Ranges) {
        TPair full(c.N), half(c.N);
        Hermitian(full, 0.0);
        Hermitian(half, 7.25);
        double Sum = 0;
        for (const int32_t i : Places)
            Sum += std::hypot(full.Re.Data()[i], full.Im.Data()[i]);
        int32_t e1 = -1, e2 = -1;
        FFTInPlace(c.N, &full.Re, &full.Im, e1, true);
        FFTInverseOfRealRange(c.N, &half.Re, &half.Im, e2, Places, First, Last);
        ASSERT_EQ(e1, 0);
        ASSERT_EQ(e2, 0);
        EXPECT_EQ(full.Re.DeltaX, half.Re.DeltaX);
        for (int32_t i = First; i <= Last; ++i)
            ASSERT_LE(std::fabs(full.Re.Data()[i] - half.Re.Data()[i]), 1e-13 * Sum)
                << "place " << i << " of " << First << " .. " << Last;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SparseTransform,
    ::testing::Values(TSparseCase{"Eight", 8, {1, 6}}, TSparseCase{"SixteenOddStages", 16, Band(16, 3)},
                      TSparseCase{"ThirtyTwo", 32, Band(32, 5)}, TSparseCase{"BlockPeakLow", 8192, Band(8192, 2)},
                      TSparseCase{"BlockPeak", 8192, Band(8192, 9)},
                      TSparseCase{"OddStagesPeakAtHalf", 16384, Band(16384, 8193)},
                      TSparseCase{"WindowPeak", 131072, Band(131072, 135)},
                      TSparseCase{"WindowFirstBin", 131072, Band(131072, 1)},
                      TSparseCase{"WindowScattered", 131072, {0, 7, 4096, 65535, 65536, 131071}},
                      TSparseCase{"NoPlaces", 1024, {}}),
    [](const ::testing::TestParamInfo<TSparseCase>& AInfo) { return std::string(AInfo.param.Name); });

// Only some places of the result wanted: those get the full transform's bits.
class WantedTransform : public ::testing::TestWithParam<TSparseCase> {};

TEST_P(WantedTransform, GivesTheWantedPlacesTheBitsOfTheFullTransform)
{
    const TSparseCase& c = GetParam();
    for (const bool inverse : {false, true}) {
        TPair full(c.N), wanted(c.N);
        for (int32_t i = 1; i <= c.N; ++i) {
            const double v = std::sin(0.001 * i * i) + 0.25 * std::cos(0.37 * i);
            full.Re.SetValue(i, v);
            wanted.Re.SetValue(i, v);
        }
        int32_t e1 = -1, e2 = -1;
        FFTInPlace(c.N, &full.Re, &full.Im, e1, inverse);
        FFTInPlaceWanted(c.N, &wanted.Re, &wanted.Im, e2, inverse, c.Places);
        EXPECT_EQ(e2, 0);
        EXPECT_EQ(wanted.Re.DeltaX, full.Re.DeltaX);
        for (int32_t i : c.Places) {
            EXPECT_EQ(std::memcmp(full.Re.Data() + i, wanted.Re.Data() + i, sizeof(double)), 0) << i;
            EXPECT_EQ(std::memcmp(full.Im.Data() + i, wanted.Im.Data() + i, sizeof(double)), 0) << i;
        }
    }
}

std::vector<int32_t> Range(int32_t AFirst, int32_t ALast)
{
    std::vector<int32_t> v;
    for (int32_t i = AFirst; i <= ALast; ++i)
        v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WantedTransform,
    ::testing::Values(TSparseCase{"Eight", 8, {1, 6}}, TSparseCase{"SixteenOddStages", 16, Band(16, 3)},
                      TSparseCase{"BlockBand", 8192, Band(8192, 9)},
                      TSparseCase{"OddStagesBand", 16384, Band(16384, 300)},
                      TSparseCase{"WindowBand", 131072, Band(131072, 135)},
                      TSparseCase{"WindowEdges", 131072, {0, 1, 2, 3, 131068, 131069, 131070, 131071}},
                      TSparseCase{"WindowLowHalf", 131072, Range(0, 70000)}),
    [](const ::testing::TestParamInfo<TSparseCase>& AInfo) { return std::string(AInfo.param.Name); });

// Places outside the transform: the full transform, which reads what the arrays hold.
TEST(SparseTransformPlaces, OutsideTheTransformTakesTheFullOne)
{
    TPair full(64), sparse(64);
    for (int32_t i = 1; i <= 64; ++i) {
        full.Re.SetValue(i, 0.5 * i);
        sparse.Re.SetValue(i, 0.5 * i);
    }
    int32_t e1 = -1, e2 = -1;
    FFTInPlace(64, &full.Re, &full.Im, e1, false);
    FFTInPlaceSparse(64, &sparse.Re, &sparse.Im, e2, false, {3, 64});
    EXPECT_EQ(e2, 0);
    EXPECT_TRUE(SameBits(full, sparse, 64));
    int32_t e3 = 0;
    FFTInPlaceSparse(48, &sparse.Re, &sparse.Im, e3, false, {3});
    EXPECT_EQ(e3, 1); // not a power of two
}

// The transform with wanted places keeps the plan of its butterflies for the places it was
// last asked for: calls one after the other, with the same places and new samples, with other
// places, another size and back, each give the wanted places the bits of the full transform.
struct TCall {
    int32_t N;
    int32_t Peak;  // the band around this bin
    double Phase;  // of the samples, so that every call transforms new ones
    bool Inverse;
};

TEST(PrunedPlan, CallsOneAfterTheOtherGiveTheBitsOfTheFullTransform)
{
    const TCall Calls[] = {
        {131072, 135, 0.0, false}, {131072, 135, 0.7, false}, // the same band, new samples
        {131072, 135, 1.1, true},                             // the same band, the other direction
        {131072, 136, 0.2, false},                            // the neighbouring bin
        {131072, 160, 0.3, false},                            // a band of other butterflies
        {8192, 9, 0.4, false},     {8192, 9, 0.5, false},     // another size
        {131072, 135, 2.3, false},                            // back to the first
        {131072, 160, 0.9, false},
    };
    for (const TCall& C : Calls) {
        SCOPED_TRACE(testing::Message() << C.N << " bin " << C.Peak << " phase " << C.Phase);
        std::vector<double> Samples(size_t(C.N));
        for (int32_t k = 0; k < C.N; ++k)
            Samples[size_t(k)] = std::sin(2 * M_PI * 50.0 * k / 48828.125 + C.Phase) + 1e-3 * std::cos(0.37 * k + C.Phase);
        TDoubleData Re(C.N, true), Im(C.N, true), FullRe(C.N, true), FullIm(C.N, true);
        for (int32_t k = 1; k <= C.N; ++k) {
            Re.SetValue(k, Samples[size_t(k - 1)]);
            FullRe.SetValue(k, Samples[size_t(k - 1)]);
            Im.SetValue(k, C.Inverse ? 0.5 * Samples[size_t(C.N - k)] : 0.0);
            FullIm.SetValue(k, Im.GetValue(k));
        }
        Re.NrOfValids = Im.NrOfValids = FullRe.NrOfValids = FullIm.NrOfValids = C.N;
        Re.DeltaX = FullRe.DeltaX = 1 / 48828.125;
        const std::vector<int32_t> Wanted = Band(C.N, C.Peak);
        int32_t err = -1, fullErr = -1;
        FFTInPlaceWanted(C.N, &Re, &Im, err, C.Inverse, Wanted);
        FFTInPlace(C.N, &FullRe, &FullIm, fullErr, C.Inverse);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(fullErr, 0);
        for (const int32_t i : Wanted) {
            ASSERT_EQ(std::memcmp(Re.Data() + i, FullRe.Data() + i, sizeof(double)), 0) << "re " << i;
            ASSERT_EQ(std::memcmp(Im.Data() + i, FullIm.Data() + i, sizeof(double)), 0) << "im " << i;
        }
        // the real input read from elsewhere takes the same plan
        if (!C.Inverse) {
            TDoubleData R2(C.N, true), I2(C.N, true);
            R2.NrOfValids = I2.NrOfValids = C.N;
            R2.DeltaX = 1 / 48828.125;
            int32_t e2 = -1;
            FFTOfRealInto(C.N, Samples.data(), &R2, &I2, e2, &Wanted);
            ASSERT_EQ(e2, 0);
            for (const int32_t i : Wanted) {
                ASSERT_EQ(std::memcmp(R2.Data() + i, FullRe.Data() + i, sizeof(double)), 0) << "re " << i;
                ASSERT_EQ(std::memcmp(I2.Data() + i, FullIm.Data() + i, sizeof(double)), 0) << "im " << i;
            }
        }
    }
}

} // namespace
