// The simulation on its own: a fake of the module around it (ISimulationHost) and real channel
// buffers; the effects of the test object's setters, the generated block against the circuit
// it describes, the outside calibrator, the stamps of consecutive blocks and the tick; the
// converter's saturation at both ends of its range and the overflow judgement of its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "instrument/Ranging.h"
#include "instrument/Simulation.h"
#include "signal/ChannelData.h"

namespace jx::instrument::test {

using namespace jx::signal;

namespace {

class TFakeSimHost : public ISimulationHost {
public:
    void Resimulate() override { ++Resimulations; }
    void ResetAverages() override { ++AverageResets; }
    void SettingsChanged() override { ++Changes; }
    int Resimulations = 0, AverageResets = 0, Changes = 0;
};

TChannelDataArray Channels(int32_t N)
{
    TChannelDataArray A;
    for (auto& C : A)
        C = std::make_unique<TChannelData>(N);
    return A;
}

// A block of 0.2 s at 50 Hz (ten periods), 1 kV on a 1 nF standard capacitor.
TSimBlock Block50Hz()
{
    TSimBlock B;
    B.Voltage = 1000;
    B.SetFrequency = B.SourceFrequency = 50;
    B.Cn = 1e-9;
    B.FullScale = 8388608;
    B.RefFactor = B.TestFactor = 1e9; // counts per ampere
    return B;
}

// The complex amplitude of a channel at AFreq over its whole periods (counts).
std::complex<double> Phasor(const TChannelData& C, double AFreq)
{
    std::complex<double> Sum;
    for (int32_t i = 1; i <= C.NrOfValues; ++i) {
        const double t = double(i - 1) / TSimulation::cSampleRate;
        Sum += double(C.Data()[i - 1]) * std::polar(1.0, -2 * M_PI * AFreq * t);
    }
    return Sum * (2.0 / C.NrOfValues);
}

constexpr double cFS = 8388608; // the unit's converter: -8388608 .. 8388607

// A block of N samples of the signal AOffset + AAmp sin(w t + APhase) (+ harmonics), in counts.
struct TTestSignal {
    double Offset = 0, Amp = 0, Phase = 0, Freq = 50;
    bool Harmonics = false;
    double At(int32_t i) const
    {
        const double x = 2 * M_PI * Freq * double(i - 1) / TSimulation::cSampleRate + Phase;
        double s = std::sin(x);
        if (Harmonics)
            s += 0.03 * std::sin(3 * x) + 0.07 * std::sin(5 * x) + 0.14 * std::sin(7 * x);
        return Offset + Amp * s;
    }
};

// The signal through the converter into a channel, as the simulated unit delivers it.
void Convert(const TTestSignal& S, TChannelData& C)
{
    C.Min = 2147483647;
    C.Max = -2147483647;
    for (int32_t i = 1; i <= C.NrOfValues; ++i)
        C.SetValue(i, TSimulation::ConverterCounts(S.At(i), cFS));
}

// What the unclipped signal says of a block: its rounded extremes.
struct TUnclipped {
    double Max = -1e300, Min = 1e300;
};
TUnclipped Extremes(const TTestSignal& S, int32_t N)
{
    TUnclipped U;
    for (int32_t i = 1; i <= N; ++i) {
        const double v = std::round(S.At(i));
        U.Max = std::max(U.Max, v);
        U.Min = std::min(U.Min, v);
    }
    return U;
}

// A seed from JX_SIMCLIP_SEED, or a fresh one.
uint64_t Seed()
{
    const char* E = std::getenv("JX_SIMCLIP_SEED");
    return E && *E ? std::strtoull(E, nullptr, 10) : std::random_device{}();
}

} // namespace

// The converter's counts: rounded, and saturated at either end of its range, never beyond.
TEST(Simulation, ConverterSaturatesAtBothEndsOfItsRange)
{
    struct TCase {
        double Signal, FS;
        int32_t Counts;
    };
    const TCase Cases[] = {
        {0, cFS, 0},
        {0.5, cFS, 1},
        {-0.5, cFS, -1},
        {1e7, cFS, 8388607},         // above the top
        {-1e7, cFS, -8388608},       // below the bottom
        {8388606.6, cFS, 8388607},   // just inside: the top itself
        {8388607.4, cFS, 8388607},
        {8388607.6, cFS, 8388607},   // rounds past the top: saturated
        {8388608, cFS, 8388607},
        {-8388608.4, cFS, -8388608}, // just inside: the bottom itself
        {-8388608.6, cFS, -8388608}, // rounds past the bottom: saturated
        {-8388609, cFS, -8388608},
        {1e300, cFS, 8388607},
        {-1e300, cFS, -8388608},
        {NAN, cFS, 0},
        {1000, 256, 255}, // another converter: its own range
        {-1000, 256, -256},
        {1e12, 0, 2147483647}, // no full scale: only the samples' range
        {-1e12, 0, -2147483647},
        {1e12, 1e12, 2147483647},
        {-1e12, 1e12, -2147483647},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Signal << " at " << C.FS);
        EXPECT_EQ(TSimulation::ConverterCounts(C.Signal, C.FS), C.Counts);
    }
}

// A block driven past one end, the other, both, or kept just inside: the converter saturates
// where the signal leaves its range, and the block is overdriven whichever side passes the
// usable range (90 % of full scale).
TEST(Simulation, OverdriveOnEitherSideSaturatesThereAndOverflows)
{
    struct TCase {
        const char* Name;
        TTestSignal Signal;
        double Max, Min; // the block's counts
        bool Overdriven;
    };
    const double F = cFS;
    const TCase Cases[] = {
        {"positive only (offset up)", {0.5 * F, 0.7 * F}, F - 1, std::round(-0.2 * F), true},
        {"negative only (offset down)", {-0.5 * F, 0.7 * F}, std::round(0.2 * F), -F, true},
        {"both", {0, 1.5 * F}, F - 1, -F, true},
        {"both, with harmonics", {0, 2 * F, 0, 50, true}, F - 1, -F, true},
        {"offset, within the usable range", {-0.3 * F, 0.55 * F}, std::round(0.25 * F), std::round(-0.85 * F), false},
        {"offset, past the usable range below only", {-0.3 * F, 0.65 * F}, std::round(0.35 * F), std::round(-0.95 * F), true},
        {"just inside the converter", {-0.5, F - 0.5}, F - 1, -F, true},
        {"just inside the usable range", {0, 0.9 * F}, std::round(0.9 * F), std::round(-0.9 * F), false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TChannelData Ch(9600);
        Convert(C.Signal, Ch);
        EXPECT_EQ(Ch.Max, C.Max);
        EXPECT_EQ(Ch.Min, C.Min);
        for (int32_t i = 1; i <= Ch.NrOfValues; ++i)
            ASSERT_TRUE(Ch.GetValue(i) >= -F && Ch.GetValue(i) <= F - 1) << i;
        EXPECT_EQ(ADCOverdriven(Ch.Max, Ch.Min, F, 0.9), C.Overdriven);
        EXPECT_DOUBLE_EQ(ADCPeakMagnitude(Ch.Max, Ch.Min), std::max<double>(Ch.Max, -double(Ch.Min)));
    }
}

// The generator overdriven: both channels saturate at both ends of the converter's range.
TEST(Simulation, OverdrivenGeneratorSaturatesAtBothEnds)
{
    struct TCase {
        const char* Name;
        double Factor; // counts per ampere
        bool Harmonics;
        bool Saturated;
    };
    const double I = 1000 * 2 * M_PI * 50 * 1e-9; // the standard capacitor's current (A)
    const TCase Cases[] = {
        {"inside", 0.5 * cFS / I, false, false},
        {"twice full scale", 2 * cFS / I, false, true},
        {"with harmonics", 2 * cFS / I, true, true},
        {"a hundred times", 100 * cFS / I, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSimHost Host;
        TSimulation Sim{Host};
        Sim.SetCapacitanceValue(1e-9);
        Sim.SetHarmonicsValue(C.Harmonics);
        auto Ch = Channels(9600);
        TSimBlock B = Block50Hz();
        B.RefFactor = B.TestFactor = C.Factor;
        Sim.Generate(Ch, B);
        for (int k = 0; k < 2; ++k) {
            const TChannelData& D = *Ch[size_t(k)];
            for (int32_t i = 1; i <= D.NrOfValues; ++i)
                ASSERT_TRUE(D.GetValue(i) >= -cFS && D.GetValue(i) <= cFS - 1) << k << " " << i;
            EXPECT_EQ(D.Max == cFS - 1, C.Saturated) << k;
            EXPECT_EQ(D.Min == -cFS, C.Saturated) << k;
            EXPECT_EQ(ADCOverdriven(D.Max, D.Min, cFS, 0.9), C.Saturated) << k;
        }
    }
}

// Random blocks, of the generator and of offset signals through the converter: every sample
// lies within the converter's range and is the unclipped sample saturated there; a block
// saturates if and only if its unclipped signal leaves the range, on the side it leaves it;
// and it is overdriven if and only if its unclipped signal passes the usable range on either
// side. JX_SIMCLIP_SEED replays a run.
TEST(Simulation, RandomBlocksSaturateWhereTheSignalLeavesTheRange)
{
    const uint64_t S = Seed();
    SCOPED_TRACE(testing::Message() << "JX_SIMCLIP_SEED=" << S);
    std::mt19937_64 Rng(S);
    std::uniform_real_distribution<double> U01(0, 1);
    const double Level = 0.9;
    auto Check = [&](const TChannelData& D, const TChannelData& Unclipped, const char* What) {
        double UMax = -1e300, UMin = 1e300;
        for (int32_t i = 1; i <= D.NrOfValues; ++i) {
            const double u = Unclipped.GetValue(i);
            UMax = std::max(UMax, u);
            UMin = std::min(UMin, u);
            if (D.GetValue(i) != std::clamp<double>(u, -cFS, cFS - 1)) {
                ADD_FAILURE() << What << ": sample " << i << " is " << D.GetValue(i) << ", unclipped " << u;
                return;
            }
        }
        EXPECT_EQ(D.Max == cFS - 1 && UMax > cFS - 1, UMax > cFS - 1) << What;
        EXPECT_EQ(D.Min == -cFS && UMin < -cFS, UMin < -cFS) << What;
        EXPECT_EQ(D.Max, std::clamp(UMax, -cFS, cFS - 1)) << What;
        EXPECT_EQ(D.Min, std::clamp(UMin, -cFS, cFS - 1)) << What;
        EXPECT_EQ(ADCOverdriven(D.Max, D.Min, cFS, Level), UMax > cFS * Level || UMin < -cFS * Level) << What;
    };
    for (int Round = 0; Round < 2000 && !::testing::Test::HasFailure(); ++Round) {
        // Offset signals through the converter (the unclipped one as the 32-bit counts).
        TTestSignal Sig;
        Sig.Amp = U01(Rng) * 2 * cFS;
        Sig.Offset = (U01(Rng) * 2 - 1) * 1.5 * cFS;
        Sig.Phase = U01(Rng) * 2 * M_PI;
        Sig.Freq = 45 + U01(Rng) * 20;
        Sig.Harmonics = Rng() % 2 == 0;
        TChannelData D(960), Raw(960);
        Convert(Sig, D);
        for (int32_t i = 1; i <= Raw.NrOfValues; ++i)
            Raw.SetValue(i, TSimulation::ConverterCounts(Sig.At(i), 0));
        Check(D, Raw, "offset signal");
        const TUnclipped E = Extremes(Sig, 960);
        EXPECT_EQ(ADCOverdriven(D.Max, D.Min, cFS, Level), E.Max > cFS * Level || E.Min < -cFS * Level);

        // The generator against a twin without a converter's limit.
        TFakeSimHost Host;
        TSimulation Sim{Host}, Twin{Host};
        const double Cap = 1e-10 * (1 + 99 * U01(Rng));
        const double Phi = (U01(Rng) * 2 - 1) * M_PI;
        const bool Ind = Rng() % 4 == 0, Harm = Rng() % 2 == 0, Var = Rng() % 3 == 0;
        for (TSimulation* T : {&Sim, &Twin}) {
            T->SetCapacitanceValue(Cap);
            T->SetInductanceValue(1.0 / (4 * M_PI * M_PI * 2500 * Cap));
            T->SetIsInductance(Ind);
            T->SetPhiValue(Phi);
            T->SetHarmonicsValue(Harm);
            T->SetFreqVariation(Var);
        }
        TSimBlock B = Block50Hz();
        B.SetFrequency = B.SourceFrequency = 45 + U01(Rng) * 20;
        const double IRef = B.Voltage * 2 * M_PI * B.SourceFrequency * B.Cn;
        const double ITest = B.Voltage * 2 * M_PI * B.SourceFrequency * Cap;
        B.RefFactor = U01(Rng) * 2.5 * cFS / IRef;
        B.TestFactor = U01(Rng) * 2.5 * cFS / ITest;
        auto Ch = Channels(960), Un = Channels(960);
        // Consecutive blocks go on with the same waves: the phase moves from block to block.
        const int Blocks = 1 + int(Rng() % 3);
        for (int k = 0; k < Blocks; ++k) {
            Sim.Generate(Ch, B);
            TSimBlock BU = B;
            BU.FullScale = 0;
            Twin.Generate(Un, BU);
        }
        Check(*Ch[0], *Un[0], "generated reference");
        Check(*Ch[1], *Un[1], "generated test");
    }
    if (::testing::Test::HasFailure())
        std::printf("replay with JX_SIMCLIP_SEED=%llu\n", (unsigned long long)S);
}

// Which setters generate the block again, start the averages again or notify a change.
TEST(Simulation, SettersOfTheTestObjectHaveTheirEffects)
{
    struct TCase {
        const char* Name;
        void (*Set)(TSimulation&);
        int Resimulations, AverageResets, Changes;
    };
    const TCase Cases[] = {
        {"capacitance", [](TSimulation& S) { S.SetCapacitance(2e-9); }, 1, 0, 0},
        {"inductance", [](TSimulation& S) { S.SetInductance(0.5); }, 1, 0, 0},
        {"loss angle", [](TSimulation& S) { S.SetPhi(0.001); }, 1, 1, 0},
        {"harmonics on", [](TSimulation& S) { S.SetHarmonics(true); }, 0, 0, 1},
        {"harmonics as they are", [](TSimulation& S) { S.SetHarmonics(false); }, 0, 0, 0},
        {"stores only", [](TSimulation& S) {
             S.SetCapacitanceValue(1);
             S.SetInductanceValue(1);
             S.SetPhiValue(1);
             S.SetHarmonicsValue(true);
             S.SetIsInductance(true);
             S.SetFreqVariation(true);
         }, 0, 0, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSimHost Host;
        TSimulation Sim{Host};
        C.Set(Sim);
        EXPECT_EQ(Host.Resimulations, C.Resimulations);
        EXPECT_EQ(Host.AverageResets, C.AverageResets);
        EXPECT_EQ(Host.Changes, C.Changes);
    }
}

// The reference channel carries the standard capacitor's current, the test channel the test
// object's, lagging by the loss angle (a capacitor) or turned by 180° (an inductance).
TEST(Simulation, GeneratedChannelsAreTheCurrentsOfTheDescribedCircuit)
{
    struct TCase {
        const char* Name;
        bool Inductance;
        double ExpectedTestAmp; // A (peak)
        double ExpectedShift;   // phase of test against reference (rad)
    };
    const double w = 2 * M_PI * 50;
    const double Phi = 0.002;
    const TCase Cases[] = {
        {"capacitor", false, 1000 * w * 2e-9, -Phi},
        {"inductance", true, 1000 / (w * 1e4), -Phi - M_PI},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSimHost Host;
        TSimulation Sim{Host};
        Sim.SetCapacitanceValue(2e-9);
        Sim.SetInductanceValue(1e4);
        Sim.SetIsInductance(C.Inductance);
        Sim.SetPhiValue(Phi);
        auto Ch = Channels(9600);
        const TSimBlock B = Block50Hz();
        Sim.Generate(Ch, B);
        EXPECT_EQ(Ch[0]->NrOfValids, 9600);
        EXPECT_EQ(Ch[1]->NrOfValids, 9600);
        const std::complex<double> R = Phasor(*Ch[0], 50), T = Phasor(*Ch[1], 50);
        EXPECT_NEAR(std::abs(R) / B.RefFactor, 1000 * w * 1e-9, 1e-3 * 1000 * w * 1e-9);
        EXPECT_NEAR(std::abs(T) / B.TestFactor, C.ExpectedTestAmp, 1e-3 * C.ExpectedTestAmp);
        EXPECT_NEAR(std::remainder(std::arg(T) - std::arg(R) - C.ExpectedShift, 2 * M_PI), 0, 1e-4);
        // The trigger stands on the first rising crossing of each channel.
        const int32_t P = Ch[0]->TrgPos;
        ASSERT_GT(P, 1);
        EXPECT_LT(Ch[0]->Data()[P - 2], Ch[0]->Data()[P - 1]);
        EXPECT_GT(Ch[0]->Data()[P - 1], 100000);
        EXPECT_LT(P, 2 * 48000 / 50);
    }
}

TEST(Simulation, SilentSourceGivesZeroChannels)
{
    TFakeSimHost Host;
    TSimulation Sim{Host};
    auto Ch = Channels(960);
    TSimBlock B = Block50Hz();
    B.Silent = true;
    Sim.Generate(Ch, B);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Ch[k]->NrOfValids, 960);
        EXPECT_EQ(Ch[k]->Min, 0);
        EXPECT_EQ(Ch[k]->Max, 0);
        EXPECT_EQ(Ch[k]->TrgPos, 0);
    }
}

// Consecutive blocks are stamped like the LAN unit's: 153 frames per block, every channel.
TEST(Simulation, ConsecutiveBlocksAreStampedAndEverySampleIsWritten)
{
    TFakeSimHost Host;
    TSimulation Sim{Host};
    auto Ch = Channels(960);
    for (int Block = 0; Block < 3; ++Block) {
        Ch[0]->SetValue(960, 123456789); // left from before: must be overwritten
        Sim.Generate(Ch, Block50Hz());
        for (auto& C : Ch)
            EXPECT_DOUBLE_EQ(C->StartTime, Block * TSimulation::cFramesPerBlock);
        EXPECT_NE(Ch[0]->Data()[959], 123456789);
        EXPECT_EQ(Sim.SampleCounter(), uint64_t(960 * (Block + 1)));
    }
}

// The outside calibrator drives the same current through both inputs at its own frequency;
// when it gives none (or nonsense) both inputs carry nothing.
TEST(Simulation, OutsideCalibratorCurrentFlowsThroughBothInputs)
{
    struct TCase {
        const char* Name;
        bool Gives;
        double I, F;
        double ExpectedAmp; // counts (peak)
    };
    const TCase Cases[] = {
        {"on", true, 1e-3, 60, 1e-3 * 1e9},
        {"off", false, 1e-3, 60, 0},
        {"not finite", true, NAN, 60, 0},
        {"no frequency", true, 1e-3, 0, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSimHost Host;
        TSimulation Sim{Host};
        Sim.SetExternCurrent([&](double& I, double& F) {
            I = C.I;
            F = C.F;
            return C.Gives;
        });
        auto Ch = Channels(9600);
        TSimBlock B = Block50Hz();
        B.ExternCalibrator = true;
        Sim.Generate(Ch, B);
        const double F = C.ExpectedAmp > 0 ? 60 : 50;
        const std::complex<double> R = Phasor(*Ch[0], F), T = Phasor(*Ch[1], F);
        EXPECT_NEAR(std::abs(R), C.ExpectedAmp, 1e-3 * C.ExpectedAmp + 1);
        EXPECT_NEAR(std::abs(T), C.ExpectedAmp, 1e-3 * C.ExpectedAmp + 1);
        if (C.ExpectedAmp > 0)
            EXPECT_NEAR(std::remainder(std::arg(T) - std::arg(R), 2 * M_PI), 0, 1e-6);
    }
}

TEST(Simulation, VoltageCorrectionFollowsTheMeasuredVoltageWithinTenPercent)
{
    TFakeSimHost Host;
    TSimulation Sim{Host};
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(1000, 950), 1000.0 / 950);
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(1000, 1000), 1000.0 / 950);
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(1000, 800), 1.0); // too far off: starts again
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(1000, 1050), 1000.0 / 1050);
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(0, 1050), 1.0);
    EXPECT_DOUBLE_EQ(Sim.UpdateVoltageCorrection(1000, 0), 1.0);
}

TEST(Simulation, TickRunsOnceAndMeasuresTheTimeBetweenBlocks)
{
    TFakeSimHost Host;
    TSimulation Sim{Host};
    ASSERT_TRUE(Sim.BeginTick());
    EXPECT_FALSE(Sim.BeginTick()); // a tick inside a tick
    Sim.EndTick();
    uint32_t T = 77;
    EXPECT_FALSE(Sim.TakeCycleTime(1000, T));
    EXPECT_EQ(T, 77u); // the first block leaves the time alone
    EXPECT_TRUE(Sim.TakeCycleTime(1300, T));
    EXPECT_EQ(T, 300u);
    EXPECT_TRUE(Sim.TakeCycleTime(5, T)); // across the tick counter's wrap
    EXPECT_EQ(T, uint32_t(5 - 1300));
}

} // namespace jx::instrument::test
