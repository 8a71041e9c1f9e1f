// The column chooser: the dialog's list operations, and the grid rearranged
// after a new choice so that recorded data and notes follow their columns.
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "tests/support/ScriptedUiServices.h"
#include "views/DualListDlg.h"
#include "views/JXFormula.h"
#include "views/JXMeasList.h"
#include "MeasListFixture.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace jx::views;
namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;

namespace {

// Selects the items of AList whose captions are given.
void Select(QListWidget* AList, const QStringList& Captions)
{
    // Captions that are not in the list are passed over silently, so a misspelt one leaves nothing
    // selected and the click that follows has nothing to act on.
    AList->clearSelection();
    for (int i = 0; i < AList->count(); ++i)
        if (Captions.contains(AList->item(i)->text())) {
            // Moving the current row may also change the selection, depending on the list's
            // selection mode, so the item is selected explicitly afterwards.
            AList->setCurrentRow(i);
            AList->item(i)->setSelected(true);
        }
}

// Gives the captions from top to bottom. The order matters, because the order of the target list
// becomes the order of the grid's columns.
QStringList Texts(QListWidget* AList)
{
    QStringList R;
    for (int i = 0; i < AList->count(); ++i)
        R << AList->item(i)->text();
    return R;
}

// Starts each test with "U eff" and "Cx" chosen, shown in grid columns 5 and 6, and with the notes
// in the last column. Tests change the choice through Define and then compare the grid with the
// choice stored in the document.
class ColumnChooserTest : public jx::viewstest::TMeasListFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the lines below already use List.
        TMeasListFixture::SetUp();
        // Two recorded rows with notes.
        List->AddMeasurement(false, QStringLiteral("a"), -1);
        List->AddMeasurement(false, QStringLiteral("b"), -1);
        // Taken from the column count because the notes follow the chosen values: with three
        // values they are in column 8, with one in column 6.
        NoteCol = List->sgMeasData->ColCount() - 1;
        List->sgMeasData->SetCells(NoteCol, 1, QStringLiteral("note 1"));
        List->sgMeasData->SetCells(NoteCol, 2, QStringLiteral("note 2"));
    }
    // Runs Define Columns with the dialog scripted by AScript, closed with OK
    // (or Cancel), the question answered with AAnswer.
    void Define(const std::function<void(TDualListDlg&)>& AScript, bool AOk = true,
                int AAnswer = jx::platform::mrOk)
    {
        // The answer has to be queued before the action starts, since the question is asked while
        // acDefineColumnsExecute is still running.
        Ui.QueueResult(AAnswer);
        // The timer is set before the action and fires once the dialog's event loop runs, so the
        // script works on the open dialog. AScript and AOk are captured by value because the
        // lambda runs later.
        QTimer::singleShot(0, [AScript, AOk] {
            TDualListDlg& D = TDualListDlg::Instance();
            AScript(D);
            if (AOk)
                D.bnOk->Click();
            else
                D.bnCancel->Click();
        });
        List->acDefineColumnsExecute();
    }
    QStringList Header() const { return List->sgMeasData->Rows(0); }
    // The stored choice is a list of value numbers in display order. In these tests 0 is "Conn", 1
    // "U eff", 2 "Cx" and 3 "Formula", so "2, 1" means "Cx" before "U eff".
    QString Selection() const { return Doc.JX().Sequence().FieldSelection().GetValue(); }

    // Declared before Override, which is built from it; members are destroyed in reverse order, so
    // Ui outlives the override.
    TScriptedUiServices Ui;
    TUiServicesOverride Override{Ui};
    int NoteCol = 0;
};

TEST_F(ColumnChooserTest, MoreColumnsKeepDataAndNotes)
{
    Define([](TDualListDlg& D) {
        EXPECT_EQ(Texts(D.DstList), QStringList({"U eff", "Cx"}));
        EXPECT_EQ(Texts(D.SrcList), QStringList({"Conn", "Formula"}));
        Select(D.SrcList, {"Conn"});
        // The included item goes to the end, giving "U eff", "Cx", "Conn". Two moves up then bring
        // "Conn" to the front, and the third has no row left to move to.
        D.IncludeBtnClick();
        Select(D.DstList, {"Conn"});
        D.bnUpClick();
        D.bnUpClick();
        D.bnUpClick(); // already first: stays
    });
    EXPECT_EQ(Selection(), QStringLiteral("0, 1, 2"));
    // "Conn" takes column 5, so both old values and the notes move one column to the right,
    // together with their recorded cells.
    EXPECT_EQ(Header().mid(5), QStringList({"Conn", "U eff", "Cx", JXConsts::SComment()}));
    for (int r = 1; r <= 2; ++r) {
        EXPECT_TRUE(Cell(5, r).isEmpty()) << "a newly chosen value starts empty";
        EXPECT_EQ(Cell(6, r), QStringLiteral("10.00 kV"));
        EXPECT_EQ(Cell(7, r), QStringLiteral("1.000 nF"));
        EXPECT_EQ(Cell(8, r), QStringLiteral("note %1").arg(r));
    }
    // The document's grid follows.
    EXPECT_EQ(Doc.JX().MeasData().Grid().GetCell(8, 2), QStringLiteral("note 2"));
    // An assertion rather than an expectation, because LastQuestion is meaningful only if a
    // question was asked.
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SMsgUseSelection());
}

TEST_F(ColumnChooserTest, FewerColumnsDropTheOthers)
{
    // Removing the first value checks the shift to the left: "Cx" moves from column 6 to 5 and the
    // notes close up to column 6. The excluded caption joins the end of the source list, not its
    // catalogue place.
    Define([](TDualListDlg& D) {
        Select(D.DstList, {"U eff"});
        D.ExcludeBtnClick();
        EXPECT_EQ(Texts(D.SrcList), QStringList({"Conn", "Formula", "U eff"}));
    });
    EXPECT_EQ(Selection(), QStringLiteral("2"));
    EXPECT_EQ(Header().mid(5), QStringList({"Cx", JXConsts::SComment()}));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("1.000 nF"));
    EXPECT_EQ(Cell(6, 2), QStringLiteral("note 2"));
}

// Three ways to leave the grid alone: Cancel in the dialog, OK without a change, and OK with a
// change but the question refused. Only the last one gets as far as asking.
TEST_F(ColumnChooserTest, CancelOrUnchangedOrRefusedKeepsTheGrid)
{
    const QStringList Before = List->sgMeasData->Rows(1);
    // Ok closes the dialog with OK or Cancel, Answer is queued for the question, Change empties
    // the target list, and Questions is the number of questions expected.
    struct TCase { bool Ok; int Answer; bool Change; int Questions; };
    for (const TCase C : {TCase{false, jx::platform::mrOk, true, 0}, TCase{true, jx::platform::mrOk, false, 0},
                          TCase{true, jx::platform::mrCancel, true, 1}}) {
        // The first two passes ask nothing, so their queued OK stays unused. It must not be left
        // for the third pass, which needs its own Cancel.
        Ui.Clear();
        Define([C](TDualListDlg& D) {
            if (C.Change)
                D.ExAllBtnClick();
        }, C.Ok, C.Answer);
        EXPECT_EQ(List->sgMeasData->Rows(1), Before);
        EXPECT_EQ(Selection(), QStringLiteral("1, 2"));
        EXPECT_EQ(Ui.QuestionCount(), C.Questions);
    }
}

TEST_F(ColumnChooserTest, HeadersDifferingInBlanksOrCaseAreFound)
{
    // The headers are altered in the grid only; the dialog still lists the values by their own
    // captions. To move the data, the old columns must be found although blanks and case differ,
    // and afterwards the headers have their usual spelling again.
    List->sgMeasData->SetCells(5, 0, QStringLiteral("u  EFF"));
    List->sgMeasData->SetCells(6, 0, QStringLiteral(" cx"));
    Define([](TDualListDlg& D) {
        // Swap the two values.
        Select(D.DstList, {"Cx"});
        // With "Cx" selected in second place, one move up is enough to swap the two.
        D.bnUpClick();
    });
    EXPECT_EQ(Selection(), QStringLiteral("2, 1"));
    EXPECT_EQ(Header().mid(5, 2), QStringList({"Cx", "U eff"}));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("1.000 nF"));
    EXPECT_EQ(Cell(6, 1), QStringLiteral("10.00 kV"));
}

TEST_F(ColumnChooserTest, FormulaColumnIsFoundByItsTitleAndComputed)
{
    Doc.JX().MeasData().Grid().Formula().SetTitle(QStringLiteral("Double U"));
    // The offset -1 points to the column on the left, here "U eff", so a reading of 10 kV gives
    // 20000 V.
    Doc.JX().MeasData().Grid().Formula().SetFormula(QStringLiteral("=C[-1,0]*2"));
    Doc.JX().MeasData().Grid().Formula().SetUnit(QStringLiteral("V"));
    Define([](TDualListDlg& D) {
        Select(D.DstList, {"Cx"});
        D.ExcludeBtnClick();
        // The dialog lists this value as "Formula", while the grid's header shows the title set in
        // the document, "Double U". The column search has to connect the two.
        Select(D.SrcList, {"Formula"});
        D.IncludeBtnClick();
    });
    EXPECT_EQ(Selection(), QStringLiteral("1, 3"));
    EXPECT_EQ(Header().mid(5), QStringList({"U eff", "Double U", JXConsts::SComment()}));
    // The first two rows were recorded before the formula column was chosen; this third one is
    // added with the column in place and so gets a computed value.
    List->AddMeasurement(false, QStringLiteral("c"), -1);
    double V = 0;
    // The cell holds text with a unit, so it is converted back to a number in volts before
    // comparing. If the conversion fails, the test stops here and shows the text.
    ASSERT_TRUE(jx::foundation::UnitStrToFloat(Cell(6, 3), V, QStringLiteral("V"))) << Cell(6, 3).toStdString();
    EXPECT_DOUBLE_EQ(V, 20000);

    // Moving the formula column to the front keeps its values.
    const QString Computed = Cell(6, 3);
    Define([](TDualListDlg& D) {
        Select(D.DstList, {"Formula"});
        D.bnUpClick();
    });
    EXPECT_EQ(Header().mid(5, 2), QStringList({"Double U", "U eff"}));
    // In front of "U eff" the formula's offset points to another column, so computing it again
    // could not be relied on for the same result. Equal text shows that the stored cell was
    // carried along.
    EXPECT_EQ(Cell(5, 3), Computed);
}

TEST_F(ColumnChooserTest, FormulaDialogEditsTheDocumentFormula)
{
    Doc.JX().MeasData().Grid().Formula().SetTitle(QStringLiteral("Old"));
    QTimer::singleShot(0, [] {
        TJXFormula& F = TJXFormula::Instance();
        EXPECT_EQ(F.edTitle->text(), QStringLiteral("Old"));
        F.edTitle->setText(QStringLiteral("Ratio"));
        F.edFormula->setText(QStringLiteral("=C[-1,0]/C[-2,0]"));
        F.edUnit->setText(QStringLiteral("%"));
        F.bnOk->Click();
    });
    // The dialog is used here without Define Columns, so the test itself must give it the document
    // before bnDefineClick opens the formula dialog.
    TDualListDlg::Instance().Doc = &Doc;
    TDualListDlg::Instance().bnDefineClick();
    // Read from the document after the dialog has closed, so this checks what OK stored and not
    // what the edits contained.
    const auto Fm = Doc.JX().MeasData().Grid().Formula();
    EXPECT_EQ(Fm.GetTitle(), QStringLiteral("Ratio"));
    EXPECT_EQ(Fm.GetFormula(), QStringLiteral("=C[-1,0]/C[-2,0]"));
    EXPECT_EQ(Fm.GetUnit(), QStringLiteral("%"));
    QTimer::singleShot(0, [] {
        // The title is changed and then cancelled; the document must still hold "Ratio" from the
        // first round.
        TJXFormula::Instance().edTitle->setText(QStringLiteral("Discarded"));
        TJXFormula::Instance().bnCancel->Click();
    });
    TDualListDlg::Instance().bnDefineClick();
    EXPECT_EQ(Doc.JX().MeasData().Grid().Formula().GetTitle(), QStringLiteral("Ratio"));
}

TEST_F(ColumnChooserTest, DocumentWithoutChoiceReadsTheGrid)
{
    // With an empty stored choice, the target list has to come from the grid's headers, which
    // still show "U eff" and "Cx".
    Doc.JX().Sequence().FieldSelection().SetValue(QString());
    Define([](TDualListDlg& D) { EXPECT_EQ(Texts(D.DstList), QStringList({"U eff", "Cx"})); }, false);
}

TEST_F(ColumnChooserTest, DialogListOperations)
{
    TDualListDlg& D = TDualListDlg::Instance();
    // The dialog is a shared instance that may still hold items from an earlier use, so both lists
    // are emptied first.
    D.SrcList->clear();
    D.DstList->clear();
    for (int i = 0; i < 4; ++i)
        D.AddItem(D.SrcList, QStringLiteral("v%1").arg(i), i);
    // The items were added directly, so the buttons are brought into line with the lists here.
    // With an empty target list there is nothing to exclude.
    D.SetButtons();
    EXPECT_FALSE(D.ExcludeBtn->isEnabled());
    Select(D.SrcList, {"v1", "v2"});
    D.IncludeBtnClick();
    // Taken from the last selected to the first.
    EXPECT_EQ(Texts(D.DstList), QStringList({"v2", "v1"}));
    // The numbers given to AddItem travel with their items, so the result follows the target order
    // and not the original one.
    EXPECT_EQ(D.ActiveIndices(), QList<int>({2, 1}));
    // "v0" and "v3" remain. The selection lands on "v3", which has moved up into row 1, where "v1"
    // was.
    ASSERT_EQ(D.SrcList->selectedItems().size(), 1);
    EXPECT_EQ(D.SrcList->selectedItems().front()->text(), QStringLiteral("v3"));
    EXPECT_TRUE(D.ExcludeBtn->isEnabled());
    Select(D.DstList, {"v1"});
    D.bnDownClick(); // last already
    EXPECT_EQ(Texts(D.DstList), QStringList({"v2", "v1"}));
    // The remaining items are appended in their source order, "v0" then "v3", behind those already
    // chosen.
    D.IncAllBtnClick();
    EXPECT_EQ(Texts(D.DstList), QStringList({"v2", "v1", "v0", "v3"}));
    EXPECT_FALSE(D.IncludeBtn->isEnabled());
    D.ExAllBtnClick();
    EXPECT_EQ(D.DstList->count(), 0);
    EXPECT_FALSE(D.ExAllBtn->isEnabled());
}

TEST_F(ColumnChooserTest, OtherModelFamilyShowsAndHidesWithoutMoving)
{
    // This node is what makes IsZavraMicroFile true, and with it the choice shows and hides
    // existing columns instead of rebuilding the grid.
    Doc.JX().MeasData().Grid().Node().append_child("UserFilters");
    ASSERT_TRUE(Doc.IsZavraMicroFile());
    auto& G = *List->sgMeasData;
    G.SetColCount(8);
    G.SetCells(5, 0, QStringLiteral("A"));
    G.SetCells(6, 0, QStringLiteral("B"));
    G.SetCells(7, 0, QStringLiteral("C"));
    G.SetCells(6, 1, QStringLiteral("b1"));
    // The captions are copied after the headers are set, so that the source and the grid agree.
    Src.Captions = G.Rows(0);
    // Passed in as the current choice and rewritten with the new one. Here the numbers are grid
    // columns, so excluding "C" in column 7 turns "6, 7" into "6".
    QString Cols = QStringLiteral("6, 7");
    Ui.QueueResult(jx::platform::mrOk);
    QTimer::singleShot(0, [] {
        TDualListDlg& D = TDualListDlg::Instance();
        // Only columns after the first value column are offered.
        EXPECT_EQ(Texts(D.DstList), QStringList({"B", "C"}));
        EXPECT_TRUE(Texts(D.SrcList).isEmpty());
        Select(D.DstList, {"C"});
        D.ExcludeBtnClick();
        D.bnOk->Click();
    });
    ChooseMeasListCols(G, Src, &Doc, Cols);
    EXPECT_EQ(Cols, QStringLiteral("6"));
    EXPECT_EQ(G.Cells(6, 1), QStringLiteral("b1"));
    EXPECT_EQ(G.Cells(6, 0), QStringLiteral("B"));
    EXPECT_GT(G.ColWidths(6), 0);
    // A hidden column is marked by a negative width and keeps its place. Column 5 is hidden too,
    // though the dialog does not offer it.
    EXPECT_LT(G.ColWidths(7), 0);
    EXPECT_LT(G.ColWidths(5), 0);
}

// Title is the value searched for, FormulaTitle the document's title for the formula column, and
// Col the expected column, with -1 for not found.
struct TFindCase {
    const char* Title;
    const char* FormulaTitle;
    int Col;
};

class FindMeasListColTable : public ::testing::TestWithParam<TFindCase> {};

TEST_P(FindMeasListColTable, Finds)
{
    jx::touchui::TFStringGrid G;
    G.SetColCount(5);
    // The headers have extra blanks and mixed case on purpose. "Formula" with the title "ratio"
    // must find column 3 and not the literal "Formula" in column 4, which is used when the title
    // is blank.
    G.SetRows(0, {"Time", " U  eff", "cX", "Ratio", "Formula"});
    EXPECT_EQ(FindMeasListCol(G, QString::fromUtf8(GetParam().Title), QString::fromUtf8(GetParam().FormulaTitle)),
              GetParam().Col);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindMeasListColTable,
                         ::testing::Values(TFindCase{"U eff", "", 1}, TFindCase{"Cx", "", 2},
                                           TFindCase{"Formula", "ratio", 3}, TFindCase{"Formula", " ", 4},
                                           TFindCase{"Nothing", "", -1}));

TEST(ExchangeGridCols, SwapsEveryRowAndIgnoresColumnsOutside)
{
    jx::touchui::TFStringGrid G;
    G.SetColCount(3);
    G.SetRowCount(3);
    G.SetRows(0, {"a", "b", "c"});
    G.SetRows(1, {"1", "2", "3"});
    G.SetRows(2, {"x", "y", "z"});
    // The higher column is given first, so the order of the two arguments must not matter.
    ExchangeGridCols(G, 2, 0);
    EXPECT_EQ(G.Rows(0), QStringList({"c", "b", "a"}));
    EXPECT_EQ(G.Rows(2), QStringList({"z", "y", "x"}));
    // With three columns the valid numbers are 0 to 2. Both 3 and -1 lie outside, so these two
    // calls must leave the rows as the first swap made them.
    ExchangeGridCols(G, 1, 3);
    ExchangeGridCols(G, -1, 1);
    EXPECT_EQ(G.Rows(1), QStringList({"3", "2", "1"}));
}

} // namespace
