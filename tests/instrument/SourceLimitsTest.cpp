// Model limits, transformer taps, set-point limits, the DAC mapping and the source frequency.
#include "tests/instrument/SourceFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <cmath>
#include <limits>

namespace jx::instrument::test {

using namespace jx::signal;

// Pins down how the source turns requested voltages, currents and frequencies into limited values
// and commands for the unit. Each test builds an instrument through the fixture, sets its state
// with setters, and reads the result from the getters or from the recording device behind Dev().
// Most tables build a new instrument per row, so a limit or tap from one row does not carry over
// into the next. Before a command check Dev().Log is cleared, so it holds just what the call under
// test sent.
class SourceLimits : public TSourceFixture {};

// The voltage depends on the model argument, the list entry and the booster together. A blank or
// unknown entry falls back to 15000, and the booster lowers /6145 to 100 but leaves /6125 at
// 15000.
TEST_F(SourceLimits, SystemVoltageByModelEntryAndBooster)
{
    struct TCase {
        QStringList Args;
        int Entry;  // position in the model list; -1 blank, -2 unknown text
        bool Booster;
        double Expected;
    } Cases[] = {
        {{"/6145"}, 0, false, 15000}, {{"/6145"}, 1, false, 12000}, {{"/6145"}, 2, false, 12000},
        {{"/6146"}, 3, false, 15000}, {{"/6146"}, 4, false, 12000}, {{"/6146"}, 5, false, 12000},
        {{"/6146"}, -1, false, 15000}, {{"/6145"}, -2, false, 15000}, {{"/6145"}, 1, true, 100},
        {{"/6115"}, 12, false, 2500},  {{"/6125"}, 9, false, 15000},  {{"/6125"}, 9, true, 15000},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Args.join(" ").toStdString() + " entry " + std::to_string(C.Entry));
        TFWGlobal& G = CreateOnDevice(C.Args);
        // The sign is tested first because -1 and -2 are markers and must not be used as a list
        // index.
        G.Config().SetJXModelRegStr(C.Entry >= 0 ? G.Main().JXModelList()[C.Entry] : C.Entry == -1 ? QString() : QString("Zavra 9999"));
        G.Device()->SetCapSwitch(C.Booster ? capCurrentBooster : capIntern);
        EXPECT_DOUBLE_EQ(G.Source().GetMaxSystemACVoltage(), C.Expected);
    }
}

TEST_F(SourceLimits, SystemCurrent)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.MeasSettings().SetMaxCBCurrent(10);
    EXPECT_DOUBLE_EQ(G.Source().GetMaxSystemACCurrent(), 0.3);
    G.SetNominalCapSwitchValue(capCurrentBooster);
    EXPECT_DOUBLE_EQ(G.Source().GetMaxSystemACCurrent(), 10);
    // The booster is still selected, so 15 instead of 10 shows that the external source takes
    // precedence.
    G.SetExternalACSource(true);
    EXPECT_DOUBLE_EQ(G.Source().GetMaxSystemACCurrent(), 15);
}

// Without the booster, the limit picks the lower tap as long as that covers it, boundary included:
// 10000 stays on ts10kV, 12000 needs ts15kV. Requests above 15000 are cut, and an undefined one
// gives a limit of 0. With the booster the request has no influence: both 12000 and 50 end at 100
// on ts200V.
TEST_F(SourceLimits, MaxVoltageSelectsTheTap)
{
    struct TCase {
        const char* Name;
        double Value;
        bool Booster, External;
        double Max;
        TFWTrafoSelection Tap;
        double TapMax;
    } Cases[] = {
        {"low", 9000, false, false, 9000, ts10kV, 10000},
        {"tap boundary", 10000, false, false, 10000, ts10kV, 10000},
        {"high", 12000, false, false, 12000, ts15kV, 15000},
        {"above the source", 20000, false, false, 15000, ts15kV, 15000},
        {"undefined", std::numeric_limits<double>::quiet_NaN(), false, false, 0, ts10kV, 10000},
        {"booster", 12000, true, false, 100, ts200V, 200},
        {"booster low", 50, true, false, 100, ts200V, 200},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.Device()->SetCapSwitch(C.Booster ? capCurrentBooster : capIntern);
        G.Source().SetMaxACVoltage(C.Value);
        EXPECT_DOUBLE_EQ(G.Source().MaxACVoltage(), C.Max);
        EXPECT_EQ(G.Source().GetTrafoSelection(), C.Tap);
        EXPECT_EQ(G.Device()->TrafoSelection(), C.Tap);
        EXPECT_DOUBLE_EQ(G.Source().MaxTrafoACVoltage(), C.TapMax);
    }
    // An external source lifts the limit and leaves the tap alone.
    TFWGlobal& G = CreateOnDevice({"/6145"});
    // Puts the tap at ts10kV first. The 12000 below would move it to ts15kV without the external
    // source, so an unchanged tap is a real result.
    G.Source().SetMaxACVoltage(9000);
    G.SetExternalACSource(true);
    Dev().Log.clear();
    G.Source().SetMaxACVoltage(12000);
    EXPECT_DOUBLE_EQ(G.Source().MaxACVoltage(), 2000000);
    EXPECT_EQ(G.Source().GetTrafoSelection(), ts10kV);
    EXPECT_TRUE(Dev().Log.isEmpty());
}

// The lower of the two limits counts, whichever it is: 20000 ends at 12000 in the table, and after
// the table 8000 ends at the user limit of 7000. Negative and undefined requests become 0.
TEST_F(SourceLimits, SetPointIsLimited)
{
    struct TCase {
        const char* Name;
        double Value;
        double Expected;
    } Cases[] = {
        {"above the user limit", 20000, 12000},
        {"inside", 8000, 8000},
        {"negative", -100, 0},
        {"undefined", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.Source().SetMaxACVoltageValue(12000);
        G.Source().SetUserMaxACVoltage(15000);
        G.Source().SetACVoltage(C.Value, true);
        EXPECT_DOUBLE_EQ(G.Source().RefACVoltage(), C.Expected);
    }
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetMaxACVoltageValue(15000);
    G.Source().SetUserMaxACVoltage(7000);
    G.Source().SetACVoltage(8000, true);
    EXPECT_DOUBLE_EQ(G.Source().RefACVoltage(), 7000);
    // Without adjusting, the set-point stays.
    G.Source().SetACVoltage(100, false);
    EXPECT_DOUBLE_EQ(G.Source().RefACVoltage(), 7000);
}

TEST_F(SourceLimits, CurrentSetPointIsLimitedAndTheLimitedValueIsSent)
{
    TFWGlobal& G = CreateOnDevice({"/6145"}, false); // not in measure mode: the value goes to the source
    G.SetNominalCapSwitchValue(capCurrentBooster);
    G.Source().SetMaxACCurrent(2);
    G.Source().SetACCurrent(5, true);
    EXPECT_DOUBLE_EQ(G.Source().RefACCurrent(), 2);
    EXPECT_EQ(G.Source().oldACRefCurr(), -1.0);
    const uint32_t FS = G.Device()->DACFullScale();
    // The limited 2 A must arrive, which is 1.94 % of full scale (0.97 * 2 / 100); the 5 A asked
    // for would give 4.85 %. The cast drops the fraction, since the amplitude is a whole count.
    EXPECT_EQ(Dev().DACAmplitude(), uint32_t(FS * 0.97 * 2 / 100));
    // In measure mode with the high voltage off the source stays at zero.
    G.SetOpMode(opMeasure);
    G.Source().SetACCurrent(1, true);
    EXPECT_EQ(Dev().DACAmplitude(), 0u);
}

// Input beyond the range ends at the nearest end of it, and undefined input at the value for zero
// output: 0 counts in measure mode, the midpoint 32767 for DC, whose range runs from 0 to 65534.
// The fractions: 7500 of 15000 V is 0.5, 50 of the booster's 100 V times 0.97 is 0.485, and 1 V of
// 5 / (2 * sqrt(2)) = 1.768 V is about 0.566.
TEST_F(SourceLimits, DACMappingStaysInRangeInEveryBranch)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        const char* Name;
        TFWOPMode Mode;
        bool Booster;
        double Frequency;
        double Value;
        double Expected; // in DAC counts; <0: as a fraction -x of full scale
    } Cases[] = {
        {"half the system voltage", opMeasure, false, 50, 7500, -0.5},
        {"above the system voltage", opMeasure, false, 50, 20000, -1.0},
        {"negative", opMeasure, false, 50, -10, 0},
        {"undefined", opMeasure, false, 50, NaN, 0},
        {"booster", opMeasure, true, 50, 50, -0.485},
        {"booster above", opMeasure, true, 50, 500, -1.0},
        {"calibration AC", opCalAC, false, 50, 1.0, -1.0 / (5.0 / (2 * std::sqrt(2.0)))},
        {"calibration AC above", opCalAC, false, 50, 230, -1.0},
        {"calibration DC zero", opCalDC, false, 0, 0, 32767},
        {"calibration DC above", opCalDC, false, 0, 230, 65534},
        {"calibration DC below", opCalDC, false, 0, -230, 0},
        {"calibration DC undefined", opCalDC, false, 0, NaN, 32767},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = CreateOnDevice({"/6145"});
        G.SetOpMode(C.Mode);
        G.SetNominalCapSwitchValue(C.Booster ? capCurrentBooster : capIntern);
        G.Source().SetACSourceFrequencyValue(C.Frequency);
        const double FS = G.Device()->DACFullScale();
        const double Want = C.Expected < 0 ? -C.Expected * FS : C.Expected;
        EXPECT_NEAR(G.Source().GetDACValue(C.Value), Want, 1e-6 * FS);
    }
}

TEST_F(SourceLimits, SimulatedDACValueStaysBelowTheADCFullScale)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.SetNominalCapSwitchValue(capIntern);
    WorkingRecordOf(G)->Values.Frequency = 50;
    const double FS = G.ADCFullScale();
    for (double U : {0.0, 10.0, 1e4, 1e9, -1e4}) {
        const double d = G.Source().GetDACValue(U);
        EXPECT_GE(d, 0) << U;
        EXPECT_LE(d, FS - 1) << U;
    }
    // Without this line a mapping that returned 0 for everything would pass the loop above.
    EXPECT_GT(G.Source().GetDACValue(10), 0);
    G.Source().SetRegulationModeValue(rmCurrent);
    EXPECT_LE(G.Source().GetDACValue(1e6), FS - 1);
    // A current set-point in simulation never commands more than the DAC full scale.
    G.Source().SetMaxACCurrent(1e6);
    G.Source().SetACCurrent(1e5, false);
    EXPECT_LE(G.Device()->DACAmplitude(), G.Device()->DACFullScale());
}

TEST_F(SourceLimits, SourceFrequency)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    ASSERT_DOUBLE_EQ(G.Source().ACSourceFrequency(), 50);
    Dev().SetDACAmplitude(1000);
    Dev().Log.clear();
    // These three are refused rather than clamped: the frequency stays at 50 and nothing is sent.
    G.Source().SetACSourceFrequency(4);
    G.Source().SetACSourceFrequency(1001);
    G.Source().SetACSourceFrequency(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(G.Source().ACSourceFrequency(), 50);
    EXPECT_TRUE(Dev().Log.isEmpty());
    // A small move keeps the amplitude.
    G.Source().SetACSourceFrequency(53);
    EXPECT_EQ(Dev().Log, QStringList({"FREQ 53"}));
    // A big one sets it to zero first.
    Dev().Log.clear();
    // The step is 7 from the 53 set above, against 3 before. The zero has to precede the new
    // frequency, so the order in the log matters.
    G.Source().SetACSourceFrequency(60);
    EXPECT_EQ(Dev().Log, QStringList({"DAC 0", "FREQ 60"}));
}

// A shift needs a noise frequency, automatic detection, and a source frequency closer to the mains
// than the minimum distance. The result is then mains plus distance, 50.02 + 2 = 52.02, for both
// 50 and 51. 55 is already 4.98 away and stays.
TEST_F(SourceLimits, FrequencyKeepsItsDistanceFromTheMainsWithNoise)
{
    struct TCase {
        double Noise, Source;
        bool Auto;
        double Expected;
    } Cases[] = {
        {50, 50, true, 52.02}, {50, 55, true, 55}, {0, 50, true, 50}, {50, 50, false, 50}, {50, 51, true, 52.02},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Source);
        TFWGlobal& G = CreateOnDevice({"/6145"});
        WorkingRecordOf(G)->Values.NoiseFreq[0] = C.Noise;
        WorkingRecordOf(G)->Values.MainsFrequency = 50.02;
        G.Main().SetMinDeltaFreq(2);
        G.Cycle().SetAutoDetectNoiseReduction(C.Auto);
        G.Source().SetACSourceFrequencyValue(C.Source);
        EXPECT_NEAR(G.Source().GetDACFrequency(), C.Expected, 1e-9);
    }
    // With noise present, the source gets the shifted frequency.
    TFWGlobal& G = CreateOnDevice({"/6145"});
    WorkingRecordOf(G)->Values.NoiseFreq[0] = 50;
    WorkingRecordOf(G)->Values.MainsFrequency = 50.02;
    G.Main().SetMinDeltaFreq(2);
    // The table reads the computed value; this call has to carry the shift through to the device.
    // Automatic detection is not set here, so the block relies on the state CreateOnDevice leaves.
    G.Source().SetACSourceFrequency(51);
    EXPECT_NEAR(G.Device()->DACFrequency(), 52.02, 1e-9);
}

TEST_F(SourceLimits, DirectFrequencyReducesTheAmplitudeFirst)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    Dev().SetDACFrequency(50);
    Dev().SetDACAmplitude(1000);
    Dev().Log.clear();
    G.Source().SetACFrequencyDirect(50, true); // unchanged: nothing
    EXPECT_TRUE(Dev().Log.isEmpty());
    // A move of 2 cuts the amplitude from 1000 to 600, so to 60 %, before the frequency is sent.
    G.Source().SetACFrequencyDirect(52, true);
    EXPECT_EQ(Dev().Log, QStringList({"DAC 600", "FREQ 52"}));
}

// Several codes share one type, such as 6106 and 6107, or 6145 and 6146. Code 0 still sends
// itNone, whereas 6200 must send nothing at all.
TEST_F(SourceLimits, InstrumentTypeOfTheModelCode)
{
    struct TCase {
        uint16_t Code;
        int Type; // -1: nothing sent
    } Cases[] = {{0, itNone},     {6085, it6085},  {6105, it6105}, {6106, it6105a}, {6107, it6105a},
                 {6115, it6115},  {6125, it6125},  {6126, it6125}, {6145, it6145},  {6146, it6145},
                 {6200, -1}};
    TFWGlobal& G = CreateOnDevice({"/6145"});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Code);
        // One instrument serves all rows here, so without this the TYPE of the previous row would
        // still be in the log.
        Dev().Log.clear();
        G.Config().SetJXModelValue(C.Code);
        G.SetHWModel();
        EXPECT_EQ(Dev().Log, C.Type < 0 ? QStringList() : QStringList({QString("TYPE %1").arg(C.Type)}));
    }
}

TEST_F(SourceLimits, ConnectionChangeRestartsTheVoltageRegulation)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.SetConnection(cnUSTA);
    // A non-zero mark to watch: the same connection must leave it alone, a different one must
    // reset it to 0.
    G.Source().SetoldACRefVolt(5000);
    G.SetConnection(cnUSTA);
    EXPECT_EQ(G.Source().oldACRefVolt(), 5000);
    G.SetConnection(cnGSTA_B);
    EXPECT_EQ(G.Source().oldACRefVolt(), 0);
    EXPECT_EQ(G.Device()->Connection(), cnGSTA_B);
}

// Enabled and active are separate states. The booster makes the automatic voltage inactive but the
// enabling survives, so going back to capIntern activates it again; once disabled, capIntern
// leaves it inactive. Selecting the booster again keeps rmCurrent, while capIntern returns to
// rmVoltage.
TEST_F(SourceLimits, BoosterSelectsOpenLoopAndKeepsCurrentRegulation)
{
    TFWGlobal& G = CreateOnDevice({"/6145"});
    G.Source().SetAutoVoltageEnabled(true);
    G.SetNominalCapSwitch(capCurrentBooster);
    EXPECT_FALSE(G.Source().IsAutoVoltageActive());
    EXPECT_EQ(G.Source().RegulationMode(), rmVoltage);
    G.Source().SetRegulationModeValue(rmCurrent);
    G.Source().SetMaxACCurrent(15);
    G.SetNominalCapSwitch(capCurrentBooster);
    EXPECT_EQ(G.Source().RegulationMode(), rmCurrent);
    EXPECT_DOUBLE_EQ(G.Source().MaxACCurrent(), G.MeasSet().MaxCBCurrent);
    G.SetNominalCapSwitch(capIntern);
    EXPECT_TRUE(G.Source().IsAutoVoltageActive());
    EXPECT_EQ(G.Source().RegulationMode(), rmVoltage);
    EXPECT_EQ(G.GetCalcSettings().CapSwitch, capIntern);
    G.Source().SetAutoVoltageEnabled(false);
    G.SetNominalCapSwitch(capIntern);
    EXPECT_FALSE(G.Source().IsAutoVoltageActive());
}

} // namespace jx::instrument::test
