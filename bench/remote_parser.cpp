// Remote-control server: parsed lines per second for a fixed command mix
// (against plain splitting of the same lines at ';' and ':' as the floor),
// and the round trip of an identity query over the loopback LAN server.
#include "tests/remote/ParserFixture.h"
#include "tests/remote/RemoteTestClient.h"

#include "bus/LANServer.h"

#include <benchmark/benchmark.h>

using namespace jx::remote;

namespace {

const QByteArray Mix[] = {
    "*IDN?",
    "ACS:MODE EXT;FRQ 50;REFV 1000",
    "HV ON;HV?",
    "INSUL:TYPE 'Oil ''A''';TYPE?",
    "*STB?;*ESR?;CMR?",
    "ACSOURCE:REFVOLTAGE?;FREQUENCY?",
    "CNT 12;CNT?",
    "FOO;HV?",
};

void BM_ParseCommandMix(benchmark::State& State)
{
    test::TParserFixture F;
    F.EnterRemote();
    size_t Bytes = 0;
    for (auto _ : State) {
        for (const QByteArray& L : Mix) {
            benchmark::DoNotOptimize(F.P.ExecuteLine(L));
            Bytes += size_t(L.size());
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(std::size(Mix)));
    State.SetBytesProcessed(int64_t(Bytes));
}
BENCHMARK(BM_ParseCommandMix);

void BM_SplitFloor(benchmark::State& State)
{
    size_t Bytes = 0;
    for (auto _ : State) {
        for (const QByteArray& L : Mix) {
            int N = 0;
            for (const QByteArray& Unit : L.split(';'))
                N += int(Unit.split(':').size());
            benchmark::DoNotOptimize(N);
            Bytes += size_t(L.size());
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(std::size(Mix)));
    State.SetBytesProcessed(int64_t(Bytes));
}
BENCHMARK(BM_SplitFloor);

void BM_IdnRoundTrip(benchmark::State& State)
{
    jx::bus::TLANServer Lan;
    Lan.SetPort(0);
    Lan.SetEOS(jx::bus::eosCRLF);
    Lan.MaxWaitTime = 2000;
    test::TParserFixture F;
    F.P.SetActDevice(&Lan);
    F.P.SetActive(true);
    test::TRemoteTestClient C;
    if (!F.P.IsRunning() || !C.Connect(Lan.GetPort())) {
        State.SkipWithError("server did not start");
        return;
    }
    for (auto _ : State) {
        C.Send("*IDN?\r\n");
        bool Ok = false;
        benchmark::DoNotOptimize(C.ReadLine(5000, &Ok));
        if (!Ok) {
            State.SkipWithError("no answer");
            break;
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()));
    F.P.SetActive(false);
}
BENCHMARK(BM_IdnRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
