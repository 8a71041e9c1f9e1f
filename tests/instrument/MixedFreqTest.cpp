// Mixed-frequency results and the extended calculation's sweep on the manual clock.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <cmath>

#include "instrument/MixedFreq.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

using namespace jx::signal;

class MixedFreq : public TInstrumentFixture {
protected:
    TFWGlobal& Zavra()
    {
        TFWGlobal& G = Create({"/SIM", "/6145"});
        G.Main().SetFrequencyVariation(true);
        G.SetHVOnState(true);
        G.Cycle().SetExtCalc(&Sweep);
        Sweep.LogFileName = Tmp.File("extcalc.log");
        Sweep.OnDisplay = [this](const TExtCalcDisplay& D) { Displays.push_back(D); };
        return G;
    }
    // One block of the sweep: the source has reached its frequency, the phase average is
    // accurate and holds the step's phase.
    void Block(TFWGlobal& G, double Phase)
    {
        Clock.Advance(300);
        WorkingRecordOf(G)->Values.Frequency = G.Device()->DACFrequency();
        WorkingRecordOf(G)->AvgMixedPhiSensor->Accuracy = true;
        WorkingRecordOf(G)->Values.MixedPhiSensor = Phase;
        WorkingRecordOf(G)->MixedUEffTest = 5;
        WorkingRecordOf(G)->Values.URefSensorEff = 7;
        Sweep.BlockStep(G, *WorkingRecordOf(G));
    }
    TExtCalcSweep Sweep;
    std::vector<TExtCalcDisplay> Displays;
};

TEST_F(MixedFreq, SweepStepsAfterSettlingAndFormsTheResult)
{
    TFWGlobal& G = Zavra();
    Sweep.SetSweepTable({-1, 0.5, 1});
    G.Source().SetACSourceFrequencyValue(50);
    G.SetEnableExtAveraging(true);
    ASSERT_TRUE(G.Cycle().EnableExtAveraging());
    EXPECT_EQ(G.Main().IIRFilter(), iir_1Hz);
    EXPECT_TRUE(Sweep.SweepActive());
    EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), 49);
    EXPECT_TRUE(std::isnan(MixedRecordOf(G)->Values.UEff));
    ASSERT_FALSE(Displays.empty());
    EXPECT_TRUE(Displays.front().Reset);
    EXPECT_DOUBLE_EQ(Displays.front().AxisMin, 49);
    EXPECT_DOUBLE_EQ(Displays.front().AxisMax, 50.5);

    const double Phases[3] = {0.01, 0.02, 0.03};
    for (int Step = 0; Step < 3; ++Step) {
        EXPECT_EQ(Sweep.StepIndex(), Step);
        const uint32_t Start = jx::platform::GetTickCount();
        int Blocks = 0;
        while (Sweep.StepIndex() == Step && Blocks < 50) {
            EXPECT_FALSE(Sweep.Ready());
            Block(G, Phases[Step]);
            ++Blocks;
        }
        ASSERT_LT(Blocks, 50) << Step;
        // The step changes only after its 2 s of settling.
        EXPECT_GE(jx::platform::GetTickCount() - Start, 2000u) << Step;
        if (Step < 2)
            EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), Sweep.StepFrequency(Step + 1));
    }
    EXPECT_EQ(Sweep.StepIndex(), 0);
    EXPECT_TRUE(Sweep.Ready());
    EXPECT_NEAR(Sweep.MeanPhase(), 0.02, 1e-12);
    EXPECT_NEAR(Sweep.CurrentPhase(), 0.02, 1e-12);
    EXPECT_NEAR(Sweep.MeanTestVoltage(), 5, 1e-12);
    EXPECT_NEAR(Sweep.MeanRefVoltage(), 7, 1e-12);
    EXPECT_TRUE(ReadText(Sweep.LogFileName).startsWith("Calc: Ref: 7, Test 5, Phi 0.02"));
    bool Green = false;
    for (const auto& D : Displays)
        for (const auto& P : D.Points)
            Green |= P.Color == TExtCalcDisplay::clGreen;
    EXPECT_TRUE(Green);

    // Switched off during the next sweep: the source returns, all averages restart.
    Block(G, 0.01);
    G.SetEnableExtAveraging(false);
    EXPECT_FALSE(G.Cycle().EnableExtAveraging());
    EXPECT_FALSE(Sweep.SweepActive());
    EXPECT_DOUBLE_EQ(G.Device()->DACFrequency(), 50);
    EXPECT_EQ(G.Main().IIRFilter(), iir0_153Hz);
    EXPECT_TRUE(G.Source().IsAutoVoltageActive());
}

TEST_F(MixedFreq, AFrequencyOutsideTheStepRestartsItsSettling)
{
    TFWGlobal& G = Zavra();
    Sweep.SetSweepTable({-1, 1});
    G.SetEnableExtAveraging(true);
    for (int i = 0; i < 20; ++i) {
        Clock.Advance(300);
        WorkingRecordOf(G)->Values.Frequency = G.Device()->DACFrequency() * 1.02; // 2 % away
        WorkingRecordOf(G)->AvgMixedPhiSensor->Accuracy = true;
        Sweep.BlockStep(G, *WorkingRecordOf(G));
    }
    EXPECT_EQ(Sweep.StepIndex(), 0);
    EXPECT_FALSE(Sweep.Ready());
}

TEST_F(MixedFreq, WithoutTheWindowExtendedAveragingStaysOff)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetEnableExtAveraging(true);
    EXPECT_FALSE(G.Cycle().EnableExtAveraging());
}

TEST_F(MixedFreq, MixedPhaseFillsFromTheFifteenthBlock)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.Source().SetACSourceFrequency(52);
    G.Device()->SetDACFrequency(52);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    WorkingRecordOf(G)->Values.NoiseFreq[0] = 50;
    Tick(20); // the ranges settle (a range change regenerates the block, a gap in the stamps)
    G.Processing().ResetMixedBuffer();
    std::vector<int> Posted;
    for (int i = 0; i < 25; ++i) {
        Tick(1); // a simulated block, as generated
        Recorder.Messages.clear();
        EXPECT_TRUE(G.Processing().CalcMixedData());
        ProcessPosted();
        Posted.push_back(Recorder.Count(WM_MIXED_DATA));

        // The basic values always reach the mixed-frequency record.
        EXPECT_EQ(MixedRecordOf(G)->Values.Frequency, 52);
        EXPECT_EQ(MixedRecordOf(G)->Values.NoiseFreq[0], 50);
    }
    for (int i = 0; i < int(Posted.size()); ++i)
        EXPECT_EQ(Posted[size_t(i)], i >= 14 ? 1 : 0) << i;
    EXPECT_GT(WorkingRecordOf(G)->AvgMixedPhiSensor->Count, 0);
    EXPECT_TRUE(std::isfinite(WorkingRecordOf(G)->Values.MixedPhiSensor));
}

// Extended averaging in simulation: the mixed phase comes from the simulated blocks and the
// mixed-frequency record is calculated from the finished sweep.
TEST_F(MixedFreq, ExtendedAveragingInSimulationUsesTheSimulatedBlocks)
{
    TFWGlobal& G = Zavra();
    const double Phi = 0.002;
    G.Sim().SetCapacitance(1e-9);
    G.Sim().SetPhi(Phi);
    G.Source().SetACSourceFrequency(52);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    Sweep.SetSweepTable({0});
    G.SetEnableExtAveraging(true);
    ASSERT_TRUE(G.Cycle().EnableExtAveraging());
    Tick(20); // the ranges settle
    int Blocks = 0, Mixed = 0;
    while (!Sweep.Ready() && Blocks < 200) {
        Tick(1);
        Recorder.Messages.clear();
        G.Processing().CalcMixedData();
        ProcessPosted();
        Mixed += Recorder.Count(WM_MIXED_DATA);
        ++Blocks;
    }
    ASSERT_TRUE(Sweep.Ready()) << Blocks << " blocks, " << Mixed << " mixed results";
    EXPECT_GT(Mixed, 0);
    // One more block hands the finished sweep to the mixed-frequency record.
    Tick(1);
    G.Processing().CalcMixedData();
    const RJXgDResults m = MixedRecordOf(G)->GetValues();
    EXPECT_DOUBLE_EQ(m.Frequency, 52);
    EXPECT_TRUE(std::isfinite(m.TgDelta));
    EXPECT_NEAR(m.TgDelta, std::tan(Phi), 2e-4);
    EXPECT_NEAR(m.TestCapPar, 1e-9, 1e-11);
    EXPECT_NEAR(WorkingRecordOf(G)->Values.TgDelta, m.TgDelta, 1e-12);
    // With extended averaging the served values come from the mixed-frequency record.
    EXPECT_NEAR(Served(rlTgDelta), std::tan(Phi), 2e-4);
    EXPECT_NEAR(Served(rlMixedPhiSensor), Phi * 180 / M_PI, 0.02);
}

} // namespace jx::instrument::test
