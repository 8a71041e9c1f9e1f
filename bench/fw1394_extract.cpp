// Extraction of the IEEE 1394 unit's blocks (a fast block of 0.2 s and a
// slow block of 3.3 s) against the LAN unit's extraction of as many samples.
// The ratio printed at the end comes from extractions of the two that
// alternate, each timed alone, so that both see the same machine load.
#include "bench/PairTiming.h"
#include "instrument/ETHExtract.h"
#include "instrument/FWIso.h"
#include "tests/support/FW6125Stream.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace jx::instrument;

namespace {

// Packets of 8 samples per cycle for the record time.
int Packets(double Seconds) { return int(Seconds * 8000 + 0.5); }

// A block of the 1394 unit of ATenths tenths of a second.
struct TFWBlock {
    std::vector<uint32_t> Q;
    std::unique_ptr<jx::foundation::TFWRawData> Raw;
    jx::signal::TChannelDataArray Ext;
    int Samples = 0;
    explicit TFWBlock(int ATenths)
    {
        const int N = Packets(double(ATenths) / 10);
        jx::testsupport::TFW6125StreamBuilder B;
        B.Sample = [](int Ch, int64_t I) { return int32_t((I * 7919 + Ch * 104729) % 4000000 - 2000000); };
        Q = B.Build(N);
        Raw = std::make_unique<jx::foundation::TFWRawData>(0, int32_t(Q.size()));
        Raw->AssignRawData(Q.data(), int32_t(Q.size()));
        Samples = N * 8 * 4;
    }
    void Extract()
    {
        std::array<int32_t, 4> Counts{};
        benchmark::DoNotOptimize(ExtractFWChannels(*Raw, true, 0, Ext, Counts));
    }
};

// The LAN unit's frames holding as many samples.
struct TETHBlock {
    TETHRawData Raw;
    jx::signal::TChannelDataArray Ext;
    int Frames = 0;
    explicit TETHBlock(int ATenths)
    {
        Frames = Packets(double(ATenths) / 10) * 8 / 64; // 64 samples a frame
        for (int F = 0; F < Frames; ++F) {
            TETHFrameBuf Buf;
            Buf.Q[0] = uint32_t(F + 1);
            for (size_t I = 1; I < Buf.Q.size(); ++I)
                Buf.Q[I] = uint32_t((I * 7919 + size_t(F) * 104729) % 4000000);
            Raw.FETHBuf.push_back(Buf);
        }
    }
    void Extract() { benchmark::DoNotOptimize(ETHExtractData(Raw, uint32_t(Frames), Ext)); }
};

void BM_ExtractFW(benchmark::State& AState)
{
    TFWBlock B(int(AState.range(0)));
    for (auto _ : AState)
        B.Extract();
    AState.SetItemsProcessed(int64_t(AState.iterations()) * B.Samples);
}

void BM_ExtractETH(benchmark::State& AState)
{
    TETHBlock B(int(AState.range(0)));
    for (auto _ : AState)
        B.Extract();
    AState.SetItemsProcessed(int64_t(AState.iterations()) * B.Frames * 64 * 4);
}

} // namespace

// Argument: record time in tenths of a second.
BENCHMARK(BM_ExtractFW)->Arg(2)->Arg(33);
BENCHMARK(BM_ExtractETH)->Arg(2)->Arg(33);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (int Tenths : {2, 33}) {
        TFWBlock Fw(Tenths);
        TETHBlock Eth(Tenths);
        Fw.Extract();
        Eth.Extract();
        const auto T = jx::bench::TimePair(Tenths < 10 ? 401 : 61, [&] { Fw.Extract(); }, [&] { Eth.Extract(); });
        std::printf("1394 / LAN extraction, %.1f s block: %.3f ms against %.3f ms, %.2fx (medians of alternating "
                    "extractions)\n",
                    Tenths / 10.0, 1e3 * T.A, 1e3 * T.B, T.Ratio());
    }
    benchmark::Shutdown();
    return 0;
}
