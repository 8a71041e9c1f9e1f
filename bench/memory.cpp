// Resident memory of the program as a user runs it: JX6105a /SIM /6145 (as
// "make run" starts it, offscreen, its 2 kV test on so that the simulation,
// the cycle and the live views run) and, started beside it, the bare Qt
// Widgets program bare_qt_widgets (bench/bare_widgets.cpp) on the same platform. After 60 s both
// are read from /proc (VmRSS; anonymous and file-backed parts beside it).
// Both run on an offscreen screen of the instrument's 800 x 600.
// Goal: the program's resident memory at most 1.4x the bare program's.
// Options: --seconds S, --program PATH (another build of JX6105a), --detail
// (the largest mappings of both).
#include "bench/RemoteProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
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
    QString Exe;
    bool Detail = false;
    for (int i = 1; i < argc; ++i)
        Detail = Detail || !std::strcmp(argv[i], "--detail");
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds"))
            Seconds = std::max(1, std::atoi(argv[i + 1]));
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
    // From the moment the program answers its remote port, both run for the given time.
    std::map<std::string, long> P, B;
    long PeakP = 0;
    for (int s = 0; s < Seconds; ++s) {
        QThread::sleep(1);
        P = Status(Program.Pid());
        PeakP = std::max(PeakP, P["VmRSS"]);
    }
    B = Status(Bare.processId());
    if (!Program.Running() || Bare.state() != QProcess::Running || P.empty() || B.empty()) {
        std::printf("memory: not measured (%s ended)\n", Program.Running() ? "bare program" : "program");
        return 1;
    }
    if (Detail) {
        PrintMappings("JX6105a", Program.Pid());
        PrintMappings("bare Qt Widgets program", Bare.processId());
    }
    constexpr double cGoal = 1.4;
    const double Ratio = double(P["VmRSS"]) / double(B["VmRSS"]);
    std::printf("resident memory after %d s of JX6105a /SIM /6145 (%s, offscreen): %.1f MB (anonymous %.1f, "
                "file %.1f; peak %.1f), bare Qt Widgets program beside it: %.1f MB (anonymous %.1f, file %.1f); "
                "%.2fx (goal <= %.1fx: %s)\n",
                Seconds, Program.Live ? "high voltage on at 2 kV" : "high voltage off", Mb(P["VmRSS"]),
                Mb(P["RssAnon"]), Mb(P["RssFile"]), Mb(PeakP), Mb(B["VmRSS"]), Mb(B["RssAnon"]), Mb(B["RssFile"]),
                Ratio, cGoal, Ratio <= cGoal ? "met" : "MISSED");
    Bare.terminate();
    Bare.waitForFinished(5000);
    return 0;
}
