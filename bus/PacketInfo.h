#pragma once
// One captured packet split into its headers and payload, and the test
// that picks the measuring unit's sample frames out of a segment's traffic.
#include <cstdint>

namespace jx::bus {

struct TPacketInfo {
    uint32_t PacketLen = 0;    // length on the wire
    uint16_t EtherProto = 0;   // 0x0800 for IPv4
    uint8_t EtherSrc[6] = {};
    uint8_t EtherDest[6] = {};
    bool SendFlag = false;     // sent by this computer (source MAC is the adapter's own)
    int64_t TimeStampUs = 0;   // capture time, microseconds since 1970
    uint32_t AddrSrc = 0;      // IPv4 addresses in network order
    uint32_t AddrDest = 0;
    uint8_t ProtoType = 0;     // 1 ICMP, 6 TCP, 17 UDP
    uint16_t PortSrc = 0;      // host order
    uint16_t PortDest = 0;
    bool Fragment = false;     // part of a fragmented datagram
    uint32_t DataLen = 0;      // payload without IP and UDP/TCP headers
    const uint8_t* DataBuf = nullptr;
};

// Link-layer types understood by DecodePacket (libpcap's DLT numbers).
constexpr int cLinkEthernet = 1;   // DLT_EN10MB
constexpr int cLinkRaw = 12;       // DLT_RAW (Linux)
constexpr int cLinkRawAlt = 14;    // DLT_RAW (other systems)
constexpr int cLinkLinuxSLL = 113; // DLT_LINUX_SLL

// Splits a captured packet. False when it is not an intact IPv4 packet;
// every length is checked against the captured bytes.
bool DecodePacket(int LinkType, const uint8_t* Data, uint32_t CapLen, uint32_t WireLen, const uint8_t OwnMac[6],
                  TPacketInfo& Info);

// Which datagrams are sample frames of the unit.
struct TFrameFilter {
    uint32_t UnitAddr = 0;   // network order; 0 = any sender
    uint16_t UnitPort = 23451;
    uint32_t FrameLen = 1028;
};

// A complete UDP datagram of FrameLen bytes to UnitPort from UnitAddr that
// this computer did not send itself.
bool IsSampleFrame(const TPacketInfo& Info, const TFrameFilter& Filter);

} // namespace jx::bus
