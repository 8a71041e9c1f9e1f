/*
 * Runs the Linux FireWire backend against made-up input and compares what it lists, converts or
 * refuses with fixed expectations. Node directories are written into temporary folders and handed
 * to the backend in place of the system's own, so the listing and opening checks do not depend on
 * the machine. The conversion checks need no device: they pass packets, request records and ROM
 * words straight to free functions and look at the bytes that come out. The last test is the
 * exception and talks to real nodes, or is skipped when there are none.
 */
#include "platform/Fw1394Linux.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUuid>

#include <cstring>
#include <map>

using namespace jx::platform;
using jx::testsupport::TTempDir;
using jx::testsupport::WriteFileBytes;

namespace {

// One attribute becomes one file below Root/Name; nothing here creates the directory, so
// WriteFileBytes has to. The ASSERT leaves only this helper, not the calling test, so after a
// failed write the caller goes on with an incomplete node.
void WriteNode(const QString& Root, const QString& Name, const std::map<QString, QByteArray>& Attrs)
{
    for (const auto& [Attr, Value] : Attrs)
        ASSERT_TRUE(WriteFileBytes(Root + "/" + Name + "/" + Attr, Value));
}

} // namespace

// Six directories go in and three nodes come out: a name of the form fwN and a readable GUID are
// both needed to be listed.
TEST(Fw1394Sysfs, NodesWithTheirAttributes)
{
    TTempDir Dir;
    const QString Root = Dir.Path();
    WriteNode(Root, "fw0", {{"guid", "0x0011223344556677\n"}, {"vendor", "0x00112233\n"}, {"is_local", "1\n"}});
    WriteNode(Root, "fw10", {{"guid", "0x0050c2ff00006125\n"}, {"vendor", "0x0050c2\n"}, {"model", "0x006125\n"},
                             {"vendor_name", "Zavra\n"}, {"model_name", "Unit 6125\n"}, {"is_local", "0\n"}});
    // A GUID alone is enough; the other attributes may be missing.
    WriteNode(Root, "fw2", {{"guid", "0x0000000000000002\n"}});
    WriteNode(Root, "fw10.0", {{"guid", "0x0050c2ff00006125\n"}});   // a unit, not a node
    WriteNode(Root, "fw3", {{"vendor", "0x1\n"}});                    // no GUID yet
    // Text that is no number drops the node just as a missing GUID does.
    WriteNode(Root, "fw4", {{"guid", "garbage\n"}});
    const auto Nodes = ListFwSysfsNodes(Root);
    ASSERT_EQ(Nodes.size(), 3u);
    EXPECT_EQ(Nodes[0].Name, "fw0");
    EXPECT_TRUE(Nodes[0].IsLocal);
    EXPECT_EQ(Nodes[0].Guid, 0x0011223344556677ull);
    // Nodes are ordered by number: a plain text sort would put fw10 before fw2.
    EXPECT_EQ(Nodes[1].Name, "fw2");
    EXPECT_EQ(Nodes[2].Name, "fw10");
    // The device path is below /dev although the attributes were read from the temporary root.
    EXPECT_EQ(Nodes[2].DevicePath, "/dev/fw10");
    EXPECT_EQ(Nodes[2].Guid, 0x0050C2FF00006125ull);
    EXPECT_EQ(Nodes[2].Vendor, 0x0050C2u);
    EXPECT_EQ(Nodes[2].Model, 0x006125u);
    EXPECT_EQ(Nodes[2].VendorName, "Zavra");
    EXPECT_EQ(Nodes[2].ModelName, "Unit 6125");
    EXPECT_FALSE(Nodes[2].IsLocal);
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListFwSysfsNodes(Root + "/missing").empty());
}

// The output is the header quadlet with its bytes reversed, the payload unchanged and a trailer
// quadlet: 4 + 12 + 4 = 20 bytes. The trailer starts with the fourth argument, high byte first, so
// 0x1234 gives 0x12 0x34.
TEST(Fw1394Rewrite, PacketBecomesHeaderPayloadTrailer)
{
    // Header in bus order: 12 bytes, tag 1, channel 0, tcode 0xA, sy 0.
    const uint8_t Header[4] = {0x00, 0x0C, 0x40, 0xA0};
    const uint8_t Payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t Out[24] = {};
    ASSERT_EQ(RewriteFwRxPacket(Header, Payload, 12, 0x1234, Out, sizeof(Out)), 20u);
    const uint8_t Expected[20] = {0xA0, 0x40, 0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x12, 0x34, 0x04, 0x84};
    EXPECT_EQ(std::memcmp(Out, Expected, 20), 0);

    // The length in the header (12) decides the size. 16 bytes on hand are cut to 12, 8 are too
    // few, and an output of 19 is one byte short of 20; a refused packet returns 0.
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
    // Five bytes are padded to eight, so 4 + 8 + 4 = 16. The payload fills Out[4] to Out[8], which
    // makes Out[9] the first pad byte.
    EXPECT_EQ(RewriteFwRxPacket(Odd, Payload, 5, 0, Out, sizeof(Out)), 16u);
    EXPECT_EQ(Out[9], 0);
}

// A size of 4 selects the quadlet codes and the other accepted sizes the block codes. Writes carry
// a payload and expect no data back, reads the reverse. A read of 32 bytes into a buffer of 16 is
// refused.
TEST(Fw1394Cdev, DriverTransactionsBecomeKernelRequests)
{
    // The read cases send this write record too, so address and size must lie at the same place in
    // both records.
    auto Rec = [](uint32_t Low, uint32_t Size) {
        VHPD_ASYNC_WRITE W;
        W.DestinationAddress.HighPart = 0xFFFF;
        W.DestinationAddress.LowPart = Low;
        W.BlockSize = Size;
        return W;
    };
    const uint8_t Bytes[16] = {0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const struct {
        uint32_t Code;
        VHPD_ASYNC_WRITE In;
        uint32_t BufferSize, Status, Tcode, Payload, Response;
    } Cases[] = {
        {IOCTL_VHPD_ASYNC_WRITE, Rec(0xF0000B14, 4), 4, 0, 0 /*write quadlet*/, 4, 0},
        {IOCTL_VHPD_ASYNC_READ, Rec(0xF0000D14, 4), 4, 0, 4 /*read quadlet*/, 0, 4},
        {IOCTL_VHPD_ASYNC_WRITE, Rec(0xF0000B00, 16), 16, 0, 1 /*write block*/, 16, 0},
        {IOCTL_VHPD_ASYNC_READ, Rec(0xF0000400, 8), 16, 0, 5 /*read block*/, 0, 8},
        {IOCTL_VHPD_ASYNC_READ, Rec(0xF0000400, 0), 12, 0, 5, 0, 12},   // the whole buffer
        {IOCTL_VHPD_ASYNC_READ, Rec(0xF0000400, 32), 16, VHPD_STATUS_INVALID_BUFFER_SIZE, 0, 0, 0},
        {IOCTL_VHPD_BUS_RESET, Rec(0, 4), 4, VHPD_STATUS_NOT_SUPPORTED, 0, 0, 0},
    };
    for (const auto& C : Cases) {
        TFwCdevRequest R;
        EXPECT_EQ(FwCdevRequestFor(C.Code, &C.In, sizeof(C.In), Bytes, C.BufferSize, R), C.Status) << std::hex << C.In.DestinationAddress.LowPart;
        // A refused request has only its status checked; the contents of R are not looked at.
        if (C.Status != 0)
            continue;
        EXPECT_EQ(R.Tcode, C.Tcode);
        // High part 0xFFFF and low part 0xF0000B14 join to the 48-bit offset 0xFFFFF0000B14.
        EXPECT_EQ(R.Offset, 0xFFFF00000000ull | C.In.DestinationAddress.LowPart);
        EXPECT_EQ(R.Payload.size(), C.Payload);
        EXPECT_EQ(R.ResponseLength, C.Response);
        if (C.Payload)
            EXPECT_EQ(std::memcmp(R.Payload.data(), Bytes, C.Payload), 0);   // bytes go out as they lie
    }
    TFwCdevRequest R;
    // Eight bytes are shorter than the write record, and a null input has length 0: the length has
    // to be checked before the record is read.
    EXPECT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_WRITE, Bytes, 8, Bytes, 4, R), VHPD_STATUS_IN_BUFFER_TOO_SMALL);
    EXPECT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_WRITE, nullptr, 0, Bytes, 4, R), VHPD_STATUS_IN_BUFFER_TOO_SMALL);
}

// Arg and Data are numbers here but leave high byte first, arguments before data: 0x11223344
// becomes 11 22 33 44. One data quadlet makes the expected response 4 bytes, the old value.
TEST(Fw1394Cdev, LockTransactionsCarryArgumentThenDataInBusOrder)
{
    VHPD_ASYNC_LOCK L;
    L.LockType = CompareSwap;
    L.DestinationAddress = VHPD_UINT64::From(0xFFFFF0000220ull);
    L.NmbOfArgQuadlets = 1;
    L.NmbOfDataQuadlets = 1;
    L.Arg[0] = 0x11223344;
    L.Data[0] = 0x55667788;
    VHPD_ASYNC_LOCK_DATA Out;
    TFwCdevRequest R;
    ASSERT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_LOCK, &L, sizeof(L), &Out, sizeof(Out), R), 0u);
    EXPECT_EQ(R.Tcode, 0x12u);   // compare-swap
    EXPECT_EQ(R.Offset, 0xFFFFF0000220ull);
    EXPECT_EQ(R.Payload, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(R.ResponseLength, 4u);
    // Only the lock type changes between these calls, so the transaction code depends on it alone.
    const std::pair<uint32_t, uint32_t> Types[] = {{MaskSwap, 0x11}, {FetchAdd, 0x13}, {LittleAdd, 0x14}, {BoundedAdd, 0x15}, {WrapAdd, 0x16}};
    for (const auto& [Type, Tcode] : Types) {
        L.LockType = Type;
        ASSERT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_LOCK, &L, sizeof(L), &Out, sizeof(Out), R), 0u);
        EXPECT_EQ(R.Tcode, Tcode);
    }
    L.LockType = 6;
    EXPECT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_LOCK, &L, sizeof(L), &Out, sizeof(Out), R), VHPD_STATUS_UNSUPPORTED_LOCK);
    L.LockType = CompareSwap;
    L.NmbOfDataQuadlets = 3;
    EXPECT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_LOCK, &L, sizeof(L), &Out, sizeof(Out), R), VHPD_STATUS_INVALID_PARAMETER);
    // With two data quadlets the count is no longer what is refused; the reply buffer of 4 bytes
    // is.
    L.NmbOfDataQuadlets = 2;
    EXPECT_EQ(FwCdevRequestFor(IOCTL_VHPD_ASYNC_LOCK, &L, sizeof(L), &Out, 4, R), VHPD_STATUS_OUT_BUFFER_TOO_SMALL);
}

TEST(Fw1394Cdev, ResponseCodesRecordsAndControlWords)
{
    // Several response codes share one status, for instance 0x12 and 0x04 both mean a busy unit,
    // so the response code cannot be recovered from the status.
    const std::pair<uint32_t, uint32_t> Rcodes[] = {
        {0x00, VHPD_STATUS_SUCCESS},  {0x12, VHPD_STATUS_UNIT_BUSY},   {0x04, VHPD_STATUS_UNIT_BUSY},
        {0x13, VHPD_STATUS_INVALID_GENERATION}, {0x11, VHPD_STATUS_ABORTED}, {0x14, VHPD_STATUS_TIMEOUT},
        {0x10, VHPD_STATUS_TIMEOUT},  {0x07, VHPD_STATUS_REJECTED},    {0x05, VHPD_STATUS_FAILED},
    };
    for (const auto& [Rcode, Status] : Rcodes)
        EXPECT_EQ(FwRcodeStatus(Rcode), Status) << Rcode;

    // Quadlet 1 is the bus name, quadlets 3 and 4 are the node id, high half first, and quadlet 5
    // is the first one of the root directory.
    const uint32_t Rom[] = {0x0404ABCD, 0x31333934, 0xE0648000, 0x0050C2FF, 0x00006125, 0x00040000};
    const VHPD_CONFIG_INFO_PARAMS P = FwConfigParamsFromRom(Rom, 6, 20, 0);
    EXPECT_EQ(P.ConfigRomHead.BusName, 0x31333934u);
    EXPECT_EQ(P.ConfigRomHead.NodeID.Value(), 0x0050C2FF00006125ull);
    EXPECT_EQ(P.ConfigRomHead.RootDirFirst, 0x00040000u);
    EXPECT_EQ(P.VendorLeafBufSize, 20u);
    // The count limits what is read: the id quadlets lie beyond two, so the id stays 0.
    const VHPD_CONFIG_INFO_PARAMS Short = FwConfigParamsFromRom(Rom, 2, 0, 0);   // a ROM of two quadlets
    EXPECT_EQ(Short.ConfigRomHead.NodeID.Value(), 0u);

    // The low six bits of 0xFFC1 are node 1 and the upper ten are bus 0x3FF, yet NodeNmb keeps all
    // 16 bits.
    const VHPD_NODE_ADDRESS A = FwNodeAddress(0xFFC1);
    EXPECT_EQ(A.NodeNmb, 0xFFC1);
    EXPECT_EQ(A.BusNmb, 0x3FF);

    // Payload length sits in the low bits, header length from bit 24, and bit 16 asks for an
    // interrupt. The transmit word below puts the tag at bit 18 and sy at bit 20.
    EXPECT_EQ(FwIsoRxControl(168, 8, true), 168u | (8u << 24) | (1u << 16));
    EXPECT_EQ(FwIsoRxControl(168, 8, false), 168u | (8u << 24));
    EXPECT_EQ(FwIsoTxControl(56, 1, 0, false), 56u | (1u << 18));
    EXPECT_EQ(FwIsoTxControl(56, 1, 3, true), 56u | (1u << 18) | (3u << 20) | (1u << 16));
    VHPD_ISOCH_SUBMIT_BUFFER Sub;
    // The result is a mask with one bit for each of the four tags. Without a buffer or without the
    // flag all match (15); with the flag, tag 1 gives 1 << 1 = 2.
    EXPECT_EQ(FwTagMatch(nullptr), 15u);
    EXPECT_EQ(FwTagMatch(&Sub), 15u);
    Sub.Flags = 0x20000;
    Sub.TagField = 1;
    EXPECT_EQ(FwTagMatch(&Sub), 2u);
    // Both calls get the register value 0x12345678. Without a wanted start cycle the result is -1;
    // with one, the low two bits of the seconds go above the 13-bit cycle and the offset 0x678 is
    // dropped, giving 0x2345.
    EXPECT_EQ(FwStartCycle(false, 0x12345678), -1);
    // seconds 0b0001001 (low bits 01), cycle 0x345 of the register layout.
    EXPECT_EQ(FwStartCycle(true, (9u << 25) | (0x345u << 12) | 0x678), int32_t((1 << 13) | 0x345));

    // Four bytes of leaf header, eight of descriptor and the five letters padded to eight make 20;
    // the text therefore starts at byte 12.
    const std::vector<uint8_t> Leaf = Fw1394TextLeaf(QStringLiteral("Zavra"));
    ASSERT_EQ(Leaf.size(), 20u);
    EXPECT_EQ(Leaf[1], 4);   // two text quadlets and the two descriptor quadlets
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Leaf.data() + 12), 5), "Zavra");
}

// Two statuses are told apart: a path with nothing behind it is not found, while a file that
// exists but does not behave as a device is not working.
TEST(Fw1394Cdev, WithoutDevicesTheBackendFindsNoBus)
{
    TTempDir Sys, Dev;
    TLinuxFw1394 Empty(Sys.Path(), Dev.Path());
    EXPECT_TRUE(Empty.DeviceInterfaces(Fw1394InterfaceGuid()).empty());
    uint32_t Status = 0;
    EXPECT_EQ(Empty.OpenDevice(Dev.Path() + "/fw1", Status), nullptr);
    EXPECT_EQ(Status, VHPD_STATUS_DEVICE_NOT_FOUND);
    EXPECT_EQ(Empty.OpenDevice(QString::fromLatin1(Fw1394BusDevicePrefix) + "0", Status), nullptr);
    EXPECT_EQ(Status, VHPD_STATUS_DEVICE_NOT_FOUND);

    // A node whose device file is not a firewire character device.
    WriteNode(Sys.Path(), "fw1", {{"guid", "0x0050c2ff00006125\n"}, {"is_local", "0\n"}});
    WriteNode(Sys.Path(), "fw0", {{"guid", "0x0011223344556677\n"}, {"is_local", "1\n"}});
    ASSERT_TRUE(WriteFileBytes(Dev.Path() + "/fw1", "not a device"));
    // Built after the files are in place, so it does not matter whether the backend reads the
    // directories now or at the query.
    TLinuxFw1394 Fake(Sys.Path(), Dev.Path());
    const auto Paths = Fake.DeviceInterfaces(Fw1394InterfaceGuid());
    ASSERT_EQ(Paths.size(), 1u);   // the local card is no node of the list; fw0 has no device file
    EXPECT_EQ(Paths[0], Dev.Path() + "/fw1");
    EXPECT_EQ(Fake.OpenDevice(Paths[0], Status), nullptr);
    EXPECT_EQ(Status, VHPD_STATUS_DEVICE_NOT_WORKING);
    // Another interface class finds nothing even though a node is present.
    EXPECT_TRUE(Fake.DeviceInterfaces(QUuid::createUuid()).empty());
}

TEST(Fw1394Cdev, LiveNodesAnswerTheirConfigRom)
{
    TLinuxFw1394 Real;
    const auto Paths = Real.DeviceInterfaces(Fw1394InterfaceGuid());
    if (Paths.empty())
        GTEST_SKIP() << "no IEEE 1394 node (/dev/fw*) on this machine";
    for (const QString& P : Paths) {
        uint32_t Status = 0;
        auto D = Real.OpenDevice(P, Status);
        // A node that cannot be opened is recorded as a failure without leaving the test, so the
        // remaining nodes are still tried.
        if (!D) {
            ADD_FAILURE() << P.toStdString() << " " << std::hex << Status;
            continue;
        }
        VHPD_CONFIG_INFO_PARAMS Rom;
        uint32_t Bytes = 0;
        TFw1394Overlapped Ov;
        // EXPECT rather than ASSERT, so that Close below is reached even when the answer is wrong.
        EXPECT_EQ(D->Ioctl(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS, nullptr, 0, &Rom, sizeof(Rom), &Bytes, Ov), 0u);
        EXPECT_EQ(Rom.ConfigRomHead.BusName, 0x31333934u) << P.toStdString();   // "1394"
        D->Close();
    }
}
