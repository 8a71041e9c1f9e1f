// FFT and calculator benchmarks. Goals are printed with the figures measured in this run:
//  - the 8192-point FFT (forward and inverse, and the forward plus inverse round trip, each
//    measured alternately with FFTW3's) within 2x of FFTW3 on the same data;
//  - one default processing of a 9792-sample four-channel block through the calculator under
//    2 % of the block duration (200.5 ms), under 10 % with the continuous-phase window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <random>
#include <vector>

#ifdef JX_HAVE_FFTW3
#include <fftw3.h>
#endif

#include "bench/PairTiming.h"
#include "signal/JXgDCalculator.h"
#include "signal/FFT.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"

using namespace jx::signal;

namespace {

constexpr int cFFTSize = 8192;
constexpr int cBlock = 9792;
constexpr double cFs = 48828.125;
constexpr double cBlockMs = 200.5;

std::vector<double> RandomData(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

// Ours: the real and imaginary arrays are refilled from the same data before every transform.
struct TOurFFT {
    TDoubleData Re{cFFTSize, true}, Im{cFFTSize, true};
    std::vector<double> r = RandomData(cFFTSize, 1), i = RandomData(cFFTSize, 2);
    void Run(bool inverse)
    {
        std::copy(r.begin(), r.end(), Re.Data());
        std::copy(i.begin(), i.end(), Im.Data());
        Re.DeltaX = 1 / cFs;
        int32_t err = 0;
        FFTInPlace(cFFTSize, &Re, &Im, err, inverse);
        benchmark::DoNotOptimize(Re.Data()[1]);
    }
    // The round trip: the arrays are refilled by Refill (not timed), then transformed forward
    // and back.
    void Refill()
    {
        std::copy(r.begin(), r.end(), Re.Data());
        std::copy(i.begin(), i.end(), Im.Data());
        Re.DeltaX = 1 / cFs;
    }
    void RoundTrip()
    {
        int32_t err = 0;
        FFTInPlace(cFFTSize, &Re, &Im, err, false);
        FFTInPlace(cFFTSize, &Re, &Im, err, true);
        benchmark::DoNotOptimize(Re.Data()[1]);
    }
};

#ifdef JX_HAVE_FFTW3
struct TFFTW {
    fftw_complex* data = fftw_alloc_complex(cFFTSize);
    fftw_plan forward = fftw_plan_dft_1d(cFFTSize, data, data, FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_dft_1d(cFFTSize, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    std::vector<double> r = RandomData(cFFTSize, 1), i = RandomData(cFFTSize, 2);
    ~TFFTW()
    {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(data);
    }
    void Run(bool inverse)
    {
        for (int k = 0; k < cFFTSize; ++k) {
            data[k][0] = r[k];
            data[k][1] = i[k];
        }
        fftw_execute(inverse ? backward : forward);
        if (!inverse) // same scaling as ours
            for (int k = 0; k < cFFTSize; ++k) {
                data[k][0] *= 1.0 / cFFTSize;
                data[k][1] *= 1.0 / cFFTSize;
            }
        benchmark::DoNotOptimize(data[1][0]);
    }
    void Refill()
    {
        for (int k = 0; k < cFFTSize; ++k) {
            data[k][0] = r[k];
            data[k][1] = i[k];
        }
    }
    void RoundTrip()
    {
        fftw_execute(forward);
        for (int k = 0; k < cFFTSize; ++k) { // same scaling as ours
            data[k][0] *= 1.0 / cFFTSize;
            data[k][1] *= 1.0 / cFFTSize;
        }
        fftw_execute(backward);
        benchmark::DoNotOptimize(data[1][0]);
    }
};
#endif

// A four-channel raw block: reference and test at 50 Hz with a small loss angle, noise and
// amplifier channels with something in them.
std::unique_ptr<TUIData> RawBlock(int block)
{
    auto ui = std::make_unique<TUIData>(cBlock);
    TChannelData* ch[] = {ui->ChRef, ui->ChTest, ui->ChMains, ui->ChAmp};
    for (TChannelData* c : ch) {
        c->DeltaX = 1 / static_cast<long double>(cFs);
        c->DeltaY = 1e-6L;
        c->StartTime = 153.0 * block;
    }
    std::mt19937 rng(block);
    std::normal_distribution<double> noise(0, 50);
    for (int k = 1; k <= cBlock; ++k) {
        const double a = 2 * M_PI * 50 * (k - 1 + block * cBlock) / cFs;
        ui->ChRef->SetValue(k, static_cast<int32_t>(std::lround(4e6 * std::cos(a) + noise(rng))));
        ui->ChTest->SetValue(k, static_cast<int32_t>(std::lround(2e6 * std::cos(a - 0.003) + noise(rng))));
        ui->ChMains->SetValue(k, static_cast<int32_t>(std::lround(1e5 * std::cos(a * 1.2))));
        ui->ChAmp->SetValue(k, static_cast<int32_t>(std::lround(3e5 * std::cos(a + 1))));
    }
    return ui;
}

TCalcSettings DefaultSettings()
{
    TCalcSettings s;
    s.LimWin = HanningWin;
    s.RefType = 1;
    s.CapSwitch = capIntern;
    s.RefComponent[capIntern] = 100e-12;
    s.RefTgDelta[capIntern] = 1e-4;
    s.RefGain = s.TestGain = 1;
    s.RefShunt = 1000;
    s.TestShunt = 10;
    return s;
}

TCalcOptRec DefaultOptions()
{
    TCalcOptRec o;
    o.cActiveSettings = true;
    o.cMaxFreq = 1000;
    return o;
}

// One default processing: scaled copy of the raw block, frequency estimate, phasors, results.
void ProcessBlock(TJXgDCalculator& calc, const TUIData& raw)
{
    auto scaled = TUIDoubleData::CreateCopyOfUIChData(raw);
    RJXgDResults r;
    r.Frequency = 0;
    calc.DCalcPhase(scaled.get(), DefaultSettings(), DefaultOptions(), 0, r);
    benchmark::DoNotOptimize(r.TgDelta);
}

// The same with the continuous-phase window: the block is appended to a window of 16 blocks,
// which is evaluated as a whole.
struct TContWindow {
    TUIDoubleData Window{0, true};
    TContWindow()
    {
        Window.UData->SetNrOfValues(16 * cBlock);
        Window.IData->SetNrOfValues(16 * cBlock);
    }
    void Process(TJXgDCalculator& calc, const TUIData& raw)
    {
        auto scaled = TUIDoubleData::CreateCopyOfUIChData(raw);
        RJXgDResults r;
        r.Frequency = 0;
        calc.DCalcPhase(scaled.get(), DefaultSettings(), DefaultOptions(), 0, r);
        Window.UData->Append(*scaled->UData);
        Window.IData->Append(*scaled->IData);
        auto eval = TUIDoubleData::CreateHolder();
        eval->SetChannel(TUIChannel::U, Window.UData, false);
        eval->SetChannel(TUIChannel::I, Window.IData, false);
        RJXgDResults c;
        c.Frequency = 0;
        calc.DCalcPhase(eval.get(), DefaultSettings(), DefaultOptions(), 0, c);
        Window.UData->XOffset = 0; // the window keeps its own time base
        Window.IData->XOffset = 0;
        benchmark::DoNotOptimize(c.TgDelta);
    }
};

// Best-of time in microseconds of one call.
double MeasureUs(const std::function<void()>& fn, int reps)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i)
            fn();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
    }
    return best;
}

void BM_OurFFTForward(benchmark::State& state)
{
    TOurFFT f;
    for (auto _ : state)
        f.Run(false);
}
BENCHMARK(BM_OurFFTForward);

void BM_OurFFTInverse(benchmark::State& state)
{
    TOurFFT f;
    for (auto _ : state)
        f.Run(true);
}
BENCHMARK(BM_OurFFTInverse);

// The forward plus inverse round trip; the refill of the input is not timed.
template <typename TFFT>
void BM_FFTRoundTrip(benchmark::State& state)
{
    TFFT f;
    for (auto _ : state) {
        state.PauseTiming();
        f.Refill();
        state.ResumeTiming();
        f.RoundTrip();
    }
}
BENCHMARK_TEMPLATE(BM_FFTRoundTrip, TOurFFT);

#ifdef JX_HAVE_FFTW3
BENCHMARK_TEMPLATE(BM_FFTRoundTrip, TFFTW);

void BM_FFTWForward(benchmark::State& state)
{
    TFFTW f;
    for (auto _ : state)
        f.Run(false);
}
BENCHMARK(BM_FFTWForward);

void BM_FFTWInverse(benchmark::State& state)
{
    TFFTW f;
    for (auto _ : state)
        f.Run(true);
}
BENCHMARK(BM_FFTWInverse);
#endif

void BM_CalculatorBlock(benchmark::State& state)
{
    TJXgDCalculator calc;
    auto raw = RawBlock(0);
    for (auto _ : state)
        ProcessBlock(calc, *raw);
}
BENCHMARK(BM_CalculatorBlock)->Unit(benchmark::kMillisecond);

void BM_CalculatorBlockContWindow(benchmark::State& state)
{
    TJXgDCalculator calc;
    TContWindow win;
    std::vector<std::unique_ptr<TUIData>> blocks;
    for (int b = 0; b < 16; ++b)
        blocks.push_back(RawBlock(b));
    for (const auto& b : blocks) // fill the window first
        win.Process(calc, *b);
    size_t i = 0;
    for (auto _ : state)
        win.Process(calc, *blocks[i++ % blocks.size()]);
}
BENCHMARK(BM_CalculatorBlockContWindow)->Unit(benchmark::kMillisecond);

// Best-of times (microseconds per call) of two functions measured in alternating rounds, so
// that both see the same machine load.
std::pair<double, double> MeasurePairUs(const std::function<void()>& a, const std::function<void()>& b, int reps)
{
    double bestA = 1e300, bestB = 1e300;
    for (int round = 0; round < 15; ++round) {
        bestA = std::min(bestA, MeasureUs(a, reps));
        bestB = std::min(bestB, MeasureUs(b, reps));
    }
    return {bestA, bestB};
}

void PrintGoals()
{
    TOurFFT ours;
#ifdef JX_HAVE_FFTW3
    TFFTW ref;
    const auto [fwd, rf] = MeasurePairUs([&] { ours.Run(false); }, [&] { ref.Run(false); }, 50);
    const auto [inv, ri] = MeasurePairUs([&] { ours.Run(true); }, [&] { ref.Run(true); }, 50);
    std::printf("FFT %d forward: %.1f us, FFTW3 %.1f us, ratio %.2f (goal <= 2): %s\n", cFFTSize, fwd, rf, fwd / rf,
                fwd / rf <= 2 ? "met" : "MISSED");
    std::printf("FFT %d inverse: %.1f us, FFTW3 %.1f us, ratio %.2f (goal <= 2): %s\n", cFFTSize, inv, ri, inv / ri,
                inv / ri <= 2 ? "met" : "MISSED");
    // The round trip, one of ours and one of FFTW3's in turn, each timed alone (median).
    const auto rt = jx::bench::TimePair(
        401, [&] { ours.RoundTrip(); }, [&] { ref.RoundTrip(); }, [&] { ours.Refill(); }, [&] { ref.Refill(); });
    std::printf("FFT %d forward + inverse round trip: %.1f us, FFTW3 %.1f us, ratio %.2f (goal <= 2): %s\n", cFFTSize,
                1e6 * rt.A, 1e6 * rt.B, rt.Ratio(), rt.Ratio() <= 2 ? "met" : "MISSED");
#else
    const double fwd = MeasureUs([&] { ours.Run(false); }, 200);
    const double inv = MeasureUs([&] { ours.Run(true); }, 200);
    std::printf("FFT %d forward: %.1f us, inverse %.1f us (FFTW3 not found: no ratio)\n", cFFTSize, fwd, inv);
    const auto rt = jx::bench::TimePair(
        401, [&] { ours.RoundTrip(); }, [] {}, [&] { ours.Refill(); });
    std::printf("FFT %d forward + inverse round trip: %.1f us (FFTW3 not found: no ratio)\n", cFFTSize, 1e6 * rt.A);
#endif
    TJXgDCalculator calc;
    auto raw = RawBlock(0);
    const double block = MeasureUs([&] { ProcessBlock(calc, *raw); }, 20) / 1000;
    std::printf("calculator, one %d-sample block: %.3f ms = %.2f %% of %.1f ms (goal < 2 %%)\n", cBlock, block,
                100 * block / cBlockMs, cBlockMs);
    TContWindow win;
    std::vector<std::unique_ptr<TUIData>> blocks;
    for (int b = 0; b < 16; ++b)
        blocks.push_back(RawBlock(b));
    for (const auto& b : blocks)
        win.Process(calc, *b);
    size_t i = 0;
    const double cont = MeasureUs([&] { win.Process(calc, *blocks[i++ % blocks.size()]); }, 5) / 1000;
    std::printf("calculator with the continuous-phase window (16 blocks): %.3f ms = %.2f %% of %.1f ms (goal < 10 %%)\n",
                cont, 100 * cont / cBlockMs, cBlockMs);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintGoals();
    return 0;
}
