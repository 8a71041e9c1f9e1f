// One processing cycle of the instrument data module in simulation, from the synthetic block
// to the reader copy, per operating mode; the calculator's phasor evaluation of the same block
// is the reference. The ratio to the block's duration shows how much of the real time one cycle
// takes; the cycle on blocks of the LAN unit's and of the simulation's format prints its share of
// the block at the end of the run (wall time, judged; the thread's processor time beside it).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "tests/support/ResultsRecordsSeam.h"
#include "tests/support/CycleStateSeam.h"

#include "bench/BenchProgramFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "instrument/FWGlobal.h"
#include "signal/StageTimes.h"
#include "tests/support/ScriptedUiServices.h"

using namespace jx::instrument;

namespace {

constexpr double cBlockSeconds = 9599.0 / 48000.0;

struct TBenchModule {
    QTemporaryDir Dir;
    jx::platform::TScriptedUiServices Ui;
    std::unique_ptr<jx::platform::TUiServicesOverride> UiGuard;
    std::unique_ptr<TFWGlobal> G;

    explicit TBenchModule(const QStringList& Args)
    {
        UiGuard = std::make_unique<jx::platform::TUiServicesOverride>(Ui);
        InitBenchProgramFolder(Dir.path());
        TFWGlobalOptions O;
        O.Arguments = Args;
        O.DocumentsFolder = Dir.path() + "/docs";
        O.StartTimers = false;
        G = std::make_unique<TFWGlobal>(O);
        G->Source().SetACVoltage(10000, true);
        G->SetHVOn();
        for (int i = 0; i < 30; ++i)
            G->SimTimerTimer();
    }
    ~TBenchModule()
    {
        G.reset();
        FinalizeFWUnit();
    }
};

// Mean time of one cycle as a fraction of the block's duration.
void Report(benchmark::State& State, double TotalSeconds)
{
    if (State.iterations() > 0)
        State.counters["ratio_to_block"] = TotalSeconds / double(State.iterations()) / cBlockSeconds;
}

// Operating modes: 0 measure, 1 AC calibration, 2 emergency (the state after start-up in simulation).
void BM_SimulationCycle(benchmark::State& State)
{
    static const TFWOPMode Modes[] = {opMeasure, opCalAC, opEmergency};
    TBenchModule M({"/SIM"});
    M.G->Source().SetOpModeValue(Modes[State.range(0)]);
    double Total = 0;
    for (auto _ : State) {
        const auto t0 = std::chrono::steady_clock::now();
        M.G->SimTimerTimer();
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(State, Total);
    State.SetLabel(State.range(0) == 0 ? "measure" : State.range(0) == 1 ? "calibration AC" : "emergency");
}
BENCHMARK(BM_SimulationCycle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Zavra model: min/max phase detection runs in the cycle.
void BM_SimulationCycleZavra(benchmark::State& State)
{
    TBenchModule M({"/SIM", "/6145"});
    double Total = 0;
    for (auto _ : State) {
        const auto t0 = std::chrono::steady_clock::now();
        M.G->SimTimerTimer();
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(State, Total);
}
BENCHMARK(BM_SimulationCycleZavra)->Unit(benchmark::kMillisecond);

// The calculation of one cycle on a block already in place (its synthesis is not timed), with
// the default window or the continuous-phase window over the last 16 blocks, as the
// processing cycle runs it: fundamentals, continuous phase through the window's copy,
// effective values and ratios. Each block is stamped as the next one, so that the window
// slides as it does with the unit's stream.
void BM_CalculationCycle(benchmark::State& State)
{
    TBenchModule M({"/SIM", "/6145"});
    M.G->Main().SetContPhiSensor(State.range(0) != 0);
    M.G->SimulateRawData();
    auto& U = *UIDataOf(M.G)->UData;
    auto& I = *UIDataOf(M.G)->IData;
    // Fill the window first.
    for (int i = 0; i < 20; ++i) {
        U.RecordTime += 153;
        I.RecordTime += 153;
        M.G->Processing().CalcComponents(*WorkingRecordOf(M.G), false);
    }
    double Total = 0;
    for (auto _ : State) {
        U.RecordTime += 153;
        I.RecordTime += 153;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(M.G->Processing().CalcComponents(*WorkingRecordOf(M.G), false));
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (State.iterations() > 0)
        State.counters["ratio_to_block"] =
            Total / double(State.iterations()) / (double(U.NrOfValids) * U.DeltaX);
    State.SetLabel(State.range(0) ? "continuous-phase window" : "default window");
}
BENCHMARK(BM_CalculationCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One processing cycle on blocks of both formats: as the LAN unit delivers them (9792 samples
// per channel at 48828.125 Hz) and as the simulation makes them (9600 at 48 kHz). The four
// channels of the block are synthesised once, outside the timing; each cycle then copies them
// into the module's raw and scaled four-channel records, as the processing cycle does, and runs
// the calculation with the default or the continuous-phase window. Goal of the latter: at most
// 2.5 % of the block's duration, also while the frequency drifts from block to block.
enum TBlockFormat { bfSimulation = 0, bfLanUnit = 1 };

void FillLanUnitBlock(TFWGlobal& G, double AFrequency = 50.0)
{
    constexpr int32_t N = 9792;
    constexpr long double Fs = 48828.125L;
    // Amplitudes of the simulated block, so that the ranges stay where the simulation put them.
    double Amp[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        const auto& E = *ExtractedDataOf(G)[size_t(c)];
        for (int32_t i = 1; i <= E.NrOfValids; ++i)
            Amp[c] = std::max(Amp[c], std::fabs(double(E.GetValue(i))));
    }
    const double Level[4] = {Amp[0], Amp[1], 0.01 * Amp[0], 0.05 * Amp[0]};
    const double Phase[4] = {0, -0.0031, 0.4, 1.0};
    for (int c = 0; c < 4; ++c) {
        auto& E = *ExtractedDataOf(G)[size_t(c)];
        E.SetNrOfValues(N);
        E.DeltaX = 1 / Fs;
        for (int32_t i = 1; i <= N; ++i) {
            const double a = 2 * M_PI * AFrequency * double(i - 1) / double(Fs) + Phase[c];
            E.SetValue(i, int32_t(std::lround(Level[c] * std::sin(a))));
        }
        E.NrOfValids = N;
    }
}

struct TCycleFigure {
    double Pct, CpuPct, BlockMs;
    int Samples;
};

// Processor time of the calling thread: what the cycle costs without the time the thread
// waited for a processor on a loaded machine (shown beside the wall time, which is judged).
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
std::map<std::pair<int, bool>, TCycleFigure> gCyclePct;

// The next block's time stamps, as the unit gives each block its own.
void RestampBlock(TFWGlobal& G)
{
    for (auto& E : ExtractedDataOf(G))
        E->StartTime += 153;
}

// The module with its first block (simulated, or the LAN unit's format) and the
// continuous-phase window filled.
void PrepareCycle(TFWGlobal& G, bool ACont, bool ALanUnit)
{
    G.Main().SetContPhiSensor(ACont);
    G.SimulateRawData();
    if (ALanUnit)
        FillLanUnitBlock(G);
    for (int i = 0; i < 20; ++i) {
        RestampBlock(G);
        G.Processing().ScaleExtractedData();
        G.Processing().CalcComponents(*WorkingRecordOf(G), false);
    }
}

void BM_ProcessingCycleBlock(benchmark::State& State)
{
    const auto Format = TBlockFormat(State.range(0));
    const bool Cont = State.range(1) != 0;
    // Blocks of a frequency that drifts by a few mHz from one block to the next, as the mains
    // does: each block's estimate, and with it the window's length, is then new.
    const bool Drift = State.range(2) != 0;
    TBenchModule M({"/SIM", "/6145"});
    PrepareCycle(*M.G, Cont, Format == bfLanUnit);
    auto Restamp = [&] { RestampBlock(*M.G); };
    double Total = 0, Cpu = 0;
    int Block = 0;
    for (auto _ : State) {
        if (Drift) {
            State.PauseTiming();
            FillLanUnitBlock(*M.G, 50.0 + 0.004 * std::sin(0.7 * ++Block));
            State.ResumeTiming();
        }
        Restamp();
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        M.G->Processing().ScaleExtractedData();
        benchmark::DoNotOptimize(M.G->Processing().CalcComponents(*WorkingRecordOf(M.G), false));
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Cpu += ThreadCpuSeconds() - c0;
    }
    const auto& E = *ExtractedDataOf(M.G)[0];
    const double BlockSeconds = double(E.NrOfValids) * double(E.DeltaX);
    if (State.iterations() > 0) {
        const double Pct = 100 * Total / double(State.iterations()) / BlockSeconds;
        const double CpuPct = 100 * Cpu / double(State.iterations()) / BlockSeconds;
        State.counters["pct_of_block"] = Pct;
        State.counters["cpu_pct_of_block"] = CpuPct;
        State.counters["block_ms"] = 1000 * BlockSeconds;
        // The last run of each case is the one with the full iteration count.
        gCyclePct[{int(Format) + (Drift ? 2 : 0), Cont}] = {Pct, CpuPct, 1000 * BlockSeconds, int(E.NrOfValids)};
    }
    State.SetLabel(QStringLiteral("%1 block, %2%3")
                       .arg(Format == bfLanUnit ? "LAN unit 9792 @ 48828.125 Hz" : "simulation 9600 @ 48 kHz",
                            Cont ? "continuous-phase window" : "default window", Drift ? ", drifting frequency" : "")
                       .toStdString());
}
BENCHMARK(BM_ProcessingCycleBlock)
    ->ArgsProduct({{bfLanUnit, bfSimulation}, {0, 1}, {0}})
    ->Args({bfLanUnit, 0, 1})
    ->Args({bfLanUnit, 1, 1})
    ->ArgNames({"lan", "cont", "drift"})
    ->Unit(benchmark::kMillisecond);

// Reference: the calculator alone on the same block.
void BM_CalculatorReference(benchmark::State& State)
{
    TBenchModule M({"/SIM"});
    double Total = 0;
    for (auto _ : State) {
        jx::signal::RJXgDResults R;
        const auto t0 = std::chrono::steady_clock::now();
        JXgDCalcOf(M.G)->DCalcPhase(UIDataOf(M.G), M.G->GetCalcSettings(), M.G->GetCalcOptions(), 0, R);
        Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(R);
    }
    Report(State, Total);
}
BENCHMARK(BM_CalculatorReference)->Unit(benchmark::kMillisecond);

// Every cycle, not only their mean: 100 consecutive continuous-phase cycles on LAN unit blocks
// of a drifting frequency with noise on them, each timed alone, with a thread beside them that
// streams through 32 MB of memory and computes without pause (the page redraws, a remote host,
// another program on the instrument's PC). Goal: the worst cycle at most 1.5 % of the block.
// Each cycle's stages are timed as well (signal/StageTimes.h), its processor time and the
// times it was put off its processor, so that the worst cycles show what made them slow; the
// same 100 cycles without the busy thread beside them show which stage the load makes grow.
struct TCycleSample {
    double WallMs = 0, CpuMs = 0, ScaleMs = 0;
    long Preempted = 0;
    jx::signal::TStageTimes Stages;
};

struct TWorstCycles {
    double WorstPct = 0, MedianPct = 0, WorstCpuPct = 0, Load = 0, BlockMs = 0;
    // The slowest of the cycles the scheduler never put off their processor, and their count.
    double WorstKeptPct = 0;
    int Kept = 0;
    std::vector<TCycleSample> Cycles; // slowest first
};

long InvoluntarySwitches()
{
    rusage U{};
    getrusage(RUSAGE_THREAD, &U);
    return U.ru_nivcsw;
}

// Adds a little noise to the channels of the block in place (seeded, the same blocks each run).
void AddNoise(TFWGlobal& G, uint32_t& ASeed)
{
    for (int c = 0; c < 2; ++c) {
        auto& E = *ExtractedDataOf(G)[size_t(c)];
        const int32_t N = E.NrOfValids; // SetValue sets NrOfValids to its index
        for (int32_t i = 1; i <= N; ++i) {
            ASeed = ASeed * 1664525u + 1013904223u;
            E.SetValue(i, E.GetValue(i) + int32_t(ASeed >> 28) - 8);
        }
    }
}

TWorstCycles WorstOfCycles(int ACycles, bool ABusy)
{
    TBenchModule M({"/SIM", "/6145"});
    PrepareCycle(*M.G, true, true);
    std::atomic<bool> Stop{false};
    std::thread Busy;
    if (ABusy)
        Busy = std::thread([&] {
            std::vector<double> Buf(4u << 20, 1.0);
            double Sum = 0;
            while (!Stop.load(std::memory_order_relaxed))
                for (size_t i = 0; i < Buf.size(); i += 8) {
                    Buf[i] = Buf[i] * 1.0000001 + 1e-9;
                    Sum += Buf[i];
                }
            benchmark::DoNotOptimize(Sum);
        });
    std::vector<TCycleSample> Cycles;
    uint32_t Seed = 52;
    for (int b = 1; b <= ACycles; ++b) {
        FillLanUnitBlock(*M.G, 50.0 + 0.004 * std::sin(0.7 * b));
        AddNoise(*M.G, Seed);
        RestampBlock(*M.G);
        TCycleSample C;
        jx::signal::SetThreadStageTimes(&C.Stages);
        const long s0 = InvoluntarySwitches();
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        M.G->Processing().ScaleExtractedData();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(M.G->Processing().CalcComponents(*WorkingRecordOf(M.G), false));
        const auto t2 = std::chrono::steady_clock::now();
        C.CpuMs = 1000 * (ThreadCpuSeconds() - c0);
        C.Preempted = InvoluntarySwitches() - s0;
        jx::signal::SetThreadStageTimes(nullptr);
        C.WallMs = std::chrono::duration<double, std::milli>(t2 - t0).count();
        C.ScaleMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        Cycles.push_back(C);
    }
    Stop = true;
    if (Busy.joinable())
        Busy.join();
    const auto& E = *ExtractedDataOf(M.G)[0];
    TWorstCycles W;
    W.BlockMs = 1000 * double(E.NrOfValids) * double(E.DeltaX);
    std::sort(Cycles.begin(), Cycles.end(), [](const TCycleSample& a, const TCycleSample& b) { return a.WallMs > b.WallMs; });
    W.WorstPct = 100 * Cycles.front().WallMs / W.BlockMs;
    W.MedianPct = 100 * Cycles[Cycles.size() / 2].WallMs / W.BlockMs;
    for (const TCycleSample& C : Cycles) {
        W.WorstCpuPct = std::max(W.WorstCpuPct, 100 * C.CpuMs / W.BlockMs);
        if (C.Preempted == 0) {
            W.WorstKeptPct = std::max(W.WorstKeptPct, 100 * C.WallMs / W.BlockMs);
            ++W.Kept;
        }
    }
    W.Cycles = std::move(Cycles);
    double L[3] = {0, 0, 0};
    if (getloadavg(L, 3) > 0)
        W.Load = L[0];
    return W;
}

// Median of one stage (-1: the copy into the module's records, -2: the rest) over the cycles.
double StageMedianMs(const std::vector<TCycleSample>& ACycles, int AStage)
{
    std::vector<double> V;
    for (const TCycleSample& C : ACycles)
        V.push_back(AStage == -1 ? C.ScaleMs : 1000 * C.Stages.Seconds[AStage]);
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[V.size() / 2];
}

void PrintStages(const char* ATitle, const TCycleSample& C)
{
    double Known = C.ScaleMs;
    std::printf("  %s: %.3f ms (processor %.3f ms, put off its processor %ld times): copy %.3f", ATitle, C.WallMs,
                C.CpuMs, C.Preempted, C.ScaleMs);
    for (int s = 0; s < int(jx::signal::TCalcStage::Count); ++s) {
        const double Ms = 1000 * C.Stages.Seconds[s];
        Known += Ms;
        std::printf(", %s %.3f", jx::signal::StageName(jx::signal::TCalcStage(s)), Ms);
    }
    std::printf(", rest %.3f\n", C.WallMs - Known);
}

void PrintStageMedians(const char* ATitle, const TWorstCycles& AQuiet, const TWorstCycles& ABusy)
{
    std::printf("  %s, median ms without / with the busy thread: copy %.3f / %.3f", ATitle,
                StageMedianMs(AQuiet.Cycles, -1), StageMedianMs(ABusy.Cycles, -1));
    for (int s = 0; s < int(jx::signal::TCalcStage::Count); ++s)
        std::printf(", %s %.3f / %.3f", jx::signal::StageName(jx::signal::TCalcStage(s)),
                    StageMedianMs(AQuiet.Cycles, s), StageMedianMs(ABusy.Cycles, s));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [Key, F] : gCyclePct)
        std::printf("processing cycle, %s block%s (%d samples, %.1f ms), %s window: %.2f %% of the block "
                    "(processor time %.2f %%)%s\n",
                    Key.first % 2 == bfLanUnit ? "LAN unit" : "simulation",
                    Key.first >= 2 ? " of a drifting frequency" : "", F.Samples, F.BlockMs,
                    Key.second ? "continuous-phase" : "default", F.Pct, F.CpuPct,
                    Key.second ? (F.Pct <= 2.5 ? " (goal <= 2.5 % of the wall time: met)"
                                               : " (goal <= 2.5 % of the wall time: MISSED)")
                               : "");
    // Not under a benchmark filter that leaves the processing cycle out.
    bool WithCycles = true;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--benchmark_filter=") && !QByteArray(argv[i]).contains("Cycle"))
            WithCycles = false;
    if (WithCycles) {
        const TWorstCycles Quiet = WorstOfCycles(100, false);
        const TWorstCycles W = WorstOfCycles(100, true);
        std::printf("processing cycle, 100 noisy LAN unit blocks of a drifting frequency, continuous-phase window, "
                    "alone: worst cycle %.2f %% of the block, median %.2f %%\n",
                    Quiet.WorstPct, Quiet.MedianPct);
        PrintStageMedians("stages", Quiet, W);
        for (size_t i = 0; i < 3 && i < W.Cycles.size(); ++i)
            PrintStages(i == 0 ? "slowest cycle with the busy thread" : "next slowest", W.Cycles[i]);
        PrintStages("median cycle with the busy thread", W.Cycles[W.Cycles.size() / 2]);
        std::printf("processing cycle, 100 noisy LAN unit blocks of a drifting frequency, continuous-phase window, a "
                    "busy thread beside it: worst cycle %.2f %% of the block (processor time %.2f %%; of the %d cycles "
                    "never put off their processor %.2f %%), median %.2f %% (goal: every cycle <= 1.5 %%: %s); load "
                    "average %.1f\n",
                    W.WorstPct, W.WorstCpuPct, W.Kept, W.WorstKeptPct, W.MedianPct, W.WorstPct <= 1.5 ? "met" : "MISSED",
                    W.Load);
    }
    benchmark::Shutdown();
    return 0;
}
