#include "signal/RunningAverage.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using jx::signal::TExtended;
using jx::signal::TRunningAverage;

namespace {

// Feeds the values and returns the result of the last one.
TExtended Feed(TRunningAverage& A, std::initializer_list<double> Values)
{
    TExtended R = 0;
    for (double V : Values)
        R = A.AddVal(V);
    return R;
}

} // namespace

TEST(TRunningAverage, CreateSetsDocumentedState)
{
    TRunningAverage A(50, 10.0);
    EXPECT_EQ(A.NrOfAverage(), 50);
    EXPECT_EQ(A.Data.size(), 50u);
    EXPECT_DOUBLE_EQ(A.ClearRange, 10.0);
    EXPECT_DOUBLE_EQ(A.MinStdDev, 8e-05);
    EXPECT_DOUBLE_EQ(A.MinAccCount, 0.2);
    EXPECT_EQ(A.MaxNrOfRetries, 5);
    EXPECT_EQ(A.Count, 0);
    EXPECT_FALSE(A.Accuracy);
    EXPECT_FALSE(A.NoAverage);
}

TEST(TRunningAverage, OutlierRestartsAndReturnsLastAcceptedMean)
{
    TRunningAverage A(10, 0.5);
    A.MinStdDev = 1.0;
    EXPECT_NEAR(double(Feed(A, {1.0, 1.1, 0.9})), 1.0, 1e-12);
    const TExtended R = A.AddVal(5.0);
    EXPECT_NEAR(double(R), 1.0, 1e-12);
    EXPECT_EQ(A.Count, 0);
    EXPECT_DOUBLE_EQ(double(A.MeanVal), 5.0);
    EXPECT_EQ(A.NrOfRetries, 1);
    EXPECT_DOUBLE_EQ(double(A.LastVal), 5.0);
    // The restarted window takes the following values normally.
    EXPECT_DOUBLE_EQ(double(A.AddVal(5.2)), 5.2);
    EXPECT_EQ(A.Count, 1);
}

TEST(TRunningAverage, RepeatedRejectionsSetCheckErrorUntilAccurateOrReset)
{
    TRunningAverage A(10, 0.5);
    A.MinStdDev = 1.0;
    A.MinAccCount = 0.5;
    // Each group of three fills the window, the fourth (far away) is rejected.
    for (int i = 0; i < 6; ++i) {
        const double Base = i * 10.0;
        Feed(A, {Base, Base + 0.1, Base - 0.1});
        A.AddVal(Base + 100);
        EXPECT_EQ(A.CheckError(), i >= 5) << "after rejection " << i + 1;
    }
    A.ResetError();
    EXPECT_FALSE(A.CheckError());

    for (int i = 0; i < 6; ++i) {
        Feed(A, {0.0, 0.1, 0.2});
        A.AddVal(100);
    }
    ASSERT_TRUE(A.CheckError());
    // Five close values reach the accuracy fill (10 x 0.5) and clear the error count.
    Feed(A, {1.0, 1.0, 1.0, 1.0, 1.0});
    EXPECT_TRUE(A.Accuracy);
    EXPECT_FALSE(A.CheckError());
}

TEST(TRunningAverage, ClearWithCountRestartsForThatManyValues)
{
    TRunningAverage A(10, 100.0);
    A.MinStdDev = 100.0;
    A.Clear(2.0, 3);
    EXPECT_DOUBLE_EQ(double(A.AddVal(4.0)), 4.0);
    EXPECT_DOUBLE_EQ(double(A.AddVal(6.0)), 6.0);
    EXPECT_DOUBLE_EQ(double(A.AddVal(8.0)), 8.0);
    EXPECT_EQ(A.Count, 0);
    // The fourth is averaged normally: it enters the window.
    EXPECT_DOUBLE_EQ(double(A.AddVal(10.0)), 10.0);
    EXPECT_EQ(A.Count, 1);
    EXPECT_DOUBLE_EQ(double(A.AddVal(12.0)), 11.0);
}

TEST(TRunningAverage, PassThroughCases)
{
    struct Case {
        const char* Name;
        int32_t Depth;
        bool NoAverage;
    } Cases[] = {{"NoAverage", 10, true}, {"depth 0", 0, false}, {"negative depth", -5, false}};
    for (const Case& C : Cases) {
        TRunningAverage A(C.Depth, 0.001);
        A.NoAverage = C.NoAverage;
        for (double V : {1.0, 7.5, -3.0, 1e6}) {
            EXPECT_DOUBLE_EQ(double(A.AddVal(V)), V) << C.Name;
            EXPECT_EQ(A.Count, 0) << C.Name;
        }
        EXPECT_GE(A.NrOfAverage(), 0) << C.Name;
    }
}

TEST(TRunningAverage, HugeDepthIsLimited)
{
    TRunningAverage A(2000000000, 1.0);
    EXPECT_EQ(A.NrOfAverage(), jx::signal::cMaxWindowDepth);
    EXPECT_EQ(A.Data.size(), size_t(jx::signal::cMaxWindowDepth));
}

TEST(TRunningAverage, FullUnsettledWindowRejectsEvenTheMean)
{
    TRunningAverage A(4, 100.0);
    A.MinStdDev = 0.01;
    EXPECT_DOUBLE_EQ(double(Feed(A, {1, 2, 3, 4})), 2.5);
    EXPECT_NEAR(double(A.StdDev), 1.118033988749895, 1e-12);
    EXPECT_DOUBLE_EQ(double(A.AddVal(2.5)), 2.5);
    EXPECT_EQ(A.Count, 0);
    EXPECT_EQ(A.NrOfRetries, 1);
}

TEST(TRunningAverage, SlidingWindowDropsOldestAndReachesAccuracy)
{
    TRunningAverage A(5, 1.0);
    A.MinStdDev = 0.05;
    A.MinAccCount = 1.0;
    Feed(A, {1.00, 1.01, 0.99, 1.02});
    EXPECT_FALSE(A.Accuracy); // window not yet filled to 5 x 1.0
    A.AddVal(0.98);
    EXPECT_TRUE(A.Accuracy);
    A.AddVal(1.03); // slides: 1.01 0.99 1.02 0.98 1.03
    EXPECT_EQ(A.Count, 5);
    EXPECT_NEAR(double(A.MeanVal), 1.006, 1e-12);
    EXPECT_NEAR(double(A.Min), 0.98, 1e-12);
    EXPECT_NEAR(double(A.Max), 1.03, 1e-12);
    EXPECT_DOUBLE_EQ(double(A.Data[0]), 1.01);
}

TEST(TRunningAverage, NoisyMeasurementWithSpikesStaysNearTrueValue)
{
    // A value of 0.01 with small deterministic noise and occasional spikes.
    TRunningAverage A(10, 0.003);
    A.MinStdDev = 0.001;
    TExtended R = 0;
    int Spikes = 0;
    for (int i = 0; i < 200; ++i) {
        double V = 0.01 + 0.0002 * std::sin(i * 1.7);
        if (i % 37 == 20) {
            V = 0.5; // spike
            ++Spikes;
        }
        R = A.AddVal(V);
        EXPECT_NEAR(double(R), 0.01, 0.001) << "value " << i;
    }
    EXPECT_GT(Spikes, 0);
    EXPECT_TRUE(A.Accuracy);
}

TEST(TRunningAverage, MeanCheckRestartsOnSteadyDrift)
{
    TRunningAverage A(40, 1e9);
    A.MinStdDev = 1e-6;
    A.MaxNrOfRetries = 0; // only the mean check may restart
    A.SetMeanCheckCount(10);
    ASSERT_EQ(A.FMeanCheckAr.size(), 4u);
    bool Restarted = false;
    for (int i = 1; i <= 80 && !Restarted; ++i) {
        A.AddVal(i * 0.1);
        Restarted = A.Count == 0;
    }
    EXPECT_TRUE(Restarted);
    EXPECT_NEAR(double(A.MeanVal), double(A.LastVal), 1e-15);
}

TEST(TRunningAverage, MeanCheckNeedsFourSlots)
{
    TRunningAverage A(10, 1e9);
    A.MinStdDev = 1e-6;
    A.MaxNrOfRetries = 0;
    A.SetMeanCheckCount(5);
    EXPECT_EQ(A.FMeanCheckAr.size(), 2u);
    for (int i = 1; i <= 60; ++i)
        A.AddVal(i);
    EXPECT_EQ(A.Count, 10); // never restarted
    A.SetMeanCheckCount(0);
    EXPECT_TRUE(A.FMeanCheckAr.empty());
}

TEST(TRunningAverage, NonFiniteValueDoesNotEnterTheWindow)
{
    TRunningAverage A(10, 1.0);
    A.MinStdDev = 1.0;
    Feed(A, {2.0, 2.2, 2.4});
    const double Bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double V : Bad) {
        EXPECT_NEAR(double(A.AddVal(V)), 2.2, 1e-12);
        EXPECT_EQ(A.Count, 3);
        EXPECT_TRUE(std::isfinite(double(A.MeanVal)));
    }
    EXPECT_NEAR(double(A.AddVal(2.2)), 2.2, 1e-12);
    EXPECT_EQ(A.Count, 4);
}

TEST(TRunningAverage, AssignCopiesSettingsNotWindow)
{
    TRunningAverage Src(30, 0.25);
    Src.NoAverage = true;
    Src.MinStdDev = 0.5;
    Src.MinAccCount = 0.7;
    Src.Accuracy = true;
    TRunningAverage Dst(10, 0.0);
    Feed(Dst, {1.0, 1.0});
    Dst.Assign(Src);
    EXPECT_EQ(Dst.NrOfAverage(), 30);
    EXPECT_TRUE(Dst.NoAverage);
    EXPECT_DOUBLE_EQ(Dst.ClearRange, 0.25);
    EXPECT_DOUBLE_EQ(Dst.MinStdDev, 0.5);
    EXPECT_DOUBLE_EQ(Dst.MinAccCount, 0.7);
    EXPECT_TRUE(Dst.Accuracy);
    EXPECT_EQ(Dst.Count, 0); // the depth changed, so the window restarted
}

TEST(TRunningAverage, ReportText)
{
    TRunningAverage A(10, 0.5);
    A.AddVal(1.5);
    EXPECT_EQ(A.ReportText(), QStringLiteral("NrOfData 10, Count 1, StdDev 0, LastVal 1.5, MeanVal 1.5, ClearRange 0.5"));
}
