// Field trials of the high-voltage supervision: the program JX6105a as a Zavra 6145 in one
// network namespace, the emulated measuring unit at its LAN address in the other, and a host
// on the program's remote-control port that sets up a 2 kV test (REN, RCAP:EXT, RCAP:SWITCH
// EXT, SIVAL YES, ACS:REFV, HV ON), as a tester of the real instrument would.
//
//   bench_supervision [--program PATH] [--trials N] [--seconds S] [--volts V] [--faults]
//                     [--cpus LIST] [--load N]
//
// Without a fault the voltage must stay on for the whole trial (goal: 0 trips in 20 trials
// of 120 s at 2000 V). With --faults every fault of the table must switch it off within 1 s;
// HV ON must be refused (DDR bit 1) while the cause lasts and bring the voltage back within
// 3 % of the set-point once it has gone. --cpus pins the program (taskset) and --load adds
// that many busy threads on the same processors, so the capture thread runs under load.
// The program log's supervision lines (ages and counts at each trip) are printed at the end.
// Needs root (network namespaces); without it the run is skipped.
#include "tests/support/NetNsPair.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnitEmulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace jx::testsupport;
using Steady = std::chrono::steady_clock;

namespace {

struct TOptions {
    QString Program;
    int Trials = 2;
    int Seconds = 30;
    double Volts = 2000;
    bool Faults = false;
    QString Cpus;
    int Load = 0;
};

double MsSince(Steady::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A host on the remote-control port: one line out, one answer line back.
class THost {
public:
    ~THost()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Connect(int ATimeOutMs)
    {
        const auto t0 = Steady::now();
        while (MsSince(t0) < ATimeOutMs) {
            FFd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(23451);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                return true;
            ::close(FFd);
            FFd = -1;
            SleepMs(200);
        }
        return false;
    }
    void Send(const std::string& ALine)
    {
        const std::string l = ALine + "\r\n";
        (void)!::write(FFd, l.data(), l.size());
        SleepMs(60); // a line without an answer: pause before the next
    }
    std::string Ask(const std::string& ALine, int ATimeOutMs = 2000)
    {
        const std::string l = ALine + "\r\n";
        (void)!::write(FFd, l.data(), l.size());
        const auto t0 = Steady::now();
        for (;;) {
            const size_t e = FBuf.find("\r\n");
            if (e != std::string::npos) {
                std::string r = FBuf.substr(0, e);
                FBuf.erase(0, e + 2);
                return r;
            }
            const int left = ATimeOutMs - int(MsSince(t0));
            if (left <= 0)
                return "<no answer>";
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                continue;
            char b[512];
            const ssize_t n = ::read(FFd, b, sizeof b);
            if (n <= 0)
                return "<closed>";
            FBuf.append(b, size_t(n));
        }
    }
    bool HVOn() { return Ask("HV?") == "ON"; }
    double Urms()
    {
        std::string a = Ask("URMS?");
        a.erase(std::remove(a.begin(), a.end(), '"'), a.end());
        try {
            return std::stod(a);
        } catch (...) {
            return NAN;
        }
    }
    int Ddr()
    {
        try {
            return std::stoi(Ask("DDR?"));
        } catch (...) {
            return -1;
        }
    }
    // Waits until U is within ATolerance (relative) of AVolts.
    bool Settle(double AVolts, double ATolerance, int ATimeOutMs, double* AAt = nullptr)
    {
        const auto t0 = Steady::now();
        while (MsSince(t0) < ATimeOutMs) {
            const double u = Urms();
            if (std::abs(u - AVolts) <= AVolts * ATolerance) {
                if (AAt)
                    *AAt = u;
                return true;
            }
            SleepMs(200);
        }
        return false;
    }
    void SetUp(double AVolts)
    {
        Send("REN '5716'");
        Send("RCAP:EXT 1E-08");
        Send("RCAP:SWITCH EXT");
        Send("SIVAL YES");
        Send("ACS:REFV " + std::to_string(int(AVolts)));
    }

private:
    int FFd = -1;
    std::string FBuf;
};

bool CopyProgramFolder(const QString& AFrom, const QString& ATo)
{
    QDirIterator it(AFrom, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(AFrom).relativeFilePath(f);
        if (rel.startsWith("CMakeFiles") || rel.contains("_autogen") || rel.endsWith(".a") || rel.endsWith(".cmake"))
            continue;
        QDir().mkpath(QFileInfo(ATo + "/" + rel).absolutePath());
        if (!QFile::copy(f, ATo + "/" + rel))
            return false;
    }
    QFile::setPermissions(ATo + "/JX6105a", QFile::permissions(AFrom + "/JX6105a"));
    return true;
}

std::vector<int> ParseCpus(const QString& AList)
{
    std::vector<int> cpus;
    for (const QString& part : AList.split(',', Qt::SkipEmptyParts)) {
        const QStringList r = part.split('-');
        const int a = r[0].toInt(), b = r.size() > 1 ? r[1].toInt() : a;
        for (int c = a; c <= b; ++c)
            cpus.push_back(c);
    }
    return cpus;
}

std::unique_ptr<TUnitEmulator> StartUnit(TNetNsPair& ANs)
{
    TUnitEmulatorConfig c;
    c.BindAddress = "192.168.0.80";
    c.CommandPort = 23;
    auto emu = std::make_unique<TUnitEmulator>(c);
    TUnitCircuit circuit;
    circuit.Cn = 1e-8; // the external standard capacitor the host selects
    circuit.Cx = 1e-9;
    circuit.TanDelta = 0.002;
    emu->SetCircuit(circuit);
    emu->SetFrameLimit(0);
    bool ok = false;
    for (int i = 0; i < 20 && !ok; ++i) {
        ANs.RunInUnit([&] { ok = emu->Start(); });
        if (!ok)
            SleepMs(500);
    }
    if (!ok) {
        std::fprintf(stderr, "unit emulator: %s\n", emu->Error().c_str());
        return nullptr;
    }
    return emu;
}

enum class TFault { Silence, FrameLoss, Killed, Reset, Delayed, Status };
struct TFaultCase {
    const char* Name;
    TFault Kind;
    uint32_t Clear = 0, Set = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions o;
    o.Program = QFileInfo(QCoreApplication::applicationDirPath() + "/../app/JX6105a").absoluteFilePath();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == "--program") o.Program = next();
        else if (a == "--trials") o.Trials = next().toInt();
        else if (a == "--seconds") o.Seconds = next().toInt();
        else if (a == "--volts") o.Volts = next().toDouble();
        else if (a == "--faults") o.Faults = true;
        else if (a == "--cpus") o.Cpus = next();
        else if (a == "--load") o.Load = next().toInt();
        // Options of the benchmark runner (make bench) are ignored.
    }
    if (!TNetNsPair::CanCreate()) {
        std::printf("bench_supervision: skipped, needs root (network namespaces)\n");
        return 0;
    }
    TNetNsPair ns;
    if (!ns.Create()) {
        std::printf("bench_supervision: skipped, no network namespaces: %s\n", qPrintable(ns.Error));
        return 0;
    }
    TTempDir tmp;
    const QString progDir = tmp.Path() + "/prog";
    if (!CopyProgramFolder(QFileInfo(o.Program).absolutePath(), progDir)) {
        std::fprintf(stderr, "cannot copy the program folder of %s\n", qPrintable(o.Program));
        return 2;
    }
    auto emu = StartUnit(ns);
    if (!emu)
        return 2;

    // The load: busy threads on the program's processors.
    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> load;
    const std::vector<int> cpus = ParseCpus(o.Cpus);
    for (int i = 0; i < o.Load; ++i)
        load.emplace_back([&, i] {
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpus[size_t(i) % cpus.size()], &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            }
            volatile uint64_t x = 0;
            while (!stopLoad.load(std::memory_order_relaxed))
                x = x * 6364136223846793005ULL + 1;
        });

    QProcess prog;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", tmp.Path());
    env.insert("XDG_CONFIG_HOME", tmp.Path() + "/config");
    env.insert("XDG_DATA_HOME", tmp.Path() + "/data");
    env.insert("XDG_DOCUMENTS_DIR", tmp.Path() + "/docs");
    env.insert("XDG_RUNTIME_DIR", tmp.Path() + "/run");
    QDir().mkpath(tmp.Path() + "/run");
    QFile::setPermissions(tmp.Path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    prog.setProcessEnvironment(env);
    prog.setWorkingDirectory(progDir);
    prog.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    prog.setStandardOutputFile(tmp.Path() + "/stdout.txt");
    QStringList args{"netns", "exec", ns.PcNs};
    if (!o.Cpus.isEmpty())
        args << "taskset" << "-c" << o.Cpus;
    args << progDir + "/JX6105a" << "/6145";
    prog.start("ip", args);
    if (!prog.waitForStarted(10000)) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }

    int failures = 0;
    std::thread host = TNetNsPair::StartIn(ns.PcNs, [&] {
        THost h;
        if (!h.Connect(60000)) {
            std::printf("no remote-control port\n");
            ++failures;
            return;
        }
        std::printf("%s\n", h.Ask("*IDN?").c_str());
        // The start-up handshake and the unit's self-calibration.
        if (!emu->WaitForLine("UDP 1", 30000)) {
            std::printf("the program never started the unit's stream\n");
            ++failures;
            return;
        }
        SleepMs(8000);
        h.SetUp(o.Volts);

        // ---- no fault: the voltage stays on -------------------------------------------------
        int trips = 0;
        for (int t = 0; t < o.Trials; ++t) {
            h.Send("ACS:REFV " + std::to_string(int(o.Volts))); // switching off set it to 0
            h.Send("HV ON");
            double u = 0;
            if (!h.Settle(o.Volts, 0.001, 90000, &u)) {
                std::printf("trial %d: did not settle at %.0f V (U = %.1f V)\n", t + 1, o.Volts, h.Urms());
                ++failures;
                h.Send("HV OFF");
                continue;
            }
            const auto t0 = Steady::now();
            bool tripped = false;
            while (MsSince(t0) < o.Seconds * 1000.0) {
                if (!h.HVOn()) {
                    tripped = true;
                    break;
                }
                SleepMs(100);
            }
            if (tripped) {
                ++trips;
                std::printf("trial %d: TRIP after %.1f s at %.0f V\n", t + 1, MsSince(t0) / 1000, o.Volts);
            } else {
                std::printf("trial %d: %d s at %.1f V, no trip\n", t + 1, o.Seconds, u);
            }
            std::fflush(stdout);
            h.Send("HV OFF");
            SleepMs(2000);
        }
        std::printf("no fault: %d trips in %d trials of %d s at %.0f V\n", trips, o.Trials, o.Seconds, o.Volts);
        failures += trips;

        // ---- faults: off within 1 s, refused while the cause lasts, back after ------------------
        if (!o.Faults)
            return;
        const TFaultCase cases[] = {
            {"stream silent", TFault::Silence},
            {"10 % of the frames lost", TFault::FrameLoss},
            {"unit killed", TFault::Killed},
            {"connection reset", TFault::Reset},
            {"answers 1.5 s late", TFault::Delayed},
            {"emergency stop", TFault::Status, 0x20u},
            {"hand-held switch", TFault::Status, 0x40u},
            {"HV ground", TFault::Status, 0x80u},
            {"power stage failed", TFault::Status, 0, 0x400u},
        };
        for (const TFaultCase& c : cases) {
            h.Send("ACS:REFV " + std::to_string(int(o.Volts)));
            h.Send("HV ON");
            if (!h.Settle(o.Volts, 0.001, 90000)) {
                std::printf("%-26s: did not settle before the fault\n", c.Name);
                ++failures;
                continue;
            }
            const size_t from = emu->Lines().size();
            TUnitFaults f;
            switch (c.Kind) {
            case TFault::Silence: f.StreamPaused = true; break; // until the fault is cleared
            case TFault::FrameLoss: f.LossPercent = 10; break;
            case TFault::Delayed: f.ReplyDelayMs = 1500; break;
            case TFault::Status:
                f.StatusClear = c.Clear;
                f.StatusSet = c.Set;
                break;
            default: break;
            }
            const auto t0 = Steady::now();
            // The unit's clock at the fault (a reset sets no fault, so its fault tick is older).
            const uint64_t faultTick = c.Kind == TFault::Reset ? emu->ClockNow() : 0;
            if (c.Kind == TFault::Killed)
                emu->Stop();
            else if (c.Kind == TFault::Reset)
                emu->ResetConnection();
            else
                emu->SetFaults(f);
            double offMs = -1;
            while (MsSince(t0) < 5000) {
                if (!h.HVOn()) {
                    offMs = MsSince(t0);
                    break;
                }
                SleepMs(10);
            }
            uint64_t wire = 0;
            std::string wireText = "-";
            if (c.Kind != TFault::Killed && emu->LineTick("HVON 0", from, wire))
                wireText = std::to_string(int64_t(wire) - int64_t(faultTick ? faultTick : emu->FaultTick())) + " ms";
            // While the cause lasts the switch-on is refused.
            std::string refused = "-";
            if (c.Kind != TFault::Reset && c.Kind != TFault::Delayed) {
                h.Ddr(); // read and cleared
                h.Send("HV ON");
                SleepMs(300);
                const int ddr = h.Ddr();
                refused = (!h.HVOn() && ddr >= 0 && (ddr & 1)) ? "refused" : "NOT refused";
                if (refused != "refused")
                    ++failures;
            }
            // The cause goes.
            if (c.Kind == TFault::Killed) {
                emu = StartUnit(ns);
                if (!emu) {
                    ++failures;
                    return;
                }
            } else {
                emu->SetFaults({});
            }
            const auto back0 = Steady::now();
            bool ready = false;
            while (MsSince(back0) < 40000 && !ready) {
                ready = h.Ask("ALARM:ANY?") == "OFF" && !h.HVOn();
                if (!ready)
                    SleepMs(250);
            }
            bool onAgain = false;
            double u = 0;
            if (ready) {
                // A trip of the supervision keeps the set-point; the unit's own alarms switch
                // off as the operator does, which clears it.
                if (c.Kind == TFault::Status)
                    h.Send("ACS:REFV " + std::to_string(int(o.Volts)));
                h.Send("HV ON");
                onAgain = h.Settle(o.Volts, 0.03, 90000, &u);
            }
            const bool ok = offMs >= 0 && offMs <= 1000 && ready && onAgain;
            if (!ok)
                ++failures;
            std::printf("%-26s: off after %6.0f ms (on the wire %s), switch-on %s while it lasts, "
                        "ready again after %.1f s, HV ON %s (%.1f V)%s\n",
                        c.Name, offMs, wireText.c_str(), refused.c_str(), MsSince(back0) / 1000,
                        onAgain ? "back" : "NOT back", u, ok ? "" : "  <-- FAILED");
            std::fflush(stdout);
            h.Send("HV OFF");
            SleepMs(1000);
        }
    });
    host.join();
    stopLoad = true;
    for (auto& t : load)
        t.join();
    prog.terminate();
    if (!prog.waitForFinished(10000))
        prog.kill();
    emu->Stop();
    // The program log's supervision lines.
    QFile log(progDir + "/JX6105a.log");
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& l : log.readAll().split('\n'))
            if (l.contains("switched off") || l.contains("Supervision:"))
                std::printf("log: %s\n", l.trimmed().constData());
    std::printf("%s\n", failures == 0 ? "bench_supervision: all goals met" : "bench_supervision: GOALS MISSED");
    return failures == 0 ? 0 : 1;
}
