#include "signal/JXResultsExt.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <QFile>

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "signal/MeasValues.h"
#include "tests/signal/JXResultsTestHost.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;
using jx::signal::test::TTestResultsHost;

namespace {

class JXResultsExt : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host.Folder = Dir.Path();
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        Host.WritePassThroughMatrices();
    }
    void WriteConfig(const QByteArray& AText)
    {
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(AText);
    }
    jx::testsupport::TTempDir Dir;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UseUi{Ui};
    TTestResultsHost Host;
};

} // namespace

TEST(MeasValues, OrdinalsOthersRelyOn)
{
    const struct {
        TMeasValues Kind;
        int Ordinal;
    } Cases[] = {{rlTgDelta, 0},        {rlFrequency, 2},     {rlUEff, 13},         {rlIEffRef, 14},
                 {rlIEffTest, 15},      {rlTestCapPar, 17},   {rlTestResPar, 18},   {rlPowerFactor, 19},
                 {rlApparentPower, 21}, {rlActivePower, 22},  {rlReactivePower, 23}, {rlTgDeltaAt20, 24},
                 {rlPowerFactAt20, 25}, {rlTestIndPar, 28},   {rlNoiseFreq, 29},    {rlConnection, 34},
                 {rlZx, 78},            {rlYx, 79},           {rlPwrAt2_5kV, 94},   {rlPwrAt10kV, 95},
                 {rlNrOfValids, 116},   {rlFormula, 117},     {rlIndex, 118},       {rlDefault, 119}};
    for (const auto& C : Cases)
        EXPECT_EQ(int(C.Kind), C.Ordinal);
    EXPECT_EQ(MeasValuesCount, 120);
    EXPECT_EQ(sizeof(TMeasValues), 1u);
    EXPECT_EQ(int(cnGSTgA_B), 6);
    EXPECT_TRUE(IsGSTConnection(cnGSTA_B));
    EXPECT_FALSE(IsGSTConnection(cnUSTA_B));
    TConnectionSet S{cnUSTA, cnGSTgB};
    EXPECT_TRUE(S.Contains(cnGSTgB));
    EXPECT_FALSE(S.Contains(cnUSTB));
}

TEST_F(JXResultsExt, CreateSetsDefaults)
{
    TJXResultsExt R(&Host);
    EXPECT_EQ(Ui.QuestionCount(), 0);
    EXPECT_EQ(Host.TerminateRequests, 0);
    EXPECT_FALSE(R.IIRMatrix.empty());
    EXPECT_FALSE(R.IIRResample.empty());
    const struct {
        const char* Name;
        TRunningAverage* Avg;
        int Depth;
        double Clear, MinStdDev, MinAcc;
    } Avgs[] = {
        {"AvgUEff", R.AvgUEff.get(), 50, 10.0, 5.0, 0.2},
        {"AvgIRefEff", R.AvgIRefEff.get(), 50, 5e-06, 0.05, 0.2},
        {"AvgITestEff", R.AvgITestEff.get(), 50, 5e-06, 0.05, 0.2},
        {"AvgIndVal", R.AvgIndVal.get(), 100, 0.003, 0.05, 0.2},
        {"AvgFreq", R.AvgFreq.get(), 100, 5.0, 5.0, 0.2},
        {"AvgTg", R.AvgTg.get(), 10, 0, 8e-05, 0.2},
        {"AvgPhiSensor", R.AvgPhiSensor.get(), 10, 0, 8e-05, 0.2},
        {"AvgMixedUEffTest", R.AvgMixedUEffTest.get(), 10, 0, 8e-05, 0.2},
    };
    for (const auto& A : Avgs) {
        EXPECT_EQ(A.Avg->NrOfAverage(), A.Depth) << A.Name;
        EXPECT_DOUBLE_EQ(A.Avg->ClearRange, A.Clear) << A.Name;
        EXPECT_DOUBLE_EQ(A.Avg->MinStdDev, A.MinStdDev) << A.Name;
        EXPECT_DOUBLE_EQ(A.Avg->MinAccCount, A.MinAcc) << A.Name;
    }
    EXPECT_EQ(R.MinMaxPhiSensor->GetSize(), 100);
    EXPECT_DOUBLE_EQ(R.Values.FrequencyCorrection, 1.0);
    EXPECT_DOUBLE_EQ(R.Values.TemperatureCorrection, 1.0);
    EXPECT_DOUBLE_EQ(R.Values.AmbientTemperature, 20.0);
    EXPECT_DOUBLE_EQ(R.Values.RelativeHumidity, 50.0);
    EXPECT_EQ(R.TemperatureUnit, QStringLiteral("°C"));
    EXPECT_EQ(R.MixedFilterMode, mfIIR);
    EXPECT_DOUBLE_EQ(double(R.CableCnLen[capExtern]), 20.0);
    EXPECT_DOUBLE_EQ(double(R.CableCnLen[capCurrentBooster]), 2.0);
    EXPECT_DOUBLE_EQ(double(R.CapPCB[1]), 1.04e-09);
    for (int i = 0; i <= ciCnExt; ++i)
        EXPECT_DOUBLE_EQ(R.CableParams[i].Len, i);
    EXPECT_EQ(R.AvgDeep[2], 200);
    EXPECT_DOUBLE_EQ(R.AvgClearRange[2], 0.5);
    EXPECT_TRUE(R.EnableAveraging);
    EXPECT_EQ(R.ContData->UData->NrOfValues, 0);
    EXPECT_EQ(R.AmpCurrData->UData, nullptr);
}

TEST_F(JXResultsExt, MissingMatrixFileIsReported)
{
    QFile::remove(Dir.File("IIR600.PRN"));
    TJXResultsExt R(&Host);
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text,
              QStringLiteral("\"JX 6105\" can not start \r\nFollowing file is missing: \"IIR600.PRN\""));
    EXPECT_EQ(Host.TerminateRequests, 1);
    EXPECT_FALSE(R.IIRMatrix.empty()); // creation went on
}

TEST_F(JXResultsExt, SetValuesTouchesOnlyItsGroup)
{
    TJXResultsExt R(&Host);
    R.Values.Phi = 0.25;
    R.Values.URefRe = 3;
    R.Values.Lamda.TgDelta = 0.125;
    R.Values.Valid = true;
    R.Values.RatioErrorPC = 7;
    R.SetValues(1.5);
    for (double V : {R.Values.Frequency, R.Values.TgDelta, R.Values.RefADCMax, R.Values.TestADCEff,
                     R.Values.UEff, R.Values.DSensorFreq, R.Values.UTestSensorDC, R.Values.ApparentPower,
                     double(R.Values.MainsFrequency), double(R.Values.UTestIm)})
        EXPECT_DOUBLE_EQ(V, 1.5);
    EXPECT_DOUBLE_EQ(R.Values.Phi, 0.25);
    EXPECT_DOUBLE_EQ(double(R.Values.URefRe), 3);
    EXPECT_DOUBLE_EQ(R.Values.Lamda.TgDelta, 0.125);
    EXPECT_TRUE(R.Values.Valid);
    EXPECT_DOUBLE_EQ(R.Values.RatioErrorPC, 7);
    EXPECT_DOUBLE_EQ(R.Values.AmbientTemperature, 20.0);
}

TEST_F(JXResultsExt, AverageGroupFollowsConnection)
{
    TJXResultsExt R(&Host);
    R.AvgDeep[0] = 11;
    R.AvgDeep[1] = 22;
    R.AvgDeep[2] = 33;
    R.AvgClearRange[1] = 0.25;
    const struct {
        TConnection Conn;
        bool Extended;
        int Depth;
    } Cases[] = {{cnUSTA_B, false, 11}, {cnGSTgA, false, 22}, {cnGSTA_B, false, 22}, {cnUSTA, true, 33},
                 {cnGSTgB, true, 33}};
    for (const auto& C : Cases) {
        Host.Connection = C.Conn;
        R.SetAverageParams(C.Extended);
        EXPECT_EQ(R.AvgTg->NrOfAverage(), C.Depth);
        EXPECT_EQ(R.AvgPhiSensor1->NrOfAverage(), C.Depth);
        EXPECT_EQ(R.MinMaxPhiSensor->GetSize(), C.Depth);
    }
    Host.Connection = cnGSTgA;
    R.SetAverageParams(false);
    EXPECT_DOUBLE_EQ(R.AvgPhiSensor->ClearRange, 0.25);
    EXPECT_DOUBLE_EQ(double(R.MinMaxPhiSensor->ClearRange()), 0.25);
}

TEST_F(JXResultsExt, DisabledAveragingPassesThroughExceptTanDelta)
{
    TJXResultsExt R(&Host);
    R.EnableAveraging = false;
    R.SetAverageParams(false);
    for (TRunningAverage* A : {R.AvgUEff.get(), R.AvgIRefEff.get(), R.AvgFreq.get(), R.AvgPhiSensor.get(),
                               R.AvgMixedUEffTest.get(), R.AvgMixedPhiSensor1.get()}) {
        A->AddVal(1.0);
        EXPECT_DOUBLE_EQ(double(A->AddVal(3.0)), 3.0);
    }
    EXPECT_DOUBLE_EQ(double(R.MinMaxPhiSensor->AddPhiVal(0.7)), 0.7);
    R.AvgTg->MinStdDev = 10;
    R.AvgTg->ClearRange = 10;
    R.AvgTg->AddVal(1.0);
    EXPECT_DOUBLE_EQ(double(R.AvgTg->AddVal(3.0)), 2.0);
}

TEST_F(JXResultsExt, ResetAverageRestartsPhaseAverages)
{
    TJXResultsExt R(&Host);
    R.AvgPhiSensor->ClearRange = 1;
    R.AvgPhiSensor->MinStdDev = 1;
    R.AvgPhiSensor->AddVal(0.1);
    R.AvgPhiSensor->AddVal(0.3);
    R.FMixedPhiSensSum = 5;
    R.FMixedPhiSensCount = 3;
    R.ResetAverage();
    EXPECT_EQ(R.AvgPhiSensor->Count, 0);
    EXPECT_DOUBLE_EQ(double(R.AvgPhiSensor->MeanVal), 0.2);
    EXPECT_EQ(R.MixedPhiSensCount(), 0);
    EXPECT_DOUBLE_EQ(R.MixedPhiSensSum(), 0);
}

TEST_F(JXResultsExt, ClosedFormHelpers)
{
    TJXResultsExt R(&Host);
    R.Values.TgDelta = 0.75;
    R.Values.AvgTgDelta = 0;
    EXPECT_NEAR(double(R.CalcPowerFact(false)), 0.6, 1e-15);
    EXPECT_DOUBLE_EQ(double(R.CalcPowerFact(true)), 0);
    R.Values.TgDelta = 1e300;
    EXPECT_NEAR(double(R.CalcPowerFact(false)), 1.0, 1e-15);
    R.Values.TgDelta = NAN;
    EXPECT_DOUBLE_EQ(double(R.CalcPowerFact(false)), 0);

    R.Cn = 1e-9;
    R.RParCn = 1e6;
    const double w = 2 * M_PI * 50;
    const TComplexData Zn = R.CalcZn(50);
    const double b = w * 1e-9 * 1e6;
    EXPECT_NEAR(double(Zn.Real()), 1e6 / (1 + b * b), 1e-6);
    EXPECT_NEAR(double(Zn.Imaginary()), -1e6 * b / (1 + b * b), 1e-6);

    EXPECT_TRUE(R.AssignCn(2.5e-10, 1, 2));
    EXPECT_DOUBLE_EQ(double(R.Cn), 2.5e-10);
    EXPECT_DOUBLE_EQ(double(R.NRatio()), 20);
    Host.NLow = 0;
    Host.XLow = 0;
    EXPECT_DOUBLE_EQ(double(R.NRatio()), 0);
    EXPECT_DOUBLE_EQ(double(R.XRatioSoll()), 0);
}

TEST_F(JXResultsExt, SettingsFromConfiguration)
{
    WriteConfig("[Calculation]\r\nCableCnExtLen=12.5\r\nAvgDeep_GST=42\r\nAvgMinDev_EXT=0.25\r\n"
                "[FrmExtCalc]\r\nMixedFilterMode=1\r\n"
                "[Calculation.AvgMixedPhiSensor]\r\nAvgDeep=7\r\nClearRange=0.5\r\n"
                "[ParCaps]\r\nVal_2_3=1e-12\r\nVal_2_5=9\r\n"
                "[CondRes]\r\nVal_6_5=1000\r\n");
    TJXResultsExt R(&Host);
    EXPECT_DOUBLE_EQ(double(R.CableCnLen[capExtern]), 12.5);
    EXPECT_EQ(R.AvgDeep[1], 42);
    EXPECT_DOUBLE_EQ(R.AvgMinStdDev[2], 0.25);
    EXPECT_EQ(R.MixedFilterMode, mfFIR);
    EXPECT_EQ(R.AvgMixedPhiSensor->NrOfAverage(), 7);
    EXPECT_EQ(R.AvgMixedPhiSensor1->NrOfAverage(), 7);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[2][3]), 1e-12);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[2][5]), 9);
    EXPECT_DOUBLE_EQ(double(R.CondResistors[6][5]), 1000);
    // No "CapParams" section: the cable lengths keep their defaults.
    EXPECT_DOUBLE_EQ(R.CableParams[ciInputA].Len, 0);
    EXPECT_DOUBLE_EQ(R.CableParams[ciCnExt].Len, 4);
}

TEST_F(JXResultsExt, OldConfigurationMovesParallelCaps)
{
    WriteConfig("[ParCaps]\r\nVal_1_3=5\r\nVal_1_4=6\r\nVal_1_5=7\r\nVal_1_6=8\r\n");
    Host.SWVersion = QStringLiteral("  ");
    TJXResultsExt R(&Host);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[1][3]), 5);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[1][4]), 5);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[1][5]), 0);
    EXPECT_DOUBLE_EQ(double(R.ParallelCaps[1][6]), 0);
}

TEST_F(JXResultsExt, DamagedSettingsStaySafe)
{
    WriteConfig("[Calculation]\r\nAvgDeep_UST=-50\r\nAvgClearRange_UST=abc\r\n[FrmExtCalc]\r\nMixedFilterMode=9\r\n"
                "[Calculation.AvgMixedUEffTest]\r\nAvgDeep=-3\r\nMeanCheckCount=-1\r\n");
    TJXResultsExt R(&Host);
    EXPECT_EQ(R.MixedFilterMode, mfIIR);
    EXPECT_DOUBLE_EQ(R.AvgClearRange[0], 0.07);
    EXPECT_EQ(R.AvgMixedUEffTest->NrOfAverage(), 0);
    R.SetAverageParams(false); // depth -50 must not break the windows
    EXPECT_EQ(R.AvgTg->NrOfAverage(), 0);
    EXPECT_EQ(R.MinMaxPhiSensor->GetSize(), 0);
    EXPECT_DOUBLE_EQ(double(R.AvgTg->AddVal(0.5)), 0.5);
}

TEST_F(JXResultsExt, StoreAndLoadRoundTrip)
{
    {
        TJXResultsExt R(&Host);
        R.PhiSensorCorrFact = 0.001;
        R.CableCap[1] = 3.3e-10;
        R.AvgDeep[0] = 64;
        R.AvgMinAccCount[1] = 0.3;
        R.MixedFilterMode = mfFIR;
        R.CableParams[ciInpHVGnd] = {7.5, 1.5e-10, 0.006, 0, 0};
        R.ParallelCaps[4][6] = 2e-12;
        R.CondResistors[3][1] = 470;
        R.AvgMixedPhiSensor->ClearRange = 0.125;
        R.StoreSettings();
    }
    const QByteArray Text = [&] {
        QFile F(Host.ConfigFile);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }();
    EXPECT_TRUE(Text.contains("AvgDeep_UST=64"));
    EXPECT_TRUE(Text.contains("MixedClearRange=0.125"));
    EXPECT_TRUE(Text.contains("[CapParams]"));
    EXPECT_TRUE(Text.contains("InpHVGnd.Len=7.5"));
    EXPECT_LT(Text.indexOf("MixedClearRange"), Text.indexOf("[FrmExtCalc]"));
    TJXResultsExt L(&Host);
    EXPECT_DOUBLE_EQ(double(L.PhiSensorCorrFact), 0.001);
    EXPECT_DOUBLE_EQ(double(L.CableCap[1]), 3.3e-10);
    EXPECT_EQ(L.AvgDeep[0], 64);
    EXPECT_DOUBLE_EQ(L.AvgMinAccCount[1], 0.3);
    EXPECT_EQ(L.MixedFilterMode, mfFIR);
    EXPECT_DOUBLE_EQ(L.CableParams[ciInpHVGnd].Len, 7.5);
    EXPECT_DOUBLE_EQ(L.CableParams[ciInpHVGnd].ResCoating, 0.006);
    EXPECT_DOUBLE_EQ(double(L.ParallelCaps[4][6]), 2e-12);
    EXPECT_DOUBLE_EQ(double(L.CondResistors[3][1]), 470);
    EXPECT_DOUBLE_EQ(L.AvgMixedPhiSensor->ClearRange, 0.125);
}

TEST_F(JXResultsExt, AssignCopiesResultsAndSettingsNotObjects)
{
    TJXResultsExt Src(&Host), Dst(&Host);
    Src.Values.TgDelta = 0.0123;
    Src.Values.Frequency = 60;
    Src.TemperatureUnit = QStringLiteral("°F");
    Src.CableParams[2].Len = 9;
    Src.AvgDeep[1] = 5;
    Src.EnableAveraging = false;
    Src.Zx = TComplexData(1, 2);
    Src.Cn = 1e-10;
    Src.SmplsPerPeriodes_N = 8789;
    Src.MixedFilterMode = mfFIR;
    Src.AvgTg->AddVal(4);
    Dst.Assign(Src);
    EXPECT_DOUBLE_EQ(Dst.Values.TgDelta, 0.0123);
    EXPECT_DOUBLE_EQ(Dst.Values.Frequency, 60);
    EXPECT_EQ(Dst.TemperatureUnit, QStringLiteral("°F"));
    EXPECT_DOUBLE_EQ(Dst.CableParams[2].Len, 9);
    EXPECT_EQ(Dst.AvgDeep[1], 5);
    EXPECT_FALSE(Dst.EnableAveraging);
    EXPECT_TRUE(Dst.Zx.Equals(1, 2));
    EXPECT_DOUBLE_EQ(double(Dst.Cn), 1e-10);
    EXPECT_EQ(Dst.SmplsPerPeriodes_N, 8789);
    EXPECT_EQ(Dst.MixedFilterMode, mfFIR);
    EXPECT_EQ(Dst.AvgTg->Count, 0); // each record keeps its own averages
    EXPECT_NE(Dst.AvgTg.get(), Src.AvgTg.get());
    Dst.Assign(Dst); // self-assignment is harmless
}

TEST_F(JXResultsExt, ReaderCopyIsConsistentAcrossThreads)
{
    // The capture side writes a block of results with one value in every field and copies it
    // into the reader copy; a reader takes snapshots under the lock. Every snapshot must hold
    // the fields of one and the same cycle.
    TJXResultsExt Working(&Host), Reader(&Host);
    std::atomic<bool> Done{false};
    std::atomic<int> Torn{0}, Reads{0};
    int LastCycle = 0;
    std::thread Capture([&] {
        // Keep writing until the reader has taken a good number of snapshots, however the
        // two threads happen to be scheduled.
        for (int Cycle = 1; Cycle <= 3000 || Reads.load() < 200; ++Cycle) {
            Working.Acquire();
            Working.SetValues(Cycle);
            Working.Values.Phi = Cycle;
            Working.Zx = TComplexData(Cycle, -Cycle);
            Working.Release();
            Reader.AssignValues(Working);
            LastCycle = Cycle;
        }
        Done = true;
    });
    std::thread Remote([&] {
        while (!Done) {
            Reader.Acquire();
            const RJXgDResults V = Reader.Values;
            const TExtended Re = Reader.Zx.Real();
            Reader.Release();
            ++Reads;
            if (V.UEff != V.TgDelta || V.TgDelta != V.TestADCEff || V.Phi != V.UEff || double(Re) != V.UEff)
                ++Torn;
            const RJXgDResults S = Reader.GetValues();
            if (S.UEff != S.ApparentPower)
                ++Torn;
        }
    });
    Capture.join();
    Remote.join();
    EXPECT_EQ(Torn.load(), 0);
    EXPECT_GE(Reads.load(), 200);
    EXPECT_DOUBLE_EQ(Reader.GetValues().UEff, LastCycle);
}

TEST_F(JXResultsExt, WithoutHostNothingIsRead)
{
    TJXResultsExt R;
    EXPECT_DOUBLE_EQ(double(R.NRatio()), 0);
    R.LoadSettings();
    R.StoreSettings();
    EXPECT_TRUE(R.CalcVKDRatios());
    EXPECT_DOUBLE_EQ(R.Values.IPXRel, 0);
}
