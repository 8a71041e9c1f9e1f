// Resident memory of the program as a user runs it: JX6105a /SIM /6145 (as
// "make run" starts it, offscreen, its 2 kV test on so that the simulation,
// the cycle and the live views run) and, started beside it, the bare Qt
// Widgets program bare_qt_widgets (bench/bare_widgets.cpp) on the same platform. After 60 s both
// are read from /proc (VmRSS; anonymous and file-backed parts beside it).
// Both run on an offscreen screen of the instrument's 800 x 600.
// Goal: the program's resident memory at most 1.4x the bare program's, after
// the program has settled.
// Options: --seconds S, --program PATH (another build of JX6105a), --detail
// (the largest mappings of both); --settled: 600 s instead of 60, recording a
// row every 10 s over the remote port as an operator's record interval does
// (--record-every S, 0 for none), the resident memory printed every minute and
// both figures judged, after 60 s and at the end (the program grows for some
// minutes after its start: caches, pages and lists that fill with use).
#include "bench/RemoteProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The memory lines of /proc/PID/status in kB (VmRSS, RssAnon, RssFile, ...).
std::map<std::string, long> Status(qint64 APid)
{
    std::map<std::string, long> R;
    QFile F(QStringLiteral("/proc/%1/status").arg(APid));
    if (!F.open(QIODevice::ReadOnly))
        return R;
    for (const QByteArray& L : F.readAll().split('\n')) {
        const qsizetype C = L.indexOf(':');
        if (C > 0 && L.endsWith(" kB"))
            R[L.left(C).toStdString()] = L.mid(C + 1).chopped(3).trimmed().toLong();
    }
    return R;
}

double Mb(long AKb) { return double(AKb) / 1024.0; }

// Resident kB of /proc/PID/smaps by mapped file ("[heap]", "[anon]" for the unnamed ones).
std::map<std::string, long> ByMapping(qint64 APid)
{
    std::map<std::string, long> R;
    QFile F(QStringLiteral("/proc/%1/smaps").arg(APid));
    if (!F.open(QIODevice::ReadOnly))
        return R;
    std::string Name;
    for (const QByteArray& L : F.readAll().split('\n')) {
        if (L.startsWith("Rss:")) {
            R[Name] += L.mid(4).chopped(3).trimmed().toLong();
        } else if (!L.isEmpty() && !L.contains(':')) {
        } else if (const QList<QByteArray> W = L.simplified().split(' '); W.size() >= 5 && W[0].contains('-')) {
            Name = W.size() >= 6 ? W[5].toStdString() : "[anon]";
        }
    }
    return R;
}

void PrintMappings(const char* AWho, qint64 APid)
{
    std::vector<std::pair<long, std::string>> V;
    for (const auto& [N, Kb] : ByMapping(APid))
        V.emplace_back(Kb, N);
    std::sort(V.rbegin(), V.rend());
    std::printf("%s, resident by mapping:\n", AWho);
    for (size_t i = 0; i < V.size() && i < 25; ++i)
        std::printf("  %8.1f MB  %s\n", Mb(V[i].first), V[i].second.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    int Seconds = 60;
    int RecordEvery = 0;
    QString Exe;
    bool Detail = false, Settled = false;
    for (int i = 1; i < argc; ++i) {
        Detail = Detail || !std::strcmp(argv[i], "--detail");
        if (!std::strcmp(argv[i], "--settled")) {
            Settled = true;
            Seconds = 600;
            RecordEvery = 10;
        }
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds"))
            Seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--record-every"))
            RecordEvery = std::max(0, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--program"))
            Exe = QString::fromLocal8Bit(argv[i + 1]);
    }
    const int QuitAfter = (Seconds + 120) * 1000;
    // The bare program starts first and runs while the program starts beside it.
    QTemporaryDir Tmp;
    for (const char* D : {"run", "home"})
        QDir().mkpath(Tmp.path() + "/" + D);
    // Both run on one offscreen screen of the instrument's size, 800 x 600 (the
    // platform's own default screen is 800 x 800, which the program, filling its
    // screen on a touch screen, would fill with a larger backing store than the
    // bare program's 800 x 600 window).
    const QString Screen = Tmp.path() + "/screen.json";
    {
        QFile J(Screen);
        if (!J.open(QIODevice::WriteOnly)) {
            std::printf("cannot write %s\n", qPrintable(Screen));
            return 1;
        }
        J.write(R"({"screens": [{"name": "instrument", "x": 0, "y": 0, "width": 800, "height": 600,)"
                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    const QString Platform = QStringLiteral("offscreen:configfile=") + Screen;
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert("QT_QPA_PLATFORM", Platform);
    E.insert("XDG_RUNTIME_DIR", Tmp.path() + "/run");
    E.insert("HOME", Tmp.path() + "/home");
    E.insert("JX_QUIT_AFTER_MS", QString::number(QuitAfter));
    QProcess Bare;
    Bare.setProcessEnvironment(E);
    Bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Bare.setStandardOutputFile(QProcess::nullDevice());
    Bare.start(QCoreApplication::applicationDirPath() + "/bare_qt_widgets", {});
    if (!Bare.waitForStarted(30000)) {
        std::printf("bare Qt Widgets program did not start\n");
        return 1;
    }
    jx::bench::TRemoteProgram Program;
    Program.Platform = Platform;
    std::string Error;
    if (!Program.Start(true, QuitAfter, Error, Exe)) {
        std::printf("program did not start: %s\n", Error.c_str());
        return 1;
    }
    // The host that records: a connection of its own, kept open.
    int Host = -1;
    if (RecordEvery > 0) {
        Host = jx::bench::ConnectLoopback(Program.Port, 20);
        if (Host < 0 || !jx::bench::AskLoopback(Host, "*IDN?\r\n")) {
            std::printf("memory: the recording host could not reach the program\n");
            return 1;
        }
        ::send(Host, "REN '5716'\r\n", 12, MSG_NOSIGNAL);
    }
    constexpr double cGoal = 1.4;
    struct TFigure {
        int Seconds = 0;
        std::map<std::string, long> P, B;
        long PeakP = 0;
    };
    std::vector<TFigure> Figures;
    // From the moment the program answers its remote port, both run for the given time.
    std::map<std::string, long> P;
    long PeakP = 0;
    int Records = 0;
    for (int s = 1; s <= Seconds; ++s) {
        QThread::sleep(1);
        if (Host >= 0 && s % RecordEvery == 0) {
            // Records the current values; "*IDN?" behind it waits until the line was taken.
            ::send(Host, "REC\r\n", 5, MSG_NOSIGNAL);
            if (jx::bench::AskLoopback(Host, "*IDN?\r\n", nullptr, 30000))
                ++Records;
        }
        P = Status(Program.Pid());
        PeakP = std::max(PeakP, P["VmRSS"]);
        if (Settled && s % 60 == 0 && s < Seconds) {
            std::printf("  after %3d s: program %.1f MB, bare program %.1f MB (%d rows recorded)\n", s, Mb(P["VmRSS"]),
                        Mb(Status(Bare.processId())["VmRSS"]), Records);
            std::fflush(stdout);
        }
        if (s == std::min(60, Seconds) || s == Seconds)
            Figures.push_back({s, P, Status(Bare.processId()), PeakP});
    }
    if (Host >= 0)
        ::close(Host);
    if (!Program.Running() || Bare.state() != QProcess::Running || Figures.empty() || Figures.back().P.empty()
        || Figures.back().B.empty()) {
        std::printf("memory: not measured (%s ended)\n", Program.Running() ? "bare program" : "program");
        return 1;
    }
    if (Detail) {
        PrintMappings("JX6105a", Program.Pid());
        PrintMappings("bare Qt Widgets program", Bare.processId());
    }
    for (TFigure& F : Figures) {
        const double Ratio = double(F.P["VmRSS"]) / double(F.B["VmRSS"]);
        std::printf("resident memory after %d s of JX6105a /SIM /6145 (%s, offscreen%s): %.1f MB (anonymous %.1f, "
                    "file %.1f; peak %.1f), bare Qt Widgets program beside it: %.1f MB (anonymous %.1f, file %.1f); "
                    "%.2fx (goal <= %.1fx%s)\n",
                    F.Seconds, Program.Live ? "high voltage on at 2 kV" : "high voltage off",
                    RecordEvery > 0 ? qPrintable(QStringLiteral(", a row recorded every %1 s, %2 rows by the end")
                                                     .arg(RecordEvery)
                                                     .arg(Records))
                                    : "",
                    Mb(F.P["VmRSS"]), Mb(F.P["RssAnon"]), Mb(F.P["RssFile"]), Mb(F.PeakP), Mb(F.B["VmRSS"]),
                    Mb(F.B["RssAnon"]), Mb(F.B["RssFile"]), Ratio, cGoal,
                    Settled && &F != &Figures.back() ? ", judged once settled"
                    : Ratio <= cGoal                 ? (Settled ? " settled: met" : ": met")
                                                     : (Settled ? " settled: MISSED" : ": MISSED"));
    }
    Bare.terminate();
    Bare.waitForFinished(5000);
    return 0;
}
