// The current-sensor range model and the automatic range on simulated blocks.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <cmath>

#include "instrument/CurrentSensor.h"
#include "instrument/JX61xxDevices.h"
#include "platform/IniFile.h"

namespace jx::instrument::test {

namespace {
// The general test-input table: 7 shunts, 4 gain stages.
std::unique_ptr<TCurrentSensor> MakeTestSensor()
{
    auto S = std::make_unique<TCurrentSensor>("Tst", 7, 4);
    // Shunt times shunt gain rises along the table (0.11, 1, 2, 5, 10, 150, 2200), so a higher
    // index means a more sensitive range. The tests on stepping and searching rely on this order.
    const double Gains[7] = {5, 1, 2, 5, 10, 1, 1};
    const double Shunts[7] = {0.022, 1, 1, 1, 1, 150, 2200};
    const bool Active[7] = {false, false, false, false, false, true, true};
    // Each pair is the hardware range and the shunt gain code. Entries 1 to 4 share range 1, so a
    // list index is not a hardware range: entry 5 is range 2.
    const int Hw[7][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {3, 0}};
    for (int k = 0; k < 7; ++k) {
        S->Shunts[size_t(k)]->SetVal(Active[k], QString("S%1").arg(k), 0, 0, 0, Gains[k], Shunts[k]);
        S->Shunts[size_t(k)]->SetIdx(Hw[k][0], TFWGains(Hw[k][1]));
    }
    const double G[4] = {1, 2, 5, 10};
    for (int l = 0; l < 4; ++l)
        S->Gains[size_t(l)]->SetVal(G[l], 1);
    // This is derived from the entries and therefore comes after they are filled.
    S->UpdateHighestPassiveShuntIdx();
    return S;
}
} // namespace

TEST(CurrentSensor, CurrentOfAnADCValueFollowsShuntAndGain)
{
    auto S = MakeTestSensor();
    // 2.5 V at full scale; shunt 1 Ohm, shunt gain 1, stage gain 1: full scale is 2.5 A.
    EXPECT_NEAR(S->CalcCurrent(1, 0, 8388608), 2.5, 1e-12);
    // Gain stage 3 multiplies by 10, so the same count stands for a tenth of the current.
    EXPECT_NEAR(S->CalcCurrent(1, 3, 8388608), 0.25, 1e-12);
    // A negative count gives a positive current: the result is a magnitude.
    EXPECT_NEAR(S->CalcCurrent(6, 0, -8388608), 2.5 / 2200, 1e-15);
    // Entries 2 to 4 are not active either, yet the answer is 1, the first entry of the group on
    // hardware range 1.
    EXPECT_EQ(S->HighestPassiveShuntIdx(), 1);
}

TEST(CurrentSensor, FindRangeTakesTheLeastSensitiveRangeThenOneStageMore)
{
    // Full scale is 2.5 V / (shunt * shunt gain * stage gain). For 0.05 A the expected entry 2
    // with stage 3 gives 2.5 / (1 * 2 * 10) = 0.125 A, so the peak uses 40 % of it.
    auto S = MakeTestSensor();
    const struct {
        double I;
        int Shunt, Gain;
        bool Result;
    } Cases[] = {
        {S->LowLimit(0, 0), 0, 1, true}, // exactly at a lower limit: inside, then one stage more
        {10.0, 0, 1, true},
        {0.05, 2, 3, true},
        {1e-9, 6, 3, true},                    // below every range: highest sensitivity
    };
    for (const auto& C : Cases) {
        // The same starting point for each case keeps the result independent of the case before;
        // the return value tells that a range was found.
        S->SetToLowestSensitivity();
        // The second argument is the effective value of a sine whose peak is the first.
        EXPECT_EQ(S->FindRange(C.I, C.I / std::sqrt(2.0)), C.Result) << C.I;
        EXPECT_EQ(S->ShuntIdx(), C.Shunt) << C.I;
        EXPECT_EQ(S->GainIdx(), C.Gain) << C.I;
    }
    // An entry in the middle of the table, so that a move in either direction would be noticed.
    S->SetShuntIdx(3);
    EXPECT_FALSE(S->FindRange(1e6, 1e6)); // above every range: no change
    EXPECT_EQ(S->ShuntIdx(), 3);
}

TEST(CurrentSensor, ADCFindRangeBelow4000CountsGoesOneShuntLower)
{
    auto A = MakeTestSensor();
    auto B = MakeTestSensor();
    A->SetShuntIdx(5);
    B->SetShuntIdx(5);
    // 3999 counts on shunt 5 are about 7.9e-6 A. A searches by that current, B by the raw count,
    // both starting from shunt 5.
    A->FindRange(A->CalcCurrent(5, 0, 3999), 0);
    B->ADCFindRange(3999, 0);
    // B ends one shunt below A's result, except when A reached the most sensitive range of all (6,
    // 3); then B stays on shunt 6 as well.
    EXPECT_EQ(B->ShuntIdx(), A->ShuntIdx() == 6 && A->GainIdx() == 3 ? 6 : A->ShuntIdx() - 1);
}

TEST(CurrentSensor, PowerLimits)
{
    auto S = MakeTestSensor();
    S->Shunts[2]->MaxPower = 1;
    // On 1 Ohm these currents make 0.85 W and 1.05 W, that is 85 % and 105 % of the limit.
    const double I085 = std::sqrt(0.85 / 1), I105 = std::sqrt(1.05 / 1);
    S->SetShuntIdx(1); // no power limit on the selected shunt
    // The limit has a hysteresis: 85 % is already too much for entering the shunt but still
    // allowed while it is selected. Without the gap the range could swing back and forth near the
    // limit.
    EXPECT_TRUE(S->IsOverPower(2, I085));
    EXPECT_TRUE(S->IsOverPower(2, I105));
    S->SetShuntIdx(2); // inside the limited shunt
    EXPECT_FALSE(S->IsOverPower(2, I085));
    EXPECT_TRUE(S->IsOverPower(2, I105));
    EXPECT_FALSE(S->IsOverPower(3, 100)); // no limit
}

TEST(CurrentSensor, SensitivitySteps)
{
    auto S = MakeTestSensor();
    S->SetShuntIdx(1);
    S->SetGainIdx(3);
    // Past the last gain stage the step goes on to the next shunt at stage 0, and the step back
    // returns to exactly (1, 3).
    EXPECT_TRUE(S->DoIncSensitivity());
    EXPECT_EQ(S->ShuntIdx(), 2);
    EXPECT_EQ(S->GainIdx(), 0);
    EXPECT_TRUE(S->DoDecSensitivity());
    EXPECT_EQ(S->ShuntIdx(), 1);
    EXPECT_EQ(S->GainIdx(), 3);
    S->SetToLowestSensitivity();
    EXPECT_FALSE(S->DoDecSensitivity());
    EXPECT_FALSE(S->DoLowerShunt());
    S->SetToHighestSensitivity();
    EXPECT_FALSE(S->DoIncSensitivity());
    // Indexes outside the table are refused and leave the selection as it was, which the last
    // check confirms.
    EXPECT_FALSE(S->SetShuntIdx(7));
    EXPECT_FALSE(S->SetGainIdx(-1));
    EXPECT_EQ(S->ShuntIdx(), 6);
}

TEST(CurrentSensor, ReadingBackHardwareRangesKeepsTheShuntGain)
{
    auto S = MakeTestSensor();
    // Shunts 1..4 share hardware range 1 and differ by their shunt gain.
    S->SetShuntIdx(3);
    // The arguments are hardware range, stage gain and shunt gain. Range 1 with shunt gain 2 is
    // entry 3, already selected, so false means that nothing changed.
    EXPECT_FALSE(S->SetWithHWRanges(1, 0, 2));
    EXPECT_EQ(S->ShuntIdx(), 3);
    EXPECT_FALSE(S->SetWithHWRanges(1, 0)); // shunt gain unknown: the matching selection stays
    EXPECT_EQ(S->ShuntIdx(), 3);
    EXPECT_TRUE(S->SetWithHWRanges(1, 0, 3));
    EXPECT_EQ(S->ShuntIdx(), 4);
    EXPECT_TRUE(S->SetWithHWRanges(2, 0, 0));
    EXPECT_EQ(S->ShuntIdx(), 5);
}

TEST(CurrentSensor, LoadingAShorterSectionShortensTheShuntList)
{
    jx::testsupport::TTempDir Tmp;
    const QString File = Tmp.File("s.cfg");
    {
        // The inner scope ends the writing object before the file is opened again for loading.
        jx::platform::TMemIniFile Ini(File);
        MakeTestSensor()->StoreSettings(Ini, "TestSensor");
        // Loading ends at the first missing name, so the keys of entries 3 to 6, still in the
        // file, are not read and two shunts remain.
        Ini.DeleteKey("TestSensor", "Shunt[2].Name");
        Ini.WriteString("TestSensor", "Shunt[1].Name", "1 Ohm O");
        ASSERT_TRUE(Ini.UpdateFile());
    }
    auto S = MakeTestSensor();
    jx::platform::TMemIniFile Ini(File);
    S->LoadSettings(Ini, "TestSensor");
    EXPECT_EQ(S->Shunts.size(), 2u);
    EXPECT_EQ(S->Gains.size(), 4u);
    // Both capital O letters of the stored name come back as the Ohm sign, even the one that
    // begins a word.
    EXPECT_EQ(S->Shunts[1]->Name, QString("1 \u03A9hm \u03A9"));
    // A section without shunt keys leaves everything but the levels.
    jx::platform::TMemIniFile Empty(Tmp.File("none.cfg"));
    // This file is never written; the section exists only in memory. The count of 2 comes from the
    // load before, so a missing list does not bring back the seven defaults.
    Empty.WriteFloat("TestSensor", "AutoRangeLevelHigh", 0.8);
    S->LoadSettings(Empty, "TestSensor");
    EXPECT_EQ(S->Shunts.size(), 2u);
    EXPECT_EQ(S->AutoRangeLevelHigh, 0.8);
}

class AutoRange : public TInstrumentFixture {};

TEST_F(AutoRange, RangesSettleSoThatThePeaksAreUsable)
{
    struct TCase {
        double C, U;
    } Cases[] = {{1e-9, 10000}, {1e-7, 10000}, {1e-10, 1000}, {2e-6, 200}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.C);
        TFWGlobal& G = Create({"/SIM"});
        G.Sim().SetCapacitance(C.C);
        G.Source().SetACVoltage(C.U, true);
        G.SetHVOn();
        // The range moves step by step with skipped blocks in between, so many ticks are needed
        // before the values are judged.
        Tick(60);
        const auto v = ReaderRecordOf(G)->GetValues();
        const double FS = G.ADCFullScale();
        EXPECT_LE(v.TestADCMax, 0.9 * FS);
        EXPECT_LE(v.RefADCMax, 0.9 * FS);
        // A peak below a quarter of full scale is accepted only where the sensor has no higher
        // gain or sensitivity left to go to.
        EXPECT_TRUE(v.TestADCMax >= 0.25 * FS || G.Test()->IsHighestSensitivity() || G.Test()->IsHighestGain());
        EXPECT_NEAR(v.TestCapPar, C.C, C.C * 1e-3);
        // The unit holds the hardware range, so it is compared with the entry's ShuntIdx and not
        // with the sensor's list index.
        EXPECT_EQ(G.Device()->RangeDUT(), G.Test()->ActShuntRec().ShuntIdx);
        EXPECT_EQ(int(G.Device()->GainDUT()), G.Test()->GainIdx());
    }
}

TEST_F(AutoRange, TheCallAfterAChangeOnlySkips)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Sim().SetCapacitance(1e-7);
    G.Source().SetACVoltage(10000, true);
    G.SetHVOn();
    Tick(1);
    // -1 is the count a sent range change leaves behind. The next call only raises it to 0 and
    // returns true without touching the ranges.
    G.SetRangeSkipCount(-1);
    const int Shunt = G.Test()->ShuntIdx(), Gain = G.Test()->GainIdx();
    EXPECT_TRUE(G.DoAutoRange());
    EXPECT_EQ(G.Test()->ShuntIdx(), Shunt);
    EXPECT_EQ(G.Test()->GainIdx(), Gain);
    EXPECT_EQ(G.Range().RangeSkipCount(), 0);
}

TEST_F(AutoRange, ClippedTestPeakGoesOneShuntLowerWithoutSearch)
{
    TFWGlobal& G = Create({"/SIM"});
    G.SetNoSignalCx(false);
    G.Test()->SetShuntIdx(5);
    G.Test()->SetGainIdx(2);
    G.Ref()->SetShuntIdx(0);
    G.SetEnableAutoRangeValue(true);
    {
        // The record is written under its lock, and the braces release it before the ranging runs.
        std::lock_guard<jx::signal::TJXResultsExt> L(*WorkingRecordOf(G));
        auto& v = WorkingRecordOf(G)->Values;
        // The test input is at full scale on both sides while the reference stays at half, so only
        // the test range has a reason to step down.
        v.TestADCMax = G.ADCFullScale();
        v.TestADCMin = -G.ADCFullScale();
        v.RefADCMax = 0.5 * G.ADCFullScale();
        v.RefADCMin = -0.5 * G.ADCFullScale();
        v.URefSensorEff1st = 0.5;
        v.UTestSensorEff1st = 1.0;
    }
    G.SetNoSignalCnValue(false);
    G.DoAutoRange();
    // From (5, 2) the step leads to the next lower shunt at the lowest gain, since a clipped peak
    // does not tell how large the current really is.
    EXPECT_EQ(G.Test()->ShuntIdx(), 4);
    EXPECT_EQ(G.Test()->GainIdx(), 0);
}

TEST_F(AutoRange, ZavraReferenceIsFedWhileTheHighVoltageIsOn)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    G.Sim().SetCapacitance(1e-9);
    G.Source().SetACVoltage(8000, true);
    Tick(5);
    EXPECT_TRUE(G.Range().NoSignalCn());
    G.SetHVOn();
    // The amplitude has to be set by switching on itself, before any block has been processed.
    EXPECT_NE(G.Device()->DACAmplitude(), 0u);
    Tick(60);
    EXPECT_FALSE(G.Range().NoSignalCn());
    QString Text;
    const double Cx = Served(jx::signal::rlTestCapPar, &Text);
    EXPECT_NEAR(Cx, 1e-9, 1e-12) << Text.toStdString() << " " << G.Test()->ShuntIdx() << " " << G.Test()->GainIdx() << " " << G.Range().RangeSkipCount();
    G.SetHVOff();
    Tick(3);
    EXPECT_TRUE(G.Range().NoSignalCn());
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

TEST_F(AutoRange, SentRangesKeepTheChosenGainStage)
{
    TFWGlobal& G = Create({"/SIM"});
    // The unit starts with a different range and gain than the sensor chooses below, so both have
    // to be sent.
    G.Device()->SetShuntDUT(1, gnGain10, gnGain10);
    G.Test()->SetShuntIdx(5);
    G.Test()->SetGainIdx(1);
    EXPECT_TRUE(G.SetHWRanges());
    EXPECT_EQ(G.Device()->RangeDUT(), 2);
    EXPECT_EQ(G.Device()->GainDUT(), gnGain2);
    // The sensor's choice has to survive the sending; the gain of 10 the unit held before must not
    // be copied back into it.
    EXPECT_EQ(G.Test()->GainIdx(), 1);
    EXPECT_TRUE(G.Device()->IsRanging());
    EXPECT_FALSE(G.SetHWRanges()); // nothing left to send
}

} // namespace jx::instrument::test
