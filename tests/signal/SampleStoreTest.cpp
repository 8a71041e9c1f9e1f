// The sample arrays remember how far they may have been written and leave the zeros behind
// that untouched. Whatever a sequence of operations does, every sample must read as it does
// in an array that counts as written throughout (every zeroing then writes the whole range,
// as an array without that memory does).
#include <gtest/gtest.h>

#include <QByteArray>

#include <random>
#include <vector>

#include "signal/ChannelData.h"
#include "signal/DoubleData.h"
#include "signal/MixDown.h"

using namespace jx::signal;

namespace {

// Data() (not const) counts the whole array as written.
void MarkAllWritten(TDoubleData& D) { (void)D.Data(); }

void ExpectSame(const TDoubleData& A, const TDoubleData& B, int AStep)
{
    ASSERT_EQ(A.NrOfValues, B.NrOfValues) << "step " << AStep;
    ASSERT_EQ(A.NrOfValids, B.NrOfValids) << "step " << AStep;
    ASSERT_EQ(A.OriNrOfValues, B.OriNrOfValues) << "step " << AStep;
    for (int32_t i = 1; i <= A.NrOfValues; ++i)
        ASSERT_EQ(A.GetValue(i), B.GetValue(i)) << "step " << AStep << ", sample " << i;
}

} // namespace

TEST(SampleStore, ZerosKeptUntouchedReadAsAWrittenArrayDoes)
{
    const QByteArray Env = qgetenv("JX_SAMPLESTORE_SEED");
    const unsigned Seed = Env.isEmpty() ? std::random_device{}() : Env.toUInt();
    SCOPED_TRACE(testing::Message() << "JX_SAMPLESTORE_SEED=" << Seed);
    std::mt19937 Rng(Seed);
    auto Pick = [&](int N) { return int(Rng() % unsigned(N)); };
    constexpr int cArrays = 3;
    for (int Run = 0; Run < 40; ++Run) {
        // Lazy[k] and Eager[k] take the same operations; Eager counts as written throughout.
        std::vector<std::unique_ptr<TDoubleData>> Lazy, Eager;
        for (int k = 0; k < cArrays; ++k) {
            const int32_t n = Pick(40);
            Lazy.push_back(std::make_unique<TDoubleData>(n, true));
            Eager.push_back(std::make_unique<TDoubleData>(n, true));
        }
        TChannelData Raw(Pick(50) + 1);
        Raw.DeltaY = 0.5;
        Raw.YOffset = 3;
        for (int32_t i = 1; i <= Raw.NrOfValues; ++i)
            Raw.SetValue(i, Pick(200) - 100);
        for (int Step = 0; Step < 200; ++Step) {
            const int a = Pick(cArrays), b = Pick(cArrays);
            const int Op = Pick(11);
            for (int Side = 0; Side < 2; ++Side) {
                auto& V = Side == 0 ? Lazy : Eager;
                TDoubleData& A = *V[size_t(a)];
                TDoubleData& B = *V[size_t(b)];
                // the same random numbers for both sides
                std::mt19937 R(Seed + unsigned(Run * 1000 + Step));
                auto P = [&](int N) { return int(R() % unsigned(N)); };
                switch (Op) {
                case 0:
                    A.SetNrOfValues(P(80));
                    break;
                case 1: {
                    const int32_t k = P(5) + 1;
                    for (int32_t j = 0; j < k; ++j)
                        A.SetValue(P(A.NrOfValues + 2), double(P(2001) - 1000) / 8);
                    A.NrOfValids = std::min(A.NrOfValues, P(A.NrOfValues + 1));
                    break;
                }
                case 2:
                    A.SetValuesNull();
                    break;
                case 3:
                    A.Assign(B);
                    break;
                case 4:
                    A.AssignSized(B, P(B.NrOfValues + 3) - 1, P(B.NrOfValues + 3));
                    break;
                case 5:
                    if (B.NrOfValues > 0)
                        A.AssignFront(B, P(B.NrOfValues) + 1);
                    break;
                case 6:
                    A.AssignSized(Raw, P(Raw.NrOfValues + 2), P(Raw.NrOfValues + 3));
                    break;
                case 7:
                    A.Append(B);
                    break;
                case 8:
                    A.InsertData(P(A.NrOfValids + 2), B, P(B.NrOfValues + 2), P(B.NrOfValues + 2));
                    break;
                case 9: {
                    const int32_t n = P(A.NrOfValues + 1);
                    double* d = A.DataFront(n);
                    for (int32_t i = 0; i < n; ++i)
                        d[i] = double(P(2001) - 1000) / 8;
                    A.NrOfValids = n;
                    break;
                }
                default: {
                    TDoubleData& C = *V[size_t((b + 1) % cArrays)];
                    if (&C != &A && &C != &B) {
                        B.DeltaX = 1e-3;
                        double Phase = 0;
                        MixDownContinuous(&B, &A, &C, Phase, 1000, 50);
                    } else {
                        DecimateData(&B, P(4) + 1, &A);
                    }
                    break;
                }
                }
                if (Side == 1)
                    for (auto& E : Eager)
                        MarkAllWritten(*E);
            }
            for (int k = 0; k < cArrays; ++k)
                ExpectSame(*Lazy[size_t(k)], *Eager[size_t(k)], Step);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(SampleStore, ChannelCopiesCarryTheSourcesZeros)
{
    // a longer channel, written, then given a shorter source: the copied range reads as the
    // source, zeros of a source never written included
    TChannelData Long(30), Short(20);
    for (int32_t i = 1; i <= 30; ++i)
        Long.SetValue(i, 7 * i);
    Short.SetValue(3, 5);
    Short.NrOfValids = 20;
    Long.Assign(Short);
    for (int32_t i = 1; i <= 20; ++i)
        EXPECT_EQ(Long.GetValue(i), i == 3 ? 5 : 0) << i;
    EXPECT_EQ(Long.GetValue(25), 7 * 25); // behind the copy: as it was
    TChannelData Part(0);
    Part.AssignSized(Long, 2, 20);
    for (int32_t i = 1; i <= 19; ++i)
        EXPECT_EQ(Part.GetValue(i), i == 2 ? 5 : 0) << i;
}
