// The transform with wanted places keeps the plan of its butterflies for the places it was
// last asked for: calls one after the other, with the same places and new samples, with other
// places, another size and back, each give the wanted places the bits of the full transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "signal/SignalTools.h"

using namespace jx::signal;

namespace {

// Places within 4 of bin k (1-based) and of its mirror, as the frequency estimate asks for them.
std::vector<int32_t> Band(int32_t AN, int32_t AK)
{
    std::vector<int32_t> v;
    for (const int32_t centre : {AK, AN - AK + 2})
        for (int32_t b = std::max(centre - 4, 1); b <= std::min(centre + 4, AN); ++b)
            v.push_back(b - 1);
    return v;
}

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
