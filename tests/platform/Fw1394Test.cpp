/*
 * Drives a simulated FireWire bus through the same device interface that real hardware would use,
 * and checks status, data and bus state after each request. The fixture puts one node on the bus
 * and backs its registers with a map, so a test can see what a transaction left behind. Requests
 * that finish at once are judged by the returned status; those that stay pending report through
 * their overlapped object, which must outlive them. Streaming follows a fixed order: allocate
 * resources, submit buffers, then start listening or talking, and a talker must own its channel
 * first.
 */
#include "platform/SimFw1394Bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace jx::platform;

namespace {

// The two halves differ, so a swapped quadlet order in the ROM would show.
constexpr uint64_t kGuid = 0x0050C2FF00001234ull;

// Sends In and Out as raw bytes with their own sizes; passing one object as both makes it an
// in-out record. Ov ends with this call, so it suits only requests that complete before returning.
// Callers that want no output pass a dummy variable.
template <class TIn, class TOut>
uint32_t Call(IFw1394Device& D, uint32_t Code, const TIn& In, TOut& Out, uint32_t* Bytes = nullptr)
{
    TFw1394Overlapped Ov;
    return D.Ioctl(Code, &In, sizeof(In), &Out, sizeof(Out), Bytes, Ov);
}

// The form without any buffers, for start and abort requests and for provoking the status of a
// missing output buffer. Its Ov is local as well, so it must not be used for requests that stay
// pending.
uint32_t Call0(IFw1394Device& D, uint32_t Code)
{
    TFw1394Overlapped Ov;
    return D.Ioctl(Code, nullptr, 0, nullptr, 0, nullptr, Ov);
}

// Bus is declared before Node and is therefore destroyed after it, so the open device never
// outlives its bus.
struct SimBus : ::testing::Test {
    TSimFw1394Bus Bus;
    std::unique_ptr<IFw1394Device> Node;
    std::map<uint64_t, uint32_t> Regs;

    void SetUp() override
    {
        TSimFw1394NodeInfo Info;
        Info.Guid = kGuid;
        Info.Vendor = QStringLiteral("Zavra");
        Info.Model = QStringLiteral("Unit 6125");
        Info.NodeNumber = 2;
        Bus.AddNode(Info);
        // An address that was never written answers as busy, which the tests use as a register the
        // unit does not have.
        Bus.SetReadHandler(kGuid, [this](uint64_t A, uint32_t& Q) {
            auto It = Regs.find(A);
            if (It == Regs.end())
                return VHPD_STATUS_UNIT_BUSY;
            Q = It->second;
            return VHPD_STATUS_SUCCESS;
        });
        // Writing creates the entry, so an address becomes readable with its first write.
        Bus.SetWriteHandler(kGuid, [this](uint64_t A, uint32_t Q) {
            Regs[A] = Q;
            return VHPD_STATUS_SUCCESS;
        });
        // Starts at a value other than success, so the check below shows that OpenDevice set it.
        uint32_t S = 1;
        Node = Bus.OpenDevice(Bus.NodePath(kGuid), S);
        ASSERT_EQ(S, 0u);
        ASSERT_TRUE(Node);
    }

    // The device takes bytes in bus order, high byte first: 257 is sent as 00 00 01 01. The result
    // is the immediate status of the request.
    uint32_t Write(uint64_t Addr, uint32_t Value)
    {
        VHPD_ASYNC_WRITE W;
        W.DestinationAddress = VHPD_UINT64::From(Addr);
        W.BlockSize = 4;
        uint8_t Buf[4] = {uint8_t(Value >> 24), uint8_t(Value >> 16), uint8_t(Value >> 8), uint8_t(Value)};
        TFw1394Overlapped Ov;
        return Node->Ioctl(IOCTL_VHPD_ASYNC_WRITE, &W, sizeof(W), Buf, 4, nullptr, Ov);
    }
    // Puts the bytes together again, high byte first. Value is overwritten even when the read
    // fails, so the status has to be looked at first.
    uint32_t Read(uint64_t Addr, uint32_t& Value)
    {
        VHPD_ASYNC_READ R;
        R.DestinationAddress = VHPD_UINT64::From(Addr);
        R.BlockSize = 4;
        uint8_t Buf[4] = {};
        TFw1394Overlapped Ov;
        const uint32_t S = Node->Ioctl(IOCTL_VHPD_ASYNC_READ, &R, sizeof(R), Buf, 4, nullptr, Ov);
        Value = (uint32_t(Buf[0]) << 24) | (uint32_t(Buf[1]) << 16) | (uint32_t(Buf[2]) << 8) | Buf[3];
        return S;
    }
};

} // namespace

// Codes outside the table, 0 for success among them, give an empty text, not a general message.
TEST(Fw1394Status, TextsOfTheTableAndNoneOutside)
{
    struct {
        uint32_t Code;
        const char* Text;
    } Cases[] = {
        {0xE0000350, "Bus reset detected."},
        {0xE0008002, "Device not open."},
        {0xE0000304, "Requested byte count doesn\u00B4t match buffer size."},
        {0xE0008020, "Memory allocation failed."},
        {0xE0000500, ""},
        {0, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Fw1394StatusText(C.Code), QString::fromUtf8(C.Text)) << std::hex << C.Code;
}

// A fresh object counts as completed; Begin makes it pending and Complete stores status and byte
// count. A wait that runs out returns false and leaves the request pending.
TEST(Fw1394Overlapped, WaitIsBoundedAndSeesTheCompletion)
{
    TFw1394Overlapped Ov;
    EXPECT_TRUE(Ov.Completed());
    Ov.Begin();
    EXPECT_FALSE(Ov.Wait(0));
    EXPECT_FALSE(Ov.Wait(5));
    EXPECT_EQ(Ov.Status(), VHPD_STATUS_PENDING);
    // Completion comes from another thread. It may happen before or after the wait below begins;
    // either way the wait has to return true.
    std::thread T([&] { Ov.Complete(0, 12); });
    EXPECT_TRUE(Ov.Wait(0xFFFFFFFFu));
    T.join();
    EXPECT_EQ(Ov.Status(), 0u);
    EXPECT_EQ(Ov.BytesTransferred(), 12u);
}

TEST_F(SimBus, ListsNodesAndOpensOnlyKnownPaths)
{
    EXPECT_EQ(Bus.DeviceInterfaces(Fw1394InterfaceGuid()), std::vector<QString>{Bus.NodePath(kGuid)});
    EXPECT_TRUE(Bus.DeviceInterfaces(QUuid::createUuid()).empty());
    uint32_t S = 0;
    EXPECT_FALSE(Bus.OpenDevice(QStringLiteral("\\\\?\\sim1394#node#0000000000000001"), S));
    EXPECT_EQ(S, VHPD_STATUS_DEVICE_NOT_FOUND);
    // The bus itself is a device too, opened by index: 0 exists, 1 does not.
    auto BusDev = Bus.OpenDevice(QString::fromLatin1(Fw1394BusDevicePrefix) + QLatin1Char('0'), S);
    EXPECT_TRUE(BusDev);
    EXPECT_FALSE(Bus.OpenDevice(QString::fromLatin1(Fw1394BusDevicePrefix) + QLatin1Char('1'), S));
    // The fixture's Node and BusDev; the two failed opens are not counted, and destroying BusDev
    // is enough to lower the count.
    EXPECT_EQ(Bus.OpenDeviceCount(), 2);
    BusDev.reset();
    EXPECT_EQ(Bus.OpenDeviceCount(), 1);
}

TEST_F(SimBus, AnswersDriverInfoConfigRomAndNodeAddress)
{
    Bus.SetDriverInfo(0x0140, 0x0203, 77, 1);
    VHPD_DRIVER_INFO I;
    uint32_t Bytes = 0;
    ASSERT_EQ(Call0(*Node, IOCTL_VHPD_GET_DRIVER_INFO), VHPD_STATUS_OUT_BUFFER_TOO_SMALL);
    // One object serves several requests in turn here, which works because each has finished
    // before the next starts.
    TFw1394Overlapped Ov;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_GET_DRIVER_INFO, nullptr, 0, &I, sizeof(I), &Bytes, Ov), 0u);
    EXPECT_EQ(Bytes, 12u);
    EXPECT_EQ(I.IFVersion, 0x0140);
    EXPECT_EQ(I.DriverBuildNumber, 77u);
    EXPECT_EQ(I.Flags, 1u);

    VHPD_CONFIG_INFO_PARAMS P;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS, nullptr, 0, &P, sizeof(P), &Bytes, Ov), 0u);
    EXPECT_EQ(P.ConfigRomHead.NodeID.Value(), kGuid);
    EXPECT_EQ(P.ConfigRomHead.BusName, 0x31333934u);   // "1394"
    // The unique id is also readable from the config ROM, high quadlet first.
    uint32_t Hi = 0, Lo = 0;
    // These addresses are not in Regs, whose handler would answer busy, so the bus answers config
    // ROM reads itself.
    EXPECT_EQ(Read(0xFFFFF000040Cull, Hi), 0u);
    EXPECT_EQ(Read(0xFFFFF0000410ull, Lo), 0u);
    EXPECT_EQ((uint64_t(Hi) << 32) | Lo, kGuid);

    // The leaf size comes from the parameters read before, so that request has to go first.
    std::vector<uint8_t> Leaf(P.ModelLeafBufSize);
    VHPD_CONFIG_INFO_BLOCK_DESC Desc{ModelLeaf};
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_GET_CONFIG_INFO_BLOCK, &Desc, 4, Leaf.data(), uint32_t(Leaf.size()), &Bytes, Ov), 0u);
    EXPECT_EQ(Bytes, 12u + 12u);   // "Unit 6125" in three quadlets
    // The first two bytes count the quadlets after the first one: 5 * 4 = 20, less 8 bytes of
    // descriptor, leaves 12 for the text.
    EXPECT_EQ((Leaf[0] * 256 + Leaf[1]) * 4 - 8, 12);
    // Nine characters in 12 bytes leave zero padding, which ends the string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Leaf.data() + 12)), "Unit 6125");

    VHPD_GET_ADDR_FROM_DO A;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT, A, A), 0u);
    // Node number 2 from SetUp below the bus number: (0x3FF << 6) | 2 = 0xFFC2.
    EXPECT_EQ(A.NodeAddr.NodeNmb, 0xFFC2);
    EXPECT_EQ(A.NodeAddr.BusNmb, 0x3FF);
}

TEST_F(SimBus, QuadletTransactionsReachTheRegisterHandlers)
{
    ASSERT_EQ(Write(0xFFFFF0000B14ull, 257), 0u);
    EXPECT_EQ(Regs[0xFFFFF0000B14ull], 257u);
    uint32_t V = 0;
    EXPECT_EQ(Read(0xFFFFF0000B14ull, V), 0u);
    EXPECT_EQ(V, 257u);
    // A register the unit does not answer.
    EXPECT_EQ(Read(0xFFFFF0000B18ull, V), VHPD_STATUS_UNIT_BUSY);

    // Compare-and-swap: swaps only on a match and returns the old value.
    struct {
        uint32_t Arg, Data, Returned, After;
    } Cases[] = {{257, 5, 257, 5}, {257, 9, 5, 5}};
    // The order of the cases matters, as both work on one register. It starts at 257: the first
    // case matches, returns 257 and stores 5. The second compares 257 with 5, so it returns 5 and
    // the 9 is not stored.
    for (const auto& C : Cases) {
        VHPD_ASYNC_LOCK L;
        L.LockType = CompareSwap;
        L.DestinationAddress = VHPD_UINT64::From(0xFFFFF0000B14ull);
        L.Arg[0] = C.Arg;
        L.Data[0] = C.Data;
        VHPD_ASYNC_LOCK_DATA D;
        ASSERT_EQ(Call(*Node, IOCTL_VHPD_ASYNC_LOCK, L, D), 0u);
        EXPECT_EQ(D.DataReturned[0], C.Returned);
        EXPECT_EQ(Regs[0xFFFFF0000B14ull], C.After);
    }
}

TEST_F(SimBus, FaultsOnDemand)
{
    // The fault is used up after two requests and the third succeeds; the request count includes
    // the failed ones.
    Bus.FailRequest(IOCTL_VHPD_ASYNC_WRITE, VHPD_STATUS_UNIT_BUSY, 2);
    EXPECT_EQ(Write(0x100, 1), VHPD_STATUS_UNIT_BUSY);
    EXPECT_EQ(Write(0x100, 1), VHPD_STATUS_UNIT_BUSY);
    EXPECT_EQ(Write(0x100, 1), 0u);
    EXPECT_EQ(Bus.RequestCount(IOCTL_VHPD_ASYNC_WRITE), 3);

    // A unit that does not answer: the request stays pending until cancelled
    // by its own thread.
    Bus.SetTransactionTimeout(true);
    VHPD_ASYNC_READ R;
    R.BlockSize = 4;
    uint8_t Buf[4];
    TFw1394Overlapped Ov;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_ASYNC_READ, &R, sizeof(R), Buf, 4, nullptr, Ov), VHPD_STATUS_PENDING);
    EXPECT_FALSE(Ov.Wait(10));
    // The id is taken inside the new thread, so it names a thread that has issued nothing, and the
    // pending read must survive. Only the cancel with the id of the issuing thread below ends it.
    std::thread Other([&] { Node->CancelThreadRequests(std::this_thread::get_id()); });
    Other.join();
    EXPECT_FALSE(Ov.Completed());
    Node->CancelThreadRequests(std::this_thread::get_id());
    ASSERT_TRUE(Ov.Wait(0));
    EXPECT_EQ(Ov.Status(), VHPD_STATUS_ABORTED);
}

// The notification has to be pending before the reset is requested. It completes with the bus
// reset status rather than with 0, so a waiter must not take a status other than success for a
// failure here.
TEST_F(SimBus, BusResetCompletesTheNotificationAndCountsTheGeneration)
{
    VHPD_GENERATION_COUNT G0, G1;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_GET_GENERATION_COUNT, G0, G0), 0u);
    TFw1394Overlapped Ov;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION, nullptr, 0, nullptr, 0, nullptr, Ov), VHPD_STATUS_PENDING);
    EXPECT_FALSE(Ov.Wait(0));
    VHPD_BUS_RESET Reset;
    uint32_t None = 0;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_BUS_RESET, Reset, None), 0u);
    ASSERT_TRUE(Ov.Wait(1000));
    EXPECT_EQ(Ov.Status(), VHPD_STATUS_BUS_RESET);
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_GET_GENERATION_COUNT, G1, G1), 0u);
    EXPECT_EQ(G1.Count, G0.Count + 1);
}

TEST_F(SimBus, RemovalFailsPendingAndLaterRequestsAndCloseCompletesAll)
{
    TFw1394Overlapped Ov;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION, nullptr, 0, nullptr, 0, nullptr, Ov), VHPD_STATUS_PENDING);
    // Taken before the removal, because a node leaving the bus counts as a reset itself. The
    // pending notification still ends with the removed status, not with that of a bus reset.
    const uint32_t Resets = Bus.BusResetCount();
    Bus.RemoveNode(kGuid);
    EXPECT_EQ(Bus.BusResetCount(), Resets + 1);
    ASSERT_TRUE(Ov.Wait(0));
    EXPECT_EQ(Ov.Status(), VHPD_STATUS_DEVICE_REMOVED);
    uint32_t V;
    // The handle is still held, but requests through it now fail.
    EXPECT_EQ(Read(0x100, V), VHPD_STATUS_DEVICE_REMOVED);
    EXPECT_TRUE(Bus.DeviceInterfaces(Fw1394InterfaceGuid()).empty());

    // Close on a device with a pending request completes it.
    uint32_t S;
    // The bus device can be opened although its only node is gone.
    auto BusDev = Bus.OpenDevice(QString::fromLatin1(Fw1394BusDevicePrefix) + QLatin1Char('0'), S);
    TFw1394Overlapped Ov2;
    ASSERT_EQ(BusDev->Ioctl(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION, nullptr, 0, nullptr, 0, nullptr, Ov2), VHPD_STATUS_PENDING);
    BusDev->Close();
    ASSERT_TRUE(Ov2.Wait(0));
    EXPECT_EQ(Ov2.Status(), VHPD_STATUS_ABORTED);
    // Close leaves the object usable for calls; they are answered with the not open status.
    EXPECT_EQ(Call0(*BusDev, IOCTL_VHPD_GET_DRIVER_INFO), VHPD_STATUS_DEVICE_NOT_OPEN);
}

TEST_F(SimBus, RefusedIsochronousSetUps)
{
    VHPD_ISOCH_ALLOC_CHAN Ch;
    Ch.ReqChannel = 3;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL, Ch, Ch), 0u);
    EXPECT_EQ(Ch.ChannelGot, 3u);
    // Channels are kept as a bit mask: channel 3 is 1 << 3 = 8.
    EXPECT_EQ(Bus.ChannelsInUse(), 8u);
    // Each row breaks one rule and keeps the rest valid; channel 3 is the one allocated above, so
    // ownership is not what fails in the first two rows.
    struct {
        const char* Name;
        uint32_t Flags, Channel, Bpf;
        uint32_t Status;
    } Cases[] = {
        {"both sides", VHPD_FLAG_ISOCH_TALK | VHPD_FLAG_ISOCH_LISTEN, 3, 64, VHPD_STATUS_INVALID_PARAMETER},
        {"no side", 0, 3, 64, VHPD_STATUS_INVALID_PARAMETER},
        {"channel 64", VHPD_FLAG_ISOCH_LISTEN, 64, 64, VHPD_STATUS_INVALID_PARAMETER},
        {"frame not in quadlets", VHPD_FLAG_ISOCH_LISTEN, 0, 6, VHPD_STATUS_INVALID_PARAMETER},
        {"talk on a channel not owned", VHPD_FLAG_ISOCH_TALK, 4, 64, 0xE0000342},
    };
    for (const auto& C : Cases) {
        VHPD_ISOCH_ALLOC_RES R;
        R.Flags = C.Flags;
        R.UsedChannel = C.Channel;
        R.ExpMaxBytesPerFrame = C.Bpf;
        R.MaxBufferSizeUsed = 640;
        uint32_t None = 0;
        EXPECT_EQ(Call(*Node, IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES, R, None), C.Status) << C.Name;
    }
    // A channel already in use, by this or another handle.
    uint32_t S;
    auto Other = Bus.OpenDevice(Bus.NodePath(kGuid), S);
    // Ch still asks for channel 3, which Node holds.
    EXPECT_EQ(Call(*Other, IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL, Ch, Ch), VHPD_STATUS_RESOURCE_IN_USE);
    // Starting without resources is rejected; closing frees the channel.
    EXPECT_EQ(Call0(*Node, IOCTL_VHPD_ISOCH_LISTEN), VHPD_STATUS_REJECTED);
    // Other stays open, but its request was refused, so it holds no channel and the mask falls to
    // 0.
    Node->Close();
    EXPECT_EQ(Bus.ChannelsInUse(), 0u);
}

TEST_F(SimBus, ReceiveChannelIsFedFromItsSourceOneSlotPerPacket)
{
    // No channel is allocated first: unlike talking, listening does not need to own it. Frames of
    // 16 bytes in a buffer of 48 make three slots.
    VHPD_ISOCH_ALLOC_RES R;
    R.Flags = VHPD_FLAG_ISOCH_LISTEN | VHPD_FLAG_ISOCH_PACKET_BASED;
    R.UsedChannel = 0;
    R.ExpMaxBytesPerFrame = 16;
    R.MaxBufferSizeUsed = 48;
    uint32_t None = 0;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES, R, None), 0u);

    int Available = 4;   // packets the source has ready
    uint8_t Next = 1;
    // Packets are filled with their own number, so a slot shows which one it got. Odd ones have 8
    // bytes, even ones 20, which is 4 more than a slot holds. Returning false means that nothing
    // is ready.
    Bus.SetStreamSource(0, [&](uint32_t Channel, uint32_t, std::vector<uint8_t>& P) {
        EXPECT_EQ(Channel, 0u);
        if (Available == 0)
            return false;
        --Available;
        P.assign(Next % 2 ? 8 : 20, Next);   // a short and an over-long packet
        ++Next;
        return true;
    });
    // The fill value shows which bytes were not written.
    std::vector<uint8_t> B1(48, 0xEE), B2(48, 0xEE);
    TFw1394Overlapped O1, O2;
    VHPD_ISOCH_SUBMIT_BUFFER Sub;
    Sub.BytesPerFrame = 16;
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER, &Sub, sizeof(Sub), B1.data(), 48, nullptr, O1), VHPD_STATUS_PENDING);
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER, &Sub, sizeof(Sub), B2.data(), 48, nullptr, O2), VHPD_STATUS_PENDING);
    EXPECT_FALSE(O1.Completed());   // not started yet
    // Read before the start, because listening delivers the waiting packets within the call.
    const uint32_t Cycle0 = Bus.CycleTime();
    // Four packets are ready: three complete the first buffer and the fourth goes into slot 0 of
    // the second.
    ASSERT_EQ(Call0(*Node, IOCTL_VHPD_ISOCH_LISTEN), 0u);
    ASSERT_TRUE(O1.Wait(0));
    EXPECT_EQ(O1.Status(), 0u);
    // The whole buffer is reported, although slot 0 received only 8 of its 16 bytes.
    EXPECT_EQ(O1.BytesTransferred(), 48u);
    // Slot 0: packet 1 (8 bytes); slot 1: packet 2 cut to the slot; slot 2: packet 3.
    EXPECT_EQ(B1[0], 1);
    EXPECT_EQ(B1[7], 1);
    EXPECT_EQ(B1[8], 0xEE);
    EXPECT_EQ(B1[16], 2);
    EXPECT_EQ(B1[31], 2);
    EXPECT_EQ(B1[32], 3);
    EXPECT_FALSE(O2.Completed());   // one packet in, two missing
    // The cycle number is the 13-bit field from bit 12; it moves on by one for each of the four
    // packets.
    EXPECT_EQ(((Bus.CycleTime() >> 12) & 0x1FFF) - ((Cycle0 >> 12) & 0x1FFF), 4u);
    // Packets 5 and 6 fill the two missing slots; the source is asked again only when Pump runs.
    Available = 2;
    Bus.Pump();
    ASSERT_TRUE(O2.Wait(0));
    EXPECT_EQ(B2[0], 4);
    EXPECT_EQ(B2[16], 5);

    // Abort completes what is still pending.
    TFw1394Overlapped O3;
    // The source is empty again, so this buffer stays pending until the abort.
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER, &Sub, sizeof(Sub), B1.data(), 48, nullptr, O3), VHPD_STATUS_PENDING);
    ASSERT_EQ(Call0(*Node, IOCTL_VHPD_ABORT_IO_BUFFERS), 0u);
    ASSERT_TRUE(O3.Wait(0));
    EXPECT_EQ(O3.Status(), VHPD_STATUS_ABORTED);
}

// Buffers submitted before the start are held back, and talking sends them at once.
TEST_F(SimBus, TransmitBuffersAreCapturedOnceTheChannelTalks)
{
    VHPD_ISOCH_ALLOC_CHAN Ch;
    Ch.ReqChannel = 2;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL, Ch, Ch), 0u);
    VHPD_ISOCH_ALLOC_RES R;
    R.Flags = VHPD_FLAG_ISOCH_TALK;
    R.UsedChannel = 2;
    R.ExpMaxBytesPerFrame = 8;
    R.MaxBufferSizeUsed = 16;
    uint32_t None = 0;
    ASSERT_EQ(Call(*Node, IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES, R, None), 0u);
    uint8_t Data[16];
    for (int I = 0; I < 16; ++I)
        Data[I] = uint8_t(I);
    VHPD_ISOCH_SUBMIT_BUFFER Sub;
    Sub.BytesPerFrame = 8;
    TFw1394Overlapped Ov;
    // 17 bytes exceed the declared maximum of 16 and are no whole number of 8-byte frames. Data
    // has only 16, so the refusal must come before the buffer is read. Ov is free for the next
    // request afterwards.
    EXPECT_EQ(Node->Ioctl(IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, &Sub, sizeof(Sub), Data, 17, nullptr, Ov),
              VHPD_STATUS_INVALID_BUFFER_SIZE);
    ASSERT_EQ(Node->Ioctl(IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, &Sub, sizeof(Sub), Data, 16, nullptr, Ov), VHPD_STATUS_PENDING);
    EXPECT_TRUE(Bus.Transmitted(2).empty());
    ASSERT_EQ(Call0(*Node, IOCTL_VHPD_ISOCH_TALK), 0u);
    ASSERT_TRUE(Ov.Wait(0));
    auto Tx = Bus.Transmitted(2);
    // One entry per submitted buffer, not per frame: the two frames of 8 bytes arrive together as
    // 16.
    ASSERT_EQ(Tx.size(), 1u);
    EXPECT_EQ(Tx[0].BytesPerFrame, 8u);
    EXPECT_EQ(Tx[0].Data, std::vector<uint8_t>(Data, Data + 16));
    EXPECT_EQ(Call0(*Node, IOCTL_VHPD_ISOCH_TALK), VHPD_STATUS_REJECTED);   // already talking
}
