// The Analysis page of the program in simulation: every record shows on its
// chart at once, whether from the Record button or from a remote record.
#include "AppFixture.h"

#include "platform/NotifyTarget.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXMeasList.h"
#include "platform/MessageIds.h"

using namespace jx::apptest;
using namespace jx::app;

namespace {

int ChartPoints(jx::views::TJXAnalysisFrame& F)
{
    int N = 0;
    for (QLineSeries* S : F.Chart()->GridSeries())
        N += int(S->count());
    return N;
}

TEST_F(TAppFixture, TenRecordsGiveTenChartPoints)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Tick(5);
    // Records of a live measurement with its ranges settled (records with the
    // voltage off hold no numbers and give no chart points).
    FW().Source().SetACVoltage(2000, true);
    FW().SetHVOn();
    Tick(20);
    jx::views::TJXAnalysisFrame& A = *Main().JXAnalysisFrame1;
    ASSERT_EQ(Main().AnalysisML, A.ML);
    EXPECT_TRUE(A.Chart()->XIsTime()) << "a new document charts over the record time";
    for (int i = 1; i <= 10; ++i) {
        if (i % 2)
            Manual().bnRecDataClick();
        else
            jx::platform::PostMessage(Manual().Handle(), jx::WM_REMOTE_RECORD);
        Tick(1);
        EXPECT_EQ(ChartPoints(A), i) << "record " << i;
    }
    EXPECT_EQ(A.ML->sgMeasData->RowCount(), 11);
}

} // namespace

namespace {

// The Analysis page of the main window at the instrument's screen size.
jx::views::TJXAnalysisFrame& AnalysisAt800x600(jx::app::TJXMainForm& M)
{
    M.resize(800, 600);
    M.show();
    M.ShowPage(pgAnalysis);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return *M.JXAnalysisFrame1;
}

} // namespace

// The chart keeps room for its turned Y column label and the left axis
// title, and an empty chart over the record time shows no dates.
TEST_F(TAppFixture, AnalysisChartFitsItsLabelsAndAnEmptyTimeAxisShowsNoDate)
{
    Start({"/SIM", "/6145"});
    jx::views::TJXAnalysisFrame& A = AnalysisAt800x600(Main());
    jx::touchui::TFChart& C = *A.Chart();
    ASSERT_TRUE(C.XIsTime());
    ASSERT_EQ(A.ML->sgMeasData->RowCount(), 2); // the header and one empty row
    C.viewport()->repaint();
    Pump();
    EXPECT_FALSE(C.TimeLabelsShown());
    EXPECT_TRUE(C.TimeAxisX()->format().trimmed().isEmpty());
    // The X column label stands below the plot.
    ASSERT_NE(C.XSelBtn, nullptr);
    EXPECT_GE(C.XSelBtn->geometry().top(), C.chart()->plotArea().bottom());

    ASSERT_NE(C.YSelBtn, nullptr);
    const QRect Y = C.YSelBtn->geometry();
    EXPECT_TRUE(C.rect().contains(Y)) << Y.top() << ".." << Y.bottom() << " in " << C.height();
    EXPECT_LE(C.YSelBtn->fontMetrics().horizontalAdvance(C.YSelBtn->Caption()), Y.height())
        << C.YSelBtn->Caption().toStdString() << " in " << Y.height();
    const QString Title = C.AxisY()->titleText();
    EXPECT_LE(QFontMetrics(C.AxisY()->titleFont()).horizontalAdvance(Title), C.chart()->plotArea().height())
        << Title.toStdString() << " beside a plot of " << C.chart()->plotArea().height();

    // Records give the axis its range and its dates.
    ShowOn(pgManual);
    Tick(2);
    // Records of a live measurement with its ranges settled (records with the
    // voltage off hold no numbers and give no chart points).
    FW().Source().SetACVoltage(2000, true);
    FW().SetHVOn();
    Tick(20);
    Manual().bnRecDataClick();
    Tick(1);
    AnalysisAt800x600(Main());
    EXPECT_TRUE(C.TimeLabelsShown());
    EXPECT_GT(C.TimeAxisX()->min().date().year(), 1970);
}

// The statistics line under the chart follows the chart: another Y column
// and every new record show at once, without a click in the list, and each
// value carries its unit.
TEST_F(TAppFixture, StatisticsLineFollowsTheYColumnAndEachRecord)
{
    Start({"/SIM", "/6145"});
    // The default columns and "Cx".
    const int CxIdx = Program->Adapter()->GetMeasValueIdx(QStringLiteral("Cx"));
    ASSERT_GE(CxIdx, 0);
    ShowOn(pgManual);
    jx::views::BuildMeasListTitles(*Manual().List()->sgMeasData, *Program->Adapter(),
                                   jx::views::DefaultVisibleColsOf(*Program->Adapter()) + QStringLiteral(", ") +
                                       QString::number(CxIdx),
                                   QString());
    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click(); // the high voltage on: the simulation measures its test object
    Tick(10);
    for (int i = 0; i < 2; ++i) {
        Manual().bnRecDataClick();
        Tick(1);
    }
    jx::views::TJXAnalysisFrame& A = AnalysisAt800x600(Main());
    jx::touchui::TFChart& C = *A.Chart();
    Pump();
    EXPECT_TRUE(A.lbStatistics->isVisibleTo(&A));
    EXPECT_TRUE(A.lbStatistics->text().startsWith(QStringLiteral("Nr: 2 "))) << A.lbStatistics->text().toStdString();

    // Y onto the Cx column: the line shows capacitances with their unit.
    int Cx = -1;
    for (int c = 0; c < A.ML->sgMeasData->ColCount(); ++c)
        if (A.ML->sgMeasData->Cells(c, 0).trimmed() == QLatin1String("Cx"))
            Cx = c;
    ASSERT_GE(Cx, 0);
    C.ChooseColumn(false, Cx);
    Pump();
    const QString S = A.lbStatistics->text();
    EXPECT_TRUE(S.contains(QStringLiteral("Mean: 1.23 nF"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("StdDev: 0.00 F"))) << S.toStdString();

    // Two more records: the line counts them.
    ShowOn(pgManual);
    for (int i = 0; i < 2; ++i) {
        Manual().bnRecDataClick();
        Tick(1);
    }
    AnalysisAt800x600(Main());
    Pump();
    EXPECT_TRUE(A.lbStatistics->text().startsWith(QStringLiteral("Nr: 4 "))) << A.lbStatistics->text().toStdString();
    EXPECT_EQ(A.lbStatistics->text(), A.StatisticsText());
}

// Nothing of the page's chart is made at start: the list follows the records
// alone, and the first show of the page makes the chart with all of them on it.
TEST_F(TAppFixture, AnalysisChartIsMadeOnTheFirstShowWithTheRecordsSoFar)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Tick(5);
    // Records of a live measurement with its ranges settled (records with the
    // voltage off hold no numbers and give no chart points).
    FW().Source().SetACVoltage(2000, true);
    FW().SetHVOn();
    Tick(20);
    jx::views::TJXAnalysisFrame& A = *Main().JXAnalysisFrame1;
    EXPECT_FALSE(A.HasChart()) << "no chart at start";
    for (int i = 0; i < 3; ++i) {
        Manual().bnRecDataClick();
        Tick(1);
    }
    EXPECT_FALSE(A.HasChart());
    EXPECT_EQ(A.ML->sgMeasData->RowCount(), 4);
    AnalysisAt800x600(Main());
    ASSERT_TRUE(A.HasChart());
    jx::touchui::TFChart& C = *A.FChart1;
    EXPECT_TRUE(C.isVisibleTo(&A));
    EXPECT_GE(C.height(), 240);
    EXPECT_EQ(ChartPoints(A), 3);
    EXPECT_TRUE(C.XIsTime());
    EXPECT_TRUE(C.TimeLabelsShown());
    EXPECT_EQ(A.lbStatistics->text(), A.StatisticsText());
}
