// What the pages do to the cycle's results records: each operation changes the record under
// its lock, the readers get copies; the temperature unit reaches every record.
#include "tests/instrument/InstrumentFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "instrument/MixedFreq.h"

#include <cmath>
#include <future>
#include <thread>

namespace jx::instrument::test {

using namespace jx::signal;

class RecordOperations : public TInstrumentFixture {};

TEST_F(RecordOperations, TemperatureUnitReachesEveryRecord)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Records().SetTemperatureUnit(QString::fromUtf16(u"\u00b0F"));
    for (TJXResultsExt* R : {WorkingRecordOf(G), ReaderRecordOf(G), MixedRecordOf(G)})
        EXPECT_EQ(R->TemperatureUnit, QString::fromUtf16(u"\u00b0F"));
    EXPECT_EQ(G.Records().TemperatureUnit(), QString::fromUtf16(u"\u00b0F"));
    EXPECT_EQ(G.Records().ReaderTemperatureUnit(), QString::fromUtf16(u"\u00b0F"));
}

// The unit switch converts the working record's temperatures once, and only on a change.
TEST_F(RecordOperations, UnitSwitchConvertsTheTemperaturesOnAChangeOnly)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Records().SetTemperatureUnit(QString::fromUtf16(u"\u00b0C"));
    G.Records().SetClimate(20.0, 25.0, 60.0);
    struct TStep {
        bool ToCelsius;
        double Insulation, Ambient;
        const char16_t* Unit;
    };
    const TStep Steps[] = {
        {false, 68, 77, u"\u00b0F"}, // Celsius to Fahrenheit
        {false, 68, 77, u"\u00b0F"}, // already Fahrenheit: nothing converted again
        {true, 20, 25, u"\u00b0C"},  // back
        {true, 20, 25, u"\u00b0C"},
    };
    for (const TStep& S : Steps) {
        G.Records().ChangeTemperatureUnit(S.ToCelsius);
        const RJXgDResults V = G.Records().WorkingValues();
        EXPECT_NEAR(V.InsulationTemperature, S.Insulation, 1e-9) << S.ToCelsius;
        EXPECT_NEAR(V.AmbientTemperature, S.Ambient, 1e-9) << S.ToCelsius;
        EXPECT_DOUBLE_EQ(V.RelativeHumidity, 60);
        EXPECT_EQ(G.Records().ReaderTemperatureUnit(), QString::fromUtf16(S.Unit));
    }
}

TEST_F(RecordOperations, ClimateLeavesTheValuesNotGiven)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Records().SetClimate(20.0, 25.0, 60.0);
    G.Records().SetClimate(std::nullopt, 30.0, std::nullopt);
    const RJXgDResults V = G.Records().WorkingValues();
    EXPECT_DOUBLE_EQ(V.InsulationTemperature, 20);
    EXPECT_DOUBLE_EQ(V.AmbientTemperature, 30);
    EXPECT_DOUBLE_EQ(V.RelativeHumidity, 60);
}

TEST_F(RecordOperations, CableLengthsOfOneCapacitorAndOfTheInputs)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Records().SetCableLengths(capExtern, 12, 30);
    G.Records().SetCnCableLength(capIntern, 2);
    TResultsRecords::TCableLengths L = G.Records().CableLengths();
    EXPECT_DOUBLE_EQ(L.CnLen[capExtern], 12);
    EXPECT_DOUBLE_EQ(L.CnLen[capIntern], 2);
    EXPECT_DOUBLE_EQ(L.CxLen, 30);
    G.Records().ApplyTestCableLength();
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(WorkingRecordOf(G)->CableParams[i].Len, 30) << i;
}

// A write waits for the cycle's block: the operation takes the working record's lock, so the
// value it stores is never overwritten by a block that was half-way through.
TEST_F(RecordOperations, OperationsWaitForTheCycleHoldingTheRecord)
{
    TFWGlobal& G = Create({"/SIM"});
    TJXResultsExt& R = *WorkingRecordOf(G);
    std::promise<void> Locked;
    std::thread Cycle([&] {
        std::lock_guard<TJXResultsExt> L(R);
        Locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        R.Values.TemperatureCorrection = 0.5; // the block's value, written late
    });
    Locked.get_future().wait();
    G.Records().SetTemperatureCorrection(1.25);
    Cycle.join();
    EXPECT_DOUBLE_EQ(G.Records().TemperatureCorrection(), 1.25);
}

TEST_F(RecordOperations, AveragingSetupOfTheConnectionFamilyAndOfTheMixedRecord)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    TResultsRecords::TAveragingSetup S = G.Records().AveragingSetup(false);
    S.Deep = 0; // at least one value
    S.ClearRange = 0.01;
    S.Cable[4].CapCoating = 7;
    S.Cable[4].Len = 99; // the lengths are the setup page's, not taken here
    S.EnableAveraging = false;
    G.Records().SetAveragingSetup(false, S);
    const TResultsRecords::TAveragingSetup B = G.Records().AveragingSetup(false);
    EXPECT_EQ(B.Deep, 1);
    EXPECT_DOUBLE_EQ(B.ClearRange, 0.01);
    EXPECT_DOUBLE_EQ(B.Cable[4].CapCoating, 7);
    EXPECT_NE(B.Cable[4].Len, 99);
    EXPECT_FALSE(B.EnableAveraging);
    if (MixedRecordOf(G)->AvgPhiSensor) {
        TResultsRecords::TAveragingSetup M = G.Records().AveragingSetup(true);
        M.Deep = 33;
        G.Records().SetAveragingSetup(true, M);
        EXPECT_EQ(MixedRecordOf(G)->AvgPhiSensor->NrOfData, 33);
        EXPECT_EQ(G.Records().AveragingSetup(false).Deep, 1) << "the family's average stays";
    }
}

// The temperature correction is the operator's setting: the extended averaging's finished sweep,
// whose results become the working record's and the mixed-frequency record's values, keeps it in
// both, and the values at 20 °C stay numbers.
TEST_F(RecordOperations, TemperatureCorrectionSurvivesTheSweepsResult)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    TExtCalcSweep Sweep;
    Sweep.LogFileName = Tmp.File("extcalc.log");
    G.Main().SetFrequencyVariation(true);
    G.SetHVOnState(true);
    G.Cycle().SetExtCalc(&Sweep);
    G.Sim().SetCapacitance(1e-9);
    G.Sim().SetPhi(0.002);
    G.Source().SetACSourceFrequency(52);
    G.Source().SetACVoltage(1000, true);
    G.SetHVOn();
    G.Records().SetTemperatureCorrection(1.25);
    Sweep.SetSweepTable({0});
    G.SetEnableExtAveraging(true);
    Tick(20);
    for (int Blocks = 0; !Sweep.Ready() && Blocks < 200; ++Blocks) {
        Tick(1);
        G.Processing().CalcMixedData();
        // Before the sweep has a result the mixed-frequency record has none, but the factor.
        EXPECT_DOUBLE_EQ(MixedRecordOf(G)->GetValues().TemperatureCorrection, 1.25);
    }
    ASSERT_TRUE(Sweep.Ready());
    Tick(1);
    G.Processing().CalcMixedData();
    EXPECT_DOUBLE_EQ(G.Records().TemperatureCorrection(), 1.25);
    EXPECT_DOUBLE_EQ(MixedRecordOf(G)->GetValues().TemperatureCorrection, 1.25);
    const double Tg20 = Served(rlTgDeltaAt20PC);
    EXPECT_TRUE(std::isfinite(Tg20));
    EXPECT_NEAR(Tg20, MixedRecordOf(G)->GetValues().TgDelta / 1.25 * 100, 1e-9);
}

} // namespace jx::instrument::test
