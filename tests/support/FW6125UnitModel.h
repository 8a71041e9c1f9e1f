#pragma once
// The IEEE 1394 measuring unit as a node of the simulated bus: its unique ID,
// command registers (0xFFFF:F0000B00 + n), control and status registers
// (0xFFFF:F0000000 + n) and status registers (0xFFFF:F0000D00 + n). The start
// commands (16 <- transmit channel, 16 <- receive channel + 256, 20 <- 1,
// 20 <- 257) start its stream on the receive channel: 176 bytes per cycle,
// time stamps 512 ticks apart, four tagged 24-bit channels of a test object
// with the chosen capacitance, tan delta, frequency and noise; 20 <- 0 stops
// it. Gaps, bad tags and stops on demand through the stream builder and Stop().
#include "platform/SimFw1394Bus.h"
#include "tests/support/FW6125Stream.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace jx::testsupport {

class TFW6125UnitModel {
public:
    static constexpr uint64_t cGuid = 0x0050C2FF00006125ull;
    static constexpr uint64_t cCommandBase = 0xFFFFF0000B00ull;
    static constexpr uint64_t cCsrBase = 0xFFFFF0000000ull;
    static constexpr uint64_t cStatusBase = 0xFFFFF0000D00ull;

    double Capacitance = 1e-9;      // F
    double TanDelta = 0.001;
    double Frequency = 50.0;        // Hz
    double Voltage = 4e6;           // counts of the reference channel's amplitude
    double CurrentScale = 1e6;      // test-channel counts per reference count and siemens
    double Noise = 0;               // counts of noise on every channel
    TFW6125StreamBuilder Stream;

    explicit TFW6125UnitModel(jx::platform::TSimFw1394Bus& Bus, uint64_t Guid = cGuid) : FBus(Bus), FGuid(Guid)
    {
        jx::platform::TSimFw1394NodeInfo Info;
        Info.Guid = Guid;
        Info.Vendor = QStringLiteral("Zavra");
        Info.Model = QStringLiteral("6125");
        Info.NodeNumber = 1;
        Stream.Sample = [this](int Ch, int64_t N) { return SampleOf(Ch, N); };
        Bus.AddNode(Info);
        Bus.SetReadHandler(Guid, [this](uint64_t A, uint32_t& Q) { return Read(A, Q); });
        Bus.SetWriteHandler(Guid, [this](uint64_t A, uint32_t Q) { return Write(A, Q); });
    }
    ~TFW6125UnitModel()
    {
        if (FBus.HasNode(FGuid))
            FBus.SetStreamSource(FStreamChannel, nullptr);
    }

    void SetStatus(uint32_t Register, uint32_t Value)
    {
        std::lock_guard<std::mutex> L(FMutex);
        FStatus[Register] = Value;
    }
    uint32_t Command(uint32_t Register)
    {
        std::lock_guard<std::mutex> L(FMutex);
        return FCommands[Register];
    }
    bool Streaming() const { return FStreaming; }
    int64_t PacketsSent() const { return FPackets; }
    // Ends the stream as if the unit stopped sending.
    void Stop() { FStreaming = false; }
    // Packets the unit may still send (negative: no limit).
    void SetPacketBudget(int64_t N) { FBudget = N; }

private:
    int32_t SampleOf(int Ch, int64_t N) const
    {
        const double W = 2 * M_PI * Frequency;
        const double T = double(N) / 48000.0;
        const double Delta = std::atan(TanDelta);
        double V = 0;
        switch (Ch) {
        case 0: V = Voltage * std::sin(W * T); break;
        case 1: V = Voltage * W * Capacitance * CurrentScale * std::sin(W * T + M_PI / 2 - Delta); break;
        case 2: V = 1e6 * std::sin(W * T); break;
        default: V = 0.5 * Voltage * std::sin(W * T); break;
        }
        if (Noise > 0) {
            const uint64_t H = uint64_t(N) * 6364136223846793005ull + uint64_t(Ch) * 1442695040888963407ull;
            V += Noise * (double((H >> 33) % 2001) / 1000.0 - 1.0);
        }
        return int32_t(std::lround(std::clamp(V, -8388607.0, 8388607.0)));
    }

    uint32_t Read(uint64_t A, uint32_t& Q)
    {
        std::lock_guard<std::mutex> L(FMutex);
        if (A >= cStatusBase && A < cStatusBase + 0x100) {
            Q = FStatus[uint32_t(A - cStatusBase)];
            return 0;
        }
        if (A >= cCommandBase && A < cCommandBase + 0x100) {
            Q = FCommands[uint32_t(A - cCommandBase)];
            return 0;
        }
        if (A >= cCsrBase && A < cCsrBase + 0x400) {
            Q = 0;
            return 0;
        }
        return jx::platform::VHPD_STATUS_UNIT_BUSY;
    }

    uint32_t Write(uint64_t A, uint32_t Q)
    {
        if (A < cCommandBase || A >= cCommandBase + 0x100)
            return jx::platform::VHPD_STATUS_UNIT_BUSY;
        const uint32_t Cmd = uint32_t(A - cCommandBase);
        bool Start = false, StopNow = false;
        {
            std::lock_guard<std::mutex> L(FMutex);
            FCommands[Cmd] = Q;
            if (Cmd == 16 && Q >= 256)
                FStreamChannel = Q - 256;
            if (Cmd == 20 && Q == 257 && !FStreaming)
                Start = true;
            if (Cmd == 20 && Q == 0)
                StopNow = true;
        }
        if (StopNow)
            FStreaming = false;
        if (Start) {
            FStreaming = true;
            FN = 0;
            FTicks = Stream.StartTicks;
            FStampNo = 0;
            FBus.SetStreamSource(FStreamChannel, [this](uint32_t, uint32_t, std::vector<uint8_t>& P) { return Next(P); });
        }
        return 0;
    }

    bool Next(std::vector<uint8_t>& P)
    {
        if (!FStreaming || FBudget == 0)
            return false;
        if (FBudget > 0)
            --FBudget;
        std::vector<uint32_t> Q;
        Stream.AppendPacket(Q, FN, FTicks, FStampNo, int(FPackets));
        ++FPackets;
        P.resize(Q.size() * 4);
        for (size_t I = 0; I < Q.size(); ++I)
            for (int B = 0; B < 4; ++B)
                P[4 * I + size_t(B)] = uint8_t(Q[I] >> (24 - 8 * B));
        return true;
    }

    jx::platform::TSimFw1394Bus& FBus;
    const uint64_t FGuid;
    std::mutex FMutex;
    std::map<uint32_t, uint32_t> FCommands, FStatus;
    uint32_t FStreamChannel = 0;
    std::atomic<bool> FStreaming{false};
    std::atomic<int64_t> FBudget{-1};
    std::atomic<int64_t> FPackets{0};
    int64_t FN = 0, FTicks = 0;
    int FStampNo = 0;
};

} // namespace jx::testsupport
