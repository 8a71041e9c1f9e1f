// Grid navigator and column chooser: enabled states, the row and column
// actions with their questions, auto-repeat, layout, keys and filtered grids.
#include "touchui/SGNavigator.h"
#include "touchui/DefineColForm.h"

#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::touchui;
using namespace jx::platform;

namespace {

// Replaces the whole content of G with Rows. The first row decides the column count, so Rows must
// hold at least one row; an empty list would be read out of bounds. The row count includes the
// header: Sample(4) makes a grid of five rows.
void Fill(TFStringGrid& G, const std::vector<QStringList>& Rows)
{
    G.GridToCopyStr(); // end a filtered view first
    G.SetColCount(int(Rows[0].size()));
    G.SetRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r)
        G.SetRows(r, Rows[size_t(r)]);
    G.GridToCopyStr();
}

// Gives a header row and N data rows, so the data sits at the row numbers 1 to N. Sample(2) is
// {"Name","Value"}, {"r1","1"}, {"r2","2"}; the text in column 0 therefore tells a test which row
// it is looking at after others were deleted.
std::vector<QStringList> Sample(int N)
{
    std::vector<QStringList> R{{"Name", "Value"}};
    for (int i = 1; i <= N; ++i)
        R.push_back({QStringLiteral("r%1").arg(i), QString::number(i)});
    return R;
}

// The member order matters. Over refers to Ui and Nav points to Grid, and members are destroyed in
// reverse order, so the override ends before its services and the navigator goes before the grid
// it was given in SetUp.
struct NavFixture : ::testing::Test {
    TScriptedUiServices Ui;
    TUiServicesOverride Over{Ui};
    TFStringGrid Grid;
    TSGNavigator Nav;
    void SetUp() override
    {
        Fill(Grid, Sample(4));
        Nav.SetDataSource(&Grid);
    }
    // Goes through the button widget itself. Tests that call Nav.BtnClick instead run the action
    // directly, which also reaches buttons that are not visible, such as nbAdjustWidth.
    void Click(TSGNavigateBtn B) { Nav.Buttons[B]->click(); }
};

} // namespace

TEST_F(NavFixture, DefaultsAtCreation)
{
    // A second navigator that never gets a grid, because the one of the fixture was already
    // connected to its grid in SetUp.
    TSGNavigator N;
    EXPECT_EQ(N.VisibleButtons().size(), 16u);
    EXPECT_FALSE(N.VisibleButtons().count(nbAdjustWidth));
    EXPECT_FALSE(N.VisibleButtons().count(nbDefColums));
    EXPECT_TRUE(N.ConfirmDelete());
    EXPECT_FALSE(N.Flat());
    EXPECT_EQ(N.FocusedButton(), nbFirst);
    EXPECT_EQ(N.height(), 25);
    // 241 pixels are too narrow for sixteen buttons of at least 16 pixels.
    EXPECT_EQ(N.width(), 256);
    // 16 buttons of 16 pixels give the width of 256 checked above.
    EXPECT_EQ(N.ButtonWidth, 16);
    EXPECT_EQ(N.Buttons[nbNext]->toolTip(), QStringLiteral("Next Row"));
    EXPECT_TRUE(N.Buttons[nbNext]->FNavStyle & nsAllowTimer);
    EXPECT_FALSE(N.Buttons[nbLast]->FNavStyle & nsAllowTimer);
}

TEST_F(NavFixture, EnabledStatesFollowRowAndGrid)
{
    // Rows counts the header too. One expected value covers two buttons where they share a rule:
    // First stands for nbFirst and nbPrior, Next for nbNext and nbLast.
    struct Case {
        int Rows; int Current; bool NavEnabled; QAbstractItemView::SelectionMode Mode;
        bool First, Next, Delete, Copy;
    };
    // With five rows the data rows are 1 to 4, so row 1 has nothing before it and row 4 nothing
    // after it. Single selection turns off nbCopy alone. Two rows mean one data row, which may not
    // be deleted, while three rows leave one to spare. The last case disables the navigator, and
    // all six buttons go off although row 2 could move both ways.
    const Case Cases[] = {
        {5, 1, true, QAbstractItemView::ExtendedSelection, false, true, true, true},
        {5, 4, true, QAbstractItemView::ExtendedSelection, true, false, true, true},
        {5, 2, true, QAbstractItemView::SingleSelection, true, true, true, false},
        {2, 1, true, QAbstractItemView::ExtendedSelection, false, false, false, true},
        {3, 2, true, QAbstractItemView::ExtendedSelection, true, false, true, true},
        {5, 2, false, QAbstractItemView::ExtendedSelection, false, false, false, false},
    };
    for (const Case& C : Cases) {
        // Sample adds the header itself, so a case of 5 rows asks for 4 data rows.
        Fill(Grid, Sample(C.Rows - 1));
        Grid.setSelectionMode(C.Mode);
        Grid.SetRow(C.Current);
        Nav.setEnabled(C.NavEnabled);
        Nav.DataChanged();
        // The enabled cases are judged after DataChanged alone; the disabled one needs
        // ActiveChanged as well before its buttons are looked at.
        if (!C.NavEnabled)
            Nav.ActiveChanged();
        const std::string W = "rows " + std::to_string(C.Rows) + " row " + std::to_string(C.Current);
        EXPECT_EQ(Nav.Buttons[nbFirst]->isEnabled(), C.First) << W;
        EXPECT_EQ(Nav.Buttons[nbPrior]->isEnabled(), C.First) << W;
        EXPECT_EQ(Nav.Buttons[nbNext]->isEnabled(), C.Next) << W;
        EXPECT_EQ(Nav.Buttons[nbLast]->isEnabled(), C.Next) << W;
        EXPECT_EQ(Nav.Buttons[nbDelete]->isEnabled(), C.Delete) << W;
        EXPECT_EQ(Nav.Buttons[nbCopy]->isEnabled(), C.Copy) << W;
        // The last case leaves the navigator disabled. It has to be enabled again for the checks
        // after the loop, where the grid alone is disabled.
        Nav.setEnabled(true);
    }
    // A disabled grid disables the editing buttons after ActiveChanged.
    Grid.setEnabled(false);
    Nav.ActiveChanged();
    for (TSGNavigateBtn B : {nbInsert, nbCopy, nbPaste, nbLoad, nbSave})
        EXPECT_FALSE(Nav.Buttons[B]->isEnabled()) << B;
    // The column buttons come back with the enabled navigator.
    EXPECT_TRUE(Nav.Buttons[nbAddCol]->isEnabled());
    // This button is not among the visible ones by default, but its enabled state is kept up all
    // the same.
    EXPECT_TRUE(Nav.Buttons[nbDefColums]->isEnabled());
}

TEST_F(NavFixture, DeleteAsksOnlyWhenConfirming)
{
    Grid.SetRow(2);
    // An answer has to be queued before the click, since the question is asked and answered while
    // the click is still running.
    Ui.QueueResult(mrCancel);
    Click(nbDelete);
    ASSERT_EQ(Ui.Questions().size(), 1);
    EXPECT_EQ(Ui.Questions()[0].Text, QStringLiteral("Delete Row?"));
    EXPECT_EQ(Grid.RowCount(), 5);

    Ui.QueueResult(mrOk);
    Click(nbDelete);
    EXPECT_EQ(Grid.RowCount(), 4);
    // Row 2 held r2; after its deletion r3 has moved up into its place.
    EXPECT_EQ(Grid.Cells(0, 2), QStringLiteral("r3"));

    // From here no answer is queued. The question count staying at 2 while a row disappears shows
    // that the deletion went ahead unasked.
    Nav.SetConfirmDelete(false);
    Click(nbDelete);
    EXPECT_EQ(Ui.Questions().size(), 2);
    EXPECT_EQ(Grid.RowCount(), 3);

    // Several selected rows: the other question, all of them go.
    Fill(Grid, Sample(4));
    Nav.SetConfirmDelete(true);
    Grid.show();
    Grid.setCurrentIndex(Grid.Model().index(1, 0));
    // Setting the current index can select something by itself, so the range is selected
    // afterwards with ClearAndSelect. It covers rows 1 to 3 over both columns, leaving out the
    // header and r4.
    Grid.selectionModel()->select(QItemSelection(Grid.Model().index(1, 0), Grid.Model().index(3, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(mrOk);
    Click(nbDelete);
    EXPECT_EQ(Ui.Questions().back().Text, QStringLiteral("Delete all selected records?"));
    // Five rows less the three selected ones leave the header and r4.
    EXPECT_EQ(Grid.RowCount(), 2);
}

TEST_F(NavFixture, AddAndDeleteColumns)
{
    // The queued text answers the name question and ends up as the title in row 0 of the new
    // column, which is column 2 after the existing 0 and 1.
    Ui.QueueText(QStringLiteral("Extra"));
    Click(nbAddCol);
    ASSERT_EQ(Grid.ColCount(), 3);
    EXPECT_EQ(Grid.Cells(2, 0), QStringLiteral("Extra"));
    EXPECT_EQ(Ui.Questions().back().Text, QStringLiteral("Please Enter Column Name"));

    // Without fixed rows: an untitled column, nothing asked.
    TFStringGrid Plain;
    Fill(Plain, {{"a", "b"}, {"c", "d"}});
    Plain.SetFixedRows(0);
    Nav.SetDataSource(&Plain);
    // The list of questions grows over the whole test, so silence is shown by comparing counts and
    // not by an empty list.
    const int Asked = Ui.Questions().size();
    Click(nbAddCol);
    EXPECT_EQ(Plain.ColCount(), 3);
    EXPECT_EQ(Plain.Cells(2, 0), QString());
    EXPECT_EQ(Ui.Questions().size(), Asked);

    // Delete the last column only on OK, never the only one.
    Ui.QueueResult(mrCancel);
    Click(nbDelCol);
    EXPECT_EQ(Plain.ColCount(), 3);
    Ui.QueueResult(mrOk);
    Click(nbDelCol);
    EXPECT_EQ(Plain.ColCount(), 2);
    TFStringGrid One;
    Fill(One, {{"a"}, {"b"}});
    Nav.SetDataSource(&One);
    const int Before = Ui.Questions().size();
    // No answer is queued here, because with a single column left the action must stop before it
    // gets to the question.
    Click(nbDelCol);
    EXPECT_EQ(One.ColCount(), 1);
    EXPECT_EQ(Ui.Questions().size(), Before);
}

TEST_F(NavFixture, FixedRowsAndColumnsStayInsideTheGrid)
{
    Nav.SetVisibleButtons({nbIncFixCol, nbDecFixCol, nbIncFixRow, nbDecFixRow});
    // Starts at 0 so that the two clicks are counted from a known value. The grid has two columns:
    // the first click gives 1 and the second must leave it there, since one column has to stay
    // free.
    Grid.SetFixedCols(0);
    Click(nbIncFixCol);
    Click(nbIncFixCol);
    EXPECT_EQ(Grid.FixedCols(), 1); // ColCount - 1
    Click(nbDecFixCol);
    Click(nbDecFixCol);
    EXPECT_EQ(Grid.FixedCols(), 0);
    // Two clicks again, to see that the count stops at 0 and does not go negative.
    Click(nbDecFixRow);
    Click(nbDecFixRow);
    EXPECT_EQ(Grid.FixedRows(), 0);
}

TEST_F(NavFixture, PasteFollowsTheClipboardAfterAnAction)
{
    QApplication::clipboard()->setText(QStringLiteral("x,1\ny,2\n"));
    // The paste button is looked at again when an action has run, so each clipboard change is
    // followed by one. Fitting the widths serves here as it is reached through BtnClick without
    // being visible.
    Nav.BtnClick(nbAdjustWidth);
    EXPECT_TRUE(Nav.Buttons[nbPaste]->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("single line"));
    // The same action over a text without a second line or a separator now turns the button off.
    Nav.BtnClick(nbAdjustWidth);
    EXPECT_FALSE(Nav.Buttons[nbPaste]->isEnabled());
    // ActiveChanged lets the editing rule decide again.
    Nav.ActiveChanged();
    EXPECT_TRUE(Nav.Buttons[nbPaste]->isEnabled());
}

TEST_F(NavFixture, EventsRunAroundTheActionAndWithoutAGrid)
{
    QStringList Log;
    // Both handlers log the grid's row at the moment they run, which shows on which side of the
    // move each of them is called.
    Nav.BeforeAction = [&](TSGNavigator*, TSGNavigateBtn B) { Log << QStringLiteral("before %1 row %2").arg(B).arg(Grid.Row()); };
    Nav.OnClick = [&](TSGNavigator*, TSGNavigateBtn B) { Log << QStringLiteral("click %1 row %2").arg(B).arg(Grid.Row()); };
    Grid.SetRow(1);
    Click(nbLast);
    // nbLast has the number 3. The first handler still sees row 1, the second already sees row 4,
    // the last of the five rows.
    EXPECT_EQ(Log, (QStringList{"before 3 row 1", "click 3 row 4"}));
    Log.clear();
    Nav.SetDataSource(nullptr);
    // Without a grid there is no action to announce, so BeforeAction stays silent and OnClick
    // still comes. Row 4 in the log is read from the fixture's grid, which the navigator no longer
    // moves.
    Nav.BtnClick(nbNext);
    EXPECT_EQ(Log, (QStringList{"click 2 row 4"}));
}

TEST_F(NavFixture, HoldingNextRepeatsAfter400ThenEvery100Ms)
{
    // Row 1 leaves room for the steps to 2 and 3, so the end of the grid at row 4 cannot hide a
    // missing or an extra step.
    Grid.SetRow(1);
    TSGNavButton* B = Nav.Buttons[nbNext];
    Nav.show();
    QTest::mousePress(B, Qt::LeftButton);
    EXPECT_EQ(Grid.Row(), 2); // one row at once
    ASSERT_NE(B->FRepeatTimer, nullptr);
    EXPECT_TRUE(B->FRepeatTimer->isActive());
    EXPECT_EQ(B->FRepeatTimer->interval(), 400);
    // The tick is called directly, so the test need not wait for the timer. The first tick moves
    // one row and shortens the interval from 400 to 100.
    B->RepeatTick();
    EXPECT_EQ(Grid.Row(), 3);
    EXPECT_EQ(B->FRepeatTimer->interval(), 100);
    QTest::mouseRelease(B, Qt::LeftButton);
    EXPECT_FALSE(B->FRepeatTimer->isActive());
    EXPECT_EQ(Grid.Row(), 3); // the release adds no click
    // A button without the style has no timer.
    QTest::mousePress(Nav.Buttons[nbLast], Qt::LeftButton);
    EXPECT_EQ(Nav.Buttons[nbLast]->FRepeatTimer, nullptr);
    QTest::mouseRelease(Nav.Buttons[nbLast], Qt::LeftButton);
}

TEST_F(NavFixture, LayoutKeepsAMinimumAndHandsOutTheRest)
{
    Nav.show();
    // Even with no visible button the size must not fall below 16 by 16, although 5 by 5 is asked
    // for.
    Nav.SetVisibleButtons({});
    Nav.resize(5, 5);
    EXPECT_GE(Nav.width(), 16);
    EXPECT_GE(Nav.height(), 16);

    Nav.SetVisibleButtons({nbFirst, nbPrior, nbNext});
    // Three buttons share 100 pixels: 100 / 3 gives 33 each, and 3 * 33 = 99 becomes the width, so
    // one pixel is given up.
    Nav.resize(100, 20);
    EXPECT_EQ(Nav.width(), 99); // a whole number of buttons
    EXPECT_EQ(Nav.ButtonWidth, 33);
    EXPECT_EQ(Nav.Buttons[nbPrior]->x(), 33);
    EXPECT_GT(Nav.Buttons[nbLast]->x(), Nav.width()); // hidden ones beyond the edge
}

TEST_F(NavFixture, KeysMoveTheFocusAndSpaceClicks)
{
    Nav.SetVisibleButtons({nbFirst, nbNext, nbLast});
    Grid.SetRow(1);
    Nav.show();
    Nav.setFocus();
    // The focus starts at nbFirst. Right goes to nbNext and passes over nbPrior, which is not
    // visible here.
    QTest::keyClick(&Nav, Qt::Key_Right);
    EXPECT_EQ(Nav.FocusedButton(), nbNext);
    QTest::keyClick(&Nav, Qt::Key_Space);
    EXPECT_EQ(Grid.Row(), 2);
    // The first key reaches nbLast and the second has nowhere to go: the focus stays at the end
    // and does not wrap round to nbFirst.
    QTest::keyClick(&Nav, Qt::Key_Right);
    QTest::keyClick(&Nav, Qt::Key_Right);
    EXPECT_EQ(Nav.FocusedButton(), nbLast);
    QTest::keyClick(&Nav, Qt::Key_Left);
    EXPECT_EQ(Nav.FocusedButton(), nbNext);
}

TEST_F(NavFixture, HintsReplaceDefaultsByIndex)
{
    QStringList H;
    // Hints are matched by position: entry 0 belongs to nbFirst and entry 1 to nbPrior. The empty
    // entry 0 keeps the default text.
    H << QString() << QStringLiteral("Back");
    Nav.SetHints(H);
    EXPECT_EQ(Nav.Buttons[nbFirst]->toolTip(), QStringLiteral("First Row"));
    EXPECT_EQ(Nav.Buttons[nbPrior]->toolTip(), QStringLiteral("Back"));
    // The default list clears the custom hints.
    TSGNavigator Fresh;
    Nav.SetHints(Fresh.Hints());
    EXPECT_EQ(Nav.Buttons[nbPrior]->toolTip(), QStringLiteral("Prior Row"));
}

TEST_F(NavFixture, EveryButtonKeepsRowsHiddenByAFilter)
{
    // Builds the grid anew for each button, because several of the actions change rows or fixed
    // columns. The filter on column 1 leaves the values 1, 3 and 5 in view and hides 2 and 4, the
    // rows of kind B.
    auto Filtered = [this] {
        Fill(Grid, {{"Value", "Kind"}, {"1", "A"}, {"2", "B"}, {"3", "A"}, {"4", "B"}, {"5", "A"}});
        Grid.Core().OnHasFilter = [](int, TSGSelection& Mode, bool& Sorted) { Mode = fsMulti; Sorted = false; };
        const TColFilter& F = Grid.Core().Filter(1);
        // The items of the filter list are shifted by one against Values, so a value at position 0
        // is chosen as item 1.
        Grid.Core().ChooseFilterItem(1, int(F.Values.indexOf(QStringLiteral("A"))) + 1);
        Grid.Core().ApplyFilters();
    };
    // nbDelete is in the list below and no answer is queued for it.
    Nav.SetConfirmDelete(false);
    QApplication::clipboard()->setText(QStringLiteral("9,A\n"));
    for (TSGNavigateBtn B : {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbCopy, nbPaste,
                             nbIncFixCol, nbDecFixCol, nbAdjustWidth}) {
        Filtered();
        ASSERT_TRUE(Grid.Core().IsFiltered());
        Grid.SetRow(2);
        Nav.BtnClick(B);
        EXPECT_TRUE(Grid.Core().IsFiltered()) << "button " << B;
        int Bs = 0;
        // Counts over the full rows and not the visible ones, so the hidden rows are included. A
        // row lost or written over by the action would make the count differ from 2.
        for (int r = 0; r < Grid.Core().FullRowCount(); ++r)
            Bs += Grid.Core().FullCell(1, r) == QStringLiteral("B");
        QString All;
        for (int r = 0; r < Grid.Core().FullRowCount(); ++r)
            All += Grid.Core().FullCell(0, r) + Grid.Core().FullCell(1, r) + ' ';
        EXPECT_EQ(Bs, 2) << "button " << B << " " << All.toStdString();
    }
}

TEST(TDefineColForm, ChecksWidthsAndStoresTheDefault)
{
    jx::testsupport::TTempDir Dir;
    const QString Ini = Dir.File(QStringLiteral("grid.cfg"));
    TFStringGrid G;
    G.SetName(QStringLiteral("GridA"));
    Fill(G, {{"A", "B", "C"}, {"1", "2", "3"}});
    // Column B starts hidden, so the dialog has to show it unchecked between two checked ones.
    G.SetColWidths(1, -1);
    G.IniFileName = Ini;

    // DefineColumns runs a modal dialog and returns when it is closed, so the steps are queued
    // first and run inside the dialog's own event loop. The lambda must end by closing the dialog.
    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TDefineColForm*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Define Columns"));
        ASSERT_EQ(F->clTitles->count(), 3);
        EXPECT_EQ(F->clTitles->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(F->clTitles->item(1)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(F->cbDefault->isChecked());
        EXPECT_FALSE(F->cbDefault->isHidden());
        F->cbSelectAll->click();
        EXPECT_EQ(F->clTitles->item(1)->checkState(), Qt::Checked);
        F->cbDeselectAll->click();
        EXPECT_FALSE(F->cbSelectAll->isChecked());
        EXPECT_EQ(F->clTitles->item(0)->checkState(), Qt::Unchecked);
        // Leaves C as the one checked column and ticks the default box, so OK both applies the
        // widths and writes them to the INI file.
        F->clTitles->item(2)->setCheckState(Qt::Checked);
        F->cbDefault->setChecked(true);
        F->bnOk->click();
    });
    ASSERT_TRUE(G.DefineColumns());
    EXPECT_LE(G.ColWidths(0), 0);
    EXPECT_LE(G.ColWidths(1), 0);
    EXPECT_GT(G.ColWidths(2), 0);
    TMemIniFile F(Ini);
    // The grid's name is the section. The two hidden columns are stored as -1 each; the width of C
    // depends on the grid and is not compared.
    const QString S = F.ReadString(QStringLiteral("GridA"), QStringLiteral("ColWidths"), QString());
    EXPECT_TRUE(S.startsWith(QStringLiteral("-1;-1;"))) << S.toStdString();

    // Cancel changes nothing and returns false; without an INI file the box is hidden.
    G.IniFileName.clear();
    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TDefineColForm*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        EXPECT_TRUE(F->cbDefault->isHidden());
        // Checking all columns would show A again if it were applied; Cancel must drop it, so the
        // width of A stays at 0 or below.
        F->cbSelectAll->click();
        F->bnCancel->click();
    });
    EXPECT_FALSE(G.DefineColumns());
    EXPECT_LE(G.ColWidths(0), 0);
}

TEST(TDefineColForm, OkGivesTwentyOrHidden)
{
    TFStringGrid G;
    Fill(G, {{"A", "B"}, {"1", "2"}});
    TDefineColForm F;
    F.SetStringGrid(&G);
    F.clTitles->item(0)->setCheckState(Qt::Unchecked);
    // Fits the widths after the box of A was unchecked, so it is ApplyToGrid that hides A again,
    // while B must come out at 20 or more.
    G.AdjustWidths(false, false);
    F.ApplyToGrid();
    EXPECT_LE(G.ColWidths(0), 0);
    EXPECT_GE(G.ColWidths(1), 20);
}
