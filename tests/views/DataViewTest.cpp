// Signal analysis window: spectrum and distortion of synthetic sines, the
// fundamental without a signal, the expert-only filter page, filter dumps
// and the window's place on the notification bus.
#include "views/JXDataViews.h"

#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "platform/MessageIds.h"

#include "touchui/XPPageControl.h"

#include <QBarSeries>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include "views/ViewsServices.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace jx::views;
using namespace jx::signal;
using jx::testviews::TFakeSignalSource;

namespace {

// Settings and dumps go to a temporary folder, because the window writes its settings when it is
// destroyed. Ui is declared before Over, which is built from it, and so outlives it.
struct DataViewFixture : ::testing::Test {
    jx::testsupport::TTempDir Dir;
    TFakeSignalSource S;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Over{Ui};
    void SetUp() override
    {
        S.CfgFile = Dir.File(QStringLiteral("JX6105a.cfg"));
        S.Folder = Dir.Path();
        // Matches the 50 Hz of the source's default block, so that the window looks for the
        // harmonics where the sines really are.
        S.Working.Frequency = 50;
    }
};

} // namespace

TEST_F(DataViewFixture, SpectrumOfSines)
{
    // Harmonics holds pairs of order and amplitude ratio. Distortion is relative to the whole
    // signal, not to the fundamental: a third harmonic of 0.1 gives 100 * sqrt(0.01 / 1.01), about
    // 9.95 and not 10. Third is relative to the fundamental and so is exactly 10.
    struct Case {
        std::vector<std::pair<int, double>> Harmonics; double Distortion; double Third;
    };
    const Case Cases[] = {
        {{}, 0, 0},
        {{{3, 0.1}}, 100 * std::sqrt(0.01 / 1.01), 10},
        {{{3, 0.1}, {5, 0.05}}, 100 * std::sqrt(0.0125 / 1.0125), 10},
    };
    TJXDataView V(S);
    for (const Case& C : Cases) {
        // 9600 samples at 48000 per second last 0.2 s, which is ten whole periods of 50 Hz.
        S.SetBlock(9600, 1000, 50, C.Harmonics);
        V.DoSpectrum();
        ASSERT_EQ(V.Percent.size(), 8u); // 1, 3, .. 15
        EXPECT_NEAR(V.Percent[0], 100, 1e-6);
        EXPECT_NEAR(V.Percent[1], C.Third, 1e-3);
        EXPECT_NEAR(V.Distortion, C.Distortion, 1e-3);
        // Stays at one over the repeated calls: a new result replaces the old one and does not add
        // to it.
        EXPECT_EQ(V.srAmplitude->count(), 1);
    }
    EXPECT_TRUE(V.lbDistortion->text().contains(QStringLiteral("%")));
    EXPECT_TRUE(V.HarmsText.startsWith(QStringLiteral(" 1.    50 Hz"))) << V.HarmsText.toStdString();
    // 1000 counts over 100 counts per volt across 10 ohm: 1 A peak, 707 mA RMS.
    EXPECT_TRUE(V.lbUrms1st->text().startsWith(QStringLiteral("707.1"))) << V.lbUrms1st->text().toStdString();
    EXPECT_TRUE(V.lbUrms1st->text().endsWith(QStringLiteral("mA"))) << V.lbUrms1st->text().toStdString();
    EXPECT_EQ(V.lbURMS1stTitle->text(), QStringLiteral("In (Ref) 1st."));
    // The text reaches the label on every second result only.
    for (int i = 0; i < 2; ++i) {
        // Emptied before each call, otherwise the text of an earlier result would hide that this
        // one was skipped. Comparing with the parity of SpectrumCalls makes the check independent
        // of how many calls came before.
        V.lbHarms->clear();
        V.DoSpectrum();
        EXPECT_EQ(V.lbHarms->text().contains(QStringLiteral("Hz")), V.SpectrumCalls % 2 == 0) << V.SpectrumCalls;
    }
}

// The status line gives the ranges and both currents as SI numbers: a
// microampere current must not read as 0.000 A.
TEST_F(DataViewFixture, StatusLineShowsTheCurrentsWithTheirPrefix)
{
    // The expected texts are pieces of a regular expression, hence the escaped dots. Two
    // characters look like the micro sign, U+00B5 and U+03BC, and either is accepted.
    struct Case {
        double Ref, Test;
        const char *RefText, *TestText;
    } Cases[] = {
        {38.6e-6, 1.5e-3, "38\\.600 [\u00b5\u03bc]A", "1\\.500 mA"},
        {2.5, 0, "2\\.500 A", "0\\.000 A"},
    };
    TJXDataView V(S);
    V.show();
    for (const Case& C : Cases) {
        S.Working.IRefEff = C.Ref;
        S.Working.ITestEff = C.Test;
        V.UpdateStatus();
        // Runs of blanks used as padding are reduced to one, so the comparison does not depend on
        // the spacing.
        const QString Line = V.StatusBar1->currentMessage().simplified();
        // Shunt and gain of each channel as the fake source gives them: 10 and 1 for the
        // reference, 100 and 2 for the test channel.
        EXPECT_TRUE(Line.startsWith(QStringLiteral("Rn = 10*1, Rx = 100*2,"))) << Line.toStdString();
        const QRegularExpression Expected(QStringLiteral("Ref %1, Test %2$").arg(QString::fromUtf8(C.RefText),
                                                                                 QString::fromUtf8(C.TestText)));
        EXPECT_TRUE(Expected.match(Line).hasMatch()) << Line.toStdString();
    }
}

TEST_F(DataViewFixture, UnWithoutReferenceCapacitanceShowsDashes)
{
    TJXDataView V(S);
    V.pcChannel->setCurrentIndex(spUn);
    V.DoSpectrum();
    EXPECT_TRUE(V.lbUrms1st->text().endsWith(QStringLiteral("V"))) << V.lbUrms1st->text().toStdString();
    EXPECT_NEAR(V.Percent[0], 100, 1e-6);
    // Without a reference capacitance there is no voltage to show, so the labels change to dashes
    // and the distortion to -1, which stands for no result and cannot be mistaken for 0 %.
    S.Cn = 0;
    V.DoSpectrum();
    EXPECT_EQ(V.lbUrms1st->text(), QStringLiteral("--"));
    EXPECT_EQ(V.lbUrmsAll->text(), QStringLiteral("--"));
    EXPECT_EQ(V.Distortion, -1);
}

TEST_F(DataViewFixture, FiftyHertzWithoutSignalOrOutsideTheLimits)
{
    TJXDataView V(S);
    // 60 Hz would be acceptable by itself, so the 50 expected below can come only from the missing
    // signal.
    S.Working.Frequency = 60;
    S.NoSig = true;
    V.DoSpectrum();
    EXPECT_EQ(V.Fundamental, 50);
    S.NoSig = false;
    S.Working.Frequency = 2000; // above MaxFrequency
    V.DoSpectrum();
    EXPECT_EQ(V.Fundamental, 50);
    S.Working.Frequency = 60;
    V.DoSpectrum();
    EXPECT_EQ(V.Fundamental, 60);
    // No samples at all: nothing to show, nothing breaks.
    S.Block.reset();
    // With Block empty, CopyBlock returns no scaled data, although the raw channels are still
    // filled. The window must check the scaled part by itself.
    V.DoSpectrum();
    EXPECT_EQ(V.srAmplitude->count(), 1);
}

// The caption bar's help button and F1 answer with the application's help.
TEST_F(DataViewFixture, HelpButtonAndF1OpenTheHelp)
{
    QList<int> Contexts;
    // The handler is global and refers to the local Contexts, so it is taken out again below,
    // after the window is gone and before Contexts ends.
    jx::foundation::SetHelpHandler([&](int C) { Contexts << C; });
    {
        TJXDataView V(S);
        EXPECT_TRUE(V.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QEvent Help(QEvent::EnterWhatsThisMode);
        QCoreApplication::sendEvent(&V, &Help);
        QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // A key event that the child does not accept is passed on to its parents by Qt, which is
        // how it reaches the window.
        QCoreApplication::sendEvent(V.PageControl1, &F1); // from a child, as focus has it
    }
    jx::foundation::SetHelpHandler({});
    EXPECT_EQ(Contexts, (QList<int>{0, 0}));
}

TEST_F(DataViewFixture, InsideFiltersOnlyForExperts)
{
    {
        TJXDataView V(S);
        V.show();
        // The page exists for other users as well; only its tab is hidden. So the test asks for
        // the tab's visibility and not for the page.
        EXPECT_FALSE(V.PageControl1->isTabVisible(V.PageControl1->indexOf(V.tbFilters)));
    }
    // Set before the second window is built, so the window sees the expert flag from its start.
    S.Expert = true;
    TJXDataView V(S);
    V.show();
    EXPECT_TRUE(V.PageControl1->isTabVisible(V.PageControl1->indexOf(V.tbFilters)));
    V.PageControl1->setCurrentWidget(V.tbFilters);
    jx::platform::TMessage M;
    M.Msg = jx::WM_MIXED_DATA;
    // Dispatch handles the message at once, so the series and the memo can be checked on the next
    // line without running the event loop.
    V.Handle()->Dispatch(M);
    // The 100 points are the samples that CopyFilterSignals puts into ResU, and the frequency
    // below is its 50.
    EXPECT_EQ(V.FilterSeries[12]->count(), 100); // ResU
    EXPECT_TRUE(V.Memo2->toPlainText().startsWith(QStringLiteral("Diff : ")));
    EXPECT_TRUE(V.Memo2->toPlainText().contains(QStringLiteral("Freq   50.00")));
    // The scope page shows channel 4 for Zavra models only.
    EXPECT_TRUE(V.JXScopeFrame1->cbCh[3]->isHidden());
    EXPECT_TRUE(V.JXScopeFrame1->cbCh[5]->isHidden());
    EXPECT_FALSE(V.bnSimulation->isEnabled());
}

TEST_F(DataViewFixture, DumpsTakeTheNextNumberAndAMissingMatrixKeepsRunning)
{
    S.Expert = true;
    TJXDataView V(S);
    // The box works like a button: one click writes a set of files and the box clears itself.
    V.cbWriteCalcs->click();
    EXPECT_FALSE(V.cbWriteCalcs->isChecked());
    // The matrix is asked for in the program folder. value(0) gives an empty string if nothing was
    // asked, so the test fails here instead of reading outside the list.
    EXPECT_EQ(S.IIRAsked.value(0), QDir(Dir.Path()).filePath(QStringLiteral("IIRMatrix.PRN")));
    EXPECT_TRUE(QFile::exists(Dir.File(QStringLiteral("CosU1-0.prn"))));
    EXPECT_TRUE(QFile::exists(Dir.File(QStringLiteral("FullResU-0.prn"))));
    V.cbWriteCalcs->click();
    // The first set has number 0 and the second 1, so after two clicks DumpNumber is that of the
    // set just written.
    EXPECT_EQ(V.DumpNumber, 1);
    EXPECT_TRUE(QFile::exists(Dir.File(QStringLiteral("SinI1-1.prn"))));

    // From here on loading the matrix fails. The click must then end in one message with the
    // program's name and the missing file, and write no set with number 2.
    S.IIRResult = false;
    V.cbWriteCalcs->click();
    EXPECT_FALSE(V.cbWriteCalcs->isChecked());
    ASSERT_EQ(Ui.Questions().size(), 1);
    EXPECT_EQ(Ui.Questions()[0].Text,
              QStringLiteral("\"JX6105a\" can not start \r\nFollowing file is missing: \"IIRMatrix.PRN\""));
    EXPECT_FALSE(QFile::exists(Dir.File(QStringLiteral("CosU1-2.prn"))));
}

TEST_F(DataViewFixture, RegistersAndLeavesTheBusAndKeepsBoundedSettings)
{
    {
        jx::platform::TMemIniFile Ini(S.CfgFile);
        Ini.WriteInteger(QStringLiteral("JXSpectrum"), QStringLiteral("StepHamonic"), 0);
        Ini.WriteInteger(QStringLiteral("JXSpectrum"), QStringLiteral("EndHamonic"), 50000);
        Ini.WriteInteger(QStringLiteral("JXSpectrum"), QStringLiteral("SpectrumCh"), 9);
        // The entries are only in memory until this call. The window opens the same file by name,
        // so they must be on disk before it is built.
        Ini.UpdateFile();
    }
    {
        TJXDataView V(S);
        EXPECT_EQ(S.Bus.Count(), 3);
        // The stored 0, 50000 and 9 are outside what the window accepts and come out as step 2,
        // end 15 and channel 3.
        EXPECT_EQ(V.StepHarmonic, 2);
        EXPECT_EQ(V.EndHarmonic, 15);
        EXPECT_EQ(V.pcChannel->currentIndex(), 3);
        // A valid change made while the window lives; the window saves it when it is destroyed at
        // the end of this block.
        V.pcChannel->setCurrentIndex(1);
    }
    // Each of the three registrations is undone by the destructor, so the bus keeps no entry for a
    // window that no longer exists.
    EXPECT_EQ(S.Bus.Count(), 0);
    jx::platform::TMemIniFile Ini(S.CfgFile);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("JXSpectrum"), QStringLiteral("SpectrumCh"), -1), 1);
}

// At the window's size both spectrum plots are as high as their turned axis
// titles are long: no title is cut to "...".
TEST_F(DataViewFixture, SpectrumAxisTitlesFitTheirPlots)
{
    TJXDataView V(S);
    S.SetBlock(9600, 1000, 50, {});
    V.show();
    V.DoSpectrum();
    // The plot areas get their final size only when the layout has run, so pending events are
    // handled before measuring.
    QCoreApplication::processEvents();
    for (QChart* C : {V.chAmplitude, V.FChart2}) {
        QAbstractAxis* Y = C->axes(Qt::Vertical).value(0);
        ASSERT_NE(Y, nullptr);
        // The title is measured as a horizontal line of text; as it is drawn turned by 90 degrees,
        // its length has to fit the height of the plot.
        EXPECT_LE(QFontMetrics(Y->titleFont()).horizontalAdvance(Y->titleText()), C->plotArea().height())
            << Y->titleText().toStdString() << " beside " << C->plotArea().height();
    }
}
