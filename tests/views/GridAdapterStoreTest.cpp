// The touch grid stored into a test document after every edit (the store
// that compares only the rows the grid may have changed) reads byte for byte
// as the same grid written in full each time, whatever the edit.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "touchui/FStringGrid.h"
#include "views/FStringGridAdapter.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using jx::document::TQVXML;
using jx::document::TXMLGridType;
using jx::touchui::TFStringGrid;
using jx::touchui::TFStringGridCore;
using jx::views::TFStringGridAdapter;

namespace {

// Applies one edit per parameter to a grid and keeps two documents beside each other, one written
// by SetGridOwnedRows and one by SetGridFull, both through the same adapter. Both documents live
// for the whole test, so the first still carries what earlier stores left in it. A changed row
// that the partial store passes over therefore shows up as a difference between the two texts.
// Each edit runs between two appended records, so the stores before it, after it and after the
// next append are all compared.
constexpr int Cols = 5;

void FillRow(TFStringGrid& G, int R, const QString& ATag)
{
    for (int c = 0; c < Cols; ++c)
        G.SetCells(c, R, c % 2 == 1 ? QString("%1.%2 nF").arg(R).arg(c) : QString("%1%2/%3").arg(ATag).arg(R).arg(c));
}

void AppendRow(TFStringGrid& G)
{
    G.SetRowCount(G.RowCount() + 1);
    FillRow(G, G.RowCount() - 1, "n");
}

struct TEdit {
    const char* Name;
    std::function<void(TFStringGrid&)> Edit;
};

// GoogleTest finds this by argument-dependent lookup and prints the edit's name instead of the
// bytes of the struct.
void PrintTo(const TEdit& AEdit, std::ostream* AOut) { *AOut << AEdit.Name; }

class GridAdapterStore : public ::testing::TestWithParam<TEdit> {};

QString Text(const TQVXML& ADoc) { return jx::document::test::Utf16Text(ADoc.FileText(false)); }

TEST_P(GridAdapterStore, ReadsAsTheFullRewrite)
{
    TFStringGrid g;
    g.SetName("MeasGrid");
    g.SetColCount(Cols);
    // Row 0 is the header and rows 1 to 30 hold data. The edits use fixed row numbers up to 20 and
    // rely on this size.
    g.SetRowCount(31);
    for (int c = 0; c < Cols; ++c)
        g.SetCells(c, 0, QString("Col %1").arg(c));
    for (int r = 1; r < 31; ++r)
        FillRow(g, r, r % 3 == 0 ? "B" : "A");
    g.Core().OnHasUnit = [](int c, QString& u) {
        u = "F";
        return c % 2 == 1;
    };
    g.Core().OnHasFilter = [](int, jx::touchui::TSGSelection& Mode, bool& Sorted) {
        Mode = jx::touchui::fsMulti;
        Sorted = false;
    };
    TQVXML rows, full;
    const TXMLGridType dg = rows.JX().MeasData().Grid();
    const TXMLGridType ref = full.JX().MeasData().Grid();
    TFStringGridAdapter a(g);
    // The partial store runs first, so nothing the full write does to the grid or the adapter can
    // help it.
    auto store = [&] {
        dg.SetGridOwnedRows(a);
        ref.SetGridFull(a);
    };
    // A record before and after the edit, each stored twice as the list does.
    for (int round = 0; round < 2; ++round) {
        AppendRow(g);
        store();
        store();
        ASSERT_EQ(Text(rows), Text(full)) << "record " << round;
        if (round == 0) {
            GetParam().Edit(g);
            store();
            ASSERT_EQ(Text(rows), Text(full)) << "after the edit";
            store();
            ASSERT_EQ(Text(rows), Text(full)) << "stored again after the edit";
        }
    }
}

// The result counts from 1, the form handed to ChooseFilterItem below; -1 means that the column's
// filter does not hold the text.
int IndexOfValue(TFStringGridCore& G, int Col, const QString& V)
{
    const jx::touchui::TColFilter& F = G.Filter(Col);
    for (int i = 0; i < F.Values.size(); ++i)
        if (F.Values[i] == V)
            return i + 1;
    return -1;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, GridAdapterStore,
    ::testing::Values(
        TEdit{"Nothing", [](TFStringGrid&) {}},
        TEdit{"CellInTheMiddle", [](TFStringGrid& g) { g.SetCells(1, 12, "4.5 pF"); }},
        TEdit{"CellsOfFirstAndHeaderRow",
              [](TFStringGrid& g) {
                  g.SetCells(2, 1, "first");
                  g.SetCells(3, 0, "Head");
              }},
        TEdit{"RowInsertedInTheMiddle",
              [](TFStringGrid& g) {
                  // The rows below move down but keep their old texts, so from here on a row's
                  // text no longer matches its position.
                  g.InsertRow(9);
                  FillRow(g, 9, "i");
              }},
        TEdit{"RowsDeletedInTheMiddle", [](TFStringGrid& g) { g.Core().DeleteRows(5, 7); }},
        TEdit{"RowReplaced", [](TFStringGrid& g) { g.SetRows(20, QStringList{"a", "2 nF", "b", "3 nF", "c"}); }},
        TEdit{"RowCleared", [](TFStringGrid& g) { g.Core().ClearRow(14); }},
        TEdit{"ColumnMoved", [](TFStringGrid& g) { g.Core().MoveColumn(1, 3); }},
        TEdit{"ColumnAdded", [](TFStringGrid& g) { g.SetColCount(Cols + 1); }},
        TEdit{"RowsCut", [](TFStringGrid& g) { g.SetRowCount(18); }},
        TEdit{"FilteredAndShownAgain",
              [](TFStringGrid& g) {
                  // "B3/0" is what FillRow wrote into column 0 of row 3, as 3 is divisible by 3.
                  g.Core().ChooseFilterItem(0, IndexOfValue(g.Core(), 0, "B3/0"));
                  g.Core().ApplyFilters();
                  g.SetCells(2, 1, "while filtered");
                  g.GridToCopyStr();
              }},
        TEdit{"OtherGridAppended",
              [](TFStringGrid& g) {
                  // This grid is destroyed when the lambda returns, so the next store can draw on
                  // nothing but what g holds by then.
                  TFStringGrid o;
                  o.SetColCount(Cols);
                  o.SetRowCount(3);
                  for (int c = 0; c < Cols; ++c)
                      o.SetCells(c, 0, g.Cells(c, 0));
                  FillRow(o, 1, "o");
                  FillRow(o, 2, "o");
                  g.Append(o);
              }},
        TEdit{"CsvAppended",
              [](TFStringGrid& g) {
                  g.Core().LoadCSVBytes("Col 0,Col 1,Col 2,Col 3,Col 4\r\nx,1 nF,y,2 nF,z\r\n", ',', true);
              }},
        TEdit{"WidthsAdjusted", [](TFStringGrid& g) { g.AdjustWidths(true, true); }},
        TEdit{"ColumnHidden", [](TFStringGrid& g) { g.SetColWidths(2, -1); }}),
    [](const ::testing::TestParamInfo<TEdit>& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
