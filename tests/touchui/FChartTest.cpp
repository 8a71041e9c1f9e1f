// The grid chart, checked by its series data: series modes, SI scaling of
// the axes, unreadable cells, the time axis and the statistics.
#include "platform/Clock.h"
#include "touchui/DocDateTime.h"
#include "touchui/FChart.h"
#include "touchui/FStringGrid.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <cmath>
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
    // The legend says where each series starts; one series needs none.
    EXPECT_EQ(Chart.GridSeries().front()->name(), QStringLiteral("from ") + TimeText(0));
    EXPECT_EQ(Chart.chart()->legend()->isVisible(), GetParam().Series > 1);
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


// Labels sit on every tick of the increment, in the value format of the chart
// (up to ten decimals, no trailing zeros), and the owner may rewrite them.
TEST_F(FChartTest, AxisLabelsOnEveryTickInTheValueFormat)
{
    QValueAxis* Y = Chart.AxisY();
    Y->setRange(-0.3, 0.3);
    Y->setTickType(QValueAxis::TicksDynamic);
    Y->setTickInterval(0.1);
    EXPECT_EQ(Chart.AxisLabels(Y), (QStringList{"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}));
    // Without an increment: the 1-2-5 step above an eighth of the range.
    QValueAxis* X = Chart.ValueAxisX();
    X->setRange(0, 1000);
    EXPECT_EQ(Chart.AxisLabels(X).front(), QStringLiteral("0"));
    EXPECT_EQ(Chart.AxisLabels(X)[1], QStringLiteral("200"));
    EXPECT_EQ(TFChart::AxisValueText(1.25e-7), QStringLiteral("0.000000125"));
    EXPECT_EQ(TFChart::AxisValueText(2.0), QStringLiteral("2"));
    QList<QValueAxis*> Asked;
    Chart.OnGetAxisLabel = [&](TFChart*, QValueAxis* A, QString& T) {
        Asked << A;
        T += QStringLiteral(" u");
    };
    Chart.UpdateAxisLabels();
    EXPECT_TRUE(Asked.contains(X) && Asked.contains(Y));
    EXPECT_EQ(Chart.AxisLabels(Y)[3], QStringLiteral("0 u"));
}

// Zoom, undo and scroll: from the methods and from the mouse, each with its
// event; a right click without dragging still opens the context menu.
TEST_F(FChartTest, ZoomUndoAndScrollWithTheirEvents)
{
    SetRows({{TimeText(0), "0", "0 V", ""}, {TimeText(1), "10", "100 V", ""}});
    Chart.SetXSelection(1);
    Chart.SetYSelection(2);
    Chart.SetFStringGrid(&Grid);
    Chart.resize(500, 400);
    Chart.show();
    QCoreApplication::processEvents();
    Chart.ValueAxisX()->setRange(0, 10);
    Chart.AxisY()->setRange(0, 100);
    int Zooms = 0, Undos = 0;
    QList<bool> Scrolls;
    Chart.OnZoom = [&](TFChart*) { ++Zooms; };
    Chart.OnUndoZoom = [&](TFChart*) { ++Undos; };
    Chart.OnScroll = [&](TFChart*, bool Bottom) { Scrolls << Bottom; };
    const QRectF Plot = Chart.chart()->plotArea();
    ASSERT_GT(Plot.width(), 100);
    auto Send = [&](QEvent::Type T, Qt::MouseButton B, QPointF P, Qt::MouseButtons Held) {
        QMouseEvent E(T, P, Chart.viewport()->mapToGlobal(P), B, Held, Qt::NoModifier);
        QCoreApplication::sendEvent(Chart.viewport(), &E);
    };
    // Left drag to the lower right over the left half: X shows 0 .. 5.
    const QPointF A = Plot.topLeft() + QPointF(1, 1), B(Plot.center().x(), Plot.bottom() - 1);
    Send(QEvent::MouseButtonPress, Qt::LeftButton, A, Qt::LeftButton);
    Send(QEvent::MouseMove, Qt::NoButton, B, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, B, Qt::NoButton);
    EXPECT_EQ(Zooms, 1);
    EXPECT_NEAR(Chart.ValueAxisX()->max(), 5, 0.2);
    // Towards the upper left: the zoom is undone.
    Send(QEvent::MouseButtonPress, Qt::LeftButton, B, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, A, Qt::NoButton);
    EXPECT_EQ(Undos, 1);
    EXPECT_NEAR(Chart.ValueAxisX()->max(), 10, 1e-9);
    // Right drag to the right by a tenth of the plot: smaller X comes into view.
    int Menus = 0;
    Chart.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&Chart, &QWidget::customContextMenuRequested, [&] { ++Menus; });
    const QPointF C = Plot.center();
    const QPointF D = C + QPointF(Plot.width() / 10, 0);
    Send(QEvent::MouseButtonPress, Qt::RightButton, C, Qt::RightButton);
    QContextMenuEvent M(QContextMenuEvent::Mouse, C.toPoint(), Chart.viewport()->mapToGlobal(C.toPoint()));
    QCoreApplication::sendEvent(Chart.viewport(), &M); // as the press brings it here
    Send(QEvent::MouseMove, Qt::NoButton, D, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, Qt::RightButton, D, Qt::NoButton);
    EXPECT_EQ(Scrolls, QList<bool>{true});
    EXPECT_NEAR(Chart.ValueAxisX()->min(), -1, 0.05);
    EXPECT_NEAR(Chart.ValueAxisX()->max(), 9, 0.05);
    EXPECT_EQ(Menus, 0) << "no menu after scrolling";
    // A right click without moving opens it.
    Send(QEvent::MouseButtonPress, Qt::RightButton, C, Qt::RightButton);
    QCoreApplication::sendEvent(Chart.viewport(), &M);
    Send(QEvent::MouseButtonRelease, Qt::RightButton, C, Qt::NoButton);
    EXPECT_EQ(Menus, 1);
    // Scrolling up and down moves the left axis only.
    Scrolls.clear();
    Chart.Scroll(0, 20);
    EXPECT_EQ(Scrolls, QList<bool>{false});
}

} // namespace

namespace {

// Data that is steady gets a scale of its own size around it, so that it
// is not drawn as a flat line on the zero of a wide scale; data that varies
// keeps its range.
TEST(FChartSteadyRange, ASteadyValueStandsInTheMiddleOfItsOwnScale)
{
    struct TCase { double Min, Max, WantMin, WantMax; };
    const TCase Cases[] = {
        {0.0004, 0.0004, 0.00039, 0.00041},  // a dissipation factor
        {1732, 1732, 1688.7, 1775.3},        // a voltage
        {-5, -5, -5.125, -4.875},            // negative
        {0, 0, -0.05, 0.05},                 // zero keeps its fixed span
        {1, 2, 1, 2},                        // varying data keeps its range
    };
    for (const TCase& C : Cases) {
        double Lo = C.Min, Hi = C.Max;
        TFChart::FitSteadyRange(Lo, Hi);
        EXPECT_NEAR(Lo, C.WantMin, 1e-9 + 1e-4 * std::fabs(C.WantMin)) << C.Min;
        EXPECT_NEAR(Hi, C.WantMax, 1e-9 + 1e-4 * std::fabs(C.WantMax)) << C.Max;
        EXPECT_LE(Lo, C.Min);
        EXPECT_GE(Hi, C.Max);
        if (C.Min == C.Max && C.Min != 0)
            EXPECT_LE(Hi - Lo, std::fabs(C.Min)) << "the scale is no wider than the value";
    }
}

TEST_F(FChartTest, SteadyColumnIsDrawnOnAScaleAroundIt)
{
    Chart.SetFStringGrid(&Grid);
    SetRows({{TimeText(0), "0.0004", "1 kV", "1 W"}, {TimeText(60), "0.0004", "1 kV", "1 W"}});
    Chart.SetXSelection(Grid.ColCount());
    Chart.SetYSelection(1);
    Chart.BuildSeries();
    EXPECT_LT(Chart.AxisY()->min(), 0.0004);
    EXPECT_GT(Chart.AxisY()->max(), 0.0004);
    EXPECT_GT(Chart.AxisY()->min(), 0) << "not a scale around zero";
}

TEST_F(FChartTest, TimeLabelsInTheDocumentsFormat)
{
    const QString OldD = DocDateFormat(), OldT = DocTimeFormat();
    DocDateFormat() = QStringLiteral("dd/mm/yyyy");
    DocTimeFormat() = QStringLiteral("hh:nn:ss");
    EXPECT_EQ(TFChart::TimeLabelQtFormat(), QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    DocDateFormat() = QStringLiteral("yyyy-mm-dd");
    DocTimeFormat() = QStringLiteral("hh:mm");
    EXPECT_EQ(TFChart::TimeLabelQtFormat(), QStringLiteral("yyyy-MM-dd hh:mm"));
    DocDateFormat() = OldD;
    DocTimeFormat() = OldT;
}

} // namespace

// A column of row numbers or counts as an axis: its ticks are whole
// numbers, however few rows there are; measured values keep finer steps.
TEST_F(FChartTest, RowNumbersGetWholeTicks)
{
    const struct {
        int Rows;
        bool Whole; // the X column holds whole numbers
    } Cases[] = {{2, true}, {3, true}, {5, true}, {2, false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Rows << " rows, whole " << C.Whole);
        QList<QStringList> R;
        for (int i = 1; i <= C.Rows; ++i)
            R << QStringList{TimeText(i), C.Whole ? QString::number(i) : QString::number(1 + i * 0.1), QString::number(i * 10) + " V", ""};
        SetRows(R);
        Chart.resize(600, 400);
        Chart.SetFStringGrid(&Grid);
        Chart.ChooseColumn(true, 1);
        Chart.ChooseColumn(false, 2);
        Chart.show();
        QCoreApplication::processEvents();
        const QStringList L = Chart.AxisLabels(Chart.ValueAxisX());
        ASSERT_GE(L.size(), 2);
        bool AllWhole = true;
        for (const QString& T : L)
            AllWhole = AllWhole && !T.contains(QLatin1Char('.'));
        EXPECT_EQ(AllWhole, C.Whole) << L.join(" | ").toStdString();
    }
}
