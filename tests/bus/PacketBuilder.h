#pragma once
// Builds Ethernet/IPv4 packets for capture files and decoder tests.
#include <QByteArray>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>

namespace jx::bustest {

struct TMac {
    uint8_t B[6];
};

inline uint32_t Ip(const char* AText)
{
    in_addr a{};
    ::inet_pton(AF_INET, AText, &a);
    return a.s_addr;
}

inline void Put16(QByteArray& A, int At, uint16_t V)
{
    A[At] = char(V >> 8);
    A[At + 1] = char(V & 0xFF);
}

// Ethernet + IPv4 + UDP (Proto 17) or TCP (Proto 6) around Payload.
inline QByteArray MakePacket(const TMac& ASrcMac, const TMac& ADstMac, uint32_t ASrc, uint32_t ADst, uint8_t AProto,
                             uint16_t ASrcPort, uint16_t ADstPort, const QByteArray& APayload, uint16_t AFragBits = 0)
{
    const int l4 = AProto == 6 ? 20 : 8;
    QByteArray p(14 + 20 + l4, '\0');
    std::memcpy(p.data(), ADstMac.B, 6);
    std::memcpy(p.data() + 6, ASrcMac.B, 6);
    Put16(p, 12, 0x0800);
    p[14] = char(0x45);
    Put16(p, 16, uint16_t(20 + l4 + APayload.size()));
    Put16(p, 20, AFragBits);
    p[22] = 64;
    p[23] = char(AProto);
    std::memcpy(p.data() + 26, &ASrc, 4);
    std::memcpy(p.data() + 30, &ADst, 4);
    Put16(p, 34, ASrcPort);
    Put16(p, 36, ADstPort);
    if (AProto == 6)
        p[34 + 12] = char(5 << 4);
    else
        Put16(p, 38, uint16_t(8 + APayload.size()));
    return p + APayload;
}

// A sample frame payload: quadlet 0 is the big-endian sequence number.
inline QByteArray FramePayload(uint32_t ASeq, int ASize = 1028)
{
    QByteArray f(ASize, '\0');
    for (int i = 0; i < 4 && i < ASize; ++i)
        f[i] = char((ASeq >> (24 - 8 * i)) & 0xFF);
    return f;
}

inline uint32_t SeqOf(const uint8_t* AData)
{
    return uint32_t(AData[0]) << 24 | uint32_t(AData[1]) << 16 | uint32_t(AData[2]) << 8 | AData[3];
}

} // namespace jx::bustest
