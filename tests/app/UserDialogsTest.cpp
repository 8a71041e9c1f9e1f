// The small operator dialogs: the user configuration (password and voltage
// limit) and the alarm wait box of the sequences.
#include "app/JXMsgBoxes.h"
#include "app/JXUserConfig.h"
#include "tests/app/AppFixture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

namespace {


} // namespace

// The user maximum works as a ceiling when the dialog is confirmed: a value below the present
// limit pulls the limit down, a higher one is stored but does not raise the limit.
TEST_F(TAppFixture, UserMaximumLowersTheVoltageLimitOnly)
{
    Start({"/SIM", "/6145"});
    ASSERT_GE(FW().Source().GetMaxSystemACVoltage(), 14000);
    // With the limit at 12000, a maximum of 10000 lowers it to 10000, 14000 leaves it at 12000,
    // and the equal value changes nothing.
    struct Case {
        double UserMax, Expected;
    } Cases[] = {{10000, 10000}, {14000, 12000}, {12000, 12000}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.UserMax);
        // Set again in each round because the first one lowers the limit to 10000. The assertion
        // below also shows that the user maximum left by the round before does not hold this
        // setter back.
        FW().Source().SetMaxACVoltage(12000);
        ASSERT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 12000);
        TUserConfigForm F(Main().FW(), &Main());
        // The field reaches up to the limit of the system, not to the present limit, or 14000
        // could not be entered here.
        EXPECT_DOUBLE_EQ(F.edMaxACVoltage->Max(), FW().Source().GetMaxSystemACVoltage());
        F.edMaxACVoltage->SetValue(C.UserMax);
        // The handler is called directly and the dialog never runs modally, yet it still sets the
        // result that the next line reads.
        F.bnOkClick();
        EXPECT_EQ(F.result(), QDialog::Accepted);
        EXPECT_DOUBLE_EQ(FW().Source().UserMaxACVoltage(), C.UserMax);
        EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), C.Expected);
    }
}

TEST_F(TAppFixture, UserPasswordIsMaskedAndStoredAsDigest)
{
    Start({"/SIM", "/6145"});
    FW().Config().SetUserPassword(QStringLiteral("old"));
    const double OldUserMax = FW().Source().UserMaxACVoltage();

    TUserConfigForm F(Main().FW(), &Main());
    EXPECT_EQ(F.edPW->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(F.edPW->IsPassword());
    EXPECT_TRUE(F.edPW->text().isEmpty()) << "the stored digest is never shown";
    EXPECT_EQ(F.edMaxACVoltage->LabelStr(), QStringLiteral("Max Voltage"));

    // Cancel changes nothing.
    F.edPW->setText(QStringLiteral("secret"));
    // Both fields are changed before Cancel, so the two checks after it prove that neither value
    // is written while the dialog is being edited.
    F.edMaxACVoltage->SetValue(1000);
    F.bnCancelClick();
    EXPECT_TRUE(FW().Config().CheckUserPassword(QStringLiteral("old")));
    EXPECT_DOUBLE_EQ(FW().Source().UserMaxACVoltage(), OldUserMax);

    // An empty field keeps the password, and the field says so.
    TUserConfigForm G(Main().FW(), &Main());
    EXPECT_EQ(G.edPW->placeholderText(), TUserConfigForm::KeepPasswordHint());
    // The password field is left empty, which must count as no change and not as a new, empty
    // password.
    G.bnOkClick();
    EXPECT_TRUE(FW().Config().CheckUserPassword(QStringLiteral("old")));

    TUserConfigForm H(Main().FW(), &Main());
    H.edPW->setText(QStringLiteral("secret"));
    H.bnOkClick();
    EXPECT_TRUE(FW().Config().CheckUserPassword(QStringLiteral("secret")));
    EXPECT_FALSE(FW().Config().CheckUserPassword(QStringLiteral("old")));
    // Looks at the stored string itself: CheckUserPassword alone would also pass if the password
    // were kept in clear text.
    EXPECT_FALSE(FW().Config().UserPWD().contains(QStringLiteral("secret"))) << "only a digest is kept";
}

TEST_F(TAppFixture, F5OnTheSetupPageOpensTheUserConfigurationAfterThePrompt)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSetup);
    FW().Config().SetUserPassword(QStringLiteral("pw"));

    // A wrong password opens nothing.
    Ui.QueueText(QStringLiteral("wrong"));
    bool Opened = false;
    // No dialog should open here, so nothing runs this call during the click. Pump gives it its
    // turn afterwards, and it must then find no user configuration as the active modal window.
    QTimer::singleShot(0, [&] { Opened = dynamic_cast<TUserConfigForm*>(QApplication::activeModalWidget()); });
    Main().bnF5Click();
    Pump();
    EXPECT_FALSE(Opened);

    Ui.QueueText(QStringLiteral("pw"));
    // Runs inside the modal loop of the dialog that F5 opens. It has to close the dialog itself,
    // since bnF5Click does not return before that.
    QTimer::singleShot(0, [&] {
        auto* F = dynamic_cast<TUserConfigForm*>(QApplication::activeModalWidget());
        Opened = F != nullptr;
        if (F) {
            F->edMaxACVoltage->SetValue(5000);
            F->bnOkClick();
        }
    });
    Main().bnF5Click();
    EXPECT_TRUE(Opened);
    EXPECT_DOUBLE_EQ(FW().Source().UserMaxACVoltage(), 5000);
    // Only an upper bound is checked, because the limit may already have been lower than 5000 and
    // the dialog does not raise it.
    EXPECT_LE(FW().Source().MaxACVoltage(), 5000);
}

TEST_F(TAppFixture, AlarmBoxClosesWithinASecondOfTheLastAlarm)
{
    Start({"/SIM", "/6145"});
    FW().MeasSettings().SetEnablePwrAmpSuperVision(true);
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::TPwrAmpErrorStates(6));
    ASSERT_TRUE(FW().IsAlarm());

    TJXMsgBox Box(Main().FW(), &Main());
    EXPECT_EQ(Box.windowTitle(), FW().ModelName());
    bool StillOpenAfterTwoSeconds = false, OpenJustBefore = false;
    // One round of the box's poll timer, at once.
    auto Poll = [&] {
        // Sending the timer event straight to Timer1 runs its handler at once. The handler judges
        // the time by the test clock, so the seconds below pass without real waiting.
        QTimerEvent E(Box.Timer1->timerId());
        QCoreApplication::sendEvent(Box.Timer1, &E);
    };
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(Box.bnCancel->isVisible());
        EXPECT_TRUE(Box.lbMessage->toPlainText().startsWith(QStringLiteral("Following alarms are occured:")));
        // Two seconds with the alarm standing.
        for (int i = 0; i < 2; ++i) {
            Clock.Advance(1000);
            Poll();
        }
        StillOpenAfterTwoSeconds = Box.isVisible();
        // The alarm goes 400 ms into a check interval: the next check closes the box.
        Clock.Advance(400);
        FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::pwaOK);
        // 400 and 599 ms make 999 ms since the last check, one short of the interval, so this poll
        // must leave the box open although the alarm is gone. The last millisecond makes the check
        // due, and the box's own running timer then closes it.
        Clock.Advance(599);
        Poll();
        OpenJustBefore = Box.isVisible();
        Clock.Advance(1);
    });
    // Blocks until the box closes, so the steps queued above run inside this call. The result 1
    // means that the alarms have gone, 2 that the operator cancelled.
    EXPECT_EQ(Box.AwaitAlarms(), 1);
    EXPECT_TRUE(StillOpenAfterTwoSeconds);
    EXPECT_TRUE(OpenJustBefore);
    EXPECT_FALSE(Box.bnCancel->isVisible());
}

TEST_F(TAppFixture, AlarmBoxCancelGivesTwo)
{
    Start({"/SIM", "/6145"});
    FW().MeasSettings().SetEnablePwrAmpSuperVision(true);
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::TPwrAmpErrorStates(6));
    TJXMsgBox Box(Main().FW(), &Main());
    QTimer::singleShot(0, [&] { Box.bnCancel->Click(); });
    EXPECT_EQ(Box.AwaitAlarms(), 2);
    // Without an alarm the first check closes it.
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::pwaOK);
    // Even without an alarm the box waits for its first check, which falls due only when the test
    // clock moves. Without this step the wait would not end. The same box is used again after the
    // cancel, so AwaitAlarms must start afresh on each call.
    QTimer::singleShot(0, [&] { Clock.Advance(1000); });
    EXPECT_EQ(Box.AwaitAlarms(), 1);
}
