// The grid chart, checked by its series data: series modes, SI scaling of
// the axes, unreadable cells, the time axis and the statistics.
#include "platform/Clock.h"
#include "touchui/DocDateTime.h"
#include "touchui/FChart.h"
#include "touchui/FStringGrid.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {

const jx::platform::TDateTime T0 = 46000.5; // a day at noon
QString TimeText(int Seconds) { return DocDateTimeToStr(T0 + Seconds / 86400.0); }

class FChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Grid.SetColCount(4);
        Grid.SetRowCount(1);
        Grid.SetRows(0, {"Time", "N", "U", "P"});
        Grid.SetFixedCols(1);
    }
    void SetRows(const QList<QStringList>& Rows)
    {
        Grid.SetRowCount(int(Rows.size()) + 1);
        for (int i = 0; i < Rows.size(); ++i)
            Grid.SetRows(i + 1, Rows[i]);
    }
    QList<QPointF> AllPoints() const
    {
        QList<QPointF> R;
        for (QLineSeries* S : Chart.GridSeries())
            R += S->points();
        return R;
    }
    TFStringGrid Grid;
    TFChart Chart;
};

struct TModeCase {
    TNewMeasSeriesAt Mode;
    int Series;
};

class FChartModes : public FChartTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(FChartModes, SplitsRowsIntoSeries)
{
    // Two rows of one time, a row of another, three blank rows, one more block.
    SetRows({{TimeText(0), "1", "1 V", ""},
             {TimeText(0), "2", "2 V", ""},
             {TimeText(5), "3", "3 V", ""},
             {"", "", "", ""},
             {"", "", "", ""},
             {"", "", "", ""},
             {TimeText(60), "4", "4 V", ""}});
    Chart.NewMeasSeriesAt = GetParam().Mode;
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    EXPECT_EQ(Chart.GridSeries().size(), GetParam().Series);
    EXPECT_EQ(AllPoints().size(), 4);
    EXPECT_EQ(Chart.GridSeries().front()->name(), TimeText(0));
    EXPECT_EQ(Chart.TitleStr(), QStringLiteral("U [N]"));
}

INSTANTIATE_TEST_SUITE_P(Modes, FChartModes,
                         ::testing::Values(TModeCase{nmEmptyLine, 2}, TModeCase{nmNewTime, 3}, TModeCase{nmNone, 1}));

struct TScaleCase {
    const char* Name;
    QStringList Cells;
    const char* AxeUnit;
    double FirstY;
};

class FChartScaling : public FChartTest, public ::testing::WithParamInterface<TScaleCase> {};

TEST_P(FChartScaling, ScalesToThePrefixShown)
{
    QList<QStringList> Rows;
    int n = 1;
    for (const QString& C : GetParam().Cells)
        Rows << QStringList{TimeText(0), QString::number(n++), C, ""};
    SetRows(Rows);
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    EXPECT_EQ(Chart.YAxeUnit, QString::fromUtf8(GetParam().AxeUnit));
    ASSERT_FALSE(AllPoints().isEmpty());
    EXPECT_NEAR(AllPoints().front().y(), GetParam().FirstY, 1e-9);
    EXPECT_TRUE(Chart.XAxeUnit.isEmpty()) << "plain numbers carry no unit";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FChartScaling,
    ::testing::Values(TScaleCase{"KiloVolt", {"1500 V", "2500 V"}, "[kV]", 1.5},
                      TScaleCase{"MicroAmp", {"0.5 mA", "0.9 mA"}, "[\u00b5A]", 500},
                      TScaleCase{"OneMilliAmp", {"0.2 mA", "1 mA"}, "[mA]", 0.2},
                      TScaleCase{"ThousandVolt", {"200 V", "1000 V"}, "[V]", 200},
                      TScaleCase{"Percent", {"5000 %", "2 %"}, "[%]", 5000},
                      TScaleCase{"NegativeKilo", {"-3 kV", "1 kV"}, "[kV]", -3}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FChartTest, UnreadableCellsAddNoPointAndNoUnit)
{
    SetRows({{TimeText(0), "1", " -- ", ""},
             {TimeText(1), "2", "#Divide by 0", ""},
             {TimeText(2), "3", "2 kV", ""},
             {"no time", "4", "7 kV", ""},
             {TimeText(3), "x", "5 kV", ""}});
    Chart.NewMeasSeriesAt = nmNone;
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    EXPECT_EQ(AllPoints(), QList<QPointF>({QPointF(3, 2), QPointF(4, 7)}));
    // Over the time: a text that is no time adds nothing either.
    Chart.SetXSelection(Grid.ColCount());
    Chart.BuildSeries();
    const QList<QPointF> P = AllPoints();
    ASSERT_EQ(P.size(), 2);
    EXPECT_DOUBLE_EQ(P[0].x(), TFChart::TimeToX(T0 + 2 / 86400.0));
    EXPECT_DOUBLE_EQ(P[1].x(), TFChart::TimeToX(T0 + 3 / 86400.0));
    EXPECT_EQ(Chart.YAxeUnit, QStringLiteral("[kV]"));
    EXPECT_EQ(Chart.TitleStr(), QStringLiteral("U [Time]"));
    EXPECT_EQ(Chart.AxisX(), Chart.TimeAxisX());
}

TEST_F(FChartTest, StatisticsOfEqualAndOfNegativeValues)
{
    struct TCase { QStringList Cells; int Count; double Mean, StdDev; };
    for (const TCase& C : {TCase{{"2 V", "2 V", "2 V"}, 3, 2, 0}, TCase{{"-1 V", "-2 V", " -- ", "-3 V"}, 3, -2, 1},
                           TCase{{"1 kV", "3 kV"}, 2, 2000, std::sqrt(2.0) * 1000}}) {
        QList<QStringList> Rows;
        for (const QString& V : C.Cells)
            Rows << QStringList{TimeText(0), "1", V, ""};
        SetRows(Rows);
        Chart.SetYSelection(2);
        Chart.SetFStringGrid(&Grid);
        TCalcResults R;
        ASSERT_TRUE(Chart.CalcSelected(R));
        EXPECT_EQ(R.Count, C.Count);
        EXPECT_NEAR(R.Mean, C.Mean, 1e-9);
        EXPECT_NEAR(R.StdDev, C.StdDev, 1e-9);
    }
    SetRows({{TimeText(0), "1", " -- ", ""}});
    Chart.BuildSeries();
    TCalcResults R;
    EXPECT_FALSE(Chart.CalcSelected(R));
}

TEST_F(FChartTest, RebuildsOncePerBurstOfGridChanges)
{
    SetRows({{TimeText(0), "1", "1 V", ""}});
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    int Builds = 0;
    Chart.OnSelectionChange = [&](TFChart*) { ++Builds; };
    for (int i = 2; i <= 11; ++i) {
        Grid.SetRowCount(i + 1);
        Grid.SetRows(i, {TimeText(i), QString::number(i), QStringLiteral("%1 V").arg(i), ""});
    }
    EXPECT_EQ(AllPoints().size(), 1) << "nothing is rebuilt inside the burst";
    QCoreApplication::processEvents();
    EXPECT_EQ(Builds, 1);
    EXPECT_EQ(AllPoints().size(), 11);
}

TEST_F(FChartTest, ColumnChoiceFromThePopup)
{
    SetRows({{TimeText(0), "1", "1 V", "10 %"}});
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    Chart.resize(400, 300);
    Chart.show();
    ASSERT_TRUE(Chart.YSelBtn);
    EXPECT_EQ(Chart.GetYTitle(), QStringLiteral("U[V]"));
    Chart.ShowColumnPopup(false);
    ASSERT_TRUE(Chart.ActivePopup());
    // N, U, P and the time entry.
    EXPECT_EQ(Chart.ActivePopup()->StateCount(), 4);
    EXPECT_EQ(Chart.ActivePopup()->State(), 1);
    Chart.ChooseColumn(false, 3);
    EXPECT_EQ(Chart.YSelection(), 3);
    EXPECT_EQ(Chart.GetYTitle(), QStringLiteral("P[%]"));
    Chart.ChooseColumn(true, Grid.ColCount());
    EXPECT_EQ(Chart.GetXTitle(), QStringLiteral("Time"));
}

} // namespace
