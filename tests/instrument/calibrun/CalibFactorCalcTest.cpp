/*
 * Checks how calibration factors and phases are calculated from a results table, without windows.
 * Table builds such a table from row specs, a test gives it to a TCalcBench, and the bench answers
 * the questions from a script while its callbacks record whether values were used, stored or
 * discarded. Answers are taken in the order they are queued, so a test queues them before the call
 * and in the order the questions come. The last test leaves the dialogs aside and compares the
 * direct index searches with exhaustive ones over random tables.
 */
#include "instrument/CalibFactorCalc.h"

#include "tests/support/ScriptedUiServices.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

using namespace jx::instrument;
using namespace jx::platform;
using jx::instrument::TCurrentSensor;

namespace {

struct TRowSpec {
    QString V;
    int RefIdx, TestIdx;  // shunts (datron) or gain stages (intern)
    QString RefReading, TestReading;
    double PhaseDeg = 0;
    QString Adj = QStringLiteral("A");
    double Freq = 50;
};

// A results table: title row, then one row per TRowSpec; factors in use 1.
TCalibFactorCalc::TTable Table(const QList<TRowSpec>& Rows, bool Datron)
{
    TCalibFactorCalc::TTable t;
    t.append(QStringList(22, QStringLiteral("title")));
    for (const TRowSpec& s : Rows) {
        QStringList r(22, QString());
        r[calcol::TestValue] = s.V;
        r[Datron ? calcol::RefShunt : calcol::RefGain] = QString::number(s.RefIdx);
        r[Datron ? calcol::TestShunt : calcol::TestGain] = QString::number(s.TestIdx);
        // The index pair not under test is 0 rather than empty: a datron row varies the shunts at
        // gain 0, an intern row the gains at shunt 0.
        r[Datron ? calcol::RefGain : calcol::RefShunt] = "0";
        r[Datron ? calcol::TestGain : calcol::TestShunt] = "0";
        r[calcol::RefFactor] = "1";
        r[calcol::TestFactor] = "1";
        r[calcol::RefReading] = s.RefReading;
        r[calcol::TestReading] = s.TestReading;
        r[calcol::Phase] = QString::number(s.PhaseDeg, 'g', 12);
        r[calcol::PhaseCorr] = "0";
        r[calcol::Frequency] = QString::number(s.Freq) + " Hz";
        r[calcol::Adj] = s.Adj;
        t.append(r);
    }
    return t;
}

// Fifteen significant digits keep the rounding of the text far below the factor step of 1e-7.
QString Num(double V) { return QString::number(V, 'g', 15) + " A"; }

QList<double> PpmOf(const QString& Report)
{
    QList<double> out;
    static const QRegularExpression re(QStringLiteral("-> +(\\S+) ppm"));
    for (auto it = re.globalMatch(Report); it.hasNext();)
        out.append(it.next().captured(1).toDouble());
    return out;
}

// Member order matters: Calc is built on the two sensors and Install on Ui, so those stand before
// them and are destroyed after them. The callbacks hold this, so a bench must not be copied or
// moved. Both sensors have three shunts and four gain stages, which makes 0 to 2 and 0 to 3 the
// valid indices.
struct TCalcBench {
    TCurrentSensor Ref{"Ref", 3, 4};
    TCurrentSensor Test{"Test", 3, 4};
    TScriptedUiServices Ui;
    TUiServicesOverride Install{Ui};
    TCalibFactorCalc Calc{Ref, Test};
    std::optional<double> UsedFrequency;
    bool Used = false, Stored = false, Discarded = false;
    QStringList Status;
    TCalcBench()
    {
        Calc.OnUseValues = [this](std::optional<double> F) {
            Used = true;
            UsedFrequency = F;
        };
        Calc.OnStorePermanently = [this] { Stored = true; };
        Calc.OnDiscard = [this] { Discarded = true; };
        Calc.OnStatus = [this](const QString& S) { Status << S; };
    }
    QStringList Texts() const
    {
        QStringList t;
        for (const TUiQuestion& q : Ui.Questions())
            t << q.Text;
        return t;
    }
};

} // namespace

TEST(CalibFactorCalc, DatronAbsoluteFindsEachShuntsError)
{
    TCalcBench b;
    // Reference shunt 0 reads 200 ppm high, test shunt 0 100 ppm low.
    QList<TRowSpec> rows;
    // The frequency differs per row, 50.5, 51 and 52 Hz, so the mean can be told from a single
    // row's value. The lower-case "a" has to count as "A". A phase of 0.01146 degrees is about
    // 0.0002 rad, inside the range of 0.001.
    for (double v : {0.5, 1.0, 2.0})
        rows.append({Num(v), 0, 0, Num(v * 1.0002), Num(v * 0.9999), 0.01146, "a", 50 + v});
    b.Calc.DatronTable = Table(rows, true);
    // Every "A" row calculates its pair again, over all rows of the pair.
    for (int i = 0; i < 6; ++i)
        b.Ui.QueueResult(mrYes);
    b.Ui.QueueResult(mrOk);
    b.Ui.QueueResult(mrOk);
    ASSERT_TRUE(b.Calc.CalcExtCalibration());
    const QStringList t = b.Texts();
    ASSERT_EQ(t.size(), 8);
    // The second row finds the same factor again: the old one is what the first row's answer put
    // into the sensor, the new one comes from the unchanged table, whose factors in use are still
    // 1.
    EXPECT_TRUE(t[2].contains("Old Factor: 1.0002000\r\nNew Factor: 1.0002000"));
    EXPECT_TRUE(t[0].startsWith("Ref Shunt 0 abs to TestCurrent\r\nOld Factor: 1.0000000\r\nNew Factor: 1.0002000"))
        << t[0].toStdString();
    EXPECT_TRUE(t[0].contains("\r\nAfter Correction\r\n\r\n"));
    EXPECT_TRUE(t[1].startsWith("Test Shunt 0 abs to TestCurrent\r\nOld Factor: 1.0000000\r\nNew Factor: 0.9999000"))
        << t[1].toStdString();
    EXPECT_TRUE(t[1].endsWith("\r\nDo you want to accept this value?"));
    for (int i : {0, 1}) {
        const QList<double> ppm = PpmOf(t[i]);
        ASSERT_EQ(ppm.size(), 3);
        for (double p : ppm)
            EXPECT_LT(std::abs(p), 0.05) << t[i].toStdString();
    }
    EXPECT_NEAR(b.Ref.Shunts[0]->GainFact, 1.0002, 1e-7);
    EXPECT_NEAR(b.Test.Shunts[0]->GainFact, 0.9999, 1e-7);
    // Absolute: the reference phase is 0, the test one the recorded reference phase minus phi.
    EXPECT_EQ(b.Ref.Shunts[0]->Phase, 0.0);
    EXPECT_NEAR(b.Test.Shunts[0]->Phase, 0.01146 / 180 * M_PI, 2e-8);
    ASSERT_TRUE(b.UsedFrequency.has_value());
    EXPECT_NEAR(*b.UsedFrequency, 50 + 3.5 / 3, 1e-9);
    EXPECT_TRUE(b.Stored);
    EXPECT_FALSE(b.Discarded);
    EXPECT_TRUE(b.Status.first().contains("shunt 0"));
}

TEST(CalibFactorCalc, ReadingsEqualToTestValueGiveOne)
{
    TCalcBench b;
    // An "R" row asks one question, an "A" row two. The texts 500 mA, 500mA and 0.5 A must parse
    // to the same number, or the ppm values would not be exactly 0.
    b.Calc.DatronTable = Table({{"1 A", 1, 1, "1 A", "1 A", 0, "R"}, {"500 mA", 1, 1, "500mA", "0.5 A", 0, "R"}}, true);
    b.Ui.QueueResult(mrNo);
    b.Ui.QueueResult(mrNo);
    b.Ui.QueueResult(mrCancel);  // use the values? no
    // Declining the closing question still counts as a completed calculation, unlike a cancel at
    // one of the steps.
    ASSERT_TRUE(b.Calc.CalcExtCalibration());
    const QStringList t = b.Texts();
    ASSERT_EQ(t.size(), 3);  // one relative step per row, then the question
    EXPECT_TRUE(t[0].startsWith("Ref \"\" rel to DUT \"\"\r\nOld Factor: 1.0000000\r\nNew Factor: 1.0000000"))
        << t[0].toStdString();
    for (double p : PpmOf(t[0]))
        EXPECT_EQ(p, 0.0);
    EXPECT_TRUE(b.Discarded);
    EXPECT_EQ(b.Ref.Shunts[1]->GainFact, 1.0);
}

TEST(CalibFactorCalc, RowsLeftOutAndRefusals)
{
    // Row numbers in the message count from 1 after the title. A reading of 1.2 A against 1 A asks
    // for a factor far above 1.05. A phase of 1 degree is 0.01745 rad, beyond 0.001; the factor
    // stays 1.0 there although 1.0001 is in range, so a factor is not written unless a phase is
    // found too.
    struct {
        const char* Name;
        QList<TRowSpec> Rows;
        QList<int> Answers;
        QString Expect;  // in the first message
        double RefFact;  // GainFact of reference shunt 0 afterwards
    } cases[] = {
        {"unreadable and zero rows named",
         {{"1 A", 0, 0, "1.0002 A", "1 A", 0, "R"}, {"x", 0, 0, "1 A", "1 A", 0, "R"},
          {"1 A", 0, 0, "0 A", "1 A", 0, "R"}},
         {mrYes, mrCancel},
         "Left out (zero or unreadable values): rows 2, 3",
         1.0002},
        {"no rows",
         {{"1 A", 0, 0, "", "1 A", 0, "R"}},
         {mrOk, mrCancel},
         "No Measurements for Ref Shunt 0 to Test Shunt 0\r\nCalculation aborted!",
         1.0},
        {"factor at the edge",
         {{"1 A", 0, 0, "1.2 A", "1 A", 0, "R"}},
         {mrOk, mrCancel},
         "No Factor found in range[0.95,1.05], Step 1e-07\r\nCalculation aborted!",
         1.0},
        {"phase at the edge",
         {{"1 A", 0, 0, "1.0001 A", "1 A", 1.0, "R"}},
         {mrOk, mrCancel},
         "No phi found in range[-0.001,0.001], Step 1e-08\r\nCalculation aborted!",
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCalcBench b;
        b.Calc.DatronTable = Table(c.Rows, true);
        for (int a : c.Answers)
            b.Ui.QueueResult(a);
        b.Calc.CalcExtCalibration();
        ASSERT_FALSE(b.Texts().isEmpty());
        EXPECT_TRUE(b.Texts().first().contains(c.Expect)) << b.Texts().first().toStdString();
        EXPECT_NEAR(b.Ref.Shunts[0]->GainFact, c.RefFact, 1e-7);
    }
}

TEST(CalibFactorCalc, ShuntCellsThatAreNoNumberOrNoShuntAreSkipped)
{
    TCalcBench b;
    auto t = Table({{"1 A", 0, 0, "1 A", "1 A"}, {"1 A", 0, 0, "1 A", "1 A"}, {"1 A", 0, 0, "1 A", "1 A"}}, true);
    t[1][calcol::RefShunt] = "one";
    t[2][calcol::TestShunt] = "-1";
    t[3][calcol::TestShunt] = "7";  // the sensor has three shunts
    b.Calc.DatronTable = t;
    // With all three data rows skipped no step asks anything, and the single answer goes to the
    // closing question.
    b.Ui.QueueResult(mrCancel);
    EXPECT_TRUE(b.Calc.CalcExtCalibration());
    EXPECT_EQ(b.Texts(), QStringList{"\r\nDo you want to use the calibration values?"});
}

TEST(CalibFactorCalc, CancelStopsAndDiscards)
{
    TCalcBench b;
    b.Calc.DatronTable =
        Table({{"1 A", 0, 0, "1.0002 A", "1 A"}, {"1 A", 1, 1, "1.0002 A", "1 A"}}, true);
    // The first step takes the cancel; the pair 1/1 and the closing question are not reached,
    // hence a count of 1.
    b.Ui.QueueResult(mrCancel);
    EXPECT_FALSE(b.Calc.CalcExtCalibration());
    EXPECT_EQ(b.Ui.QuestionCount(), 1);
    EXPECT_TRUE(b.Discarded);
    EXPECT_FALSE(b.Used);
    EXPECT_EQ(b.Ref.Shunts[0]->GainFact, 1.0);
}

TEST(CalibFactorCalc, GainChain)
{
    {
        // Too few gain stages: a message, not the chain.
        TCurrentSensor r("R", 3, 3), t("T", 3, 4);
        TScriptedUiServices ui;
        TUiServicesOverride o(ui);
        TCalibFactorCalc c(r, t);
        EXPECT_FALSE(c.CalcCalibration());
        EXPECT_EQ(ui.QuestionCount(), 1);
    }
    TCalcBench b;
    // Reference gain g reads (1 + 100 ppm * (g + 1)) high; test gain g 50 ppm * (g + 1) low.
    auto ref = [](int g) { return 1.0 + 1e-4 * (g + 1); };
    auto tst = [](int g) { return 1.0 - 5e-5 * (g + 1); };
    QList<TRowSpec> rows;
    // Pair 0/0 brings in two stages; after that each pair adds one new stage beside one already
    // met, such as 2/1 with test gain 1 known from 0/1. Seven pairs thus cover eight factors, and
    // eight answers are queued for them.
    const int pairs[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};
    for (const auto& p : pairs)
        rows.append({"1 A", p[0], p[1], Num(ref(p[0])), Num(tst(p[1])), -0.02, "", 60});
    b.Calc.InternTable = Table(rows, false);
    for (int i = 0; i < 8; ++i)
        b.Ui.QueueResult(mrYes);
    b.Ui.QueueResult(mrOk);
    b.Ui.QueueResult(mrCancel);
    bool settings = false;
    b.Calc.OnSettingsChanged = [&] { settings = true; };
    ASSERT_TRUE(b.Calc.CalcCalibration());
    EXPECT_EQ(b.Ui.QuestionCount(), 10);
    EXPECT_TRUE(settings);
    // Each stage ends with the factor that undoes its own error.
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        // Two steps of 1e-7 are allowed, since a partner's factor is itself rounded to the grid.
        // Gain 3 should end near 1.0004 for the reference and 0.9998 for the test sensor.
        EXPECT_NEAR(b.Ref.Gains[g]->GainFact, ref(g), 2e-7);
        EXPECT_NEAR(b.Test.Gains[g]->GainFact, tst(g), 2e-7);
    }
    EXPECT_EQ(b.Ref.Gains[0]->Phase, 0.0);
    EXPECT_NEAR(*b.UsedFrequency, 60, 1e-12);
    EXPECT_FALSE(b.Stored);
    EXPECT_EQ(b.Status.size(), 9);
    EXPECT_TRUE(b.Status[2].startsWith("Calibration step 3 of 8"));
}

TEST(CalibFactorCalc, GainChainWithoutRowsAnswersNoSilently)
{
    TCalcBench b;
    b.Calc.InternTable = Table({}, false);
    b.Ui.QueueResult(mrCancel);
    ASSERT_TRUE(b.Calc.CalcCalibration());
    EXPECT_EQ(b.Texts(), QStringList{"\r\nDo you want to use the calibration values?"});
    EXPECT_TRUE(b.Discarded);
    EXPECT_FALSE(TCalibFactorCalc::MeanFrequency(b.Calc.InternTable).has_value());
}

TEST(CalibFactorCalc, ClosedFormsEqualTheExhaustiveSearch)
{
    // The fixed seed repeats the same tables on a given standard library; how the distributions
    // turn the draws into numbers is up to the implementation.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> value(0.01, 10), err(-0.04, 0.04), partner(0.98, 1.02),
        phase(-0.0009, 0.0009), wide(-0.2, 0.2);
    std::uniform_int_distribution<int> count(1, 4), mode(0, 3), edge(0, 9);
    const TCalibGrid fg = FactorGrid();
    // 0.95 to 1.05 in steps of 1e-7 is 1000000 intervals, so one point more.
    EXPECT_EQ(fg.Count, 1000001);
    for (int n = 0; n < 1000; ++n) {
        std::vector<TCalibPoint> rows(size_t(count(rng)));
        // Now and then a table beyond the grid, so the clamping is judged too.
        const double bias = edge(rng) == 0 ? wide(rng) : 0.0;
        for (TCalibPoint& r : rows) {
            r.V = value(rng);
            // Without bias the readings stay within 4 percent of V. A bias of 0.2 moves the
            // reference reading up and the test reading down by 20 percent and the phase up by
            // 0.002, which is beyond the grids.
            r.R = r.V * (1 + err(rng) + bias);
            r.T = r.V * (1 + err(rng) - bias);
            r.P = phase(rng) + bias / 100;
        }
        // 0 and 1 are absolute, 2 and 3 relative; odd values look for the test side.
        const int m = mode(rng);
        const bool rel = m >= 2;
        const TCalibSide side = m % 2 ? csTest : csReference;
        const double fr = partner(rng), ft = partner(rng);
        // Indices are compared instead of factors, so ties and clamped ends must land on the same
        // grid point.
        ASSERT_EQ(FindFactorIndex(rows, fg, rel, side, fr, ft), ExhaustiveFactorIndex(rows, fg, rel, side, fr, ft))
            << "table " << n;
        double mn = rows.front().P;
        for (const TCalibPoint& r : rows)
            mn = std::min(mn, r.P);
        // The second grid follows the data: a smallest phase of -0.0009 gives the bounds -0.0018
        // and 0.0018.
        for (const TCalibGrid& pg : {PhaseGrid(-0.001, 0.001), PhaseGrid(-2 * std::abs(mn), 2 * std::abs(mn))})
            ASSERT_EQ(FindPhaseIndex(rows, pg), ExhaustivePhaseIndex(rows, pg)) << "table " << n;
    }
}
