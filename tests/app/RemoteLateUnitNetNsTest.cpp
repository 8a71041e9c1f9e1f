// The remote port while the LAN unit answers late (the emulator inside network
// namespaces answers every query 2 s late): the program's status poll times
// out and it tries to identify the unit again and again, but a host on the
// remote port is answered line by line in time. A setting for the unit is
// accepted or refused at once, the high voltage stays off while the link is
// broken (refused with DDR 1), and the query lines that follow are answered
// while the program is still waiting for the unit. The document commands are
// answered in time as well (a query after a setting with the setting's
// value), and the main thread never waits for the unit: it serves its events
// while the program tries to identify the unit again.
#include "instrument/ETHDevice.h"
#include "remote/JXRemote.h"
#include "tests/app/AppFixture.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"
#include "tests/support/LanUnitSession.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/NetNsPair.h"
#include "tests/support/UnitEmulator.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace jx::apptest;
using namespace jx::testsupport;

namespace {

using TSteady = std::chrono::steady_clock;

class RemoteLateUnitNetNs : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        JX_CREATE_NETNS_OR_SKIP(Ns);
    }
    void TearDown() override
    {
        if (Program)
            TNetNsPair::RunHere(Ns.PcNs, [&] { Program.reset(); });
        TAppFixture::TearDown();
    }
    // The main thread's life while a host thread works: events served, the
    // program's clock running with real time, until ADone holds.
    bool LiveUntil(const std::function<bool()>& ADone, int AMs)
    {
        auto last = TSteady::now();
        const auto end = last + std::chrono::milliseconds(AMs);
        while (!ADone() && TSteady::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = TSteady::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            if (ms > 0) {
                Clock.Advance(uint32_t(ms));
                last += std::chrono::milliseconds(ms);
            }
        }
        return ADone();
    }
    TNetNsPair Ns;
    TLanUnitSession Session{Clock, [] { Pump(); }};
};

// One line of the host and how long its answer took.
struct TLine {
    std::string Sent, Answer;
    double Ms = -1; // -1: no answer
};

// Reads one CR LF line from AFd within ATimeoutMs (no event loop: a host thread).
bool ReadLineRaw(int AFd, std::string& APending, std::string& ALine, int ATimeoutMs)
{
    const auto end = TSteady::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
        const size_t at = APending.find("\r\n");
        if (at != std::string::npos) {
            ALine = APending.substr(0, at);
            APending.erase(0, at + 2);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TSteady::now()).count();
        if (left <= 0)
            return false;
        pollfd p{AFd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[1024];
        const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        APending.append(buf, size_t(n));
    }
}

} // namespace

TEST_F(RemoteLateUnitNetNs, EveryLineIsAnsweredInTimeWhileTheUnitAnswersLate)
{
    TUnitCircuit circuit;
    circuit.Cn = 1.2345e-10;
    circuit.Cx = 1e-9;
    circuit.TanDelta = 0.002;
    auto emu = TLanUnitSession::StartUnit(Ns, circuit);
    ASSERT_TRUE(emu);
    std::vector<TLine> lines;
    const bool ran = TNetNsPair::RunHere(Ns.PcNs, [&] {
        Start({"/6145"});
        ASSERT_TRUE(Program && Program->FWGlobal());
        auto* dev = dynamic_cast<jx::instrument::TETHDevice*>(FW().Device());
        ASSERT_TRUE(Session.Handshake(dev));
        ASSERT_FALSE(FW().Sim().Simulation());
        jx::remote::test::TRemoteTestClient host;
        ASSERT_TRUE(ConnectRemoteHost(*Program, host));
        // Every setting answers a line of its own (its "Done" or its error).
        ASSERT_EQ(host.Ask("DBG:RPER ON"), "\"RePlyERror\" Done");
        host.Ask("DDR?");

        // From now on every answer of the unit comes 2 s late: the status poll
        // of the cycle times out and the program takes the link as broken.
        TUnitFaults late;
        late.ReplyDelayMs = 2000;
        emu->SetFaults(late);
        ASSERT_TRUE(LiveUntil([&] { return dev->IsLinkBroken(); }, 20000)) << "the late answers were not noticed";

        // The host: remote control taken again, a set-point, the switch-on
        // (refused while the link is broken), then for 6 s further settings
        // that reach the unit and the high voltage's state, and at the end the
        // device-error register.
        std::vector<std::string> script = {"REN '5716'", "ACS:REFV 2000", "HV ON"};
        for (int i = 0; i < 60; ++i)
            script.push_back(i % 3 == 0 ? "ACS:FRQ 50" : i % 3 == 1 ? "CONN USTA" : "HV?");
        // The document commands: settings, each followed by its query, and the other queries.
        for (int i = 0; i < 4; ++i) {
            const std::string t = std::to_string(20 + i) + ".5";
            for (const std::string& s : {"INSUL:TEMP " + t, std::string("INSUL:TEMP?"), "AMB:TEMP " + t,
                                         std::string("AMB:TEMP?"), "AMB:HUM " + std::to_string(40 + i),
                                         std::string("AMB:HUM?"), std::string("FILE?"), std::string("INSUL:CORR?"),
                                         std::string("INSUL:TYPE?")})
                script.push_back(s);
        }
        // A query after a setting for the unit answers the setting's value.
        for (const char* s : {"ACS:FRQ 55", "ACS:FRQ?", "ACS:REFV 1500", "ACS:REFV?", "CONN USTB", "CONN?"})
            script.push_back(s);
        script.push_back("DDR?");
        // The main thread's probe: the longest time between two ticks of a 10 ms timer.
        QTimer probe;
        probe.setInterval(10);
        auto lastTick = TSteady::now();
        double longestGapMs = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = TSteady::now();
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
            lastTick = now;
        });
        std::atomic<bool> done{false};
        lastTick = TSteady::now();
        probe.start();
        std::thread hostThread = TNetNsPair::StartIn(Ns.PcNs, [&] {
            std::string pending = host.Pending.toStdString();
            for (const std::string& s : script) {
                TLine l;
                l.Sent = s;
                const auto t0 = TSteady::now();
                const std::string out = s + "\r\n";
                if (::send(host.Fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
                    break;
                // The host's own time-out, as a host on the port has it.
                if (ReadLineRaw(host.Fd, pending, l.Answer, 4000))
                    l.Ms = std::chrono::duration<double, std::milli>(TSteady::now() - t0).count();
                lines.push_back(l);
                if (l.Ms < 0)
                    break;
                if (s == "HV?")
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            done = true;
        });
        LiveUntil([&] { return done.load(); }, 60000);
        probe.stop();
        hostThread.join();
        std::printf("main thread: longest gap %.1f ms\n", longestGapMs);
        // The unit's late answers (2 s) and the identification's 1 s never stop the main thread.
        EXPECT_LT(longestGapMs, 500) << "the main thread waited for the unit";
        FW().SetHVOff();
        dev->StopMeasurement();
    });
    ASSERT_TRUE(ran);
    emu->Stop();

    ASSERT_FALSE(lines.empty());
    std::vector<double> ms;
    int above250 = 0;
    // No line waits for the unit: the server answers each within 250 ms (its
    // own waits end after 100 ms), and a wait of a second is plain blocking.
    for (const TLine& l : lines) {
        EXPECT_GE(l.Ms, 0) << "no answer to \"" << l.Sent << "\" within the host's 4 s";
        EXPECT_LE(l.Ms, 1000) << "\"" << l.Sent << "\" waited " << l.Ms << " ms for its answer";
        ms.push_back(l.Ms);
        above250 += l.Ms > 250 ? 1 : 0;
    }
    ASSERT_EQ(lines.size(), 106u);
    std::sort(ms.begin(), ms.end());
    std::printf("%zu lines: median %.1f ms, max %.1f ms, %d above 250 ms\n", ms.size(), ms[ms.size() / 2], ms.back(),
                above250);
    EXPECT_EQ(above250, 0) << "lines answered later than 250 ms";
    // The setting was taken, the switch-on refused (not now: the link is broken).
    EXPECT_EQ(lines[0].Answer, "\"REN\" Done");
    EXPECT_EQ(lines[1].Answer, "\"REFVoltage\" Done");
    EXPECT_EQ(lines[2].Answer, "Invalid Exec ");
    for (size_t i = 3; i < 63; ++i) {
        const std::string& s = lines[i].Sent;
        EXPECT_EQ(lines[i].Answer, s == "HV?"           ? "OFF"
                                   : s == "CONN USTA" ? "\"CONNection\" Done"
                                                      : "\"FReQuency\" Done")
            << "line " << i << ": " << s;
    }
    EXPECT_EQ(lines[99].Answer, "\"FReQuency\" Done");
    EXPECT_EQ(std::stod(lines[100].Answer), 55);
    EXPECT_EQ(lines[101].Answer, "\"REFVoltage\" Done");
    EXPECT_EQ(std::stod(lines[102].Answer), 1500);
    EXPECT_EQ(lines[103].Answer, "\"CONNection\" Done");
    EXPECT_EQ(lines[104].Answer, "USTB");
    for (size_t i = 63; i < 99; ++i) {
        const std::string& s = lines[i].Sent;
        if (s.find('?') == std::string::npos)
            EXPECT_NE(lines[i].Answer.find("Done"), std::string::npos) << "line " << i << ": " << s << " " << lines[i].Answer;
        else if (s != "FILE?" && s != "INSUL:CORR?" && s != "INSUL:TYPE?") {
            // The query after a setting answers the setting's value.
            const std::string& set = lines[i - 1].Sent;
            EXPECT_EQ(std::stod(lines[i].Answer), std::stod(set.substr(set.find(' ') + 1))) << "line " << i << ": " << s;
        }
    }
    EXPECT_EQ(lines.back().Answer, "1");
}
