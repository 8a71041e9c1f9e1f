// Start-up in simulation: the creation order up to the visible main window,
// the delivered configuration, the About box and the warm-up wait.
#include "AppFixture.h"

#include "app/JXStartup.h"
#include "foundation/JXConsts.h"
#include "platform/IniFile.h"
#include "platform/MessageIds.h"
#include "tests/support/ManualClock.h"

#include <QFileInfo>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

TEST_F(TAppFixture, SimulationStartsUpToTheMainWindowWithTheDeliveredSettings)
{
    Start({"/SIM", "/6145"});
    // The configuration file was made from the delivered defaults: no question was asked.
    EXPECT_TRUE(QFileInfo::exists(jx::instrument::FWUnit().CFGFileName));
    EXPECT_EQ(Ui.QuestionCount(), 0) << Ui.LastQuestion().Text.toStdString();
    ASSERT_NE(Program->MainForm(), nullptr);
    EXPECT_TRUE(Main().isVisible()) << "the start-up finish shows the main window";
    EXPECT_FALSE(Main().Startup->isVisible());
    EXPECT_FALSE(TJXStartup::FirstStart);
    EXPECT_TRUE(Main().windowTitle().contains(" -Simulated-")) << Main().windowTitle().toStdString();
    EXPECT_EQ(Main().PageControl->count(), 8);
    EXPECT_FALSE(Main().PageControl->isTabVisible(pgScope)) << "service pages hidden in normal mode";
    EXPECT_TRUE(Main().PageControl->isTabVisible(pgManual));
    // Main window, its lists, the manual page, two displays, the start-up form.
    EXPECT_GE(FW().WinMsgList()->Count(), 8);
    EXPECT_TRUE(FW().WinMsgList()->Handles().contains(Main().Handle()));
    // A second finish changes nothing.
    Main().hide();
    FW().WinMsgList()->SendNotifyAll(jx::WM_STARTUP_FINISHED, 0, 0);
    EXPECT_FALSE(Main().isVisible());
}

class LiveValuesTest : public TAppFixture, public ::testing::WithParamInterface<const char*> {};

// A fresh program folder with the delivered files shows live values: the
// default model (no model switch, measuring with its outside source) at
// once, a Zavra model once its high voltage is on.
TEST_P(LiveValuesTest, LiveSimulatedValuesReachTheValueDisplays)
{
    QStringList Args{"/SIM"};
    if (*GetParam())
        Args << GetParam();
    Start(Args);
    ShowOn(pgManual);
    FW().Source().SetACVoltage(1000, true);
    if (FW().IsZavra()) {
        Main().bnF[0]->Click(); // High Voltage ON
        ASSERT_TRUE(FW().IsHVOn());
    }
    Tick(40);
    const QString Shown = Main().JXMeasDataFrame1->stDisp[0]->text();
    EXPECT_NE(Shown.trimmed(), QStringLiteral("--")) << Shown.toStdString();
    EXPECT_NE(Shown.trimmed(), QStringLiteral("...")) << Shown.toStdString();
    // The display shows what the reader copy serves.
    EXPECT_EQ(Shown, Program->Adapter()->GetMeasValueText(FW().Catalogue().IndexOf(jx::foundation::JXConsts::SrlUEff())).trimmed());
}

INSTANTIATE_TEST_SUITE_P(Models, LiveValuesTest, ::testing::Values("", "/6145"));

TEST_F(TAppFixture, AboutBoxShowsOkAndHelpButNoStartButtons)
{
    Start({"/SIM", "/6145"});
    TJXStartup* About = Program->AboutBox();
    ASSERT_NE(About, nullptr);
    EXPECT_FALSE(About->isVisible());
    ShowOn(pgSetup);
    QTimer::singleShot(0, About, [About] {
        EXPECT_TRUE(About->bnOK->isVisible());
        EXPECT_TRUE(About->bnHelp->isVisible());
        EXPECT_FALSE(About->bnQuickStart->isVisible());
        EXPECT_FALSE(About->bnFileManager->isVisible());
        EXPECT_TRUE(About->lbStatusInfo->text().isEmpty());
        EXPECT_TRUE(About->windowTitle().endsWith(QStringLiteral(" Startup")));
        About->bnOKClick();
    });
    ASSERT_EQ(Face(4), QStringLiteral("About"));
    Main().bnF4Click();
    EXPECT_FALSE(About->isVisible());
}

TEST(WarmupTest, RemainingTimeCountsFromTheSystemStart)
{
    struct TCase { uint64_t UpMs; bool Finished; const char* Remaining; };
    // The last case: a system up for 49.7 days and ten minutes (past the
    // wrap of a 32-bit millisecond counter) has long warmed up.
    for (const TCase C : {TCase{600000, false, "0:20:00"}, TCase{1900000, true, nullptr},
                          TCase{(uint64_t(1) << 32) + 600000, true, nullptr}}) {
        jx::platform::TManualClock Clock(C.UpMs, 46000.25);
        jx::platform::TClockOverride O(Clock);
        TJXWarmupDlg D(nullptr);
        EXPECT_EQ(D.WarmupFinished(), C.Finished);
        if (C.Remaining) {
            EXPECT_TRUE(D.lbInfo->text().contains(QStringLiteral("Remaining time: %1").arg(C.Remaining)))
                << D.lbInfo->text().toStdString();
        }
        EXPECT_TRUE(D.lbInfo->text().contains("for 30 Minutes"));
    }
}

TEST(WarmupTest, DialogClosesByItselfWhenTheTimeHasRunOut)
{
    // Five seconds to go; the clock then moves on by ten.
    jx::platform::TManualClock Clock(1795000, 46000.25);
    jx::platform::TClockOverride O(Clock);
    TJXWarmupDlg D(nullptr);
    ASSERT_FALSE(D.WarmupFinished());
    EXPECT_TRUE(D.lbInfo->text().contains("Remaining time: 0:00:05")) << D.lbInfo->text().toStdString();
    QTimer::singleShot(0, &D, [&] { Clock.Advance(10000); });
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, &D, &QDialog::reject);
    Guard.start(60000);
    EXPECT_EQ(D.exec(), int(QDialog::Accepted)) << "closed by its one-second check";
}

TEST(StartupPictureTest, ModelsWithoutPictureShowTheModelText)
{
    EXPECT_EQ(TJXStartup::ModelPictureFile(6107), QStringLiteral("About6105a.bmp"));
    EXPECT_EQ(TJXStartup::ModelPictureFile(6126), QStringLiteral("About6125.bmp"));
    EXPECT_TRUE(TJXStartup::ModelPictureFile(6085).isEmpty());
}

TEST_F(TAppFixture, ScreenshotsOfTheMainPagesWhenAsked)
{
    const QString Dir = qEnvironmentVariable("JX_SCREENSHOT_DIR");
    if (Dir.isEmpty())
        GTEST_SKIP() << "set JX_SCREENSHOT_DIR to write pictures of the pages";
    QDir().mkpath(Dir);
    Start({"/SIM", "/6145"});
    FW().Source().SetACVoltage(2000, true);
    Main().show();
    Main().bnF1Click();
    Tick(30);
    Manual().List()->acRecordExecute();
    const char* Names[4] = {"setup", "manual", "sequence", "analysis"};
    for (int p = 0; p < 4; ++p) {
        ShowOn(p);
        Main().JXMeasDataFrame1->DoUpdate();
        Main().JXMeasDataFrame2->DoUpdate();
        Pump();
        EXPECT_TRUE(Main().grab().save(Dir + "/" + Names[p] + ".png"));
    }
    EXPECT_TRUE(Main().Startup->grab().save(Dir + "/startup.png"));
}
