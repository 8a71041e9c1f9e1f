#pragma once
// One sample frame of the LAN measuring unit: 257 quadlets, big-endian on
// the wire. Quadlet 0 is the sequence number (24 bits count), quadlet
// 1 + 4*s + c sample s (0..63) of channel c (0 reference, 1 test, 2 mains,
// 3 power amplifier) as 24-bit two's complement. After reception a frame is
// held in host order with the number masked and the samples sign-extended.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jx::instrument {

constexpr size_t cETHFrameQuadlets = 257;
constexpr size_t cETHFrameLen = cETHFrameQuadlets * 4; // 1028 bytes
constexpr int cETHSamplesPerFrame = 64;
constexpr int cETHChannels = 4;
constexpr double cETHSampleRate = 48828.125;
constexpr uint16_t cETHUDPPort = 23451;

struct TETHFrameBuf {
    std::array<uint32_t, cETHFrameQuadlets> Q{};

    uint32_t Seq() const { return Q[0]; }
    int32_t Sample(int AS, int ACh) const { return int32_t(Q[size_t(1 + 4 * AS + ACh)]); }
    // Converts a frame as received (ALen must be 1028); False otherwise.
    bool FromWire(const uint8_t* AData, size_t ALen);
};

using TETHFrameBufAr = std::vector<TETHFrameBuf>;

} // namespace jx::instrument
