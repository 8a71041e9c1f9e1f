// The sequence page in the simulated program: the new document's two rows
// run from "Start Sequence" to the end, one list row per labelled
// connection, stored into the document file.
#include "AppFixture.h"
#include "tests/support/ResultsRecordsSeam.h"

#include "document/QVXML.h"
#include "foundation/JXConsts.h"
#include "sequence/ui/FmResonance.h"
#include "sequence/ui/JXCatchValue.h"
#include "views/JXDataViews.h"
#include "views/JXLogFrames.h"

#include <QFile>
#include <QPlainTextEdit>

using namespace jx::app;
using namespace jx::apptest;

namespace {

// Steps until the sequence ends (bounded).
bool RunToEnd(TAppFixture& F, TJXSequenceFrame& S, const std::function<void()>& ATick, int AMaxTicks = 400)
{
    for (int i = 0; i < AMaxTicks && S.IsSequenceRunning(); ++i)
        ATick();
    return !S.IsSequenceRunning();
}

} // namespace

class TSequenceRun : public TAppFixture {
protected:
    TJXSequenceFrame& Seq() { return *Main().JXSequenceFrame1; }
    void TickOne() { Tick(1); }
};

TEST_F(TSequenceRun, NewDocumentRunsToTheEndInSimulation)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    ASSERT_EQ(S.sgSequence->RowCount(), 3);
    EXPECT_EQ(S.sgSequence->Cells(2, 1), QStringLiteral(" 5 kV"));
    EXPECT_EQ(S.sgSequence->Cells(2, 2), QStringLiteral(" 10 kV"));
    EXPECT_EQ(S.sgSequence->Cells(0, 1), QStringLiteral("1"));
    const QString DocFile = Program->Document()->GetFileName();
    ASSERT_FALSE(DocFile.isEmpty());

    ASSERT_EQ(Face(1), QStringLiteral("Start Sequence"));
    Main().bnF1Click();
    ASSERT_TRUE(S.IsSequenceRunning());
    ASSERT_TRUE(RunToEnd(*this, S, [this] { TickOne(); }))
        << S.Label1->text().toStdString() << " question: " << Ui.LastQuestion().Text.toStdString();
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgSequenceFinished());
    EXPECT_FALSE(FW().IsHVOn());

    const jx::touchui::TFStringGrid& L = *S.ML->sgMeasData;
    ASSERT_EQ(L.RowCount(), 5);
    const QStringList Rows{"1", "1", "2", "2"};
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(L.Cells(1, r), Rows[r - 1]) << r;
    EXPECT_EQ(Face(1), QStringLiteral("Start Sequence"));

    // The document file holds the same rows.
    Pump();
    jx::document::TQVXML Stored;
    ASSERT_TRUE(Stored.Load(DocFile));
    EXPECT_EQ(Stored.JX().MeasData().Grid().GetRowCount(), 5);
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(Stored.JX().MeasData().Grid().GetCell(1, r), Rows[r - 1]) << r;
}

TEST_F(TSequenceRun, ExternalSourceRecordAndCancelOfTheTuningWindow)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    FW().SetExternalACSource(true);
    Main().bnF1Click();
    ASSERT_TRUE(S.IsSequenceRunning());
    auto WaitForTuning = [&] {
        for (int i = 0; i < 50 && !(S.CatchValue && S.CatchValue->IsShowing()); ++i)
            TickOne();
        return S.CatchValue && S.CatchValue->IsShowing();
    };
    ASSERT_TRUE(WaitForTuning());
    auto* W = dynamic_cast<jx::sequence::ui::TJXCatchValue*>(S.CatchValue.get());
    ASSERT_NE(W, nullptr);
    EXPECT_DOUBLE_EQ(W->CatchValue1->FitVal(), 5000);
    // Record takes the row's first connection whatever the voltage.
    W->bnApplyClick();
    TickOne();
    EXPECT_EQ(S.ML->sgMeasData->Cells(1, 1), QStringLiteral("1"));
    // The next connection shows the window again; closing it stops the sequence.
    ASSERT_TRUE(WaitForTuning());
    W->close();
    TickOne();
    EXPECT_FALSE(S.IsSequenceRunning());
    EXPECT_FALSE(W->isVisible());
    EXPECT_FALSE(FW().IsHVOn());
    EXPECT_EQ(S.ML->sgMeasData->RowCount(), 2);
}

TEST_F(TSequenceRun, ACompileErrorShowsTheHostWindowAndStartsNothing)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    S.sgSequence->SetCells(scText, 1, QStringLiteral("#BEFORE\\nbegin Unknown; end;\\n#END"));
    S.sgSequence->SetModified(true);
    Main().bnF1Click();
    EXPECT_FALSE(S.IsSequenceRunning());
    auto* W = Main().findChild<QWidget*>(QStringLiteral("JXSequencer"));
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->isVisible());
    auto* Src = W->findChild<QPlainTextEdit*>(QStringLiteral("mmSource"));
    ASSERT_NE(Src, nullptr);
    EXPECT_TRUE(Src->toPlainText().contains(QStringLiteral("procedure Line_1_Before;"))) << Src->toPlainText().toStdString();
    EXPECT_FALSE(FW().IsHVOn());
}

TEST_F(TSequenceRun, F5TogglesTheResonanceWindowOnTheManualPage)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetResonatingInductanceEnabled(true);
    Main().bnF5Click();
    ASSERT_FALSE(Main().Resonance.isNull());
    EXPECT_TRUE(Main().Resonance->isVisible());
    Tick(3);
    EXPECT_NE(Main().Resonance->stDisp1->text(), QString());
    Main().bnF5Click();
    EXPECT_TRUE(Main().Resonance.isNull());
}

TEST_F(TSequenceRun, TheTitleDropsRunningWhenTheSequenceEndsWithTheVoltageOff)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    Main().bnF1Click();
    ASSERT_TRUE(S.IsSequenceRunning());
    Tick(1);
    // The voltage is already off when the sequence ends (a Break in the
    // instructions, a final pause row).
    FW().SetHVOff();
    Pump();
    EXPECT_TRUE(Main().windowTitle().contains("-Running-")) << Main().windowTitle().toStdString();
    S.StopSequence();
    Pump();
    EXPECT_FALSE(S.IsSequenceRunning());
    EXPECT_FALSE(Main().windowTitle().contains("-Running-")) << Main().windowTitle().toStdString();
}

TEST_F(TSequenceRun, EachRowRecordsItsOwnVoltage)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    // Three rows at 5, 10 and 2 kV (the third a copy of the second).
    S.sgSequence->SetRowCount(4);
    for (int c = 0; c < S.sgSequence->ColCount(); ++c)
        S.sgSequence->SetCells(c, 3, S.sgSequence->Cells(c, 2));
    S.sgSequence->SetCells(0, 3, QStringLiteral("3"));
    S.sgSequence->SetCells(2, 3, QStringLiteral(" 2 kV"));
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
    Pump();
    Main().bnF1Click();
    ASSERT_TRUE(S.IsSequenceRunning());
    ASSERT_TRUE(RunToEnd(*this, S, [this] { TickOne(); }, 600));
    const jx::touchui::TFStringGrid& L = *S.ML->sgMeasData;
    const int UCol = L.Rows(0).indexOf(QStringLiteral("U rms"));
    ASSERT_GE(UCol, 0) << L.Rows(0).join(" | ").toStdString();
    ASSERT_EQ(L.RowCount(), 7);
    // The voltage of each row's own set-point.
    const QStringList Expected{"5.000 kV", "5.000 kV", "10.000 kV", "10.000 kV", "2.000 kV", "2.000 kV"};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(L.Cells(UCol, r).trimmed(), Expected[r - 1]) << L.Rows(r).join(" | ").toStdString();
}

// A replayed raw-data block stands in for the live signal for the rest of the
// run and never follows a row's set-point: a sequence is not started on it,
// and no block is loaded while a sequence runs; both say why.
TEST_F(TSequenceRun, RawDataReplayAndSequenceExcludeEachOther)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Main().FormKeyDown(Qt::Key_F7, Qt::NoModifier); // the signal analysis window
    ShowOn(pgSequence);
    TJXSequenceFrame& S = Seq();
    Tick(2);
    const QString Rec = Tmp.Path() + "/RawData.csv";
    ASSERT_TRUE(FW().RawStore().SaveTo(Rec));
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);

    Main().bnF1Click();
    ASSERT_TRUE(S.IsSequenceRunning());
    int Asked = Ui.QuestionCount();
    View->JXLogFrame1->bnLoadRawData->click();
    ASSERT_EQ(Ui.QuestionCount(), Asked + 1) << "only the refusal, no file dialog";
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SErrRawDataSeqRunning());
    EXPECT_FALSE(Main().FW().SignalSource()->LoadRawData(Rec));
    EXPECT_FALSE(FW().RawStore().IsReplaying());
    S.StopSequence();
    Pump();
    FW().SetHVOff();

    Ui.QueueText(Rec);
    View->JXLogFrame1->bnLoadRawData->click();
    ASSERT_TRUE(FW().RawStore().IsReplaying()) << Ui.LastQuestion().Text.toStdString();
    Asked = Ui.QuestionCount();
    Main().bnF1Click();
    EXPECT_FALSE(S.IsSequenceRunning());
    ASSERT_EQ(Ui.QuestionCount(), Asked + 1);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SErrSeqRawDataReplay());
    EXPECT_FALSE(FW().IsHVOn());
}

// The LOG tab's buttons record a live block at 2 kV and replay it with the voltage off:
// the replay runs on the recording's ranges (the status line), gives its values and keeps
// its channels for the spectrum.
TEST_F(TSequenceRun, LogTabReplaysARecordingOnItsOwnRanges)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Main().FormKeyDown(Qt::Key_F7, Qt::NoModifier); // the signal analysis window
    auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
    ASSERT_NE(View, nullptr);
    auto& G = FW();
    G.SetOpMode(jx::instrument::opMeasure);
    G.Source().SetACVoltage(2000, true);
    G.SetHVOn();
    Tick(40);
    const QString Status = View->StatusBar1->currentMessage();
    const QString Ranges = Status.left(Status.indexOf(QStringLiteral(", Ref")));
    ASSERT_TRUE(Ranges.startsWith(QStringLiteral("Rn = "))) << Status.toStdString();
    const jx::signal::RJXgDResults Live = ReaderRecordOf(G)->GetValues();
    const QString Rec = Tmp.Path() + "/RawData.csv";
    Ui.QueueText(Rec);
    View->JXLogFrame1->bnSaveRawData->click();
    ASSERT_TRUE(QFile::exists(Tmp.Path() + "/RawData.cfg"));

    G.SetHVOff();
    Tick(5);
    Ui.QueueText(Rec);
    View->JXLogFrame1->bnLoadRawData->click();
    ASSERT_TRUE(G.RawStore().IsReplaying()) << Ui.LastQuestion().Text.toStdString();
    EXPECT_TRUE(View->JXLogFrame1->Caption.startsWith(QStringLiteral("C Tan Delta [")));
    for (int i = 0; i < 8; ++i) {
        Tick(1);
        EXPECT_EQ(View->windowTitle(), "Signal Analysis - C Tan Delta [" + Rec + "]");
        SCOPED_TRACE(i);
        EXPECT_TRUE(View->StatusBar1->currentMessage().startsWith(Ranges))
            << View->StatusBar1->currentMessage().toStdString() << " recorded " << Ranges.toStdString();
        const jx::signal::RJXgDResults v = ReaderRecordOf(G)->GetValues();
        EXPECT_NEAR(v.TestCapPar, Live.TestCapPar, 1e-6 * Live.TestCapPar);
        EXPECT_NEAR(v.TgDelta, Live.TgDelta, 1e-6);
        EXPECT_GT(G.Cycle().UIRawData()->ChRef->Max, 0) << "the recording's channels, not the silent generator's";
    }
}
