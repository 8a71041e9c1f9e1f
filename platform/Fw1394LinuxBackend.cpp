// The IEEE 1394 driver on the kernel's firewire character devices.
#include "platform/Fw1394Linux.h"

#include <QFile>
#include <QFileInfo>

#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>

namespace jx::platform {

namespace {

// Asked for in OpenDevice and reported by the driver info request in the high byte, so 4 reads as
// 0x0400 there.
constexpr uint32_t cCdevVersion = 4;
constexpr uint32_t cRxHeaderSize = 8;   // packet header and time stamp per received packet

// Builds the value byte by byte, so it works at any alignment and on any host byte order.
uint32_t GetBE(const uint8_t* P) { return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; }
void PutBE(uint8_t* P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}

// Copies a fixed-size record from the front of the input; extra bytes are ignored. On failure Rec
// stays untouched, and callers that ignore the result go on with the record as it was constructed.
template <class T>
bool ReadIn(const void* In, uint32_t InSize, T& Rec)
{
    if (!In || InSize < sizeof(T))
        return false;
    std::memcpy(&Rec, In, sizeof(T));
    return true;
}

// Takes errno as an argument, so callers must pass it before another system call can overwrite it.
// Values without a case become the general failure.
uint32_t ErrnoStatus(int E)
{
    switch (E) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return VHPD_STATUS_DEVICE_REMOVED;
    case EBUSY:
        return VHPD_STATUS_RESOURCE_IN_USE;
    case EINVAL:
        return VHPD_STATUS_INVALID_PARAMETER;
    case ENOMEM:
        return VHPD_STATUS_NO_MEMORY;
    case ENOTTY:
        return VHPD_STATUS_INVALID_IOCTL;
    case ETIMEDOUT:
        return VHPD_STATUS_TIMEOUT;
    default:
        return VHPD_STATUS_FAILED;
    }
}

} // namespace

// ---------------------------------------------------------------- packing

uint32_t FwCdevRequestFor(uint32_t Code, const void* In, uint32_t InSize, const void* Buffer, uint32_t BufferSize,
                          TFwCdevRequest& R)
{
    // Cleared first, so a refused request leaves no payload or offset from an earlier use.
    R = TFwCdevRequest();
    if (Code == IOCTL_VHPD_ASYNC_READ || Code == IOCTL_VHPD_ASYNC_WRITE) {
        // Reads and writes are both parsed through the write record, so both need an input of at
        // least its size.
        VHPD_ASYNC_WRITE W;
        if (!ReadIn(In, InSize, W))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        // A block size of 0 means the whole buffer. A larger size than the buffer is refused
        // below, as the transfer would run past its end.
        const uint32_t N = W.BlockSize ? W.BlockSize : BufferSize;
        if (!Buffer || N == 0 || N > BufferSize)
            return VHPD_STATUS_INVALID_BUFFER_SIZE;
        // The kernel request takes the 48-bit offset within the node; the node itself is given by
        // the opened device, so the upper bits are dropped.
        R.Offset = W.DestinationAddress.Value() & 0xFFFFFFFFFFFFull;
        if (Code == IOCTL_VHPD_ASYNC_READ) {
            // Exactly 4 bytes select the quadlet form; 8 bytes, or even 2, go out as a block.
            R.Tcode = N == 4 ? TCODE_READ_QUADLET_REQUEST : TCODE_READ_BLOCK_REQUEST;
            R.ResponseLength = N;
        } else {
            R.Tcode = N == 4 ? TCODE_WRITE_QUADLET_REQUEST : TCODE_WRITE_BLOCK_REQUEST;
            const auto* B = static_cast<const uint8_t*>(Buffer);
            // The write payload is taken byte for byte, so the caller supplies it in bus order.
            // Lock operands below are numbers and are converted.
            R.Payload.assign(B, B + N);
        }
        return VHPD_STATUS_SUCCESS;
    }
    if (Code == IOCTL_VHPD_ASYNC_LOCK) {
        VHPD_ASYNC_LOCK L;
        if (!ReadIn(In, InSize, L))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        // Indexed by LockType, so the order here has to follow the lock type values, and the range
        // check below must stay ahead of the lookup.
        static const uint32_t Tcodes[] = {TCODE_LOCK_MASK_SWAP, TCODE_LOCK_COMPARE_SWAP, TCODE_LOCK_FETCH_ADD,
                                          TCODE_LOCK_LITTLE_ADD, TCODE_LOCK_BOUNDED_ADD, TCODE_LOCK_WRAP_ADD};
        if (L.LockType > WrapAdd)
            return VHPD_STATUS_UNSUPPORTED_LOCK;
        // The loops below read Arg and Data up to these counts, so the limits keep them to two
        // quadlets each and the payload to 16 bytes.
        if (L.NmbOfArgQuadlets > 2 || L.NmbOfDataQuadlets == 0 || L.NmbOfDataQuadlets > 2)
            return VHPD_STATUS_INVALID_PARAMETER;
        // For a lock the buffer receives the answer of the node; the operands come from the input
        // record.
        if (!Buffer || BufferSize < 4u * L.NmbOfDataQuadlets)
            return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
        R.Tcode = Tcodes[L.LockType];
        R.Offset = L.DestinationAddress.Value() & 0xFFFFFFFFFFFFull;
        // Argument first, then data, as the bus carries them.
        R.Payload.resize(4u * (L.NmbOfArgQuadlets + L.NmbOfDataQuadlets));
        // With one argument and one data quadlet, as in a compare-swap, the argument fills bytes 0
        // to 3, the data bytes 4 to 7, and 4 bytes are expected back.
        for (uint32_t I = 0; I < L.NmbOfArgQuadlets; ++I)
            PutBE(R.Payload.data() + 4 * I, L.Arg[I]);
        for (uint32_t I = 0; I < L.NmbOfDataQuadlets; ++I)
            PutBE(R.Payload.data() + 4 * (L.NmbOfArgQuadlets + I), L.Data[I]);
        R.ResponseLength = 4u * L.NmbOfDataQuadlets;
        return VHPD_STATUS_SUCCESS;
    }
    return VHPD_STATUS_NOT_SUPPORTED;
}

// Folds the kernel's codes into fewer driver statuses, so the exact cause cannot be recovered
// afterwards. A generation error means the request was issued with an outdated bus generation;
// codes without a case count as failed.
uint32_t FwRcodeStatus(uint32_t Rcode)
{
    switch (Rcode) {
    case RCODE_COMPLETE:
        return VHPD_STATUS_SUCCESS;
    case RCODE_BUSY:
    case RCODE_CONFLICT_ERROR:
        return VHPD_STATUS_UNIT_BUSY;
    case RCODE_GENERATION:
        return VHPD_STATUS_INVALID_GENERATION;
    case RCODE_CANCELLED:
        return VHPD_STATUS_ABORTED;
    case RCODE_NO_ACK:
    case RCODE_SEND_ERROR:
        return VHPD_STATUS_TIMEOUT;
    case RCODE_ADDRESS_ERROR:
    case RCODE_TYPE_ERROR:
        return VHPD_STATUS_REJECTED;
    default:
        return VHPD_STATUS_FAILED;
    }
}

VHPD_CONFIG_INFO_PARAMS FwConfigParamsFromRom(const uint32_t* Rom, size_t N, uint32_t VendorLeafSize, uint32_t ModelLeafSize)
{
    VHPD_CONFIG_INFO_PARAMS P;
    // Quadlets beyond the ROM that was read, or a null Rom, count as 0, so a short ROM still gives
    // a complete record.
    auto Q = [&](size_t I) { return Rom && I < N ? Rom[I] : 0u; };
    P.ConfigRomHead.Information = Q(0);
    P.ConfigRomHead.BusName = Q(1);
    P.ConfigRomHead.BusInfoBlockCaps = Q(2);
    P.ConfigRomHead.NodeID.HighPart = Q(3);
    P.ConfigRomHead.NodeID.LowPart = Q(4);
    P.ConfigRomHead.RootDirFirst = Q(5);
    // The config ROM begins at 0xFFFFF0000400; 24 bytes on, at 0xFFFFF0000418, follows the first
    // quadlet after the six taken above.
    P.UnitDirAddress = VHPD_UINT64::From(0xFFFFF0000400ull + 24);
    P.VendorLeafBufSize = VendorLeafSize;
    P.ModelLeafBufSize = ModelLeafSize;
    return P;
}

VHPD_NODE_ADDRESS FwNodeAddress(uint32_t NodeId)
{
    VHPD_NODE_ADDRESS A;
    // The node field keeps the six node bits with all ten bus bits set. Kernel id 0xFFC1 gives
    // NodeNmb 0xFFC1 and BusNmb 0x3FF.
    A.NodeNmb = uint16_t(0xFFC0u | (NodeId & 0x3Fu));
    A.BusNmb = uint16_t((NodeId >> 6) & 0x3FFu);
    return A;
}

// Both sizes are masked to their fields, so an oversized value is cut and cannot spill into the
// neighbouring bits of the control word.
uint32_t FwIsoRxControl(uint32_t PayloadRoom, uint32_t HeaderSize, bool Interrupt)
{
    return FW_CDEV_ISO_PAYLOAD_LENGTH(PayloadRoom & 0xFFFFu) | FW_CDEV_ISO_HEADER_LENGTH(HeaderSize & 0xFFu) |
           (Interrupt ? FW_CDEV_ISO_INTERRUPT : 0u);
}

uint32_t FwIsoTxControl(uint32_t Payload, uint32_t Tag, uint32_t Sy, bool Interrupt)
{
    return FW_CDEV_ISO_PAYLOAD_LENGTH(Payload & 0xFFFFu) | FW_CDEV_ISO_TAG(Tag & 3u) | FW_CDEV_ISO_SY(Sy & 0xFu) |
           (Interrupt ? FW_CDEV_ISO_INTERRUPT : 0u);
}

// The result is a bit mask, not a tag number: tag 1 becomes 2, tag 3 becomes 8. The submit
// record's tag counts just when its flag bit is set.
uint32_t FwTagMatch(const VHPD_ISOCH_SUBMIT_BUFFER* Submit)
{
    if (!Submit || !(Submit->Flags & 0x20000u))
        return FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS;
    return 1u << (Submit->TagField & 3u);
}

// Seconds 5 and cycle 100 in the driver's cycle time give (5 & 3) * 8192 + 100 = 8292. The low 12
// bits, the offset within a cycle, are dropped, since a start falls on a whole cycle.
int32_t FwStartCycle(bool Synchronized, uint32_t CycleTime)
{
    if (!Synchronized)
        return -1;
    // The kernel takes the low two bits of the seconds and the cycle count.
    return int32_t((((CycleTime >> 25) & 3u) << 13) | ((CycleTime >> 12) & 0x1FFFu));
}


// ---------------------------------------------------------------- device

namespace {

// An opened character device with its own event thread. Ioctl answers simple requests at once and
// puts the others in FPending; the event thread reads kernel events, finds the matching entry,
// removes it under FPendingLock and then completes the caller's record. Whoever takes an entry off
// the list is the one to complete it, which keeps a cancel and an event from completing the same
// request twice.
class TLinuxFw1394Device : public IFw1394Device {
public:
    TLinuxFw1394Device(int Fd, const fw_cdev_get_info& Info, const fw_cdev_event_bus_reset& Reset, std::vector<uint32_t> Rom,
                       QString Vendor, QString Model)
        : FFd(Fd), FCard(Info.card), FRom(std::move(Rom)), FVendor(std::move(Vendor)), FModel(std::move(Model))
    {
        // Set before the thread starts, because from then on a bus reset event may change them
        // under the lock.
        FGeneration = Reset.generation;
        FNodeId = Reset.node_id;
        // Started in the body, when all members are built; in the initialiser list the thread
        // could reach members declared after it too early.
        FThread = std::thread([this] { EventLoop(); });
    }
    // Close joins the thread; destroying a joinable std::thread would end the process.
    ~TLinuxFw1394Device() override { Close(); }

    uint32_t Ioctl(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize, uint32_t* BytesReturned,
                   TFw1394Overlapped& Ov) override;
    void CancelThreadRequests(std::thread::id Thread) override;
    void Close() override;

private:
    // A request the kernel still works on. Ov and Out belong to the caller and must outlive the
    // entry. Closure is the key a transaction response is matched by; the other kinds are matched
    // by kind and age and carry 0.
    struct TPending {
        enum TKind { pkTransaction, pkReset, pkIso, pkResource } Kind;
        TFw1394Overlapped* Ov;
        uint8_t* Out;
        uint32_t OutSize;
        uint64_t Closure;
        // For isochronous buffers: packets in total, packets already filled, the ring slot and the
        // bytes per packet. An asynchronous write uses Frame for its payload size instead.
        uint32_t Packets = 0, Done = 0, Slot = 0, Frame = 0;
        int32_t ResourceResult = -1;
    };

    uint32_t Dispatch(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize, uint32_t& Bytes,
                      TFw1394Overlapped& Ov);
    uint32_t Transaction(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize, TFw1394Overlapped& Ov);
    uint32_t IsoResource(bool Allocate, uint64_t Channels, int32_t Bandwidth, int32_t& Channel);
    uint32_t CreateContext(const VHPD_ISOCH_ALLOC_RES& Res);
    uint32_t SubmitIso(bool Write, const void* In, uint32_t InSize, void* Out, uint32_t OutSize, TFw1394Overlapped& Ov);
    void FreeContext();
    void EventLoop();
    void OnEvent(const uint8_t* E, size_t Len);
    void CompleteIf(uint32_t Status, const std::function<bool(const TPending&)>& Which);

    // Negative once closed. The event thread uses it without a lock, so it may change only after
    // that thread has been joined.
    int FFd;
    const uint32_t FCard;
    std::vector<uint32_t> FRom;
    QString FVendor, FModel;
    // Guards the pending list, the generation and the node id, and is held where the ring mapping
    // is used or replaced. It is not recursive: code holding it must not call CompleteIf.
    std::mutex FPendingLock;
    std::condition_variable FCond;
    std::list<TPending> FPending;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    uint32_t FGeneration = 0, FNodeId = 0;
    // Starts at 1, so a transaction does not share the 0 that the other entries carry.
    uint64_t FNextClosure = 1;
    VHPD_DEVICE_PARAMETERS FParams{0, 1000};
    // Isochronous context of this handle.
    bool FContext = false, FTalk = false;
    uint32_t FHandle = 0, FChannel = 0, FFrame = 0, FRingSlots = 0, FSlotSize = 0, FNextSlot = 0;
    uint8_t* FMap = nullptr;
    size_t FMapSize = 0;
    // The last submit record outlives its request: later submits without a record and the tag
    // filter of a listen start use it.
    VHPD_ISOCH_SUBMIT_BUFFER FLastSubmit;
    bool FHaveSubmit = false;
    uint64_t FChannelMask = 0;
    int32_t FBandwidth = 0;
};

uint32_t TLinuxFw1394Device::Ioctl(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                   uint32_t* BytesReturned, TFw1394Overlapped& Ov)
{
    // Must come before Dispatch. The event thread may complete the request before Dispatch
    // returns, and a later Begin would wipe that result and leave the waiter hanging.
    Ov.Begin();
    uint32_t Bytes = 0;
    const uint32_t S = FFd < 0 ? VHPD_STATUS_DEVICE_NOT_OPEN : Dispatch(Code, In, InSize, Out, OutSize, Bytes, Ov);
    // A pending record is left alone here, as it may already have been completed and destroyed by
    // its owner.
    if (S != VHPD_STATUS_PENDING) {
        Ov.Complete(S, Bytes);
        if (BytesReturned)
            *BytesReturned = Bytes;
    }
    return S;
}

uint32_t TLinuxFw1394Device::Dispatch(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                      uint32_t& Bytes, TFw1394Overlapped& Ov)
{
    // Copies a whole answer record or refuses; a short buffer gets no partial data, and Bytes
    // stays 0.
    auto Answer = [&](const auto& Rec) -> uint32_t {
        if (!Out || OutSize < sizeof(Rec))
            return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
        std::memcpy(Out, &Rec, sizeof(Rec));
        Bytes = sizeof(Rec);
        return VHPD_STATUS_SUCCESS;
    };
    switch (Code) {
    case IOCTL_VHPD_GET_DRIVER_INFO:
        return Answer(VHPD_DRIVER_INFO{0x0132, uint16_t(cCdevVersion << 8), 0, 0});
    case IOCTL_VHPD_GET_DEVICE_PARAMETERS:
        return Answer(FParams);
    case IOCTL_VHPD_SET_DEVICE_PARAMETERS:
        return ReadIn(In, InSize, FParams) ? VHPD_STATUS_SUCCESS : VHPD_STATUS_IN_BUFFER_TOO_SMALL;
    case IOCTL_VHPD_SET_DEVICE_XMIT_PROPERTIES:
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_BUS_RESET: {
        VHPD_BUS_RESET R;
        // The input is optional: without it the record's own initial Flags decide the kind of
        // reset.
        ReadIn(In, InSize, R);
        fw_cdev_initiate_bus_reset B{};
        // Flags 0 ask for the long reset that stands in for the host controller's re-enable.
        B.type = R.Flags == 0 ? FW_CDEV_LONG_RESET : FW_CDEV_SHORT_RESET;
        return ioctl(FFd, FW_CDEV_IOC_INITIATE_BUS_RESET, &B) == 0 ? VHPD_STATUS_SUCCESS : ErrnoStatus(errno);
    }
    case IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION: {
        // Completed by the next reset event the thread handles; a reset handled before this call
        // does not count.
        std::lock_guard<std::mutex> L(FPendingLock);
        FPending.push_back({TPending::pkReset, &Ov, nullptr, 0, 0});
        return VHPD_STATUS_PENDING;
    }
    case IOCTL_VHPD_GET_GENERATION_COUNT: {
        // The event thread writes the generation on a bus reset, hence the lock around a single
        // read.
        std::lock_guard<std::mutex> L(FPendingLock);
        return Answer(VHPD_GENERATION_COUNT{FGeneration});
    }
    case IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT: {
        VHPD_GET_ADDR_FROM_DO A;
        ReadIn(In, InSize, A);
        std::lock_guard<std::mutex> L(FPendingLock);
        A.NodeAddr = FwNodeAddress(FNodeId);
        return Answer(A);
    }
    case IOCTL_VHPD_GET_CONFIG_INFO_PARAMS:
        // The leaf sizes come from the same builder that the block request uses, so a caller can
        // size its buffer from them. An empty text reports 0.
        return Answer(FwConfigParamsFromRom(FRom.data(), FRom.size(), FVendor.isEmpty() ? 0 : uint32_t(Fw1394TextLeaf(FVendor).size()),
                                            FModel.isEmpty() ? 0 : uint32_t(Fw1394TextLeaf(FModel).size())));
    case IOCTL_VHPD_GET_CONFIG_INFO_BLOCK:
        return Fw1394AnswerInfoBlock(In, InSize, Out, OutSize, Bytes, FVendor, FModel);
    case IOCTL_VHPD_ISOCH_QUERY_CYCLE_TIME: {
        fw_cdev_get_cycle_timer2 T{};
        T.clk_id = CLOCK_MONOTONIC;
        if (ioctl(FFd, FW_CDEV_IOC_GET_CYCLE_TIMER2, &T) != 0)
            return ErrnoStatus(errno);
        return Answer(VHPD_ISOCH_CYCLE_TIME{T.cycle_timer});
    }
    case IOCTL_VHPD_ASYNC_READ:
    case IOCTL_VHPD_ASYNC_WRITE:
    case IOCTL_VHPD_ASYNC_LOCK:
        return Transaction(Code, In, InSize, Out, OutSize, Ov);
    case IOCTL_VHPD_ISOCH_QUERY_RESOURCES: {
        VHPD_ISOCH_RESOURCES R;
        ReadIn(In, InSize, R);
        // Fixed figures, without a query to the bus: 4096 bytes per frame and all 64 channels.
        R.AvailableBytesPerFrame = 4096;
        R.AvailableChannels = VHPD_UINT64::From(~0ull);
        return Answer(R);
    }
    case IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL: {
        VHPD_ISOCH_ALLOC_CHAN C;
        if (!ReadIn(In, InSize, C))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        // Channel 5 gives the mask 0x20. A number of 64 or more lets the kernel pick from all
        // channels, and testing it first also avoids an undefined shift.
        const uint64_t Mask = C.ReqChannel < 64 ? (1ull << C.ReqChannel) : ~0ull;
        int32_t Got = -1;
        const uint32_t S = IsoResource(true, Mask, 0, Got);
        if (S != 0)
            return S;
        // Checked before the shift below, which would be undefined for a negative channel.
        if (Got < 0)
            return VHPD_STATUS_RESOURCE_IN_USE;
        FChannelMask |= 1ull << Got;
        C.ChannelGot = uint32_t(Got);
        C.RemChannels = VHPD_UINT64::From(~FChannelMask);
        return Answer(C);
    }
    case IOCTL_VHPD_ISOCH_FREE_CHANNEL: {
        int32_t Got = -1;
        const uint64_t Mask = FChannelMask;
        // Forgotten before the release is tried, so a second free finds nothing to give back and
        // succeeds.
        FChannelMask = 0;
        return Mask ? IsoResource(false, Mask, 0, Got) : VHPD_STATUS_SUCCESS;
    }
    case IOCTL_VHPD_ISOCH_ALLOCATE_BANDWIDTH: {
        VHPD_ISOCH_ALLOC_BW B;
        if (!ReadIn(In, InSize, B))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        // Allocation units at S400: four per quadlet and the packet overhead.
        const int32_t Units = int32_t((B.ReqBytesPerFrame + 3) / 4 * 4 + 512);
        // The units for 100 bytes are 612 and for 101 bytes 616. The sum is kept in FBandwidth so
        // that the free returns the amount that was taken.
        int32_t Got = -1;
        // An empty channel mask asks for bandwidth alone.
        const uint32_t S = IsoResource(true, 0, Units, Got);
        if (S != 0)
            return S;
        FBandwidth = Units;
        B.SelSpeed = B.ReqSpeed;
        B.RemBytesPerFrame = 0;
        return Answer(B);
    }
    case IOCTL_VHPD_ISOCH_FREE_BANDWIDTH: {
        int32_t Got = -1;
        const int32_t Units = FBandwidth;
        FBandwidth = 0;
        return Units ? IsoResource(false, 0, Units, Got) : VHPD_STATUS_SUCCESS;
    }
    case IOCTL_VHPD_ISOCH_SET_CHANNEL_BANDWIDTH:
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES: {
        VHPD_ISOCH_ALLOC_RES R;
        if (!ReadIn(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        return CreateContext(R);
    }
    case IOCTL_VHPD_ISOCH_FREE_RESOURCES:
        FreeContext();
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER:
    case IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER:
        return SubmitIso(Code == IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, In, InSize, Out, OutSize, Ov);
    case IOCTL_VHPD_ISOCH_TALK:
    case IOCTL_VHPD_ISOCH_LISTEN: {
        if (!FContext)
            return VHPD_STATUS_INVALID_PARAMETER;
        VHPD_ISOCH_TALK_LISTEN T;
        // The presence of the record selects a synchronized start. Without it the cycle time is
        // ignored and the start is immediate.
        const bool Sync = ReadIn(In, InSize, T);
        fw_cdev_start_iso S{};
        S.cycle = FwStartCycle(Sync, T.CycleTime);
        // The tag filter applies to reception and is fixed at this point, so the submit record
        // that sets it has to arrive before the listen request.
        S.tags = FTalk ? 0 : FwTagMatch(FHaveSubmit ? &FLastSubmit : nullptr);
        S.handle = FHandle;
        return ioctl(FFd, FW_CDEV_IOC_START_ISO, &S) == 0 ? VHPD_STATUS_SUCCESS : ErrnoStatus(errno);
    }
    case IOCTL_VHPD_ISOCH_STOP: {
        if (!FContext)
            return VHPD_STATUS_SUCCESS;
        fw_cdev_stop_iso S{FHandle};
        return ioctl(FFd, FW_CDEV_IOC_STOP_ISO, &S) == 0 ? VHPD_STATUS_SUCCESS : ErrnoStatus(errno);
    }
    case IOCTL_VHPD_ABORT_IO_BUFFERS:
        // The stream is stopped before its buffers are given back. A buffer aborted halfway
        // reports the bytes of the packets it already holds.
        if (FContext) {
            fw_cdev_stop_iso S{FHandle};
            ioctl(FFd, FW_CDEV_IOC_STOP_ISO, &S);
        }
        CompleteIf(VHPD_STATUS_ABORTED, [](const TPending& P) { return P.Kind == TPending::pkIso; });
        return VHPD_STATUS_SUCCESS;
    default:
        return VHPD_STATUS_NOT_SUPPORTED;
    }
}

uint32_t TLinuxFw1394Device::Transaction(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                         TFw1394Overlapped& Ov)
{
    TFwCdevRequest R;
    const uint32_t S = FwCdevRequestFor(Code, In, InSize, Out, OutSize, R);
    if (S != 0)
        return S;
    // Held across the list entry and the send: a fast response waits for the lock and then finds
    // its entry, and on failure pop_back is sure to remove this very entry.
    std::lock_guard<std::mutex> L(FPendingLock);
    fw_cdev_send_request Q{};
    Q.tcode = R.Tcode;
    // A read has no payload, so the length states how much to fetch; for writes and locks it is
    // the size of what is sent.
    Q.length = uint32_t(R.Payload.empty() ? R.ResponseLength : R.Payload.size());
    Q.offset = R.Offset;
    Q.closure = FNextClosure++;
    // The kernel copies the payload during the call, so the local vector may go afterwards; the
    // caller's Out is still needed for the response.
    Q.data = uint64_t(uintptr_t(R.Payload.empty() ? nullptr : R.Payload.data()));
    // Ties the request to the bus state known here. After a reset the kernel fails it rather than
    // send it to a node number that may have changed.
    Q.generation = FGeneration;
    // The output size is 0 for a write, whose Out is the source buffer, so the response handler
    // copies nothing into it.
    FPending.push_back({TPending::pkTransaction, &Ov, static_cast<uint8_t*>(Out), R.ResponseLength ? R.ResponseLength : 0,
                        Q.closure});
    if (Code == IOCTL_VHPD_ASYNC_WRITE)
        FPending.back().Frame = uint32_t(R.Payload.size());   // the bytes a write reports
    if (ioctl(FFd, FW_CDEV_IOC_SEND_REQUEST, &Q) != 0) {
        FPending.pop_back();
        return ErrnoStatus(errno);
    }
    return VHPD_STATUS_PENDING;
}

// Makes the kernel's asynchronous resource request blocking, with a limit of 2 seconds. The answer
// comes through the event thread, so a call from that thread would wait for itself. The channel
// travels in the record's byte count, where -1 survives the casts both ways.
uint32_t TLinuxFw1394Device::IsoResource(bool Allocate, uint64_t Channels, int32_t Bandwidth, int32_t& Channel)
{
    fw_cdev_allocate_iso_resource A{};
    A.channels = Channels;
    A.bandwidth = Bandwidth;
    std::unique_lock<std::mutex> L(FPendingLock);
    TFw1394Overlapped Ov;
    Ov.Begin();
    // Resource events are handed to the oldest entry of this kind, so concurrent calls are paired
    // with their answers by order.
    FPending.push_back({TPending::pkResource, &Ov, nullptr, 0, 0});
    auto It = std::prev(FPending.end());
    // The ONCE requests leave no resource handle behind; a release names the same channels or
    // units again.
    const auto Req = Allocate ? FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE_ONCE : FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE_ONCE;
    if (ioctl(FFd, Req, &A) != 0) {
        FPending.erase(It);
        return ErrnoStatus(errno);
    }
    // Released before the wait, because the event thread needs this lock to find the entry.
    L.unlock();
    if (!Ov.Wait(2000)) {
        L.lock();
        // Searched anew by address: the event thread may have erased the entry after the timeout,
        // and It would then be invalid. An entry left behind would point to this stack frame.
        for (auto P = FPending.begin(); P != FPending.end(); ++P)
            if (P->Ov == &Ov) {
                FPending.erase(P);
                break;
            }
        return VHPD_STATUS_TIMEOUT;
    }
    Channel = int32_t(Ov.BytesTransferred());
    return Ov.Status();
}

uint32_t TLinuxFw1394Device::CreateContext(const VHPD_ISOCH_ALLOC_RES& Res)
{
    if (FContext)
        return VHPD_STATUS_RESOURCE_IN_USE;
    // A receive frame spends 8 bytes on header and trailer, so the minimum of 12 leaves room for
    // one quadlet of data. Zero counts would leave the ring without slots or the slots without
    // room.
    if (Res.MaxNmbOfBuffersUsed == 0 || Res.MaxBufferSizeUsed == 0 || Res.ExpMaxBytesPerFrame < 12)
        return VHPD_STATUS_INVALID_PARAMETER;
    FTalk = Res.Flags & VHPD_FLAG_ISOCH_TALK;
    fw_cdev_create_iso_context C{};
    C.type = FTalk ? FW_CDEV_ISO_CONTEXT_TRANSMIT : FW_CDEV_ISO_CONTEXT_RECEIVE;
    C.header_size = FTalk ? 0 : cRxHeaderSize;
    C.channel = Res.UsedChannel & 0x3F;
    // Speed codes above 2 are lowered to S400.
    C.speed = Res.UsedSpeed > 2 ? SCODE_400 : Res.UsedSpeed;
    C.closure = 0;
    if (ioctl(FFd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &C) != 0)
        return ErrnoStatus(errno);
    const size_t Page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages for the mapping: 10 buffers of 3000 bytes with 4096-byte pages
    // give 8 pages, 32768 bytes.
    const size_t Size = (size_t(Res.MaxNmbOfBuffersUsed) * Res.MaxBufferSizeUsed + Page - 1) / Page * Page;
    // Memory shared with the host controller. Packets are sent from and received into this ring,
    // and the callers' buffers are copied to or from it.
    void* M = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
    if (M == MAP_FAILED)
        return ErrnoStatus(errno);
    // The event thread reads the ring fields under this lock, so they change as one set.
    std::lock_guard<std::mutex> L(FPendingLock);
    FMap = static_cast<uint8_t*>(M);
    FMapSize = Size;
    FHandle = C.handle;
    FChannel = C.channel;
    FFrame = Res.ExpMaxBytesPerFrame;
    FRingSlots = Res.MaxNmbOfBuffersUsed;
    FSlotSize = Res.MaxBufferSizeUsed;
    FNextSlot = 0;
    FContext = true;
    return VHPD_STATUS_SUCCESS;
}

// The order matters: the stream is stopped, the waiting buffers are completed, and then the ring
// is unmapped.
void TLinuxFw1394Device::FreeContext()
{
    if (FContext) {
        fw_cdev_stop_iso S{FHandle};
        ioctl(FFd, FW_CDEV_IOC_STOP_ISO, &S);
    }
    // Called before the guard below, since CompleteIf takes the same lock.
    CompleteIf(VHPD_STATUS_ABORTED, [](const TPending& P) { return P.Kind == TPending::pkIso; });
    std::lock_guard<std::mutex> L(FPendingLock);
    if (FMap)
        munmap(FMap, FMapSize);
    // A null map makes SubmitIso refuse and the interrupt handler stop, where a stale pointer
    // would be read after unmapping.
    FMap = nullptr;
    FMapSize = 0;
    // The kernel keeps one context per file until it is closed.
}

uint32_t TLinuxFw1394Device::SubmitIso(bool Write, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                       TFw1394Overlapped& Ov)
{
    std::lock_guard<std::mutex> L(FPendingLock);
    // A context runs in one direction, so a read buffer on a talk context, or the reverse, is
    // refused.
    if (!FContext || !FMap || Write != FTalk)
        return VHPD_STATUS_INVALID_PARAMETER;
    if (!Out || OutSize == 0 || OutSize > FSlotSize)
        return VHPD_STATUS_INVALID_BUFFER_SIZE;
    VHPD_ISOCH_SUBMIT_BUFFER Sub;
    if (ReadIn(In, InSize, Sub)) {
        FLastSubmit = Sub;
        FHaveSubmit = true;
    }
    // A transmit buffer may bring its own packet size in the submit record; reception uses the
    // size set with the context.
    const uint32_t Frame = Write && FHaveSubmit && Sub.BytesPerFrame ? Sub.BytesPerFrame : FFrame;
    // Whole packets only: a buffer of 4096 bytes with frames of 200 makes 20 packets, and the last
    // 96 bytes stay unused.
    const uint32_t Packets = OutSize / Frame;
    if (Packets == 0)
        return VHPD_STATUS_INVALID_BUFFER_SIZE;
    const uint32_t Slot = FNextSlot;
    // Slots go round in submit order, with three slots 0, 1, 2, 0. A caller must not have more
    // buffers pending than there are slots, or a new one shares the memory of one still in use.
    FNextSlot = (FNextSlot + 1) % FRingSlots;
    uint8_t* Base = FMap + size_t(Slot) * FSlotSize;
    std::vector<uint32_t> Controls(Packets);
    for (uint32_t I = 0; I < Packets; ++I) {
        // Interrupting after the last packet gives one event per full buffer instead of one per
        // packet.
        const bool Last = I + 1 == Packets;
        Controls[I] = Write ? FwIsoTxControl(Frame, FHaveSubmit ? FLastSubmit.TagField : 1, FHaveSubmit ? FLastSubmit.SyField : 0, Last)
                            : FwIsoRxControl(Frame - 8, cRxHeaderSize, Last);
    }
    // Filled before queueing, because the controller may send from the ring as soon as the packets
    // are queued.
    if (Write)
        std::memcpy(Base, Out, size_t(Packets) * Frame);
    fw_cdev_queue_iso Q{};
    Q.packets = uint64_t(uintptr_t(Controls.data()));
    Q.data = uint64_t(uintptr_t(Base));
    Q.size = uint32_t(Controls.size() * sizeof(uint32_t));
    Q.handle = FHandle;
    if (ioctl(FFd, FW_CDEV_IOC_QUEUE_ISO, &Q) != 0)
        return ErrnoStatus(errno);
    // Entered after the queue call succeeded but under the same lock, so an interrupt for these
    // packets cannot look for the entry too early.
    TPending P{TPending::pkIso, &Ov, static_cast<uint8_t*>(Out), OutSize, 0};
    P.Packets = Packets;
    P.Slot = Slot;
    P.Frame = Frame;
    FPending.push_back(P);
    return VHPD_STATUS_PENDING;
}

// Removes the matching entries under the lock and completes them after it, so woken waiters do not
// run into a held lock. Which runs with the lock held and must not take it. An isochronous buffer
// reports its finished part: 3 packets of 200 bytes give 600.
void TLinuxFw1394Device::CompleteIf(uint32_t Status, const std::function<bool(const TPending&)>& Which)
{
    std::vector<std::pair<TFw1394Overlapped*, uint32_t>> Done;
    {
        std::lock_guard<std::mutex> L(FPendingLock);
        for (auto It = FPending.begin(); It != FPending.end();) {
            if (Which(*It)) {
                Done.push_back({It->Ov, It->Kind == TPending::pkIso ? It->Done * It->Frame : 0});
                It = FPending.erase(It);
            } else {
                ++It;
            }
        }
    }
    for (auto& [Ov, N] : Done)
        Ov->Complete(Status, N);
}

// The kernel is not told. A response to a cancelled transaction finds no entry with its closure
// later and is dropped, so it does not write to the caller's buffer.
void TLinuxFw1394Device::CancelThreadRequests(std::thread::id Thread)
{
    CompleteIf(VHPD_STATUS_ABORTED, [Thread](const TPending& P) { return P.Ov->Issuer() == Thread; });
}

// Joins the event thread first, so nobody else reads the descriptor or the ring while they go. It
// must not run on that thread, which would join itself. Requests left over are completed before
// the descriptor closes, and a second call returns at once.
void TLinuxFw1394Device::Close()
{
    if (FFd < 0)
        return;
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    FreeContext();
    CompleteIf(VHPD_STATUS_ABORTED, [](const TPending&) { return true; });
    ::close(FFd);
    FFd = -1;
}

void TLinuxFw1394Device::EventLoop()
{
    // A read returns one event, with its response data or packet headers behind it, so the buffer
    // has to hold the largest of them.
    std::vector<uint8_t> Buf(64 * 1024 + 4096);
    while (!FStop) {
        pollfd P{FFd, POLLIN, 0};
        const int N = poll(&P, 1, 100);   // bounded: a close is noticed
        // Covers the timeout and an interrupted poll alike; both lead back to the stop flag.
        if (N <= 0)
            continue;
        if (P.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The node is gone: every request fails with it.
            CompleteIf(VHPD_STATUS_DEVICE_REMOVED, [](const TPending&) { return true; });
            // The condition persists and poll would return at once, so the pause prevents a busy
            // loop. Later passes also fail requests added in the meantime.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const ssize_t Len = read(FFd, Buf.data(), Buf.size());
        if (Len > 0)
            OnEvent(Buf.data(), size_t(Len));
    }
}

// The common head names the event type; the full structure is copied out once the length covers
// it. Shorter events and unknown types are ignored.
void TLinuxFw1394Device::OnEvent(const uint8_t* E, size_t Len)
{
    if (Len < sizeof(fw_cdev_event_common))
        return;
    fw_cdev_event_common Common;
    std::memcpy(&Common, E, sizeof(Common));
    switch (Common.type) {
    case FW_CDEV_EVENT_BUS_RESET: {
        fw_cdev_event_bus_reset R;
        if (Len < sizeof(R))
            return;
        std::memcpy(&R, E, sizeof(R));
        {
            // Stored before the waiters are woken, so one that then asks for the generation or its
            // address gets the new values.
            std::lock_guard<std::mutex> L(FPendingLock);
            FGeneration = R.generation;
            FNodeId = R.node_id;
        }
        CompleteIf(VHPD_STATUS_BUS_RESET, [](const TPending& P) { return P.Kind == TPending::pkReset; });
        return;
    }
    case FW_CDEV_EVENT_RESPONSE: {
        fw_cdev_event_response R;
        if (Len < sizeof(R))
            return;
        std::memcpy(&R, E, sizeof(R));
        TFw1394Overlapped* Ov = nullptr;
        uint32_t Bytes = 0;
        {
            std::lock_guard<std::mutex> L(FPendingLock);
            for (auto It = FPending.begin(); It != FPending.end(); ++It) {
                if (It->Kind != TPending::pkTransaction || It->Closure != R.closure)
                    continue;
                Ov = It->Ov;
                // Limited by what was really read as well as by the stated length; the copy below
                // is also limited by the caller's buffer. A 4-byte answer to an 8-byte read thus
                // reports 4.
                const size_t Avail = std::min<size_t>(R.length, Len - sizeof(R));
                if (R.rcode == RCODE_COMPLETE && It->OutSize) {
                    const size_t N = std::min<size_t>(Avail, It->OutSize);
                    std::memcpy(It->Out, E + sizeof(R), N);
                    Bytes = uint32_t(N);
                } else if (R.rcode == RCODE_COMPLETE) {
                    // A write gets no data back, so it reports the payload size kept when it was
                    // sent.
                    Bytes = It->Frame;
                }
                FPending.erase(It);
                break;
            }
        }
        // The data is in place before the waiter wakes. A response without an entry belongs to a
        // request that was already cancelled.
        if (Ov)
            Ov->Complete(FwRcodeStatus(R.rcode), Bytes);
        return;
    }
    case FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED:
    case FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED: {
        fw_cdev_event_iso_resource R;
        if (Len < sizeof(R))
            return;
        std::memcpy(&R, E, sizeof(R));
        TFw1394Overlapped* Ov = nullptr;
        {
            std::lock_guard<std::mutex> L(FPendingLock);
            for (auto It = FPending.begin(); It != FPending.end(); ++It)
                if (It->Kind == TPending::pkResource) {
                    Ov = It->Ov;
                    FPending.erase(It);
                    break;
                }
        }
        // A channel request reports bandwidth 0 and fails with channel -1. A bandwidth request
        // reports channel -1 even on success, for instance with 612 units, so the channel alone
        // does not decide.
        const bool Failed = (R.channel < 0 && R.bandwidth == 0) || (R.bandwidth < 0);
        if (Ov)
            Ov->Complete(Failed ? VHPD_STATUS_RESOURCE_IN_USE : VHPD_STATUS_SUCCESS, uint32_t(R.channel));
        return;
    }
    case FW_CDEV_EVENT_ISO_INTERRUPT: {
        fw_cdev_event_iso_interrupt I;
        if (Len < sizeof(I))
            return;
        std::memcpy(&I, E, sizeof(I));
        const uint8_t* Headers = E + sizeof(I);
        // The headers follow the event structure, 8 bytes per packet; their stated size is cut to
        // the bytes that were read.
        const size_t HeaderBytes = std::min<size_t>(I.header_length, Len - sizeof(I));
        std::vector<std::pair<TFw1394Overlapped*, uint32_t>> Done;
        {
            std::lock_guard<std::mutex> L(FPendingLock);
            if (FTalk) {
                // One interrupt per buffer: its last packet went out.
                for (auto It = FPending.begin(); It != FPending.end(); ++It)
                    if (It->Kind == TPending::pkIso) {
                        Done.push_back({It->Ov, It->Packets * It->Frame});
                        FPending.erase(It);
                        break;
                    }
            } else {
                size_t Packets = HeaderBytes / cRxHeaderSize;
                // An event can cover the end of one buffer and the start of the next, so the
                // oldest pending buffer is looked up again for each packet. Headers without a
                // buffer are dropped.
                for (size_t K = 0; K < Packets;) {
                    auto It = std::find_if(FPending.begin(), FPending.end(), [](const TPending& P) { return P.Kind == TPending::pkIso; });
                    if (It == FPending.end() || !FMap)
                        break;
                    const uint8_t* H = Headers + K * cRxHeaderSize;
                    // The low half of the second header quadlet is the time stamp.
                    const uint16_t Stamp = uint16_t(GetBE(H + 4));
                    const uint32_t Room = It->Frame - 8;
                    // Packets lie closer together in the ring than in the caller's buffer, which
                    // has room for header and trailer. With frames of 200 bytes, packet 3 is read
                    // at offset 576 of the slot and written at offset 600 of Out.
                    const uint8_t* Payload = FMap + size_t(It->Slot) * FSlotSize + size_t(It->Done) * Room;
                    const uint32_t DataLen = std::min<uint32_t>(GetBE(H) >> 16, Room);
                    uint8_t Hdr[4];
                    // The length in the header is replaced by the clipped one, so the rewrite does
                    // not expect more data than the ring holds; the low half with tag, channel and
                    // sy stays.
                    PutBE(Hdr, (GetBE(H) & 0xFFFFu) | (DataLen << 16));
                    uint8_t* Dst = It->Out + size_t(It->Done) * It->Frame;
                    // Frames have a fixed distance, so the part behind a short packet is cleared
                    // of what the buffer held before.
                    std::memset(Dst, 0, It->Frame);
                    RewriteFwRxPacket(Hdr, Payload, DataLen, Stamp, Dst, It->Frame);
                    ++It->Done;
                    ++K;
                    // Erased as soon as it is full, which makes the next buffer the oldest for the
                    // following packet.
                    if (It->Done >= It->Packets) {
                        Done.push_back({It->Ov, It->Packets * It->Frame});
                        FPending.erase(It);
                    }
                }
            }
        }
        // Completed after the lock is released, with the pointers gathered above, as the entries
        // themselves are gone.
        for (auto& [Ov, N] : Done)
            Ov->Complete(VHPD_STATUS_SUCCESS, N);
        return;
    }
    default:
        return;
    }
}

} // namespace

// ---------------------------------------------------------------- backend

TLinuxFw1394::TLinuxFw1394(QString SysRoot, QString DevRoot) : FSysRoot(std::move(SysRoot)), FDevRoot(std::move(DevRoot)) {}

std::vector<QString> TLinuxFw1394::DeviceInterfaces(const QUuid& InterfaceGuid)
{
    std::vector<QString> Paths;
    if (InterfaceGuid != Fw1394InterfaceGuid())
        return Paths;
    for (const TFwSysfsNode& N : ListFwSysfsNodes(FSysRoot)) {
        const QString Dev = FDevRoot + QLatin1Char('/') + N.Name;
        // Local cards are reached through the bus device path instead. The file check leaves out
        // nodes known to sysfs whose device file is absent.
        if (!N.IsLocal && QFileInfo::exists(Dev))
            Paths.push_back(Dev);
    }
    return Paths;
}

std::unique_ptr<IFw1394Device> TLinuxFw1394::OpenDevice(const QString& Path, uint32_t& Status)
{
    QString Dev = Path;
    QString Vendor, Model;
    const QString BusPrefix = QString::fromLatin1(Fw1394BusDevicePrefix);
    const std::vector<TFwSysfsNode> Nodes = ListFwSysfsNodes(FSysRoot);
    if (Path.startsWith(BusPrefix)) {
        // The bus device of card n: the local node of that card.
        bool Ok = false;
        const int Card = Path.mid(BusPrefix.size()).toInt(&Ok);
        Dev.clear();
        // Counts local nodes alone, in numeric order: with fw0 local, fw1 remote and fw2 local,
        // card 1 is fw2. A suffix that is not a number matches none and ends as not found.
        int Seen = 0;
        for (const TFwSysfsNode& N : Nodes)
            if (N.IsLocal && Ok && Seen++ == Card)
                Dev = FDevRoot + QLatin1Char('/') + N.Name;
    }
    // Serves both kinds of path. A path without a sysfs node is still tried, with empty vendor and
    // model texts.
    for (const TFwSysfsNode& N : Nodes)
        if (FDevRoot + QLatin1Char('/') + N.Name == Dev) {
            Vendor = N.VendorName;
            Model = N.ModelName;
        }
    if (Dev.isEmpty()) {
        Status = VHPD_STATUS_DEVICE_NOT_FOUND;
        return nullptr;
    }
    const int Fd = ::open(QFile::encodeName(Dev).constData(), O_RDWR | O_CLOEXEC);
    if (Fd < 0) {
        // A missing file is told apart here, since ErrnoStatus would report it as a removed
        // device.
        Status = errno == ENOENT ? VHPD_STATUS_DEVICE_NOT_FOUND : ErrnoStatus(errno);
        return nullptr;
    }
    std::vector<uint32_t> Rom(256, 0);
    // The kernel fills in the current generation and node id, so the device can issue requests
    // before it has seen a reset event.
    fw_cdev_event_bus_reset Reset{};
    fw_cdev_get_info Info{};
    Info.version = cCdevVersion;
    Info.rom_length = uint32_t(Rom.size() * 4);
    Info.rom = uint64_t(uintptr_t(Rom.data()));
    Info.bus_reset = uint64_t(uintptr_t(&Reset));
    if (ioctl(Fd, FW_CDEV_IOC_GET_INFO, &Info) != 0) {
        // Not a firewire character device (or a node that went away).
        Status = errno == ENOTTY ? VHPD_STATUS_DEVICE_NOT_WORKING : ErrnoStatus(errno);
        ::close(Fd);
        return nullptr;
    }
    // The kernel reports the ROM's real length, which may differ from the room offered, so the
    // vector is cut to the quadlets that are both present and stored.
    Rom.resize(std::min<size_t>(Rom.size(), Info.rom_length / 4));
    Status = VHPD_STATUS_SUCCESS;
    // The device takes over the descriptor and closes it in Close.
    return std::make_unique<TLinuxFw1394Device>(Fd, Info, Reset, std::move(Rom), Vendor, Model);
}

} // namespace jx::platform
