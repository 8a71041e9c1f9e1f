// The test conditions of each measurement series follow its rows: random
// sequences of what the operator does with the measurement lists (record,
// delete rows, start a new series in the middle or at the end, edit notes
// and descriptions, delete all rows, restart the program, save and open the
// document again, ask for the conditions of rows of a filtered list) on two lists showing one document, checked against a
// model in which every row knows its series. After every step each
// recorded row of either list shows its own series' conditions, and the
// document holds them below the first row of each series (as stored files
// have them) and nowhere else.
//
// Seeded: JX_MEASSERIES_SEED replays a run (the seed is printed on failure);
// JX_MEASSERIES_STEPS sets the number of steps (default 600).
#include "document/QVXML.h"
#include "platform/MessageIds.h"
#include "tests/support/ScriptedUiServices.h"
#include "views/JXMeasList.h"
#include "MeasListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace jx::views;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;

namespace {

constexpr int cSeparator = -1; // a row without a series: separator or the empty first row

class MeasListSeriesExplorer : public jx::viewstest::TMeasListFixture {
protected:
    void SetUp() override
    {
        TMeasListFixture::SetUp();
        Second = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
        Bus.RegisterHWND(Second->Handle());
        Second->LoadFromXML(1);
        Model = {cSeparator};
    }
    void TearDown() override { Second.reset(); }

    TJXMeasList& Pick(std::mt19937& ARng) { return ARng() % 2 ? *List : *Second; }

    void SelectRows(TJXMeasList& L, const std::vector<int>& ARows)
    {
        auto* G = L.sgMeasData;
        G->clearSelection();
        for (int R : ARows)
            G->selectionModel()->select(G->model()->index(R, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Up to AMax distinct rows of the list.
    std::vector<int> RandomRows(std::mt19937& ARng, int AMax)
    {
        std::set<int> rows;
        const int n = 1 + int(ARng() % unsigned(AMax));
        for (int i = 0; i < n; ++i)
            rows.insert(1 + int(ARng() % unsigned(Model.size())));
        return {rows.begin(), rows.end()};
    }

    void Record(TJXMeasList& L)
    {
        const int k = ++Records;
        Doc.DUTGeneral().Operator().SetValue(QStringLiteral("Op %1").arg(k));
        Src.Info.CT_XEnable = k % 3 == 0;
        Src.Info.CT_XRatioHgh = k;
        // Where the list writes the row (row 1 of an empty list, else a new last row).
        const bool reuse = Model.size() == 1 && Model[0] == cSeparator;
        if (!reuse)
            Model.push_back(cSeparator);
        size_t at = Model.size() - 1;
        // The first record after a start follows the rows before as a new series.
        if (TJXMeasList::FirstMeasurement && Model.size() > 1
            && !L.sgMeasData->Cells(2, int(Model.size()) - 1).trimmed().isEmpty()) {
            Model.insert(Model.begin() + qsizetype(at), cSeparator);
            ++at;
        }
        const bool starts = at == 0 || Model[at - 1] == cSeparator;
        L.AddMeasurement(false, QStringLiteral("d%1").arg(k), -1);
        if (starts) {
            Model[at] = k;
            QString Text;
            L.GetMeasInfo(int(at) + 1, Text);
            ASSERT_TRUE(Text.contains(QStringLiteral("Op %1\r\n").arg(k))) << Text.toStdString();
            SeriesText[k] = Text;
        } else {
            Model[at] = Model[at - 1];
        }
    }

    void DeleteRows(TJXMeasList& L, std::mt19937& ARng)
    {
        const std::vector<int> rows = RandomRows(ARng, 3);
        SelectRows(L, rows);
        Ui.QueueResult(jx::platform::mrOk);
        L.acDeleteRowExecute();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            Model.erase(Model.begin() + (*it - 1));
        if (Model.empty())
            Model = {cSeparator};
    }

    void NewSeries(TJXMeasList& L, std::mt19937& ARng) { NewSeriesAt(L, 1 + int(ARng() % unsigned(Model.size()))); }
    void NewSeriesAt(TJXMeasList& L, int row)
    {
        L.sgMeasData->SetRow(row);
        L.acNewMeasSerieExecute();
        if (row == int(Model.size()))
            Model.push_back(cSeparator);
        else
            Model.insert(Model.begin() + (row - 1), cSeparator);
    }

    void Edit(TJXMeasList& L, std::mt19937& ARng, bool ANote)
    {
        SelectRows(L, RandomRows(ARng, 2));
        Ui.QueueText(QStringLiteral("e%1").arg(++Edits));
        if (ANote)
            L.acEditNoteExecute();
        else
            L.acEditDescriptionExecute();
    }

    void DeleteAll(TJXMeasList& L)
    {
        Ui.QueueResult(jx::platform::mrOk);
        L.acDeleteAllRowsExecute();
        Model = {cSeparator};
    }

    // A filter on the descriptions: the conditions shown for a row of the
    // filtered list (its hint, Test Conditions) are those of its series.
    void FilterAndAsk(TJXMeasList& L, std::mt19937& ARng)
    {
        auto& Core = L.sgMeasData->Core();
        Core.AddStrGridColPopups();
        const auto& F = Core.Filter(2);
        if (F.Values.isEmpty())
            return;
        Core.ChooseFilterItem(2, 1 + int(ARng() % unsigned(F.Values.size())));
        Core.ApplyFilters();
        for (int v = 1; v < L.sgMeasData->RowCount(); ++v) {
            const int Full = Core.MapRow(v);
            ASSERT_GE(Full, 1);
            if (Model[size_t(Full - 1)] == cSeparator)
                continue;
            L.sgMeasData->SetRow(v);
            Ui.QueueResult(jx::platform::mrOk);
            L.acTestConditionsExecute();
            ASSERT_EQ(Ui.LastQuestion().Text, SeriesText[Model[size_t(Full - 1)]]) << "shown row " << v;
        }
        L.sgMeasData->GridToCopyStr(); // the filter ends
    }

    void SaveAndOpen(std::mt19937& ARng)
    {
        const QString File = Tmp.File("Series.xml");
        const bool reformat = ARng() % 2 == 0;
        // The lists put their rows into the document first, as before every save.
        Bus.SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
        ASSERT_TRUE(Doc.Save(File, reformat, ARng() % 2 == 0));
        ASSERT_TRUE(Doc.Load(File));
        Bus.SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    }

    // Every recorded row of both lists shows its series' conditions; the
    // document holds them below the first row of each series only.
    void Check(const char* AWhat)
    {
        SCOPED_TRACE(AWhat);
        for (TJXMeasList* L : {List.get(), Second.get()}) {
            ASSERT_EQ(L->sgMeasData->RowCount(), int(Model.size()) + 1) << (L == List.get() ? "first" : "second");
            for (size_t i = 0; i < Model.size(); ++i) {
                if (Model[i] == cSeparator) {
                    ASSERT_TRUE(L->sgMeasData->Cells(0, int(i) + 1).trimmed().isEmpty()) << "row " << i + 1;
                    continue;
                }
                QString Text;
                L->GetMeasInfo(int(i) + 1, Text);
                ASSERT_EQ(Text, SeriesText[Model[i]]) << "row " << i + 1 << " of series " << Model[i];
            }
        }
        const auto Grid = Doc.JX().MeasData().Grid();
        if (Grid.GetRowCount() == 1 && Model == std::vector<int>{cSeparator})
            return; // nothing stored into a new document yet
        ASSERT_EQ(Grid.GetRowCount(), int(Model.size()) + 1);
        std::set<int> seen;
        for (size_t i = 0; i < Model.size(); ++i) {
            const bool first = Model[i] != cSeparator && seen.insert(Model[i]).second;
            ASSERT_EQ(bool(Grid.RowChild(int(i) + 1, "Info")), first) << "conditions below row " << i + 1;
        }
    }

    std::unique_ptr<TJXMeasList> Second;
    TScriptedUiServices Ui;
    std::vector<int> Model;           // per data row: its series (the record that started it)
    std::map<int, QString> SeriesText; // the conditions each series showed when it started
    int Records = 0, Edits = 0;
};

TEST_F(MeasListSeriesExplorer, EveryRowShowsItsOwnSeriesConditions)
{
    TUiServicesOverride O(Ui);
    const QByteArray seedText = qgetenv("JX_MEASSERIES_SEED");
    const unsigned seed = seedText.isEmpty() ? std::random_device{}() : seedText.toUInt();
    const int steps =
        qEnvironmentVariableIsSet("JX_MEASSERIES_STEPS") ? qEnvironmentVariableIntValue("JX_MEASSERIES_STEPS") : 600;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (replay: JX_MEASSERIES_SEED=" << seed << ")");
    std::mt19937 rng(seed);
    for (int i = 0; i < steps; ++i) {
        // Long lists are cut more often, so that the steps stay quick.
        const int kind = int(rng() % 16);
        SCOPED_TRACE(::testing::Message() << "step " << i << ", kind " << kind);
        TJXMeasList& L = Pick(rng);
        if (kind < 5 && Model.size() < 40)
            ASSERT_NO_FATAL_FAILURE(Record(L));
        else if (kind < 9)
            DeleteRows(L, rng);
        else if (kind < 11)
            NewSeries(L, rng);
        else if (kind < 13)
            Edit(L, rng, kind == 11);
        else if (kind == 13)
            ASSERT_NO_FATAL_FAILURE(SaveAndOpen(rng));
        else if (kind == 14 && rng() % 3 == 0)
            DeleteAll(L);
        else if (kind == 14)
            ASSERT_NO_FATAL_FAILURE(FilterAndAsk(L, rng));
        else
            TJXMeasList::FirstMeasurement = true; // as after a start of the program
        ASSERT_NO_FATAL_FAILURE(Check("after the step"));
    }
    ASSERT_NO_FATAL_FAILURE(SaveAndOpen(rng));
    ASSERT_NO_FATAL_FAILURE(Check("saved and opened again"));
    EXPECT_EQ(Ui.PendingAnswers(), 0);
}

// The case the explorer generalises, spelled out: two series, rows deleted
// above the second, then the file written and read again.
TEST_F(MeasListSeriesExplorer, DeletingRowsAboveASeriesKeepsItsConditions)
{
    TUiServicesOverride O(Ui);
    std::mt19937 rng(1);
    for (int i = 0; i < 3; ++i)
        Record(*List);
    NewSeriesAt(*List, int(Model.size())); // an empty row at the end: the next record starts a series
    ASSERT_EQ(Model.back(), cSeparator);
    Record(*List);
    Record(*List);
    ASSERT_NO_FATAL_FAILURE(Check("two series"));
    SelectRows(*List, {1, 2});
    Ui.QueueResult(jx::platform::mrOk);
    List->acDeleteRowExecute();
    Model.erase(Model.begin(), Model.begin() + 2);
    ASSERT_NO_FATAL_FAILURE(Check("rows deleted above the second series"));
    SelectRows(*Second, {1});
    Ui.QueueResult(jx::platform::mrOk);
    Second->acDeleteRowExecute(); // the first series' last row: the conditions stay with the second
    Model.erase(Model.begin());
    ASSERT_NO_FATAL_FAILURE(Check("first series gone"));
    ASSERT_NO_FATAL_FAILURE(SaveAndOpen(rng));
    ASSERT_NO_FATAL_FAILURE(Check("saved and opened again"));
}

} // namespace
