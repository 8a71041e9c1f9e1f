#pragma once
// Fuzz body for the captured packets and ping replies: any bytes, under any link type, are
// split with every length checked against what was captured.
#include "bus/NetWorkTools.h"
#include "bus/PacketInfo.h"

#include <cstddef>
#include <cstdint>

namespace jx::bus::fuzz {

inline int FuzzPacket(const uint8_t* Data, size_t Size)
{
    if (Size < 2)
        return 0;
    static const int Links[] = {cLinkEthernet, cLinkRaw, cLinkRawAlt, cLinkLinuxSLL};
    const int Link = Links[Data[0] % 4];
    const bool Truncated = Data[1] & 1; // the wire length above the captured one
    const uint8_t* P = Data + 2;
    const uint32_t Cap = uint32_t(Size - 2);
    const uint8_t Own[6] = {2, 0, 0, 0, 0, 1};
    TPacketInfo Info;
    if (DecodePacket(Link, P, Cap, Truncated ? Cap + 100 : Cap, Own, Info)) {
        // The payload lies inside the captured bytes.
        if (Info.DataLen > 0 && (!Info.DataBuf || Info.DataBuf < P || Info.DataBuf + Info.DataLen > P + Cap))
            __builtin_trap();
        TFrameFilter Any;
        Any.UnitAddr = 0;
        IsSampleFrame(Info, Any);
    }
    IsEchoReplyFor(P, Cap, true, uint16_t(Data[1] << 8 | Data[0]), 0x4711);
    IsEchoReplyFor(P, Cap, false, uint16_t(Data[1]), 0);
    return 0;
}

} // namespace jx::bus::fuzz
