#pragma once
// Builds the IEEE 1394 measuring unit's sample stream as the listener
// delivers it: per packet a receive header, two CIP quadlets, eight groups
// of a time stamp and four tagged channel quadlets, and a trailer
// (176 bytes per cycle). Faults on demand: a gap after a given time stamp,
// a wrong tag at a given sample, a packet length.
#include "foundation/IsoDecoders.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace jx::testsupport {

struct TFW6125StreamBuilder {
    // Sample of channel 0..3 at sample index N.
    std::function<int32_t(int Channel, int64_t N)> Sample = [](int Ch, int64_t N) { return int32_t(Ch * 1000 + N); };
    uint32_t StartTicks = 3072 * 100;   // ticks within the second of the first time stamp
    uint32_t Seconds = 5;
    int32_t TicksPerSample = 512;
    int GapAfterStamp = -1;             // 1-based number of the stamp after which the gap lies
    int32_t GapTicks = 0;               // ticks of that gap instead of TicksPerSample
    int64_t BadTagAt = -1;              // sample index whose channel-2 quadlet gets BadTag
    uint32_t BadTag = 5;
    uint32_t DataLength = 168;
    bool ZeroTrailer = false;           // the trailer form with its low half 0

    static uint32_t Header(uint32_t DataLength, uint32_t Channel = 0, uint32_t Tag = 1)
    {
        const uint32_t Ohci = (DataLength << 16) | (Tag << 14) | (Channel << 8) | (0xAu << 4);
        return jx::foundation::SwapQuadlet(Ohci);
    }
    uint32_t Stamp(int64_t Ticks) const
    {
        const int64_t PerSecond = 24576000;
        const uint32_t S = uint32_t((Seconds + Ticks / PerSecond) & 0x7F);
        const int64_t InSecond = Ticks % PerSecond;
        return (S << 25) | (uint32_t(InSecond / 3072) << 12) | uint32_t(InSecond % 3072);
    }

    // One packet: 44 quadlets from sample N and time Ticks on (both advanced).
    void AppendPacket(std::vector<uint32_t>& Q, int64_t& N, int64_t& Ticks, int& StampNo, int P) const
    {
        Q.push_back(Header(DataLength));
        Q.push_back(0x00060000u | uint32_t(P & 0xFF));   // CIP 1
        Q.push_back(0x9E000000u);                        // CIP 2
        for (int G = 0; G < 8; ++G, ++N) {
            Q.push_back(Stamp(Ticks));
            ++StampNo;
            Ticks += StampNo == GapAfterStamp ? GapTicks : TicksPerSample;
            for (int Ch = 0; Ch < 4; ++Ch) {
                uint32_t Tag = uint32_t(Ch + 1);
                if (N == BadTagAt && Ch == 2)
                    Tag = BadTag;
                Q.push_back((Tag << 24) | (uint32_t(Sample(Ch, N)) & 0xFFFFFFu));
            }
        }
        Q.push_back(ZeroTrailer ? 0x12340000u : 0x0C000484u);
    }

    // Quadlets of Packets packets (eight samples of four channels each).
    std::vector<uint32_t> Build(int Packets) const
    {
        std::vector<uint32_t> Q;
        int64_t Ticks = StartTicks;
        int64_t N = 0;
        int StampNo = 0;
        for (int P = 0; P < Packets; ++P)
            AppendPacket(Q, N, Ticks, StampNo, P);
        return Q;
    }
};

} // namespace jx::testsupport
