#include "bus/PacketInfo.h"

#include <cstring>

namespace jx::bus {

namespace {
inline uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
} // namespace

bool DecodePacket(int LinkType, const uint8_t* Data, uint32_t CapLen, uint32_t WireLen, const uint8_t OwnMac[6],
                  TPacketInfo& Info)
{
    Info = TPacketInfo{};
    Info.PacketLen = WireLen;
    if (!Data)
        return false;
    uint32_t off = 0;
    switch (LinkType) {
    case cLinkEthernet: {
        if (CapLen < 14)
            return false;
        std::memcpy(Info.EtherDest, Data, 6);
        std::memcpy(Info.EtherSrc, Data + 6, 6);
        uint16_t proto = Be16(Data + 12);
        off = 14;
        while ((proto == 0x8100 || proto == 0x88A8) && CapLen >= off + 4) {
            proto = Be16(Data + off + 2);
            off += 4;
        }
        Info.EtherProto = proto;
        if (OwnMac)
            Info.SendFlag = std::memcmp(Info.EtherSrc, OwnMac, 6) == 0;
        break;
    }
    case cLinkLinuxSLL: {
        if (CapLen < 16)
            return false;
        // Packet type 4 = sent by us; the address field holds the source.
        const uint16_t pktType = Be16(Data);
        const uint16_t addrLen = Be16(Data + 4);
        if (addrLen >= 6)
            std::memcpy(Info.EtherSrc, Data + 6, 6);
        Info.EtherProto = Be16(Data + 14);
        Info.SendFlag = pktType == 4;
        off = 16;
        break;
    }
    case cLinkRaw:
    case cLinkRawAlt:
        Info.EtherProto = 0x0800;
        break;
    default:
        return false;
    }
    if (Info.EtherProto != 0x0800 || CapLen < off + 20)
        return false;
    const uint8_t* ip = Data + off;
    if ((ip[0] >> 4) != 4)
        return false;
    const uint32_t ihl = uint32_t(ip[0] & 0x0F) * 4;
    const uint32_t total = Be16(ip + 2);
    if (ihl < 20 || total < ihl || off + total > CapLen)
        return false;
    const uint16_t frag = Be16(ip + 6);
    Info.Fragment = (frag & 0x2000) != 0 || (frag & 0x1FFF) != 0;
    Info.ProtoType = ip[9];
    std::memcpy(&Info.AddrSrc, ip + 12, 4);
    std::memcpy(&Info.AddrDest, ip + 16, 4);
    const uint8_t* l4 = ip + ihl;
    uint32_t l4len = total - ihl;
    Info.DataBuf = l4;
    Info.DataLen = l4len;
    if (Info.Fragment && (frag & 0x1FFF) != 0)
        return true; // later fragment: no transport header
    if (Info.ProtoType == 17) {
        if (l4len < 8)
            return false;
        const uint32_t ulen = Be16(l4 + 4);
        if (ulen < 8 || ulen > l4len)
            return false;
        Info.PortSrc = Be16(l4);
        Info.PortDest = Be16(l4 + 2);
        Info.DataBuf = l4 + 8;
        Info.DataLen = ulen - 8;
    } else if (Info.ProtoType == 6) {
        if (l4len < 20)
            return false;
        const uint32_t doff = uint32_t(l4[12] >> 4) * 4;
        if (doff < 20 || doff > l4len)
            return false;
        Info.PortSrc = Be16(l4);
        Info.PortDest = Be16(l4 + 2);
        Info.DataBuf = l4 + doff;
        Info.DataLen = l4len - doff;
    }
    return true;
}

bool IsSampleFrame(const TPacketInfo& Info, const TFrameFilter& Filter)
{
    return Info.EtherProto == 0x0800 && !Info.SendFlag && !Info.Fragment && Info.ProtoType == 17
           && Info.PortDest == Filter.UnitPort && Info.DataLen == Filter.FrameLen && Info.DataBuf
           && (Filter.UnitAddr == 0 || Info.AddrSrc == Filter.UnitAddr);
}

} // namespace jx::bus
