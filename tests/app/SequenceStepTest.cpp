// The sequence page's step machine on a fake instrument, the manual clock
// and scripted questions: the paths of a row, every end, stops during a
// step and the edge cases of rows and connections.
#include "SeqPageFixture.h"

#include "foundation/JXConsts.h"
#include "sequence/ui/SeqDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

using namespace jx::app;
using namespace jx::apptest;
using jx::foundation::JXConsts::SMsgSequenceFinished;
using jx::foundation::JXConsts::SMsgStepFinished;


// Steps the sequence page through rows written with SetRows and judges a run by three traces: the
// fake instrument's log, the questions put to the operator and the measured-data list. A case sets
// the fake, queues its answers in Ui, starts the page and then steps it, by a fixed count or until
// it is idle. Answers must be queued before the step that asks. Where the set-up of the fake has
// to be in place when the page is built, the case calls TearDown and Create again. A modal window
// blocks the call that opens it, so its user is armed with WhenModal beforehand.
TEST_F(TSeqMachine, ARowMeasuresEachLabelAndRunsItsAfterProcedureEachTime)
{
    // A row is its voltage, its labels as column and text, and its instructions. Label columns
    // begin at 4, so column c is connection c - 4: the labels in 4 and 7 come out as "Conn 0" and
    // "Conn 3".
    SetRows({{" 2 kV", {{4, "C1"}, {7, "C2"}}, "#AFTER\nbegin ShowMessage('after'); end;\n#END"}});
    Page->StartSequence();
    ASSERT_EQ(Page->SeqState, ssInitSeq);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Conns(), QStringList({"Conn 0", "Conn 3"}));
    // The AFTER procedure belongs to the row but runs once per recorded label, so two labels give
    // two messages before the closing one.
    EXPECT_EQ(Texts(), QStringList({"after", "after", SMsgSequenceFinished()}));
    EXPECT_EQ(SeqRowsOfList(), QStringList({"1", "1"}));
    EXPECT_FALSE(FW.HVOn);
    EXPECT_TRUE(FW.Log.contains(QStringLiteral("U 2000")));
    EXPECT_EQ(FW.Log.last(), QStringLiteral("HV off"));
}

// Runs one table of endings on a freshly built page each. Whatever ends the run, the voltage must
// be off when the page is idle and must stay off when it is stepped further.
TEST_F(TSeqMachine, EveryEndSwitchesTheHighVoltageOff)
{
    const struct {
        const char* Name;
        QList<TRow> Rows;
        std::function<void(TFakeSeqInstrument&)> Setup;
        QList<int> Answers;
        // An empty text means that the run ended without asking anything.
        QString LastText;
        // The list opens with one row, which stays blank if nothing is recorded. A pause row adds
        // another only when the run goes on after it: two pause rows give 1 + 1 = 2, while a pause
        // row at the very end adds none and leaves 1.
        int ListRows;
    } Cases[] = {
        {"last row", {{" 1 kV", {{4, "x"}}, ""}}, {}, {}, SMsgSequenceFinished(), 1},
        {"only pause rows", {{"", {}, ""}, {"", {}, ""}}, {}, {}, SMsgSequenceFinished(), 2},
        {"trailing pause row", {{" 1 kV", {{4, "x"}}, ""}, {"", {}, ""}}, {}, {}, SMsgSequenceFinished(), 1},
        {"voltage above the maximum",
         {{" 12 kV", {{4, "x"}}, ""}},
         [](TFakeSeqInstrument& F) { F.MaxVolt = 10000; },
         {jx::platform::mrNo},
         QStringLiteral("Value must be between 0 and 10 kV \r\n Sequence stopped"),
         1},
        {"unlabelled last row", {{" 1 kV", {}, ""}}, {}, {}, QString(), 1},
        {"refused switch-on", {{" 1 kV", {{4, "x"}}, ""}}, [](TFakeSeqInstrument& F) { F.Measuring = false; F.Accurate = false; },
         {}, QString(), 1},
    };
    for (const auto& C : Cases) {
        // The page is rebuilt per case, but FW and Ui belong to the fixture and keep what the
        // previous case did to them, so each field that a Setup may change is put back by hand.
        TearDown();
        FW.Log.clear();
        FW.HVOn = false;
        FW.Measuring = true;
        FW.Accurate = true;
        FW.MaxVolt = 15000;
        Ui.Clear();
        Create();
        // Runs after the resets above, which would otherwise undo it.
        if (C.Setup)
            C.Setup(FW);
        SetRows(C.Rows);
        for (int A : C.Answers)
            Ui.QueueResult(A);
        Page->StartSequence();
        EXPECT_TRUE(RunToIdle()) << C.Name;
        EXPECT_FALSE(FW.HVOn) << C.Name;
        EXPECT_EQ(Ui.QuestionCount() ? Ui.LastQuestion().Text : QString(), C.LastText) << C.Name;
        EXPECT_EQ(ListRows(), C.ListRows) << C.Name;
        // Nothing after the end switches the voltage on again.
        for (int i = 0; i < 5; ++i)
            Step();
        EXPECT_FALSE(FW.HVOn) << C.Name;
    }
}

// A row with an empty voltage cell is a pause row. Three of them run to the normal end without the
// voltage being switched on once.
TEST_F(TSeqMachine, PauseRowsOpenANewSeriesWithoutHighVoltage)
{
    SetRows({{"", {}, ""}, {"", {}, ""}, {"", {}, ""}});
    Page->StartSequence();
    ASSERT_TRUE(RunToIdle());
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
    EXPECT_EQ(ListRows(), 3); // the first series' row and one per pause row that continues
    EXPECT_EQ(Ui.LastQuestion().Text, SMsgSequenceFinished());
}

// Running only the selected row enters at ssInitRowAt instead of ssInitSeq and closes with the
// step message. Unlike the end of a full sequence, it keeps the voltage on, and row 2 is not
// measured.
TEST_F(TSeqMachine, AStepOnlyRunLeavesTheHighVoltageOn)
{
    SetRows({{" 1 kV", {{4, "x"}}, ""}, {" 2 kV", {{4, "y"}}, ""}});
    Page->sgSequence->SetRow(1);
    Page->ExecuteActRow();
    ASSERT_EQ(Page->SeqState, ssInitRowAt);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Ui.LastQuestion().Text, SMsgStepFinished());
    EXPECT_TRUE(FW.HVOn);
    EXPECT_EQ(SeqRowsOfList(), QStringList({"1"}));
}

// The stop comes from the BEFORE procedure, ahead of the row's own commands. #AutoRange=0 is there
// as a probe: had the row gone on after the stop, the fake's AutoRange would be false.
TEST_F(TSeqMachine, AStopFromARowProcedureIsFinal)
{
    SetRows({{" 1 kV", {{4, "x"}}, "#BEFORE\nbegin StopSequence; end;\n#END\n#AutoRange=0"}});
    Page->StartSequence();
    ASSERT_TRUE(RunToIdle());
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
    EXPECT_TRUE(FW.AutoRange); // the row's commands did not run
    EXPECT_EQ(ListRows(), 1);
    // The list row was opened at the start but holds no sequence number, which is how a run
    // without a record looks.
    EXPECT_TRUE(Page->ML->sgMeasData->Cells(1, 1).isEmpty());
}

// The command stores the stray values and the settings, then ends the run with a message. Neither
// its own row nor the 2 kV row after it reaches the point of switching the voltage on.
TEST_F(TSeqMachine, SaveStrayCapStopsTheSequence)
{
    SetRows({{" 1 kV", {{4, "x"}}, "#SaveStrayCap"}, {" 2 kV", {{4, "y"}}, ""}});
    Page->StartSequence();
    ASSERT_TRUE(RunToIdle());
    EXPECT_TRUE(FW.Log.contains(QStringLiteral("Stray")));
    EXPECT_TRUE(FW.Log.contains(QStringLiteral("Store settings")));
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Stray Parameters set to following Values")));
}

// Cancel on the instruction text makes the page idle at once, but the voltage is switched off only
// by a posted message. The log is therefore checked after Pump, not straight after the steps.
TEST_F(TSeqMachine, BreakInTheInstructionsStopsThroughTheMessage)
{
    SetRows({{" 1 kV", {{4, "x"}}, "Connect the cable"}});
    Ui.QueueResult(jx::platform::mrCancel);
    Page->StartSequence();
    Step();
    Step();
    EXPECT_EQ(Page->SeqState, ssIdle);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Connect the cable"));
    Pump(); // the posted stop arrives
    EXPECT_EQ(FW.Log.last(), QStringLiteral("HV off"));
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
}

TEST_F(TSeqMachine, StartingAtALabelCellCollectsFromThatColumn)
{
    SetRows({{" 1 kV", {{4, "a"}, {6, "b"}, {8, "c"}}, ""}, {" 1 kV", {{4, "d"}, {5, "e"}}, ""}});
    // Column 6 is connection 6 - 4 = 2, so row 1 gives 2 and 4 and skips its label in column 4.
    // The start column counts for the first row only: row 2 begins at its own first label and
    // gives 0 and 1.
    Page->sgSequence->setCurrentIndex(Page->sgSequence->Model().index(1, 6));
    Page->ContinueSequence();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Conns(), QStringList({"Conn 2", "Conn 4", "Conn 0", "Conn 1"}));
}

TEST_F(TSeqMachine, TheSameConnectionWithTheVoltageOnNeedsNoSwitch)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 1 kV", {{4, "b"}, {5, "c"}}, ""}});
    Page->StartSequence();
    QList<int> States;
    for (int i = 0; i < 100 && Page->IsSequenceRunning(); ++i) {
        Step();
        // The state is noted after each step, so the count below tells how many steps ended in the
        // noise-calibration wait.
        States << Page->SeqState;
    }
    // Row 2 starts on the connection of row 1: no noise-calibration wait;
    // its second connection is switched with the voltage on.
    EXPECT_EQ(States.count(ssWaitForNoiseCal), 1);
    // One switch-on serves all three labels: the voltage stays on between the rows and through the
    // change of connection.
    EXPECT_EQ(FW.Log.count(QStringLiteral("HV on")), 1);
}

TEST_F(TSeqMachine, HighVoltageLostAsksAndNoEndsTheSequence)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    // Inaccurate values keep the page waiting in ssWaitMeasData; otherwise the row could be
    // recorded and finished before the voltage is taken away.
    FW.Accurate = false;
    Page->StartSequence();
    for (int i = 0; i < 10 && Page->SeqState != ssWaitMeasData; ++i)
        Step();
    ASSERT_EQ(Page->SeqState, ssWaitMeasData);
    FW.HVOn = false;
    Ui.QueueResult(jx::platform::mrNo);
    // A short loss is tolerated: after 3000 on the clock the page still waits, and the further
    // 2500, 5500 in all, brings the question. The queued No stays unused until then.
    Step(3000);
    EXPECT_EQ(Page->SeqState, ssWaitMeasData);
    Step(2500);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgErrHVSwitchedOff());
    EXPECT_EQ(Page->SeqState, ssIdle);
    EXPECT_EQ(FW.Log.last(), QStringLiteral("HV off"));
}

TEST_F(TSeqMachine, TheNoSignalQuestionComesAgainForNormalUsers)
{
    // Set before the page is built again, so that the new page starts with the other model family.
    FW.Zavra = false;
    TearDown();
    Create();
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    FW.Accurate = false;
    FW.TestCurrent = 0;
    Page->StartSequence();
    for (int i = 0; i < 10 && Page->SeqState != ssWaitMeasData; ++i)
        Step();
    ASSERT_EQ(Page->SeqState, ssWaitMeasData);
    // Yes means keep waiting: the question closes, the page stays in its state and DiscardCx is
    // left alone.
    Ui.QueueResult(jx::platform::mrYes);
    Step(5500);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SErrNoTestSignal());
    EXPECT_FALSE(FW.DiscardCx);
    const int Asked = Ui.QuestionCount();
    // The question has its own pause before it returns. 3000 after the answer nothing is asked,
    // 6000 after it the question is back, and this time No ends the run.
    Step(3000);
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    Ui.QueueResult(jx::platform::mrNo);
    Step(3000);
    EXPECT_EQ(Ui.QuestionCount(), Asked + 1);
    EXPECT_EQ(Page->SeqState, ssIdle);
    EXPECT_FALSE(FW.HVOn);
}

TEST_F(TSeqMachine, RaisingTheMaximumGoesThroughItsSetter)
{
    // 16 kV is above the system's 15 kV: the raised maximum stays at the
    // limit and the row still stops with the range message.
    SetRows({{" 16 kV", {{4, "a"}}, ""}});
    FW.MaxVolt = 10000;
    Ui.QueueResult(jx::platform::mrYes);
    Page->StartSequence();
    // Checked before the first step, because the question and the raising of the maximum both
    // happen inside StartSequence.
    EXPECT_DOUBLE_EQ(FW.MaxVolt, 15000);
    ASSERT_TRUE(RunToIdle());
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Value must be between 0 and 15 kV")));
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
}

// Posts the continue command with row numbers from outside. The grid has its header at 0 and one
// data row, so 1 is the only valid number; 0 and 2 test the two borders, -1 and 99 values far
// beyond them.
TEST_F(TSeqMachine, ContinueAtARowOutsideTheGridIsIgnored)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    for (intptr_t Row : {intptr_t(0), intptr_t(2), intptr_t(-1), intptr_t(99)}) {
        jx::platform::SendMessage(Page->Handle(), jx::WM_SEQ_CONTROL, 2, Row);
        EXPECT_EQ(Page->SeqState, ssIdle) << Row;
    }
    jx::platform::SendMessage(Page->Handle(), jx::WM_SEQ_CONTROL, 2, 1);
    EXPECT_EQ(Page->SeqState, ssInitRowAt);
}

namespace {

// A tuning window played by the test. It reports each voltage as out of range, so the page cannot
// record by itself and goes on only when the test sets Result.
class TFakeTuning : public ICatchValue {
public:
    int Result = 0;
    bool Shown = false;
    // Points to a counter owned by the test, because the page owns this object and may destroy it
    // before the count is read.
    int* Closed;
    explicit TFakeTuning(int* AClosed) : Closed(AClosed) {}
    // Showing clears the previous answer, so a test has to set Result after the window is shown.
    void ShowNonModal() override { Shown = true, Result = 0; }
    void SetValue(double, double) override {}
    bool IsInRange(double) const override { return false; }
    int ModalResult() const override { return Result; }
    void Close() override { ++*Closed; Shown = false; }
    bool IsShowing() const override { return Shown; }
};

} // namespace

TEST_F(TSeqMachine, TuningWindowRecordAndCancel)
{
    FW.External = true;
    for (int Answer : {jx::platform::mrOk, jx::platform::mrCancel}) {
        TearDown();
        Create();
        int Closed = 0;
        TFakeTuning* T = nullptr;
        Page->OnCreateCatchValue = [&] {
            auto P = std::make_unique<TFakeTuning>(&Closed);
            // The page takes over the object; T only looks at it and is valid as long as the page
            // keeps the window.
            T = P.get();
            return P;
        };
        SetRows({{" 1 kV", {{4, "a"}}, ""}});
        Page->StartSequence();
        for (int i = 0; i < 10 && Page->SeqState != ssWaitMeasData; ++i)
            Step();
        ASSERT_EQ(Page->SeqState, ssWaitMeasData);
        ASSERT_NE(T, nullptr);
        EXPECT_TRUE(T->Shown);
        Step();
        EXPECT_EQ(ListRows(), 1);
        EXPECT_TRUE(Page->ML->sgMeasData->Cells(1, 1).isEmpty()); // out of range: nothing recorded yet
        T->Result = Answer;
        ASSERT_TRUE(RunToIdle());
        if (Answer == jx::platform::mrOk)
            EXPECT_EQ(SeqRowsOfList(), QStringList({"1"}));
        else
            EXPECT_TRUE(Page->ML->sgMeasData->Cells(1, 1).isEmpty());
        EXPECT_GE(Closed, 1);
        EXPECT_FALSE(FW.HVOn);
    }
}

TEST_F(TSeqMachine, InstructionsOfARow)
{
    FW.Root = Tmp.Path() + "/root";
    QDir().mkpath(FW.Root);
    QStringList Shown;
    // Notes each dialog as picture|text|flag, with "-" for no picture, and returns the text with
    // "!" added, which shows that the edited text reaches the caller.
    Page->OnCmdInfoDialog = [&](const QString& P, const QString& T, bool Info, QString& Out) {
        Shown << QStringLiteral("%1|%2|%3").arg(P.isEmpty() ? "-" : QFileInfo(P).fileName(), T).arg(Info);
        Out = T + "!";
        return int(jx::platform::mrOk);
    };
    // The three rows cover no instructions at all, a command alone, and text followed by a
    // command. Only the last has something to show while running.
    SetRows({{" 1 kV", {}, ""}, {" 1 kV", {}, "#AutoRange=1"}, {" 1 kV", {}, "Look\\r\\n#AutoRange=1"}});
    Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("missing.bmp"));
    QString T;
    FW.HVOn = true;
    // Nothing to show: a blank cell (a missing picture becomes "None"), only commands.
    EXPECT_EQ(Page->ShowSeqInfo(1, true, T), 0);
    EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), QStringLiteral("None"));
    EXPECT_EQ(Page->ShowSeqInfo(2, true, T), 0);
    EXPECT_TRUE(FW.HVOn);
    // The plain text in run mode (the voltage goes off first), the whole text in edit mode.
    EXPECT_EQ(Page->ShowSeqInfo(3, true, T), 1);
    EXPECT_FALSE(FW.HVOn);
    // Edit mode opens the dialog even for an empty row, since the operator may want to enter a
    // text: "" comes back as "!".
    EXPECT_EQ(Page->ShowSeqInfo(1, false, T), 1);
    EXPECT_EQ(T, QStringLiteral("!"));
    EXPECT_EQ(Shown, QStringList({"-|Look\r\n|0", "-||1"}));
    // A missing picture with text: asked whether to look for it; Cancel shows the text alone.
    Page->sgSequence->SetCells(scPicture, 3, QStringLiteral("Pics\\gone.bmp"));
    Ui.QueueResult(jx::platform::mrCancel);
    EXPECT_EQ(Page->ShowSeqInfo(3, true, T), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Bitmap File")));
    EXPECT_EQ(Shown.last(), QStringLiteral("-|Look\r\n|0"));
}

TEST_F(TSeqMachine, ABlankRowShowsNoInstructions)
{
    // A row cleared with Blank Row: no picture, no text; the document folder
    // itself exists and is no picture.
    FW.Root = Tmp.Path() + "/root";
    QDir().mkpath(FW.Root);
    int Dialogs = 0;
    Page->OnCmdInfoDialog = [&](const QString&, const QString&, bool, QString&) {
        ++Dialogs;
        return int(jx::platform::mrOk);
    };
    SetRows({{" 1 kV", {}, ""}});
    // An empty cell and one of blanks must both count as no picture; joined to the root, either
    // would name the folder itself.
    for (const QString& Picture : {QString(), QStringLiteral("  ")}) {
        Page->sgSequence->SetCells(scPicture, 1, Picture);
        Page->sgSequence->SetCells(scText, 1, QString());
        FW.HVOn = true;
        QString T;
        EXPECT_EQ(Page->ShowSeqInfo(1, true, T), 0);
        EXPECT_EQ(Dialogs, 0);
        EXPECT_TRUE(FW.HVOn) << "the voltage stays on";
    }
}

namespace {
// Runs AUser on the modal window once one is open (bounded wait).
void WhenModal(std::function<void(QWidget&)> AUser)
{
    auto* T = new QTimer;
    // Shared with the slot, which runs long after this function has returned.
    auto Tries = std::make_shared<int>(0);
    QObject::connect(T, &QTimer::timeout, [T, Tries, AUser] {
        QWidget* W = QApplication::activeModalWidget();
        // Gives up after 500 ticks of 5 ms, about 2.5 seconds. AUser is then not called, and the
        // test fails on its own flag instead of hanging.
        if (!W && ++*Tries < 500)
            return;
        // Stopped before AUser runs: if AUser processes events, a further tick could call it a
        // second time.
        T->stop();
        T->deleteLater();
        if (W)
            AUser(*W);
    });
    T->start(5);
}
} // namespace

TEST_F(TSeqMachine, ARowScriptAsksInItsOwnDialogAndItsWindowGoesAtTheEnd)
{
    // The script asks before the row runs; Cancel stops the sequence.
    SetRows({{" 1 kV", {{4, "x"}},
              "#BEFORE\nbegin\n if not ExecDialog(NewDialog(10, 10, 200, 120, 'Ready?')) then StopSequence; end;\nend;\n#END"}});
    bool Shown = false;
    // Armed before StartSequence, because the script's dialog runs its own event loop and only a
    // timer can reach it there. Cancel makes ExecDialog return false, and the script then calls
    // StopSequence.
    WhenModal([&](QWidget& D) {
        Shown = D.windowTitle() == QLatin1String("Ready?");
        D.findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    });
    Page->StartSequence();
    ASSERT_TRUE(RunToIdle());
    EXPECT_TRUE(Shown) << Texts().join(u'|').toStdString();
    EXPECT_FALSE(FW.Log.contains(QStringLiteral("HV on")));
    ASSERT_TRUE(Page->ScriptDialogs);
    ASSERT_EQ(Page->ScriptDialogs->Count(), 1);
    // The script's dialog entry stays in the list after the run, but its window is gone and the
    // pointer is cleared.
    EXPECT_EQ(Page->ScriptDialogs->Dialog(0)->pDialog, nullptr);
}

TEST_F(TSeqMachine, TheAlarmWaitBoxHoldsTheRowUntilTheAlarmsAreGone)
{
    for (bool Cancel : {false, true}) {
        SCOPED_TRACE(Cancel);
        FW.Log.clear();
        FW.HVOn = false;
        SetRows({{" 1 kV", {{4, "x"}}, ""}});
        FW.Alarm = true;
        bool BoxShown = false;
        WhenModal([&](QWidget& Box) {
            BoxShown = Box.objectName() == QLatin1String("JXMsgBox");
            if (Cancel) {
                Box.findChild<jx::touchui::TPanelButton*>(QStringLiteral("bnCancel"))->Click();
            } else {
                FW.Alarm = false;
                // The alarm is cleared first and the clock moved afterwards, so that the box finds
                // no alarm when its next check is due and closes without a click.
                Clock.Advance(1000);
            }
        });
        Page->StartSequence();
        ASSERT_TRUE(RunToIdle());
        EXPECT_TRUE(BoxShown);
        EXPECT_EQ(FW.Log.contains(QStringLiteral("HV on")), !Cancel);
        EXPECT_EQ(SeqRowsOfList(), Cancel ? QStringList({""}) : QStringList({"1"}));
    }
}

// The row-script example of the user guide runs as written: every record of
// the row appends a line to the log file and fills the recorded row's Note.
TEST_F(TSeqMachine, TheUserGuidesRowScriptExampleRuns)
{
    QFile Guide(QString::fromUtf8(JX_SOURCE_DIR) + "/docs/user-guide.md");
    ASSERT_TRUE(Guide.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Guide.readAll());
    const qsizetype Marker = Text.indexOf(QStringLiteral("<!-- row-script-example -->"));
    ASSERT_GE(Marker, 0);
    // Skips the opening fence, three backticks and a line break, which makes 4 characters. End
    // lies on the line break before the closing fence, so Script holds just the lines between.
    const qsizetype Begin = Text.indexOf(QStringLiteral("```\n"), Marker) + 4;
    const qsizetype End = Text.indexOf(QStringLiteral("\n```"), Begin);
    ASSERT_GT(End, Begin);
    QString Script = Text.mid(Begin, End - Begin);
    const QString Log = Tmp.File(QStringLiteral("cx-log.txt"));
    // A replace that finds nothing changes nothing and says nothing; this check makes sure that
    // the script really writes to the test's folder and not to the path of the guide.
    ASSERT_TRUE(Script.contains(QStringLiteral("'/tmp/cx-log.txt'")));
    Script.replace(QStringLiteral("/tmp/cx-log.txt"), Log);

    SetRows({{" 2 kV", {{4, "C1"}, {7, "C2"}}, Script}});
    Page->StartSequence();
    ASSERT_EQ(Page->SeqState, ssInitSeq) << Texts().join(" | ").toStdString();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Texts().first().trimmed(), QStringLiteral("Measure the bushing, then press OK."));
    EXPECT_EQ(Texts().last(), SMsgSequenceFinished());
    QFile L(Log);
    ASSERT_TRUE(L.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromLatin1(L.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The row has two labels and its procedure runs after each record, hence two lines.
    ASSERT_EQ(Lines.size(), 2) << "one line per record";
    EXPECT_TRUE(Lines[0].contains(QStringLiteral(" Cx "))) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[0].trimmed().endsWith(QStringLiteral("nF")));
    const auto& G = *Page->ML->sgMeasData;
    ASSERT_EQ(G.RowCount(), 3);
    // The script writes to the Note, which is the last column of the list; row 0 is the header.
    for (int r = 1; r <= 2; ++r)
        EXPECT_TRUE(G.Cells(G.ColCount() - 1, r).startsWith(QStringLiteral("tan d "))) << r << " "
            << G.Cells(G.ColCount() - 1, r).toStdString();
}
