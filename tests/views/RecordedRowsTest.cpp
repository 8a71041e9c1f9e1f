// Lists following a record: every list shows what a full read of the
// document gives, holding the recorded row once; and the grid's row storage
// under random edits, appends of shared rows, filters and stores into the
// document, checked against a plain table.
#include "document/QVXML.h"
#include "document/StringTable.h"
#include "views/FStringGridAdapter.h"
#include "views/JXMeasList.h"
#include "MeasListFixture.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace jx::views;
using jx::touchui::TFStringGrid;

namespace {

using RecordedRowsTest = jx::viewstest::TMeasListFixture;

// What a list shows: rows, widths, current row.
QStringList ListState(TJXMeasList& L)
{
    TFStringGrid& G = *L.sgMeasData;
    QStringList S;
    for (int r = 0; r < G.RowCount(); ++r)
        S << G.Rows(r).join('|');
    QStringList W;
    for (int c = 0; c < G.ColCount(); ++c)
        W << QString::number(G.ColWidths(c));
    return S << W.join(',') << QString::number(G.Row());
}

TEST_F(RecordedRowsTest, ListsFollowingARecordShowWhatAFullReadGivesAndShareTheRow)
{
    TJXMeasList Second(nullptr, Src, &Doc, &Pages, QString());
    Bus.RegisterHWND(Second.Handle());
    Second.LoadFromXML(1);
    // A list showing another table than the document's reads it all again.
    TJXMeasList Behind(nullptr, Src, &Doc, &Pages, QString());
    Bus.RegisterHWND(Behind.Handle());
    Behind.LoadFromXML(1);
    const char* const Volts[] = {"10.00 kV", "12.5 kV", "a much longer voltage text", "1 V"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Src.Values[1] = QString::fromLatin1(Volts[i % 4]);
        Src.Values[2] = QStringLiteral("%1.000 nF").arg(i);
        if (i == 5) // one row less than the document: not the table the record grew
            Behind.sgMeasData->SetRowCount(Behind.sgMeasData->RowCount() - 1);
        List->acRecordExecute();
        QCoreApplication::processEvents();
        TJXMeasList Fresh(nullptr, Src, &Doc, nullptr, QString());
        Fresh.LoadFromXML(0);
        const QStringList Want = ListState(Fresh);
        EXPECT_EQ(ListState(*List), Want);
        EXPECT_EQ(ListState(Second), Want);
        EXPECT_EQ(ListState(Behind), Want);
        const int Last = List->sgMeasData->RowCount() - 1;
        if (i > 0) { // the first record filled the empty row: every list read the table
            const jx::foundation::TTextRow* A = List->sgMeasData->OriginalGrid().ShownRowData();
            const jx::foundation::TTextRow* B = Second.sgMeasData->OriginalGrid().ShownRowData();
            ASSERT_TRUE(A && B);
            EXPECT_TRUE(A[Last].isSharedWith(B[Last]));
        }
    }
    // A row changed after the record is the changing list's own.
    Second.sgMeasData->SetCells(2, 2, QStringLiteral("changed"));
    EXPECT_NE(List->sgMeasData->Cells(2, 2), QStringLiteral("changed"));
}

// Random grid operations against a plain table, the document's copy read
// back after each store.
TEST(GridRowStorageExplore, RandomOperationsAgreeWithAPlainTable)
{
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (unsigned Seed = 1; Seed <= 40 && std::chrono::steady_clock::now() < Until; ++Seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << Seed);
        std::mt19937 Rng(Seed);
        auto Pick = [&](int N) { return int(Rng() % unsigned(std::max(N, 1))); };
        const QString Texts[] = {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1.5 nF"),
                                 QStringLiteral("12 kV"), QStringLiteral("ü long text")};
        auto Text = [&] { return Texts[Pick(6)]; };
        jx::document::TQVXML Doc;
        Doc.New();
        const auto DG = Doc.JX().MeasData().Grid();
        TFStringGrid G(nullptr);
        const int Cols = 4;
        G.SetColCount(Cols);
        G.SetRowCount(2);
        std::vector<QStringList> Model(2, QStringList(Cols, QString()));
        for (int c = 0; c < Cols; ++c) {
            const QString H = QStringLiteral("H%1").arg(c);
            G.SetCells(c, 0, H);
            Model[0][c] = H;
        }
        std::vector<QStringList> Pool; // rows handed to the grid, changed afterwards
        auto Check = [&](int Step) {
            ASSERT_EQ(G.Core().FullRowCount(), int(Model.size())) << "step " << Step;
            for (int r = 0; r < int(Model.size()); ++r)
                for (int c = 0; c < Cols; ++c)
                    ASSERT_EQ(G.Core().FullCell(c, r), Model[size_t(r)][c]) << "step " << Step << " cell " << c
                                                                           << "," << r;
        };
        for (int Step = 0; Step < 150; ++Step) {
            const bool Filtered = G.Core().IsFiltered();
            switch (Pick(Filtered ? 4 : 8)) {
            case 0: { // one cell of a shown row
                const int R = 1 + Pick(G.RowCount() - 1), C = Pick(Cols);
                const int F = G.Core().MapRow(R);
                if (F < 1)
                    break;
                const QString T = Text();
                G.SetCells(C, R, T);
                Model[size_t(F)][C] = T;
                break;
            }
            case 1: { // a shared row appended, then the giver's copy changed
                QStringList Row;
                for (int c = 0; c < Cols; ++c)
                    Row << Text();
                G.AppendRow(Row);
                Model.push_back(Row);
                Pool.push_back(Row);
                break;
            }
            case 2:
                if (!Pool.empty())
                    Pool[size_t(Pick(int(Pool.size())))][Pick(Cols)] = QStringLiteral("given away");
                break;
            case 3: // a blank row at the end
                G.SetRowCount(G.RowCount() + 1);
                Model.push_back(QStringList(Cols, QString()));
                break;
            case 4: { // a filter on a column's value
                const int C = Pick(Cols);
                G.Core().AddStrGridColPopups();
                const auto& Flt = G.Core().Filter(C);
                if (!Flt.Values.isEmpty()) {
                    G.Core().ChooseFilterItem(C, Pick(int(Flt.Values.size())));
                    G.Core().ApplyFilters();
                }
                break;
            }
            case 5: { // insert a row
                const int R = 1 + Pick(G.RowCount() - 1);
                G.InsertRow(R);
                Model.insert(Model.begin() + R, QStringList(Cols, QString()));
                break;
            }
            case 6: // delete a row
                if (G.RowCount() > 2) {
                    const int R = 1 + Pick(G.RowCount() - 1);
                    G.Core().DeleteRows(R, R);
                    Model.erase(Model.begin() + R);
                }
                break;
            default: { // store into the document and read it back
                G.GridToCopyStr();
                const TFStringGridAdapter A(G);
                DG.SetGridOwnedRows(A);
                jx::document::TStringTable T;
                ASSERT_TRUE(DG.GetGrid(T));
                ASSERT_EQ(T.GetRowCount(), int(Model.size())) << "step " << Step;
                for (int r = 0; r < int(Model.size()); ++r)
                    for (int c = 0; c < Cols; ++c)
                        ASSERT_EQ(T.GetCell(c, r), Model[size_t(r)][c]) << "step " << Step;
                break;
            }
            }
            Check(Step);
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
