// The simulation on its own: a fake of the module around it (ISimulationHost) and real channel
// buffers; the effects of the test object's setters, the generated block against the circuit
// it describes, the outside calibrator, the stamps of consecutive blocks and the tick.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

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

} // namespace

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
