// The charts as the program reaches them: this test is linked the way the
// program is (its chart module beside it, opened by the first call of a chart
// function), so that what it sees is what a start, a measurement without a
// chart on screen and the first chart do in the program. Nothing here calls
// Qt Charts itself: the build refuses an executable of this kind that does.
#include "instrument/ui/FrmExtCalc.h"
#include "platform/Clock.h"
#include "tests/views/LogFrameSetup.h"
#include "touchui/FChart.h"
#include "views/JXLogFrames.h"

#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace jx::views;
using jx::touchui::TFChart;

namespace {

// True while a mapping of the process names a file whose name holds AName.
bool Mapped(const char* AName)
{
    QFile F(QStringLiteral("/proc/self/maps"));
    if (!F.open(QIODevice::ReadOnly))
        return false;
    return F.readAll().contains(AName);
}

// The module, Qt Charts and the OpenGL libraries only Qt Charts brings.
void ExpectCharts(bool AMapped)
{
    for (const char* Name : {"JX6105aCharts.so", "libQt6Charts", "libQt6OpenGL"})
        EXPECT_EQ(Mapped(Name), AMapped) << Name;
}

jx::signal::RJXgDResults Rec(double TgD)
{
    jx::signal::RJXgDResults R;
    R.TgDelta = TgD;
    R.UEff = 1000;
    return R;
}

} // namespace

TEST(ChartModule, TheFirstCallOpensTheModuleAndKeepsItsArguments)
{
    ExpectCharts(false);
    // The first call goes through the loader: a result returned through
    // memory, an argument in a vector register.
    EXPECT_EQ(TFChart::AxisValueText(1.25e-7), QStringLiteral("0.000000125"));
    ExpectCharts(true);
    // Later calls go straight to the module.
    const jx::platform::TDateTime T = 46000.5;
    EXPECT_EQ(TFChart::TimeToX(T), double(jx::platform::DateTimeToQDateTime(T).toMSecsSinceEpoch()));
    EXPECT_EQ(TFChart::XToTime(TFChart::TimeToX(T)), T);
}

// What a measurement does with the result log's page not shown: it records
// without a chart; the chart comes with the page and shows what was recorded.
TEST(ChartModule, TheResultLogRecordsWithoutItsChartAndDrawsTheRecordsWhenShown)
{
    jx::testviews::TLogFrameSetup L;
    TJXLogFrame& F = *L.F;
    for (double V : {0.001, 0.002, 0.003})
        F.AddNewResults(Rec(V));
    EXPECT_EQ(F.CTResList->Count(), 3);
    EXPECT_EQ(F.DataScope, nullptr);
    ExpectCharts(false);

    F.show();
    QCoreApplication::processEvents();
    ASSERT_NE(F.DataScope, nullptr);
    EXPECT_TRUE(static_cast<QWidget*>(F.DataScope)->isVisible());
    ExpectCharts(true);
    // The module's code worked on the program's log: the Y axis (in its
    // scaled unit) spans the three records.
    EXPECT_LT(F.CTResList->YMin, 0.001 * F.CTResList->YFactor);
    EXPECT_GT(F.CTResList->YMax, 0.003 * F.CTResList->YFactor);
}

// The extended-calculation window is made at start without its chart; the
// first sweep display with points makes it.
TEST(ChartModule, TheExtendedCalculationWindowMakesItsChartForTheFirstPoints)
{
    jx::instrument::TFrmExtCalc W;
    ExpectCharts(false);
    jx::instrument::TExtCalcDisplay D;
    D.Progress = 3;
    D.Status = QStringLiteral("Step 1");
    W.Sweep.OnDisplay(D);
    QCoreApplication::processEvents();
    EXPECT_EQ(W.ProgressBar()->value(), 3);
    EXPECT_FALSE(W.HasChart());
    ExpectCharts(false);

    D.Reset = true;
    D.AxisMin = 49;
    D.AxisMax = 51;
    D.Points = {{49.5, 0.25, jx::instrument::TExtCalcDisplay::clBlue}, {50.5, 0.5}};
    D.Visibility = 1;
    W.Sweep.OnDisplay(D);
    QCoreApplication::processEvents();
    ASSERT_TRUE(W.HasChart());
    ExpectCharts(true);
    EXPECT_TRUE(static_cast<QWidget*>(W.ChartView())->isVisible());
    EXPECT_TRUE(W.isVisible());
}
