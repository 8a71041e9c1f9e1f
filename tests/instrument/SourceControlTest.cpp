// The source control on its own: a fake of the module around it (ISourceHost) and the
// recording unit of SourceFixture.h; limits, taps, set-points, the DAC mapping, the frequency
// choice, the stabilisation tests and the regulators' rules, without the data module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

#include <QByteArray>
#include <QStringList>

#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "instrument/SourceControl.h"
#include "platform/Clock.h"
#include "tests/instrument/SourceFixture.h"
#include "tests/support/ManualClock.h"

namespace jx::instrument::test {

using namespace jx::signal;

namespace {

// The module as the source control sees it: plain values the test sets, and a log of what
// the source asked the module to do.
class TFakeSourceHost : public ISourceHost {
public:
    TFakeSourceHost()
    {
        RefSensor.Resize(2);
        TestSensor.Resize(2);
        Unit.SetStartupState(0);
    }
    // The interface is const, yet the source control must drive the device, hence the const_cast.
    // With HasUnit false both device getters return null, which is how a test takes the hardware
    // away.
    T61xxDeviceAbstract* MeasDevice() const override { return HasUnit ? const_cast<TRecordingDevice*>(&Unit) : nullptr; }
    T61xxDeviceAbstract* SourceDevice() const override { return HasUnit ? const_cast<TRecordingDevice*>(&Source) : nullptr; }
    TSourceModel Model() const override { return M; }
    bool Simulation() const override { return Sim; }
    bool IsHVOn() const override { return HVOn; }
    bool ExternalACSource() const override { return External; }
    TCapSwitch NominalCapSwitch() const override { return Cap; }
    const TFWMeasSettings& MeasSet() const override { return Settings; }
    double MinFrequency() const override { return 5; }
    double MaxFrequency() const override { return 1000; }
    double MinDeltaFreq() const override { return MinDelta; }
    bool DiscardTrafoSwitchMsg() const override { return DiscardTrafoMsg; }
    double ADCFullScale() const override { return 8388608; }
    double ADCMaxVolt() const override { return 2.5; }
    TCurrentSensor& Ref() const override { return const_cast<TCurrentSensor&>(RefSensor); }
    TCurrentSensor& Test() const override { return const_cast<TCurrentSensor&>(TestSensor); }
    // Fills the four measured values from Values, the same object Block() hands out, so a test
    // sets a measurement in one place and both ways of reading it agree.
    TSourceMeasured Measured() const override
    {
        TSourceMeasured R;
        R.UEff = Values.UEff;
        R.ITestEff = Values.ITestEff;
        R.Frequency = Values.Frequency;
        R.MainsFrequency = Values.MainsFrequency;
        return R;
    }
    const RJXgDResults& Block() const override { return Values; }
    void ResetBlockAverages() override { ++BlockResets; }
    // Counts its calls and opens the switch on call number SwitchOffAtValidCall, before the answer
    // is returned. The caller may thus be told the data is valid while the high voltage has just
    // gone.
    bool DataValid() override
    {
        // A switch-off from another thread in the middle of a regulator step.
        if (++ValidCalls == SwitchOffAtValidCall)
            SwitchHVOff();
        return Valid;
    }
    bool IsOverflow() override { return false; }
    bool HasFrequency() const override { return Frequency; }
    bool HasNoise() const override { return Noise; }
    bool AutoDetectNoiseReduction() const override { return AutoNoise; }
    bool EnableExtAveraging() const override { return false; }
    void NoteMeasChange() override { ++MeasChanges; }
    void SettingsChanged(bool Storing, uint16_t LParam) override { Said << QStringLiteral("SETTINGS %1 %2").arg(int(Storing)).arg(LParam); }
    void ResetAverages() override { ++AverageResets; }
    void ShowMessage(const QString& AText) override { Said << QStringLiteral("MESSAGE ") + AText; }
    void SwitchHVOff() override
    {
        // As the module's: the switch opens and the source goes to zero.
        HVOn = false;
        // The qualified call goes past TRecordingDevice's override, so the amplitude becomes zero
        // without a "DAC 0" entry. The log then shows a switch-off as the single line HVOFF, which
        // the tap change test compares exactly.
        Unit.T61xxDeviceAbstract::SetDACAmplitude(0);
        Said << QStringLiteral("HVOFF");
        Unit.Log << QStringLiteral("HVOFF");
    }
    void Resimulate(bool) override { ++Resimulations; }
    void NoteVoltageSetPoint(double AValue) override { LastSetPoint = AValue; }
    bool FindRanges(double, double) override { return false; }
    void ApplyPresetRanges(uint32_t) override {}
    void SetDbgAutoVoltageStr(const QString& AText) override { DbgText = AText; }

    // Two recorders, so that commands to the measuring unit and to the calibration source land in
    // separate logs.
    TRecordingDevice Unit, Source;
    bool HasUnit = true;
    TSourceModel M;
    bool Sim = false, HVOn = false, External = false, DiscardTrafoMsg = false;
    bool Valid = true, Frequency = true, Noise = false, AutoNoise = true;
    double MinDelta = 0.3;
    TCapSwitch Cap = capIntern;
    TFWMeasSettings Settings;
    TCurrentSensor RefSensor{QStringLiteral("Ref"), 2, 1}, TestSensor{QStringLiteral("Tst"), 2, 1};
    RJXgDResults Values;
    int MeasChanges = 0, AverageResets = 0, BlockResets = 0, Resimulations = 0;
    // The call count only goes up from 0, so -1 is never reached and the switch-off stays disarmed
    // until a test sets a positive number.
    int ValidCalls = 0, SwitchOffAtValidCall = -1;
    // NaN compares unequal to everything, so a check of the noted set-point fails if the source
    // control never reported one.
    double LastSetPoint = std::numeric_limits<double>::quiet_NaN();
    QStringList Said;
    QString DbgText;
};

// The order of the members matters: the clock override is in place before Src is constructed, and
// since destruction runs backwards, Src goes before the host it was built on and before the real
// clock returns.
class SourceControl : public ::testing::Test {
protected:
    // A Zavra instrument measuring on its own source.
    void Zavra()
    {
        Host.M.Zavra = true;
        Src.SetOpModeValue(opMeasure);
    }
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    TFakeSourceHost Host;
    TSourceControl Src{Host};
};

} // namespace

TEST_F(SourceControl, TheVoltageLimitChoosesTheTap)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // A limit equal to a tap's voltage still belongs to that tap: 10000 stays on ts10kV, 12000
    // needs ts15kV. The current booster cuts the limit to 100 although its tap is rated 200.
    const struct {
        const char* Name;
        double Limit;
        bool Booster, External;
        double Max;
        TFWTrafoSelection Tap;
    } Cases[] = {
        {"9 kV", 9000, false, false, 9000, ts10kV},
        {"10 kV exactly", 10000, false, false, 10000, ts10kV},
        {"12 kV", 12000, false, false, 12000, ts15kV},
        {"above the system", 1e6, false, false, 15000, ts15kV},
        {"undefined: the lowest", NaN, false, false, 0, ts10kV},
        {"current booster", 9000, true, false, 100, ts200V},
        {"external source: the tap stays", 9000, false, true, 2000000, tsOff},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh host and source for each case, so no tap or limit of the case before can satisfy
        // the checks.
        TFakeSourceHost H;
        TSourceControl S{H};
        H.External = C.External;
        // The booster is set on the unit alone and Host.Cap stays capIntern: the voltage limit
        // goes by the switch position of the device, while the DAC test below sets the host's
        // nominal one.
        H.Unit.SetCapSwitch(C.Booster ? capCurrentBooster : capIntern);
        S.SetMaxACVoltage(C.Limit);
        EXPECT_DOUBLE_EQ(S.MaxACVoltage(), C.Max);
        EXPECT_EQ(S.GetTrafoSelection(), C.Tap);
        // The rated voltage follows from the tap, not from the limit: a limit of 12000 on ts15kV
        // still gives 15000, and tsOff gives 0.
        EXPECT_EQ(S.MaxTrafoACVoltage(), C.Tap == ts10kV ? 10000 : C.Tap == ts15kV ? 15000 : C.Tap == ts200V ? 200 : 0);
        EXPECT_TRUE(H.Said.isEmpty()); // off: no switch-off, no message
    }
}

TEST_F(SourceControl, ATapChangeUnderHighVoltageSwitchesOffFirstThenTells)
{
    for (bool Discard : {false, true}) {
        SCOPED_TRACE(Discard);
        TFakeSourceHost H;
        TSourceControl S{H};
        S.SetOpModeValue(opMeasure);
        // Puts the source on ts10kV while the high voltage is still off, so the later 12000 has to
        // cross to ts15kV under voltage.
        S.SetMaxACVoltage(9000);
        H.HVOn = true;
        H.DiscardTrafoMsg = Discard;
        H.Unit.Log.clear();
        S.SetMaxACVoltage(12000);
        // The whole log is compared, which fixes the order: the high voltage must be off before
        // the tap moves, and nothing else may be sent in between.
        EXPECT_EQ(H.Unit.Log, (QStringList{"HVOFF", QStringLiteral("TAP %1").arg(int(ts15kV))}));
        EXPECT_EQ(H.Said.count(QStringLiteral("HVOFF")), 1);
        // DiscardTrafoSwitchMsg suppresses only the message; the switch-off is expected in both
        // rounds.
        EXPECT_EQ(H.Said.filter(QStringLiteral("MESSAGE ")).size(), Discard ? 0 : 1);
        // The same tap again changes nothing.
        H.HVOn = true;
        H.Said.clear();
        // 13000 needs ts15kV just as 12000 did, so the high voltage may stay on.
        S.SetMaxACVoltage(13000);
        EXPECT_TRUE(H.Said.isEmpty());
    }
}

TEST_F(SourceControl, TheVoltageSetPointIsClippedAndMarkedNew)
{
    Zavra();
    Src.SetMaxACVoltage(12000);
    // The user limit lies above the voltage limit, so the lower of the two, 12000, is what cuts
    // the 20000 asked for.
    Src.SetUserMaxACVoltage(15000);
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double Asked, Set;
    } Cases[] = {{20000, 12000}, {5000, 5000}, {-10, 0}, {NaN, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Asked);
        Host.MeasChanges = 0;
        // Makes the regulator's remembered set-point equal to the current one, so the -1 checked
        // below can only come from the SetACVoltage call, even where the value does not change.
        Src.SetoldACRefVolt(Src.RefACVoltage());
        const double Before = Src.RefACVoltage();
        Src.SetACVoltage(C.Asked, true);
        EXPECT_DOUBLE_EQ(Src.RefACVoltage(), C.Set);
        EXPECT_DOUBLE_EQ(Src.oldACRefVolt(), -1.0); // the regulator regulates again
        EXPECT_DOUBLE_EQ(Host.LastSetPoint, C.Set); // the noise calibration keeps the given one
        // A measurement change is noted only if the clipped value differs. The -10 case leaves 0,
        // so the NaN case, which also gives 0, must note none.
        EXPECT_EQ(Host.MeasChanges, Before == C.Set ? 0 : 1);
    }
    // The high voltage is off: the source stays at zero.
    EXPECT_EQ(Host.Unit.Log.last(), QStringLiteral("DAC 0"));
}

TEST_F(SourceControl, TheDACValueOfEachBranch)
{
    Host.Unit.SetDACFullScale(0x7FFF);
    const double FS = 0x7FFF, Eff = Host.Unit.DACMaxVoltageEff();
    const struct {
        const char* Name;
        TFWOPMode Mode;
        TCapSwitch Cap;
        // Want is not rounded: 7500 of 15000 at full scale 32767 is 16383.5, and the tolerance is
        // far below one step. The booster reaches only 97 % of full scale at its 100 limit, so 50
        // gives about 15892. Calibration DC is offset by 32767, so zero volts would sit there and
        // not at 0.
        double Freq, Value, Want;
    } Cases[] = {
        {"measure", opMeasure, capIntern, 50, 7500, 7500 / 15000.0 * FS},
        {"measure above the system", opMeasure, capIntern, 50, 30000, FS},
        {"current booster", opMeasure, capCurrentBooster, 50, 50, FS * 0.97 * 50 / 100},
        {"calibration AC", opCalAC, capIntern, 50, 1.0, 1.0 / Eff * FS},
        {"calibration AC above", opCalAC, capIntern, 50, 230, FS},
        {"calibration DC", opCalDC, capIntern, 0, 1.0, 1.0 / Eff * 32767 + 32767},
        {"undefined", opMeasure, capIntern, 50, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Src.SetOpModeValue(C.Mode);
        // In this mapping the booster is recognised by the host's nominal switch; the unit's own
        // switch is not touched here.
        Host.Cap = C.Cap;
        Src.SetACSourceFrequencyValue(C.Freq);
        EXPECT_NEAR(Src.GetDACValue(C.Value), C.Want, 1e-9 * FS);
    }
    // Without a device there is no scale to map to, and the result must be 0 rather than a null
    // access.
    Host.HasUnit = false;
    EXPECT_EQ(Src.GetDACValue(1000), 0);
}

TEST_F(SourceControl, TheDACFrequencyKeepsAwayFromTheMains)
{
    Host.Values.MainsFrequency = 50.02;
    Host.MinDelta = 2;
    const struct {
        bool Noise, Auto;
        // With mains at 50.02 and a minimum distance of 2, a source at 50 is only 0.02 away and
        // moves to 50.02 + 2 = 52.02. At 55 the distance is 4.98, so it stays. Both noise flags
        // must be set for the move.
        double Source, Want;
    } Cases[] = {{true, true, 50, 52.02}, {true, true, 55, 55}, {false, true, 50, 50}, {true, false, 50, 50}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Source);
        Host.Noise = C.Noise;
        Host.AutoNoise = C.Auto;
        Src.SetACSourceFrequencyValue(C.Source);
        EXPECT_NEAR(Src.GetDACFrequency(), C.Want, 1e-9);
    }
}

TEST_F(SourceControl, TheSourceFrequencyIsTakenOnlyInItsRange)
{
    // 4 lies below the host's minimum of 5: the value is refused, not clipped, so the starting 50
    // stays and neither device nor measurement hears of it.
    Src.SetACSourceFrequency(4);
    EXPECT_EQ(Src.ACSourceFrequency(), 50);
    EXPECT_TRUE(Host.Source.Log.isEmpty());
    EXPECT_EQ(Host.MeasChanges, 0);
    // A large step first takes the calibration source's amplitude away.
    Src.SetACSourceFrequency(60);
    EXPECT_EQ(Host.Source.Log, (QStringList{"DAC 0", "FREQ 60"}));
    EXPECT_EQ(Host.MeasChanges, 1);
    EXPECT_EQ(Host.AverageResets, 1);
    // Entering the measure mode sends the frequency again.
    Host.Source.Log.clear();
    // The frequency is the same as before, yet the full sequence goes out again, amplitude first,
    // so the device is brought in line whatever it held.
    Src.ResendACSourceFrequency();
    EXPECT_EQ(Src.ACSourceFrequency(), 60);
    EXPECT_EQ(Host.Source.Log, (QStringList{"DAC 0", "FREQ 60"}));
}

TEST_F(SourceControl, StabilisationTests)
{
    Host.Settings.VoltStabRange = 0.001;
    const struct {
        const char* Name;
        bool Zavra, Oil;
        // With the range at 0.001, a set-point of 10000 allows 10 V: 9995 is stable, 9980 is 20 V
        // off and passes only the threefold range of 30 V, 9900 passes neither. At 200 the range
        // would be 0.2 V, but 1 V is the least allowed, so 0.5 V off still counts as stable.
        double Ref, UEff;
        bool Stabilized, InStabRange;
    } Cases[] = {
        {"Zavra within the range", true, false, 10000, 9995, true, true},
        {"Zavra outside the range", true, false, 10000, 9900, false, false},
        {"Zavra between one and three ranges", true, false, 10000, 9980, false, true},
        {"Zavra within 1 V", true, false, 200, 199.5, true, true},
        {"Zavra without set-point", true, false, 0, 123, true, true},
        {"oil tester", false, true, 1000, 999.5, true, true},
        {"oil tester without set-point", false, true, 0, 0, false, true},
        {"other model", false, false, 10000, 10000, false, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Host.M.Zavra = C.Zavra;
        Host.M.OilTester = C.Oil;
        Src.SetRefACVoltage(C.Ref);
        Host.Values.UEff = C.UEff;
        EXPECT_EQ(Src.ACVoltageStabilized(), C.Stabilized);
        EXPECT_EQ(Src.ACVoltageInStabRange(), C.InStabRange);
    }
    // The current's: (a, b) by simulation and current booster.
    Src.SetRefACCurrent(1.0);
    Host.Values.ITestEff = 1.0 - 0.0005;
    // The same error of 0.0005 at 1.0 is too much for a normal measurement but accepted in
    // simulation and with the current booster, whose tolerances are wider.
    EXPECT_FALSE(Src.ACCurrentStabilized());
    Host.Sim = true;
    EXPECT_TRUE(Src.ACCurrentStabilized());
    Host.Sim = false;
    Host.Cap = capCurrentBooster;
    EXPECT_TRUE(Src.ACCurrentStabilized());
    Host.Values.ITestEff = 0.98;
    // Being 2 % off exceeds even the wider in-range test of the booster.
    EXPECT_FALSE(Src.ACCurrentInStabRange());
}

TEST_F(SourceControl, ALargeVoltageErrorIsActedUponInTheThirdCycle)
{
    Zavra();
    Src.SetRegVoltPPart(0.5);
    // No rise speed means no ramp, so the regulator sees the full 5000 at once and the cycle
    // counts below depend on the error alone.
    Src.SetACVoltRiseSpeed(0);
    Host.HVOn = true;
    Src.SetACVoltage(5000, true);
    // Gives the regulator a known amplitude to start from. It comes after SetACVoltage, which may
    // itself write to the DAC, and before the log is cleared.
    Host.Unit.SetDACAmplitude(1000);
    Host.Values.UEff = 1000; // far below: more than 20 %
    Host.Unit.Log.clear();
    // Two cycles with the large error are let pass, so a short disturbance does not move the
    // source; only the third starts regulating.
    for (int i = 1; i <= 3; ++i) {
        Clock.Advance(600);
        Src.DoAutoVoltage();
        EXPECT_EQ(Src.IsRegulating(), i == 3) << i;
    }
    // The ranges are preset in that cycle; the error is still large, so the step itself is
    // again taken in the third cycle after.
    EXPECT_TRUE(Host.Unit.Log.isEmpty());
    for (int i = 1; i <= 3; ++i) {
        Clock.Advance(600);
        Src.DoAutoVoltage();
        EXPECT_EQ(Host.Unit.Log.isEmpty(), i < 3) << i;
    }
    // The measured voltage is far below the set-point, so the step must go upwards from the 1000
    // set above.
    EXPECT_GT(Host.Unit.DACAmplitude(), 1000u);
}

TEST_F(SourceControl, AnOverCurrentSwitchesOff)
{
    Src.SetOpModeValue(opMeasure);
    Src.SetMaxACCurrent(1.0);
    Src.SetRefACCurrent(0.5);
    Host.HVOn = true;
    Host.Unit.SetDACAmplitude(100);
    // The current is above the limit of 1.0 and not merely above the set-point of 0.5, so the
    // source has to be switched off rather than regulated down.
    Host.Values.ITestEff = 1.6;
    Src.DoAutoCurrent();
    EXPECT_EQ(Host.Said.count(QStringLiteral("HVOFF")), 1);
    EXPECT_EQ(Host.Unit.DACAmplitude(), 0u);
    // The remembered set-point is cleared along with the amplitude, so no regulation step is left
    // half done after the switch-off.
    EXPECT_EQ(Src.oldACRefCurr(), 0);
    EXPECT_FALSE(Src.IsRegulating());
}

// The ramp once the regulator has started it.
TEST_F(SourceControl, RampMovesTheSetPointAtTheRiseSpeed)
{
    Src.DoAutoVoltage(); // the first call starts the ramp's time (no Zavra: nothing else)
    Src.SetACVoltRiseSpeed(100);
    double Seen[4];
    // At 100 volts per second, 500 ms allow 50 V a call, so the four calls give 50, 100, 150 and
    // 200.
    for (double& s : Seen) {
        Clock.Advance(500);
        s = Src.RampSetPoint(1000);
    }
    EXPECT_DOUBLE_EQ(Seen[0], 50);
    EXPECT_DOUBLE_EQ(Seen[3], 200);
    Clock.Advance(500);
    // A full step down from 200 would reach 150, but the ramp stops at the target of 180.
    EXPECT_DOUBLE_EQ(Src.RampSetPoint(180), 180); // downwards, not below the target
    // Without a configured rise speed the set-point applies at once.
    Src.SetACVoltRiseSpeed(0);
    Clock.Advance(300);
    EXPECT_DOUBLE_EQ(Src.RampSetPoint(1000), 1000);
}

TEST(SetPointRamp, AHeldRampKeepsItsValue)
{
    TSetPointRamp R;
    R.Start(1000);
    // Two seconds at 100 would allow 200, so the target of 180 is reached and limits the value.
    EXPECT_DOUBLE_EQ(R.Next(180, 100, 3000), 180);
    R.SetHold(true);
    // A held call returns the old value and does not store its tick, so the time of the ramp stays
    // at 3000.
    EXPECT_DOUBLE_EQ(R.Next(1000, 100, 8000), 180);
    R.SetHold(false);
    // From 3000 to 9000 are 6 seconds, worth 600 V, which gives 180 + 600 = 780. Had the held call
    // at 8000 counted, only 280 would come out.
    EXPECT_DOUBLE_EQ(R.Next(1000, 100, 9000), 780); // moves from the last tick it saw
    // Restart puts the value back to zero and leaves the ramp held, so half a second later it is
    // still 0 until someone releases the hold.
    R.Restart(9000);
    EXPECT_TRUE(R.Hold());
    EXPECT_DOUBLE_EQ(R.Next(1000, 100, 9500), 0);
}

// Random sequences of the operations pages, remote commands and the cycle use, checked after
// every step: the set-points stay within their limits, the tap follows the voltage limit,
// no amplitude beyond full scale reaches the unit, and nothing raises a program-switched
// source while its high voltage is off. JX_SOURCE_SEED replays a sequence.
TEST(SourceControlSequences, RandomOperationsKeepTheLimits)
{
    const QByteArray E = qgetenv("JX_SOURCE_SEED");
    // A seed from the environment is read as a decimal number; text that is no number becomes 0,
    // which is still a repeatable sequence.
    const uint64_t Seed = E.isEmpty() ? std::random_device{}() : E.toULongLong();
    SCOPED_TRACE(testing::Message() << "JX_SOURCE_SEED=" << Seed);
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    std::mt19937_64 Rng(Seed);
    auto Uniform = [&](double A, double B) { return std::uniform_real_distribution<double>(A, B)(Rng); };
    // The distribution includes both ends, hence N - 1: Pick(8) gives 0 to 7. Adding, removing or
    // reordering draws changes what an old seed replays.
    auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(Rng)); };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Both loops stop at the first failure, so the trace names the step that broke a rule and not
    // later ones that suffer from it.
    for (int Round = 0; Round < 20 && !::testing::Test::HasFailure(); ++Round) {
        TFakeSourceHost Host;
        TSourceControl Src{Host};
        // Even rounds are Zavra, rounds 1, 5, 9 and so on oil testers, and the remaining odd ones
        // neither, so the regulators also run for a model whose source the program does not
        // switch.
        Host.M.Zavra = Round % 2 == 0;
        Host.M.OilTester = Round % 4 == 1;
        Src.SetRegVoltPPart(0.5);
        Src.SetRegCurrPPart(0.5);
        Src.SetRegCurrIPart(0.1);
        Src.SetACVoltRiseSpeed(Pick(2) ? 0 : 1000);
        const double FS = Host.Unit.DACFullScale();
        for (int Step = 0; Step < 300 && !::testing::Test::HasFailure(); ++Step) {
            // True when a source switched by the program is off in measure mode. It is a lambda
            // because model, mode and switch have to be read anew before and after each operation.
            auto SourceOff = [&] {
                return (Host.M.Zavra || Host.M.OilTester) && Src.OpMode() == opMeasure && !Host.HVOn;
            };
            const bool OffBefore = SourceOff();
            const uint32_t AmpBefore = Host.Unit.DACAmplitude();
            // 0 to 8 pick one operation each; 9 to 15 fall through to the default, so 7 of 16
            // steps are measuring blocks.
            const int Op = Pick(16); // blocks (9 and above) the most often
            SCOPED_TRACE(testing::Message() << "round " << Round << " step " << Step << " op " << Op);
            switch (Op) {
            case 0: {
                const double V = Pick(8) == 0 ? NaN : Uniform(-1000, 30000);
                Src.SetMaxACVoltage(V);
                if (Host.External)
                    break;
                const bool Booster = Host.Unit.CapSwitch() == capCurrentBooster;
                // Mirrors the table of the tap test, but from the clipped limit the source
                // reports, so a NaN or negative request must end on the lowest tap.
                const TFWTrafoSelection Tap = Booster ? ts200V : Src.MaxACVoltage() <= 10000 ? ts10kV : ts15kV;
                EXPECT_EQ(Src.GetTrafoSelection(), Tap);
                EXPECT_LE(Src.MaxACVoltage(), Booster ? 100 : 15000);
                break;
            }
            case 1:
                Src.SetUserMaxACVoltage(Uniform(0, 20000));
                break;
            case 2: {
                Src.SetACVoltage(Pick(8) == 0 ? NaN : Uniform(-2000, 20000), true);
                const double V = Src.RefACVoltage();
                EXPECT_GE(V, 0);
                // The voltage limits bind only in measure mode; in the other modes the set-point
                // is checked just for not being negative.
                if (Src.OpMode() == opMeasure) // a limit below zero leaves no set-point
                    EXPECT_LE(V, std::max(0.0, std::min(Src.MaxACVoltage(), Src.UserMaxACVoltage())));
                break;
            }
            case 3:
                Src.SetACCurrent(Pick(8) == 0 ? NaN : Uniform(-1, 30), true);
                // Comparisons with NaN are false, so these two checks also prove that an undefined
                // request was not stored.
                EXPECT_GE(Src.RefACCurrent(), 0);
                EXPECT_LE(Src.RefACCurrent(), Src.MaxACCurrent());
                break;
            case 4:
                // The module's switch-off takes the source to zero; a switch-on leaves it.
                Host.HVOn = !Host.HVOn;
                if (!Host.HVOn)
                    Host.Unit.SetDACAmplitude(0);
                break;
            case 5: {
                static const TFWOPMode Modes[] = {opMeasure, opMeasure, opMeasure, opMeasure, opCalAC, opCalDC, opEmergency};
                Src.SetOpModeValue(Modes[Pick(7)]);
                break;
            }
            case 6:
                Host.Unit.SetCapSwitch(Pick(3) == 0 ? capCurrentBooster : capIntern);
                // Unit and host each report a switch position and the source control uses both, so
                // they have to change together.
                Host.Cap = Host.Unit.CapSwitch();
                break;
            case 7: {
                const double Before = Src.ACSourceFrequency();
                const double F = Uniform(0, 1200);
                Src.SetACSourceFrequency(F);
                // Both ends of the range are accepted; outside it the former frequency must
                // survive unchanged.
                EXPECT_EQ(Src.ACSourceFrequency(), F >= 5 && F <= 1000 ? F : Before);
                break;
            }
            case 8:
                Src.SetRegulationModeValue(Pick(2) ? rmVoltage : rmCurrent);
                break;
            default: {
                // A block: the measured values follow the amplitude with some plant gain.
                Clock.Advance(uint64_t(Uniform(100, 700)));
                const double Amp = Host.Unit.DACAmplitude();
                // Full scale stands for about 15000 V, with a random factor from 0.5 to 2: half
                // scale gives 3750 to 15000 V. The gain differs from block to block, so the
                // regulator cannot settle and keeps being pushed towards its limits.
                Host.Values.UEff = Amp / FS * 15000 * Uniform(0.5, 2.0);
                Host.Values.ITestEff = Host.Values.UEff * Uniform(1e-6, 1e-3);
                // Without amplitude there is no signal, so the block carries neither a frequency
                // nor the flag that one was found.
                Host.Values.Frequency = Amp > 0 ? Src.ACSourceFrequency() : 0;
                Host.Frequency = Amp > 0;
                Host.Valid = Pick(6) != 0;
                // Now and then the high voltage goes off while the regulator steps.
                const bool OffDuring = Host.HVOn && Pick(4) == 0;
                // The count starts again so that the 1 or 2 chosen next refers to validity queries
                // of this regulation step.
                Host.ValidCalls = 0;
                Host.SwitchOffAtValidCall = OffDuring ? 1 + Pick(2) : -1;
                Src.DoRegulation();
                // Disarmed at once, so a validity query in a later operation cannot open the
                // switch by surprise.
                Host.SwitchOffAtValidCall = -1;
                // The state is asked again because the step may end before the chosen query,
                // leaving the voltage on, and because the rule does not hold for other models and
                // modes.
                if (OffDuring && SourceOff())
                    EXPECT_EQ(Host.Unit.DACAmplitude(), 0u);

                break;
            }
            }
            EXPECT_LE(Host.Unit.DACAmplitude(), uint32_t(FS));
            // The source must be off both before and after: an operation that turns the high
            // voltage on or enters or leaves measure mode is exempt. Lowering the amplitude is
            // allowed, raising it is not.
            if (OffBefore && SourceOff())
                EXPECT_LE(Host.Unit.DACAmplitude(), AmpBefore); // nothing raises a source that is off
        }
    }
    if (::testing::Test::HasFailure())
        std::printf("replay with JX_SOURCE_SEED=%llu\n", (unsigned long long)Seed);
}

} // namespace jx::instrument::test
