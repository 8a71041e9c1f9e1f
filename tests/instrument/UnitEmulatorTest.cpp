// The measuring-unit emulator on 127.0.0.1: its command channel, its status
// word, its sample stream and the faults it injects.
#include "tests/support/UnitEmulator.h"

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace jx::testsupport;

namespace {

using Clock = std::chrono::steady_clock;

// A blocking TCP line client on loopback.
class TLineClient {
public:
    ~TLineClient()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Connect(uint16_t APort)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(APort);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    void Send(const std::string& ALine)
    {
        const std::string s = ALine + "\r\n";
        [[maybe_unused]] ssize_t n = ::send(Fd, s.data(), s.size(), MSG_NOSIGNAL);
    }
    // One answer line without CR LF; empty after AMs without one.
    std::string ReadLine(int AMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(AMs);
        for (;;) {
            const size_t p = FBuf.find("\r\n");
            if (p != std::string::npos) {
                std::string l = FBuf.substr(0, p);
                FBuf.erase(0, p + 2);
                return l;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0)
                return {};
            pollfd pf{Fd, POLLIN, 0};
            if (::poll(&pf, 1, left) <= 0)
                continue;
            char b[512];
            const ssize_t n = ::recv(Fd, b, sizeof b, 0);
            if (n <= 0)
                return {};
            FBuf.append(b, size_t(n));
        }
    }
    std::string Query(const std::string& ALine, int AMs = 5000)
    {
        Send(ALine);
        return ReadLine(AMs);
    }
    int Fd = -1;

private:
    std::string FBuf;
};

struct TDatagram {
    std::vector<uint8_t> Data;
    uint16_t SrcPort = 0;
    Clock::time_point At;
};

// A UDP receiver on an ephemeral loopback port.
class TUdpSink {
public:
    TUdpSink()
    {
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int buf = 8 << 20;
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~TUdpSink() { ::close(Fd); }
    // Collects datagrams until ACount came or AMs passed without one.
    std::vector<TDatagram> Collect(size_t ACount, int AMs = 5000)
    {
        std::vector<TDatagram> out;
        while (out.size() < ACount) {
            pollfd pf{Fd, POLLIN, 0};
            if (::poll(&pf, 1, AMs) <= 0)
                break;
            TDatagram d;
            d.Data.resize(65536);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(Fd, d.Data.data(), d.Data.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            d.Data.resize(size_t(n));
            d.SrcPort = ntohs(from.sin_port);
            d.At = Clock::now();
            out.push_back(std::move(d));
        }
        return out;
    }
    int Fd = -1;
    uint16_t Port = 0;
};

uint32_t BE(const uint8_t* A) { return uint32_t(A[0]) << 24 | uint32_t(A[1]) << 16 | uint32_t(A[2]) << 8 | A[3]; }

int32_t Sample(const std::vector<uint8_t>& AFrame, int AS, int ACh)
{
    const uint32_t q = BE(AFrame.data() + 4 + 4 * (4 * AS + ACh)) & 0xFFFFFF;
    return int32_t(q << 8) >> 8;
}

// Amplitude and phase of a sine of known frequency over consecutive frames
// (least squares on the sine and cosine terms).
void FitSine(const std::vector<TDatagram>& AFrames, int ACh, double AFreq, double& AAmp, double& APhase)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    const uint32_t seq0 = BE(AFrames.front().Data.data());
    for (const TDatagram& d : AFrames) {
        const uint64_t base = uint64_t(BE(d.Data.data()) - seq0) * 64;
        for (int s = 0; s < 64; ++s) {
            const double t = double(base + uint64_t(s)) / TUnitEmulator::cSampleRate;
            const double sn = std::sin(2 * M_PI * AFreq * t), cs = std::cos(2 * M_PI * AFreq * t);
            const double y = Sample(d.Data, s, ACh);
            ss += sn * sn;
            cc += cs * cs;
            sc += sn * cs;
            ys += y * sn;
            yc += y * cs;
        }
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    AAmp = std::hypot(a, b);
    APhase = std::atan2(b, a);
}

class UnitEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TUnitEmulatorConfig c;
        c.StreamPort = Sink.Port;
        Emu = std::make_unique<TUnitEmulator>(c);
        ASSERT_TRUE(Emu->Start()) << Emu->Error();
        ASSERT_TRUE(Client.Connect(Emu->CommandPort()));
    }
    TUdpSink Sink;
    std::unique_ptr<TUnitEmulator> Emu;
    TLineClient Client;
};

} // namespace

TEST_F(UnitEmulatorTest, AnswersOnlyTheQueries)
{
    EXPECT_NE(Client.Query("*IDN?").find("Zavra"), std::string::npos);
    // Setter lines get no answer: the next line read is the query's.
    Client.Send("OPM 1");
    Client.Send("MRANGE 1, 3, 1");
    Client.Send("MRANGE 2, 5, 2");
    Client.Send("GAIN 1, 2");
    Client.Send("GAIN 4, 3");
    Client.Send("ACS 55.00, 1F40");
    Client.Send("INST 4");
    Client.Send("RCAP 1");
    Client.Send("MMODE 3");
    Client.Send("HVRANGE 3");
    Client.Send("BOGUS 7");
    EXPECT_EQ(Client.Query("MRANGE? 1"), "1, 3, 1");
    EXPECT_EQ(Client.Query("MRANGE? 2"), "2, 5, 2");
    EXPECT_EQ(Client.Query("GAIN? 1"), "1, 2");
    EXPECT_EQ(Client.Query("GAIN? 4"), "4, 3");
    EXPECT_EQ(Client.Query("RCAP?"), "1");
    const TUnitState s = Emu->State();
    EXPECT_EQ(s.OpMode, 1);
    EXPECT_EQ(s.InstrumentType, 4);
    EXPECT_DOUBLE_EQ(s.SourceFrequency, 55.0);
    EXPECT_EQ(s.SourceAmplitude, 0x1F40u);
    EXPECT_EQ(s.MMode, 3);
    EXPECT_EQ(s.HVRange, 3);
    EXPECT_EQ(Emu->Lines().size(), 17u);
    EXPECT_EQ(Emu->Lines()[6], "ACS 55.00, 1F40");
    // A new range starts at the lowest gain.
    Client.Send("MRANGE 1, 2, 0");
    EXPECT_EQ(Client.Query("GAIN? 1"), "1, 0");
}

TEST_F(UnitEmulatorTest, StatusWordFollowsHighVoltageAlarmsAndOverloads)
{
    EXPECT_EQ(Client.Query("STATUS"), "0x000000F3");
    Client.Send("HVON 1");
    EXPECT_EQ(Client.Query("STATUS"), "0x000001F3");
    TUnitFaults f;
    f.StatusClear = 0x40; // hand-held switch released: no high voltage
    f.StatusSet = 0x800;  // current booster connected
    f.OverloadBits = 0x20000;
    Emu->SetFaults(f);
    EXPECT_EQ(Client.Query("STATUS"), "0x000208B3");
    Emu->SetFaults({});
    EXPECT_EQ(Client.Query("STATUS"), "0x000001F3");
    Client.Send("HVON 0");
    EXPECT_EQ(Client.Query("STATUS"), "0x000000F3");
}

TEST_F(UnitEmulatorTest, SlowMuteAndReplacedAnswers)
{
    TUnitFaults f;
    f.ReplyDelayMs = 300;
    Emu->SetFaults(f);
    const auto t = Clock::now();
    EXPECT_EQ(Client.Query("RCAP?"), "0");
    EXPECT_GE(Clock::now() - t, std::chrono::milliseconds(280));

    f = {};
    f.Mute = true;
    Emu->SetFaults(f);
    EXPECT_EQ(Client.Query("STATUS", 400), "");
    f = {};
    f.Answers["STATUS"] = "  0x131 ";
    Emu->SetFaults(f);
    EXPECT_EQ(Client.Query("STATUS"), "  0x131 ");
}

TEST_F(UnitEmulatorTest, StreamsPacedNumberedFramesUntilStopped)
{
    Emu->SetNextSeq(0xFFFFFE);
    Emu->SetFrameLimit(160);
    const auto t = Clock::now();
    Client.Send("UDP 1");
    const std::vector<TDatagram> d = Sink.Collect(160);
    ASSERT_EQ(d.size(), 160u);
    // 160 frames of 64 samples at 48828.125 per second take 0.21 s.
    EXPECT_GE(d.back().At - t, std::chrono::milliseconds(180));
    for (size_t i = 0; i < d.size(); ++i) {
        ASSERT_EQ(d[i].Data.size(), 1028u);
        EXPECT_EQ(BE(d[i].Data.data()), (0xFFFFFE + i) & 0xFFFFFF);
        EXPECT_EQ(d[i].SrcPort, Emu->StreamSourcePort());
    }
    // Bounded: nothing after the limit; a new "UDP 1" streams on.
    EXPECT_TRUE(Emu->WaitStreamIdle(5000));
    EXPECT_TRUE(Sink.Collect(1, 300).empty());
    Emu->SetFrameLimit(0);
    Client.Send("UDP 1");
    ASSERT_EQ(Sink.Collect(10).size(), 10u);
    Client.Send("UDP 0");
    EXPECT_TRUE(Emu->WaitStreamIdle(5000));
    Sink.Collect(100000, 300); // drain what was under way
    EXPECT_TRUE(Sink.Collect(1, 300).empty());
}

TEST_F(UnitEmulatorTest, ChannelsFollowTheCircuitRangesAndGains)
{
    TUnitCircuit c;
    c.Cx = 2e-9;
    c.Cn = 100e-12;
    c.TanDelta = 0.01;
    c.MainsVoltage = 0.1;
    c.Shunts = {0.1, 1, 10, 100, 1000};
    Emu->SetCircuit(c);
    for (const char* l : {"OPM 1", "HVRANGE 3", "MRANGE 1, 4, 0", "MRANGE 2, 3, 0", "GAIN 1, 0", "GAIN 2, 1",
                          "ACS 50.00, 0CCC", "HVON 1"})
        Client.Send(l);
    ASSERT_EQ(Client.Query("STATUS"), "0x000001F3");
    Emu->SetFrameLimit(153);
    Client.Send("UDP 1");
    std::vector<TDatagram> d = Sink.Collect(153);
    ASSERT_EQ(d.size(), 153u);
    double aRef, pRef, aTest, pTest, aMains, pMains;
    FitSine(d, 0, 50.0, aRef, pRef);
    FitSine(d, 1, 50.0, aTest, pTest);
    FitSine(d, 2, 50.0, aMains, pMains);
    // U = 0x0CCC / 32767 * 15000 V rms; In through 1000 Ohm, Ix through 100 Ohm x 2.
    const double u = 0x0CCC / 32767.0 * 15000 * std::sqrt(2.0), w = 2 * M_PI * 50;
    const double toCounts = 8388608 / 2.5 / 1.25;
    EXPECT_NEAR(aRef, w * 100e-12 * u * 1000 * toCounts, aRef * 1e-4);
    EXPECT_NEAR(aTest, w * 2e-9 * u * std::sqrt(1 + 1e-4) * 100 * 2 * toCounts, aTest * 1e-4);
    EXPECT_NEAR(pRef - pTest, std::atan(0.01), 2e-4); // the test current lags by delta
    EXPECT_NEAR(aMains, 0.1 * toCounts, aMains * 1e-3);

    // The gain doubles the test channel; off, both currents vanish.
    ASSERT_TRUE(Emu->WaitStreamIdle(5000));
    Client.Send("GAIN 2, 3");
    Client.Send("UDP 1");
    d = Sink.Collect(153);
    ASSERT_EQ(d.size(), 153u);
    double aTest10, p;
    FitSine(d, 1, 50.0, aTest10, p);
    EXPECT_NEAR(aTest10 / aTest, 5.0, 1e-3);
    ASSERT_TRUE(Emu->WaitStreamIdle(5000));
    Client.Send("HVON 0");
    Client.Send("UDP 1");
    d = Sink.Collect(153);
    ASSERT_EQ(d.size(), 153u);
    FitSine(d, 0, 50.0, aRef, p);
    EXPECT_LT(aRef, 1.0);
}

TEST_F(UnitEmulatorTest, CalibrationModeShowsTheSourceOnBothInputs)
{
    TUnitCircuit c;
    c.CalErrorPpm = 40;
    Emu->SetCircuit(c);
    // 1.00 V rms from a source of 5 V peak to peak at 32767 counts.
    const long amp = std::lround(1.0 / (5.0 / (2 * std::sqrt(2.0))) * 32767);
    char acs[64];
    std::snprintf(acs, sizeof acs, "ACS 50.00, %lX", amp);
    Client.Send("OPM 4");
    Client.Send(acs);
    Emu->SetFrameLimit(153);
    Client.Send("UDP 1");
    const std::vector<TDatagram> d = Sink.Collect(153);
    ASSERT_EQ(d.size(), 153u);
    double aRef, pRef, aTest, pTest;
    FitSine(d, 0, 50.0, aRef, pRef);
    FitSine(d, 1, 50.0, aTest, pTest);
    EXPECT_NEAR(aRef * 1.25 / (8388608 / 2.5) / std::sqrt(2.0), 1.0, 1e-4);
    EXPECT_NEAR((aTest - aRef) / aRef * 1e6, 40.0, 2.0);
    EXPECT_NEAR(pRef, pTest, 1e-6);
}

TEST_F(UnitEmulatorTest, InjectsLostFramesWrongSizesSilenceAndOverloads)
{
    TUnitFaults f;
    f.DropSeq = {5, 6};
    f.BadSizeBefore = {{8, 1027}, {9, 1029}};
    f.SilenceAtSeq = 12;
    f.SilenceMs = 400;
    Emu->SetFaults(f);
    TUnitCircuit c;
    c.Cx = 1e-6; // a current far beyond the test range
    Emu->SetCircuit(c);
    for (const char* l : {"OPM 1", "HVRANGE 3", "MRANGE 2, 3, 3", "GAIN 2, 3", "ACS 50.00, 7FFF", "HVON 1"})
        Client.Send(l);
    Emu->SetFrameLimit(15);
    Client.Send("UDP 1");
    const std::vector<TDatagram> d = Sink.Collect(15);
    ASSERT_EQ(d.size(), 15u); // 15 frames, two dropped, two foreign sizes
    std::vector<uint32_t> seqs;
    std::vector<size_t> sizes;
    for (const TDatagram& x : d) {
        sizes.push_back(x.Data.size());
        seqs.push_back(x.Data.size() == 1028 ? BE(x.Data.data()) : 0);
    }
    EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 2, 3, 4, 7, 0, 8, 0, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(sizes[5], 1027u);
    EXPECT_EQ(sizes[7], 1029u);
    EXPECT_GE(d[11].At - d[10].At, std::chrono::milliseconds(350)); // the silence ahead of 12
    // The clipped test channel reports its overload once.
    ASSERT_TRUE(Emu->WaitStreamIdle(5000));
    EXPECT_EQ(Client.Query("STATUS"), "0x000201F3");
    EXPECT_EQ(Client.Query("STATUS"), "0x000001F3");
}

TEST_F(UnitEmulatorTest, NewControllerReplacesTheOldOne)
{
    Client.Send("HVON 1");
    ASSERT_TRUE(Emu->WaitForLine("HVON 1", 5000));
    TLineClient second;
    ASSERT_TRUE(second.Connect(Emu->CommandPort()));
    EXPECT_EQ(second.Query("STATUS"), "0x000001F3");
    EXPECT_EQ(Emu->Connections(), 2);
    EXPECT_EQ(Client.ReadLine(500), ""); // the first connection was closed
}
