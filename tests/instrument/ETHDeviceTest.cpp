// The LAN measuring unit against the emulator on 127.0.0.1: identification
// and start, setter commands, the status poll, held overloads, frame
// assembly from a capture file and the stream watchdog.
#include "bus/NetWorkTools.h"
#include "instrument/ETHDevice.h"
#include "platform/Clock.h"
#include "tests/bus/PacketBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnitEmulator.h"
#include "tests/support/ManualClock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <pcap/pcap.h>
#include <vector>

using namespace jx::instrument;
using namespace jx::testsupport;
using jx::platform::TManualClock;

namespace {

// Records what the device reports to the data module.
struct TNotifyLog {
    std::mutex Lock;
    std::vector<std::pair<uint32_t, intptr_t>> Msgs;
    void Attach(TETHDevice& ADev)
    {
        ADev.OnFWNotify = [this](jx::platform::TMessage& M) {
            std::lock_guard<std::mutex> l(Lock);
            Msgs.emplace_back(M.Msg, M.WParam);
        };
    }
    int Count(uint32_t AMsg, intptr_t AReason = -1)
    {
        std::lock_guard<std::mutex> l(Lock);
        int n = 0;
        for (const auto& m : Msgs)
            n += m.first == AMsg && (AReason < 0 || m.second == AReason);
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(Lock);
        Msgs.clear();
    }
};

class ETHDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!jx::bus::PingHost("127.0.0.1", 2000))
            GTEST_SKIP() << "no ICMP echo allowed here (the device opens with a ping check)";
        // The few frames of a started stream go to a port of our own.
        Sink = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ASSERT_EQ(::bind(Sink, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ::getsockname(Sink, reinterpret_cast<sockaddr*>(&sa), &len);
        Emu.SetStreamPort(ntohs(sa.sin_port));
        Emu.SetFrameLimit(3);
        ASSERT_TRUE(Emu.Start()) << Emu.Error();
        Dev.Timer()->stop(); // the tests drive the device timer themselves
        Dev.SetIPHostAddress("127.0.0.1");
        Dev.LanDevice()->SetPort(Emu.CommandPort());
        Log.Attach(Dev);
        Dev.Open();
        ASSERT_TRUE(Dev.LanDevice()->Present());
    }
    // Serves events until the identification's outcome was taken (it comes
    // to the device timer's thread, this one); False when it never came.
    bool AwaitIdentification(int AMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        while (Dev.Identifying() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Dev.Identifying();
    }
    // Lines the emulator got since AFrom, once every earlier line is in
    // (the identification query is answered after them).
    std::vector<std::string> LinesSince(size_t AFrom)
    {
        QByteArray a;
        Dev.Channel()->Query("*IDN?", a);
        std::vector<std::string> l = Emu.Lines();
        l.erase(l.begin(), l.begin() + std::ptrdiff_t(std::min(AFrom, l.size())));
        if (!l.empty() && l.back() == "*IDN?")
            l.pop_back();
        return l;
    }

    void TearDown() override
    {
        if (Sink >= 0)
            ::close(Sink);
    }

    int Sink = -1;
    TManualClock Clock{100000};
    jx::platform::TClockOverride ClockOverride{Clock};
    TUnitEmulator Emu;
    TETHDevice Dev;
    TNotifyLog Log;
};

} // namespace

TEST_F(ETHDeviceTest, HandshakeIdentifiesAndStartsTheUnit)
{
    Dev.OnTimer(); // the first tick only remembers its time
    EXPECT_EQ(Dev.StartupState(), 0);
    Clock.Advance(5000);
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 0); // not more than 5 s yet
    EXPECT_EQ(Emu.Lines().size(), 0u);
    Clock.Advance(1);
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 0); // the identification runs; its outcome moves the start-up on
    ASSERT_TRUE(AwaitIdentification());
    EXPECT_EQ(Dev.StartupState(), 2);
    EXPECT_EQ(Dev.DeviceId().toStdString(), TUnitEmulatorConfig().IdnText);
    EXPECT_TRUE(Emu.WaitForLine("UDP 1", 5000));
    EXPECT_EQ(Dev.Timer()->interval(), 500);
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 4);
    EXPECT_TRUE(Dev.IsConnected());
    EXPECT_EQ(Dev.Timer()->interval(), 4000);
    // No block within the self-calibration time: the timer ends the start-up.
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 0);
    EXPECT_TRUE(Dev.CalibrationDone());
    Dev.StopMeasurement();
    EXPECT_TRUE(Emu.WaitForLine("UDP 0", 5000));
}

TEST_F(ETHDeviceTest, ForeignIdentificationLeavesTheUnitStopped)
{
    TUnitFaults f;
    f.Answers["*IDN?"] = "Other Maker,Model 1";
    Emu.SetFaults(f);
    Dev.OnTimer();
    Clock.Advance(6000);
    Dev.OnTimer();
    ASSERT_TRUE(AwaitIdentification());
    EXPECT_EQ(Dev.StartupState(), 0);
    EXPECT_TRUE(Dev.CalibrationDone());
    EXPECT_FALSE(Dev.IsConnected());
    const std::vector<std::string> l = Emu.Lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), "UDP 1"), 0);
}

// A unit that answers late from the very start: the identification waits for
// it away from the device timer's thread, which goes on serving its events
// (the program's pages and remote commands), and the start-up still ends with
// the unit identified. One identification at a time: the ticks while it runs
// ask nothing more.
TEST_F(ETHDeviceTest, StartupIdentificationOfALateUnitKeepsTheTimerThreadServing)
{
    TUnitFaults late;
    late.ReplyDelayMs = 800; // within the answer's time-out of 1 s
    Emu.SetFaults(late);
    Dev.OnTimer();
    Clock.Advance(5001);
    // From here the device timer ticks in the event loop, as in the program.
    Dev.Timer()->setInterval(50);
    Dev.Timer()->start();
    QTimer probe;
    probe.setInterval(10);
    auto lastTick = std::chrono::steady_clock::now();
    double longestGapMs = 0;
    int ticks = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
        ++ticks;
    });
    probe.start();
    lastTick = std::chrono::steady_clock::now();
    bool started = false;
    int ticksAtOutcome = -1;
    const auto end = lastTick + std::chrono::seconds(10);
    // Until the outcome was taken and the probe ticked twice after it.
    while ((ticksAtOutcome < 0 || ticks < ticksAtOutcome + 2) && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        started = started || Dev.Identifying();
        if (ticksAtOutcome < 0 && (Dev.StartupState() != 0 || Dev.CalibrationDone())) {
            Dev.Timer()->stop(); // the next tick is the test's
            ticksAtOutcome = ticks;
        }
    }
    probe.stop();
    Dev.Timer()->stop();
    std::printf("main thread: longest gap %.1f ms\n", longestGapMs);
    EXPECT_TRUE(started);
    EXPECT_LT(longestGapMs, 400) << "the timer's thread waited for the unit";
    ASSERT_EQ(Dev.StartupState(), 2) << "the late unit was not identified";
    EXPECT_EQ(Dev.DeviceId().toStdString(), TUnitEmulatorConfig().IdnText);
    const std::vector<std::string> l = Emu.Lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), "*IDN?"), 1);
    EXPECT_TRUE(Emu.WaitForLine("UDP 1", 5000));
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 4);
    EXPECT_TRUE(Dev.IsConnected());
    Dev.OnTimer();
    EXPECT_EQ(Dev.StartupState(), 0);
    EXPECT_TRUE(Dev.CalibrationDone());
    Dev.StopMeasurement();
}

// The program lets the unit go while the identification still waits for it:
// its outcome starts no stream and moves the start-up on no more.
TEST_F(ETHDeviceTest, IdentificationEndingAfterCloseStartsNothing)
{
    TUnitFaults late;
    late.ReplyDelayMs = 500;
    Emu.SetFaults(late);
    Dev.OnTimer();
    Clock.Advance(5001);
    Dev.OnTimer();
    Dev.Timer()->stop();
    ASSERT_TRUE(Dev.Identifying());
    ASSERT_TRUE(Emu.WaitForLine("*IDN?", 5000)); // the query is out; its answer comes late
    Dev.Close();
    ASSERT_TRUE(AwaitIdentification());
    EXPECT_EQ(Dev.StartupState(), 0);
    EXPECT_FALSE(Dev.PCap()->IsOpen());
    const std::vector<std::string> l = Emu.Lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), "UDP 1"), 0);
}

TEST_F(ETHDeviceTest, SettersReachTheUnit)
{
    using namespace jx::signal;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> lines;
        int reason; // notification expected (-1 none)
    } cases[] = {
        {"operating mode", [&] { Dev.SetOpMode(opCalAC); }, {"OPM 4"}, -1},
        {"reference range", [&] { Dev.SetRangeREF(3); }, {"MRANGE 1, 3, 0"}, 1},
        {"same range again", [&] { Dev.SetRangeREF(3); }, {"MRANGE 1, 3, 0"}, -1},
        {"test gain", [&] { Dev.SetGainDUT(gnGain5); }, {"GAIN 2, 2"}, 1},
        {"mains gain, unchanged", [&] { Dev.SetGainLINE(gnGain1); }, {"GAIN 3, 0"}, -1},
        {"amplifier gain", [&] { Dev.SetGainPA(gnGain10); }, {"GAIN 4, 3"}, 1},
        {"instrument type", [&] { Dev.SetInstrumentType(it6105a); }, {"INST 4"}, -1},
        {"amplitude", [&] { Dev.SetDACAmplitude(0x1234); }, {"ACS 55.00, 1234"}, 2},
        {"same amplitude", [&] { Dev.SetDACAmplitude(0x1234); }, {}, -1},
        {"frequency", [&] { Dev.SetDACFrequency(50.0); }, {"ACS 50.00, 1234"}, 2},
        {"voltage 1.00 V", [&] { Dev.SetDACVoltageEff(1.0); }, {"ACS 50.00, 4868"}, 2},
        {"negative voltage: source off", [&] { Dev.SetDACVoltageEff(-1.0); }, {"ACS 50.00, 0"}, 2},
        {"reference capacitor intern", [&] { Dev.SetCapSwitch(capIntern); }, {"RCAP 0"}, 3},
        {"current booster", [&] { Dev.SetCapSwitch(capCurrentBooster); }, {"RCAP 1"}, 3},
        {"same capacitor", [&] { Dev.SetCapSwitch(capCurrentBooster); }, {}, -1},
        {"none after booster", [&] { Dev.SetCapSwitch(capNone); }, {"RCAP 0"}, 3},
        {"connection", [&] { Dev.SetConnection(cnGSTgA); }, {"MMODE 4"}, 3},
        {"transformer tap", [&] { Dev.SetTrafoSelection(ts10kV); }, {"HVRANGE 2"}, 3},
        {"same tap", [&] { Dev.SetTrafoSelection(ts10kV); }, {"HVRANGE 2"}, -1},
        {"high voltage on", [&] { Dev.SetHVOn(true); }, {"HVON 1"}, 3},
        {"on again", [&] { Dev.SetHVOn(true); }, {}, -1},
        {"measuring mode", [&] { Dev.SetOpMode(opMeasure); }, {"OPM 1"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t from = Emu.Lines().size();
        Log.Clear();
        c.act();
        EXPECT_EQ(LinesSince(from), c.lines);
        if (c.reason >= 0)
            EXPECT_EQ(Log.Count(0x91A, c.reason), 1);
        else
            EXPECT_EQ(Log.Count(0x91A), 0);
    }
    EXPECT_EQ(Dev.CapSwitch(), capNone); // the measuring mode forgets the capacitor
    EXPECT_EQ(Dev.GainREF(), gnGain1);
    EXPECT_TRUE(Dev.IsRanging());
    Clock.Advance(601);
    EXPECT_FALSE(Dev.IsRanging());
    const TUnitState s = Emu.State();
    EXPECT_EQ(s.OpMode, 1);
    EXPECT_EQ(s.Range[0], 3);
    EXPECT_EQ(s.Gain[1], 2);
    EXPECT_EQ(s.Gain[3], 3);
    EXPECT_EQ(s.InstrumentType, 4);
    EXPECT_EQ(s.MMode, 4);
    EXPECT_EQ(s.HVRange, 2);
    EXPECT_TRUE(s.HVOn);
    EXPECT_DOUBLE_EQ(s.SourceFrequency, 50.0);
}

TEST_F(ETHDeviceTest, SwitchingOffAlwaysReachesTheUnit)
{
    // Believed off already: "HVON 0" and a zero amplitude go out all the same.
    size_t from = Emu.Lines().size();
    Dev.SetHVOn(false);
    EXPECT_EQ(LinesSince(from), (std::vector<std::string>{"HVON 0", "ACS 55.00, 0"}));
    EXPECT_EQ(Log.Count(0x91A), 0);

    Dev.SetDACAmplitude(800);
    Dev.SetHVOn(true);
    // A query that timed out must not silence the channel.
    TUnitFaults f;
    f.Mute = true;
    Emu.SetFaults(f);
    Dev.UpdateStatus();
    EXPECT_EQ(Dev.LanDevice()->ErrorCode, jx::bus::ceTimeOut);
    Emu.SetFaults({});
    from = Emu.Lines().size();
    Dev.SetHVOn(false);
    EXPECT_EQ(LinesSince(from), (std::vector<std::string>{"HVON 0", "ACS 55.00, 0"}));
    EXPECT_EQ(Dev.DACAmplitude(), 0u);
    EXPECT_FALSE(Emu.State().HVOn);
    EXPECT_EQ(Emu.State().SourceAmplitude, 0u);
    // The same for the amplitude alone.
    from = Emu.Lines().size();
    Dev.SetDACAmplitude(0);
    EXPECT_EQ(LinesSince(from), (std::vector<std::string>{"ACS 55.00, 0"}));
}

TEST_F(ETHDeviceTest, ClosingLeavesNoHighVoltageOn)
{
    Dev.SetDACAmplitude(0x2000);
    Dev.SetHVOn(true);
    ASSERT_TRUE(Emu.WaitForLine("HVON 1", 5000));
    const size_t from = Emu.Lines().size();
    Dev.Close();
    ASSERT_TRUE(Emu.WaitForLine("UDP 0", 5000, from));
    const std::vector<std::string> l = Emu.Lines();
    EXPECT_EQ(std::vector<std::string>(l.begin() + std::ptrdiff_t(from), l.end()),
              (std::vector<std::string>{"HVON 0", "ACS 55.00, 0", "UDP 0"}));
    EXPECT_FALSE(Emu.State().HVOn);
    EXPECT_EQ(Emu.State().SourceAmplitude, 0u);
}

TEST_F(ETHDeviceTest, DestructionSwitchesOffWithoutReporting)
{
    {
        TETHDevice dev;
        dev.Timer()->stop();
        dev.SetIPHostAddress("127.0.0.1");
        dev.LanDevice()->SetPort(Emu.CommandPort());
        dev.Open(); // the emulator takes the newest connection
        dev.SetHVOn(true);
        ASSERT_TRUE(Emu.WaitForLine("HVON 1", 5000));
        dev.OnFWNotify = [](jx::platform::TMessage&) { ADD_FAILURE() << "reported from the destructor"; };
    }
    EXPECT_TRUE(Emu.WaitForLine("HVON 0", 5000));
    EXPECT_TRUE(Emu.WaitForLine("UDP 0", 5000));
    EXPECT_FALSE(Emu.State().HVOn);
}

TEST_F(ETHDeviceTest, StatusPollDecodesTheStatusWord)
{
    struct Case {
        const char* answer; // nullptr: no answer at all
        bool power, watchdog, safety, emergency, handheld, gnd, hv;
        int notified;
    } cases[] = {
        {" 0x000001F3 ", true, true, true, false, false, false, true, 1},
        {"0x000001F3", true, true, true, false, false, false, true, 0},
        {"0x00000131", true, false, true, false, true, true, true, 1},
        {"0x000000F3", true, true, true, false, false, false, false, 1},
        {nullptr, false, false, false, true, true, true, false, 1}, // time-out: everything alarms
        {"", false, false, false, true, true, true, false, 0},      // an empty answer reads the same
        {"0x000000F3", true, true, true, false, false, false, false, 1}, // and the link recovers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "(none)");
        TUnitFaults f;
        if (c.answer)
            f.Answers["STATUS"] = c.answer;
        else
            f.Mute = true;
        Emu.SetFaults(f);
        Log.Clear();
        const size_t from = Emu.Lines().size();
        Dev.UpdateStatus();
        // Without an answer the poll ends there: no further time-outs to wait out.
        if (!c.answer) {
            const std::vector<std::string> l = Emu.Lines();
            EXPECT_EQ(std::vector<std::string>(l.begin() + std::ptrdiff_t(from), l.end()),
                      std::vector<std::string>{"STATUS"});
        }
        EXPECT_EQ(Dev.IsPowerOk(), c.power);
        EXPECT_EQ(Dev.IsWatchDogOn(), c.watchdog);
        EXPECT_EQ(Dev.IsSafetyOk(), c.safety);
        EXPECT_EQ(Dev.IsEmergencyAlarm(), c.emergency);
        EXPECT_EQ(Dev.IsHandHeldAlarm(), c.handheld);
        EXPECT_EQ(Dev.IsHVGNDAlarm(), c.gnd);
        EXPECT_EQ(Dev.IsHVOn(), c.hv);
        EXPECT_EQ(Log.Count(0x91A, 3), c.notified);
    }
}

TEST_F(ETHDeviceTest, StatusPollReadsRangesAndGains)
{
    TUnitState s;
    s.Range[0] = 2;
    s.ShuntGain[0] = 1;
    s.Gain[0] = 3;
    s.Range[1] = 4;
    s.Gain[1] = 2;
    Emu.SetState(s);
    Dev.UpdateStatus();
    EXPECT_EQ(Dev.RangeREF(), 2);
    EXPECT_EQ(Dev.ShuntGainREF(), gnGain2);
    EXPECT_EQ(Dev.GainREF(), gnGain10);
    EXPECT_EQ(Dev.RangeDUT(), 4);
    EXPECT_EQ(Dev.GainDUT(), gnGain5);
    EXPECT_EQ(Log.Count(0x91A, 1), 1);
    Log.Clear();
    // An answer for the wrong input and a gain beyond the stages change nothing.
    TUnitFaults f;
    f.Answers["MRANGE? 2"] = "1, 3, 1";
    f.Answers["GAIN? 1"] = "1, 9";
    Emu.SetFaults(f);
    Dev.UpdateStatus();
    EXPECT_EQ(Dev.RangeDUT(), 4);
    EXPECT_EQ(Dev.GainREF(), gnGain10);
    EXPECT_EQ(Log.Count(0x91A, 1), 0);
    // The 6145 also reads its reference capacitor.
    Dev.SetInstrumentType(it6145);
    s.RCap = 1;
    Emu.SetState(s);
    Log.Clear();
    Dev.UpdateStatus();
    EXPECT_EQ(Dev.CapSwitch(), jx::signal::capExtern);
    EXPECT_EQ(Log.Count(0x91A, 3), 1);
}

TEST_F(ETHDeviceTest, OverloadIsHeldAndItsEndReported)
{
    TUnitFaults f;
    f.OverloadBits = 0x20000; // test input
    Emu.SetFaults(f);
    Dev.UpdateStatus();
    Log.Clear();
    EXPECT_TRUE(Dev.HW_OVL_DUT());
    EXPECT_FALSE(Dev.HW_OVL_REF());
    Emu.SetFaults({});
    Dev.UpdateStatus();
    Clock.Advance(2900);
    EXPECT_TRUE(Dev.HW_OVL_DUT());
    Clock.Advance(200);
    EXPECT_FALSE(Dev.HW_OVL_DUT());
    EXPECT_EQ(Log.Count(0x91A, 4), 1);
    EXPECT_FALSE(Dev.HW_OVL_DUT());
    EXPECT_EQ(Log.Count(0x91A, 4), 1);
    EXPECT_FALSE(Dev.GetStatusFlag(1));
}

namespace {
const jx::bustest::TMac cUnitMac{{0x02, 0, 0, 0, 0, 0x80}};
const jx::bustest::TMac cOwnMac{{0x02, 0, 0, 0, 0, 0x44}};
const jx::bustest::TMac cOtherMac{{0x02, 0, 0, 0, 0, 0x99}};

void WritePcap(const QString& AFile, const std::vector<QByteArray>& APackets)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* d = pcap_dump_open(dead, AFile.toLocal8Bit().constData());
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < APackets.size(); ++i) {
        pcap_pkthdr h{};
        h.ts.tv_sec = 1700000000;
        h.ts.tv_usec = long(i);
        h.len = h.caplen = uint32_t(APackets[i].size());
        pcap_dump(reinterpret_cast<u_char*>(d), &h, reinterpret_cast<const u_char*>(APackets[i].constData()));
    }
    pcap_dump_close(d);
    pcap_close(dead);
}

// A sample frame as the capture hands it to the device: from ASrc to the stream port.
jx::bus::TPacketInfo FrameInfo(const std::vector<uint8_t>& ARaw, uint32_t ASrc)
{
    jx::bus::TPacketInfo info;
    info.EtherProto = 0x0800;
    info.ProtoType = 17;
    info.PortDest = 23451;
    info.DataLen = 1028;
    info.DataBuf = ARaw.data();
    info.AddrSrc = ASrc;
    return info;
}
} // namespace

TEST(ETHDeviceFrames, BlocksFromACaptureWithLostFramesWrongSizesAndForeignSenders)
{
    using namespace jx::bustest;
    TManualClock clock(5000);
    jx::platform::TClockOverride co(clock);
    TUnitEmulator model; // builds the frames; never started
    TUnitCircuit circuit;
    circuit.MainsVoltage = 0.5;
    model.SetCircuit(circuit);
    const uint32_t unit = Ip("192.168.0.80"), pc = Ip("192.168.0.44"), other = Ip("192.168.0.99");
    auto frame = [&](uint32_t seq, int size = 1028) {
        std::vector<uint8_t> f = model.MakeFrame(seq, uint64_t(seq) * 64);
        f.resize(size_t(size), 0);
        return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size()));
    };
    std::vector<QByteArray> pk;
    for (uint32_t s = 1; s <= 10; ++s) // 10 frames, then frame 12: the block restarts
        pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23451, frame(s)));
    pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23451, frame(12)));
    for (uint32_t s = 13; s <= 13 + 152; ++s) {
        pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23451, frame(s)));
        if (s == 50) {
            pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23451, frame(900, 1027)));
            pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23451, frame(900, 1029)));
            pk.push_back(MakePacket(cOtherMac, cOwnMac, other, pc, 17, 6000, 23451, frame(901)));
            pk.push_back(MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 6000, 23452, frame(902)));
            pk.push_back(MakePacket(cOwnMac, cUnitMac, pc, unit, 17, 6000, 23451, frame(903)));
        }
    }
    TTempDir dir;
    const QString file = dir.File("stream.pcap");
    WritePcap(file, pk);

    TETHDevice dev;
    dev.Timer()->stop();
    TNotifyLog log;
    log.Attach(dev);
    dev.StartMeasurement(); // no unit, no adapter: only the stream state is reset
    std::memcpy(dev.PCap()->MonitorPCap()->OwnMac, cOwnMac.B, 6);
    ASSERT_TRUE(dev.PCap()->OpenFile(file)) << dev.PCap()->MonitorPCap()->LastError().toStdString();
    ASSERT_TRUE(dev.PCap()->MonitorPCap()->WaitFinished(20000));
    EXPECT_EQ(log.Count(0x565), 1);
    EXPECT_EQ(dev.Failed(), 1u);
    EXPECT_EQ(dev.Lost(), 2u);
    EXPECT_EQ(dev.Passed(), 10u + 153u);
    EXPECT_EQ(dev.LastUpdate(), 5000u | 1u);
    // The handler itself also takes only the unit's frames to our port.
    const std::vector<uint8_t> raw = model.MakeFrame(166, 166 * 64);
    jx::bus::TPacketInfo info = FrameInfo(raw, other);
    dev.HandlePacket(info);
    info.AddrSrc = unit;
    info.PortDest = 23452;
    dev.HandlePacket(info);
    EXPECT_EQ(dev.Passed(), 163u);
    info.PortDest = 23451;
    dev.HandlePacket(info);
    EXPECT_EQ(dev.Passed(), 164u);

    jx::signal::TChannelDataArray ext;
    dev.RawData()->Lock();
    dev.ExtractData(ext);
    dev.RawData()->Signal();
    ASSERT_TRUE(ext[2]);
    EXPECT_EQ(ext[2]->NrOfValids, 9792);
    EXPECT_DOUBLE_EQ(ext[2]->StartTime, 13.0);
    const std::vector<uint8_t> first = model.MakeFrame(13, 13 * 64);
    const int32_t want = int32_t((uint32_t(first[4 + 4 * 2 + 1]) << 24 | uint32_t(first[4 + 4 * 2 + 2]) << 16
                                  | uint32_t(first[4 + 4 * 2 + 3]) << 8)) >> 8;
    EXPECT_EQ(ext[2]->GetValue(1), want);
    EXPECT_GT(ext[2]->Max, 1000000); // the mains channel carries its 0.5 V
}

// Frames wait in the capture's buffer while the cycle processes a block: when the
// auto range steps, blocks whose frames had already arrived are counted after the
// step although the unit measured them before it. Their capture time tells them
// apart; a block that started to arrive after the step is clean.
TEST(ETHDeviceFrames, BlocksCapturedBeforeARangeStepAreMixedHoweverLateTheyArrive)
{
    TUnitEmulator model; // builds the frames; never started
    const uint32_t unit = jx::bustest::Ip("192.168.0.80");
    TETHDevice dev;
    dev.Timer()->stop();
    std::vector<bool> spans;
    int64_t stepUs = 0;
    dev.OnFWNotify = [&](jx::platform::TMessage& M) {
        if (M.Msg != 0x565)
            return;
        spans.push_back(dev.BlockSpansRangeStep());
        if (dev.BlockCount() == 1) { // the cycle of the first block takes a range step
            dev.SetIsRanging(true);
            stepUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
        }
    };
    dev.StartMeasurement(); // no unit, no adapter: only the stream state is reset
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    // Blocks 1 to 4 were all captured before the step (they waited in the buffer),
    // block 5 starts right after it, within the unit's settling time; block 6 later.
    uint32_t seq = 1;
    auto block = [&](const std::function<int64_t()>& ATime) {
        for (int i = 0; i < 153; ++i, ++seq) {
            const std::vector<uint8_t> raw = model.MakeFrame(seq, uint64_t(seq) * 64);
            jx::bus::TPacketInfo info = FrameInfo(raw, unit);
            info.TimeStampUs = ATime() + i * 1311;
            dev.HandlePacket(info);
        }
    };
    for (int b = 0; b < 4; ++b)
        block([&] { return nowUs - 1000000 + b * 200000; });
    ASSERT_NE(stepUs, 0);
    block([&] { return stepUs + 1000; });
    block([&] { return stepUs + 400000; });
    // 2 is the block being collected at the step, 3 and 4 only waited in the buffer.
    EXPECT_EQ(spans, (std::vector<bool>{false, true, true, true, true, false}));
    dev.StopMeasurement();
}

TEST(ETHDeviceFrames, WatchdogReportsSilenceEveryTenSeconds)
{
    TManualClock clock(20000);
    jx::platform::TClockOverride co(clock);
    TETHDevice dev;
    dev.Timer()->stop();
    dev.SetCalibrationDone(true); // no handshake in this test
    std::vector<uint32_t> errors;
    dev.OnError = [&](T61xxDeviceAbstract*, uint32_t S) { errors.push_back(S); };
    dev.OnTimer();
    clock.Advance(60000);
    dev.OnTimer();
    EXPECT_TRUE(errors.empty()); // no frame ever came: nothing to watch
    // One frame through the capture handler (the stream started, from a file).
    dev.StartMeasurement();
    TTempDir dir;
    const QString file = dir.File("one.pcap");
    using namespace jx::bustest;
    TUnitEmulator model;
    const std::vector<uint8_t> f = model.MakeFrame(1, 0);
    WritePcap(file, {MakePacket(cUnitMac, cOwnMac, Ip("192.168.0.80"), Ip("192.168.0.44"), 17, 6000, 23451,
                                QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())))});
    ASSERT_TRUE(dev.PCap()->OpenFile(file));
    ASSERT_TRUE(dev.PCap()->MonitorPCap()->WaitFinished(20000));
    ASSERT_NE(dev.LastUpdate(), 0u);
    clock.Advance(10000);
    dev.OnTimer();
    EXPECT_TRUE(errors.empty());
    clock.Advance(2);
    dev.OnTimer();
    EXPECT_EQ(errors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(dev.Error(), 1);
    clock.Advance(9000);
    dev.OnTimer();
    EXPECT_EQ(errors.size(), 1u);
    clock.Advance(1002);
    dev.OnTimer();
    EXPECT_EQ(errors.size(), 2u);
}
