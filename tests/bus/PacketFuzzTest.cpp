// Runs the fuzz body of captured packets and ping replies over deterministic mutations of
// sample-frame packets (Ethernet, raw IP, cooked capture) and echo replies.
#include "tests/bus/PacketBuilder.h"
#include "tests/bus/PacketFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

using namespace jx::bustest;

TEST(PacketFuzz, AnyCaptureIsSplitWithinItsBytes)
{
    const TMac Unit{{2, 1, 2, 3, 4, 5}}, Pc{{2, 0, 0, 0, 0, 1}};
    const QByteArray Eth = MakePacket(Unit, Pc, Ip("192.168.0.2"), Ip("192.168.0.44"), 17, 5000, 23451,
                                      FramePayload(1, 64));
    const QByteArray Tcp = MakePacket(Pc, Unit, Ip("192.168.0.44"), Ip("192.168.0.2"), 6, 23451, 80, "xyz");
    const QByteArray Frag = MakePacket(Unit, Pc, Ip("192.168.0.2"), Ip("192.168.0.44"), 17, 1, 2, "ab", 0x2000);
    // An echo reply behind a 20-byte IP header: type 0, code 0, checksum, id 0x4711, sequence 1.
    const QByteArray Echo = QByteArray("\x45\0\0\x1c\0\0\0\0\x40\x01\0\0\x7f\0\0\x01\x7f\0\0\x01", 20)
                            + QByteArray("\0\0\0\0\x47\x11\0\x01", 8);
    const QList<QByteArray> Seeds = {
        QByteArray("\0\0", 2) + Eth, QByteArray("\1\0", 2) + Eth.mid(14), QByteArray("\3\1", 2) + Eth,
        QByteArray("\0\0", 2) + Tcp, QByteArray("\0\0", 2) + Frag, QByteArray("\1\1", 2) + Echo,
        QByteArray("\2\0", 2) + Echo.mid(20),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("\0\x01\x08\x11\x45\x5b\x9b\xff", 8), 4713, "fuzz_packet");
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::bus::fuzz::FuzzPacket, In.Next(200)), 0) << i;
}

// The reply check of the ping: type, sequence, identifier (raw socket only), lengths.
TEST(PacketFuzz, EchoReplyTable)
{
    using jx::bus::IsEchoReplyFor;
    const QByteArray Ip20 = QByteArray("\x45\0\0\x1c\0\0\0\0\x40\x01\0\0\x7f\0\0\x01\x7f\0\0\x01", 20);
    const QByteArray Reply = QByteArray("\0\0\0\0\x47\x11\0\x01", 8);
    const QByteArray Request = QByteArray("\x08\0\0\0\x47\x11\0\x01", 8);
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Raw;
        bool Expect;
    } Cases[] = {
        {"datagram reply", Reply, false, true},
        {"raw reply", Ip20 + Reply, true, true},
        {"request", Request, false, false},
        {"short", Reply.left(7), false, false},
        {"raw without ICMP header", Ip20 + Reply.left(4), true, false},
        {"raw, empty", QByteArray(), true, false},
        {"raw, header length beyond the datagram", QByteArray("\x4f") + Reply, true, false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(IsEchoReplyFor(reinterpret_cast<const uint8_t*>(C.Bytes.constData()), size_t(C.Bytes.size()),
                                 C.Raw, 1, 0x4711),
                  C.Expect)
            << C.Name;
    const QByteArray R = Ip20 + Reply;
    EXPECT_FALSE(IsEchoReplyFor(reinterpret_cast<const uint8_t*>(R.constData()), size_t(R.size()), true, 2, 0x4711))
        << "another sequence number";
    EXPECT_FALSE(IsEchoReplyFor(reinterpret_cast<const uint8_t*>(R.constData()), size_t(R.size()), true, 1, 0x4712))
        << "another identifier on a raw socket";
    EXPECT_TRUE(IsEchoReplyFor(reinterpret_cast<const uint8_t*>(Reply.constData()), 8, false, 1, 0x4712))
        << "the kernel rewrites the identifier of datagram sockets";
}

} // namespace
