// Result log: values of every kind, the ring of 1000 records, statistics,
// axis ranges, the log file and raw-data loading.
#include <cmath>
#include "views/JXLogFrames.h"

#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/MessageIds.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "tests/views/LogFrameSetup.h"

#include <QChart>
#include <QFile>
#include <QLocale>
#include <QScatterSeries>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <random>

using namespace jx::views;
using namespace jx::signal;
using jx::testviews::TFakeSignalSource;

namespace {

// Feeds made-up measurement records to the result list and to the log frame that holds one. The
// list works out each quantity from a record on request, drops the oldest record when full, and
// gives statistics and the log file. The frame adds records directly or when a results message
// arrives, and draws them only while shown. Its chart does not exist before the first show, so
// tests that look at series or axes must show the frame first. Dialog answers have to be queued
// before the click that opens the dialog.
RJXgDResults Rec(double TgD, double K = 1, double F = 1, double U = 1000, double P = 2)
{
    RJXgDResults R;
    R.TgDelta = TgD;
    R.TemperatureCorrection = K;
    R.FrequencyCorrection = F;
    R.UEff = U;
    R.RealPower = P;
    R.Phi = M_PI / 4;
    // The 1.5 expected of rlPhaseErrorMin matches the seconds part of this angle, not the 61.025
    // minutes of the whole.
    R.PhiSensor = (1.0 + 1.0 / 60 + 1.5 / 3600) * M_PI / 180; // 1 degree 1 minute 1.5 seconds
    // Against 1.999 below, the difference relative to the reference is 0.001 / 2, or 500 parts per
    // million, the value expected of rlSensDiffUEff.
    R.URefSensorEff = 2;
    R.UTestSensorEff = 1.999;
    R.NoiseFreq[0] = 16.7;
    return R;
}

// Turns the tangent of an angle into its sine, which is the power factor that belongs to a loss
// tangent: 0.01 gives about 0.0099995.
double PF(double X) { return X / std::sqrt(X * X + 1); }

} // namespace

TEST(TJXResultList, ValuesOfEveryKind)
{
    TFakeSignalSource S;
    TJXResultList L(1000, &S);
    // With K = 2 and F = 1.5 the tangent 0.01 becomes 0.005 at 20 degrees and 0.0075 with the
    // frequency factor as well. The next record sets tangent, K and voltage to zero for the
    // guarded divisions.
    L.Add(Rec(0.01, 2, 1.5));
    L.Add(Rec(0.0, 0, 1, 0));
    struct Case { TMeasValues Kind; int Index; double Expected; };
    // The power factor is converted first and corrected afterwards, PF(0.01) / 2 and not
    // PF(0.005). Power scales with the square of the voltage: 2 at 1000 V becomes 2 * 10 * 10 =
    // 200 at 10 kV. The quality factor is 1 / 0.01 = 100, and a zero tangent gives a large fixed
    // number instead of infinity.
    const Case Cases[] = {
        {rlTgDelta, 0, 0.01},
        {rlPowerFactor, 0, PF(0.01)},
        {rlTgDeltaAt20, 0, 0.005},
        {rlPowerFactAt20, 0, PF(0.01) / 2},
        {rlTgDeltaPC, 0, 1},
        {rlTgDeltaAt20PC, 0, 0.5},
        {rlTgD20LF, 0, 0.0075},
        {rlPF20PCLF, 0, PF(0.01) / 2 * 1.5 * 100},
        {rlPwrAt2_5kV, 0, 2.5 * 2.5 * 2},
        {rlPwrAt10kV, 0, 100 * 2},
        {rlQF, 0, 100},
        {rlQFAt20, 0, 200},
        {rlURMSSqrt3, 0, std::sqrt(3.0) * 1000},
        {rlPhaseMinSec, 0, 45},
        {rlPhi, 0, 45},
        {rlPhaseErrorMin, 0, 1.5},
        {rlSensDiffUEff, 0, 500},
        {rlNoiseFreq, 0, 16.7},
        {rlIndex, 1, 1},
        // k = 0: no correction applied, never a division by zero
        {rlTgDeltaAt20, 1, 0},
        {rlPowerFactAt20, 1, 0},
        {rlPF20LF, 1, 0},
        // t = 0
        {rlQF, 1, 999990000000.0},
        {rlQFAt20, 1, 999990000000.0},
        // U = 0
        {rlPwrAt2_5kV, 1, 0},
        // a kind without a value, an index outside
        {rlConnection, 0, 0},
        {rlTgDelta, 2, 0},
        {rlTgDelta, -1, 0},
    };
    // The absolute part of the tolerance is there for the rows that expect 0, where a relative one
    // would allow no deviation at all.
    for (const Case& C : Cases)
        EXPECT_NEAR(L.GetValue(C.Kind, C.Index), C.Expected, std::fabs(C.Expected) * 1e-9 + 1e-9)
            << "kind " << int(C.Kind) << " index " << C.Index;
    // The zero-factor case divides nowhere: with t != 0 and k = 0 the value is t itself.
    L.Add(Rec(0.02, 0));
    // The record at index 1 has a zero tangent and could not tell "left uncorrected" from "set to
    // zero"; this one can.
    EXPECT_DOUBLE_EQ(L.GetValue(rlTgDeltaAt20, 2), 0.02);
    EXPECT_DOUBLE_EQ(L.GetValue(rlTgDeltaAt20PC, 2), 2);
}

TEST(TJXResultList, RingKeepsTheNewestThousand)
{
    TFakeSignalSource S;
    TJXResultList L(1000, &S);
    // One record more than fits: the 0 drops out, and the values run from 1 at index 0 to 1000 at
    // index 999.
    for (int i = 0; i < 1001; ++i)
        L.Add(Rec(i));
    EXPECT_EQ(L.Count(), 1000);
    EXPECT_EQ(L.GetValue(rlTgDelta, 0), 1);
    EXPECT_EQ(L.GetValue(rlTgDelta, 999), 1000);
    // rlIndex is the place in the ring, not a running number, so it starts at 0 again although a
    // record was dropped.
    EXPECT_EQ(L.GetValue(rlIndex, 0), 0);
    EXPECT_EQ(L.GetMin(rlTgDelta), 1);
    EXPECT_EQ(L.GetMax(rlTgDelta), 1000);
    EXPECT_EQ(L.GetLast(), 1000);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    // An empty list returns the start values of the search, with the minimum above the maximum, so
    // a caller must check Count before using them as a range. Mean and deviation give 0 instead of
    // dividing by zero.
    EXPECT_EQ(L.GetMin(rlTgDelta), 1.7e308);
    EXPECT_EQ(L.GetMax(rlTgDelta), -1.7e308);
    EXPECT_EQ(L.GetMW(), 0);
    EXPECT_EQ(L.GetStdAbw(), 0);
}

// The ring grows with its records: cleared part-way or when full, it keeps
// the newest records in order, oldest first.
TEST(TJXResultList, RefilledAfterAClearKeepsTheNewestInOrder)
{
    TFakeSignalSource S;
    TJXResultList L(1000, &S);
    for (int i = 0; i < 5; ++i)
        L.Add(Rec(i));
    L.Clear();
    // The first 500 of these are pushed out again, which leaves 500 to 1499.
    for (int i = 0; i < 1500; ++i)
        L.Add(Rec(i));
    EXPECT_EQ(L.Count(), 1000);
    EXPECT_EQ(L.GetValue(rlTgDelta, 0), 500);
    EXPECT_EQ(L.GetValue(rlTgDelta, 999), 1499);
    // This time the ring has wrapped before it is cleared. A start position left over from that
    // would show below as a wrong order.
    L.Clear();
    for (int i = 0; i < 3; ++i)
        L.Add(Rec(10 + i));
    EXPECT_EQ(L.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(L.GetValue(rlTgDelta, i), 10 + i);
    EXPECT_EQ(L.GetLast(), 12);
}

TEST(TJXResultList, StatisticsAndUnits)
{
    TFakeSignalSource S;
    TJXResultList L(10, &S);
    L.Add(Rec(2));
    // A single record has no spread; the divisor N - 1 would be zero here.
    EXPECT_EQ(L.GetStdAbw(), 0);
    EXPECT_EQ(L.GetMW(), 2);
    L.Add(Rec(4));
    L.Add(Rec(6));
    // For 2, 4 and 6 the deviations from the mean are 2, 0 and 2. Their average is 4 / 3, and the
    // standard deviation is the root of 8 / (3 - 1), which is 2.
    EXPECT_DOUBLE_EQ(L.GetMW(), 4);
    EXPECT_DOUBLE_EQ(L.GetStdAbw(), 2);
    EXPECT_DOUBLE_EQ(L.GetMWAbw(), 4.0 / 3);
    EXPECT_EQ(L.GetUnit(rlTestCapPar), QStringLiteral("F"));
    // rlConnection has no value of its own: its unit is empty, FindIdx answers -1 and GetValue
    // gives 0 for it.
    EXPECT_EQ(L.GetUnit(rlConnection), QString());
    EXPECT_EQ(L.FindIdx(rlFrequency), 5);
    EXPECT_EQ(L.FindIdx(rlConnection), -1);
    EXPECT_TRUE(L.IsFix(rlTgDelta));
    EXPECT_TRUE(L.IsFix(rlQF));
    EXPECT_TRUE(L.IsFix(rlPowerFactPC)); // unit "%"
    EXPECT_FALSE(L.IsFix(rlTestCapPar));
}

// The log keeps of each record only what its quantities are computed from:
// over seeded random records (every field of the record set, zeros among
// them for the guarded divisions) and a ring that drops its oldest, every
// value, statistic and log-file line is what the whole records give.
// JX_LOGRECORD_SEED=<seed> replays a run.
TEST(TJXResultList, KeepsWhatTheWholeRecordsGive)
{
    const QByteArray Env = qgetenv("JX_LOGRECORD_SEED");
    const unsigned Seed = Env.isEmpty() ? std::random_device{}() : Env.toUInt();
    // Puts the seed into every failure message of this test; without it a failure from a random
    // seed could not be repeated.
    SCOPED_TRACE(testing::Message() << "JX_LOGRECORD_SEED=" << Seed);
    std::mt19937 Rng(Seed);
    std::uniform_real_distribution<double> Val(-2000, 2000);
    auto Random = [&] {
        RJXgDResults R;
        R.Valid = true;
        // Generic because the fields do not all have the same type. About one in eight becomes
        // exactly zero, and the others are spread over two scales, up to 2000 and up to 0.002,
        // with either sign.
        auto V = [&](auto& Field) {
            using T = std::remove_reference_t<decltype(Field)>;
            Field = Rng() % 8 == 0 ? T(0) : T(Val(Rng) * (Rng() % 2 ? 1 : 1e-6));
        };
    V(R.UEff); V(R.UMean); V(R.ITestEff); V(R.ITestMean); V(R.IRefEff); V(R.URefSensorPP); V(R.UTestSensorPP);
    V(R.Phi); V(R.Phi1); V(R.Phi2); V(R.MixedPhiSensor); V(R.PhiSensorLP); V(R.PhiSensorLF); V(R.PhiSensorHF);
    V(R.PhiSensorCorr); V(R.PhiSensorCorr2); V(R.PhiSensor); V(R.Frequency); V(R.TestCapPar); V(R.TestResPar);
    V(R.TestIndPar); V(R.TestCapSer); V(R.TestResSer); V(R.TestIndSer); V(R.Imagn); V(R.Ife);
    V(R.FrequencyCorrection); V(R.TemperatureCorrection); V(R.TgDelta); V(R.TgDelta2); V(R.URefStart);
    V(R.UTestStart); V(R.AvgTgDelta); V(R.XOfs); V(R.DSensorFreq); V(R.SamplingFreqRef); V(R.SamplingFreqTest);
    V(R.AmpCurrentPeak); V(R.AmpCurrentEff); V(R.AmpCurrentPhi); V(R.ISensorDiffEff); V(R.URefSensorEff1st);
    V(R.URefSensorEff); V(R.UTestSensorEff1st); V(R.UTestSensorEff); V(R.URefSensorMean); V(R.UTestSensorMean);
    V(R.URefSensorDC); V(R.UTestSensorDC); V(R.RatioErrorPC); V(R.RatioCorrectionFactor);
    V(R.TransformerCorrectionFactor); V(R.PhaseErrorMin); V(R.PhaseErrorCRad); V(R.IPXAbs); V(R.IPXRel); V(R.ISXAbs);
    V(R.ISXRel); V(R.IPNAbs); V(R.IPNRel); V(R.ISNAbs); V(R.ISNRel); V(R.URefRe); V(R.URefIm); V(R.UTestRe);
    V(R.UTestIm); V(R.MainsFrequency); V(R.NoiseFreq[0]); V(R.NoiseFreq[1]); V(R.NoiseRatio[0]); V(R.NoiseRatio[1]);
    V(R.NoisePhi[0]); V(R.NoisePhi[1]); V(R.NoiseCurr[0]); V(R.NoiseCurr[1]); V(R.ReactivePower); V(R.RealPower);
    V(R.ApparentPower); V(R.Lamda.TgDelta); V(R.Lamda.PowerFactor); V(R.Lamda.ReactivePower); V(R.Lamda.RealPower);
    V(R.Lamda.ApparentPower); V(R.Lamda.ITestRMS); V(R.Lamda.UTestRMS); V(R.AmbientTemperature);
    V(R.InsulationTemperature); V(R.RelativeHumidity); V(R.URef2Re); V(R.URef2Im); V(R.UTest2Re); V(R.UTest2Im);
    V(R.UnRe); V(R.UnIm); V(R.Uc1Re); V(R.Uc1Im); V(R.Ic1Re); V(R.Ic1Im); V(R.Uc2Re); V(R.Uc2Im); V(R.Ic2Re);
    V(R.Ic2Im); V(R.RefADCMax); V(R.RefADCMin); V(R.RefADCEff); V(R.TestADCMax); V(R.TestADCMin); V(R.TestADCEff);
        // Set apart from the others because it is a count: it stays between 0 and 99999 and never
        // goes negative.
        R.NrOfValids = int32_t(Rng() % 100000);
        return R;
    };
    TFakeSignalSource S;
    // Every kind in the catalogue: the log file writes them all.
    S.Catalog.clear();
    // The catalogue follows the order of the kinds, which the expected log lines at the end rely
    // on when they join the values kind by kind.
    for (int K = 0; K < MeasValuesCount; ++K)
        S.Catalog.push_back({QStringLiteral("K%1").arg(K), K, QString()});
    constexpr int Max = 50;
    TJXResultList L(Max, &S);
    std::vector<RJXgDResults> All;
    // 150 records go through a ring of 50, so it is checked while filling, when just full and long
    // after it has started to drop records.
    for (int Step = 0; Step < 3 * Max; ++Step) {
        All.push_back(Random());
        L.Add(All.back());
        const int N = std::min<int>(int(All.size()), Max);
        // Position in All of the oldest record the ring still holds: with 61 records added, N is
        // 50 and First is 11.
        const size_t First = All.size() - size_t(N);
        ASSERT_EQ(L.Count(), N);
        // The full comparison runs over all kinds and all kept records, so it is done at every
        // seventh step and at the last one; the count is checked each time.
        if (Step % 7 != 0 && Step != 3 * Max - 1)
            continue;
        for (int K = 0; K < MeasValuesCount; ++K) {
            const TMeasValues Kind = TMeasValues(K);
            // Within this loop Max is the largest value found and hides the ring size of the same
            // name. The start values are those the list itself returns when empty.
            double Min = 1.7e308, Max = -1.7e308, Sum = 0;
            for (int i = 0; i < N; ++i) {
                const double E = ResultValue(Kind, All[First + size_t(i)], i);
                // Compared exactly, as both sides should do the same arithmetic on the same
                // fields. The index passed is the place in the ring, which rlIndex depends on.
                ASSERT_EQ(L.GetValue(Kind, i), E) << "kind " << K << " index " << i;
                Min = std::min(Min, E);
                Max = std::max(Max, E);
                Sum += E;
            }
            EXPECT_EQ(L.GetMin(Kind), Min) << K;
            EXPECT_EQ(L.GetMax(Kind), Max) << K;
            // The statistics take no kind as argument but work on the selected Y quantity, so it
            // must be set before they are called.
            L.YSelection = Kind;
            // The sum runs from the oldest record to the newest. Exact equality with GetMW depends
            // on the same order in the list, since adding in another order can change the last
            // bits.
            const double Mean = Sum / N;
            double Dev = 0, Sq = 0;
            for (int i = 0; i < N; ++i) {
                const double D = ResultValue(Kind, All[First + size_t(i)], i) - Mean;
                Dev += std::fabs(D);
                Sq += D * D;
            }
            EXPECT_EQ(L.GetMW(), Mean) << K;
            EXPECT_EQ(L.GetMWAbw(), Dev / N) << K;
            EXPECT_EQ(L.GetStdAbw(), N < 2 ? 0 : std::sqrt(Sq / (N - 1))) << K;
            EXPECT_EQ(L.GetLast(), ResultValue(Kind, All.back(), N - 1)) << K;
        }
    }
    // The log file: every line as the whole records write it.
    jx::testsupport::TTempDir Dir;
    const QString Name = Dir.File(QStringLiteral("Log.csv"));
    ASSERT_TRUE(L.WriteToFile(Name));
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QStringList Lines = jx::platform::Cp1252ToString(File.readAll()).split(QStringLiteral("\r\n"));
    // Where the decimal sign is a comma, the columns are parted by a semicolon so that the two
    // cannot be confused.
    const QString Sep = QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral("; ") : QStringLiteral(", ");
    // A header, the 50 records, and the empty piece that split leaves after the last line end.
    ASSERT_EQ(Lines.size(), Max + 2);
    for (int i = 0; i < Max; ++i) {
        QString E;
        // The separator follows each value, the last one included, so a line ends with it.
        for (int K = 0; K < MeasValuesCount; ++K)
            E += QString::asprintf("%.15g", ResultValue(TMeasValues(K), All[All.size() - Max + size_t(i)], i)) + Sep;
        EXPECT_EQ(Lines[i + 1], E) << i;
    }
}

TEST(WidenEmptyRange, NeverEmpty)
{
    // A fixed step of 1e-15 is enough for the small values but would be lost in rounding on the
    // large ones: doubles near 999990000000 lie about 0.0001 apart. For those the step has to grow
    // with the value.
    for (double V : {0.0, 0.01, -3.0, 999990000000.0, 1e300}) {
        double Min = V, Max = V;
        WidenEmptyRange(Min, Max);
        EXPECT_LT(Min, Max) << V;
        if (std::fabs(V) < 1)
            EXPECT_NEAR(Max - V, 1e-15, 1e-17) << V;
    }
    // A range that already has a width must come back unchanged.
    double A = 1, B = 2;
    WidenEmptyRange(A, B);
    EXPECT_EQ(A, 1);
    EXPECT_EQ(B, 2);
}

struct LogFrameFixture : ::testing::Test, jx::testviews::TLogFrameSetup {
    // Shown before each test, because the chart that Axis reads is made on the first show.
    void SetUp() override { F->show(); }
    QValueAxis* Axis(Qt::Orientation O) { return qobject_cast<QValueAxis*>(F->Chart->axes(O).first()); }
};

TEST_F(LogFrameFixture, OneRecordIsRedAndEqualValuesWidenTheAxes)
{
    F->AddNewResults(Rec(0.003));
    ASSERT_EQ(F->Series1->count(), 1);
    // The newest point alone carries a colour of its own. When the second record arrives below,
    // the mark must leave point 0 and move to point 1.
    const auto C = F->Series1->pointConfiguration(0);
    ASSERT_TRUE(C.contains(QXYSeries::PointConfiguration::Color));
    EXPECT_EQ(C.value(QXYSeries::PointConfiguration::Color).value<QColor>(), QColor(Qt::red));
    const TJXResultList& L = *F->CTResList;
    // With one record both ends of each range are equal, so they are moved apart by 1e-15 on
    // either side: around 0.003 for Y and around index 0 for X.
    EXPECT_NEAR(L.YMax - 0.003, 1e-15, 1e-17);
    EXPECT_NEAR(0.003 - L.YMin, 1e-15, 1e-17);
    EXPECT_NEAR(L.XMax, 1e-15, 1e-17);
    EXPECT_NEAR(L.XMin, -1e-15, 1e-17);
    EXPECT_LT(Axis(Qt::Vertical)->min(), 0.003);
    EXPECT_GT(Axis(Qt::Vertical)->max(), 0.003);
    EXPECT_EQ(F->lbCount->text(), QStringLiteral("1"));
    EXPECT_EQ(F->lbStdAbw->text(), QStringLiteral("0 k0"));
    EXPECT_EQ(F->lbMW->text(), QStringLiteral("0.003 k0"));

    F->AddNewResults(Rec(0.004));
    EXPECT_TRUE(F->Series1->pointConfiguration(0).isEmpty());
    EXPECT_FALSE(F->Series1->pointConfiguration(1).isEmpty());
    // X: 0 .. 1 widened by 5 % of the span above and 1 % below.
    EXPECT_NEAR(Axis(Qt::Horizontal)->max(), 1.05, 1e-12);
    EXPECT_NEAR(Axis(Qt::Horizontal)->min(), -0.0105, 1e-12);
}

// A steady value with a little noise: the axis ticks stand on round steps
// and their labels, each as many decimals as the step needs, tell them apart
// and stay short (not "0.000400015" over a span of 1e-11).
TEST_F(LogFrameFixture, SteadyValueGetsReadableTicks)
{
    // The values step through three levels 1e-13 apart, a span of 2e-13 on a value near 0.0004.
    for (int i = 0; i < 20; ++i)
        F->AddNewResults(Rec(0.000400001 + (i % 3) * 1e-13));
    QValueAxis* Y = Axis(Qt::Vertical);
    EXPECT_LT(Y->min(), 0.000400001);
    EXPECT_GT(Y->max(), 0.000400001);
    ASSERT_EQ(Y->tickType(), QValueAxis::TicksDynamic);
    const double Inc = Y->tickInterval();
    // Divides the step by its power of ten, which leaves 1, 2 or 5 for a round one. The small
    // addition keeps an exact power such as 1e-13 from slipping into the next lower decade by
    // rounding, where the result would be 10.
    const double Mantissa = Inc / std::pow(10.0, std::floor(std::log10(Inc) + 1e-9));
    EXPECT_TRUE(std::fabs(Mantissa - 1) < 1e-6 || std::fabs(Mantissa - 2) < 1e-6 || std::fabs(Mantissa - 5) < 1e-6)
        << Inc;
    QStringList Labels;
    // Walks the ticks as a dynamic axis places them, from the anchor in equal steps. The extra
    // half step keeps the last tick from being lost to rounding in the repeated addition.
    for (double V = Y->tickAnchor(); V <= Y->max() + Inc / 2; V += Inc)
        Labels << QString::asprintf(Y->labelFormat().toLatin1().constData(), V).trimmed();
    const int Count = int(Labels.size());
    EXPECT_GE(Count, 3);
    // Two ticks with the same text would make the list shorter than the count taken before.
    Labels.removeDuplicates();
    EXPECT_EQ(Labels.size(), Count) << Labels.join(' ').toStdString();
    for (const QString& L : Labels)
        EXPECT_LE(L.size(), 9) << L.toStdString();
}

TEST_F(LogFrameFixture, AutoScaleOffKeepsTheYRange)
{
    F->AddNewResults(Rec(1));
    F->AddNewResults(Rec(2));
    const double Min = Axis(Qt::Vertical)->min(), Max = Axis(Qt::Vertical)->max();
    F->sbAutoScale->click();
    EXPECT_FALSE(F->CTResList->AdjustYScale);
    // Far outside the present range of 1 to 2, so a Y axis that still followed the data would have
    // to move.
    F->AddNewResults(Rec(50));
    EXPECT_EQ(Axis(Qt::Vertical)->min(), Min);
    EXPECT_EQ(Axis(Qt::Vertical)->max(), Max);
    EXPECT_GT(Axis(Qt::Horizontal)->max(), 2); // X follows the data
}

TEST_F(LogFrameFixture, HiddenFrameOnlyKeepsRecords)
{
    F->hide();
    F->AddNewResults(Rec(1));
    EXPECT_EQ(F->CTResList->Count(), 1);
    // The chart exists here, since SetUp has shown the frame; the record is kept but no point is
    // drawn for it.
    EXPECT_EQ(F->Series1->count(), 0);
}

// The chart is made on the first show; the records and the axis choice of
// the time before are on it then.
TEST(LogFrameLateChart, FirstShowDrawsWhatWasCollectedWhileHidden)
{
    // Uses the setup without the fixture, whose SetUp would show the frame and so make the chart
    // too early.
    jx::testviews::TLogFrameSetup L;
    TJXLogFrame& F = *L.F;
    EXPECT_EQ(F.Chart, nullptr);
    const double U[] = {1000, 1500, 1250};
    for (double V : U)
        F.AddNewResults(Rec(0.01, 1, 1, V));
    F.SelectItem(1, rlUEff, QStringLiteral("U"));
    EXPECT_EQ(F.Chart, nullptr); // nothing drawn while not shown
    F.show();
    ASSERT_NE(F.Chart, nullptr);
    ASSERT_NE(F.Series1, nullptr);
    ASSERT_EQ(F.Series1->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // The series holds scaled values: index times XFactor and voltage times YFactor. The
        // expected points take the factors from the list because they follow from the chosen
        // quantities.
        EXPECT_DOUBLE_EQ(F.Series1->at(i).x(), i * F.CTResList->XFactor) << i;
        EXPECT_DOUBLE_EQ(F.Series1->at(i).y(), U[i] * F.CTResList->YFactor) << i;
    }
    EXPECT_TRUE(F.Series1->pointConfiguration(0).isEmpty());
    EXPECT_EQ(F.Series1->pointConfiguration(2).value(QXYSeries::PointConfiguration::Color).value<QColor>(),
              QColor(Qt::red));
    auto* Y = qobject_cast<QValueAxis*>(F.Chart->axes(Qt::Vertical).first());
    ASSERT_NE(Y, nullptr);
    EXPECT_LT(Y->min(), 1000 * F.CTResList->YFactor);
    EXPECT_GT(Y->max(), 1500 * F.CTResList->YFactor);
    // Shown again: the same chart, not a second one.
    QChart* Made = F.Chart;
    // A second show must reuse the chart; a new one would leave pointers taken earlier, such as
    // Made, out of date.
    F.hide();
    F.show();
    EXPECT_EQ(F.Chart, Made);
}

TEST_F(LogFrameFixture, NewResultsFollowRecordingAndValidity)
{
    S.Reader = Rec(0.5);
    jx::platform::TMessage M;
    M.Msg = jx::WM_NEW_RESULTS;
    F->Handle()->Dispatch(M);
    EXPECT_EQ(F->CTResList->Count(), 1);
    // From here on one condition at a time stands against recording: an invalid result, a stopped
    // source, then the record button switched off. Each is put back before the next is tried, so
    // each has to hold off the record alone, and the count stays at 1.
    S.Valid = false;
    F->Handle()->Dispatch(M);
    S.Valid = true;
    S.Stopped = true;
    F->Handle()->Dispatch(M);
    S.Stopped = false;
    F->cbRecord->click();
    F->Handle()->Dispatch(M);
    EXPECT_EQ(F->CTResList->Count(), 1);
}

TEST_F(LogFrameFixture, AxisSettingsReadBackBounded)
{
    {
        jx::platform::TMemIniFile Ini(S.CfgFile);
        Ini.WriteInteger(QStringLiteral("JXLogFrame1"), QStringLiteral("XSelection"), int(rlFrequency));
        Ini.WriteInteger(QStringLiteral("JXLogFrame1"), QStringLiteral("YSelection"), 250); // not a kind
        // The settings must be in the file before LoadSettings runs, because the frame reads the
        // file and not this object.
        Ini.UpdateFile();
    }
    F->LoadSettings();
    EXPECT_EQ(F->CTResList->XSelection, rlFrequency);
    // 250 lies outside the kinds, so the Y axis falls back to the tangent, while the valid X
    // choice from the same section is kept.
    EXPECT_EQ(F->CTResList->YSelection, rlTgDelta);
    EXPECT_EQ(F->bnXAxis->text(), QStringLiteral("f"));
    // A choice from the selector is stored; separators are ignored.
    F->SelectItem(1, rlUEff, QStringLiteral("U"));
    F->SelectItem(1, -1, QString());
    EXPECT_EQ(F->CTResList->YSelection, rlUEff);
    // Opened afresh after the choice, so it shows what the frame has really written to the file.
    jx::platform::TMemIniFile Ini(S.CfgFile);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("JXLogFrame1"), QStringLiteral("YSelection"), 0), int(rlUEff));
    // One notice in all: neither loading the settings nor the ignored separator counts as a
    // change.
    EXPECT_EQ(S.SettingsChangedCalls, 1);
}

TEST_F(LogFrameFixture, LogFileLinesAndAFailedWrite)
{
    F->AddNewResults(Rec(0.25));
    F->AddNewResults(Rec(0.5));
    const QString Name = Dir.File(QStringLiteral("Log.csv"));
    ASSERT_TRUE(F->CTResList->WriteToFile(Name));
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QStringList Lines = jx::platform::Cp1252ToString(File.readAll()).split(QStringLiteral("\r\n"));
    const QString Sep = QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral("; ") : QStringLiteral(", ");
    ASSERT_EQ(Lines.size(), 4); // header, two records, the empty rest
    EXPECT_EQ(Lines[0], QStringList({"tan delta", "Cx", "U", "I", "f", "PF %", "Index", "Formula", "Default"}).join(Sep) + Sep);
    // The second record: tangent 0.5, then 0 for Cx, which Rec leaves unset, then the voltage of
    // 1000.
    EXPECT_TRUE(Lines[2].startsWith(QStringLiteral("0.5") + Sep + QStringLiteral("0") + Sep + QStringLiteral("1000"))) << Lines[2].toStdString();
    // Index 1, followed by 0 for the last two columns, which have no value of their own.
    EXPECT_TRUE(Lines[2].contains(Sep + QStringLiteral("1") + Sep + QStringLiteral("0") + Sep + QStringLiteral("0") + Sep));

    // The save button proposes the next free name in the program folder.
    Ui.QueueCancel();
    // Log.csv was written just above, so the first free name is Log1.csv.
    F->bnSaveResults->click();
    ASSERT_FALSE(Ui.Questions().isEmpty());
    EXPECT_EQ(Ui.Questions().back().Caption, QStringLiteral("Save Raw Data"));
    EXPECT_TRUE(Ui.Questions().back().Value.endsWith(QStringLiteral("Log1.csv"))) << Ui.Questions().back().Value.toStdString();
    EXPECT_FALSE(S.Stopped);

    // A folder that does not exist: false, the message, nothing written.
    const QString Bad = Dir.File(QStringLiteral("missing/Log.csv"));
    // Counted beforehand, so that the dialog of the save button is not mistaken for the error
    // message.
    const int Before = Ui.Questions().size();
    EXPECT_FALSE(F->CTResList->WriteToFile(Bad));
    ASSERT_EQ(Ui.Questions().size(), Before + 1);
    EXPECT_TRUE(Ui.Questions().back().Text.startsWith(QStringLiteral("Error writing file :")));
    EXPECT_TRUE(Ui.Questions().back().Text.contains(Bad));
    EXPECT_FALSE(QFile::exists(Bad));
}

TEST_F(LogFrameFixture, LoadRawDataGoesThroughTheInstrument)
{
    // Cancel: nothing happens.
    Ui.QueueCancel();
    F->bnLoadRawData->click();
    EXPECT_TRUE(S.Loaded.isEmpty());

    Ui.QueueText(Dir.File(QStringLiteral("rec.DCSV")));
    F->bnLoadRawData->click();
    // A successful load notifies of changed settings once, resets the averages once and switches
    // the automatic range off.
    ASSERT_EQ(S.Loaded.size(), 1);
    EXPECT_EQ(S.SettingsChangedCalls, 1);
    EXPECT_EQ(S.ResetAveragesCalls, 1);
    EXPECT_FALSE(S.AutoRange);
    EXPECT_TRUE(F->Caption.startsWith(QStringLiteral("C Tan Delta [")));

    // A file that does not read changes nothing and says so.
    S.LoadResult = false;
    // Switched on again because the load before turned it off; that it stays on shows that a
    // failed load leaves it alone.
    S.AutoRange = true;
    Ui.QueueText(Dir.File(QStringLiteral("bad.CSV")));
    const int Before = Ui.Questions().size();
    F->bnLoadRawData->click();
    EXPECT_EQ(S.SettingsChangedCalls, 1);
    EXPECT_EQ(S.ResetAveragesCalls, 1);
    EXPECT_TRUE(S.AutoRange);
    // Two entries were added: the file dialog and then the message that names the file.
    ASSERT_EQ(Ui.Questions().size(), Before + 2);
    EXPECT_TRUE(Ui.Questions().back().Text.contains(QStringLiteral("bad.CSV")));
}
