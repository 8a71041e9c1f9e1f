// Waveform power values: powers over whole periods, mean removal, the rebuilt signals and the
// display channels.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/WavePower.h"

namespace jx::instrument::test {

using namespace jx::signal;

namespace {
std::unique_ptr<TDoubleData> Sine(int n, double Amp, double PeriodSamples, double Phase, double H3 = 0)
{
    auto D = std::make_unique<TDoubleData>(n, true);
    for (int k = 1; k <= n; ++k) {
        const double w = 2 * M_PI * (k - 1) / PeriodSamples;
        D->SetValue(k, Amp * std::sin(w + Phase) + H3 * Amp * std::sin(3 * w + 3 * Phase));
    }
    D->NrOfValids = n;
    D->DeltaX = 1.0 / 48000;
    return D;
}
} // namespace

TEST(WavePower, CurrentLeading89DegreesGivesTheTruePowerFactor)
{
    const int N = 960; // one period at 50 Hz
    auto u = Sine(N + 1, 1000, N, 0);
    auto i = Sine(N + 1, 0.01, N, 89 * M_PI / 180);
    RLamdaValues L;
    CalcLamdaPowers(*u, *i, N, N, L);
    EXPECT_NEAR(L.UTestRMS, 1000 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(L.ITestRMS, 0.01 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(L.PowerFactor, 0.017452, 2e-5);
    EXPECT_NEAR(L.TgDelta, 0.017455, 2e-5);
    EXPECT_NEAR(L.ApparentPower, 5.0, 1e-9);
    EXPECT_NEAR(L.ReactivePower, 5.0 * std::sin(89 * M_PI / 180), 1e-6);
}

TEST(WavePower, HarmonicsCountInTheRmsValues)
{
    const int N = 960;
    auto u = Sine(N + 1, 100, N, 0, 0.1);
    auto i = Sine(N + 1, 1, N, 0);
    RLamdaValues L;
    CalcLamdaPowers(*u, *i, N, N, L);
    EXPECT_NEAR(L.UTestRMS, 100 * std::sqrt((1 + 0.01) / 2), 1e-6);
    // The harmonic of the voltage does not carry real power with a pure sine current.
    EXPECT_NEAR(L.RealPower, 50, 1e-6);
    EXPECT_NEAR(L.PowerFactor, 1 / std::sqrt(1.01), 1e-6);
}

TEST(WavePower, WithoutApparentPowerTheDerivedValuesKeepTheirValues)
{
    const int N = 960;
    auto u = Sine(N + 1, 100, N, 0);
    auto zero = std::make_unique<TDoubleData>(N + 1, true);
    zero->NrOfValids = N + 1;
    RLamdaValues L;
    L.PowerFactor = 0.5;
    L.TgDelta = 0.25;
    L.ReactivePower = 7;
    CalcLamdaPowers(*u, *zero, N, N, L);
    EXPECT_EQ(L.ITestRMS, 0);
    EXPECT_EQ(L.ApparentPower, 0);
    EXPECT_EQ(L.RealPower, 0);
    EXPECT_EQ(L.PowerFactor, 0.5);
    EXPECT_EQ(L.TgDelta, 0.25);
    EXPECT_EQ(L.ReactivePower, 7);
    // In phase: the apparent power's square does not exceed the real power's.
    auto i = Sine(N + 1, 1, N, 0);
    CalcLamdaPowers(*u, *i, N, N, L);
    EXPECT_GT(L.RealPower, 0);
    EXPECT_EQ(L.TgDelta, 0.25);
}

TEST(WavePower, NoPeriodsComputesNothing)
{
    auto u = Sine(10, 1, 10, 0);
    RLamdaValues L;
    L.UTestRMS = 3;
    CalcLamdaPowers(*u, *u, 10, 0, L);
    EXPECT_EQ(L.UTestRMS, 3);
    CalcLamdaPowers(*u, *u, 10, std::nan(""), L);
    EXPECT_EQ(L.UTestRMS, 3);
}

TEST(WavePower, MeanRemovalLeavesAZeroMeanSignal)
{
    const int N = 960;
    auto s = Sine(N + 1, 2, N, 0.3);
    for (int k = 1; k <= N + 1; ++k)
        s->SetValue(k, s->GetValue(k) + 5);
    RemoveSignalMean(*s, N);
    double Sum = 0;
    for (int k = 1; k <= N; ++k)
        Sum += s->GetValue(k);
    // The trapezoid mean of the n values is taken over n - 2 intervals divided by n, so a
    // residue of about 2/n of the offset stays.
    EXPECT_NEAR(Sum / N, 0, 5 * 2.5 / N);
    EXPECT_NEAR(double(s->Max), 2, 0.02);
    EXPECT_NEAR(double(s->Min), -2, 0.02);
}

TEST(WavePower, RebuiltSignalsOfAnIdealCircuitFollowTheInputs)
{
    TJXResultsExt R;
    R.SmplsPerPeriodes_N = R.SmplsPerPeriodes_X = 960;
    R.NrOfPeriodes_X = 1;
    R.NrOfSamplesAPeriode_X = 960;
    auto U = Sine(9600, 1e-3, 960, 0); // current through Cn
    auto I = Sine(9600, 1e-3, 960, M_PI / 2 - 0.01);
    TUIDoubleData UI(0, true);
    TDoubleData* OldU = UI.UData;
    TDoubleData* OldI = UI.IData;
    UI.UData = U.get();
    UI.IData = I.get();
    TWavePowerCircuit C;
    C.Cn = 100e-12;
    EXPECT_FALSE(CalcLamdaSignals(R, UI, C));
    UI.UData = OldU;
    UI.IData = OldI;
    ASSERT_TRUE(R.TimeSignal_Un && R.TimeSignal_Ix && R.TimeSignal_Ux && R.TimeSignal_Ucx);
    EXPECT_EQ(R.TimeSignal_Un->NrOfValids, 961);
    EXPECT_EQ(R.TimeSignal_Ux->NrOfValids, 961);
    EXPECT_TRUE(std::isfinite(R.Values.Lamda.UTestRMS));
    EXPECT_GT(R.Values.Lamda.ITestRMS, 0);
}

TEST(WavePower, DisplayChannelsNeverWritePastTheirArrays)
{
    TJXResultsExt R;
    R.TimeSignal_Un = std::make_unique<TDoubleData>(2000, true);
    R.TimeSignal_Ix = std::make_unique<TDoubleData>(50, true);
    R.TimeSignal_Ux = std::make_unique<TDoubleData>(3000, true);
    R.TimeSignal_Un->NrOfValids = 2000;
    R.TimeSignal_Ix->NrOfValids = 60; // more valids than values: clipped
    R.TimeSignal_Ux->NrOfValids = 3000;
    for (int k = 1; k <= 2000; ++k)
        R.TimeSignal_Un->SetValue(k, std::sin(k * 0.01));
    R.TimeSignal_Un->Max = 1;
    R.TimeSignal_Ux->Max = 0; // no scaling
    TLamdaChannels Ch;
    Ch[2] = std::make_unique<TChannelData>(10); // too small: grown
    AddLamdaChannels(R, Ch, 8388608.0);
    ASSERT_TRUE(Ch[0] && Ch[1] && Ch[2]);
    EXPECT_EQ(Ch[0]->NrOfValids, 2000);
    EXPECT_EQ(Ch[1]->NrOfValids, std::min(60, R.TimeSignal_Ix->NrOfValues));
    EXPECT_GE(Ch[1]->NrOfValues, Ch[1]->NrOfValids);
    EXPECT_EQ(Ch[2]->NrOfValids, 3000);
    EXPECT_GE(Ch[2]->NrOfValues, 3000);
    EXPECT_NEAR(Ch[0]->Max, 8388608.0 * 0.75, 8388608.0 * 0.01);
    EXPECT_EQ(Ch[2]->Max, 0);
}

} // namespace jx::instrument::test
