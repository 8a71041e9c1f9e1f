// The sequence page's grid offscreen: rows inserted, blanked and deleted
// with their limits, numbering of pause rows, editing and keys.
#include "SeqPageFixture.h"

#include "KeypadAnswer.h"

#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "touchui/ControlSet.h"
#include "views/FStringGridAdapter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace jx::app;
using namespace jx::apptest;

namespace {

// Extends the page fixture with what these tests share: a touch flag restored after the test, cell
// addressing as column then row, synthetic key presses, and two ways to read a result, from the
// grid on the page or from the saved document. Row 0 is the title row, so data rows count from 1
// and a grid with three steps has a RowCount of 4.
class TSeqPage : public TSeqMachine {
protected:
    void SetUp() override
    {
        TSeqMachine::SetUp();
        // Standard operation unless a test taps.
        OldTouch = jx::touchui::TouchOperation;
        jx::touchui::TouchOperation = false;
    }
    void TearDown() override
    {
        // The base is taken down while the global touch flag still has the test's value; the flag
        // is put back last. Without that, a touch test would change the mode for the tests that
        // run after it in the same process.
        TSeqMachine::TearDown();
        jx::touchui::TouchOperation = OldTouch;
    }
    // Call this in the test body, since SetUp clears the global flag. The tests also call it
    // before building titles or opening an editor, so that both switches are already set then.
    void Touchscreen()
    {
        FW.OnScreen = true;
        jx::touchui::TouchOperation = true;
    }
    // The page shown and active, so that the focus moves as on the screen.
    void ShowPage()
    {
        Page->resize(1000, 600);
        Page->show();
        Page->activateWindow();
        QApplication::setActiveWindow(Page.get());
        Pump();
    }
    // The arguments are column first, like Cells, while the model's index takes the row first,
    // hence the swap. Moving the current index also changes the selection, so a test that needs a
    // block selected does that afterwards.
    void Cursor(int ACol, int ARow)
    {
        Page->sgSequence->setCurrentIndex(Page->sgSequence->Model().index(ARow, ACol));
    }
    // visualRect gives viewport coordinates, so clicks at this point have to be sent to the grid's
    // viewport and not to the grid itself.
    QPoint CellCentre(int ACol, int ARow)
    {
        return Page->sgSequence->visualRect(Page->sgSequence->Model().index(ARow, ACol)).center();
    }
    // sendEvent delivers the press straight to the widget, whether or not it has the focus, and
    // returns when it has been handled. The event can therefore live on the stack, and its effects
    // can be checked on the next line.
    static void Key(QWidget* AWidget, int AKey, const QString& AText = QString())
    {
        QKeyEvent E(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
        QCoreApplication::sendEvent(AWidget, &E);
    }
    // Null means that no editor is open, but an open editor that is not a QLineEdit would give
    // null too. Use it for the single-line columns.
    QLineEdit* OpenEditor() const { return qobject_cast<QLineEdit*>(Page->sgSeqEdit); }
    // Loads the file afresh instead of asking the open document, so it proves that a commit was
    // written to disk. A file that does not load gives "?", which cannot be mistaken for an empty
    // cell.
    QString Stored(int ACol, int ARow)
    {
        jx::document::TQVXML D;
        return D.Load(FW.Doc.GetFileName()) ? D.JX().Sequence().Grid().GetCell(ACol, ARow) : QStringLiteral("?");
    }
    bool OldTouch = true;
    jx::document::TXMLSequenceType Seq() { return FW.Doc.JX().Sequence(); }
    // Writes the limit straight into the open document, past the page. The tests vary the row and
    // the value text, which serves as a tag to follow the limit when rows move.
    void AddLimit(int ARow, const char* AValue)
    {
        Seq().AddLimit(ARow, QStringLiteral(" UST A"), QStringLiteral("V16"), QString::fromLatin1(AValue), false, 0, 16,
                       1.0);
    }
    // The limit values of the rows, in row order ("" for a row without).
    QStringList LimitValues()
    {
        QStringList L;
        const auto G = Seq().Grid();
        // Starts after the title row, so entry 0 of the list belongs to row 1. A row without a
        // Limit node still adds an empty string, which keeps positions and rows in step.
        for (int r = 1; r < G.GetRowCount(); ++r) {
            pugi::xml_node N = G.GetRowNode(r).child("Limit");
            L << (N ? QString::fromUtf8(N.attribute("Value").value()) : QString());
        }
        return L;
    }
};

} // namespace

TEST_F(TSeqPage, InsertAndDeleteMoveTheLimitsWithTheirRows)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}, {" 3 kV", {{4, "c"}}, ""}});
    AddLimit(1, "L1");
    AddLimit(2, "L2");
    AddLimit(3, "L3");
    ASSERT_EQ(LimitValues(), QStringList({"L1", "L2", "L3"}));

    Page->sgSequence->SetRow(1);
    Page->acInsertRowExecute();
    // Three steps, the title row and the new row make 5.
    ASSERT_EQ(Page->sgSequence->RowCount(), 5);
    // The new row is a copy of row 1 after it; the last row takes the last voltage.
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 2), QStringLiteral("Row 1"));
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 3), QStringLiteral("Row 2"));
    // The copy in row 2 gets the cells of row 1 but not its limit. L2 has moved from row 2 to 3
    // and L3 from row 3 to 4.
    EXPECT_EQ(LimitValues(), QStringList({"L1", "", "L2", "L3"}));

    // Delete rows 2 and 3 (the copy and old row 2).
    Page->sgSequence->setCurrentIndex(Page->sgSequence->Model().index(2, 1));
    // The block is selected after the cursor is set, because setting the current index would
    // replace the selection.
    Page->sgSequence->selectionModel()->select(
        QItemSelection(Page->sgSequence->Model().index(2, 1), Page->sgSequence->Model().index(3, 1)),
        QItemSelectionModel::ClearAndSelect);
    // The answer is queued first, because the question is asked inside the call that follows.
    Ui.QueueResult(jx::platform::mrOk);
    Page->acDeleteRowsExecute();
    // 5 rows less 2 leave the title and two steps. Old row 3 is now row 2 and still has L3, while
    // L2 went with its row.
    ASSERT_EQ(Page->sgSequence->RowCount(), 3);
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 2), QStringLiteral("Row 3"));
    EXPECT_EQ(LimitValues(), QStringList({"L1", "L3"}));
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgDeleteSelRows());
}

TEST_F(TSeqPage, InsertIntoAnEmptyGridFillsTheDefaults)
{
    // One row is the title row alone, so there is no step to copy and the insert has to supply the
    // values itself.
    Page->sgSequence->SetRowCount(1);
    Page->acInsertRowExecute();
    ASSERT_EQ(Page->sgSequence->RowCount(), 2);
    const QStringList Expected{"1", " Side", "5 kV", " 50 Hz", " x ", " x ", "   ", "   ", "   ", "   ", "   ", "None", ""};
    // The row's list is cut to SeqColCount, so cells beyond the sequence columns do not affect the
    // comparison.
    EXPECT_EQ(Page->sgSequence->Rows(1).mid(0, SeqColCount), Expected);
}

TEST_F(TSeqPage, PauseRowsHaveNoNumberAndBlankRowAsksFirst)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    Page->sgSequence->SetRow(1);
    // Cancel comes first: the row must keep its voltage, which also leaves it filled for the
    // second attempt with OK.
    Ui.QueueResult(jx::platform::mrCancel);
    Page->acBlankRowExecute();
    EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 1), QStringLiteral(" 1 kV"));
    Ui.QueueResult(jx::platform::mrOk);
    Page->acBlankRowExecute();
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgClearSelLine());
    EXPECT_TRUE(Page->sgSequence->Cells(scVoltage, 1).isEmpty());
    EXPECT_TRUE(Page->sgSequence->Cells(scNr, 1).isEmpty());
    // Numbers follow the row position, not a count of the numbered rows: row 2 stays "2" although
    // row 1 no longer has a number.
    EXPECT_EQ(Page->sgSequence->Cells(scNr, 2), QStringLiteral("2"));
    // Stored into the document file.
    jx::document::TQVXML Stored;
    ASSERT_TRUE(Stored.Load(FW.Doc.GetFileName()));
    // The stored cell is trimmed before the test, so a cell of blanks counts as empty here.
    EXPECT_TRUE(Stored.JX().Sequence().Grid().GetCell(scVoltage, 1).trimmed().isEmpty());
}

TEST_F(TSeqPage, KeysOpenTheEditorOfTheCursorColumn)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    auto& G = *Page->sgSequence;
    Cursor(scDescr, 1);
    // A plain character replaces the cell's text in the editor, while F2 opens it with "Row 1"
    // kept. The other keys must open nothing, including the shifted forms of A and Insert.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        bool Opens;
        const char* Shown; // the editor's text
    } Cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", true, "a"}, // the typed character starts the entry
        {Qt::Key_F2, Qt::NoModifier, "", true, "Row 1"},
        {Qt::Key_Home, Qt::NoModifier, "", false, ""},  {Qt::Key_End, Qt::NoModifier, "", false, ""},
        {Qt::Key_F1, Qt::NoModifier, "", false, ""},    {Qt::Key_A, Qt::ShiftModifier, "A", false, ""},
        {Qt::Key_Insert, Qt::ShiftModifier, "", false, ""},
    };
    // The cursor is not set again between the cases. F2 must therefore open the editor from the
    // grid's current cell, although the Escape before it left SeqCol at -1.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Key);
        QKeyEvent E(QEvent::KeyPress, C.Key, C.Mods, QString::fromLatin1(C.Text));
        QCoreApplication::sendEvent(&G, &E);
        ASSERT_EQ(OpenEditor() != nullptr, C.Opens);
        if (!C.Opens)
            continue;
        EXPECT_EQ(OpenEditor()->text(), QString::fromLatin1(C.Shown));
        EXPECT_EQ(Page->sgSeqEdit, Page->ColumnEditor(scDescr));
        EXPECT_TRUE(FW.MeasStopped) << "measuring pauses while the editor is open";
        // Escape closes it without a commit.
        Key(OpenEditor(), Qt::Key_Escape);
        EXPECT_EQ(OpenEditor(), nullptr);
        // -1 stands for no remembered cell. The editor widget itself is hidden, not destroyed, so
        // the column still returns it on the next line.
        EXPECT_EQ(Page->SeqCol, -1);
        EXPECT_FALSE(Page->ColumnEditor(scDescr)->isVisible());
        EXPECT_EQ(G.Cells(scDescr, 1), QStringLiteral("Row 1"));
        EXPECT_FALSE(FW.MeasStopped);
    }
    // Title and one step: Shift+Insert in the table above must not have added a row, unlike the
    // plain Insert below.
    EXPECT_EQ(G.RowCount(), 2);
    // Selecting a cell remembers it again.
    Cursor(scVoltage, 1);
    EXPECT_EQ(Page->SeqCol, scVoltage);
    EXPECT_EQ(Page->SeqRow, 1);
    // Insert adds a row; no column editor for the number.
    Key(&G, Qt::Key_Insert);
    EXPECT_EQ(G.RowCount(), 3);
    // False together with a null editor means that the number column cannot be edited at all. For
    // a text column, false just means that the commit is still to come.
    EXPECT_FALSE(Page->EditSeqCell(scNr, 1));
    EXPECT_EQ(OpenEditor(), nullptr);
}

TEST_F(TSeqPage, TypedValuesCommitWithTheBlankRuleWithinTheLimits)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    // The maximum must be set before the titles are built, since that is when the voltage editor
    // picks it up. Setting it later would leave the old limit in force for the cases below.
    FW.MaxVolt = 10000;
    Page->BuildSeqTitles(); // the voltage editor takes the maximum
    // A commit flips the leading blank: " 1 kV" becomes "7 kV" without one, and "7 kV" becomes "
    // 7.5 kV" with one. Numbers are also put into the unit's form, so 7500 reads 7.5 kV and 60
    // reads 60 Hz. A refused value or Escape leaves the old text, blank included.
    const struct {
        int Col;
        const char* Before;
        const char* Typed;
        int CloseKey;
        const char* After;
        bool LimitsShown;
    } Cases[] = {
        {scVoltage, " 1 kV", "7 kV", Qt::Key_Return, "7 kV", false},
        {scVoltage, "7 kV", "7500", Qt::Key_Down, " 7.5 kV", false},
        {scVoltage, " 1 kV", "12 kV", Qt::Key_Return, " 1 kV", true}, // above the maximum: not committed
        {scFrequency, " 50 Hz", "60", Qt::Key_Up, "60 Hz", false},
        {scFrequency, " 50 Hz", "1000 Hz", Qt::Key_Return, " 50 Hz", true},
        {scDescr, "HV side", "LV side", Qt::Key_Return, " LV side", false},
        {scFirstConn, " a ", "C hl", Qt::Key_Down, "C hl", false},
        {scFirstConn, " a ", "C hl", Qt::Key_Escape, " a ", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Ui.Clear();
        // This sets the grid alone and stores nothing. That is why the file still holds "C hl"
        // after the last case, which puts " a " into the cell and ends with Escape.
        Page->sgSequence->SetCells(C.Col, 1, QString::fromUtf8(C.Before));
        Cursor(C.Col, 1);
        EXPECT_FALSE(Page->EditSeqCell(C.Col, 1)) << "nothing is committed before the editor closes";
        ASSERT_NE(OpenEditor(), nullptr);
        // The editor lies over the cell.
        EXPECT_EQ(OpenEditor()->geometry(), Page->sgSequence->visualRect(Page->sgSequence->Model().index(1, C.Col)));
        // With the old text selected, the first typed character replaces it instead of being added
        // to it.
        OpenEditor()->selectAll();
        QTest::keyClicks(OpenEditor(), QString::fromUtf8(C.Typed));
        Key(OpenEditor(), C.CloseKey);
        EXPECT_EQ(OpenEditor(), nullptr);
        EXPECT_EQ(Page->sgSequence->Cells(C.Col, 1), QString::fromUtf8(C.After));
        // Compares two truths, so it fails both when the limits message is missing and when it
        // appears for an accepted value.
        EXPECT_EQ(Ui.QuestionCount() == 1 && Ui.LastQuestion().Kind == jx::platform::uqMessageBox, C.LimitsShown);
        // Return and Down go on to row 2, even after a refused value. Up stays on row 1, since
        // above it there is just the title row. Escape is left out of this check.
        if (C.CloseKey != Qt::Key_Escape)
            EXPECT_EQ(Page->sgSequence->Row(), C.CloseKey == Qt::Key_Up ? 1 : 2);
    }
    // The last commit reached the document file.
    EXPECT_EQ(Stored(scFirstConn, 1), QStringLiteral("C hl"));
    // The editor stays over its cell when its column is sized.
    Page->EditSeqCell(scVoltage, 1);
    ASSERT_NE(OpenEditor(), nullptr);
    // Resizing changes the cell's rectangle while the editor is open, so the editor has to be
    // placed again to match it.
    Page->sgSequence->horizontalHeader()->resizeSection(scVoltage, 130);
    EXPECT_EQ(OpenEditor()->geometry(), Page->sgSequence->visualRect(Page->sgSequence->Model().index(1, scVoltage)));
    Key(OpenEditor(), Qt::Key_Escape);
    EXPECT_FALSE(FW.MeasStopped);

    // The instruction is edited in the instructions dialog and stored escaped.
    Ui.QueueText(QStringLiteral("Line 1\r\n#AutoRange=1"));
    EXPECT_TRUE(Page->EditSeqCell(scText, 1));
    // The real line break is stored as the characters \r\n written out, so the text stays on one
    // line in the cell. The blank rule of the other columns does not apply to the instruction.
    EXPECT_EQ(Page->sgSequence->Cells(scText, 1), QStringLiteral("Line 1\\r\\n#AutoRange=1"));
    EXPECT_EQ(Stored(scText, 1), QStringLiteral("Line 1\\r\\n#AutoRange=1"));
}

TEST_F(TSeqPage, LeavingTheEditorCommitsUnlessTheNumberIsOutOfLimits)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    FW.MaxVolt = 10000;
    Page->BuildSeqTitles();
    ShowPage();
    // The rounds build on each other: the first commits 3 kV, and the second types 30 kV, which is
    // 30000 against a maximum of 10000, so the 3 kV of the first round must remain.
    for (const auto& [Typed, After] : {std::pair{"3 kV", "3 kV"}, std::pair{"30 kV", "3 kV"}}) {
        SCOPED_TRACE(Typed);
        Cursor(scVoltage, 1);
        // Real focus is needed here, because the commit under test is set off by the editor losing
        // it to the clicked cell.
        Page->sgSequence->setFocus();
        Key(Page->sgSequence, Qt::Key_F2);
        ASSERT_NE(OpenEditor(), nullptr);
        EXPECT_TRUE(OpenEditor()->hasFocus());
        OpenEditor()->selectAll();
        QTest::keyClicks(OpenEditor(), QString::fromLatin1(Typed));
        // A click on another cell leaves the editor: it belongs to its own cell.
        QTest::mouseClick(Page->sgSequence->viewport(), Qt::LeftButton, {}, CellCentre(scFrequency, 2));
        Pump();
        EXPECT_EQ(OpenEditor(), nullptr);
        EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 1), QString::fromLatin1(After));
        // The typed voltage must not land in the clicked cell, even though the cursor is already
        // there when the commit is done.
        EXPECT_EQ(Page->sgSequence->Cells(scFrequency, 2), QStringLiteral(" 50 Hz"));
        // The cursor stays on the cell clicked.
        EXPECT_EQ(Page->sgSequence->Row(), 2);
        EXPECT_EQ(Page->sgSequence->Col(), scFrequency);
    }
}

TEST_F(TSeqPage, TouchscreenEditsOnTheKeypadAndKeyboard)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    FW.MaxVolt = 10000;
    // Touch operation is switched on before the titles are built, so the column editors are made
    // under it.
    Touchscreen();
    Page->BuildSeqTitles();
    ShowPage();
    using jx::touchui::TAscInputForm;
    using jx::touchui::TNumInputForm;
    struct TCase {
        const char* Name;
        std::initializer_list<const char*> Keys;
        bool Refused; // OK refused by the keypad (then cancelled)
        const char* After;
    };
    // The first case stores 7 kV and the next two must leave it alone: one is cancelled, the other
    // enters 20 kV, above the 10 kV maximum. The order therefore matters.
    for (const TCase& C : {TCase{"ok", {"pn7", "pnKilo", "pnOK"}, false, "7 kV"},
                           TCase{"cancel", {"pn3", "pnCancel"}, false, "7 kV"},
                           TCase{"rejected", {"pn2", "pn0", "pnKilo", "pnOK"}, true, "7 kV"}}) {
        SCOPED_TRACE(C.Name);
        Ui.Clear();
        bool Opened = false, StayedOpen = false;
        // The handler is registered before the double tap, because the keypad runs modally and the
        // click does not return until the form is closed.
        OnModalForm<TNumInputForm>([&](TNumInputForm* F) {
            // Records whether a form came up at all. Without one the handler just returns, and the
            // check of Opened after the taps reports it.
            if (!(Opened = F != nullptr))
                return;
            EXPECT_TRUE(TapKeys(F, C.Keys));
            if (C.Refused) {
                // A refused OK leaves the keypad on the screen. It has to be rejected here, or the
                // modal call would never end.
                StayedOpen = F->isVisible();
                F->reject();
            }
        });
        // The cell tapped, then tapped twice (the touch screen's double tap).
        QTest::mouseClick(Page->sgSequence->viewport(), Qt::LeftButton, {}, CellCentre(scVoltage, 1));
        QTest::mouseDClick(Page->sgSequence->viewport(), Qt::LeftButton, {}, CellCentre(scVoltage, 1));
        Pump();
        EXPECT_TRUE(Opened);
        EXPECT_EQ(StayedOpen, C.Refused);
        EXPECT_EQ(Ui.QuestionCount() >= 1, C.Refused) << "the limits are shown";
        EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 1), QString::fromLatin1(C.After));
        EXPECT_EQ(OpenEditor(), nullptr);
        EXPECT_FALSE(Page->ColumnEditor(scVoltage)->isVisible()) << "no editor over the cell";
        EXPECT_FALSE(FW.MeasStopped);
    }
    EXPECT_EQ(Stored(scVoltage, 1), QStringLiteral("7 kV"));

    // A label on the keyboard, then offered for the other selected cells.
    auto& G = *Page->sgSequence;
    Cursor(scFirstConn, 1);
    // The cursor stays in row 1 and both rows of the label column are selected, so the text
    // entered for row 1 can be offered to row 2.
    G.selectionModel()->select(QItemSelection(G.Model().index(1, scFirstConn), G.Model().index(2, scFirstConn)),
                               QItemSelectionModel::ClearAndSelect);
    QString Shown;
    OnModalForm<TAscInputForm>([&](TAscInputForm* K) {
        ASSERT_NE(K, nullptr);
        Shown = K->edText->text();
        K->edText->setText(QStringLiteral("C hl"));
        K->Key(QStringLiteral("pnOK"))->Click();
    });
    Ui.QueueResult(jx::platform::mrOk);
    Page->RunTool(1);
    EXPECT_EQ(Shown, QStringLiteral("a"));
    // The old label "a" had no leading blank, so the new one gets it. The same text, blank
    // included, is then copied to row 2 and quoted in the question.
    EXPECT_EQ(G.Cells(scFirstConn, 1), QStringLiteral(" C hl"));
    EXPECT_EQ(G.Cells(scFirstConn, 2), QStringLiteral(" C hl"));
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to apply ' C hl' for all selected fields?"));

    // The instruction on the keyboard's memo: shown unescaped, stored escaped.
    G.SetCells(scText, 1, QStringLiteral("a\\tb"));
    OnModalForm<TAscInputForm>([&](TAscInputForm* K) {
        ASSERT_NE(K, nullptr);
        Shown = K->GetText();
        // The memo is given a real tab, and the cell must end up with a backslash and a t. The old
        // value goes the other way when it is shown.
        K->edMemo->setPlainText(QStringLiteral("one\ttwo"));
        K->Key(QStringLiteral("pnOK"))->Click();
    });
    EXPECT_TRUE(Page->EditSeqCell(scText, 1));
    EXPECT_EQ(Shown, QStringLiteral("a\tb"));
    EXPECT_EQ(G.Cells(scText, 1), QStringLiteral("one\\ttwo"));
}

TEST_F(TSeqPage, OneValueForSeveralSelectedCells)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}, {" 3 kV", {{4, "c"}}, ""}});
    auto& G = *Page->sgSequence;
    G.setCurrentIndex(G.Model().index(1, 4));
    // Rows 1 to 3 by columns 4 to 8 are 15 cells. The value comes from the current cell, row 1 and
    // column 4, so "b" and "c" in the rows below are overwritten by "a".
    G.selectionModel()->select(QItemSelection(G.Model().index(1, 4), G.Model().index(3, 8)),
                               QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrOk);
    EXPECT_TRUE(Page->CheckMultipleCellSelected());
    EXPECT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to apply 'a' for all selected fields?"));
    for (int r = 1; r <= 3; ++r)
        for (int c = 4; c <= 8; ++c)
            EXPECT_EQ(G.Cells(c, r), QStringLiteral("a")) << c << "," << r;
    // A single cell, or cells outside the labels over several columns, do not qualify.
    G.selectionModel()->select(G.Model().index(1, 2), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(Page->CheckMultipleCellSelected());
    G.selectionModel()->select(QItemSelection(G.Model().index(1, 1), G.Model().index(2, 2)),
                               QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(Page->CheckMultipleCellSelected());
    // Still the one question from above: a selection that does not qualify returns false without
    // asking.
    EXPECT_EQ(Ui.QuestionCount(), 1);
}

// A grid read from its SI values: voltage and frequency in their editors' form,
// every other column as stored.
TEST_F(TSeqPage, SIValuesReadBackInTheEditorsForm)
{
    jx::views::TFStringGridAdapter A(*Page->sgSequence);
    ASSERT_TRUE(A.HasConvertSIHandler());
    // Values are in volts and hertz, and 1250 gives "1.25 kV" with no leading blank. For the other
    // columns the number is ignored and the text passed in comes back.
    const struct {
        int Col;
        double Value;
        QString Text;
    } Cases[] = {
        {scVoltage, 10000, "10 kV"},
        {scVoltage, 1250, "1.25 kV"},
        {scFrequency, 50, "50 Hz"},
        {scDescr, 1, "kept"},
        {scFirstConn, 2, "kept"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(A.ConvertSI(C.Col, C.Value, QStringLiteral("kept")), C.Text) << C.Col << " " << C.Value;
}

TEST_F(TSeqPage, PicturesAreStoredRelativeToTheDocumentRoot)
{
    FW.Root = Tmp.Path() + "/root";
    // This test does not create the picture folder beforehand, so the first picture taken from
    // outside the root also needs the folder to be made.
    FW.Bitmap = FW.Root + "/Bitmap";
    QDir().mkpath(FW.Root + "/Pics");
    QDir().mkpath(Tmp.Path() + "/other");
    QDir().mkpath(FW.Root + "/Nonesuch");
    auto Touch = [](const QString& F, const QByteArray& B = "BM") {
        QFile f(F);
        f.open(QIODevice::WriteOnly);
        f.write(B);
    };
    Touch(FW.Root + "/Pics/a.bmp");
    Touch(Tmp.Path() + "/other/b.bmp", "BM-other");
    Touch(FW.Root + "/Nonesuch/c.bmp");
    // A file below the root is stored by its relative path with backslashes; one from outside is
    // first copied to the picture folder. The order counts: the first b.bmp case makes the copy,
    // so the next two meet an existing file and are asked about it. The last two files are never
    // created, and the cell becomes None.
    const struct {
        QString Chosen;
        QList<int> Answers;
        QString Cell;
    } Cases[] = {
        {FW.Root + "/Pics/a.bmp", {}, "Pics\\a.bmp"},
        {FW.Root + "/Nonesuch/c.bmp", {}, "Nonesuch\\c.bmp"}, // only the file's name can say None
        {Tmp.Path() + "/other/b.bmp", {}, "Bitmap\\b.bmp"},
        {Tmp.Path() + "/other/b.bmp", {jx::platform::mrCancel}, "unchanged"}, // exists: Cancel abandons
        {Tmp.Path() + "/other/b.bmp", {jx::platform::mrOk}, "Bitmap\\b.bmp"},
        {Tmp.Path() + "/other/none.bmp", {}, "None"},
        {Tmp.Path() + "/other/missing.bmp", {}, "None"},
    };
    for (const auto& C : Cases) {
        Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("unchanged"));
        // The file dialog's answer must be queued before the one for the overwrite question, since
        // answers are taken in the order in which the questions come.
        Ui.QueueAnswer({jx::platform::mrOk, true, C.Chosen});
        for (int A : C.Answers)
            Ui.QueueResult(A);
        Page->EditSeqCell(scPicture, 1);
        EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), C.Cell) << C.Chosen.toStdString();
    }
    // The copy has different bytes from the other pictures, which shows that the content was
    // copied and not just the name stored.
    EXPECT_EQ(jx::testsupport::ReadFileBytes(FW.Bitmap + "/b.bmp"), QByteArray("BM-other"));

    // A failed copy is reported and stores nothing: the picture folder is a file.
    QDir(FW.Bitmap).removeRecursively();
    // A plain file under the folder's name means that nothing can be created below it, so the copy
    // fails without any change to access rights.
    Touch(FW.Bitmap);
    Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("unchanged"));
    Ui.QueueAnswer({jx::platform::mrOk, true, Tmp.Path() + "/other/b.bmp"});
    const int Asked = Ui.QuestionCount();
    Page->EditSeqCell(scPicture, 1);
    EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), QStringLiteral("unchanged"));
    EXPECT_EQ(Ui.QuestionCount(), Asked + 2); // the file dialog and the message
}

// Touch operation chooses the picture in the program's own open dialog: the
// picture folder, bitmaps only, the document root as home.
TEST_F(TSeqPage, TouchOperationChoosesThePictureInTheProgramsOpenDialog)
{
    using jx::document::ui::TXMLOpenDialog;
    Touchscreen();
    FW.Root = Tmp.Path() + "/root";
    FW.Bitmap = FW.Root + "/Bitmap";
    QDir().mkpath(FW.Bitmap);
    for (const char* N : {"/Bitmap/a.bmp", "/Bitmap/notes.txt"}) {
        QFile f(FW.Root + N);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM");
    }
    const struct {
        bool Open;
        QString Cell;
    } Cases[] = {{true, "Bitmap\\a.bmp"}, {false, "unchanged"}};
    for (const auto& C : Cases) {
        Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("unchanged"));
        QString Title, Path, Home;
        QStringList Listed;
        // The handler runs while the dialog is open, so what it sees is copied into locals and
        // compared after EditSeqCell has returned.
        jx::apptest::OnModalForm<TXMLOpenDialog>(
            [&](TXMLOpenDialog* D) {
                ASSERT_NE(D, nullptr);
                Title = D->windowTitle();
                Path = D->Path();
                Home = D->HomeFolder();
                // The listing has to be complete before it is read, or the count could be taken
                // from a partly filled list.
                D->WaitForListing();
                Listed = D->ListedPaths();
                if (C.Open) {
                    // The name history goes to the test's folder, not beside the program.
                    D->SetCFGFileName(Tmp.Path() + "/names.cfg");
                    D->SetFileName(FW.Bitmap + "/a.bmp");
                    D->bnOpenClick();
                } else {
                    D->bnCancelClick();
                }
            },
            200);
        const int Asked = Ui.QuestionCount();
        Page->EditSeqCell(scPicture, 1);
        EXPECT_EQ(Title, QStringLiteral("Load Bitmap File"));
        // Canonical paths are compared, so a temporary folder reached through a symbolic link does
        // not make equal folders look different.
        EXPECT_EQ(QDir(Path).canonicalPath(), QDir(FW.Bitmap).canonicalPath());
        EXPECT_EQ(Home, FW.Root);
        // The folder holds a.bmp and notes.txt; a count of 1 shows that the text file was filtered
        // out.
        EXPECT_EQ(Listed.size(), 1) << Listed.join(u',').toStdString();
        EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), C.Cell);
        EXPECT_EQ(Ui.QuestionCount(), Asked); // no plain file dialog
    }
}

TEST_F(TSeqPage, DeleteLimitsOfTheSelectedFields)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    AddLimit(1, "L1");
    AddLimit(2, "L2");
    auto& G = *Page->sgSequence;
    G.setCurrentIndex(G.Model().index(2, 4));
    G.selectionModel()->select(G.Model().index(2, 4), QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrCancel);
    Page->RunTool(3);
    // Cancel leaves both limits, so the second call starts from the same state and with the same
    // selection.
    EXPECT_EQ(LimitValues(), QStringList({"L1", "L2"}));
    Ui.QueueResult(jx::platform::mrOk);
    Page->RunTool(3);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgDeleteSelLimits());
    // The list still has two entries: the limit of row 2 is gone, but the row itself remains.
    EXPECT_EQ(LimitValues(), QStringList({"L1", ""}));
}

// The text editors of the grid are made when their column is first edited,
// with the hints of the titles they belong to; new titles make them anew.
TEST_F(TSeqPage, TextEditorsAreMadeWhenFirstEdited)
{
    QWidget* Host = Page->sgSequence->viewport();
    auto Made = [&](const char* Name) { return Host->findChildren<QWidget*>(QString::fromLatin1(Name)).size(); };
    // These counts must come before any call of ColumnEditor, because asking for a column is what
    // makes its editor.
    EXPECT_EQ(Made("edInstruction"), 0);
    EXPECT_EQ(Made("edLabel"), 0);
    EXPECT_EQ(Made("edDescr"), 0);
    EXPECT_EQ(Made("edVoltage"), 1) << "the number editors read the grid's SI values back";
    EXPECT_EQ(Made("edFrequency"), 1);
    struct TCase { int Col; const char* Name; QString Hint; } Cases[] = {
        {scText, "edInstruction", jx::foundation::JXConsts::SConnectionHint()},
        {scFirstConn + 2, "edLabel", jx::foundation::JXConsts::SCONN_HELP()},
        {scDescr, "edDescr", jx::foundation::JXConsts::SCIRC_HELP()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget* E = Page->ColumnEditor(C.Col);
        ASSERT_NE(E, nullptr);
        EXPECT_EQ(E->objectName(), QString::fromLatin1(C.Name));
        EXPECT_EQ(E->toolTip(), C.Hint);
        // isHidden looks at the widget's own state. isVisible would also be false just because the
        // page is not shown, and so would prove less.
        EXPECT_TRUE(E->isHidden());
        EXPECT_EQ(Page->ColumnEditor(C.Col), E) << "made once";
    }
    EXPECT_EQ(Made("edLabel"), 1) << "one label column asked for";
    // QPointer becomes null when its widget is destroyed. The check right after the rebuild thus
    // requires the old editor to be gone at once, without waiting for the event loop, so a pointer
    // kept from before new titles must not be used.
    QPointer<QWidget> Old = Page->ColumnEditor(scText);
    Page->BuildSeqTitles();
    EXPECT_TRUE(Old.isNull()) << "new titles drop the old editors";
    // The rebuild makes no text editor by itself; the next request for the column creates a new
    // one.
    EXPECT_EQ(Made("edInstruction"), 0);
    ASSERT_NE(Page->ColumnEditor(scText), nullptr);
}
