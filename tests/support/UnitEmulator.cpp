#include "tests/support/UnitEmulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double cPi = 3.14159265358979323846;
constexpr double cADCFullScale = 8388608.0;
constexpr size_t cMaxLine = 4096;

double GainFactor(int AGain)
{
    switch (AGain) {
    case 1: return 2.0;
    case 2: return 5.0;
    case 3: return 10.0;
    default: return 1.0;
    }
}

std::string Trim(const std::string& A)
{
    size_t b = 0, e = A.size();
    while (b < e && (A[b] == ' ' || A[b] == '\t'))
        ++b;
    while (e > b && (A[e - 1] == ' ' || A[e - 1] == '\t'))
        --e;
    return A.substr(b, e - b);
}

std::vector<std::string> SplitArgs(const std::string& A)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= A.size()) {
        const size_t c = A.find(',', pos);
        out.push_back(Trim(A.substr(pos, c == std::string::npos ? std::string::npos : c - pos)));
        if (c == std::string::npos)
            break;
        pos = c + 1;
    }
    return out;
}

bool ToInt(const std::string& A, long& AOut, int ABase = 10)
{
    if (A.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(A.c_str(), &end, ABase);
    if (errno != 0 || end == A.c_str() || *end != '\0')
        return false;
    AOut = v;
    return true;
}

bool ToDouble(const std::string& A, double& AOut)
{
    if (A.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(A.c_str(), &end);
    if (end == A.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    AOut = v;
    return true;
}

void SendAll(int AFd, const std::string& AData)
{
    size_t off = 0;
    while (off < AData.size()) {
        const ssize_t n = ::send(AFd, AData.data() + off, AData.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{AFd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) > 0)
                continue;
        }
        return;
    }
}

void PutBE(uint8_t* At, uint32_t V)
{
    At[0] = uint8_t(V >> 24);
    At[1] = uint8_t(V >> 16);
    At[2] = uint8_t(V >> 8);
    At[3] = uint8_t(V);
}

} // namespace

TUnitEmulator::TUnitEmulator(TUnitEmulatorConfig AConfig) : FConfig(std::move(AConfig)) {}

TUnitEmulator::~TUnitEmulator() { Stop(); }

bool TUnitEmulator::Start()
{
    if (FListenFd >= 0)
        return true;
    FStop = false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, FConfig.BindAddress.c_str(), &sa.sin_addr) != 1) {
        FError = "bad bind address " + FConfig.BindAddress;
        return false;
    }
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sa.sin_port = htons(FConfig.CommandPort);
    if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0
        || ::listen(FListenFd, 4) != 0) {
        FError = std::string("command socket: ") + std::strerror(errno);
        Stop();
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    FCommandPort = ntohs(sa.sin_port);

    FUdpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sa.sin_port = htons(FConfig.StreamSourcePort);
    if (FUdpFd < 0 || ::bind(FUdpFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        FError = std::string("stream socket: ") + std::strerror(errno);
        Stop();
        return false;
    }
    int buf = 1 << 20;
    ::setsockopt(FUdpFd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    len = sizeof sa;
    ::getsockname(FUdpFd, reinterpret_cast<sockaddr*>(&sa), &len);
    FStreamSourcePort = ntohs(sa.sin_port);

    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        FError = "pipe";
        Stop();
        return false;
    }
    FCommandThread = std::thread([this] { CommandLoop(); });
    return true;
}

void TUnitEmulator::Stop()
{
    FStop = true;
    if (FWake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(FWake[1], &c, 1);
    }
    if (FCommandThread.joinable())
        FCommandThread.join();
    StopStream();
    for (int* fd : {&FListenFd, &FUdpFd, &FWake[0], &FWake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TUnitEmulator::SetCircuit(const TUnitCircuit& A)
{
    std::lock_guard<std::mutex> l(FLock);
    FCircuit = A;
    FNoiseState = A.Seed ? A.Seed : 1;
}

TUnitCircuit TUnitEmulator::Circuit() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FCircuit;
}

void TUnitEmulator::SetFaults(const TUnitFaults& A)
{
    {
        std::lock_guard<std::mutex> l(FLock);
        FFaults = A;
        FFaultTick = ClockNowLocked();
    }
    FCond.notify_all(); // a paused stream goes on
}

void TUnitEmulator::SetClock(std::function<uint64_t()> AClock)
{
    std::lock_guard<std::mutex> l(FLock);
    FClock = std::move(AClock);
}

uint64_t TUnitEmulator::ClockNowLocked() const
{
    if (FClock)
        return FClock();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

uint64_t TUnitEmulator::ClockNow() const
{
    std::lock_guard<std::mutex> l(FLock);
    return ClockNowLocked();
}

uint64_t TUnitEmulator::FaultTick() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FFaultTick;
}

bool TUnitEmulator::LineTick(const std::string& ALine, size_t AFrom, uint64_t& ATick) const
{
    std::lock_guard<std::mutex> l(FLock);
    for (size_t i = AFrom; i < FLines.size(); ++i)
        if (FLines[i] == ALine) {
            ATick = FLineTicks[i];
            return true;
        }
    return false;
}

void TUnitEmulator::ResetConnection()
{
    FResetClient = true;
    if (FWake[1] >= 0) {
        const char c = 'r';
        [[maybe_unused]] ssize_t n = ::write(FWake[1], &c, 1);
    }
}

uint32_t TUnitEmulator::PeakAmplitude() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FPeakAmplitude;
}

void TUnitEmulator::ResetPeak()
{
    std::lock_guard<std::mutex> l(FLock);
    FPeakAmplitude = FState.HVOn ? FState.SourceAmplitude : 0;
}

TUnitFaults TUnitEmulator::Faults() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FFaults;
}

void TUnitEmulator::SetStreamPort(uint16_t A)
{
    std::lock_guard<std::mutex> l(FLock);
    FConfig.StreamPort = A;
}

void TUnitEmulator::SetNextSeq(uint32_t A)
{
    std::lock_guard<std::mutex> l(FLock);
    FNextSeq = A & 0xFFFFFF;
}

void TUnitEmulator::SetState(const TUnitState& A)
{
    std::lock_guard<std::mutex> l(FLock);
    const bool streaming = FState.Streaming;
    FState = A;
    FState.Streaming = streaming;
}

TUnitState TUnitEmulator::State() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FState;
}

uint32_t TUnitEmulator::StatusWord() const
{
    std::lock_guard<std::mutex> l(FLock);
    return StatusWordLocked();
}

uint32_t TUnitEmulator::StatusWordLocked() const
{
    // Power, watchdog and safety in order, no emergency, hand-held or
    // ground alarm; then the forced bits.
    uint32_t w = 0x1u | 0x2u | 0x10u | 0x20u | 0x40u | 0x80u;
    w = (w | FFaults.StatusSet) & ~FFaults.StatusClear;
    const bool safe = (w & 0xF1u) == 0xF1u;
    // A cleared bit 8 is an output stage that went off by itself: no output.
    if (FState.HVOn && safe && !(FFaults.StatusClear & 0x100u))
        w |= 0x100u;
    w |= (FLatchedOverload | FFaults.OverloadBits) & 0xF0000u;
    return w;
}

std::vector<std::string> TUnitEmulator::Lines() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FLines;
}

void TUnitEmulator::ClearLines()
{
    std::lock_guard<std::mutex> l(FLock);
    FLines.clear();
    FLineTicks.clear();
}

bool TUnitEmulator::WaitForLine(const std::string& ALine, int ATimeOutMs, size_t AFrom) const
{
    std::unique_lock<std::mutex> l(FLock);
    return FCond.wait_for(l, std::chrono::milliseconds(ATimeOutMs), [&] {
        for (size_t i = AFrom; i < FLines.size(); ++i)
            if (FLines[i] == ALine)
                return true;
        return false;
    });
}

bool TUnitEmulator::WaitForFrames(uint64_t ACount, int ATimeOutMs) const
{
    std::unique_lock<std::mutex> l(FLock);
    return FCond.wait_for(l, std::chrono::milliseconds(ATimeOutMs), [&] { return FFramesSent.load() >= ACount; });
}

bool TUnitEmulator::WaitStreamIdle(int ATimeOutMs) const
{
    std::unique_lock<std::mutex> l(FLock);
    return FCond.wait_for(l, std::chrono::milliseconds(ATimeOutMs), [&] { return !FState.Streaming; });
}

bool TUnitEmulator::ClientConnected() const { return FClientFd.load() >= 0; }

void TUnitEmulator::ChannelModel(double APeak[4], double APhase[4], double& AFreq) const
{
    std::lock_guard<std::mutex> l(FLock);
    ChannelModelLocked(APeak, APhase, AFreq);
}

void TUnitEmulator::ChannelModelLocked(double APeak[4], double APhase[4], double& AFreq) const
{
    const TUnitCircuit& c = FCircuit;
    const double toCounts = cADCFullScale / c.ADCMaxVolt / (c.CountScale > 0 ? c.CountScale : 1.0);
    const double frac = c.DACFullScale > 0 ? double(FState.SourceAmplitude) / c.DACFullScale : 0.0;
    // Source output (peak) at the amplifier, independent of the mode.
    const double srcPeak = frac * c.DACMaxVoltagePP / 2.0;
    AFreq = FState.SourceFrequency;
    for (int i = 0; i < 4; ++i) {
        APeak[i] = 0;
        APhase[i] = 0;
    }
    const auto shunt = [&](int AIn) {
        const int r = FState.Range[AIn];
        return r >= 0 && size_t(r) < c.Shunts.size() ? c.Shunts[size_t(r)] : 0.0;
    };
    const bool hvSafe = (StatusWordLocked() & 0x100u) != 0;
    if (FState.OpMode == 1 && hvSafe && FState.HVRange != 0) {
        const double u = frac * c.SystemMaxVoltage * std::sqrt(2.0);
        const double w = 2 * cPi * AFreq;
        const double in = w * c.Cn * u;
        const double ix = w * c.Cx * u * std::sqrt(1 + c.TanDelta * c.TanDelta);
        APeak[0] = in * shunt(0) * GainFactor(FState.ShuntGain[0]) * GainFactor(FState.Gain[0]) * toCounts;
        APeak[1] = ix * shunt(1) * GainFactor(FState.ShuntGain[1]) * GainFactor(FState.Gain[1]) * toCounts;
        APhase[0] = cPi / 2;
        APhase[1] = cPi / 2 - std::atan(c.TanDelta);
    } else if (FState.OpMode == 4) {
        APeak[0] = srcPeak * GainFactor(FState.Gain[0]) * toCounts;
        APeak[1] = srcPeak * (1 + c.CalErrorPpm * 1e-6) * GainFactor(FState.Gain[1]) * toCounts;
    }
    APeak[2] = c.MainsVoltage * GainFactor(FState.Gain[2]) * toCounts;
    APeak[3] = srcPeak * GainFactor(FState.Gain[3]) * toCounts;
}

std::vector<uint8_t> TUnitEmulator::MakeFrame(uint32_t ASeq, uint64_t AFirstSample) const
{
    auto* self = const_cast<TUnitEmulator*>(this);
    std::lock_guard<std::mutex> l(FLock);
    const uint64_t noise = self->FNoiseState;
    std::vector<uint8_t> f = self->MakeFrameLocked(ASeq, AFirstSample, false);
    self->FNoiseState = noise;
    return f;
}

std::vector<uint8_t> TUnitEmulator::MakeFrameLocked(uint32_t ASeq, uint64_t AFirstSample, bool AUpdateOverload)
{
    double peak[4], phase[4], freq = 0;
    ChannelModelLocked(peak, phase, freq);
    const double mainsFreq = FCircuit.MainsFrequency;
    const double sigma = FCircuit.NoiseCounts;
    std::vector<uint8_t> f(cFrameLen, 0);
    PutBE(f.data(), ASeq & 0xFFFFFF);
    uint32_t clipped = 0;
    for (int s = 0; s < cSamplesPerFrame; ++s) {
        const double t = double(AFirstSample + uint64_t(s)) / cSampleRate;
        for (int ch = 0; ch < 4; ++ch) {
            const double fr = ch == 2 ? mainsFreq : freq;
            double v = peak[ch] * std::sin(2 * cPi * fr * t + phase[ch]);
            if (sigma > 0) {
                // Box-Muller on a xorshift generator: reproducible noise.
                auto next = [this] {
                    FNoiseState ^= FNoiseState << 13;
                    FNoiseState ^= FNoiseState >> 7;
                    FNoiseState ^= FNoiseState << 17;
                    return (double((FNoiseState >> 11) & ((1ull << 53) - 1)) + 0.5) / double(1ull << 53);
                };
                const double u1 = next(), u2 = next();
                v += sigma * std::sqrt(-2 * std::log(u1)) * std::cos(2 * cPi * u2);
            }
            long iv = std::lround(v);
            if (iv > 8388607) {
                iv = 8388607;
                clipped |= 1u << (16 + ch);
            } else if (iv < -8388608) {
                iv = -8388608;
                clipped |= 1u << (16 + ch);
            }
            PutBE(f.data() + 4 + 4 * (4 * s + ch), uint32_t(iv) & 0xFFFFFF);
        }
    }
    if (AUpdateOverload)
        FLatchedOverload |= clipped;
    return f;
}

void TUnitEmulator::Reply(int AFd, const std::string& AQuery, const std::string& AAnswer)
{
    int delay = 0;
    std::string answer = AAnswer;
    {
        std::lock_guard<std::mutex> l(FLock);
        if (FFaults.Mute)
            return;
        delay = FFaults.ReplyDelayMs;
        const auto it = FFaults.Answers.find(AQuery);
        if (it != FFaults.Answers.end())
            answer = it->second;
    }
    if (delay > 0) {
        std::unique_lock<std::mutex> l(FLock);
        FCond.wait_for(l, std::chrono::milliseconds(delay), [&] { return FStop.load(); });
    }
    SendAll(AFd, answer + "\r\n");
    ++FRepliesSent;
}

void TUnitEmulator::HandleLine(int AFd, const std::string& ARaw)
{
    const std::string line = Trim(ARaw);
    {
        std::lock_guard<std::mutex> l(FLock);
        FLines.push_back(line);
        FLineTicks.push_back(ClockNowLocked());
    }
    FCond.notify_all();
    std::string key = line.substr(0, line.find(' '));
    for (char& ch : key)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const std::vector<std::string> a = SplitArgs(line.size() > key.size() ? line.substr(key.size() + 1) : std::string());
    long n0 = 0, n1 = 0, n2 = 0;
    const bool has1 = !a.empty() && ToInt(a[0], n0);
    const bool has2 = has1 && a.size() >= 2 && ToInt(a[1], n1);
    const bool has3 = has2 && a.size() >= 3 && ToInt(a[2], n2);
    char buf[96];

    if (key == "*IDN?") {
        Reply(AFd, line, FConfig.IdnText);
    } else if (key == "STATUS") {
        uint32_t w;
        {
            std::lock_guard<std::mutex> l(FLock);
            w = StatusWordLocked();
            FLatchedOverload = 0; // a reported overload is cleared
        }
        std::snprintf(buf, sizeof buf, "0x%08X", w);
        Reply(AFd, line, buf);
    } else if (key == "RCAP?") {
        Reply(AFd, line, State().RCap ? "1" : "0");
    } else if (key == "MRANGE?") {
        const TUnitState s = State();
        if (has1 && (n0 == 1 || n0 == 2))
            std::snprintf(buf, sizeof buf, "%ld, %d, %d", n0, s.Range[n0 - 1], s.ShuntGain[n0 - 1]);
        else
            std::snprintf(buf, sizeof buf, "0, 0, 0");
        Reply(AFd, line, buf);
    } else if (key == "GAIN?") {
        const TUnitState s = State();
        if (has1 && n0 >= 1 && n0 <= 4)
            std::snprintf(buf, sizeof buf, "%ld, %d", n0, s.Gain[n0 - 1]);
        else
            std::snprintf(buf, sizeof buf, "0, 0");
        Reply(AFd, line, buf);
    } else if (key == "UDP" && has1) {
        if (n0 == 1) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            ::getpeername(AFd, reinterpret_cast<sockaddr*>(&peer), &len);
            StartStream(peer.sin_addr.s_addr);
        } else {
            StopStream();
        }
    } else {
        // Setters: no answer.
        std::lock_guard<std::mutex> l(FLock);
        TUnitState& s = FState;
        if (key == "OPM" && has1)
            s.OpMode = int(n0);
        else if (key == "INST" && has1)
            s.InstrumentType = int(n0);
        else if (key == "MRANGE" && has3 && (n0 == 1 || n0 == 2)) {
            s.Range[n0 - 1] = int(n1);
            s.ShuntGain[n0 - 1] = int(n2);
            s.Gain[n0 - 1] = 0; // a new range starts at the lowest gain
        } else if (key == "GAIN" && has2 && n0 >= 1 && n0 <= 4)
            s.Gain[n0 - 1] = int(n1);
        else if (key == "ACS" && a.size() >= 2) {
            double f = 0;
            long amp = 0;
            if (ToDouble(a[0], f) && ToInt(a[1], amp, 16) && amp >= 0) {
                s.SourceFrequency = f;
                s.SourceAmplitude = uint32_t(amp);
            }
        } else if (key == "RCAP" && has1)
            s.RCap = int(n0);
        else if (key == "MMODE" && has1)
            s.MMode = int(n0);
        else if (key == "HVON" && has1)
            s.HVOn = n0 != 0;
        else if (key == "HVRANGE" && has1)
            s.HVRange = int(n0);
        if (s.HVOn)
            FPeakAmplitude = std::max(FPeakAmplitude, s.SourceAmplitude);
    }
}

void TUnitEmulator::CommandLoop()
{
    std::string pending;
    int client = -1;
    auto dropClient = [&] {
        if (client >= 0) {
            StopStream();
            ::close(client);
        }
        client = -1;
        FClientFd = -1;
        pending.clear();
    };
    while (!FStop) {
        pollfd p[3] = {{FWake[0], POLLIN, 0}, {FListenFd, POLLIN, 0}, {client, POLLIN, 0}};
        const int r = ::poll(p, client >= 0 ? 3 : 2, 1000);
        if (r < 0 && errno != EINTR)
            break;
        if (FStop)
            break;
        if (p[0].revents & POLLIN) {
            char c[16];
            [[maybe_unused]] ssize_t n = ::read(FWake[0], c, sizeof c);
        }
        if (FResetClient.exchange(false) && client >= 0) {
            linger lg{1, 0}; // a reset, not an orderly close
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            dropClient();
            continue;
        }
        if (p[1].revents & POLLIN) {
            const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                dropClient(); // one controller at a time: the newest wins
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                client = fd;
                FClientFd = fd;
                ++FConnections;
                FCond.notify_all();
                continue;
            }
        }
        if (client >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[2048];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                dropClient();
                continue;
            }
            pending.append(buf, size_t(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                HandleLine(client, line);
            }
            if (pending.size() > cMaxLine)
                pending.clear(); // no terminator in sight: drop the garbage
        }
    }
    dropClient();
}

void TUnitEmulator::StartStream(uint32_t APeerAddr)
{
    std::lock_guard<std::mutex> tl(FStreamThreadLock);
    {
        std::lock_guard<std::mutex> l(FLock);
        if (FState.Streaming)
            return;
    }
    if (FStreamThread.joinable())
        FStreamThread.join();
    {
        std::lock_guard<std::mutex> l(FLock);
        in_addr a{};
        FStreamDest = !FConfig.StreamAddress.empty() && ::inet_pton(AF_INET, FConfig.StreamAddress.c_str(), &a) == 1
                          ? a.s_addr
                          : APeerAddr;
        FState.Streaming = true;
    }
    FStreamStop = false;
    FStreamThread = std::thread([this] { StreamLoop(); });
}

void TUnitEmulator::StopStream()
{
    std::lock_guard<std::mutex> tl(FStreamThreadLock);
    {
        std::lock_guard<std::mutex> l(FLock);
        FStreamStop = true;
    }
    FCond.notify_all();
    if (FStreamThread.joinable())
        FStreamThread.join();
}

void TUnitEmulator::StreamLoop()
{
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(cSamplesPerFrame) / cSampleRate / FPace.load()));
    Clock::time_point t0 = Clock::now();
    uint64_t k = 0;
    uint64_t sent = 0;
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    {
        std::lock_guard<std::mutex> l(FLock);
        dst.sin_port = htons(FConfig.StreamPort);
    }
    for (;;) {
        std::vector<uint8_t> frame;
        bool drop = false;
        int badSize = 0;
        int silence = 0;
        {
            std::lock_guard<std::mutex> l(FLock);
            if (FStreamStop || FStop)
                break;
            const uint64_t limit = FFrameLimit.load();
            if (limit != 0 && sent >= limit)
                break;
            dst.sin_addr.s_addr = FStreamDest;
            if (FFaults.StreamPaused) {
                std::unique_lock<std::mutex> p(FLock, std::adopt_lock);
                FCond.wait(p, [&] { return !FFaults.StreamPaused || FStreamStop.load() || FStop.load(); });
                p.release();
                t0 = Clock::now();
                k = 0;
                if (FStreamStop || FStop)
                    break;
            }
            const uint32_t seq = FNextSeq;
            if (seq == FFaults.SilenceAtSeq && FFaults.SilenceMs > 0) {
                silence = FFaults.SilenceMs;
                FFaults.SilenceAtSeq = 0xFFFFFFFF; // once
            }
            drop = FFaults.DropSeq.count(seq) != 0;
            if (!drop && FFaults.LossPercent > 0) {
                FLossState = FLossState * 6364136223846793005ULL + 1442695040888963407ULL;
                drop = int((FLossState >> 33) % 100) < FFaults.LossPercent;
            }
            const auto it = FFaults.BadSizeBefore.find(seq);
            if (it != FFaults.BadSizeBefore.end())
                badSize = std::clamp(it->second, 1, 65000);
            frame = MakeFrameLocked(seq, FSampleIndex, true);
            FNextSeq = (seq + 1) & 0xFFFFFF;
            FSampleIndex += cSamplesPerFrame;
        }
        if (silence > 0) {
            std::unique_lock<std::mutex> l(FLock);
            FCond.wait_for(l, std::chrono::milliseconds(silence), [&] { return FStreamStop.load() || FStop.load(); });
            t0 = Clock::now();
            k = 0;
        }
        if (badSize > 0) {
            std::vector<uint8_t> bad(size_t(badSize), 0x11);
            ::sendto(FUdpFd, bad.data(), bad.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
        }
        if (!drop)
            ::sendto(FUdpFd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
        ++sent;
        ++FFramesSent;
        FCond.notify_all();
        ++k;
        Clock::time_point next = t0 + k * period;
        const auto now = Clock::now();
        if (now - next > std::chrono::milliseconds(100)) {
            // Far behind (a loaded machine): resume the pace instead of a burst.
            t0 = now - k * period;
            next = now;
        }
        std::unique_lock<std::mutex> l(FLock);
        FCond.wait_until(l, next, [&] { return FStreamStop.load() || FStop.load(); });
    }
    {
        std::lock_guard<std::mutex> l(FLock);
        FState.Streaming = false;
    }
    FCond.notify_all();
}

} // namespace jx::testsupport
