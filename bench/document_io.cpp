// Continuous save and load of a test document with a 2000 x 30 measurement
// table. Goal: a save below 100 ms (printed, not asserted).
#include "document/QVXML.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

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
        t.OnHasUnit = [](int c, QString& u) { u = "F"; return c % 3 == 1; };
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The goal of the continuous save, for the reader of the output.
    TBenchDoc& b = Bench();
    QElapsedTimer t;
    t.start();
    const int n = 10;
    for (int i = 0; i < n; ++i)
        b.Doc.Save(b.File, false, true);
    const double ms = double(t.nsecsElapsed()) / 1e6 / n;
    std::printf("continuous save of 2000 x 30: %.1f ms per save (goal < 100 ms): %s\n", ms, ms < 100 ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
