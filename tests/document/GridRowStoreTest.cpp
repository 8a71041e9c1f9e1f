// Storing a table row by row: a document whose grid is stored again after
// every edit (only changed rows written) reads byte for byte as a document
// whose grid is written in full each time, whatever happened in between.
// The store for a table whose rows only the stores and the element classes
// change (checking the first and last row only) is held to the same, for
// every edit but rows edited in the middle by another path.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

using namespace jx::document;

namespace {

constexpr int Cols = 4;

void FillRow(TStringTable& T, int R, const QString& ATag = "v")
{
    for (int c = 0; c < T.GetColCount(); ++c)
        T.SetCell(c, R, c % 2 == 1 ? QString("%1.%2 nF").arg(R).arg(c) : QString("%1%2/%3").arg(ATag).arg(R).arg(c));
}

TStringTable StartTable(int ARows)
{
    TStringTable t("MeasGrid");
    t.SetColCount(Cols);
    t.SetRowCount(ARows + 1);
    if (ARows > 0)
        t.SetFixedRows(1);
    t.OnHasUnit = [](int c, QString& u) {
        u = "F";
        return c % 2 == 1;
    };
    for (int c = 0; c < Cols; ++c)
        t.SetCell(c, 0, QString("Col %1").arg(c));
    for (int r = 1; r <= ARows; ++r)
        FillRow(t, r);
    return t;
}

void AppendRow(TStringTable& T)
{
    T.SetRowCount(T.GetRowCount() + 1);
    FillRow(T, T.GetRowCount() - 1, "n");
}

// Row ARow moves up or down by one place (the rows between shift).
void MoveRow(TStringTable& T, int AFrom, int ATo)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < T.GetRowCount(); ++r) {
        QStringList l;
        for (int c = 0; c < T.GetColCount(); ++c)
            l << T.GetCell(c, r);
        rows.push_back(l);
    }
    QStringList moved = rows[size_t(AFrom)];
    rows.erase(rows.begin() + AFrom);
    rows.insert(rows.begin() + ATo, moved);
    for (int r = 0; r < T.GetRowCount(); ++r)
        for (int c = 0; c < T.GetColCount(); ++c)
            T.SetCell(c, r, rows[size_t(r)][c]);
}

void InsertRowAt(TStringTable& T, int AAt)
{
    AppendRow(T);
    MoveRow(T, T.GetRowCount() - 1, AAt);
}

void DeleteRowAt(TStringTable& T, int AAt)
{
    MoveRow(T, AAt, T.GetRowCount() - 1);
    T.SetRowCount(T.GetRowCount() - 1);
}

QString Text(const TQVXML& ADoc) { return jx::document::test::Utf16Text(ADoc.FileText(false)); }

pugi::xml_node RowElement(const TXMLGridType& G, int ARow) { return G.GetRowNode(ARow); }

// The files as saved (to one path: the path goes into the file).
void ExpectSameSavedFiles(TQVXML& A, TQVXML& B)
{
    jx::testsupport::TTempDir dir;
    const QString file = dir.File("Test.xml");
    ASSERT_TRUE(A.Save(file, false, false));
    const QByteArray saved = jx::document::test::ReadBytes(file);
    ASSERT_TRUE(B.Save(file, false, false));
    EXPECT_EQ(saved, jx::document::test::ReadBytes(file));
}

// One step: an edit of the table and of the document (applied alike to both
// documents), then the table is stored.
struct TStep {
    std::function<void(TStringTable&)> Table;
    std::function<void(const TXMLGridType&)> Dom;
};

struct TCase {
    const char* Name;
    int Rows;
    std::vector<TStep> Steps;
    // Row elements added, removed or rewritten between the first and the last
    // row without the element classes: only the walk over every row sees it.
    bool RowsEditedInTheMiddle = false;
};

void PrintTo(const TCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const auto NoDom = [](const TXMLGridType&) {};
const auto NoTable = [](TStringTable&) {};

std::vector<TCase> Cases()
{
    std::vector<TStep> appends;
    for (int i = 0; i < 12; ++i)
        appends.push_back({AppendRow, NoDom});
    return {
        {"RowsAppendedOneByOne", 1, appends},
        {"AppendToEmptyPlaceholder", 0,
         {{[](TStringTable& t) { t.SetRowCount(2); }, NoDom}, {AppendRow, NoDom}, {AppendRow, NoDom},
          {[](TStringTable& t) { FillRow(t, 1, "x"); }, NoDom}}},
        {"CellChangedInTheMiddle", 8,
         {{[](TStringTable& t) { t.SetCell(2, 4, "changed"); }, NoDom},
          {[](TStringTable& t) { t.SetCell(1, 5, "7.5 mF"); }, NoDom},
          {[](TStringTable& t) { t.SetCell(1, 6, "no number"); }, NoDom},
          {[](TStringTable& t) { t.SetCell(1, 6, "2 pF"); }, NoDom},
          {[](TStringTable& t) { t.SetCell(0, 3, t.GetCell(0, 3)); }, NoDom},
          {[](TStringTable& t) { t.SetCell(3, 0, "Col three"); }, NoDom}}},
        {"RowInsertedAndDeleted", 8,
         {{[](TStringTable& t) { InsertRowAt(t, 3); }, NoDom},
          {[](TStringTable& t) { DeleteRowAt(t, 6); }, NoDom},
          {[](TStringTable& t) { DeleteRowAt(t, t.GetRowCount() - 1); }, NoDom},
          {[](TStringTable& t) { MoveRow(t, 1, 7); }, NoDom}}},
        {"ColumnsReordered", 6,
         {{[](TStringTable& t) {
               for (int r = 0; r < t.GetRowCount(); ++r) {
                   const QString a = t.GetCell(0, r);
                   t.SetCell(0, r, t.GetCell(1, r));
                   t.SetCell(1, r, a);
               }
           },
           NoDom},
          {AppendRow, NoDom}}},
        {"ColumnCountAndUnitsChange", 5,
         {{[](TStringTable& t) { t.SetColCount(Cols + 1); }, NoDom},
          {AppendRow, NoDom},
          {[](TStringTable& t) { t.OnHasUnit = nullptr; }, NoDom},
          {AppendRow, NoDom},
          {[](TStringTable& t) { t.SetColWidth(2, -1); }, NoDom}}},
        {"HeaderRenamedInTheTable", 5,
         {{[](TStringTable& t) { t.SetCell(2, 0, "Renamed"); }, NoDom},
          {AppendRow, NoDom},
          {[](TStringTable& t) { t.SetCell(0, 0, t.GetCell(0, 0)); }, NoDom},
          {[](TStringTable& t) {
               t.SetCell(1, 0, "Again");
               AppendRow(t);
           },
           NoDom}}},
        {"CellWrittenThroughTheGridElement", 6,
         {{NoTable, [](const TXMLGridType& g) { g.SetCell(1, 3, "9 nF"); }},
          {AppendRow, [](const TXMLGridType& g) { g.SetCell(0, 2, "elsewhere"); }},
          {AppendRow, [](const TXMLGridType& g) { g.SetCell(2, 0, "Header"); }}}},
        {"CellWrittenThroughTheRowElement", 6,
         {{AppendRow, [](const TXMLGridType& g) { g.R().Items(2).SetC(0, "row element"); }},
          {AppendRow, [](const TXMLGridType& g) { g.R().Items(1).SetS(1, 1.5); }},
          {NoTable, [](const TXMLGridType& g) { g.R().Items(3).SetCount(2); }}}},
        {"RowElementsAddedAndRemovedElsewhere", 6,
         {{AppendRow, [](const TXMLGridType& g) { g.Node().remove_child(RowElement(g, 3)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().insert_child_after("R", RowElement(g, 2)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().remove_child(RowElement(g, g.GetRowCount() - 1)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().insert_child_before("R", RowElement(g, 1)); }},
          {AppendRow, [](const TXMLGridType& g) { g.R().Delete(0); }},
          {AppendRow, [](const TXMLGridType& g) { RowElement(g, 4).remove_attributes(); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().append_child("R"); }}},
         true},
        {"RowElementsAddedAndRemovedAtTheEnds", 6,
         {{AppendRow, [](const TXMLGridType& g) { g.Node().remove_child(RowElement(g, g.GetRowCount() - 1)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().insert_child_before("R", RowElement(g, 1)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().remove_child(RowElement(g, 1)); }},
          {NoTable, [](const TXMLGridType& g) { g.Node().insert_child_after("R", RowElement(g, g.GetRowCount() - 1)); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().append_child("R"); }},
          {AppendRow, [](const TXMLGridType& g) { RowElement(g, g.GetRowCount() - 1).remove_attributes(); }},
          {AppendRow, [](const TXMLGridType& g) { RowElement(g, 1).remove_attributes(); }},
          {NoTable, [](const TXMLGridType& g) { g.Node().prepend_child("R"); }}}},
        {"LongTableEditedFarFromTheEnds", 40,
         {{AppendRow, NoDom},
          {[](TStringTable& t) { t.SetCell(3, 20, "17 nF"); }, NoDom},
          {[](TStringTable& t) {
               InsertRowAt(t, 12);
               AppendRow(t);
           },
           [](const TXMLGridType& g) { g.SetCell(1, 30, "3 pF"); }},
          {[](TStringTable& t) { DeleteRowAt(t, 25); }, [](const TXMLGridType& g) { g.R().Items(9).SetS(1, 2.5); }},
          {AppendRow, [](const TXMLGridType& g) { RowElement(g, 33).append_child("Info").append_attribute("Job"); }},
          {[](TStringTable& t) { t.SetCell(0, 1, "first"); }, [](const TXMLGridType& g) { g.R().Items(18).SetCount(3); }},
          {AppendRow, [](const TXMLGridType& g) { g.R().Insert(20); }}}},
        {"ChildrenOfRowsAndGridKept", 5,
         {{AppendRow, [](const TXMLGridType& g) { RowElement(g, 2).append_child("Limit").append_attribute("Min"); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().append_child("VisibleCols").append_attribute("Value"); }},
          {[](TStringTable& t) { t.SetColWidth(0, -1); }, [](const TXMLGridType& g) { g.Formula().SetTitle("C"); }},
          {AppendRow, [](const TXMLGridType& g) { g.Node().remove_child(g.Node().child("ColWidths")); }},
          {AppendRow, [](const TXMLGridType& g) { RowElement(g, 1).append_child("Info"); }}}},
        {"ShrinkToPlaceholderAndGrow", 6,
         {{[](TStringTable& t) { t.SetRowCount(3); }, NoDom},
          {[](TStringTable& t) {
               t.SetRowCount(2);
               for (int c = 0; c < Cols; ++c)
                   t.SetCell(c, 1, QString());
           },
           [](const TXMLGridType& g) { RowElement(g, 1).append_child("Limit"); }},
          {AppendRow, NoDom},
          {[](TStringTable& t) { t.SetRowCount(1); }, NoDom},
          {AppendRow, NoDom}}},
        {"TableRebuiltAndGridReinitialised", 4,
         {{[](TStringTable& t) { t = StartTable(4); }, NoDom},
          {AppendRow, [](const TXMLGridType& g) { g.InitGrid(); }},
          {AppendRow, [](const TXMLGridType& g) { g.SetRowCount(3); }},
          {AppendRow, [](const TXMLGridType& g) { g.SetColCount(2); }}}},
    };
}

// A store that writes only changed rows, and the cases it is held to.
struct TStore {
    const char* Name;
    void (TXMLGridType::*Store)(const IStringGrid&) const;
    bool SeesRowsEditedInTheMiddle;
};
const TStore Stores[] = {{"CheckEveryRow", &TXMLGridType::SetGrid, true},
                         {"OwnedRows", &TXMLGridType::SetGridOwnedRows, false}};

void PrintTo(const TStore& AStore, std::ostream* AOut) { *AOut << AStore.Name; }

using TParam = std::tuple<TStore, TCase>;

std::vector<TParam> Params()
{
    std::vector<TParam> out;
    for (const TStore& s : Stores)
        for (const TCase& k : Cases())
            if (s.SeesRowsEditedInTheMiddle || !k.RowsEditedInTheMiddle)
                out.emplace_back(s, k);
    return out;
}

class GridRowStore : public ::testing::TestWithParam<TParam> {};

TEST_P(GridRowStore, ReadsAsTheFullRewrite)
{
    const TStore& store = std::get<0>(GetParam());
    const TCase& k = std::get<1>(GetParam());
    TQVXML rowByRow, full;
    const TXMLGridType g = rowByRow.JX().MeasData().Grid();
    const TXMLGridType ref = full.JX().MeasData().Grid();
    auto storeRows = [&](const TStringTable& t) { (g.*store.Store)(t); };
    TStringTable t = StartTable(k.Rows);
    storeRows(t);
    ref.SetGridFull(t);
    ASSERT_EQ(Text(rowByRow), Text(full));
    int step = 0;
    for (const TStep& s : k.Steps) {
        ++step;
        s.Table(t);
        s.Dom(g);
        s.Dom(ref);
        storeRows(t);
        ref.SetGridFull(t);
        ASSERT_EQ(Text(rowByRow), Text(full)) << "after step " << step;
        // The same table stored again (rows added last time get their
        // attributes reordered then).
        storeRows(t);
        ref.SetGridFull(t);
        ASSERT_EQ(Text(rowByRow), Text(full)) << "stored again after step " << step;
    }
    ExpectSameSavedFiles(rowByRow, full);
}

INSTANTIATE_TEST_SUITE_P(Edits, GridRowStore, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<TParam>& AInfo) {
                             const TStore& s = std::get<0>(AInfo.param);
                             const std::string name = std::get<1>(AInfo.param).Name;
                             return s.SeesRowsEditedInTheMiddle ? name : std::string(s.Name) + "_" + name;
                         });

// One table stored into two documents, and into a document loaded from a
// file: each grid element is held to its own full rewrite.
TEST(GridRowStoreDocuments, EachElementIsHeldToItsOwnRows)
{
    TQVXML a, b, refA, refB;
    auto grid = [](const TQVXML& D) { return D.JX().MeasData().Grid(); };
    TStringTable t = StartTable(5);
    grid(a).SetGrid(t);
    grid(b).SetGrid(t);
    grid(refA).SetGridFull(t);
    grid(refB).SetGridFull(t);
    AppendRow(t);
    t.SetCell(0, 2, "only a");
    grid(a).SetGrid(t);
    grid(refA).SetGridFull(t);
    EXPECT_EQ(Text(a), Text(refA));
    t.SetCell(0, 3, "a and b");
    grid(a).SetGrid(t);
    grid(refA).SetGridFull(t);
    grid(b).SetGrid(t);
    grid(refB).SetGridFull(t);
    EXPECT_EQ(Text(a), Text(refA));
    EXPECT_EQ(Text(b), Text(refB));

    jx::testsupport::TTempDir dir;
    ASSERT_TRUE(a.Save(dir.File("A.xml"), false, false));
    const QByteArray saved = jx::document::test::ReadBytes(dir.File("A.xml"));
    ASSERT_TRUE(refA.Save(dir.File("A.xml"), false, false));
    EXPECT_EQ(saved, jx::document::test::ReadBytes(dir.File("A.xml")));
    TQVXML refLoaded;
    ASSERT_TRUE(b.Load(dir.File("A.xml")));
    ASSERT_TRUE(refLoaded.Load(dir.File("A.xml")));
    AppendRow(t);
    grid(b).SetGrid(t);
    grid(refLoaded).SetGridFull(t);
    EXPECT_EQ(Text(b), Text(refLoaded));
    grid(a).SetGrid(t);
    grid(refA).SetGridFull(t);
    EXPECT_EQ(Text(a), Text(refA));
}

// Rows added by one store and edited before the next (their attributes are
// then put in their final order with the new texts, not moved).
TEST(GridRowStoreDocuments, AddedRowsEditedBeforeTheirSecondStore)
{
    for (const TStore& store : Stores) {
        TQVXML rowByRow, full;
        const TXMLGridType g = rowByRow.JX().MeasData().Grid();
        const TXMLGridType ref = full.JX().MeasData().Grid();
        TStringTable t = StartTable(4);
        const std::vector<std::function<void(TStringTable&)>> edits = {
            [](TStringTable& t) { t.SetCell(1, t.GetRowCount() - 1, "no number"); },
            [](TStringTable& t) { t.SetCell(0, t.GetRowCount() - 1, "other text"); },
            [](TStringTable& t) { t.SetCell(1, t.GetRowCount() - 2, "8 pF"); },
            [](TStringTable& t) { InsertRowAt(t, 2); },
            [](TStringTable& t) { t.SetRowCount(t.GetRowCount() - 1); },
        };
        (g.*store.Store)(t);
        ref.SetGridFull(t);
        for (const auto& edit : edits) {
            AppendRow(t);
            AppendRow(t);
            (g.*store.Store)(t);
            ref.SetGridFull(t);
            edit(t);
            (g.*store.Store)(t);
            ref.SetGridFull(t);
            ASSERT_EQ(Text(rowByRow), Text(full)) << store.Name;
        }
        (g.*store.Store)(t);
        ref.SetGridFull(t);
        ASSERT_EQ(Text(rowByRow), Text(full)) << store.Name;
    }
}

// A table recorded row by row, each record stored twice as the measurement
// list stores it, with now and then an earlier cell edited, reads as the
// final table written in one go (twice: the second store gives the rows the
// first one added their final attribute order).
TEST(GridRowStoreDocuments, RecordedRowByRowReadsAsWrittenInOneGo)
{
    TQVXML recorded, once;
    const TXMLGridType g = recorded.JX().MeasData().Grid();
    TStringTable t = StartTable(0);
    t.SetRowCount(2); // the empty row the list starts with
    g.SetGridOwnedRows(t);
    for (int i = 0; i < 120; ++i) {
        if (i == 0)
            FillRow(t, 1, "n");
        else
            AppendRow(t);
        if (i % 25 == 24)
            t.SetCell(2, i / 2, QString("edited %1").arg(i));
        g.SetGridOwnedRows(t);
        g.SetGridOwnedRows(t);
    }
    const TXMLGridType ref = once.JX().MeasData().Grid();
    ref.SetGridFull(t);
    ref.SetGridFull(t);
    ASSERT_EQ(Text(recorded), Text(once));
    ExpectSameSavedFiles(recorded, once);
}

} // namespace
