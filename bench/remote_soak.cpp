// The remote port under bad hosts: 100 misbehaving connections (garbage,
// over-long lines, unread floods, hang-ups, half-closes, resets, idle
// hosts) for 60 s while one well-behaved host asks "*IDN?" every 100 ms,
// against the program in a process of its own (JX6105a /SIM /6145 as a run
// starts it, its 2 kV test on). The bad hosts run in processes of their own,
// one per kind, forked before anything else starts: they compete with the
// program and the good host for the processors, as they would on an
// instrument PC. Printed beside the good host's figures: the machine's load
// average, the bytes the bad hosts got sent and the program's CPU seconds.
// Goals: every answer arrives, 99 % within 100 ms and none later than
// 250 ms; afterwards no socket of the bad hosts stays open in the program
// and a fresh host gets 10 answers of 10. The same host's round trip
// without the bad hosts is printed beside it.
// Options: --clients N --seconds S --program PATH (another build of JX6105a)
// --same-process (the bad hosts as threads of this process, as before)
// --cpus N (everything, the program too, on the first N processors: the small
// instrument PC on a big machine).
#include "tests/remote/BadClients.h"

#include "bench/RemoteProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// The program's CPU seconds (user and system) so far.
double CpuSeconds(qint64 APid)
{
    QFile F(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray S = F.readAll();
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> P = S.mid(S.lastIndexOf(')') + 2).split(' ');
    if (P.size() < 13)
        return 0;
    return double(P[11].toLongLong() + P[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

QByteArray LoadAverage()
{
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) ? F.readAll().trimmed() : QByteArray("?");
}

// The bad hosts of one kind in a process of their own: forked at the start,
// they wait for the port on APortPipe, run until that pipe closes, and
// write back what the server let go and the bytes they sent.
struct TBadProcess {
    pid_t Pid = -1;
    int PortFd = -1;   // parent writes the port, closes it to stop
    int ResultFd = -1; // child writes "closed sent"
};

TBadProcess ForkBadHosts(test::TBadClients::TKind AKind, int ACount, const std::vector<TBadProcess>& AEarlier)
{
    int Port[2], Result[2];
    // Not inherited by the program, which starts later.
    if (::pipe2(Port, O_CLOEXEC) != 0 || ::pipe2(Result, O_CLOEXEC) != 0)
        return {};
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        // The pipes of the others are theirs: a write end kept here would
        // keep them running.
        for (const TBadProcess& E : AEarlier) {
            ::close(E.PortFd);
            ::close(E.ResultFd);
        }
        ::close(Port[1]);
        ::close(Result[0]);
        uint16_t P = 0;
        if (::read(Port[0], &P, sizeof P) != ssize_t(sizeof P))
            ::_exit(0);
        uint64_t Closed = 0, Sent = 0;
        {
            test::TBadClients Bad(P, test::TBadClients::TOnly{AKind, ACount});
            Bad.Start();
            char C;
            while (::read(Port[0], &C, 1) > 0) {
            }
            Bad.Stop();
            Closed = uint64_t(Bad.Closed());
            Sent = Bad.Sent();
        }
        const uint64_t R[2] = {Closed, Sent};
        [[maybe_unused]] ssize_t N = ::write(Result[1], R, sizeof R);
        ::_exit(0);
    }
    ::close(Port[0]);
    ::close(Result[1]);
    return {Pid, Port[1], Result[0]};
}

} // namespace

int main(int argc, char** argv)
{
    int Clients = 100, Seconds = 60;
    bool SameProcess = false;
    int Cpus = 0;
    QString Exe;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--same-process"))
            SameProcess = true;
        if (i + 1 >= argc)
            continue;
        if (!std::strcmp(argv[i], "--program"))
            Exe = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--clients"))
            Clients = std::max(7, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            Seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--cpus"))
            Cpus = std::max(1, std::atoi(argv[i + 1]));
    }
    if (Cpus > 0) {
        // Inherited by the bad hosts' processes and the program.
        cpu_set_t Set;
        CPU_ZERO(&Set);
        for (int c = 0; c < Cpus; ++c)
            CPU_SET(c, &Set);
        if (::sched_setaffinity(0, sizeof Set, &Set) != 0) {
            std::printf("cannot keep to %d processors\n", Cpus);
            return 1;
        }
    }
    // Forked while this process has one thread only.
    std::vector<TBadProcess> BadProcs;
    if (!SameProcess)
        for (int K = 0; K < test::TBadClients::KindCount; ++K) {
            const int N = test::TBadClients::PerKind(Clients) + (K < test::TBadClients::Extra(Clients) ? 1 : 0);
            BadProcs.push_back(ForkBadHosts(test::TBadClients::TKind(K), N, BadProcs));
            if (BadProcs.back().Pid < 0) {
                std::printf("cannot fork the bad hosts\n");
                return 1;
            }
        }
    QCoreApplication App(argc, argv);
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
    uint64_t SentBytes = 0;
    const double Cpu0 = CpuSeconds(Program.Pid());
    QElapsedTimer Wall;
    Wall.start();
    QByteArray Load;
    if (SameProcess) {
        test::TBadClients Bad(Program.Port, test::TBadClients::PerKind(Clients), test::TBadClients::Extra(Clients));
        Bad.Start();
        Flooded = AskEvery100Ms(Good, Id, Seconds);
        Load = LoadAverage();
        LetGo = Bad.Closed();
        SentBytes = Bad.Sent();
    } else {
        for (const TBadProcess& B : BadProcs)
            [[maybe_unused]] ssize_t N = ::write(B.PortFd, &Program.Port, sizeof Program.Port);
        Flooded = AskEvery100Ms(Good, Id, Seconds);
        Load = LoadAverage();
        for (TBadProcess& B : BadProcs) {
            ::close(B.PortFd);
            uint64_t R[2] = {0, 0};
            if (::read(B.ResultFd, R, sizeof R) == ssize_t(sizeof R)) {
                LetGo += int(R[0]);
                SentBytes += R[1];
            }
            ::close(B.ResultFd);
            ::waitpid(B.Pid, nullptr, 0);
        }
    }
    const double WallS = double(Wall.elapsed()) / 1000.0;
    const double Cpu = CpuSeconds(Program.Pid()) - Cpu0;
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
    std::printf("%d bad hosts of %d kinds (%s) for %d s against JX6105a /SIM /6145 (%s); bad hosts let go by the "
                "program: %d; they sent %.0f MB\n",
                Clients, int(test::TBadClients::KindCount),
                SameProcess ? "threads of the benchmark" : "one process per kind", Seconds,
                Program.Live ? "high voltage on at 2 kV" : "high voltage off", LetGo, double(SentBytes) / 1e6);
    std::printf("machine: %ld processors%s, load average %s; the program used %.1f CPU seconds in %.1f s\n",
                ::sysconf(_SC_NPROCESSORS_ONLN),
                Cpus > 0 ? QByteArray(", all of this run on " + QByteArray::number(Cpus)).constData() : "",
                Load.constData(), Cpu, WallS);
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
