// Messages, settings and the alarm label of the main window, in simulation.
#include "AppFixture.h"
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include "app/JXFWInstrument.h"
#include "platform/IniFile.h"
#include "platform/MessageIds.h"

#include <QApplication>
#include <QGradient>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace jx::apptest;
using namespace jx::app;

namespace {

// The tests read the outcome straight after this call without pumping events, so they rely on the
// message being handled before it returns. The second message parameter is 0 throughout.
void Send(TJXMainForm& F, uint32_t Msg, uintptr_t W = 0)
{
    jx::platform::SendMessage(F.Handle(), Msg, W, 0);
}

TEST_F(TAppFixture, ScopeTriggerLevelBecomesTheRawDataLevelInCounts)
{
    Start({"/SIM", "/6145"});
    Tick(3);
    // The level has to reach two places, the raw store and the block in hand. Without a block the
    // second check would have nothing to read.
    if (!FW().Cycle().RawData()) { // the simulation computes its channels directly: a block as a device would bring it
        SetRawDataOf(FW(), std::make_unique<jx::foundation::TFWRawData>(0, 64));
        RawDataOf(FW())->Signal();
    }
    double U = 50, I = 10;
    Main().ScopeTriggerLevel = [&](double& AU, double& AI) { AU = U; AI = I; };
    Send(Main(), jx::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().RawStore().TrgLevel(), 4194304.0) << "half of the 2^23 full scale";
    EXPECT_DOUBLE_EQ(FW().Cycle().RawData()->Params.TrgLevel, 4194304.0);

    // The sign is kept: -12.5 % of 8388608 is -1048576.
    U = -12.5;
    Send(Main(), jx::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().Cycle().RawData()->Params.TrgLevel, -1048576.0);
    EXPECT_DOUBLE_EQ(FW().RawStore().TrgLevel(), -1048576.0);

    // An empty callback must be tolerated, and it must reset the level instead of leaving the last
    // one, -1048576, in force.
    Main().ScopeTriggerLevel = nullptr; // no scope: level 0
    Send(Main(), jx::WM_TRIGGER_LEVEL);
    EXPECT_DOUBLE_EQ(FW().RawStore().TrgLevel(), 0.0);
}

TEST_F(TAppFixture, NormalUserSavedOnAServicePageStartsOnSetup)
{
    // The settings have to be on disk before Start, so the test makes its own configuration from
    // the default one and changes two keys in it.
    QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
    {
        jx::platform::TMemIniFile Ini(ProgramDir + "/JX6105a.cfg");
        Ini.WriteInteger("JXMain", "ActivePageIndex", pgCalibration);
        Ini.WriteBool("JXMain", "InServiceMenu", true);
        // The values are held in memory until UpdateFile writes them; without it the program would
        // start with the defaults and the test would prove nothing.
        ASSERT_TRUE(Ini.UpdateFile());
    }
    Start({"/SIM", "/6145"});
    // Both saved values are dropped for a user started without /EXPERT: the page falls back to
    // Setup and service mode is off, which also hides the calibration tab.
    EXPECT_EQ(Main().ActivePage(), pgSetup);
    EXPECT_FALSE(FW().InService());
    EXPECT_TRUE(Main().PageControl->isTabVisible(pgSetup));
    EXPECT_FALSE(Main().PageControl->isTabVisible(pgCalibration));
}

TEST_F(TAppFixture, ShowPageMessageOnlyTakesOperatorPages)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    struct TCase { uintptr_t W; int Page; };
    // The order of the cases matters, since a refused page leaves the one before it showing: 2
    // goes to Sequence, 5 is refused and stays there, 0 goes to Setup, 99 is refused and stays
    // there, and 1 goes to Manual.
    for (const TCase& C : {TCase{2, pgSequence}, TCase{5, pgSequence}, TCase{0, pgSetup}, TCase{99, pgSetup},
                           TCase{1, pgManual}}) {
        SCOPED_TRACE(C.W);
        // A key face the refresh puts right again shows that the keys were refreshed.
        Main().bnF[5]->SetState(1);
        Send(Main(), jx::WM_SHOW_PAGE, C.W);
        EXPECT_EQ(Main().ActivePage(), C.Page);
        // This holds for the refused pages 5 and 99 too: the message refreshes the keys whether or
        // not the page changes.
        EXPECT_EQ(Main().bnF[5]->State(), 0) << "keys refreshed";
    }
}

TEST(PwrAmpRemaining, RemainingOnAndOffTimesWithTheHoursDropped)
{
    // Times are in days, so an hour is 1/24 and a second 1/86400. T0 is just a moment other than
    // 0, because a last switch-on time of 0 means never.
    const double H = 1.0 / 24, Min = H / 60, T0 = 46000.0;
    struct TCase { int Error; double LastOn, Now; const char* Text; };
    for (const TCase& C : {TCase{0, T0, T0 + 30 * Min, "30:00"},     // 1 h budget, half an hour used
                           TCase{0, 0, T0, ""},                      // never switched on
                           TCase{0, T0, T0 + 2 * H, "00:00"},        // budget used up: not below zero
                           TCase{2, T0, T0 + 15 * Min, "15:00"},     // cool-down of 30 min
                           TCase{4, T0, T0 + 29 * Min + 1.0 / 86400 * 59, "00:01"},
                           TCase{5, T0, T0, ""}, TCase{8, T0, T0, ""}}) {
        SCOPED_TRACE(C.Error);
        // Every case has 1 h of on-time and 30 min of cool-down. Error 0 counts against the first:
        // 60 - 30 min gives "30:00". Errors 2 and 4 count against the second: 29 min 59 s gone of
        // 30 leaves "00:01". Errors 5 and 8 have no countdown and give an empty text.
        EXPECT_EQ(PwrAmpRemainingText(C.Error, C.LastOn, 1 * H, 30 * Min, C.Now), QString::fromLatin1(C.Text));
    }
}

TEST_F(TAppFixture, AlarmLabelShowsTheLastAlarmThatHolds)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Cycle().SetPwrAmpOnDuration(1.0 / 24);
    FW().MeasSettings().SetPwrAmpOffDuration(1.0 / 24);
    // Switched on ten minutes ago with both durations set to one hour, so the on-time and the
    // cool-down each have 50:00 left. That is why the first two cases show the same time.
    FW().Cycle().SetPwrAmpLastOnTime(Clock.Now() - 10.0 / 1440);
    struct TCase { jx::instrument::TPwrAmpErrorStates Error; const char* Text; };
    for (const TCase& C : {TCase{jx::instrument::pwaOK, "Amp.Limit  50:00"},
                           TCase{jx::instrument::TPwrAmpErrorStates(2), "Amp.Limit>2kVA 50:00"},
                           TCase{jx::instrument::TPwrAmpErrorStates(6), "HV Trafo Isek>450mA"},
                           TCase{jx::instrument::TPwrAmpErrorStates(7), "Current Booster I > 5 A"}}) {
        SCOPED_TRACE(C.Text);
        // The error is set directly in the cycle and ShowAlarms is called by hand, so each text
        // depends on this value alone. Errors 6 and 7 show their text without a remaining time.
        FW().Cycle().SetPwrAmpSuperVisionErrorValue(C.Error);
        Main().ShowAlarms();
        EXPECT_EQ(Main().esAlarms->text(), QString::fromLatin1(C.Text));
        EXPECT_TRUE(Main().esAlarms->isVisible());
    }
    // An overloaded test input outranks the amplifier.
    WorkingRecordOf(FW())->Values.TestADCMax = FW().ADCFullScale() * 2;
    // The amplifier error of the last case is still set here, so the label has to choose between
    // two alarms that both hold.
    Main().ShowAlarms();
    EXPECT_EQ(Main().esAlarms->text(), QStringLiteral("Overflow DUT"));
    WorkingRecordOf(FW())->Values.TestADCMax = 0;
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::pwaOK);
    // Clearing the error is not enough to hide the label: with pwaOK and a switch-on time it still
    // shows "Amp.Limit" and the time left, as in the first case. Only a time of 0 leaves nothing
    // to show.
    FW().Cycle().SetPwrAmpLastOnTime(0);
    Main().ShowAlarms();
    EXPECT_TRUE(Main().esAlarms->isHidden());
}

} // namespace

namespace {

// The title bar's close button shows its face only; a tap opens the ways to
// close below it, each whole, and a tap on one of them closes that way.
class TCloseButton : public TAppFixture {
protected:
    // Captions of the entries not hidden, in the panel's order. Before a popup panel exists the
    // list is empty, so the function can be called at any point, also for the failure text below.
    QStringList Offered()
    {
        QStringList L;
        if (auto* P = Main().bnClose->PopupPanel.data())
            for (jx::touchui::TPanelButton* E : P->SBList)
                if (!E->isHidden())
                    L << E->Caption();
        return L;
    }
    // Opens the popup and taps the entry whose caption equals AWay exactly, including the trailing
    // space of "Shut Down ". The popup must be closed on entry, because a click on an open one
    // closes it. An entry that is not offered is reported as a failure, with the captions that
    // were.
    void ChooseClose(const QString& AWay)
    {
        jx::touchui::TPanelButton& B = *Main().bnClose;
        EXPECT_EQ(B.Caption(), QStringLiteral("X"));
        B.Click();
        Pump();
        ASSERT_TRUE(B.IsPopupOpen());
        for (jx::touchui::TPanelButton* E : B.PopupPanel->SBList)
            if (!E->isHidden() && E->Caption() == AWay) {
                // The entry must be wide enough for its whole text. The trailing space is left out
                // of the measurement, since cutting it off loses nothing readable.
                EXPECT_GE(E->width(), E->fontMetrics().horizontalAdvance(AWay.trimmed())) << AWay.toStdString();
                E->Click();
                Pump();
                // Leaves at once, because the tap may have closed the window and the panel's list
                // should not be walked any further.
                return;
            }
        ADD_FAILURE() << "not offered: " << AWay.toStdString() << " in " << Offered().join(", ").toStdString();
    }
};

TEST_F(TCloseButton, OffersExitInSimulationAndShutDownOnlyWhereTheRangeHasIt)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Main().bnClose->Click();
    Pump();
    EXPECT_EQ(Offered(), QStringList{QStringLiteral("Exit to Windows")});
    Main().bnClose->Click(); // a second tap closes the popup, nothing else
    Pump();
    EXPECT_FALSE(Main().bnClose->IsPopupOpen());
    EXPECT_TRUE(Main().isVisible());
    // The upper limit of the button's states decides what the popup offers: up to 1 it is the exit
    // only, up to 2 the shutdown as well.
    Main().bnClose->SetStateMax(2);
    Main().bnClose->Click();
    Pump();
    EXPECT_EQ(Offered(), (QStringList{QStringLiteral("Exit to Windows"), QStringLiteral("Shut Down ")}));
    Main().bnClose->Click();
    Pump();
}

TEST_F(TCloseButton, ShutDownAsksFirstAndLetsNothingGoOnNo)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    int ShutDowns = 0;
    // Counts the requests instead of shutting the machine down, and reports success so that the
    // close can go on.
    Main().OnShutdownSystem = [&] { ++ShutDowns; return true; };
    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    // As on the touch screen outside simulation: the popup offers "Shut Down " too.
    Main().bnClose->SetStateMax(2);

    // The answer is queued before the tap because the question is asked while the click is being
    // handled.
    Ui.QueueResult(jx::platform::mrNo);
    ChooseClose(QStringLiteral("Shut Down "));
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to shut down the system?"));
    EXPECT_TRUE(FW().IsHVOn()) << "No leaves everything as it was";
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(ShutDowns, 0);

    Ui.QueueResult(jx::platform::mrYes);
    Main().bnClose->SetStateMax(2); // the simulation's key update took it back to 0 .. 1
    ChooseClose(QStringLiteral("Shut Down "));
    // After Yes three things must have happened: high voltage off, window closed and the system
    // asked to shut down exactly once. The count was still 0 after No, so the 1 belongs to this
    // answer.
    EXPECT_FALSE(FW().IsHVOn());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(ShutDowns, 1);
}

TEST_F(TCloseButton, ExitClosesWithoutAQuestion)
{
    Start({"/SIM", "/6105"});
    ShowOn(pgManual);
    int ShutDowns = 0;
    Main().OnShutdownSystem = [&] { ++ShutDowns; return true; };
    // Compared with the count after the start, so a question asked while starting would not
    // disturb the check.
    const int Asked = Ui.QuestionCount();
    ChooseClose(QStringLiteral("Exit to Windows"));
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(ShutDowns, 0);
}

// The title-bar button (a close of the window itself) asks for unstored
// measurements as the close button does; Cancel keeps everything.
TEST_F(TAppFixture, EveryCloseAsksForUnstoredMeasurementsFirst)
{
    struct TCase {
        const char* Name;
        bool TitleBar;
        int Answer; // of the document question: 2 = cancel
        bool Closed;
    };
    // The answer 2 cancels and keeps the window; 1 and 0 both let it close. Each way of closing is
    // tried with a cancel and with an answer that goes on.
    for (const TCase& C : {TCase{"title bar, cancel", true, 2, false}, TCase{"title bar, saved", true, 1, true},
                           TCase{"close button, cancel", false, 2, false}, TCase{"close button, no", false, 0, true}}) {
        SCOPED_TRACE(C.Name);
        Start({"/SIM", "/6145"});
        ShowOn(pgManual);
        int Asked = 0;
        Main().OnCloseQuery = [&] { ++Asked; return C.Answer; };
        FW().Source().SetACVoltage(1000, true);
        Main().bnF1Click();
        ASSERT_TRUE(FW().IsHVOn());
        // State 1 stands for the exit, the first entry of the popup. It is set directly, so the
        // close button's handler can be called without opening the popup.
        Main().bnClose->SetState(1);
        if (C.TitleBar)
            Main().close();
        else
            Main().bnCloseClick();
        // Exactly one question: the close button's path also closes the window, and that must not
        // ask a second time.
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(Main().isVisible(), !C.Closed);
        EXPECT_EQ(FW().IsHVOn(), !C.Closed) << "a cancelled close lets nothing go";
        // Each case starts a new program, so the old one goes first. It is destroyed while Asked
        // and C still exist, as its close hook refers to both.
        Program.reset();
    }
}

TEST_F(TAppFixture, TappingTheAlarmLabelEndsExtendedAveragingAndTheSimulatedAmpError)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    // Two separate reasons for an alarm are set up, and the single click below must clear both of
    // them.
    FW().SetEnableExtAveraging(true);
    FW().Cycle().SetPwrAmpSuperVisionErrorValue(jx::instrument::TPwrAmpErrorStates(2));
    Main().ShowAlarms();
    ASSERT_TRUE(Main().esAlarms->isVisible());
    QTest::mouseClick(Main().esAlarms, Qt::LeftButton);
    EXPECT_FALSE(FW().Cycle().EnableExtAveraging());
    EXPECT_EQ(FW().Cycle().PwrAmpSuperVisionError(), jx::instrument::pwaOK);
    // The high voltage was not switched on in this test, so no remaining amplifier time keeps the
    // label up once the error is gone.
    EXPECT_TRUE(Main().esAlarms->isHidden());
}

TEST_F(TAppFixture, TitleBarMovesAndMaximisesOnlyOffTheInstrumentScreen)
{
    Start({"/SIM", "/6105"});
    ShowOn(pgManual);
    const QScreen* S = Main().screen();
    // The screen's width decides which half of the test runs. On the instrument's screen it checks
    // that the window stays put and returns early; the moves further down need a larger screen.
    if (FW().RunOnTouchScreen(S->availableGeometry().width())) {
        // The offscreen screen is 800 wide: the instrument's. The window fills it
        // and neither a drag nor a double click moves it.
        EXPECT_EQ(Main().geometry(), QRect(QPoint(0, 0), S->size()));
        QTest::mousePress(Main().esTitleBar, Qt::LeftButton, {}, QPoint(50, 10));
        // (-1, -1) means that no drag is in progress: the press on the title bar must not have
        // recorded a starting point.
        EXPECT_EQ(Main().MoveStart, QPoint(-1, -1));
        QTest::mouseRelease(Main().esTitleBar, Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseDClick(Main().esTitleBar, Qt::LeftButton);
        EXPECT_EQ(Main().geometry(), QRect(QPoint(0, 0), S->size()));
        return;
    }
    // A size and position unlike the screen's, so that both the enlarging and the return to
    // exactly this rectangle can be seen.
    Main().setGeometry(40, 30, 640, 480);
    const QRect Before = Main().geometry();
    QTest::mouseDClick(Main().esTitleBar, Qt::LeftButton);
    EXPECT_EQ(Main().width(), S->geometry().width());
    QTest::mouseDClick(Main().esTitleBar, Qt::LeftButton);
    EXPECT_EQ(Main().geometry(), Before);
}

} // namespace

namespace {

TEST_F(TAppFixture, AltKeysReachTheManualPageAheadOfTheLabelsAccessLetters)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Main().activateWindow();
    // Keyboard focus is only given within an active window; without this wait, focusWidget could
    // be null and the key clicks would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    Manual().edRefVoltage->setFocus();
    Pump();
    // The key goes to whichever widget has the focus, as from a real keyboard. The focus starts on
    // the voltage field, so Alt+F has to move it and Alt+V has to bring it back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), Manual().edFrequency);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), Manual().edRefVoltage);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    Pump();
    EXPECT_TRUE(Manual().bnConnection->IsPopupOpen()) << "Alt+C opens the connection choice";
}

} // namespace

#include "app/HeadlessMonitor.h"

namespace {

// Without a display the live values are printed: a line when they change.
TEST_F(TAppFixture, HeadlessMonitorPrintsTheLiveValues)
{
    Start({"/SIM", "/6145"});
    // An unnamed temporary file takes the output and vanishes when it is closed, so nothing has to
    // be cleaned up.
    std::FILE* Out = std::tmpfile();
    ASSERT_NE(Out, nullptr);
    jx::app::THeadlessMonitor M(*Program->Instrument(), Out, 1000000);
    EXPECT_TRUE(M.Line().startsWith("HV off")) << M.Line().toStdString();
    // The first line counts as a change because nothing was printed before it. The second call
    // follows at once with the same values and must print nothing.
    EXPECT_TRUE(M.PrintIfChanged());
    EXPECT_FALSE(M.PrintIfChanged()) << "an unchanged line is not printed again at once";
    FW().Source().SetACVoltage(2000, true);
    ShowOn(pgManual);
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    Tick(40);
    const QString L = M.Line();
    EXPECT_TRUE(L.startsWith("HV on")) << L.toStdString();
    EXPECT_TRUE(L.contains("kV")) << L.toStdString();
    EXPECT_TRUE(M.PrintIfChanged());
    // A stream that was written to has to be repositioned before it is read. The rewind also
    // brings the buffered lines out and starts the reading at the first one.
    std::rewind(Out);
    // Zeroed and read one byte short of its size, so the text stays terminated even if the buffer
    // fills up.
    char Buf[4096] = {};
    const size_t N = std::fread(Buf, 1, sizeof(Buf) - 1, Out);
    std::fclose(Out);
    const QString Text = QString::fromUtf8(Buf, int(N));
    // Three calls to PrintIfChanged but two lines: the one that returned false left no trace in
    // the output.
    EXPECT_EQ(Text.count("JX6105a: "), 2) << Text.toStdString();
    EXPECT_TRUE(Text.contains("JX6105a: HV on")) << Text.toStdString();
}

} // namespace

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A remote-control port held by another program: the title bar says so.
TEST_F(TAppFixture, TitleBarSaysWhenTheRemotePortIsNotOpen)
{
    const int Holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port and address stay zero, so the system picks a free port on all interfaces. getsockname
    // then tells which one, and a fixed number that might be in use is avoided.
    sockaddr_in A{};
    A.sin_family = AF_INET;
    socklen_t L = sizeof(A);
    ASSERT_EQ(::bind(Holder, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
    ASSERT_EQ(::listen(Holder, 1), 0);
    ASSERT_EQ(::getsockname(Holder, reinterpret_cast<sockaddr*>(&A), &L), 0);
    // The port is in network byte order and has to be converted before it is written as a decimal
    // number to the configuration.
    const int Port = ntohs(A.sin_port);
    QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
    QFile Cfg(ProgramDir + "/JX6105a.cfg");
    ASSERT_TRUE(Cfg.open(QIODevice::Append));
    Cfg.write(QStringLiteral("\r\n[JXRemote]\r\nLANPort=%1\r\nEnabled=1\r\n").arg(Port).toLatin1());
    Cfg.close();
    // The holder stays open until the start is over; closed any earlier, it would free the port
    // and the program could open it.
    Start({"/SIM", "/6145"});
    ::close(Holder);
    const QString Said = QStringLiteral("Port %1 for remote control not open").arg(Port);
    EXPECT_EQ(Program->RemotePortProblem(), Said);
    EXPECT_TRUE(Main().windowTitle().contains(Said)) << Main().windowTitle().toStdString();
    // The longer title does not widen the 800 x 600 window.
    Main().resize(800, 600);
    Main().show();
    Pump();
    // A label's text can raise the smallest width of its window. The long message must not do so,
    // or the window would no longer fit the screen.
    EXPECT_EQ(Main().width(), 800);
    EXPECT_TRUE(Program->StartReport().join('\n').contains(
        QStringLiteral("the remote-control port %1 could not be opened").arg(Port)));
}

} // namespace

namespace {

// The colour at the top of the bar's background gradient and its text colour.
QColor BarTop(const QLabel* L)
{
    // The brush has no gradient unless one was set, and a gradient may have no stops. Both cases
    // return an invalid colour, which fails the comparison instead of reading through a null
    // pointer. The first stop is the top of the bar.
    const QGradient* G = L->palette().brush(QPalette::Window).gradient();
    return G && !G->stops().isEmpty() ? G->stops().first().second : QColor();
}

TEST_F(TAppFixture, TitleBarTurnsRedWithTheHighVoltageAndBlueWithout)
{
    Start({"/SIM", "/6145"});
    struct Case {
        bool HVOn;
        // Red comes twice, so the change is checked in both directions and not only from the state
        // at the start.
        QColor Top, Text;
    } const Cases[] = {{true, QColor(255, 0, 0), Qt::yellow}, {false, QColor(117, 116, 255), Qt::white},
                       {true, QColor(255, 0, 0), Qt::yellow}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.HVOn);
        // Sets the state only; DoUpdate then has to bring the bar's colours in line with it.
        FW().SetHVOnState(C.HVOn);
        Main().DoUpdate();
        const QLabel* T = Main().esTitleBar;
        // A label paints its palette's background only with this switched on; otherwise the
        // colours checked next would be set but not seen.
        EXPECT_TRUE(T->autoFillBackground());
        EXPECT_EQ(BarTop(T), C.Top);
        EXPECT_EQ(T->palette().color(QPalette::WindowText), C.Text);
        EXPECT_TRUE(T->font().bold());
    }
    FW().SetHVOnState(false);
    EXPECT_EQ(BarTop(Main().esAlarms), QColor(255, 0, 0)) << "alarms always stand on red";
    EXPECT_EQ(Main().esAlarms->palette().color(QPalette::WindowText), QColor(Qt::yellow));
}

} // namespace
