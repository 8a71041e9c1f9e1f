// The remote port under bad hosts: 100 misbehaving connections (garbage,
// over-long lines, unread floods, hang-ups, half-closes, resets, idle
// hosts) for 60 s while one well-behaved host asks "*IDN?" every 100 ms,
// all from this process, against the program in a process of its own
// (JX6105a /SIM /6145 as a run starts it, its 2 kV test on).
// Goals: every answer arrives, 99 % within 100 ms and none later than
// 250 ms; afterwards no socket of the bad hosts stays open in the program
// and a fresh host gets 10 answers of 10. The same host's round trip
// without the bad hosts is printed beside it.
// Options: --clients N --seconds S --program PATH (another build of JX6105a).
#include "tests/remote/BadClients.h"

#include "bench/RemoteProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace jx::remote;
using jx::bench::AskLoopback;
using jx::bench::ConnectLoopback;

namespace {

struct TAnswers {
    int Asked = 0, Answered = 0;
    std::vector<double> Ms; // sorted
    double Pct(double Q) const { return Ms.empty() ? 0.0 : Ms[std::min(Ms.size() - 1, size_t(Q * double(Ms.size())))]; }
    double Max() const { return Ms.empty() ? 0.0 : Ms.back(); }
};

// The good host: "*IDN?" every 100 ms for ASeconds on its own connection.
TAnswers AskEvery100Ms(int ASocket, const QByteArray& AId, double ASeconds)
{
    TAnswers R;
    QElapsedTimer Run;
    Run.start();
    while (Run.elapsed() < qint64(ASeconds * 1000)) {
        QElapsedTimer T;
        T.start();
        ++R.Asked;
        QByteArray A;
        const bool Ok = AskLoopback(ASocket, "*IDN?\r\n", &A, 2000) && A == AId;
        const double E = double(T.nsecsElapsed()) / 1e6;
        if (Ok) {
            ++R.Answered;
            R.Ms.push_back(E);
        }
        if (E < 100)
            std::this_thread::sleep_for(std::chrono::microseconds(int64_t((100 - E) * 1000)));
    }
    std::sort(R.Ms.begin(), R.Ms.end());
    return R;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    int Clients = 100, Seconds = 60;
    QString Exe;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--program"))
            Exe = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--clients"))
            Clients = std::max(7, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            Seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    jx::bench::TRemoteProgram Program;
    std::string Error;
    if (!Program.Start(true, (Seconds + 120) * 1000, Error, Exe)) {
        std::printf("program did not start: %s\n", Error.c_str());
        return 1;
    }
    const int Good = ConnectLoopback(Program.Port);
    QByteArray Id;
    if (Good < 0 || !AskLoopback(Good, "*IDN?\r\n", &Id, 5000) || Id != Program.Identity) {
        std::printf("good host not served\n");
        return 1;
    }
    // The same host without bad hosts, for comparison.
    const TAnswers Quiet = AskEvery100Ms(Good, Id, std::min(5, Seconds));
    const int SocketsBefore = Program.OpenSockets();
    TAnswers Flooded;
    int LetGo = 0;
    {
        test::TBadClients Bad(Program.Port, test::TBadClients::PerKind(Clients), test::TBadClients::Extra(Clients));
        Bad.Start();
        Flooded = AskEvery100Ms(Good, Id, Seconds);
        LetGo = Bad.Closed();
    }
    QElapsedTimer T;
    T.start();
    while (Program.OpenSockets() > SocketsBefore && T.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int LeftOpen = Program.OpenSockets() - SocketsBefore;
    int FreshAnswers = 0;
    if (const int Fresh = ConnectLoopback(Program.Port); Fresh >= 0) {
        for (int i = 0; i < 10; ++i) {
            QByteArray A;
            FreshAnswers += AskLoopback(Fresh, "*IDN?\r\n", &A, 2000) && A == Id ? 1 : 0;
        }
        ::close(Fresh);
    }
    ::close(Good);
    const bool Met = Flooded.Answered == Flooded.Asked && Flooded.Pct(0.99) <= 100 && Flooded.Max() <= 250
                     && LeftOpen <= 0 && FreshAnswers == 10 && Program.Running();
    std::printf("%d bad hosts of %d kinds for %d s against JX6105a /SIM /6145 (%s); bad hosts let go by the "
                "program: %d\n",
                Clients, int(test::TBadClients::KindCount),
                Seconds, Program.Live ? "high voltage on at 2 kV" : "high voltage off", LetGo);
    std::printf("good host alone: %d of %d answered, median %.2f ms, p99 %.2f ms, max %.2f ms\n", Quiet.Answered,
                Quiet.Asked, Quiet.Pct(0.5), Quiet.Pct(0.99), Quiet.Max());
    std::printf("good host among the bad: %d of %d answered (goal: all), median %.2f ms, p99 %.2f ms (goal <= 100), "
                "max %.2f ms (goal <= 250)\n",
                Flooded.Answered, Flooded.Asked, Flooded.Pct(0.5), Flooded.Pct(0.99), Flooded.Max());
    std::printf("sockets left open by the bad hosts: %d (goal: 0); fresh host: %d of 10 answered (goal: 10); "
                "program %s: %s\n",
                std::max(LeftOpen, 0), FreshAnswers, Program.Running() ? "running" : "ENDED", Met ? "met" : "MISSED");
    return 0;
}
