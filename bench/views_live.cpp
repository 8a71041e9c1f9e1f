// One result cycle of the live views as the program runs them: two value
// displays (the upper one with its small scope), the scope page, the result
// log showing 1000 records and the signal analysis window on its spectrum
// page, all on the simulated 9600-sample block of the data module. The
// figure is reported against the 10 ms budget of one cycle. The result log's
// Add is timed with a full log of 10 and of 1000 records: both stay constant.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench/BenchProgramFolder.h"

#include "bench/PairTiming.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/JXFWSignalSource.h"
#include "instrument/FWGlobal.h"
#include "tests/support/ScriptedUiServices.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"
#include "views/JXDataViews.h"
#include "views/JXLogFrames.h"
#include "views/JXMeasDataFrames.h"
#include "platform/MessageIds.h"
#include "views/JXScopeFrames.h"
#include "platform/ui/ProgramFont.h"

using namespace jx::instrument;
using namespace jx::views;

namespace {

struct TBenchProgram {
    QTemporaryDir Dir;
    jx::platform::TScriptedUiServices Ui;
    std::unique_ptr<jx::platform::TUiServicesOverride> UiGuard;
    std::unique_ptr<TFWGlobal> G;
    std::unique_ptr<jx::app::TJXFWSignalSource> Src;
    std::unique_ptr<TJXMeasDataFrame> Disp1, Disp2;
    std::unique_ptr<TJXScopeFrame> Scope;
    std::unique_ptr<TJXLogFrame> Log;
    std::unique_ptr<TJXDataView> View;

    TBenchProgram()
    {
        UiGuard = std::make_unique<jx::platform::TUiServicesOverride>(Ui);
        InitBenchProgramFolder(Dir.path());
        TFWGlobalOptions O;
        O.Arguments = {"/SIM", "/6145"};
        O.DocumentsFolder = Dir.path() + "/docs";
        O.StartTimers = false;
        G = std::make_unique<TFWGlobal>(O);
        G->Source().SetACVoltage(10000, true);
        G->SetHVOn();
        for (int i = 0; i < 30; ++i)
            G->SimTimerTimer();
        Src = std::make_unique<jx::app::TJXFWSignalSource>(*G);
        Disp1 = std::make_unique<TJXMeasDataFrame>(nullptr, *Src, 0);
        Disp2 = std::make_unique<TJXMeasDataFrame>(nullptr, *Src, 1);
        for (TJXMeasDataFrame* D : {Disp1.get(), Disp2.get()}) {
            D->BuildUserList();
            D->show();
        }
        // The upper display shows the small scope in place of display 4.
        jx::touchui::TPanelButton* B4 = Disp1->bnSelectDisp[3];
        B4->SetState(B4->StateCount() - 1);
        Disp1->bnSelectDisp4Click();
        Scope = std::make_unique<TJXScopeFrame>(nullptr, *Src);
        Scope->show();
        Log = std::make_unique<TJXLogFrame>(nullptr, *Src);
        Log->show();
        for (int i = 0; i < 1000; ++i)
            Log->CTResList->Add(Src->ReaderValues());
        View = std::make_unique<TJXDataView>(*Src);
        View->show();
        View->PageControl1->setCurrentWidget(View->tbSpectrum);
        QApplication::processEvents();
    }
    ~TBenchProgram()
    {
        View.reset();
        Log.reset();
        Scope.reset();
        Disp1.reset();
        Disp2.reset();
        Src.reset();
        G.reset();
        FinalizeFWUnit();
    }
    // Seconds spent in each view: displays, scope page, log, signal analysis.
    double PerView[5] = {};
    void ResultCycle()
    {
        jx::platform::TMessage M;
        M.Msg = jx::WM_NEW_RESULTS;
        int i = 0;
        for (jx::platform::HWND H : {Disp1->Handle(), Disp2->Handle(), Scope->Handle(), Log->Handle(), View->Handle()}) {
            const auto T0 = std::chrono::steady_clock::now();
            // The log takes the record whatever the ranging state of the simulated unit.
            if (H == Log->Handle())
                Log->AddNewResults(Src->ReaderValues());
            else
                H->Dispatch(M);
            PerView[i++] += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        }
    }
};

void BM_LiveViewsResultCycle(benchmark::State& State)
{
    TBenchProgram P;
    double Total = 0;
    for (auto _ : State) {
        State.PauseTiming();
        P.G->SimTimerTimer(); // the next block, outside the views' figure
        State.ResumeTiming();
        const auto T0 = std::chrono::steady_clock::now();
        P.ResultCycle();
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    }
    if (State.iterations() > 0) {
        const double N = double(State.iterations());
        State.counters["of_10ms_budget"] = Total / N / 0.010;
        const char* Names[5] = {"display1_ms", "display2_ms", "scope_ms", "log_ms", "spectrum_ms"};
        for (int i = 0; i < 5; ++i)
            State.counters[Names[i]] = P.PerView[i] / N * 1000;
    }
    State.counters["log_records"] = P.Log->CTResList->Count();
}
BENCHMARK(BM_LiveViewsResultCycle)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ResultListAdd(benchmark::State& State)
{
    const int N = int(State.range(0));
    TJXResultList L(N, nullptr);
    jx::signal::RJXgDResults R;
    for (int i = 0; i < N; ++i)
        L.Add(R);
    for (auto _ : State) {
        R.TgDelta += 1e-6;
        L.Add(R);
        benchmark::DoNotOptimize(L.Count());
    }
}
BENCHMARK(BM_ResultListAdd)->Arg(10)->Arg(1000);

// The figures the goals judge: the median and the slowest of 50 result cycles against the
// 10 ms of one cycle (after five untimed ones, the next block made between them, untimed), and 1000 Adds to a full
// log of 1000 records next to 1000 Adds to a full log of 10, in turn (median of 101 each).
void PrintGoals()
{
    {
        TBenchProgram P;
        // The first cycles build what the views make when first shown: not timed.
        for (int i = 0; i < 5; ++i) {
            P.G->SimTimerTimer();
            P.ResultCycle();
        }
        std::vector<double> Ms;
        for (int i = 0; i < 50; ++i) {
            P.G->SimTimerTimer();
            const auto T0 = std::chrono::steady_clock::now();
            P.ResultCycle();
            Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
        }
        double Worst = 0;
        for (double M : Ms)
            Worst = std::max(Worst, M);
        const double Med = jx::bench::Median(Ms);
        std::printf("result cycle of the live views (2 displays, scope page, log of %d records, spectrum): median "
                    "%.2f ms, slowest of 50 %.2f ms (goal: within the 10 ms of one cycle: %s)\n",
                    P.Log->CTResList->Count(), Med, Worst, Med <= 10 ? "met" : "MISSED");
    }
    TJXResultList Small(10, nullptr), Large(1000, nullptr);
    jx::signal::RJXgDResults R;
    for (int i = 0; i < 1000; ++i) {
        Small.Add(R);
        Large.Add(R);
    }
    auto adds = [&R](TJXResultList& L) {
        for (int i = 0; i < 1000; ++i) {
            R.TgDelta += 1e-6;
            L.Add(R);
        }
        benchmark::DoNotOptimize(L.Count());
    };
    const auto T = jx::bench::TimePair(101, [&] { adds(Large); }, [&] { adds(Small); });
    std::printf("result log Add, full at 1000 records %.3f us, full at 10 records %.3f us: %.2fx (goal: constant, "
                "<= 2x: %s)\n",
                1e3 * T.A, 1e3 * T.B, T.Ratio(), T.Ratio() <= 2 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    jx::platform::InstallProgramFont();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintGoals();
    benchmark::Shutdown();
    return 0;
}
