// Continuous save and load of a test document with a 2000 x 30 measurement
// table. Goal: a save below 100 ms (printed, not asserted).
//
// Recording a measurement: the measurement list stores its grid into the document
// (TXMLGridType::SetGridOwnedRows) with one row more than the document holds. The cost of that
// one row at 100, 1000 and 10,000 rows, next to pugixml appending the same row to the same DOM;
// and the save at 2000 and 10,000 rows next to pugixml saving the same DOM with the same sync,
// rename and folder sync (its plain save, not synced, printed beside it). Goals: the per-row
// cost flat from 100 to 10,000 rows and within 3x of pugixml's append, the save of 10,000 rows
// within 1.2x pugixml's (ratios printed at the end). The list's grid reports no units, so its
// rows carry texts only; the same store of a grid with unit columns, which also reads each such
// cell's SI value and writes it as a float text, is printed beside it.
#include "bench/PairTiming.h"
#include "document/QVXML.h"

#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace jx::document;

namespace {

struct TBenchDoc {
    QTemporaryDir Dir;
    TQVXML Doc;
    QString File;
    TBenchDoc()
    {
        File = Dir.filePath("Bench.xml");
        TStringTable t("MeasGrid");
        t.SetColCount(30);
        t.SetRowCount(2001);
        t.OnHasUnit = [](int c, QString& u) { u = QStringLiteral("F"); return c % 3 == 1; };
        for (int c = 0; c < 30; ++c)
            t.SetCell(c, 0, QString("Col %1").arg(c));
        for (int r = 1; r <= 2000; ++r)
            for (int c = 0; c < 30; ++c)
                t.SetCell(c, r, c % 3 == 1 ? QString("%1.%2 nF").arg(r).arg(c) : QString("v%1/%2").arg(r).arg(c));
        Doc.JX().MeasData().Grid().SetGrid(t);
        Doc.Save(File, false, false);
    }
};

TBenchDoc& Bench()
{
    static TBenchDoc b;
    return b;
}

void BM_ContinuousSave(benchmark::State& AState)
{
    TBenchDoc& b = Bench();
    for (auto _ : AState)
        benchmark::DoNotOptimize(b.Doc.Save(b.File, false, true));
}
BENCHMARK(BM_ContinuousSave)->Unit(benchmark::kMillisecond);

void BM_ReformattedSave(benchmark::State& AState)
{
    TBenchDoc& b = Bench();
    for (auto _ : AState)
        benchmark::DoNotOptimize(b.Doc.Save(b.File, true, true));
}
BENCHMARK(BM_ReformattedSave)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& AState)
{
    TBenchDoc& b = Bench();
    TQVXML doc;
    for (auto _ : AState)
        benchmark::DoNotOptimize(doc.Load(b.File));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_StoreAndLoadTable(benchmark::State& AState)
{
    TBenchDoc& b = Bench();
    TStringTable t;
    TXMLGridType g = b.Doc.JX().MeasData().Grid();
    for (auto _ : AState) {
        g.GetGrid(t);
        g.SetGrid(t);
    }
}
BENCHMARK(BM_StoreAndLoadTable)->Unit(benchmark::kMillisecond);

// A document holding ARows measurement rows of 30 columns, stored the way the measurement list
// stores its grid, and the grid with one row more: the row a recording adds. With AUnits every
// third column reports the unit "F" (the list's grid reports none). Between timed
// calls the grid goes back to ARows rows and is stored again (untimed), as deleting the last
// row in the list would, and the added row gets fresh texts.
struct TRowDoc {
    QTemporaryDir Dir;
    TQVXML Doc;
    TStringTable Table{"MeasGrid"};
    TXMLGridType Grid;
    int Rows;
    // The added row as the program's store writes it: attribute names and texts.
    std::vector<std::pair<std::string, std::string>> NewRowAttrs;
    bool Recorded = false;
    pugi::xml_node PugiRow;      // the row the baseline appended
    pugi::xml_node LastRowOfDom; // the last of the Rows rows: the baseline appends after it

    static void FillRow(TStringTable& T, int R)
    {
        for (int c = 0; c < 30; ++c)
            T.SetCell(c, R, c % 3 == 1 ? QString("%1.%2 nF").arg(R).arg(c) : QString("v%1/%2").arg(R).arg(c));
    }

    TRowDoc(int ARows, bool AUnits) : Rows(ARows)
    {
        Table.SetColCount(30);
        Table.SetRowCount(ARows + 1);
        if (AUnits)
            Table.OnHasUnit = [](int c, QString& u) { u = QStringLiteral("F"); return c % 3 == 1; };
        for (int c = 0; c < 30; ++c)
            Table.SetCell(c, 0, QString("Col %1").arg(c));
        for (int r = 1; r <= ARows; ++r)
            FillRow(Table, r);
        // The baselines append to and save the DOM: the rows stay in it here.
        Doc.SetRowsOutsideDom(false);
        Grid = Doc.JX().MeasData().Grid();
        Grid.SetGrid(Table);
        Table.SetRowCount(ARows + 2);
        FillRow(Table, ARows + 1);
        RecordRow();
        for (pugi::xml_attribute a = LastRow().first_attribute(); a; a = a.next_attribute())
            NewRowAttrs.emplace_back(a.name(), a.value());
        ToBase();
        LastRowOfDom = LastRow(); // stays: only rows after it are added and removed
    }

    pugi::xml_node LastRow() const
    {
        pugi::xml_node last;
        for (pugi::xml_node r = Grid.Node().child("R"); r; r = r.next_sibling("R"))
            last = r;
        return last;
    }

    // Untimed: the document back at Rows rows.
    void ToBase()
    {
        if (PugiRow)
            Grid.Node().remove_child(PugiRow);
        PugiRow = pugi::xml_node();
        if (Recorded) {
            // As the list deletes its last row: through its own store.
            Table.SetRowCount(Rows + 1);
            Grid.SetGridOwnedRows(Table);
            Table.SetRowCount(Rows + 2);
            FillRow(Table, Rows + 1);
        }
        Recorded = false;
    }
    void PrepareRecord() { ToBase(); }
    void RecordRow()
    {
        Grid.SetGridOwnedRows(Table);
        Recorded = true;
    }

    // The measurement list stores its table twice per record (after the record and after
    // telling the other views).
    void RecordRowAsTheList()
    {
        Grid.SetGridOwnedRows(Table);
        Grid.SetGridOwnedRows(Table);
        Recorded = true;
    }

    void PreparePugi() { ToBase(); }
    void PugiAppendRow()
    {
        PugiRow = Grid.Node().insert_child_after("R", LastRowOfDom);
        for (const auto& [Name, Value] : NewRowAttrs)
            PugiRow.append_attribute(Name.c_str()).set_value(Value.c_str());
    }
};

TRowDoc& RowDoc(int ARows, bool AUnits = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TRowDoc>> docs;
    auto& d = docs[{ARows, AUnits}];
    if (!d)
        d = std::make_unique<TRowDoc>(ARows, AUnits);
    return *d;
}

template <typename Prep, typename Op>
void RunManual(benchmark::State& AState, Prep APrep, Op AOp)
{
    for (auto _ : AState) {
        APrep();
        const auto t0 = std::chrono::steady_clock::now();
        AOp();
        AState.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void BM_RecordRow(benchmark::State& AState)
{
    TRowDoc& d = RowDoc(int(AState.range(0)), AState.range(1) != 0);
    RunManual(AState, [&] { d.PrepareRecord(); }, [&] { d.RecordRow(); });
    d.ToBase();
}
BENCHMARK(BM_RecordRow)->ArgNames({"rows", "units"})->ArgsProduct({{100, 1000, 10000}, {0, 1}})->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond);

// The store that finds nothing to write (the measurement list's second store of a record
// whose row is already in place).
void BM_StoreUnchanged(benchmark::State& AState)
{
    TRowDoc& d = RowDoc(int(AState.range(0)));
    d.ToBase();
    d.Table.SetRowCount(d.Rows + 1);
    d.Grid.SetGridOwnedRows(d.Table);
    for (auto _ : AState)
        d.Grid.SetGridOwnedRows(d.Table);
    d.Table.SetRowCount(d.Rows + 2);
    TRowDoc::FillRow(d.Table, d.Rows + 1);
}
BENCHMARK(BM_StoreUnchanged)->ArgName("rows")->Arg(100)->Arg(10000)->MinTime(0.1)->Unit(benchmark::kMicrosecond);

void BM_PugiAppendRow(benchmark::State& AState)
{
    TRowDoc& d = RowDoc(int(AState.range(0)), AState.range(1) != 0);
    RunManual(AState, [&] { d.PreparePugi(); }, [&] { d.PugiAppendRow(); });
    d.ToBase();
}
BENCHMARK(BM_PugiAppendRow)->ArgNames({"rows", "units"})->ArgsProduct({{100, 1000, 10000}, {0, 1}})->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMicrosecond);

void BM_SaveRows(benchmark::State& AState)
{
    TRowDoc& d = RowDoc(int(AState.range(0)));
    d.ToBase();
    const QString f = d.Dir.filePath("Rows.xml");
    for (auto _ : AState)
        benchmark::DoNotOptimize(d.Doc.Save(f, false, false));
}
BENCHMARK(BM_SaveRows)->ArgName("rows")->Arg(2000)->Arg(10000)->MinTime(0.1)->Unit(benchmark::kMillisecond);

// The same table with its rows outside the DOM, as the measurement list's
// store leaves them in the program: the save prints them in their place.
struct TApartDoc {
    QTemporaryDir Dir;
    TQVXML Doc;
    TStringTable Table{"MeasGrid"};
    explicit TApartDoc(int ARows)
    {
        Table.SetColCount(30);
        Table.SetRowCount(ARows + 1);
        for (int c = 0; c < 30; ++c)
            Table.SetCell(c, 0, QString("Col %1").arg(c));
        for (int r = 1; r <= ARows; ++r)
            TRowDoc::FillRow(Table, r);
        Doc.JX().MeasData().Grid().SetGridOwnedRows(Table);
    }
};

void BM_SaveRowsApart(benchmark::State& AState)
{
    static std::map<int, std::unique_ptr<TApartDoc>> docs;
    auto& d = docs[int(AState.range(0))];
    if (!d)
        d = std::make_unique<TApartDoc>(int(AState.range(0)));
    const QString f = d->Dir.filePath("Apart.xml");
    for (auto _ : AState)
        benchmark::DoNotOptimize(d->Doc.Save(f, false, false));
}
BENCHMARK(BM_SaveRowsApart)->ArgName("rows")->Arg(2000)->Arg(10000)->MinTime(0.1)->Unit(benchmark::kMillisecond);

bool PugiSave(TRowDoc& d, const std::string& AFile)
{
    return d.Grid.Doc()->save_file(AFile.c_str(), "  ", pugi::format_raw | pugi::format_write_bom, pugi::encoding_utf16_le);
}

// pugixml's save into a temporary beside the file, synced, renamed over it and the folder
// synced, as the program's save does: the same file on the disk when it returns.
bool PugiSafeSave(TRowDoc& d, const std::string& AFile)
{
    const std::string tmp = AFile + ".tmp";
    if (!PugiSave(d, tmp))
        return false;
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0 && ::rename(tmp.c_str(), AFile.c_str()) == 0;
    if (fd >= 0)
        ::close(fd);
    const std::string folder = AFile.substr(0, AFile.find_last_of('/') + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dirFd >= 0 && ::fsync(dirFd) == 0;
    if (dirFd >= 0)
        ::close(dirFd);
    return ok;
}

// The file's data on the disk (a save that did not sync it).
void SyncFile(const std::string& AFile)
{
    const int fd = ::open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void BM_PugiSave(benchmark::State& AState)
{
    TRowDoc& d = RowDoc(int(AState.range(0)));
    d.ToBase();
    const std::string f = d.Dir.filePath("Pugi.xml").toStdString();
    for (auto _ : AState)
        benchmark::DoNotOptimize(PugiSave(d, f));
}
BENCHMARK(BM_PugiSave)->ArgName("rows")->Arg(2000)->Arg(10000)->MinTime(0.1)->Unit(benchmark::kMillisecond);

std::string NodeText(pugi::xml_node ANode)
{
    std::ostringstream out;
    ANode.print(out, "", pugi::format_raw);
    return out.str();
}

// Whether the baseline is the program's own append: the row it adds reads as the row the
// program's store adds, at the same place of the same DOM.
bool BaselineIsTheProgramsRow(TRowDoc& d)
{
    d.PrepareRecord();
    d.RecordRow();
    const pugi::xml_node program = d.LastRow();
    const std::string programText = NodeText(program);
    const bool programAfterLast = program.previous_sibling() == d.LastRowOfDom;
    d.PreparePugi();
    d.PugiAppendRow();
    const bool same = programAfterLast && d.PugiRow.previous_sibling() == d.LastRowOfDom &&
                      d.PugiRow.parent() == d.Grid.Node() && NodeText(d.PugiRow) == programText;
    d.ToBase();
    return same;
}

// The figures the recording and the save are judged by, both sides measured alternately.
void PrintRowGoals()
{
    for (bool units : {false, true})
        std::printf("pugixml baseline appends the program's row%s to the same DOM at the same place: %s\n",
                    units ? " with SI values" : "", BaselineIsTheProgramsRow(RowDoc(100, units)) ? "yes" : "NO");
    for (int n : {100, 1000, 10000}) {
        TRowDoc& d = RowDoc(n);
        const int rounds = 201;
        const auto t = jx::bench::TimePair(
            rounds, [&] { d.RecordRow(); }, [&] { d.PugiAppendRow(); }, [&] { d.PrepareRecord(); },
            [&] { d.PreparePugi(); });
        d.ToBase();
        std::printf("recording one row into %5d rows: %.1f us, pugixml append %.1f us, ratio %.1f (goal <= 3): %s\n", n,
                    1e6 * t.A, 1e6 * t.B, t.Ratio(), t.Ratio() <= 3 ? "met" : "MISSED");
        const auto both = jx::bench::TimePair(
            rounds, [&] { d.RecordRowAsTheList(); }, [&] { d.RecordRow(); }, [&] { d.PrepareRecord(); },
            [&] { d.PrepareRecord(); });
        d.ToBase();
        std::printf("  the list's two stores of that record: %.1f us (%.1fx one store)\n", 1e6 * both.A, both.Ratio());
        // The same store of a grid with ten unit columns (not the list's: its grid reports no units).
        TRowDoc& u = RowDoc(n, true);
        const auto tu = jx::bench::TimePair(
            rounds, [&] { u.RecordRow(); }, [&] { u.PugiAppendRow(); }, [&] { u.PrepareRecord(); },
            [&] { u.PreparePugi(); });
        u.ToBase();
        std::printf("  a grid with 10 unit columns (SI values written too): %.1f us, pugixml append %.1f us, ratio %.1f\n",
                    1e6 * tu.A, 1e6 * tu.B, tu.Ratio());
    }
    // Flat: within a factor of 2 from 100 to 10,000 rows, the two measured alternately.
    TRowDoc &small = RowDoc(100), &large = RowDoc(10000);
    const double growth = jx::bench::TimePair(
                              201, [&] { large.RecordRow(); }, [&] { small.RecordRow(); }, [&] { large.PrepareRecord(); },
                              [&] { small.PrepareRecord(); })
                              .Ratio();
    large.ToBase();
    small.ToBase();
    std::printf("recording one row, 10000 rows against 100 rows: ratio %.1f (goal: flat, <= 2): %s\n", growth,
                growth <= 2 ? "met" : "MISSED");
    for (int n : {2000, 10000}) {
        TRowDoc& d = RowDoc(n);
        d.ToBase();
        const QString f = d.Dir.filePath("Rows.xml");
        const std::string pf = d.Dir.filePath("Pugi.xml").toStdString();
        // The program's save leaves the file on the disk when it returns (temporary file, sync,
        // rename, folder sync): the goal is judged against pugixml's save of the same DOM with
        // the same steps, the two measured alternately.
        const auto safe = jx::bench::TimePair(21, [&] { d.Doc.Save(f, false, false); }, [&] { PugiSafeSave(d, pf); });
        std::printf("save of %5d rows: %.1f ms, pugixml save of the same DOM with the same sync, rename and folder "
                    "sync %.1f ms, ratio %.2f%s\n",
                    n, 1e3 * safe.A, 1e3 * safe.B, safe.Ratio(),
                    n == 10000 ? (safe.Ratio() <= 1.2 ? " (goal <= 1.2: met)" : " (goal <= 1.2: MISSED)") : "");
        // pugixml's plain save returns with its data still in memory, for the part of the time
        // that is the disk's. Before each save of the program that data goes to the disk
        // (untimed), or the program's sync, which commits the file system's journal, would write
        // pugixml's file as well.
        const auto t = jx::bench::TimePair(
            15, [&] { d.Doc.Save(f, false, false); }, [&] { PugiSave(d, pf); }, [&] { SyncFile(pf); });
        std::printf("  pugixml's plain save (not synced) %.1f ms, ratio %.2f\n", 1e3 * t.B, t.Ratio());
        // The serialisation alone: the file's bytes in memory, next to pugixml's into memory.
        const auto ser = jx::bench::TimePair(5, [&] { benchmark::DoNotOptimize(d.Doc.FileText(false)); },
                                             [&] {
                                                 std::ostringstream out;
                                                 d.Grid.Doc()->save(out, "  ", pugi::format_raw | pugi::format_write_bom,
                                                                    pugi::encoding_utf16_le);
                                                 benchmark::DoNotOptimize(out);
                                             });
        std::printf("  its serialisation: %.1f ms, pugixml into memory %.1f ms, ratio %.2f\n", 1e3 * ser.A,
                    1e3 * ser.B, ser.Ratio());
    }
}

// A whole table of ARows x 30 into a fresh document, and the document's load and save, at 2000
// and 20,000 rows: the cost per row of the larger next to the smaller, the two sizes measured
// alternately (goal: linear, within 1.5x). Tables with ten unit columns as well, and the first
// row recorded after such a store.
struct TWholeTable {
    TStringTable Table{"MeasGrid"};
    TStringTable Longer{"MeasGrid"}; // one row more: the first record
    QTemporaryDir Dir;
    QString File;
    std::unique_ptr<TQVXML> Doc;
    TQVXML Loaded;
    int Rows;

    TWholeTable(int ARows, bool AUnits) : Rows(ARows)
    {
        for (TStringTable* t : {&Table, &Longer}) {
            t->SetColCount(30);
            t->SetRowCount(ARows + 1 + (t == &Longer ? 1 : 0));
            if (AUnits)
                t->OnHasUnit = [](int c, QString& u) { u = QStringLiteral("F"); return c % 3 == 1; };
            for (int c = 0; c < 30; ++c)
                t->SetCell(c, 0, QString("Col %1").arg(c));
            for (int r = 1; r < t->GetRowCount(); ++r)
                TRowDoc::FillRow(*t, r);
        }
        File = Dir.filePath("Whole.xml");
        Fresh();
        Grid().SetGrid(Table);
        Doc->Save(File, false, false);
    }
    TXMLGridType Grid() const { return Doc->JX().MeasData().Grid(); }
    void Fresh() { Doc = std::make_unique<TQVXML>(); }
    void FreshStored()
    {
        Fresh();
        Grid().SetGrid(Table);
    }
};

void PrintLinearGoals()
{
    struct TOp {
        const char* Name;
        bool Units;
        std::function<void(TWholeTable&)> Prep, Op;
    };
    const std::vector<TOp> ops = {
        {"whole-table store (SetGrid)", false, [](TWholeTable& w) { w.Fresh(); },
         [](TWholeTable& w) { w.Grid().SetGrid(w.Table); }},
        {"whole-table store (SetGridOwnedRows)", false, [](TWholeTable& w) { w.Fresh(); },
         [](TWholeTable& w) { w.Grid().SetGridOwnedRows(w.Table); }},
        {"whole-table store, 10 unit columns", true, [](TWholeTable& w) { w.Fresh(); },
         [](TWholeTable& w) { w.Grid().SetGrid(w.Table); }},
        {"first record after it, 10 unit columns", true, [](TWholeTable& w) { w.FreshStored(); },
         [](TWholeTable& w) { w.Grid().SetGridOwnedRows(w.Longer); }},
        {"load", false, {}, [](TWholeTable& w) { w.Loaded.Load(w.File); }},
        {"save", false, [](TWholeTable& w) { w.FreshStored(); }, [](TWholeTable& w) { w.Doc->Save(w.File, false, false); }},
    };
    std::map<std::pair<int, bool>, std::unique_ptr<TWholeTable>> tables;
    auto table = [&](int ARows, bool AUnits) -> TWholeTable& {
        auto& t = tables[{ARows, AUnits}];
        if (!t)
            t = std::make_unique<TWholeTable>(ARows, AUnits);
        return *t;
    };
    for (const TOp& op : ops) {
        TWholeTable &small = table(2000, op.Units), &large = table(20000, op.Units);
        auto prep = [&](TWholeTable& w) { return op.Prep ? std::function<void()>([&] { op.Prep(w); }) : std::function<void()>(); };
        const auto t = jx::bench::TimePair(
            7, [&] { op.Op(large); }, [&] { op.Op(small); }, prep(large), prep(small));
        const double perRow = (t.A / 20000) / (t.B / 2000);
        std::printf("%-40s 2000 rows %8.2f ms, 20000 rows %8.2f ms: per row %.2fx (goal <= 1.5): %s\n", op.Name,
                    1e3 * t.B, 1e3 * t.A, perRow, perRow <= 1.5 ? "met" : "MISSED");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The goal of the continuous save, for the reader of the output.
    TBenchDoc& b = Bench();
    // The files the benchmarks above left unsynced go to the disk first: each save's sync would
    // otherwise write them too.
    ::sync();
    QElapsedTimer t;
    t.start();
    const int n = 10;
    for (int i = 0; i < n; ++i)
        b.Doc.Save(b.File, false, true);
    const double ms = double(t.nsecsElapsed()) / 1e6 / n;
    std::printf("continuous save of 2000 x 30: %.1f ms per save (goal < 100 ms): %s\n", ms, ms < 100 ? "met" : "MISSED");
    PrintRowGoals();
    PrintLinearGoals();
    benchmark::Shutdown();
    return 0;
}
