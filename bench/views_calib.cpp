// One datron calibration step (factor and phase search) over 50 rows: the
// closed form against the walk over every grid point. The ratio of the two
// is printed at the end; the goal is that the closed form makes a step
// immediate whatever the table size.
#include "instrument/CalibFactorCalc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

using namespace jx::instrument;

namespace {

std::vector<TCalibPoint> Rows()
{
    std::mt19937 rng(4700);
    std::uniform_real_distribution<double> v(0.01, 10), e(-0.001, 0.001), p(-0.0005, 0.0005);
    std::vector<TCalibPoint> rows(50);
    for (TCalibPoint& r : rows) {
        r.V = v(rng);
        r.R = r.V * (1.0002 + e(rng));
        r.T = r.V * (0.9999 + e(rng));
        r.P = p(rng);
    }
    return rows;
}

int64_t ClosedStep(const std::vector<TCalibPoint>& R)
{
    return FindFactorIndex(R, FactorGrid(), true, csTest, 1.0, 1.0) + FindPhaseIndex(R, PhaseGrid(-0.001, 0.001));
}

int64_t ExhaustiveStep(const std::vector<TCalibPoint>& R)
{
    return ExhaustiveFactorIndex(R, FactorGrid(), true, csTest, 1.0, 1.0) +
           ExhaustivePhaseIndex(R, PhaseGrid(-0.001, 0.001));
}

void BM_DatronStepClosedForm(benchmark::State& S)
{
    const auto r = Rows();
    for (auto _ : S)
        benchmark::DoNotOptimize(ClosedStep(r));
}
BENCHMARK(BM_DatronStepClosedForm);

void BM_DatronStepExhaustive(benchmark::State& S)
{
    const auto r = Rows();
    for (auto _ : S)
        benchmark::DoNotOptimize(ExhaustiveStep(r));
}
BENCHMARK(BM_DatronStepExhaustive)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class F>
double Seconds(F Fn, int Times)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Times; ++i)
        benchmark::DoNotOptimize(Fn());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Times;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto r = Rows();
    if (ClosedStep(r) != ExhaustiveStep(r))
        std::printf("closed form and exhaustive search disagree\n");
    const double closed = Seconds([&] { return ClosedStep(r); }, 1000);
    const double walk = Seconds([&] { return ExhaustiveStep(r); }, 2);
    std::printf("datron step, 50 rows: closed form %.3g s, exhaustive %.3g s, ratio %.0f\n", closed, walk,
                walk / closed);
    benchmark::Shutdown();
    return 0;
}
