#include "platform/Fw1394Linux.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace jx::platform;
using jx::testsupport::TTempDir;
using jx::testsupport::WriteFileBytes;

namespace {

void WriteNode(const QString& Root, const QString& Name, const std::map<QString, QByteArray>& Attrs)
{
    for (const auto& [Attr, Value] : Attrs)
        ASSERT_TRUE(WriteFileBytes(Root + "/" + Name + "/" + Attr, Value));
}

} // namespace

TEST(Fw1394Sysfs, NodesWithTheirAttributes)
{
    TTempDir Dir;
    const QString Root = Dir.Path();
    WriteNode(Root, "fw0", {{"guid", "0x0011223344556677\n"}, {"vendor", "0x00112233\n"}, {"is_local", "1\n"}});
    WriteNode(Root, "fw10", {{"guid", "0x0050c2ff00006125\n"}, {"vendor", "0x0050c2\n"}, {"model", "0x006125\n"},
                             {"vendor_name", "Zavra\n"}, {"model_name", "Unit 6125\n"}, {"is_local", "0\n"}});
    WriteNode(Root, "fw2", {{"guid", "0x0000000000000002\n"}});
    WriteNode(Root, "fw10.0", {{"guid", "0x0050c2ff00006125\n"}});   // a unit, not a node
    WriteNode(Root, "fw3", {{"vendor", "0x1\n"}});                    // no GUID yet
    WriteNode(Root, "fw4", {{"guid", "garbage\n"}});
    const auto Nodes = ListFwSysfsNodes(Root);
    ASSERT_EQ(Nodes.size(), 3u);
    EXPECT_EQ(Nodes[0].Name, "fw0");
    EXPECT_TRUE(Nodes[0].IsLocal);
    EXPECT_EQ(Nodes[0].Guid, 0x0011223344556677ull);
    EXPECT_EQ(Nodes[1].Name, "fw2");
    EXPECT_EQ(Nodes[2].Name, "fw10");
    EXPECT_EQ(Nodes[2].DevicePath, "/dev/fw10");
    EXPECT_EQ(Nodes[2].Guid, 0x0050C2FF00006125ull);
    EXPECT_EQ(Nodes[2].Vendor, 0x0050C2u);
    EXPECT_EQ(Nodes[2].Model, 0x006125u);
    EXPECT_EQ(Nodes[2].VendorName, "Zavra");
    EXPECT_EQ(Nodes[2].ModelName, "Unit 6125");
    EXPECT_FALSE(Nodes[2].IsLocal);
    EXPECT_TRUE(ListFwSysfsNodes(Root + "/missing").empty());
}

TEST(Fw1394Rewrite, PacketBecomesHeaderPayloadTrailer)
{
    // Header in bus order: 12 bytes, tag 1, channel 0, tcode 0xA, sy 0.
    const uint8_t Header[4] = {0x00, 0x0C, 0x40, 0xA0};
    const uint8_t Payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t Out[24] = {};
    ASSERT_EQ(RewriteFwRxPacket(Header, Payload, 12, 0x1234, Out, sizeof(Out)), 20u);
    const uint8_t Expected[20] = {0xA0, 0x40, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x12, 0x34, 0x04, 0x84};
    EXPECT_EQ(std::memcmp(Out, Expected, 20), 0);

    struct {
        const char* Name;
        size_t PayloadLen, OutLen, Result;
    } Cases[] = {
        {"more payload than the header says: cut", 16, 24, 20},
        {"less payload than the header says", 8, 24, 0},
        {"output too small", 12, 19, 0},
    };
    const uint8_t Long[16] = {};
    for (const auto& C : Cases)
        EXPECT_EQ(RewriteFwRxPacket(Header, Long, C.PayloadLen, 0, Out, C.OutLen), C.Result) << C.Name;
    // An odd length is padded to whole quadlets.
    const uint8_t Odd[4] = {0x00, 0x05, 0x40, 0xA0};
    EXPECT_EQ(RewriteFwRxPacket(Odd, Payload, 5, 0, Out, sizeof(Out)), 16u);
    EXPECT_EQ(Out[9], 0);
}
