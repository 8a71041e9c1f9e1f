// Waveform power values and amplifier supervision of the data module on simulated blocks.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include <cmath>

namespace jx::instrument::test {

using namespace jx::signal;

class WavePowerModule : public TInstrumentFixture {};

TEST_F(WavePowerModule, RebuiltSignalsGiveTheSimulatedObject)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Sim().SetCapacitance(1e-9);
    G.Sim().SetPhi(0.01);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    Tick(20);
    EXPECT_FALSE(G.Processing().CalcLamdaValues(G.GetCalcSettings(), *UIDataOf(G)));
    const RLamdaValues& L = WorkingRecordOf(G)->Values.Lamda;
    const double I = 1000 * 2 * M_PI * 50 * 1e-9;
    EXPECT_NEAR(L.UTestRMS, 1000, 5);
    EXPECT_NEAR(L.ITestRMS, I, I * 5e-3);
    EXPECT_NEAR(L.ApparentPower, 1000 * I, 1000 * I * 1e-2);
    // The rebuilt signals carry the loss angle to within a few percent.
    EXPECT_NEAR(L.TgDelta, std::tan(0.01), 0.0005);
    EXPECT_NEAR(L.PowerFactor, std::sin(0.01), 0.0005);
    G.Processing().AddLamdaValues();
    for (const auto& Ch : G.Cycle().LamdaChannels()) {
        ASSERT_TRUE(Ch);
        EXPECT_GT(Ch->NrOfValids, 900);
        EXPECT_LE(Ch->NrOfValids, Ch->NrOfValues);
        EXPECT_LE(Ch->Max, int32_t(G.ADCFullScale()));
    }
}

// The simulation timer computes the waveform power values with every block, and the reader
// copy serves them.
TEST_F(WavePowerModule, SimulatedBlocksServeTheWaveformPowerKinds)
{
    TFWGlobal& G = Create({"/SIM"});
    const double Phi = 0.02, C = 2e-9, U = 2000;
    G.Sim().SetCapacitance(C);
    G.Sim().SetPhi(Phi);
    G.Source().SetACVoltage(U, true);
    G.SetHVOn();
    Tick(25);
    const double I = U * 2 * M_PI * 50 * C;
    const double S = U * I;
    struct TKind {
        TMeasValues Kind;
        double Expected, Tolerance;
    };
    for (const TKind& K : {TKind{rlLamdaAppPwr, S, S * 1e-2}, TKind{rlLamdaRealPwr, S * std::sin(Phi), S * 5e-4},
                           TKind{rlLamdaReactPwr, S * std::cos(Phi), S * 1e-2},
                           TKind{rlLamdaPF, std::sin(Phi), 5e-4}, TKind{rlLamdaTgD, std::tan(Phi), 5e-4}}) {
        QString Text;
        EXPECT_NEAR(Served(K.Kind, &Text), K.Expected, K.Tolerance) << int(K.Kind) << " " << Text.toStdString();
    }
    EXPECT_NEAR(ReaderRecordOf(G)->GetValues().Lamda.UTestRMS, U, U * 5e-3);
    // The blocks leave the display channels unbuilt; asked for, they come from the last block.
    for (const auto& Ch : G.Cycle().LamdaChannels())
        EXPECT_FALSE(Ch);
    G.Processing().AddLamdaValues();
    for (const auto& Ch : G.Cycle().LamdaChannels()) {
        ASSERT_TRUE(Ch);
        EXPECT_GT(Ch->NrOfValids, 900);
    }
}

TEST_F(WavePowerModule, SupervisionOfTheModuleSwitchesTheHighVoltageOff)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.MeasSettings().SetEnablePwrAmpSuperVision(true);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    ASSERT_TRUE(G.IsHVOn());
    Recorder.Messages.clear();
    for (int i = 0; i < 8; ++i) {
        WorkingRecordOf(G)->Values.ApparentPower = 4500;
        G.Processing().DoPowerAmpSuperVision();
        Clock.Advance(200);
    }
    EXPECT_LE(G.Cycle().PwrAmpOnDuration(), 10.0 / 86400 + 1e-12);
    Clock.Advance(11000);
    G.Processing().DoPowerAmpSuperVision();
    // The module holds the supervision's own state: 5 kVA, stored as 4.
    EXPECT_EQ(G.Cycle().PwrAmpSuperVisionError(), pwa5kVA);
    EXPECT_EQ(int(G.Cycle().PwrAmpSuperVisionError()), 4);
    EXPECT_FALSE(G.IsHVOn());
    EXPECT_TRUE(G.IsAlarm());
    ProcessPosted();
    EXPECT_GE(Recorder.Count(WM_ALARMS_CHANGED), 1);
    // A power error is cleared only when forced.
    G.PwrAmpResetError(false);
    EXPECT_NE(int(G.Cycle().PwrAmpSuperVisionError()), 0);
    G.PwrAmpResetError(true);
    EXPECT_EQ(int(G.Cycle().PwrAmpSuperVisionError()), 0);
}

} // namespace jx::instrument::test
