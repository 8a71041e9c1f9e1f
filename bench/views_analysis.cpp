// Recording one row with the measurement list alone and with the Analysis
// page attached (its own list re-reading the document, the chart, the limit
// bands and one view), at 100, 1000 and 5000 rows; the goal is a ratio of at
// most 1.5 at every size. And TAnalysis::LoadList of 50 documents of 500 rows
// (goal: under 3 s) against 25 documents (goal: at most 0.6 of that time).
// The ratio comes from paired runs whose records alternate, so that a load on
// the machine weighs on both alike.
#include "tests/support/PagesOnList.h"
#include "document/QVXML.h"
#include "document/StringTable.h"
#include "foundation/WinMsgList.h"
#include "platform/Clock.h"
#include "touchui/DocDateTime.h"
#include "views/JXAnalysis.h"
#include "views/JXAnalysisFrame.h"
#include "views/FStringGridAdapter.h"
#include "views/JXMeasList.h"
#include "bench/BenchMeasSource.h"
#include "bench/PairTiming.h"
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace jx::views;

namespace {

// The instrument side: the catalogue the program has, with fixed texts.
class TBenchSource : public jx::bench::TBenchMeasSource {
public:
    TBenchSource() : TBenchMeasSource(30, 29, [](int i, int Serial) {
        return i == 1 ? QStringLiteral("%1 kV").arg(10 + Serial % 7) : QStringLiteral("%1.%2 nF").arg(1).arg(Serial % 9);
    }) {}
};

// A document with N recorded rows of sequence row 1, which has limits on Cx.
void PrepareDocument(jx::document::TQVXML& Doc, TBenchSource& Src, int N)
{
    Doc.New();
    Doc.JX().Sequence().FieldSelection().SetValue(QStringLiteral("11, 1, 24, 16, 15"));
    auto Seq = Doc.JX().Sequence();
    jx::document::TStringTable T;
    T.SetColCount(5);
    T.SetRowCount(2);
    T.SetCell(4, 0, QStringLiteral("UST A"));
    T.SetCell(0, 1, QStringLiteral("1"));
    Seq.Grid().SetGrid(T);
    Seq.AddLimit(1, QStringLiteral("UST A"), QStringLiteral("Cx"), QStringLiteral("1 nF"), true, 0, 0, 0);
    pugi::xml_node L = Seq.Grid().GetRowNode(1).last_child();
    for (const char* A : {"Att_MinTol", "Att_MaxTol", "Fail_MinTol", "Fail_MaxTol"})
        (L.attribute(A) ? L.attribute(A) : L.append_attribute(A)).set_value(A[0] == 'A' ? "5" : "10");
    TJXMeasList Filler(nullptr, Src, &Doc, nullptr, QString());
    Filler.LoadFromXML(1);
    auto& G = *Filler.sgMeasData;
    const int Cols = G.ColCount();
    G.SetRowCount(N + 1);
    for (int r = 1; r <= N; ++r) {
        QStringList Row;
        Row << jx::touchui::DocDateTimeToStr(46000.5 + r / 86400.0) << QStringLiteral("1") << QStringLiteral("row")
            << QStringLiteral("UST A") << QString();
        for (int c = 5; c < Cols - 1; ++c)
            Row << Src.GetMeasValueText(c == 6 ? 1 : 11);
        Row << QString();
        G.SetRows(r, Row);
    }
    G.GridToCopyStr();
    const jx::views::TFStringGridAdapter A(G);
    Doc.JX().MeasData().Grid().SetGrid(A);
}

// A measurement list of N rows recording into its document, alone or with
// the Analysis page attached.
struct TRecordSetup {
    TBenchSource Src;
    jx::document::TQVXML Doc;
    QTemporaryDir Dir;
    jx::testsupport::TPagesOnList<> Pages;
    jx::foundation::TWinMsgList& Bus = Pages.Bus;
    std::unique_ptr<TJXMeasList> Manual;
    std::unique_ptr<TJXAnalysisFrame> Frame;

    TRecordSetup(int N, bool WithAnalysis)
    {
        PrepareDocument(Doc, Src, N);
        Doc.SetFileName(Dir.filePath(QStringLiteral("Bench.xml")));
        TJXMeasList::FirstMeasurement = false;
        Manual = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, QString());
        Bus.RegisterHWND(Manual->Handle());
        Manual->LoadFromXML(1);
        if (WithAnalysis) {
            Frame = std::make_unique<TJXAnalysisFrame>(nullptr, Src, &Doc, &Pages, QString());
            Frame->resize(800, 500);
            Bus.RegisterHWND(Frame->Handle());
            Frame->ML->LoadFromXML(1);
            Frame->LoadXMLDoc();
            // Cx over the time, and one view of it.
            Frame->Chart()->SetXSelection(0);
            Frame->Chart()->SetYSelection(5);
            Frame->sgView->SetRowCount(2);
            Frame->sgView->SetRows(1, {QStringLiteral("All"), QString(), QStringLiteral("0"), QStringLiteral("5")});
            Frame->StoreXMLDoc(false, 2);
            Frame->LoadXMLDoc();
            QCoreApplication::processEvents();
        }
    }
    ~TRecordSetup()
    {
        Frame.reset();
        Manual.reset();
    }
    void Record()
    {
        TJXMeasList::FirstMeasurement = false;
        Manual->AddMeasurement(false, QStringLiteral("Manual"), 1);
        // Everything the record sets off, the chart's rebuild included.
        QCoreApplication::processEvents();
    }
};

void RunRecords(benchmark::State& State, bool WithAnalysis)
{
    TRecordSetup S(int(State.range(0)), WithAnalysis);
    for (auto _ : State)
        S.Record();
    if (S.Frame) {
        int Points = 0;
        for (QLineSeries* Sr : S.Frame->Chart()->GridSeries())
            Points += int(Sr->count());
        State.counters["chart_points"] = Points;
        State.counters["band_points"] = double(TJXAnalysisFrame::BandPoints(S.Frame->srOkMax).size());
    }
}

// Both at once: the records alternate between the list alone and the list
// with the page attached, each timed alone, so that both see the same load
// of the machine; the medians give the ratio.
void BM_AddMeasurement_Paired(benchmark::State& State)
{
    TRecordSetup Alone(int(State.range(0)), false), With(int(State.range(0)), true);
    for (int i = 0; i < 3; ++i) { // warm both
        Alone.Record();
        With.Record();
    }
    jx::bench::TPairTiming P;
    for (auto _ : State)
        P = jx::bench::TimePair(40, [&] { With.Record(); }, [&] { Alone.Record(); });
    State.counters["alone_ms"] = P.B * 1e3;
    State.counters["analysis_ms"] = P.A * 1e3;
    State.counters["ratio"] = P.Ratio();
}

void BM_AddMeasurement_ListAlone(benchmark::State& State) { RunRecords(State, false); }
void BM_AddMeasurement_WithAnalysis(benchmark::State& State) { RunRecords(State, true); }

// Fifty documents of 500 rows each, made once.
struct TDocSet {
    QTemporaryDir Dir;
    QString List50, List25;
    TDocSet()
    {
        TBenchSource Src;
        jx::document::TStringTable L50, L25;
        for (jx::document::TStringTable* L : {&L50, &L25}) {
            L->SetColCount(2);
            L->SetRowCount(1);
            L->SetCell(0, 0, QStringLiteral("Nr"));
            L->SetCell(1, 0, QStringLiteral("FileName"));
        }
        jx::document::TQVXML Doc;
        PrepareDocument(Doc, Src, 500);
        for (int i = 1; i <= 50; ++i) {
            const QString F = Dir.filePath(QStringLiteral("Doc%1.xml").arg(i));
            Doc.Save(F, false, false);
            for (jx::document::TStringTable* L : {&L50, &L25}) {
                if (L == &L25 && i > 25)
                    continue;
                const int R = L->GetRowCount();
                L->SetRowCount(R + 1);
                L->SetCell(0, R, QString::number(i));
                L->SetCell(1, R, F);
            }
        }
        List50 = Dir.filePath(QStringLiteral("Fifty.LST"));
        List25 = Dir.filePath(QStringLiteral("TwentyFive.LST"));
        L50.SaveAsCSV(List50, AnalysisListSeparator(), false, false, true);
        L25.SaveAsCSV(List25, AnalysisListSeparator(), false, false, true);
    }
};

TDocSet& Docs()
{
    static TDocSet D;
    return D;
}

void RunLoadList(benchmark::State& State, int Count)
{
    TBenchSource Src;
    const QString List = Count == 50 ? Docs().List50 : Docs().List25;
    for (auto _ : State) {
        TAnalysis W(nullptr, Src, QString());
        W.LoadList(List);
        W.FormShow();
        benchmark::DoNotOptimize(W.frAnalysis->ML->sgMeasData->RowCount());
    }
}

void BM_LoadList_50x500(benchmark::State& State) { RunLoadList(State, 50); }
void BM_LoadList_25x500(benchmark::State& State) { RunLoadList(State, 25); }

// Collects the mean times so the ratios can be printed after the runs.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times; // seconds per iteration
    std::map<std::string, double> Ratios; // the paired runs' ratios
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        for (const Run& R : Runs) {
            Times[R.benchmark_name()] = R.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(R.time_unit);
            const auto It = R.counters.find("ratio");
            if (It != R.counters.end())
                Ratios[R.benchmark_name()] = It->second;
        }
        ConsoleReporter::ReportRuns(Runs);
    }
};

} // namespace

BENCHMARK(BM_AddMeasurement_ListAlone)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMeasurement_WithAnalysis)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddMeasurement_Paired)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList_50x500)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList_25x500)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    jx::platform::InstallProgramFont();
    benchmark::Initialize(&argc, argv);
    TRatioReporter Rep;
    benchmark::RunSpecifiedBenchmarks(&Rep);
    benchmark::Shutdown();
    auto T = [&](const std::string& N) { return Rep.Times.count(N) ? Rep.Times[N] : 0.0; };
    for (const char* N : {"100", "1000", "5000"}) {
        const std::string Name = std::string("BM_AddMeasurement_Paired/") + N + "/iterations:1";
        if (Rep.Ratios.count(Name))
            std::printf("AddMeasurement %5s rows: with Analysis page / list alone = %.2f (goal <= 1.5)\n", N,
                        Rep.Ratios[Name]);
    }
    const double L50 = T("BM_LoadList_50x500/iterations:3"), L25 = T("BM_LoadList_25x500/iterations:3");
    if (L50 > 0)
        std::printf("LoadList 50 x 500 rows: %.3f s (goal < 3 s); 25 / 50 = %.2f (goal <= 0.6)\n", L50, L25 / L50);
    return 0;
}
