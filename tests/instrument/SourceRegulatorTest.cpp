// The voltage and current regulators against a simple plant: the measured voltage follows the
// DAC amplitude with a gain (resonance above 1, a loaded source below), the current follows
// the voltage through a load; cycles run 300 ms apart on the manual clock.
#include "tests/instrument/SourceFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <cmath>

namespace jx::instrument::test {

using namespace jx::signal;

// Closes the loop between the regulators and a small plant model. Cycle advances the clock, lets
// Measure write what the present DAC amplitude would give into the working record, then calls one
// regulator, whose new amplitude is seen by the next Measure. RunVoltage and RunCurrent repeat
// this until the set-point is marked as reached. Tests change Gain or AmpsPerVolt to alter the
// plant; the instrument must be created first, because the helpers work on Global.
class SourceRegulator : public TSourceFixture {
protected:
    // Volts at full scale times the plant's gain; amperes per volt.
    double VoltsPerCount() const { return Global->Source().GetMaxSystemACVoltage() / Global->Device()->DACFullScale() * Gain; }
    // The measurement of the block that the current amplitude gives.
    void Measure()
    {
        auto& v = WorkingRecordOf(Global)->Values;
        const double Amp = Global->Device()->DACAmplitude();
        v.UEff = Amp * VoltsPerCount();
        v.ITestEff = v.UEff * AmpsPerVolt;
        // Without amplitude there is no signal, so the frequency reads 0 as well.
        v.Frequency = Amp > 0 ? Global->Source().ACSourceFrequency() : 0;
        v.TestCapPar = 1e-9;
    }
    void Cycle(bool Current)
    {
        // The order matters: the regulator must find a later time and a block that belongs to the
        // amplitude left by the cycle before.
        Clock.Advance(300);
        Measure();
        if (Current)
            Global->Source().DoAutoCurrent();
        else
            Global->Source().DoAutoVoltage();
        // Taken after the regulator has acted, so a peak that lasts a single cycle counts too.
        MaxSeen = std::max<uint32_t>(MaxSeen, Global->Device()->DACAmplitude());
    }
    // Cycles until the set-point is marked as reached (at most Limit).
    int RunVoltage(int Limit)
    {
        for (int i = 1; i <= Limit; ++i) {
            Cycle(false);
            if (Global->Source().oldACRefVolt() == Global->Source().RefACVoltage() && !Global->Source().IsRegulating())
                return i;
        }
        // Callers require a result above 0, so running out of cycles fails the test.
        return -1;
    }
    TFWGlobal& CreateZavra()
    {
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.Source().SetRegVoltPPart(0.5);
        // At 5000 V/s a cycle of 300 ms corresponds to a rise of 1500 V.
        G.Source().SetACVoltRiseSpeed(5000);
        G.Source().SetIsAutoVoltageActive(true);
        G.Source().SetMaxACVoltage(15000);
        return G;
    }

    // A Zavra instrument switched on and regulated to U.
    TFWGlobal& Regulated(double U, double RiseSpeed = 5000)
    {
        TFWGlobal& G = CreateZavra();
        G.Source().SetACVoltRiseSpeed(RiseSpeed);
        G.Source().SetACVoltage(U, true);
        G.SetHVOn();
        // EXPECT, because a fatal assertion can't be used in a function that returns a value.
        // Callers therefore check HasFailure() before they go on.
        EXPECT_GT(RunVoltage(400), 0);
        return G;
    }

    double Gain = 1.0, AmpsPerVolt = 1e-6;
    uint32_t MaxSeen = 0;
};

TEST_F(SourceRegulator, VoltageReachesTheSetPointOnDifferentPlants)
{
    // At gain 2.5 the 5000 V need 5000 / (15000 * 2.5) = 13.3 % of full scale, at 0.6 they need
    // 55.6 %. The regulator has to find the amplitude from the measurement, as a fixed mapping
    // would miss both.
    for (double g : {1.0, 2.5, 0.6}) {
        SCOPED_TRACE(g);
        Gain = g;
        MaxSeen = 0;
        TFWGlobal& G = CreateZavra();
        G.Source().SetACVoltage(5000, true);
        G.SetHVOn();
        const int n = RunVoltage(400);
        ASSERT_GT(n, 0) << G.Cycle().DbgAutoVoltageStr().toStdString() << " amp " << G.Device()->DACAmplitude();
        EXPECT_NEAR(WorkingRecordOf(G)->Values.UEff, 5000, 5);
        EXPECT_LE(MaxSeen, G.Device()->DACFullScale());
        // Once reached the regulator only watches: further cycles leave the amplitude alone.
        const uint32_t Amp = G.Device()->DACAmplitude();
        for (int i = 0; i < 5; ++i)
            Cycle(false);
        EXPECT_EQ(G.Device()->DACAmplitude(), Amp);
    }
}

TEST_F(SourceRegulator, KickStartRaisesTheAmplitudeStepByStep)
{
    TFWGlobal& G = CreateZavra();
    G.Source().SetACVoltage(5000, true);
    G.SetHVOn();
    ASSERT_EQ(G.Device()->DACAmplitude(), 0u);
    Clock.Advance(300);
    WorkingRecordOf(G)->Values.UEff = 0;
    WorkingRecordOf(G)->Values.Frequency = 0;
    G.Source().DoAutoVoltage();
    EXPECT_EQ(G.Device()->DACAmplitude(), 5u); // 50 / 10 while the amplitude is 0
}

TEST_F(SourceRegulator, LargeSetPointStepIsActedUponInTheThirdCycle)
{
    // A rise speed of 1e6 V/s corresponds to 300000 V per cycle, so the two idle cycles below
    // can't come from a slow ramp.
    TFWGlobal& G = Regulated(5000, 1e6);
    ASSERT_FALSE(HasFailure());
    const uint32_t Amp = G.Device()->DACAmplitude();
    G.Source().SetACVoltage(8000, true);
    Cycle(false);
    Cycle(false);
    EXPECT_EQ(G.Device()->DACAmplitude(), Amp);
    Cycle(false);
    EXPECT_GT(G.Device()->DACAmplitude(), Amp);
    ASSERT_GT(RunVoltage(400), 0);
    EXPECT_NEAR(WorkingRecordOf(G)->Values.UEff, 8000, 8);
}

TEST_F(SourceRegulator, DriftRestartsTheRegulation)
{
    TFWGlobal& G = Regulated(5000);
    ASSERT_FALSE(HasFailure());
    Gain = 0.95; // the load changed: 5 % less voltage
    // The unchanged amplitude now reads about 4750 V. One cycle must notice it and clear the mark,
    // otherwise RunVoltage could stop at once on the old success.
    Cycle(false);
    EXPECT_EQ(G.Source().oldACRefVolt(), 0);
    ASSERT_GT(RunVoltage(400), 0);
    EXPECT_NEAR(WorkingRecordOf(G)->Values.UEff, 5000, 5);
}

TEST_F(SourceRegulator, HighVoltageOffOrZeroSetPointDrivesTheSourceToZero)
{
    TFWGlobal& G = Regulated(5000);
    ASSERT_FALSE(HasFailure());
    G.SetHVOnState(false); // e.g. switched off by the unit
    Cycle(false);
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
    EXPECT_EQ(G.Source().oldACRefVolt(), 0);
    EXPECT_FALSE(G.Source().IsRegulating());
    G.SetHVOnState(true);
    // Set by hand so that the 0 checked below is a real change.
    Dev().SetDACAmplitude(3000);
    G.Source().SetACVoltage(0, true);
    Cycle(false);
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
}

TEST_F(SourceRegulator, OpenLoopFollowsTheDACMapping)
{
    TFWGlobal& G = CreateZavra();
    G.Source().SetIsAutoVoltageActive(false);
    G.Source().SetACVoltage(7500, true);
    G.SetHVOn();
    Cycle(false);
    // One cycle is enough in open loop: 7500 of 15000 V goes straight to half of full scale.
    EXPECT_EQ(G.Device()->DACAmplitude(), uint32_t(G.Source().GetDACValue(7500)));
    // Off with current still flowing: the source is set to zero.
    G.SetHVOnState(false);
    Dev().SetDACAmplitude(1000);
    Clock.Advance(300);
    // Written directly and without Cycle, since Measure would overwrite the current.
    WorkingRecordOf(G)->Values.ITestEff = 0.02;
    G.Source().DoAutoVoltage();
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
}

TEST_F(SourceRegulator, NothingMovesOutsideMeasureModeOrOnOtherModels)
{
    TFWGlobal& G = CreateOnDevice({"/6125"});
    G.Source().SetACVoltage(5000, true);
    // The state is set directly, because SetHVOn does not switch this model.
    G.SetHVOnState(true);
    Dev().SetDACAmplitude(100);
    // More than three cycles, because a large set-point step is acted upon only in the third.
    for (int i = 0; i < 5; ++i)
        Cycle(false);
    EXPECT_EQ(G.Device()->DACAmplitude(), 100u);
}

TEST_F(SourceRegulator, ReachesTheSetPointWithoutAConfiguredRiseSpeed)
{
    TFWGlobal& G = CreateZavra();
    G.Source().SetACVoltRiseSpeed(0);
    G.Source().SetACVoltage(3000, true);
    G.SetHVOn();
    ASSERT_GT(RunVoltage(400), 0);
    EXPECT_NEAR(WorkingRecordOf(G)->Values.UEff, 3000, 3);
}

// ---- current regulator ------------------------------------------------------------------

class SourceCurrentRegulator : public SourceRegulator {
protected:
    // The 10 ohm load at 100 V gives 10 A at full scale and gain 1, which matches the limit set
    // here. 2 A thus need 20 V, or 20 % of full scale.
    TFWGlobal& CreateBooster()
    {
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.SetNominalCapSwitch(capCurrentBooster); // the unit's switch too: 100 V system voltage
        G.Source().SetRegulationMode(rmCurrent);
        G.Source().SetMaxACCurrent(10);
        G.Source().SetRegCurrPPart(0.7);
        G.Source().SetRegCurrIPart(0.5);
        AmpsPerVolt = 0.1; // 10 ohm load
        return G;
    }
    int RunCurrent(int Limit)
    {
        for (int i = 1; i <= Limit; ++i) {
            Cycle(true);
            if (Global->Source().oldACRefCurr() == Global->Source().RefACCurrent() && !Global->Source().IsRegulating())
                return i;
        }
        return -1;
    }
};

TEST_F(SourceCurrentRegulator, ReachesTheSetPoint)
{
    for (double g : {1.0, 1.6}) {
        SCOPED_TRACE(g);
        Gain = g;
        MaxSeen = 0;
        TFWGlobal& G = CreateBooster();
        // Fails early if the booster is not in effect, as the plant scales with this voltage.
        ASSERT_DOUBLE_EQ(G.Source().GetMaxSystemACVoltage(), 100);
        G.SetHVOn();
        G.Source().SetACCurrent(2, true);
        const int n = RunCurrent(400);
        ASSERT_GT(n, 0) << G.Cycle().DbgAutoVoltageStr().toStdString();
        EXPECT_NEAR(WorkingRecordOf(G)->Values.ITestEff, 2, 0.01);
        EXPECT_EQ(G.Cycle().DbgAutoVoltageStr(), "Current Stabilized");
        EXPECT_LE(MaxSeen, G.Device()->DACFullScale());
    }
}

TEST_F(SourceCurrentRegulator, FollowsALowerSetPointAndStopsAtZero)
{
    TFWGlobal& G = CreateBooster();
    G.SetHVOn();
    G.Source().SetACCurrent(3, true);
    ASSERT_GT(RunCurrent(400), 0);
    G.Source().SetACCurrent(2.5, true);
    // The mark of the first run was 3 A, which can't match 2.5, so RunCurrent has to regulate
    // again.
    ASSERT_GT(RunCurrent(400), 0);
    EXPECT_NEAR(WorkingRecordOf(G)->Values.ITestEff, 2.5, 0.0125);
    G.Source().SetACCurrent(0, true);
    // Zero needs no ramp: a single cycle must bring the amplitude down.
    Cycle(true);
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
    EXPECT_FALSE(G.Source().IsRegulating());
}

TEST_F(SourceCurrentRegulator, HighVoltageOffForgetsTheSetPointReached)
{
    TFWGlobal& G = CreateBooster();
    G.SetHVOn();
    G.Source().SetACCurrent(2, true);
    ASSERT_GT(RunCurrent(400), 0);
    G.SetHVOff();
    Cycle(true);
    // A mark left at 2 would make the same set-point look reached after the next switch-on, with
    // the output still at 0.
    EXPECT_EQ(G.Source().oldACRefCurr(), 0);
    EXPECT_EQ(G.Device()->DACAmplitude(), 0u);
}

} // namespace jx::instrument::test
