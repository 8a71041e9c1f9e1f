// The remote port under bad hosts: 100 misbehaving connections (garbage,
// over-long lines, unread floods, hang-ups, half-closes, resets, idle
// hosts) for 60 s while one well-behaved host asks "*IDN?" every 100 ms.
// Goals: every answer arrives, each within 100 ms; afterwards no socket of
// the bad hosts stays open and a fresh host gets 10 answers of 10.
// Options: --clients N --seconds S.
#include "tests/remote/BadClients.h"
#include "tests/remote/RemoteTestClient.h"

#include "bus/LANServer.h"
#include "remote/Parser488.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace jx::remote;

namespace {

int OpenFds()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    int Clients = 100, Seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--clients"))
            Clients = std::max(7, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            Seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    jx::bus::TLANServer Lan;
    Lan.SetPort(0);
    Lan.SetEOS(jx::bus::eosCRLF);
    Lan.MaxWaitTime = 2000;
    TParser488 P;
    P.OnBuildCommandTree = [](TParser488* S, TCommandBase*& Tree) {
        Tree = S->NewCommonCommands(S->NewDebugCommands(nullptr, nullptr));
    };
    P.SetActDevice(&Lan);
    P.SetActive(true);
    if (!P.IsRunning()) {
        std::printf("server did not start\n");
        return 1;
    }
    const QByteArray Id = P.GetIdentifier();
    test::TRemoteTestClient Good;
    if (!Good.Connect(Lan.GetPort()) || Good.Ask("*IDN?", 5000) != Id) {
        std::printf("good host not served\n");
        return 1;
    }
    const int FdsBefore = OpenFds();
    int Asked = 0, Answered = 0, Late = 0;
    std::vector<double> Ms;
    {
        test::TBadClients Bad(Lan.GetPort(), Clients / test::TBadClients::KindCount);
        Bad.Start();
        QElapsedTimer Run;
        Run.start();
        while (Run.elapsed() < Seconds * 1000LL) {
            QElapsedTimer T;
            T.start();
            ++Asked;
            bool Ok = false;
            Good.Send("*IDN?\r\n");
            const QByteArray A = Good.ReadLine(2000, &Ok);
            const double E = double(T.nsecsElapsed()) / 1e6;
            if (Ok && A == Id) {
                ++Answered;
                Ms.push_back(E);
                Late += E > 100 ? 1 : 0;
            }
            if (E < 100)
                test::PumpEvents(int(100 - E));
        }
        std::printf("bad hosts let go by the server: %d\n", Bad.Closed());
    }
    QElapsedTimer T;
    T.start();
    while (OpenFds() != FdsBefore && T.elapsed() < 10000)
        test::PumpEvents(50);
    const int LeftOpen = OpenFds() - FdsBefore;
    test::TRemoteTestClient Fresh;
    int FreshAnswers = 0;
    if (Fresh.Connect(Lan.GetPort()))
        for (int i = 0; i < 10; ++i)
            FreshAnswers += Fresh.Ask("*IDN?", 2000) == Id ? 1 : 0;
    std::sort(Ms.begin(), Ms.end());
    const auto Pct = [&](double Q) { return Ms.empty() ? 0.0 : Ms[std::min(Ms.size() - 1, size_t(Q * Ms.size()))]; };
    std::printf("good host: %d of %d answered (goal: all), %d later than 100 ms (goal: 0); median %.2f ms, p99 %.2f "
                "ms, max %.2f ms\n",
                Answered, Asked, Late, Pct(0.5), Pct(0.99), Ms.empty() ? 0.0 : Ms.back());
    std::printf("sockets left open by the bad hosts: %d (goal: 0); fresh host: %d of 10 answered (goal: 10)\n",
                LeftOpen, FreshAnswers);
    P.SetActive(false);
    return 0;
}
