/*
 * Feeds the sliding-window statistics short series whose means and limits can be worked out by
 * hand. Phase values enter through AddPhiVal, which returns the mean and updates the window and
 * the totals; voltage pairs enter through AddEffVals and are counted apart. The later tests put a
 * manual clock in place first, because CheckError and Accuracy also depend on the time since the
 * last reset, which Clear starts.
 */
#include "signal/MinMaxCalc.h"
#include "tests/support/ManualClock.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using jx::signal::TExtended;
using jx::signal::TMinMaxCalc;

TEST(TMinMaxCalc, CreateSetsWideLimits)
{
    TMinMaxCalc M(100);
    EXPECT_EQ(M.GetSize(), 100);
    EXPECT_EQ(M.CountPhi(), 0);
    EXPECT_DOUBLE_EQ(double(M.ClearRange()), 1.7e308);
    EXPECT_DOUBLE_EQ(double(M.MinStdDev), 1.7e308);
    EXPECT_DOUBLE_EQ(double(M.MinAccCount), 0);
    EXPECT_EQ(M.TestEffAvg().NrOfAverage(), 20);
    EXPECT_DOUBLE_EQ(M.TestEffAvg().ClearRange, 0.001);
    EXPECT_DOUBLE_EQ(M.TestEffAvg().MinStdDev, 100.0);
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMin), 1.7e308);
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMax), -1.7e308);
    EXPECT_TRUE(M.CheckError()); // fewer than 20 values
}

TEST(TMinMaxCalc, WindowStatisticsAndSliding)
{
    TMinMaxCalc M(4);
    for (double V : {1.0, 2.0, 3.0, 4.0})
        M.AddPhiVal(V);
    EXPECT_EQ(M.CountPhi(), 4);
    EXPECT_DOUBLE_EQ(double(M.MeanVal()), 2.5);
    EXPECT_DOUBLE_EQ(double(M.GetMin()), 1.0);
    EXPECT_DOUBLE_EQ(double(M.GetMax()), 4.0);
    // The sum of squares is divided by n, not n - 1: (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25, whose
    // root is 1.118.
    EXPECT_NEAR(double(M.StdDev()), 1.118033988749895, 1e-12);
    EXPECT_DOUBLE_EQ(double(M.AddPhiVal(5.0)), 3.5); // 2 3 4 5
    EXPECT_EQ(M.CountPhi(), 4);
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMax), 5.0);
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMin), 1.0);
    // The total is the midpoint of the overall limits, (5 + 1) / 2 = 3, not the window mean of
    // 3.5. The 1 still counts here although it has left the window.
    EXPECT_DOUBLE_EQ(double(M.TotalPhi), 3.0);
    EXPECT_DOUBLE_EQ(double(M.CalcMinMax(0)), 5.0);
}

TEST(TMinMaxCalc, FarValueRestartsWindowAndReturnsLastMean)
{
    TMinMaxCalc M(10);
    M.SetClearRange(0.1);
    for (double V : {1.0, 1.02, 0.98})
        M.AddPhiVal(V);
    // The mean so far is 1.0, and 2.0 lies farther from it than the clear range of 0.1. The value
    // empties the window instead of joining it, and the caller gets the old mean.
    EXPECT_DOUBLE_EQ(double(M.AddPhiVal(2.0)), double(M.LastAvg));
    EXPECT_NEAR(double(M.LastAvg), 1.0, 1e-12);
    EXPECT_EQ(M.CountPhi(), 0);
    // The rejected value is still remembered as the last one, although it is not in the window.
    EXPECT_DOUBLE_EQ(double(M.LastVal()), 2.0);
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMax), -1.7e308); // full reset
}

TEST(TMinMaxCalc, FullUnsettledWindowRestarts)
{
    TMinMaxCalc M(3);
    M.MinStdDev = 0.01;
    for (double V : {1.0, 2.0, 3.0})
        M.AddPhiVal(V);
    // The full window 1, 2, 3 has a standard deviation of about 0.82, far above the limit of 0.01,
    // so the fourth value clears it and is not stored itself.
    EXPECT_DOUBLE_EQ(double(M.AddPhiVal(2.0)), 2.0); // rejected: last mean
    EXPECT_EQ(M.CountPhi(), 0);
}

TEST(TMinMaxCalc, PassThroughAndSize)
{
    TMinMaxCalc M(0);
    // A window of size 0 cannot hold anything, so the value comes straight back. NoAverage does
    // the same below for a window that has room.
    EXPECT_DOUBLE_EQ(double(M.AddPhiVal(0.3)), 0.3);
    TMinMaxCalc N(5);
    N.NoAverage = true;
    EXPECT_DOUBLE_EQ(double(N.AddPhiVal(-0.7)), -0.7);
    EXPECT_EQ(N.CountPhi(), 0);
    // A negative size is taken as 0.
    N.SetSize(-3);
    EXPECT_EQ(N.GetSize(), 0);
}

TEST(TMinMaxCalc, EffectiveVoltageWindows)
{
    TMinMaxCalc M(4);
    M.MinAccCount = 0.5; // more than 2 pairs switch to the window midpoints
    M.AddEffVals(10.0, 20.0);
    EXPECT_DOUBLE_EQ(double(M.TotalURefEff), 10.0);
    EXPECT_DOUBLE_EQ(double(M.TotalUTestEff), 20.0);
    M.AddEffVals(12.0, 22.0);
    M.AddEffVals(11.0, 21.0);
    EXPECT_EQ(M.CountEffs(), 3);
    EXPECT_DOUBLE_EQ(double(M.UEffRefMean), 11.0);
    EXPECT_DOUBLE_EQ(double(M.UEffTestMean), 21.0);
    EXPECT_DOUBLE_EQ(double(M.TotalURefEff), 11.0);  // (12 + 10) / 2
    EXPECT_DOUBLE_EQ(double(M.TotalUTestEff), 21.0); // first value of the test average
    M.AddEffVals(13.0, 23.0);
    M.AddEffVals(14.0, 24.0); // slides: 12 11 13 14
    EXPECT_EQ(M.CountEffs(), 4);
    // The 10 has slid out and no longer counts for the lower limit, unlike the phase minimum in
    // the sliding test above: (11 + 14) / 2 = 12.5.
    EXPECT_DOUBLE_EQ(double(M.TotalURefEffMin), 11.0);
    EXPECT_DOUBLE_EQ(double(M.TotalURefEffMax), 14.0);
    EXPECT_DOUBLE_EQ(double(M.TotalURefEff), 12.5);
}

TEST(TMinMaxCalc, NonFiniteValuesAreIgnored)
{
    TMinMaxCalc M(10);
    M.AddPhiVal(0.5);
    M.AddPhiVal(0.7);
    const TExtended Before = M.LastAvg;
    // A NaN would spoil every later sum, so it is dropped: the caller gets the last mean, and the
    // count and last value stay.
    EXPECT_DOUBLE_EQ(double(M.AddPhiVal(std::numeric_limits<double>::quiet_NaN())), double(Before));
    EXPECT_EQ(M.CountPhi(), 2);
    EXPECT_DOUBLE_EQ(double(M.LastVal()), 0.7);
    // One infinite value is enough to drop the whole pair.
    M.AddEffVals(std::numeric_limits<double>::infinity(), 1.0);
    EXPECT_EQ(M.CountEffs(), 0);
}

#include "platform/Clock.h"
#include "platform/DebugOutput.h"

TEST(TMinMaxCalc, CheckErrorAndAccuracyFollowTheResetClock)
{
    jx::platform::TManualClock Clock(1000);
    jx::platform::TClockOverride Use(Clock);
    TMinMaxCalc M(40);
    M.MinStdDev = 0.01;
    M.MinAccCount = 0.5;
    M.Clear(0);
    M.FEffVoltAccuracy = true;
    // 25 values are enough for CheckError, which wants 20, and exceed 40 x 0.5 = 20 for Accuracy.
    // They cycle through 0, 0.001 and 0.002, so the spread stays well below MinStdDev.
    for (int i = 0; i < 25; ++i)
        M.AddPhiVal(0.001 * (i % 3));
    EXPECT_TRUE(M.CheckError()); // still within 10 ms of the reset
    Clock.Advance(10);
    EXPECT_FALSE(M.CheckError());
    EXPECT_FALSE(M.Accuracy()); // filled to 25 of 40 x 0.5, but not 10 s since the reset
    Clock.Advance(9990);
    // Accuracy is read after a further value has been added at the new time, here and below.
    M.AddPhiVal(0.001);
    EXPECT_FALSE(M.Accuracy()); // exactly 10 s is not more than 10 s
    Clock.Advance(1);
    M.AddPhiVal(0.001);
    EXPECT_TRUE(M.Accuracy());
    // The voltage accuracy is part of the result.
    M.FEffVoltAccuracy = false;
    M.AddPhiVal(0.001);
    EXPECT_FALSE(M.Accuracy());
}

TEST(TMinMaxCalc, TickWrapIsHandled)
{
    // Starts 5000 ms before the largest 32-bit tick. After 10001 ms the tick reads 5000, and only
    // an unsigned 32-bit difference still gives 10001, just over the 10 s needed.
    jx::platform::TManualClock Clock(0xFFFFFFFFull - 5000);
    jx::platform::TClockOverride Use(Clock);
    TMinMaxCalc M(10);
    M.MinStdDev = 1.0;
    M.Clear(0);
    M.FEffVoltAccuracy = true;
    Clock.Advance(10001); // the 32-bit tick wraps in between
    M.AddPhiVal(0.5);
    EXPECT_TRUE(M.Accuracy());
}

TEST(TMinMaxCalc, UnbalancedWindowResetsTotals)
{
    jx::platform::TManualClock Clock(0);
    jx::platform::TClockOverride Use(Clock);
    QStringList Trace;
    jx::platform::TDebugSinkGuard Sink([&](const QString& T) { Trace << T; });
    TMinMaxCalc M(10);
    M.MinStdDev = 100;
    M.Clear(0);
    // Moves the clock away from 0, so that LastReset below can be told from the time set by Clear.
    Clock.Advance(20000);
    for (double V : {0.0, 0.0, 0.0, 0.0, 10.0})
        M.AddPhiVal(V); // mean 2: max is 8 away, min 2 away, unbalanced by 6
    EXPECT_TRUE(Trace.contains(QStringLiteral("MinMax : Reset 6")));
    EXPECT_EQ(M.LastReset, Clock.GetTickCount());
    EXPECT_DOUBLE_EQ(double(M.TotalPhiMax), 10.0); // the totals restart from this window
}
