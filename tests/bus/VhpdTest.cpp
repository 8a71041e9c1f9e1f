#include "bus/Vhpd.h"
#include "bus/VhpdIsoChan.h"
#include "platform/SimFw1394Bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace jx::bus;
using namespace jx::platform;

namespace {

constexpr uint64_t kGuid = 0x0050C2FF00006125ull;

struct Vhpd : ::testing::Test {
    TSimFw1394Bus Bus;
    std::map<uint64_t, uint32_t> Regs;

    void SetUp() override
    {
        TSimFw1394NodeInfo Info;
        Info.Guid = kGuid;
        Info.Vendor = QStringLiteral("Zavra Instruments");
        Info.Model = QStringLiteral("6125");
        Bus.AddNode(Info);
        Bus.SetReadHandler(kGuid, [this](uint64_t A, uint32_t& Q) {
            Q = Regs[A];
            return VHPD_STATUS_SUCCESS;
        });
        Bus.SetWriteHandler(kGuid, [this](uint64_t A, uint32_t Q) {
            Regs[A] = Q;
            return VHPD_STATUS_SUCCESS;
        });
    }

    uint32_t OpenNode(TVhpd& D)
    {
        TVhpdDeviceList* L = D.CreateDeviceList(Fw1394InterfaceGuid());
        const uint32_t S = D.Open(0, L, Fw1394InterfaceGuid());
        TVhpd::DestroyDeviceList(L);
        return S;
    }
};

} // namespace

TEST_F(Vhpd, OpenChecksTheInterfaceVersion)
{
    struct {
        uint16_t Version;
        bool Bus;
        uint32_t Status;
    } Cases[] = {
        {0x0131, false, VHPD_STATUS_VERSION_MISMATCH},
        {0x0132, false, 0},
        {0x0140, false, 0},
        {0x0231, false, VHPD_STATUS_VERSION_MISMATCH},
        {0x0132, true, 0},
        {0x0140, true, VHPD_STATUS_VERSION_MISMATCH},
        {0x0131, true, VHPD_STATUS_VERSION_MISMATCH},
    };
    for (const auto& C : Cases) {
        Bus.SetDriverInfo(C.Version, 0x0100, 1, 1);
        TVhpd D(&Bus);
        const uint32_t S = C.Bus ? D.OpenBusDevice(0) : OpenNode(D);
        EXPECT_EQ(S, C.Status) << std::hex << C.Version << " bus " << C.Bus;
        EXPECT_EQ(D.IsOpen(), C.Status == 0);
        EXPECT_EQ(D.IsCheckedBuild(), C.Status == 0);
        EXPECT_EQ(D.GetDevicePathName(), C.Status == 0 && !C.Bus ? Bus.NodePath(kGuid) : QString());
    }
    EXPECT_EQ(Bus.OpenDeviceCount(), 0);   // refused opens leave nothing open
}

TEST_F(Vhpd, OpenRefusesMissingListsGuidsAndDevices)
{
    TVhpd D(&Bus);
    TVhpdDeviceList* L = D.CreateDeviceList(Fw1394InterfaceGuid());
    ASSERT_EQ(L->Paths.size(), 1u);
    EXPECT_EQ(D.Open(0, nullptr, Fw1394InterfaceGuid()), VHPD_STATUS_INVALID_FUNCTION_PARAM);
    EXPECT_EQ(D.Open(0, L, QUuid()), VHPD_STATUS_INVALID_FUNCTION_PARAM);
    EXPECT_EQ(D.Open(1, L, Fw1394InterfaceGuid()), VHPD_STATUS_NO_SUCH_DEV_INSTANCE);
    EXPECT_EQ(D.OpenBusDevice(1), VHPD_STATUS_DEVICE_NOT_FOUND);
    EXPECT_EQ(D.Open(0, L, Fw1394InterfaceGuid()), 0u);
    EXPECT_EQ(D.Open(5, nullptr, QUuid()), 0u);   // already open
    TVhpd::DestroyDeviceList(L);
    TVhpd NoBackend(nullptr);
    EXPECT_EQ(NoBackend.CreateDeviceList(Fw1394InterfaceGuid()), nullptr);
}

TEST_F(Vhpd, EveryRequestOnAClosedObjectSaysNotOpen)
{
    TVhpd D(&Bus);
    VHPD_DRIVER_INFO I;
    uint32_t U = 0;
    uint64_t Id = 0;
    VHPD_ISOCH_ALLOC_CHAN Ch;
    VHPD_ASYNC_LOCK_DATA LD;
    uint8_t Mem[8];
    const std::pair<const char*, std::function<uint32_t()>> Cases[] = {
        {"GetDriverInfo", [&] { return D.GetDriverInfo(I); }},
        {"ForceBusReset", [&] { return D.ForceBusReset(); }},
        {"GetResetGenerationCount", [&] { return D.GetResetGenerationCount(U); }},
        {"GetDeviceUniqueId", [&] { return D.GetDeviceUniqueId(Id); }},
        {"WaitForResetNotification", [&] { return D.WaitForResetNotification(); }},
        {"IsoQueryCycleTime", [&] { return D.IsoQueryCycleTime(U); }},
        {"IsoAllocChannel", [&] { return D.IsoAllocChannel(Ch); }},
        {"IsoStop", [&] { return D.IsoStop(); }},
        {"AsyncReadSync", [&] { return D.AsyncReadSync(VHPD_ASYNC_READ{}, Mem, 100, nullptr, 4); }},
        {"AsyncLockSync", [&] { return D.AsyncLockSync(VHPD_ASYNC_LOCK{}, LD, 100); }},
        {"IsoReadSync", [&] { return D.IsoReadSync(Mem, 8, nullptr, 100, nullptr); }},
    };
    for (const auto& [Name, Call] : Cases)
        EXPECT_EQ(Call(), VHPD_STATUS_DEVICE_NOT_OPEN) << Name;
    TVhpdBuf Buf(8);
    Buf.mNumberOfBytesToTransfer = 4;
    EXPECT_FALSE(D.AsyncRead(VHPD_ASYNC_READ{}, &Buf));
    EXPECT_EQ(Buf.mStatus, VHPD_STATUS_DEVICE_NOT_OPEN);
    Buf.mStatus = 0;
    EXPECT_FALSE(D.IsoSubmitReadBuffer(&Buf));
    EXPECT_EQ(Buf.mStatus, VHPD_STATUS_DEVICE_NOT_OPEN);
    QString S = QStringLiteral("x");
    EXPECT_EQ(D.GetDeviceVendorString(S), 0);
    EXPECT_TRUE(S.isEmpty());
}

TEST_F(Vhpd, QuadletTransactionsAndTheirTimeOut)
{
    TVhpd D(&Bus);
    ASSERT_EQ(OpenNode(D), 0u);
    VHPD_ASYNC_WRITE W;
    W.DestinationAddress.HighPart = 0xFFFF;
    W.DestinationAddress.LowPart = 0xF0000B14;
    W.BlockSize = 4;
    uint8_t Q[4] = {0, 0, 1, 1};   // 257 as the bus carries it
    uint32_t Bytes = 0;
    ASSERT_EQ(D.AsyncWriteSync(W, Q, 2000, &Bytes, 4), 0u);
    EXPECT_EQ(Bytes, 4u);
    EXPECT_EQ(Regs[0xFFFFF0000B14ull], 257u);

    // A unit that does not answer: the asynchronous request stays pending;
    // a zero wait says time-out and leaves it so.
    Bus.SetTransactionTimeout(true);
    TVhpdBuf Buf(4);
    Buf.mNumberOfBytesToTransfer = 4;
    ASSERT_TRUE(D.AsyncRead(W, &Buf));
    EXPECT_EQ(Buf.mStatus, VHPD_STATUS_PENDING);
    EXPECT_EQ(D.WaitForCompletion(&Buf, 0), VHPD_STATUS_REQUEST_TIMEOUT);
    EXPECT_EQ(D.GetCompletionStatus(&Buf), VHPD_STATUS_PENDING);
    D.CancelThreadRequests();
    EXPECT_EQ(D.WaitForCompletion(&Buf, 0), VHPD_STATUS_ABORTED);

    // The synchronous forms cancel after their time-out and report it.
    EXPECT_EQ(D.AsyncReadSync(W, Q, 20, &Bytes, 4), VHPD_STATUS_REQUEST_TIMEOUT);
    VHPD_ASYNC_LOCK_DATA LD;
    EXPECT_EQ(D.AsyncLockSync(VHPD_ASYNC_LOCK{}, LD, 20), VHPD_STATUS_REQUEST_TIMEOUT);

    // A busy unit fails the transaction with its status.
    Bus.SetTransactionTimeout(false);
    Bus.FailRequest(IOCTL_VHPD_ASYNC_WRITE, VHPD_STATUS_UNIT_BUSY);
    EXPECT_EQ(D.AsyncWriteSync(W, Q, 2000, &Bytes, 4), VHPD_STATUS_UNIT_BUSY);
}

TEST_F(Vhpd, VendorModelAndUniqueId)
{
    TVhpd D(&Bus);
    ASSERT_EQ(OpenNode(D), 0u);
    QString S;
    EXPECT_EQ(D.GetDeviceVendorString(S), 20);   // "Zavra Instruments" in five quadlets
    EXPECT_EQ(S, QStringLiteral("Zavra Instruments"));
    EXPECT_EQ(D.GetDeviceModelString(S), 4);
    EXPECT_EQ(S, QStringLiteral("6125"));
    uint64_t Id = 0;
    ASSERT_EQ(D.GetDeviceUniqueId(Id), 0u);
    EXPECT_EQ(Id, kGuid);
    // A leaf the driver cannot deliver gives no text.
    Bus.FailRequest(IOCTL_VHPD_GET_CONFIG_INFO_BLOCK, VHPD_STATUS_FAILED);
    EXPECT_EQ(D.GetDeviceModelString(S), 0);
    EXPECT_TRUE(S.isEmpty());
}

TEST_F(Vhpd, ResetNotificationEndsWithBusResetAndCloseEndsIt)
{
    TVhpd D(&Bus);
    ASSERT_EQ(OpenNode(D), 0u);
    std::atomic<uint32_t> Result{0};
    std::thread Waiter([&] { Result = D.WaitForResetNotification(); });
    while (Bus.RequestCount(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TVhpd BusDev(&Bus);
    ASSERT_EQ(BusDev.OpenBusDevice(0), 0u);
    ASSERT_EQ(BusDev.ForceBusReset(), 0u);
    Waiter.join();
    EXPECT_EQ(Result.load(), VHPD_STATUS_BUS_RESET);

    std::thread Waiter2([&] { Result = D.WaitForResetNotification(); });
    while (Bus.RequestCount(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION) < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    D.Close();
    Waiter2.join();
    EXPECT_EQ(Result.load(), VHPD_STATUS_ABORTED);
}

TEST(VhpdErrorText, TableSystemAndUnknownCodes)
{
    struct {
        uint32_t Code;
        const char* Text;
    } Cases[] = {
        {0xE0000350, "Bus reset detected."},
        {0xE0008003, "Request timeout interval has expired."},
        {997, "Overlapped I/O operation is in progress."},
        {0xE0001234, "Error code E0001234: Unknown error Code."},
        {0x12, "Error code 00000012: Unknown error Code."},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TVhpd::ErrorText(C.Code), QString::fromUtf8(C.Text));
}

TEST(VhpdBufPool, AllocateGetPutAndFree)
{
    TVhpdBufPool P;
    EXPECT_EQ(P.Get(), nullptr);
    EXPECT_FALSE(P.Allocate(0, 100, true));
    ASSERT_TRUE(P.Allocate(4, 100, true));
    EXPECT_FALSE(P.Allocate(4, 100, true));   // not without FreePool
    const uint32_t Page = TVhpdBufPool::PageSize();
    for (int I = 0; I < 4; ++I) {
        TVhpdBuf* B = P.Buffer(I);
        EXPECT_EQ(B->mBufferSize, 100u);
        EXPECT_FALSE(B->mBufferMemAllocated);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(B->mBufferMem) % Page, 0u);
        if (I > 0) {
            EXPECT_EQ(B->mBufferMem - P.Buffer(I - 1)->mBufferMem, ptrdiff_t(Page));
        }
        EXPECT_EQ(B->mBufferMem[99], 0);
    }
    // Last in, first out: the last buffer of the array is taken first.
    EXPECT_EQ(P.Get(), P.Buffer(3));
    TVhpdBuf* B2 = P.Get();
    EXPECT_EQ(B2, P.Buffer(2));
    EXPECT_EQ(P.CurrentCount(), 2);
    P.Put(B2);
    P.Put(nullptr);
    EXPECT_EQ(P.CurrentCount(), 3);
    EXPECT_EQ(P.Get(), B2);
    P.FreePool();
    EXPECT_EQ(P.NumberOfBuffers(), 0);
    EXPECT_EQ(P.Get(), nullptr);
    // Unaligned buffers sit back to back; buffers without memory.
    ASSERT_TRUE(P.Allocate(2, 100, false));
    EXPECT_EQ(P.Buffer(1)->mBufferMem - P.Buffer(0)->mBufferMem, 100);
    P.FreePool();
    ASSERT_TRUE(P.Allocate(3, 0, true));
    EXPECT_EQ(P.Buffer(2)->mBufferMem, nullptr);
    EXPECT_EQ(P.SizeOfBuffer(), 0u);
}

TEST(VhpdIsoChan, BytesPerFrameFromBandwidth)
{
    const std::pair<uint32_t, uint32_t> Cases[] = {{8000, 4}, {8001, 4}, {32000, 4}, {32001, 8}, {0, 0}, {1408000, 176}};
    for (const auto& [Bw, Bpf] : Cases)
        EXPECT_EQ(TVhpdIsoChan::BytesPerFrameFromBw(Bw), Bpf) << Bw;
    EXPECT_EQ(TVhpdIsoChan::BwFromBytesPerFrame(176), 1408000u);
}

TEST_F(Vhpd, RefusedChannelSetUps)
{
    TVhpdIsoChan C(&Bus);
    TVhpdBufPool Pool;
    C.SetAssociatedBufferPool(&Pool);
    EXPECT_EQ(C.StartChannel(), VHPD_STATUS_REJECTED);   // never set up
    // Not open: the driver refuses and the pool is released.
    EXPECT_EQ(C.SetupListenEx(176, 8, true, 0, 0, 0, 4), VHPD_STATUS_DEVICE_NOT_OPEN);
    EXPECT_EQ(Pool.NumberOfBuffers(), 0);
    EXPECT_EQ(C.AssociatedBufferPool(), nullptr);
    C.SetAssociatedBufferPool(&Pool);
    ASSERT_EQ(OpenNode(C), 0u);
    struct {
        const char* Name;
        uint32_t Bpf, Frames, Channel;
        uint32_t Status;
    } Cases[] = {
        {"channel 64", 176, 8, 64, VHPD_STATUS_INVALID_PARAMETER},
        {"6 bytes a frame", 6, 8, 0, VHPD_STATUS_INVALID_PARAMETER},
        {"no frames", 176, 0, 0, VHPD_STATUS_INVALID_PARAMETER},
    };
    for (const auto& X : Cases) {
        EXPECT_EQ(C.SetupListenEx(X.Bpf, X.Frames, true, 0, 0, X.Channel, 4), X.Status) << X.Name;
        EXPECT_FALSE(C.ListenReady()) << X.Name;
    }
    ASSERT_EQ(C.SetupListenEx(176, 8, true, 0, 0, 0, 4), 0u);
    EXPECT_EQ(Pool.NumberOfBuffers(), 4);
    EXPECT_EQ(Pool.SizeOfBuffer(), 176u * 8);
    EXPECT_EQ(C.SetupListenEx(176, 8, true, 0, 0, 0, 4), VHPD_STATUS_REJECTED);
    EXPECT_EQ(C.SetupTalkEx(176, 8, 2, 1, 4), VHPD_STATUS_REJECTED);
    C.Shutdown();
    EXPECT_FALSE(C.ListenReady());
    EXPECT_EQ(Pool.NumberOfBuffers(), 0);

    // Transmit: the channel is taken on the bus and given back at shutdown;
    // a channel in use elsewhere fails the set-up and releases the pool.
    ASSERT_EQ(C.SetupTalkEx(64, 4, 2, 2, 3), 0u);
    EXPECT_TRUE(C.TalkReady());
    EXPECT_EQ(C.ChannelNumber(), 2u);
    EXPECT_EQ(Bus.ChannelsInUse(), 4u);
    TVhpdIsoChan Other(&Bus);
    TVhpdBufPool OtherPool;
    Other.SetAssociatedBufferPool(&OtherPool);
    ASSERT_EQ(OpenNode(Other), 0u);
    EXPECT_EQ(Other.SetupTalkEx(64, 4, 2, 2, 3), VHPD_STATUS_RESOURCE_IN_USE);
    EXPECT_FALSE(Other.TalkReady());
    EXPECT_EQ(OtherPool.NumberOfBuffers(), 0);
    C.Shutdown();
    EXPECT_EQ(Bus.ChannelsInUse(), 0u);
}

namespace {

// Collects the first byte of every received buffer.
class TRecordingListener : public TVhpdIsoListener {
public:
    using TVhpdIsoListener::TVhpdIsoListener;
    ~TRecordingListener() override { EndWorker(); }

    std::mutex M;
    std::vector<uint8_t> Seen;
    std::vector<uint32_t> Statuses;
    int StopAfter = -1;
    std::atomic<bool> Exited{false};

protected:
    bool PostProcessBuffer(TVhpdBuf* Buf, VHPD_ISOCH_SUBMIT_BUFFER& Submit) override
    {
        std::lock_guard<std::mutex> L(M);
        EXPECT_EQ(Submit.BytesPerFrame, 16u);
        Statuses.push_back(Buf->mStatus);
        if (Buf->mStatus == 0)
            Seen.push_back(Buf->mBufferMem[0]);
        return StopAfter < 0 || int(Statuses.size()) < StopAfter;
    }
    void OnThreadExit() override { Exited = true; }
};

// Numbers every buffer it sends; stops after Count buffers.
class TCountingTalker : public TVhpdIsoTalker {
public:
    using TVhpdIsoTalker::TVhpdIsoTalker;
    ~TCountingTalker() override { EndWorker(); }
    int Count = 0;
    int Filled = 0;

protected:
    bool PreProcessBuffer(TVhpdBuf* Buf, VHPD_ISOCH_SUBMIT_BUFFER&) override
    {
        if (Filled == Count)
            return false;
        std::fill(Buf->mBufferMem, Buf->mBufferMem + Buf->mBufferSize, uint8_t(++Filled));
        return true;
    }
};

template <class T>
void WaitUntil(T Cond)
{
    for (int I = 0; I < 2000 && !Cond(); ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST_F(Vhpd, ListenerHandsOverBuffersInOrderUntilItsProcessingSaysStop)
{
    std::atomic<int> Packets{0};
    Bus.SetStreamSource(0, [&](uint32_t, uint32_t, std::vector<uint8_t>& P) {
        if (Packets >= 40)
            return false;
        P.assign(16, uint8_t(Packets++));
        return true;
    });
    auto L = jx::foundation::TQVThread::New<TRecordingListener>(&Bus);
    L->StopAfter = 5;
    ASSERT_EQ(OpenNode(L->IsoChan()), 0u);
    ASSERT_EQ(L->IsoChan().SetupListenEx(16, 2, true, 0, 0, 0, 3), 0u);
    L->StartThread();
    L->WaitFor();
    EXPECT_TRUE(L->Exited);
    EXPECT_FALSE(L->Running());
    EXPECT_EQ(L->Seen, (std::vector<uint8_t>{0, 2, 4, 6, 8}));
    EXPECT_EQ(L->Pool().CurrentCount(), 3);   // every buffer came back
    EXPECT_EQ(Bus.RequestCount(IOCTL_VHPD_ISOCH_STOP), 1);
}

TEST_F(Vhpd, ListenerStoppingOnTheFirstBufferStopsTheChannel)
{
    Bus.SetStreamSource(0, [](uint32_t, uint32_t, std::vector<uint8_t>& P) {
        P.assign(16, 7);
        return true;
    });
    auto L = jx::foundation::TQVThread::New<TRecordingListener>(&Bus);
    L->StopAfter = 1;
    ASSERT_EQ(OpenNode(L->IsoChan()), 0u);
    ASSERT_EQ(L->IsoChan().SetupListenEx(16, 2, true, 0, 0, 0, 3), 0u);
    L->StartThread();
    L->WaitFor();
    EXPECT_EQ(L->Statuses.size(), 1u);
    EXPECT_EQ(Bus.RequestCount(IOCTL_VHPD_ISOCH_STOP), 1);
    EXPECT_EQ(L->Pool().CurrentCount(), 3);
}

TEST_F(Vhpd, TerminateWhileTheListenerWaitsEndsItWithItsBuffersCollected)
{
    // No stream: every buffer stays pending until Terminate aborts them.
    auto L = jx::foundation::TQVThread::New<TRecordingListener>(&Bus);
    ASSERT_EQ(OpenNode(L->IsoChan()), 0u);
    ASSERT_EQ(L->IsoChan().SetupListenEx(16, 2, true, 0, 0, 0, 4), 0u);
    L->StartThread();
    WaitUntil([&] { return L->Running(); });
    ASSERT_TRUE(L->Running());
    L->Terminate();
    L->WaitFor();
    EXPECT_TRUE(L->Exited);
    EXPECT_EQ(L->Pool().CurrentCount(), 4);
    ASSERT_FALSE(L->Statuses.empty());
    EXPECT_EQ(L->Statuses[0], VHPD_STATUS_ABORTED);
}

TEST_F(Vhpd, ListenerWithoutSetUpEndsAtOnce)
{
    auto L = jx::foundation::TQVThread::New<TRecordingListener>(&Bus);
    ASSERT_EQ(OpenNode(L->IsoChan()), 0u);
    L->StartThread();
    L->WaitFor();
    EXPECT_TRUE(L->Statuses.empty());
    EXPECT_EQ(Bus.RequestCount(IOCTL_VHPD_ISOCH_LISTEN), 0);
}

TEST_F(Vhpd, TalkerSendsWhatItsProcessingFillsThenStops)
{
    auto T = jx::foundation::TQVThread::New<TCountingTalker>(&Bus);
    T->Count = 7;
    ASSERT_EQ(OpenNode(T->IsoChan()), 0u);
    ASSERT_EQ(T->IsoChan().SetupTalkEx(8, 2, 2, 1, 3), 0u);
    T->StartThread();
    T->WaitFor();
    const auto Tx = Bus.Transmitted(1);
    ASSERT_EQ(Tx.size(), 7u);
    for (size_t I = 0; I < Tx.size(); ++I) {
        EXPECT_EQ(Tx[I].Data, std::vector<uint8_t>(16, uint8_t(I + 1)));
        EXPECT_EQ(Tx[I].BytesPerFrame, 8u);
    }
    EXPECT_EQ(T->Pool().CurrentCount(), 3);
    EXPECT_FALSE(T->Running());
}

TEST_F(Vhpd, TalkerWhoseFirstFillFailsNeverStartsAndEnds)
{
    auto T = jx::foundation::TQVThread::New<TCountingTalker>(&Bus);
    T->Count = 2;   // fewer than the pool: the third fill says stop before the start
    ASSERT_EQ(OpenNode(T->IsoChan()), 0u);
    ASSERT_EQ(T->IsoChan().SetupTalkEx(8, 2, 2, 1, 3), 0u);
    T->StartThread();
    T->WaitFor();
    EXPECT_EQ(Bus.RequestCount(IOCTL_VHPD_ISOCH_TALK), 0);
    EXPECT_TRUE(Bus.Transmitted(1).empty());
    EXPECT_EQ(T->Pool().CurrentCount(), 3);
}

// Synchronous requests on one thread while another closes and opens the
// handle again: each request finds the handle open or closed, never half
// gone, and every open checks the driver again (under the same lock the
// requests take, without taking it twice).
TEST_F(Vhpd, SyncRequestsBesideCloseAndReopen)
{
    TVhpd D(&Bus);
    ASSERT_EQ(OpenNode(D), 0u);
    std::atomic<bool> Stop{false};
    std::atomic<int> Bad{0}, Done{0};
    std::thread Requests([&] {
        while (!Stop) {
            VHPD_DRIVER_INFO Info;
            const uint32_t S = D.GetDriverInfo(Info);
            if (S != VHPD_STATUS_SUCCESS && S != VHPD_STATUS_DEVICE_NOT_OPEN)
                ++Bad;
            uint32_t Count = 0;
            const uint32_t G = D.GetResetGenerationCount(Count);
            if (G != VHPD_STATUS_SUCCESS && G != VHPD_STATUS_DEVICE_NOT_OPEN)
                ++Bad;
            ++Done;
        }
    });
    for (int I = 0; I < 300; ++I) {
        D.Close();
        ASSERT_EQ(I % 2 ? OpenNode(D) : D.OpenBusDevice(0), 0u) << I;
    }
    while (Done < 10)
        std::this_thread::yield();
    Stop = true;
    Requests.join();
    EXPECT_EQ(Bad.load(), 0);
}
