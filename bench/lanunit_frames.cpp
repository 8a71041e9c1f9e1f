// The LAN unit's per-frame and per-block work in the capture thread: frame
// conversion and block assembly (against a plain copy of the same bytes as
// the reference), and the extraction of a block into four channels.
#include "bench/PairTiming.h"
#include "instrument/ETHBlockAssembler.h"
#include "instrument/ETHExtract.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace jx::instrument;

namespace {

std::vector<std::vector<uint8_t>> MakeFrames(uint32_t ACount)
{
    std::vector<std::vector<uint8_t>> out(ACount, std::vector<uint8_t>(cETHFrameLen));
    for (uint32_t f = 0; f < ACount; ++f) {
        const uint32_t seq = f + 1;
        out[f][1] = uint8_t(seq >> 16);
        out[f][2] = uint8_t(seq >> 8);
        out[f][3] = uint8_t(seq);
        for (size_t i = 4; i < cETHFrameLen; ++i)
            out[f][i] = uint8_t(i * 31 + f);
    }
    return out;
}

// Reference: copying the bytes of a block, nothing else.
void BM_CopyBlockReference(benchmark::State& AState)
{
    const auto frames = MakeFrames(153);
    std::vector<uint8_t> dst(153 * cETHFrameLen);
    for (auto _ : AState) {
        for (size_t f = 0; f < frames.size(); ++f)
            std::memcpy(dst.data() + f * cETHFrameLen, frames[f].data(), cETHFrameLen);
        benchmark::DoNotOptimize(dst.data());
    }
    AState.SetItemsProcessed(int64_t(AState.iterations()) * 153);
}

void BM_AssembleBlock(benchmark::State& AState)
{
    const auto frames = MakeFrames(153);
    TETHRawData raw;
    raw.Signal();
    TETHBlockAssembler a(&raw);
    a.SetFastBufferSize(153);
    for (auto _ : AState) {
        a.Restart();
        for (const auto& f : frames)
            benchmark::DoNotOptimize(a.AddFrame(f.data(), f.size()));
    }
    AState.SetItemsProcessed(int64_t(AState.iterations()) * 153);
}

void BM_ExtractBlock(benchmark::State& AState)
{
    const auto frames = MakeFrames(153);
    TETHRawData raw;
    for (const auto& f : frames) {
        TETHFrameBuf b;
        b.FromWire(f.data(), f.size());
        raw.FETHBuf.push_back(b);
    }
    jx::signal::TChannelDataArray ext;
    for (auto _ : AState)
        benchmark::DoNotOptimize(ETHExtractData(raw, 153, ext));
    AState.SetItemsProcessed(int64_t(AState.iterations()) * 153 * 64 * 4);
}

} // namespace

BENCHMARK(BM_CopyBlockReference);
BENCHMARK(BM_AssembleBlock);
BENCHMARK(BM_ExtractBlock);

// A block arrives every 0.2 s; the figures show how small a part of that
// the capture thread spends on it, and the ratio to the plain copy, from
// assemblies and copies that alternate, each timed alone.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    const auto frames = MakeFrames(153);
    std::vector<uint8_t> dst(153 * cETHFrameLen);
    TETHRawData raw;
    raw.Signal();
    TETHBlockAssembler a(&raw);
    a.SetFastBufferSize(153);
    const auto T = jx::bench::TimePair(
        2001,
        [&] {
            a.Restart();
            for (const auto& f : frames)
                benchmark::DoNotOptimize(a.AddFrame(f.data(), f.size()));
        },
        [&] {
            for (size_t f = 0; f < frames.size(); ++f)
                std::memcpy(dst.data() + f * cETHFrameLen, frames[f].data(), cETHFrameLen);
            benchmark::DoNotOptimize(dst.data());
        });
    std::printf("assembly of a block of 153 frames: %.2f us, plain copy %.2f us: %.2fx (%.4f %% of the 0.2 s block)\n",
                1e6 * T.A, 1e6 * T.B, T.Ratio(), 100 * T.A / 0.2);
    benchmark::Shutdown();
    return 0;
}
