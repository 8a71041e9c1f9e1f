// Function keys per page, mode, model and remote state; key aliases; the
// service entry with its access code.
#include "AppFixture.h"

#include "touchui/AscEdit.h"

#include "app/JXServiceAccess.h"
#include "platform/MessageIds.h"
#include "instrument/MixedFreq.h"
#include "tests/app/MeasAnswers.h"

#include <memory>

using namespace jx::app;
using namespace jx::apptest;

namespace {
// Checks what the function keys show, whether they react and what they set off in a program
// started in simulation. The face test walks a table of models and pages; the others press a
// button or a key and read the result back from the instrument data, the window or the last
// question. Notifications that are sent have taken effect when the call returns, posted ones need
// a Pump, and Tick lets the simulated measurement go on. Answers to questions are queued before
// the call that asks.
struct TKeyCase {
    const char* Model;
    int Page;
    // Index 0 is F1, while Face and Enabled count from 1, hence the i + 1 in the loop.
    const char* F[6];
    bool On[6];
};
} // namespace

TEST_F(TAppFixture, FunctionKeyFacesPerPageAndModel)
{
    const TKeyCase Cases[] = {
        {"/6145", pgSetup, {"High Voltage  ON", "High Voltage  OFF", "", "About", "User Configuration", "File      Manager"},
         {true, false, true, true, true, true}},
        {"/6145", pgManual, {"High Voltage  ON", "High Voltage  OFF", "Signal Analysis", " Extd. Noise Reduction", "", "File      Manager"},
         {true, false, true, true, true, true}},
        {"/6145", pgSequence, {"Start Sequence", "Stop Sequence", "Start at    Selected", " Extd. Noise Reduction", "", "File      Manager"},
         {true, false, true, true, true, true}},
        {"/6145", pgAnalysis, {"Start Sequence", "Stop Sequence", "Start at    Selected", "More  Analysis", "", "File      Manager"},
         {true, false, true, true, true, true}},
        {"/6105", pgSequence, {"Start Sequence", "", "Start at    Selected", "", "", "File      Manager"},
         {true, false, true, true, true, true}},
        {"/6105", pgManual, {"Hold", "", "Signal Analysis", "", "", "File      Manager"},
         {true, true, true, true, true, true}},
    };
    for (const TKeyCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Model << " page " << C.Page);
        // The model is given on the command line, so each row needs a new program. The old one is
        // destroyed first, and FirstStart is set back so that the next Start is again treated as a
        // first one.
        Program.reset();
        jx::app::TJXStartup::FirstStart = true;
        Start({"/SIM", C.Model});
        ShowOn(C.Page);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Face(i + 1), QString::fromLatin1(C.F[i])) << "F" << i + 1;
            // Blank faces keep the enabled state of their last use, except the
            // blank F2 of the sequence page, which is disabled.
            if (C.F[i][0] != 0 || (i == 1 && C.Page == pgSequence))
                EXPECT_EQ(Enabled(i + 1), C.On[i]) << "F" << i + 1;
        }
    }
}

// F1 follows the alarms as they come and go: the data module announces each change, and an
// alarm that has gone no longer keeps the operator from switching on.
TEST_F(TAppFixture, FOneIsRefusedWhileAnAlarmLastsAndAcceptedOnceItHasGone)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    ASSERT_TRUE(Enabled(1));
    FW().MeasSettings().SetEnablePwrAmpSuperVision(true);
    // Two full rounds, so that a key which recovers only once, or an alarm noticed only the first
    // time, would fail.
    for (const bool Alarm : {true, false, true, false}) {
        SCOPED_TRACE(Alarm ? "alarm" : "alarm gone");
        FW().Cycle().SetPwrAmpSuperVisionErrorValue(Alarm ? jx::instrument::TPwrAmpErrorStates(6) : jx::instrument::pwaOK);
        // Posted, not sent: the key changes only when Pump has delivered the message, so the check
        // has to come after it.
        FW().WinMsgList()->PostNotifyAll(jx::WM_ALARMS_CHANGED, 0, 0);
        Pump();
        EXPECT_EQ(Enabled(1), !Alarm);
        EXPECT_FALSE(FW().IsHVOn()); // nothing switches on by itself
    }
}

// The same key carries both functions and its face names the next action, not the present state:
// while measuring it reads Hold, while stopped it reads Run.
TEST_F(TAppFixture, SixOFiveTapOnF1AlternatesHoldAndRun)
{
    Start({"/SIM", "/6105"});
    ShowOn(pgManual);
    EXPECT_EQ(Face(1), QStringLiteral("Hold"));
    Main().bnF[0]->Click();
    EXPECT_TRUE(FW().Cycle().IsMeasuringStopped());
    EXPECT_EQ(Face(1), QStringLiteral("Run"));
    // The face is right as soon as the click returns; the title is checked only after the queued
    // work has run.
    Pump();
    EXPECT_TRUE(Main().windowTitle().endsWith(" -Hold")) << Main().windowTitle().toStdString();
    Main().bnF[0]->Click();
    EXPECT_FALSE(FW().Cycle().IsMeasuringStopped());
    EXPECT_EQ(Face(1), QStringLiteral("Hold"));
}

TEST_F(TAppFixture, RemoteControlDisablesTheOperatorKeys)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSetup);
    // The hook outlives this body (the pages ask it while the program closes).
    auto Remote = std::make_shared<bool>(true);
    // Owned by the page as its Qt parent, so it is not deleted here. It stands for a control added
    // to a page later, which the lock has to reach as well.
    auto* Memo = new jx::touchui::TAscMemo(Main().Pages[pgSetup]); // a memo of a page
    // The lambda holds its own share of the flag, so changing *Remote below is seen by the hook
    // without installing it again.
    Program->Adapter()->OnRemoteControlled = [Remote] { return *Remote; };
    // Changing the flag announces nothing by itself; this message makes the window ask the hook
    // and lock or release its controls.
    FW().WinMsgList()->SendNotifyAll(jx::WM_STATUS_CHANGED, 0, 0);
    // F2 is left out because it is disabled on this page even without remote control, as the face
    // table above shows, so it would prove nothing.
    for (int F : {1, 3, 4, 6})
        EXPECT_FALSE(Enabled(F)) << "F" << F;
    EXPECT_FALSE(Memo->isEnabled());
    EXPECT_FALSE(Manual().bnRecData->isEnabled());
    EXPECT_TRUE(Main().bnClose->isEnabled());
    EXPECT_TRUE(Main().windowTitle().contains(" -Remote Controlled-"));
    // Refilling the fields from the data must not enable them again while remote control lasts.
    Manual().DataToFields();
    EXPECT_FALSE(Manual().bnConnection->isEnabled());
    EXPECT_FALSE(Manual().edRefVoltage->isEnabled());
    *Remote = false;
    FW().WinMsgList()->SendNotifyAll(jx::WM_STATUS_CHANGED, 0, 0);
    for (int F : {1, 3, 4, 6})
        EXPECT_TRUE(Enabled(F)) << "F" << F;
    EXPECT_TRUE(Memo->isEnabled());
    EXPECT_FALSE(Main().windowTitle().contains("Remote"));
}

TEST_F(TAppFixture, ServiceEntryNeedsTheServiceCodeOnly)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSetup);
    // Set to a known value so that two of the entries below really match the serial number, once
    // exactly and once in lower case, and are still refused.
    FW().Config().SetSerialNr(QStringLiteral("SN4711"));
    // Refused entries: wrong code, the serial number shown on screen, cancel.
    for (const char* Entry : std::initializer_list<const char*>{"1234", "SN4711", "sn4711", "", nullptr}) {
        // A null entry stands for the cancelled dialog, which is a different case from confirming
        // an empty text.
        SCOPED_TRACE(Entry ? Entry : "(cancel)");
        if (Entry)
            Ui.QueueText(QString::fromLatin1(Entry));
        else
            Ui.QueueCancel();
        Main().bnF3Click();
        EXPECT_FALSE(FW().InService());
        EXPECT_EQ(FW().Main().UserMode(), jx::instrument::usrNormal);
        EXPECT_EQ(Ui.LastQuestion().Kind, jx::platform::uqPasswordQuery) << "the entry is masked";
        EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Please Enter Password"));
    }
    EXPECT_EQ(Main().ActivePage(), pgSetup);

    // The accepted code switches three things together: the service state, the user mode and the
    // set of visible tabs.
    Ui.QueueText(QStringLiteral("2958"));
    Main().bnF3Click();
    EXPECT_TRUE(FW().InService());
    EXPECT_EQ(FW().Main().UserMode(), jx::instrument::usrExpert);
    EXPECT_EQ(Main().ActivePage(), pgETHInfo);
    EXPECT_EQ(Face(3), QStringLiteral("Main"));
    EXPECT_TRUE(Main().PageControl->isTabVisible(pgScope));
    EXPECT_FALSE(Main().PageControl->isTabVisible(pgSetup));

    // An expert toggles without a password and comes back to the page of each mode.
    const int Asked = Ui.QuestionCount();
    // Leaves the service mode from a page other than the one it opened on. F3 then goes to the
    // setup page, and the next F3 must return to calibration and not to the info page.
    Main().ShowPage(pgCalibration);
    Main().bnF3Click();
    EXPECT_FALSE(FW().InService());
    EXPECT_EQ(Main().ActivePage(), pgSetup);
    EXPECT_EQ(Face(3), QStringLiteral("Service      Setup  "));
    Main().bnF3Click();
    EXPECT_EQ(Main().ActivePage(), pgCalibration);
    // Compared with the count taken before both toggles, so one question in either direction would
    // show.
    EXPECT_EQ(Ui.QuestionCount(), Asked);
}

TEST_F(TAppFixture, ServiceCodeIsASettingStoredAsHashOnly)
{
    Start({"/SIM", "/6145"});
    const QString Cfg = jx::instrument::FWUnit().CFGFileName;
    // A second access object on the configuration file of the running program. The code set
    // through it must also count for the program's own F3 entry at the end of the test.
    TJXServiceAccess A(Cfg);
    EXPECT_TRUE(A.CheckServiceCode("2958")) << "the default";
    EXPECT_FALSE(A.CheckServiceCode("2958x"));
    EXPECT_FALSE(A.CheckServiceCode(""));
    ASSERT_TRUE(A.SetServiceCode(4711));
    // The refused value must leave the stored code alone, which the next check with 4711 confirms;
    // that check also shows that blanks around an entry are ignored.
    EXPECT_FALSE(A.SetServiceCode(10000));
    EXPECT_TRUE(A.CheckServiceCode(" 4711 "));
    EXPECT_FALSE(A.CheckServiceCode("2958"));
    QFile F(Cfg);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // Read as raw bytes, past the access class, to see what is really stored: a marked hash behind
    // the key and not the digits.
    const QByteArray Text = F.readAll();
    EXPECT_TRUE(Text.contains("ServiceCode=$JXPW1$"));
    EXPECT_FALSE(Text.contains("ServiceCode=4711")) << "never in the clear";

    ShowOn(pgSetup);
    // The former default has to fail here before the new code is tried, because a successful entry
    // would make the user an expert, who is no longer asked.
    Ui.QueueText(QStringLiteral("2958"));
    Main().bnF3Click();
    EXPECT_FALSE(FW().InService());
    Ui.QueueText(QStringLiteral("4711"));
    Main().bnF3Click();
    EXPECT_TRUE(FW().InService());
}

TEST_F(TAppFixture, KeysRunTheFunctionButtons)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    // FormKeyDown returns true when it has used the key. On this page the signal analysis is the
    // face of F3, so F7 reaches the third button just as F5 and F6 below reach the first and
    // second.
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F7, Qt::NoModifier));
    ASSERT_TRUE(Main().DataView);
    EXPECT_TRUE(Main().DataView->isVisible()) << "F7 opens the signal analysis window";
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F7, Qt::NoModifier));
    EXPECT_FALSE(Main().DataView->isVisible()) << "and closes it again";

    FW().Source().SetACVoltage(500, true);
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F5, Qt::NoModifier));
    EXPECT_TRUE(FW().IsHVOn()) << "F5 is F1";
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F6, Qt::NoModifier));
    EXPECT_FALSE(FW().IsHVOn()) << "F6 is F2";
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_V, Qt::AltModifier));
    // A plain letter has no function and must be reported as unused.
    EXPECT_FALSE(Main().FormKeyDown(Qt::Key_A, Qt::NoModifier));
}

TEST_F(TAppFixture, NoSignalWarningSwitchesTheHighVoltageOffUnlessConfirmed)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetACVoltage(1000, true);
    // HVAfter is the state expected right after the answer: Yes keeps the voltage on, No switches
    // it off.
    struct TCase { uint32_t Msg; int Answer; bool HVAfter; };
    for (const TCase C : {TCase{jx::WM_NO_SIGNAL_CN, jx::platform::mrYes, true},
                          TCase{jx::WM_NO_SIGNAL_CN, jx::platform::mrNo, false},
                          TCase{jx::WM_NO_SIGNAL_CX, jx::platform::mrNo, false}}) {
        // Each round ends with the voltage off, so it is switched on anew; otherwise the No cases
        // would pass without the warning doing anything.
        Main().bnF1Click();
        ASSERT_TRUE(FW().IsHVOn());
        Ui.QueueResult(C.Answer);
        FW().WinMsgList()->SendNotifyAll(C.Msg, 0, 0);
        EXPECT_EQ(FW().IsHVOn(), C.HVAfter);
        FW().SetHVOff();
        // Cleared for both warnings so that no round starts with a message already discarded by
        // the one before.
        FW().Cycle().SetDiscardNoSignalMsgCx(false);
        FW().Cycle().SetDiscardNoSignalMsgCn(false);
    }
    // Cancelling the accuracy message does two things: it is remembered as discarded, and extended
    // averaging stays off.
    Ui.QueueResult(jx::platform::mrCancel);
    FW().WinMsgList()->SendNotifyAll(jx::WM_ACCURACY_MESSAGE, 0, 0);
    EXPECT_TRUE(FW().Cycle().DiscardAccuracyMsg());
    EXPECT_FALSE(FW().Cycle().EnableExtAveraging());
}

// In simulation the extended noise reduction sweeps the simulated source around the test
// frequency as on a unit: the voltage stays shown, Cx and DF show the sweep's progress until
// its first result and then the simulated object's values, and the button shows whether it is
// on although both its faces carry the same caption.
TEST_F(TAppFixture, ExtendedNoiseReductionInSimulationKeepsMeasuringAndShowsItsState)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    auto& G = FW();
    G.SetOpMode(jx::instrument::opMeasure);
    G.Source().SetACVoltage(2000, true);
    G.SetHVOn();
    // Waits for a settled measurement but gives up after 100 ticks; the assertion on
    // IsMeasuringAccurate below then stops the test.
    for (int i = 0; i < 100 && !G.IsMeasuringAccurate(); ++i)
        Tick(1);
    // Returns the number and writes the shown text into *Text. The number is NaN while there is no
    // result, so the text then serves only for the failure message.
    auto Value = [&](jx::signal::TMeasValues K, QString* Text) {
        int Font = 0, Inv = 0;
        return G.Catalogue().DisplayValue(*Text, K, Font, Inv);
    };
    QString Text, CxText, DFText;
    ASSERT_NEAR(Value(jx::signal::rlUEff, &Text), 2000, 2) << Text.toStdString();
    ASSERT_TRUE(G.IsMeasuringAccurate());
    EXPECT_FALSE(Main().bnF[3]->ShowPressed());
    Ui.QueueResult(jx::platform::mrOk); // no noise: switched on after the question
    Main().bnF4Click();
    ASSERT_TRUE(G.Cycle().EnableExtAveraging());
    // Both faces have the same caption, so the state number is what tells them apart: 6 is on, 5
    // is off.
    EXPECT_EQ(Main().bnF[3]->State(), 6);
    EXPECT_TRUE(Main().bnF[3]->ShowPressed());
    ASSERT_NE(G.Cycle().ExtCalc(), nullptr);
    EXPECT_TRUE(G.Cycle().ExtCalc()->SweepActive()) << "F4 starts the sweep";
    bool Accurate = false, Swept = false;
    for (int i = 0; i < 300 && !Accurate; ++i) {
        Tick(1);
        SCOPED_TRACE(i);
        // The source steps through the sweep's frequencies (0.2 %: the steps move it a little).
        EXPECT_NEAR(Value(jx::signal::rlUEff, &Text), 2000, 4) << Text.toStdString();
        EXPECT_TRUE(Text.contains("kV")) << Text.toStdString();
        const double Cx = Value(jx::signal::rlTestCapPar, &CxText);
        const double DF = Value(jx::signal::rlTgDelta, &DFText);
        // Stays true once a single tick has seen the source more than 0.5 away from the set
        // frequency: with 50 set, 50.6 counts and 50.4 does not. Single ticks may well lie close
        // to it.
        Swept = Swept || std::abs(G.Device()->DACFrequency() - G.Source().ACSourceFrequency()) > 0.5;
        // No number before the sweep's first result; the object's values after it.
        if (!G.Cycle().ExtCalc()->HasResult()) {
            EXPECT_TRUE(std::isnan(Cx)) << CxText.toStdString();
            EXPECT_TRUE(std::isnan(DF)) << DFText.toStdString();
        } else {
            // Cx may differ by one percent of its nominal value, DF by a fixed amount.
            EXPECT_NEAR(Cx, cSimCx, 0.01 * cSimCx) << CxText.toStdString();
            EXPECT_NEAR(DF, cSimDF, 5e-5) << DFText.toStdString();
        }
        // Taken at the end of the pass, so the values of the tick that settles the measurement
        // have been checked too.
        Accurate = G.IsMeasuringAccurate();
    }
    EXPECT_TRUE(Swept) << "the simulated source follows the sweep";
    EXPECT_TRUE(Accurate) << "the measurement settles through it";
    Main().bnF4Click();
    EXPECT_FALSE(G.Cycle().EnableExtAveraging());
    EXPECT_EQ(Main().bnF[3]->State(), 5);
    EXPECT_FALSE(Main().bnF[3]->ShowPressed());
    // Exactly equal and without a Tick in between: switching off puts the source back at once and
    // does not leave it on the last step of the sweep.
    EXPECT_EQ(G.Device()->DACFrequency(), G.Source().ACSourceFrequency());
    Tick(1);
    EXPECT_NEAR(Value(jx::signal::rlUEff, &Text), 2000, 2) << Text.toStdString();
    EXPECT_NEAR(Value(jx::signal::rlTestCapPar, &CxText), cSimCx, 0.01 * cSimCx) << CxText.toStdString();
}

TEST_F(TAppFixture, ExtendedNoiseReductionAsksBeforeSwitchingOnWithoutNoise)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    // The question is asked only when no noise is found, so the test first makes sure of that
    // case.
    ASSERT_EQ(Program->Adapter()->NoiseFrequency(), 0.0);
    Ui.QueueResult(jx::platform::mrCancel);
    Main().bnF4Click();
    EXPECT_FALSE(FW().Cycle().EnableExtAveraging());
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith("There is no noise signal detected."));
    Ui.QueueResult(jx::platform::mrOk);
    Main().bnF4Click();
    EXPECT_TRUE(FW().Cycle().EnableExtAveraging());
    EXPECT_EQ(Main().bnF[3]->State(), 6);
    // Counted after the confirmed question, so that switching off must add none.
    const int Asked = Ui.QuestionCount();
    Main().bnF4Click();
    EXPECT_FALSE(FW().Cycle().EnableExtAveraging()) << "off without a question";
    EXPECT_EQ(Ui.QuestionCount(), Asked);
}
