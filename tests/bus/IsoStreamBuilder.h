#pragma once
// Builds synthetic isochronous receive buffers of the measuring unit's
// 1394 stream: header, two CIP quadlets, time-stamp/data pairs, trailer.
#include "foundation/IsoDecoders.h"

#include <cstdint>
#include <vector>

namespace jx::bustest {

// Receive header quadlet for a channel (0-15) and a payload length in bytes.
inline uint32_t IsoHeader(uint32_t Channel, uint32_t DataLength)
{
    return 0xA0u << 24 | (0x40u | (Channel & 0x0F)) << 16 | (DataLength & 0xFF) << 8 | ((DataLength >> 8) & 0xFF);
}

inline uint32_t CycleTimeOfTicks(uint64_t Ticks)
{
    const uint64_t sec = (Ticks / 24576000u) & 0x7F;
    const uint64_t rem = Ticks % 24576000u;
    return uint32_t(sec << 25 | (rem / 3072u) << 12 | (rem % 3072u));
}

// Writes whole packets with a time stamp before every data quadlet.
struct TIsoWriter {
    std::vector<uint32_t> Q;
    uint64_t Ticks = 1000000;
    uint32_t TickStep = 512;

    // Marker at the most significant byte: each data quadlet holds its own
    // sample in its lower three bytes (delivered with the following quadlet).
    void Packet(uint32_t Channel, const std::vector<int32_t>& Samples, uint8_t Marker = jx::foundation::cMarkerU)
    {
        const uint32_t len = uint32_t(8 + Samples.size() * 8);
        Q.push_back(IsoHeader(Channel, len));
        Q.push_back(0x00020000u);
        Q.push_back(0x9002FFFFu);
        for (int32_t s : Samples) {
            Q.push_back(CycleTimeOfTicks(Ticks));
            Ticks += TickStep;
            Q.push_back(uint32_t(Marker) << 24 | (uint32_t(s) & 0xFFFFFFu));
        }
        Q.push_back(0x84u);
    }
};

} // namespace jx::bustest
