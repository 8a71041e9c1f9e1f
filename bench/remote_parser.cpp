// Remote-control server:
//  - lines per second of a fixed command mix through TParser488 with
//    trivial handlers, next to a baseline in the same run that splits the
//    same lines and looks the headers up in a hash table (goal: at most 3x
//    the baseline's time per line);
//  - the round trip of "*IDN?" from this process to the program started as
//    a run starts it (JX6105a /SIM /6145 on the offscreen platform, its
//    2 kV test on), next to a plain echo server (socat, or an echo thread
//    when socat is missing) in the same run (goal: at most 1.1x the echo's
//    round trip, median and p99); BM_IdnRoundTrip gives the same trip to a
//    server inside this process for comparison; --compare PROGRAM measures
//    another build of the program in the same batches.
// The Google benchmarks give the detail; the summary at the end prints the
// ratios the goals judge.
#include "tests/remote/RemoteTestClient.h"

#include "bench/PairTiming.h"
#include "bench/RemoteProgram.h"

#include "bus/LANServer.h"
#include "remote/Parser488.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace jx::remote;
using Clock = std::chrono::steady_clock;

namespace {

const QByteArray Mix[] = {"*IDN?", "HV?", "ACS:REFV 10000", "ACS:REFV?", "CONN USTA", "MDAT?", "*ESR?", "HV ON"};

// A server with the common commands and the instrument commands of the mix;
// the handlers only keep values (no allocation that grows during the run).
class TBenchParser {
public:
    TBenchParser()
    {
        P.OnBuildCommandTree = [this](TParser488* S, TCommandBase*& Tree) {
            Tree = S->NewCommonCommands(S->NewDebugCommands(nullptr, BuildTree()));
        };
        P.SetRemoteControlled(true);
    }
    TParser488 P;
    double RefV = 0;
    uint16_t HV = 0, Conn = 0;

private:
    TCommandBase* BuildTree()
    {
        auto H = [this](TCommandBase* C, int32_t& Id, bool IsAnswer) {
            switch (Id) {
            case 101:
                if (auto* E = static_cast<TEnumWArg*>(C); IsAnswer)
                    E->SetValue(HV);
                else
                    HV = E->GetValue();
                break;
            case 103:
                if (auto* D = static_cast<TDoubleArg*>(C); IsAnswer)
                    D->SetValue(RefV);
                else
                    RefV = D->GetValue();
                break;
            case 107:
                if (auto* E = static_cast<TEnumWArg*>(C); IsAnswer)
                    E->SetValue(Conn);
                else
                    Conn = E->GetValue();
                break;
            case 163:
                if (IsAnswer)
                    static_cast<TStringArg*>(C)->SetString(Data);
                break;
            default: break;
            }
        };
        auto OnOff = [] { return NewEnumLabel("OFF", 0, NewEnumLabel("ON", 1, nullptr)); };
        TEnumLabel* L = NewEnumLabel("GSTgAB", 6, nullptr);
        L = NewEnumLabel("GSTgB", 5, L);
        L = NewEnumLabel("GSTgA", 4, L);
        L = NewEnumLabel("GSTAB", 3, L);
        L = NewEnumLabel("USTAB", 2, L);
        L = NewEnumLabel("USTB", 1, L);
        L = NewEnumLabel("USTA", 0, L);
        TCommandBase* N = nullptr;
        N = NewCommand(0xFFFF, "M~eas~DAT~a~", 0, N, NewStringArg(5, 0, 163, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "CONN~ection~", 0, N, NewEnumArg(5, 2, 107, nullptr, L, H), nullptr);
        TCommandBase* Acs = NewCommand(0xFFFF, "MODE", 0, nullptr,
                                       NewEnumArg(5, 2, 102, nullptr,
                                                  NewEnumLabel("INT~ern~", 0, NewEnumLabel("EXT~ern~", 1, nullptr)), H),
                                       nullptr);
        Acs = NewCommand(0xFFFF, "STAB~ilized~", 0, Acs, NewEnumArg(5, 0, 106, nullptr, OnOff(), H), nullptr);
        Acs = NewCommand(0xFFFF, "FR~e~Q~uency~", 0, Acs, NewRealArg(5, 2, 104, nullptr, H), nullptr);
        Acs = NewCommand(0xFFFF, "MAXV~oltage~", 0, Acs, NewRealArg(5, 2, 105, nullptr, H), nullptr);
        Acs = NewCommand(0xFFFF, "REFV~oltage~", 0, Acs, NewRealArg(5, 2, 103, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "ACS~ource~", 0, N, Acs, nullptr);
        N = NewCommand(0xFFFF, "HV", 0, N, NewEnumArg(5, 2, 101, nullptr, OnOff(), H), nullptr);
        return N;
    }
    const QByteArray Data = "10.00 kV, 1.500 nF, 0.500 %";
};

// The baseline: split each line into units, header and argument, upper-case
// the header and look it up in a hash table.
class TSplitAndHash {
public:
    TSplitAndHash()
    {
        int Id = 0;
        for (const char* H : {"*IDN", "HV", "ACS:REFV", "ACS:REFVOLTAGE", "ACSOURCE:REFV", "ACSOURCE:REFVOLTAGE",
                              "CONN", "CONNECTION", "MDAT", "MEASDATA", "*ESR", "*STB", "*SRE", "*ESE", "ISR", "CMR"})
            Table.emplace(H, ++Id);
    }
    int Run(const QByteArray& ALine)
    {
        int Sum = 0;
        for (const QByteArray& Unit : ALine.split(';')) {
            qsizetype End = Unit.indexOf(' ');
            if (End < 0)
                End = Unit.indexOf('?');
            std::string Header = Unit.left(End < 0 ? Unit.size() : End).toUpper().toStdString();
            const auto It = Table.find(Header);
            Sum += It == Table.end() ? -1 : It->second;
        }
        return Sum;
    }

private:
    std::unordered_map<std::string, int> Table;
};

void BM_ParseMix(benchmark::State& State)
{
    TBenchParser F;
    for (auto _ : State)
        for (const QByteArray& L : Mix)
            benchmark::DoNotOptimize(F.P.ExecuteLine(L));
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(std::size(Mix)));
}
BENCHMARK(BM_ParseMix);

// Each line of the mix alone, to show where the time of the mix goes.
void BM_ParseLine(benchmark::State& State)
{
    TBenchParser F;
    const QByteArray& L = Mix[State.range(0)];
    State.SetLabel(L.toStdString());
    for (auto _ : State)
        benchmark::DoNotOptimize(F.P.ExecuteLine(L));
}
BENCHMARK(BM_ParseLine)->DenseRange(0, int(std::size(Mix)) - 1);

void BM_SplitAndHashBaseline(benchmark::State& State)
{
    TSplitAndHash B;
    for (auto _ : State)
        for (const QByteArray& L : Mix)
            benchmark::DoNotOptimize(B.Run(L));
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(std::size(Mix)));
}
BENCHMARK(BM_SplitAndHashBaseline);

// Lines per second of AWork over the mix, measured for about ASeconds.
template <class F>
double LinesPerSecond(F&& AWork, double ASeconds)
{
    size_t Lines = 0;
    const auto Start = Clock::now();
    const auto Until = Start + std::chrono::duration<double>(ASeconds);
    do {
        for (int r = 0; r < 64; ++r)
            for (const QByteArray& L : Mix) {
                AWork(L);
                ++Lines;
            }
    } while (Clock::now() < Until);
    return double(Lines) / std::chrono::duration<double>(Clock::now() - Start).count();
}

// ---------------------------------------------------------------- round trip

using jx::bench::ConnectLoopback;

// Round trips of one line in microseconds (sorted); empty when one failed.
std::vector<double> RoundTrips(int ASocket, const char* ALine, int ACount)
{
    std::vector<double> T;
    T.reserve(size_t(ACount));
    char Buf[512];
    const size_t N = strlen(ALine);
    for (int i = 0; i < ACount; ++i) {
        const auto Start = Clock::now();
        if (::send(ASocket, ALine, N, MSG_NOSIGNAL) != ssize_t(N))
            return {};
        bool Got = false;
        while (!Got) {
            const ssize_t R = ::recv(ASocket, Buf, sizeof Buf, 0);
            if (R <= 0)
                return {};
            Got = memchr(Buf, '\n', size_t(R)) != nullptr;
        }
        T.push_back(std::chrono::duration<double, std::micro>(Clock::now() - Start).count());
    }
    std::sort(T.begin(), T.end());
    return T;
}

double Percentile(const std::vector<double>& T, double P)
{
    return T.empty() ? 0 : T[std::min(T.size() - 1, size_t(P * double(T.size())))];
}

uint16_t FreePort() { return jx::bench::FreeLoopbackPort(); }

// The echo server of the comparison: socat when installed, else a thread.
class TEchoServer {
public:
    TEchoServer()
    {
        Port = FreePort();
        const QString Socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (!Socat.isEmpty()) {
            Name = "socat";
            Proc.start(Socat, {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(Port),
                               QStringLiteral("PIPE")});
            Proc.waitForStarted();
            return;
        }
        Name = "echo thread";
        Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int One = 1;
        ::setsockopt(Listen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(Port);
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listen, reinterpret_cast<sockaddr*>(&A), sizeof A);
        ::listen(Listen, 4);
        Thread = std::thread([this] {
            const int C = ::accept(Listen, nullptr, nullptr);
            if (C < 0)
                return;
            int One = 1;
            ::setsockopt(C, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
            char Buf[512];
            ssize_t R;
            while ((R = ::recv(C, Buf, sizeof Buf, 0)) > 0)
                ::send(C, Buf, size_t(R), MSG_NOSIGNAL);
            ::close(C);
        });
    }
    ~TEchoServer()
    {
        if (Thread.joinable()) {
            ::shutdown(Listen, SHUT_RDWR);
            ::close(Listen);
            Thread.join();
        }
        if (Proc.state() != QProcess::NotRunning) {
            Proc.kill();
            Proc.waitForFinished();
        }
    }
    uint16_t Port = 0;
    const char* Name = "";

private:
    QProcess Proc;
    int Listen = -1;
    std::thread Thread;
};

// The LAN server on a free loopback port with the bench parser behind it.
struct TLanParser {
    jx::bus::TLANServer Lan;
    TBenchParser F;
    TLanParser()
    {
        Lan.SetPort(0);
        Lan.SetEOS(jx::bus::eosCRLF);
        Lan.MaxWaitTime = 2000;
        F.P.SetActDevice(&Lan);
        F.P.SetActive(true);
    }
    ~TLanParser() { F.P.SetActive(false); }
    // A client connection, or -1 when the server did not start.
    int Connect() { return F.P.IsRunning() ? ConnectLoopback(Lan.GetPort()) : -1; }
};

void BM_IdnRoundTrip(benchmark::State& State)
{
    TLanParser L;
    const int S = L.Connect();
    if (S < 0) {
        State.SkipWithError("server did not start");
        return;
    }
    for (auto _ : State)
        if (RoundTrips(S, "*IDN?\r\n", 1).empty()) {
            State.SkipWithError("no answer");
            break;
        }
    ::close(S);
}
BENCHMARK(BM_IdnRoundTrip)->UseRealTime();

// The measuring thread stays on the processor it runs on, so that both sides of a comparison
// run on the same core.
void PinToThisProcessor()
{
    const int Cpu = sched_getcpu();
    if (Cpu < 0)
        return;
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    sched_setaffinity(0, sizeof Set, &Set);
}

// Lines per second of the parser and the baseline, in alternating slices of about 40 ms (the
// order swapped every round, a warm-up round discarded): the medians of both, and the median of
// the rounds' ratios, which a machine load that changes during the run does not move.
struct TMixFigures {
    double Parser = 0, Base = 0, Ratio = 0; // Ratio: baseline lines/s over parser lines/s
};

TMixFigures MeasureMix()
{
    TBenchParser F;
    TSplitAndHash B;
    auto parser = [&] {
        return LinesPerSecond([&](const QByteArray& L) { benchmark::DoNotOptimize(F.P.ExecuteLine(L)); }, 0.04);
    };
    auto base = [&] { return LinesPerSecond([&](const QByteArray& L) { benchmark::DoNotOptimize(B.Run(L)); }, 0.04); };
    parser();
    base();
    std::vector<double> P, Bs, R;
    for (int Round = 0; Round < 25; ++Round) {
        double p = 0, b = 0;
        if (Round % 2 == 0) {
            p = parser();
            b = base();
        } else {
            b = base();
            p = parser();
        }
        P.push_back(p);
        Bs.push_back(b);
        R.push_back(b / p);
    }
    return {jx::bench::Median(P), jx::bench::Median(Bs), jx::bench::Median(R)};
}

// Round trips of the three servers: the echo, the program and, when named, another build of it.
struct TTrips {
    std::vector<double> Echo, Idn, Other, BatchRatios, BatchP99Ratios;
};

void Summary(const QString& ACompare)
{
    // The servers of the round trip start first: a child would inherit the pinning below.
    TEchoServer E;
    jx::bench::TRemoteProgram Program, Other;
    std::string Error, OtherError;
    const bool Started = Program.Start(true, 600000, Error);
    const bool OtherStarted = !ACompare.isEmpty() && Other.Start(true, 600000, OtherError, ACompare);
    if (!ACompare.isEmpty() && !OtherStarted)
        std::printf("comparison build not started: %s\n", OtherError.c_str());
    PinToThisProcessor();
    const TMixFigures Figures = MeasureMix();
    // Before the token was normalised once per lookup the parser handled about 0.5 M lines/s
    // of this mix here; the goal is five times that.
    constexpr double cBefore = 0.5e6;
    std::printf("\nparser mix: %.0f lines/s (%.1fx the %.1f M lines/s before; goal >= 5x), split-and-hash "
                "baseline: %.0f lines/s, time per line %.2fx the baseline's (median of 25 interleaved rounds; "
                "goal <= 3x: %s)\n",
                Figures.Parser, Figures.Parser / cBefore, cBefore / 1e6, Figures.Base, Figures.Ratio,
                Figures.Ratio <= 3 ? "met" : "MISSED");

    // The program as a host meets it (a process of its own, started as a run starts it, with a
    // live 2 kV test) and the echo server listen at once; batches of round trips alternate
    // between them over connections open side by side, so that both see the same load.
    if (!Started) {
        std::printf("round trip: not measured (%s)\n", Error.c_str());
        return;
    }
    constexpr int cBatches = 80, cBatch = 100;
    TTrips T;
    const int SE = ConnectLoopback(E.Port);
    const int SI = ConnectLoopback(Program.Port);
    const int SO = OtherStarted ? ConnectLoopback(Other.Port) : -1;
    bool Failed = SE < 0 || SI < 0 || (OtherStarted && SO < 0);
    struct TSide {
        int Socket;
        std::vector<double>* All;
        std::vector<double> Batch;
    };
    std::vector<TSide> Sides = {{SE, &T.Echo, {}}, {SI, &T.Idn, {}}};
    if (OtherStarted)
        Sides.push_back({SO, &T.Other, {}});
    for (const TSide& S : Sides) // warm-up of each
        Failed = Failed || RoundTrips(S.Socket, "*IDN?\r\n", 200).empty();
    for (int b = 0; b < cBatches && !Failed; ++b) {
        // Each batch in another order.
        for (size_t k = 0; k < Sides.size() && !Failed; ++k) {
            TSide& S = Sides[(k + size_t(b)) % Sides.size()];
            S.Batch = RoundTrips(S.Socket, "*IDN?\r\n", cBatch);
            Failed = S.Batch.empty();
        }
        if (Failed)
            break;
        T.BatchRatios.push_back(Percentile(Sides[1].Batch, 0.5) / Percentile(Sides[0].Batch, 0.5));
        T.BatchP99Ratios.push_back(Percentile(Sides[1].Batch, 0.99) / Percentile(Sides[0].Batch, 0.99));
        for (TSide& S : Sides)
            S.All->insert(S.All->end(), S.Batch.begin(), S.Batch.end());
    }
    for (int S : {SE, SI, SO})
        if (S >= 0)
            ::close(S);
    if (Failed || T.Echo.empty() || T.Idn.empty()) {
        std::printf("round trip: not measured (%s)\n", SE < 0 || T.Echo.empty() ? "echo server failed" : "program failed");
        return;
    }
    for (auto* V : {&T.Echo, &T.Idn, &T.Other})
        std::sort(V->begin(), V->end());
    // Judged by the batches side by side: a burst of load from elsewhere that hits a few
    // batches of one side moves the pooled p99 but hardly the median of the batch ratios.
    const double Med = jx::bench::Median(T.BatchRatios), P99 = jx::bench::Median(T.BatchP99Ratios);
    constexpr double cGoal = 1.1;
    std::printf("round trip *IDN? to JX6105a /SIM /6145 (own process, %s): median %.1f us (p99 %.1f us), %s echo: "
                "median %.1f us (p99 %.1f us); pooled ratio median %.2fx, p99 %.2fx; median of %d interleaved "
                "batches of %d: median %.2fx, p99 %.2fx (goal <= %.1fx both: %s)\n",
                Program.Live ? "high voltage on at 2 kV" : "high voltage off", Percentile(T.Idn, 0.5),
                Percentile(T.Idn, 0.99), E.Name, Percentile(T.Echo, 0.5), Percentile(T.Echo, 0.99),
                Percentile(T.Idn, 0.5) / Percentile(T.Echo, 0.5), Percentile(T.Idn, 0.99) / Percentile(T.Echo, 0.99),
                int(T.BatchRatios.size()), cBatch, Med, P99, cGoal, Med <= cGoal && P99 <= cGoal ? "met" : "MISSED");
    if (!T.Other.empty())
        std::printf("comparison build %s in the same batches: median %.1f us (p99 %.1f us), %.2fx the echo (p99 "
                    "%.2fx); this build takes %.2fx its median and %.2fx its p99\n",
                    ACompare.toLocal8Bit().constData(), Percentile(T.Other, 0.5), Percentile(T.Other, 0.99),
                    Percentile(T.Other, 0.5) / Percentile(T.Echo, 0.5),
                    Percentile(T.Other, 0.99) / Percentile(T.Echo, 0.99),
                    Percentile(T.Idn, 0.5) / Percentile(T.Other, 0.5),
                    Percentile(T.Idn, 0.99) / Percentile(T.Other, 0.99));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    // --compare PROGRAM: another build of JX6105a measured in the same batches (before and after a change).
    QString Compare;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--compare")) {
            Compare = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary(Compare);
    return 0;
}
