// Extraction of the IEEE 1394 unit's blocks (a fast block of 0.2 s and a
// slow block of 3.3 s) against the LAN unit's extraction of as many samples.
#include "instrument/ETHExtract.h"
#include "instrument/FWIso.h"
#include "tests/support/FW6125Stream.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>

using namespace jx::instrument;

namespace {

// Packets of 8 samples per cycle for the record time.
int Packets(double Seconds) { return int(Seconds * 8000 + 0.5); }

void BM_ExtractFW(benchmark::State& AState)
{
    const int N = Packets(double(AState.range(0)) / 10);
    jx::testsupport::TFW6125StreamBuilder B;
    B.Sample = [](int Ch, int64_t I) { return int32_t((I * 7919 + Ch * 104729) % 4000000 - 2000000); };
    const auto Q = B.Build(N);
    jx::foundation::TFWRawData Raw(0, int32_t(Q.size()));
    Raw.AssignRawData(Q.data(), int32_t(Q.size()));
    jx::signal::TChannelDataArray Ext;
    for (auto _ : AState) {
        std::array<int32_t, 4> Counts{};
        benchmark::DoNotOptimize(ExtractFWChannels(Raw, true, 0, Ext, Counts));
    }
    AState.SetItemsProcessed(int64_t(AState.iterations()) * N * 8 * 4);
}

void BM_ExtractETH(benchmark::State& AState)
{
    const int Frames = Packets(double(AState.range(0)) / 10) * 8 / 64;   // 64 samples a frame
    TETHRawData Raw;
    for (int F = 0; F < Frames; ++F) {
        TETHFrameBuf Buf;
        Buf.Q[0] = uint32_t(F + 1);
        for (size_t I = 1; I < Buf.Q.size(); ++I)
            Buf.Q[I] = uint32_t((I * 7919 + size_t(F) * 104729) % 4000000);
        Raw.FETHBuf.push_back(Buf);
    }
    jx::signal::TChannelDataArray Ext;
    for (auto _ : AState)
        benchmark::DoNotOptimize(ETHExtractData(Raw, uint32_t(Frames), Ext));
    AState.SetItemsProcessed(int64_t(AState.iterations()) * Frames * 64 * 4);
}

} // namespace

// Argument: record time in tenths of a second.
BENCHMARK(BM_ExtractFW)->Arg(2)->Arg(33);
BENCHMARK(BM_ExtractETH)->Arg(2)->Arg(33);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct TRatio : benchmark::ConsoleReporter {
        // Colours only on a terminal, as the default reporter does.
        TRatio() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
        std::map<std::string, double> Times;
        void ReportRuns(const std::vector<Run>& ARuns) override
        {
            ConsoleReporter::ReportRuns(ARuns);
            for (const Run& R : ARuns)
                Times[R.benchmark_name()] = R.GetAdjustedRealTime();
        }
    } Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    for (const char* Arg : {"2", "33"}) {
        const double Fw = Reporter.Times[std::string("BM_ExtractFW/") + Arg];
        const double Eth = Reporter.Times[std::string("BM_ExtractETH/") + Arg];
        if (Fw > 0 && Eth > 0)
            std::printf("1394 / LAN extraction, %s s block: %.2f\n", Arg[0] == '2' ? "0.2" : "3.3", Fw / Eth);
    }
    benchmark::Shutdown();
    return 0;
}
