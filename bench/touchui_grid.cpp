// Cost of appending one row to a 30-column string grid whose column filters
// hide part of the data, at 100, 1000 and 10000 rows. The goal: the cost per
// row does not grow with the row count: the summary at the end appends rows
// to grids of 100 and of 10,000 rows alternately and prints the ratio
// (flat: at most 2x).
#include "touchui/FStringGrid.h"
#include "touchui/FStringGridCore.h"
#include "touchui/FStringGridModel.h"
#include "platform/ui/ProgramFont.h"

#include "bench/PairTiming.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace jx::touchui;

namespace {

constexpr int Cols = 30;

void Prepare(TFStringGridCore& G, int Rows)
{
    G.OnHasFilter = [](int ACol, TSGSelection& Mode, bool& Sorted) {
        Mode = ACol < 3 ? fsMulti : fsNone;
        Sorted = false;
    };
    G.SetColCount(Cols);
    G.SetRowCount(Rows + 1);
    for (int c = 0; c < Cols; ++c)
        G.SetCells(c, 0, QStringLiteral("H%1").arg(c));
    for (int r = 1; r <= Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            G.SetCells(c, r, QStringLiteral("v%1").arg((r + c) % 7));
    // Keep rows whose column 1 reads v2 or v3.
    const TColFilter& F = G.Filter(1);
    for (int i = 0; i < F.Values.size(); ++i)
        if (F.Values[i] == QStringLiteral("v2") || F.Values[i] == QStringLiteral("v3"))
            G.ChooseFilterItem(1, i + 1);
    G.ApplyFilters();
}

void AppendRow(TFStringGridCore& G, int Serial)
{
    const int R = G.RowCount();
    G.SetRowCount(R + 1);
    for (int c = 0; c < Cols; ++c)
        G.SetCells(c, R, QString::number(Serial + c));
}

void BM_CoreAppendFiltered(benchmark::State& State)
{
    TFStringGridCore G;
    Prepare(G, int(State.range(0)));
    int Serial = 0;
    for (auto _ : State)
        AppendRow(G, Serial++);
    State.counters["full_rows"] = G.FullRowCount();
}

void BM_ModelAppendFiltered(benchmark::State& State)
{
    TFStringGridCore G;
    Prepare(G, int(State.range(0)));
    TFStringGridModel M(G);
    int Serial = 0;
    for (auto _ : State)
        AppendRow(G, Serial++);
    State.counters["full_rows"] = G.FullRowCount();
}

void BM_ViewAppendFiltered(benchmark::State& State)
{
    TFStringGrid View;
    Prepare(View.Core(), int(State.range(0)));
    View.resize(800, 400);
    int Serial = 0;
    for (auto _ : State)
        AppendRow(View.Core(), Serial++);
    State.counters["full_rows"] = View.Core().FullRowCount();
}

// One row appended to the grid of 10,000 rows and one to the grid of 100 in turn, each timed
// alone (median of 401 each), for the grid alone, with its model and with its view.
void PrintFlatness()
{
    struct TSide {
        std::unique_ptr<TFStringGridCore> Core;
        std::unique_ptr<TFStringGridModel> Model;
        std::unique_ptr<TFStringGrid> View;
        TFStringGridCore& Grid() { return View ? View->Core() : *Core; }
    };
    auto make = [](int AKind, int ARows) {
        TSide S;
        if (AKind == 2) {
            S.View = std::make_unique<TFStringGrid>();
            Prepare(S.View->Core(), ARows);
            S.View->resize(800, 400);
        } else {
            S.Core = std::make_unique<TFStringGridCore>();
            Prepare(*S.Core, ARows);
            if (AKind == 1)
                S.Model = std::make_unique<TFStringGridModel>(*S.Core);
        }
        return S;
    };
    const char* Names[] = {"grid alone", "grid with its model", "grid with its view"};
    for (int Kind = 0; Kind < 3; ++Kind) {
        TSide Small = make(Kind, 100), Large = make(Kind, 10000);
        int SerialS = 0, SerialL = 0;
        const auto T = jx::bench::TimePair(
            401, [&] { AppendRow(Large.Grid(), SerialL++); }, [&] { AppendRow(Small.Grid(), SerialS++); });
        std::printf("appending a row to a filtered 30-column grid, %s: 100 rows %.2f us, 10000 rows %.2f us: "
                    "%.2fx (goal: flat, <= 2x: %s)\n",
                    Names[Kind], 1e6 * T.B, 1e6 * T.A, T.Ratio(), T.Ratio() <= 2 ? "met" : "MISSED");
    }
}

} // namespace

BENCHMARK(BM_CoreAppendFiltered)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(2000);
BENCHMARK(BM_ModelAppendFiltered)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(2000);
BENCHMARK(BM_ViewAppendFiltered)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(2000);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    jx::platform::InstallProgramFont();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintFlatness();
    benchmark::Shutdown();
    return 0;
}
