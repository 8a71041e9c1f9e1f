// String grid view: clipboard rows, navigation, filter buttons, cell painting.
#include "touchui/FStringGrid.h"

#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <random>
#include <QWheelEvent>

using namespace jx::touchui;

namespace {

// Rows must hold at least one row, because the column count is taken from Rows[0]. Both counts are
// set before any text, so that SetRows writes only to rows that exist.
void Fill(TFStringGrid& G, const std::vector<QStringList>& Rows)
{
    G.SetColCount(int(Rows[0].size()));
    G.SetRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r)
        G.SetRows(r, Rows[size_t(r)]);
}

void Settle()
{
    // Handling one event can post another, such as a layout that leads to a repaint, so the queue
    // is run several times. The number of passes is fixed; nothing here waits for a condition.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(TFStringGrid, CutRemovesEveryCopiedRow)
{
    TFStringGrid G;
    Fill(G, {{"H", "V"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    G.show();
    G.selectionModel()->select(QItemSelection(G.Model().index(2, 0), G.Model().index(3, 1)),
                               QItemSelectionModel::ClearAndSelect);
    G.setCurrentIndex(G.Model().index(2, 0));
    // setCurrentIndex applies the view's own selection rule and can replace the block with a
    // single cell, so rows 2 and 3 are selected again before Cut reads the selection.
    G.selectionModel()->select(QItemSelection(G.Model().index(2, 0), G.Model().index(3, 1)),
                               QItemSelectionModel::ClearAndSelect);
    G.Cut();
    // The cells of a row are joined by commas and each row ends with a line feed, the last one
    // too.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b,2\nc,3\n"));
    ASSERT_EQ(G.RowCount(), 3);
    EXPECT_EQ(G.Cells(0, 1), QStringLiteral("a"));
    // Cells takes column then row, while Model().index takes row then column. With two of the five
    // rows gone, "d" has moved up from row 4 to row 2.
    EXPECT_EQ(G.Cells(0, 2), QStringLiteral("d"));
    EXPECT_TRUE(G.Modified());

    // Paste puts them back at the current row.
    G.SetRow(2);
    G.Paste();
    EXPECT_EQ(G.RowCount(), 5);
    EXPECT_EQ(G.Cells(0, 2), QStringLiteral("b"));
    // The two pasted rows go in before the row under the cursor, so "d" is pushed from row 2 to 2
    // + 2 = 4.
    EXPECT_EQ(G.Cells(0, 4), QStringLiteral("d"));
}

TEST(TFStringGrid, NavigationInsertAndDelete)
{
    TFStringGrid G;
    Fill(G, {{"H"}, {"a"}, {"b"}, {"c"}});
    G.show();
    G.Last();
    EXPECT_EQ(G.Row(), 3);
    G.Next();
    EXPECT_EQ(G.Row(), 3);
    G.First();
    // Prior on the first data row stays on row 1, because the header in row 0 is not a stop for
    // the cursor. Next on the last row stays put in the same way.
    G.Prior();
    EXPECT_EQ(G.Row(), 1);
    // The flag is cleared first so that the check below can only be met by Insert itself.
    G.SetModified(false);
    // The new row goes in below the cursor row and takes the cursor with it: from row 1 to row 2,
    // with "b" moved down to row 3.
    G.Insert();
    EXPECT_EQ(G.Row(), 2);
    EXPECT_EQ(G.RowCount(), 5);
    EXPECT_TRUE(G.Modified());
    G.Delete();
    EXPECT_EQ(G.RowCount(), 4);
    // Delete took the empty row under the cursor, which brings "b" back from row 3 to row 2.
    EXPECT_EQ(G.Cells(0, 2), QStringLiteral("b"));
}

TEST(TFStringGrid, FilterButtonsOverTheHeaderFilterTheView)
{
    TFStringGrid G;
    G.SetName("grid");
    // The grid asks this handler about each column, so it has to be in place before
    // AddStrGridColPopups creates the buttons.
    G.Core().OnHasFilter = [](int ACol, TSGSelection& Mode, bool& Sorted) {
        Mode = ACol == 1 ? fsMulti : fsNone;
        Sorted = true;
    };
    Fill(G, {{"Name", "Kind"}, {"a", "x"}, {"b", "y"}, {"c", "x"}});
    G.resize(400, 300);
    G.show();
    G.AddStrGridColPopups();
    ASSERT_GE(G.SBList.size(), 2);
    // SBList is indexed by column and keeps a null entry for a column without a filter. Column 1
    // is therefore found at index 1, although it has the first button.
    EXPECT_EQ(G.SBList[0], nullptr);
    TPanelButton* B = G.SBList[1];
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Caption(), QStringLiteral("Kind"));
    EXPECT_EQ(B->GetCaptionOf(1), QStringLiteral("->x"));
    EXPECT_EQ(B->geometry().left(), G.visualRect(G.Model().index(0, 1)).left());

    B->Click();
    ASSERT_TRUE(B->IsPopupOpen());
    QTest::mouseClick(B->PopupPanel->SBList[2], Qt::LeftButton); // "->y"
    Settle();
    EXPECT_TRUE(G.Core().IsFiltered());
    // The header stays in a filtered view, so one matching row gives a count of 2. FullRowCount
    // further down still counts the header and all three data rows.
    ASSERT_EQ(G.RowCount(), 2);
    EXPECT_EQ(G.Cells(0, 1), QStringLiteral("b"));
    // The filter text has one field for each column, closed by a semicolon: an empty one for
    // column 0, then the choice for column 1.
    EXPECT_EQ(G.GetFilter(), QStringLiteral(";->y;"));
    EXPECT_EQ(G.Core().FullRowCount(), 4);
    B->PopupPanel->hide();
    // The button's caption is read only after the popup is hidden and the pending events have run;
    // until then the test makes no claim about it.
    Settle();
    EXPECT_EQ(B->Caption(), QStringLiteral("->y"));
}

TEST(TFStringGrid, SaveCancelledKeepsModified)
{
    jx::platform::TScriptedUiServices Ui;
    // The override is declared after the service it points to and before the grid. Destruction
    // runs in reverse, so the grid goes first and the scripted service last.
    jx::platform::TUiServicesOverride O(Ui);
    TFStringGrid G;
    G.SetName("grid");
    G.SetModified(true);
    // The answer has to be queued before Save, because Save asks for the file name and uses the
    // reply within the same call.
    Ui.QueueCancel();
    G.Save();
    EXPECT_TRUE(G.Modified());
    jx::testsupport::TTempDir Dir;
    // The grid has no file name yet, since the first attempt was cancelled, so Save asks again.
    // This time the queued path is taken, the flag is cleared and the name is kept.
    Ui.QueueText(Dir.File("g.csv"));
    G.Save();
    EXPECT_FALSE(G.Modified());
    EXPECT_EQ(G.FileName(), Dir.File("g.csv"));
}

TEST(TFStringGrid, FixedCellsOnButtonFaceAndHiddenColumns)
{
    TFStringGrid G;
    Fill(G, {{"H", "I", "J"}, {"a", "b", "c"}});
    // A width of -1 hides the column instead of giving it a size.
    G.SetColWidths(2, -1);
    G.resize(300, 200);
    G.show();
    EXPECT_TRUE(G.isColumnHidden(2));
    const QImage I = G.viewport()->grab().toImage();
    // The test sets no fixed rows, so it relies on a new grid having row 0 fixed. Both cells are
    // taken from column 1, which differ only in being fixed or not.
    const QRect Fixed = G.visualRect(G.Model().index(0, 1));
    const QRect Cell = G.visualRect(G.Model().index(1, 1));
    // The sample point lies near the upper right corner, inside the border and away from the short
    // text, so it shows the plain background.
    EXPECT_EQ(I.pixelColor(Fixed.right() - 2, Fixed.top() + 2), G.palette().color(QPalette::Button));
    EXPECT_EQ(I.pixelColor(Cell.right() - 2, Cell.top() + 2), G.palette().color(QPalette::Base));
}

TEST(TFStringGrid, OwnerAlignmentAndOwnerPainting)
{
    TFStringGrid G;
    Fill(G, {{"H", "I"}, {"a", "88"}});
    G.SetColWidths(1, 120);
    G.Model().OnGetAlignment = [](int ACol, int) { return ACol == 1 ? Qt::AlignRight : Qt::AlignLeft; };
    G.resize(300, 200);
    G.show();
    const QRect Cell = G.visualRect(G.Model().index(1, 1));
    QImage I = G.viewport()->grab().toImage();
    // The scan goes from left to right and stops at the first column with a dark pixel, which is
    // the left edge of the text. If nothing dark is found the value stays -1 and the comparison
    // with the cell's centre fails.
    int Leftmost = -1;
    for (int x = Cell.left(); x <= Cell.right() && Leftmost < 0; ++x)
        for (int y = Cell.top(); y <= Cell.bottom(); ++y)
            if (I.pixelColor(x, y).lightness() < 128) {
                Leftmost = x;
                break;
            }
    // Two digits fill only a small part of a cell 120 pixels wide, so right-aligned text starts
    // beyond the centre, while left-aligned or centred text would start before it.
    EXPECT_GT(Leftmost, Cell.center().x());

    // Once set, the handler is responsible for each cell it is called for. Those it does not paint
    // itself must be passed to DefaultDrawCell, or they would get no content.
    G.OnDrawCell = [&G](QPainter& P, int ACol, int ARow, const QRect& R, bool Sel) {
        if (ACol == 0 && ARow == 1)
            P.fillRect(R, QColor(255, 0, 0));
        else
            G.DefaultDrawCell(P, ACol, ARow, R, Sel);
    };
    G.viewport()->update();
    I = G.viewport()->grab().toImage();
    const QRect Own = G.visualRect(G.Model().index(1, 0));
    EXPECT_EQ(I.pixelColor(Own.center()), QColor(255, 0, 0));
}

TEST(TFStringGrid, AClickKeepsTheLeftColumn)
{
    TFStringGrid G;
    G.SetColCount(10);
    G.SetRowCount(3);
    for (int c = 0; c < 10; ++c)
        G.SetColWidths(c, 100);
    G.resize(250, 150);
    G.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&G));
    const QRect Partly = G.visualRect(G.Model().index(1, 2));
    // Columns are 100 pixels wide and the grid 250, so column 2 starts at 200 and is cut off at
    // the right. The test proves nothing unless that holds.
    ASSERT_GT(Partly.right(), G.viewport()->width());
    // The click lands 5 pixels inside the cell's left edge, in its visible part. The centre could
    // lie beyond the viewport.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, QPoint(Partly.left() + 5, Partly.center().y()));
    EXPECT_EQ(G.Col(), 2);
    // An item view normally scrolls the current cell fully into view. Here that would move the
    // column under the finger during the tap, so the offset has to stay 0.
    EXPECT_EQ(G.horizontalScrollBar()->value(), 0);
}

TEST(TFStringGrid, DraggingAHeaderCellMovesItsColumn)
{
    TFStringGrid G;
    Fill(G, {{"T", "A", "B", "C"}, {"t", "1", "2", "3"}});
    G.SetFixedCols(1);
    G.resize(400, 200);
    G.show();
    Settle();
    std::vector<std::pair<int, int>> Moves;
    G.OnColumnMoved = [&](int F, int T) { Moves.emplace_back(F, T); };
    // The cell positions are read anew on each call, because an earlier drag may have changed the
    // layout. No move event is sent between press and release, so the release point alone must
    // decide the target.
    auto Drag = [&](int From, int To) {
        const QPoint P = G.visualRect(G.Model().index(0, From)).center();
        const QPoint Q = G.visualRect(G.Model().index(0, To)).center();
        QTest::mousePress(G.viewport(), Qt::LeftButton, {}, P);
        QTest::mouseRelease(G.viewport(), Qt::LeftButton, {}, Q);
        Settle();
    };
    auto Header = [&] { return G.Rows(0).join(","); };

    Drag(3, 1); // ColMoving off: a plain click
    EXPECT_EQ(Header(), QStringLiteral("T,A,B,C"));
    G.ColMoving = true;
    Drag(3, 1);
    // The dragged column takes the target's place and those in between shift by one: C goes from 3
    // to 1, A and B each move one to the right.
    EXPECT_EQ(Header(), QStringLiteral("T,C,A,B"));
    EXPECT_EQ(G.Rows(1).join(","), QStringLiteral("t,3,1,2"));
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0], std::make_pair(3, 1));
    Drag(2, 0); // onto the fixed column
    Drag(0, 2); // the fixed column itself
    EXPECT_EQ(Header(), QStringLiteral("T,C,A,B"));
    // The two refused drags must not report a move either, so the count is still that of the one
    // successful drag.
    EXPECT_EQ(Moves.size(), 1u);
}

TEST(TFStringGrid, TheCursorCellOutlivesAResetOfTheRows)
{
    TFStringGrid G;
    Fill(G, {{"H", "V", "W"}, {"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", "z"}});
    // This is row 2, column 1. A Qt view loses its current index when the model is reset, so the
    // grid has to restore the cell itself after the changes below.
    G.setCurrentIndex(G.Model().index(2, 1));
    // New widths and more rows keep the cell ...
    G.AdjustWidths(true, true);
    G.SetColWidths(2, 90);
    G.SetRowCount(6);
    EXPECT_EQ(G.Row(), 2);
    EXPECT_EQ(G.Col(), 1);
    // ... a grid that no longer has it does not.
    G.SetRowCount(2);
    // Only rows 0 and 1 are left. Which of them becomes current, or whether there is none, is left
    // open.
    EXPECT_LT(G.Row(), 2);
}

namespace {

// The band of the fixed rows as drawn now, and as drawn with the rows
// scrolled to the top (the horizontal place kept).
QImage FixedBand(TFStringGrid& G)
{
    Settle();
    return G.viewport()->grab(QRect(0, 0, G.viewport()->width(), G.FixedRowsHeight())).toImage();
}

QImage FixedBandAtTop(TFStringGrid& G)
{
    // The old offset is put back before returning, so a comparison does not disturb the scroll
    // position that the following checks look at.
    const int Was = G.verticalScrollBar()->value();
    G.verticalScrollBar()->setValue(0);
    QImage I = FixedBand(G);
    G.verticalScrollBar()->setValue(Was);
    Settle();
    return I;
}

} // namespace

// The header row stays in view while the data rows scroll below it, by the
// scroll bar, the wheel (a swipe on the touch screen) and the cursor alike:
// random moves, each followed by the checks. JX_GRID_SEED replays a run.
TEST(TFStringGrid, FixedRowsStayWhileTheDataRowsScroll)
{
    const uint32_t Seed = qEnvironmentVariableIsSet("JX_GRID_SEED") ? qEnvironmentVariable("JX_GRID_SEED").toUInt()
                                                                     : uint32_t(std::random_device{}());
    SCOPED_TRACE("JX_GRID_SEED=" + std::to_string(Seed));
    std::mt19937 Rnd(Seed);
    TFStringGrid G;
    G.SetName("grid");
    G.Core().OnHasFilter = [](int ACol, TSGSelection& Mode, bool& Sorted) {
        Mode = ACol == 1 ? fsMulti : fsNone;
        Sorted = false;
    };
    std::vector<QStringList> Rows{{"No", "Kind", "Value", "Note"}};
    for (int r = 1; r < 40; ++r)
        Rows.push_back({QString::number(r), r % 2 ? "odd" : "even", QString::number(r * 1.5), "n" + QString::number(r)});
    Fill(G, Rows);
    G.SetFixedRows(1);
    for (int c = 0; c < 4; ++c)
        G.SetColWidths(c, 110);
    G.resize(300, 200);
    G.show();
    G.AddStrGridColPopups();
    G.SetRow(1);
    Settle();
    // Without a scroll range in both directions each random offset would be 0 and the steps would
    // test nothing. Four columns of 110 pixels make 440, more than the width of 300.
    ASSERT_GT(G.verticalScrollBar()->maximum(), 0);
    ASSERT_GT(G.horizontalScrollBar()->maximum(), 0);
    const int Band = G.FixedRowsHeight();
    ASSERT_EQ(Band, G.rowHeight(0));

    // The names are in the order of the switch cases below, since Op indexes them for the failure
    // message.
    const char* const Names[] = {"scroll bar", "wheel", "row", "last", "first", "next", "prior", "left-right"};
    for (int Step = 0; Step < 60; ++Step) {
        const int Op = int(Rnd() % 8);
        const int RowBefore = G.Row();
        QScrollBar* V = G.verticalScrollBar();
        switch (Op) {
        // The modulus is one more than the maximum, so that the end position itself can come up.
        case 0: V->setValue(int(Rnd() % uint32_t(V->maximum() + 1))); break;
        case 1: {
            // The remainder 0 to 6 less 3 gives -3 to 3 wheel notches of 120 units each, so a step
            // can scroll either way or, with 0, not at all.
            const int Delta = (int(Rnd() % 7) - 3) * 120;
            const QPointF At(50, 100);
            QWheelEvent W(At, G.viewport()->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(G.viewport(), &W);
            break;
        }
        // With 40 rows this gives 1 to 39: any data row, but not the header.
        case 2: G.SetRow(1 + int(Rnd() % uint32_t(G.RowCount() - 1))); break;
        case 3: G.Last(); break;
        case 4: G.First(); break;
        case 5: G.Next(); break;
        case 6: G.Prior(); break;
        default: G.horizontalScrollBar()->setValue(int(Rnd() % uint32_t(G.horizontalScrollBar()->maximum() + 1))); break;
        }
        Settle();
        SCOPED_TRACE(std::string("step ") + std::to_string(Step) + ": " + Names[Op]);
        // The header cells where they are at the top, a tap there reaching them.
        for (int c = 0; c < G.ColCount(); ++c) {
            const QRect R = G.visualRect(G.Model().index(0, c));
            ASSERT_EQ(R.top(), 0) << "column " << c;
            if (R.right() > 0 && R.left() < G.viewport()->width()) {
                // A partly visible cell can have its centre outside the viewport. With its left
                // edge at -100 and its right edge at 9 the centre is near -45, which is clamped to
                // 0, a point still on the cell.
                const QPoint In(std::clamp(R.center().x(), 0, G.viewport()->width() - 1), R.center().y());
                EXPECT_EQ(G.indexAt(In).row(), 0) << "column " << c;
                EXPECT_EQ(G.RowAt(In.y()), 0);
            }
        }
        // The filter button stays on its header cell.
        ASSERT_NE(G.SBList[1], nullptr);
        // The button starts one pixel above the header cell, and that must not change with the
        // vertical offset.
        EXPECT_EQ(G.SBList[1]->geometry().top(), -1);
        // The band looks as it does at the top.
        ASSERT_EQ(FixedBand(G), FixedBandAtTop(G));
        // The cursor row, after the cursor was set or moved, lies below the band.
        if ((Op >= 2 && Op <= 4) || ((Op == 5 || Op == 6) && G.Row() != RowBefore)) {
            const QRect C = G.visualRect(G.Model().index(G.Row(), 0));
            EXPECT_GE(C.top(), Band) << "row " << G.Row();
            EXPECT_LE(C.bottom(), G.viewport()->height()) << "row " << G.Row();
        }
    }
    // At the end of the rows: the last row in view, the header above it.
    G.verticalScrollBar()->setValue(G.verticalScrollBar()->maximum());
    Settle();
    EXPECT_EQ(FixedBand(G), FixedBandAtTop(G));
    const QRect Last = G.visualRect(G.Model().index(G.RowCount() - 1, 0));
    EXPECT_GE(Last.top(), Band);
    EXPECT_LE(Last.bottom(), G.viewport()->height());
    // No row half hidden under the header: the first one shown starts at its edge.
    const int First = G.RowAt(Band);
    EXPECT_EQ(G.visualRect(G.Model().index(First, 0)).top(), Band);
}

// A tap on the header while the rows are scrolled keeps them where they are.
TEST(TFStringGrid, ATapOnTheFixedRowScrollsNothing)
{
    TFStringGrid G;
    std::vector<QStringList> Rows{{"H", "V"}};
    for (int r = 1; r < 30; ++r)
        Rows.push_back({QString::number(r), "x"});
    Fill(G, Rows);
    G.SetFixedRows(1);
    G.resize(200, 150);
    G.show();
    Settle();
    G.verticalScrollBar()->setValue(10);
    Settle();
    // Although the rows are scrolled, the rectangle of a header cell is the place where it is
    // drawn, so its centre can be tapped directly.
    const QPoint Header = G.visualRect(G.Model().index(0, 1)).center();
    QTest::mouseClick(G.viewport(), Qt::LeftButton, Qt::NoModifier, Header);
    Settle();
    EXPECT_EQ(G.Row(), 0);
    // The cursor does move to row 0, but that row is already in view as part of the fixed band, so
    // nothing may scroll to reach it.
    EXPECT_EQ(G.verticalScrollBar()->value(), 10);
}

// A filter button shows the value chosen in its header cell: the column
// keeps room for each value, and the cursor cell stays where it was.
TEST(TFStringGrid, AFilteredColumnHasRoomForItsValues)
{
    TFStringGrid G;
    G.Core().OnHasFilter = [](int ACol, TSGSelection& Mode, bool& Sorted) {
        Mode = ACol == 1 ? fsMulti : fsNone;
        Sorted = false;
    };
    Fill(G, {{"No", "K"}, {"1", "Manual"}, {"2", "AutoRecord"}, {"3", "Manual"}});
    // Narrow: the fitted widths are not scaled up to fill the grid.
    G.resize(100, 200);
    G.show();
    G.setCurrentIndex(G.Model().index(2, 0));
    // 20 pixels are far too few for the values, so the width checked below can only come from
    // AdjustWidths.
    G.SetColWidths(1, 20);
    G.AdjustWidths(true, false);
    Settle();
    ASSERT_NE(G.SBList[1], nullptr);
    const QFontMetrics FM = G.SBList[1]->fontMetrics();
    // The button shows a value with "->" in front, which needs more room than the cell text alone.
    // It is measured in the button's own font, with 4 pixels set aside for the edges.
    EXPECT_GE(G.ColWidths(1) - 4, FM.horizontalAdvance(QStringLiteral("->AutoRecord")));
    EXPECT_EQ(G.SBList[1]->width(), G.visualRect(G.Model().index(0, 1)).width());
    EXPECT_EQ(G.Row(), 2);
}
