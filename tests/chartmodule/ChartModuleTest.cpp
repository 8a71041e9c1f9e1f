// The charts as the program reaches them: this test is linked the way the
// program is (its chart module beside it, opened by the first call of a chart
// function), so that what it sees is what a start, a measurement without a
// chart on screen and the first chart do in the program. Nothing here calls
// Qt Charts itself: the build refuses an executable of this kind that does.
#include "app/ChartModule.h"
#include "instrument/ui/FrmExtCalc.h"
#include "platform/Clock.h"
#include "tests/views/LogFrameSetup.h"
#include "touchui/FChart.h"
#include "views/JXLogFrames.h"

#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <unistd.h>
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

// The module is looked for beside the program's real file; one that is not
// there or from another build is named, and the program does not start
// without its own.
TEST(ChartModule, AMissingOrForeignModuleIsNamedAndTheProgramDoesNotStartWithoutIt)
{
    const QString Here = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    EXPECT_EQ(jx::app::ChartModulePath(), Here + QStringLiteral("/JX6105aCharts.so"));
    QString Error;
    EXPECT_TRUE(jx::app::ChartModulePresent(jx::app::ChartModulePath(), &Error)) << qPrintable(Error);

    // The program alone in a folder of its own (a hard link beside the build).
    QTemporaryDir Dir(Here + QStringLiteral("/chartmodule-XXXXXX"));
    ASSERT_TRUE(Dir.isValid());
    const QString Prog = Dir.filePath(QStringLiteral("JX6105a"));
    ASSERT_TRUE(::link(QFile::encodeName(QStringLiteral(JX_PROGRAM)).constData(), QFile::encodeName(Prog).constData()) == 0
                || QFile::copy(QStringLiteral(JX_PROGRAM), Prog));
    const QString Missing = Dir.filePath(QStringLiteral("JX6105aCharts.so"));
    EXPECT_FALSE(jx::app::ChartModulePresent(Missing, &Error));
    EXPECT_TRUE(Error.contains(Missing)) << qPrintable(Error);
    EXPECT_TRUE(Error.contains(QStringLiteral("missing"))) << qPrintable(Error);
    // Another build's module, or no module at all under its name, is refused.
    const QString Other = Dir.filePath(QStringLiteral("other/JX6105aCharts.so"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Other).path()));
    for (const QString& From : {QCoreApplication::applicationFilePath(), QStringLiteral(JX_SOURCE_DIR "/README.md")}) {
        QFile::remove(Other);
        ASSERT_TRUE(QFile::copy(From, Other));
        Error.clear();
        EXPECT_FALSE(jx::app::ChartModulePresent(Other, &Error)) << qPrintable(From);
        EXPECT_TRUE(Error.contains(QStringLiteral("does not belong to this program"))) << qPrintable(Error);
    }
    QFile::remove(Other);

    QProcess P;
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    E.insert(QStringLiteral("HOME"), Dir.path());
    E.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.path());
    P.setProcessEnvironment(E);
    P.setWorkingDirectory(Dir.path());
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Prog, {QStringLiteral("/SIM"), QStringLiteral("/6145")});
    ASSERT_TRUE(P.waitForFinished(60000)) << "the program kept running without its chart module";
    EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P.exitCode(), 1);
    EXPECT_TRUE(P.readAll().contains(QFile::encodeName(Missing))) << "the message names the module";
    ExpectCharts(false);
}
