#include "platform/SimFw1394Bus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>

namespace jx::platform {

namespace {

constexpr uint64_t CONFIG_ROM_BASE = 0xFFFFF0000400ull;
constexpr uint32_t BYTES_PER_FRAME_AVAILABLE = 4915;   // 80 % of a 400 Mbit/s cycle

void PutBE32(uint8_t* P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}

uint32_t GetBE32(const uint8_t* P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}


template <class T>
bool ReadRecord(const void* In, uint32_t InSize, T& Rec)
{
    if (!In || InSize < sizeof(T))
        return false;
    std::memcpy(&Rec, In, sizeof(T));
    return true;
}
} // namespace

// ---------------------------------------------------------------- simulated device

class TSimFw1394Device : public IFw1394Device {
public:
    TSimFw1394Device(TSimFw1394Bus* Bus, uint64_t Guid, bool BusDevice)
        : FBus(Bus), FGuid(Guid), FBusDevice(BusDevice) {}
    ~TSimFw1394Device() override { Close(); }

    uint32_t Ioctl(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                   uint32_t* BytesReturned, TFw1394Overlapped& Ov) override;
    void CancelThreadRequests(std::thread::id Thread) override;
    void Close() override;

private:
    friend class TSimFw1394Bus;
    struct TPending {
        uint32_t Code;
        TFw1394Overlapped* Ov;
        uint8_t* Out;
        uint32_t OutSize;
        uint32_t Filled;
        uint32_t BytesPerFrame;
    };

    // Under the bus lock.
    uint32_t Dispatch(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                      uint32_t& Bytes, TFw1394Overlapped& Ov);
    uint32_t Transaction(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                         uint32_t& Bytes, TFw1394Overlapped& Ov);
    void CompleteWhere(uint32_t Status, const std::function<bool(const TPending&)>& Which);
    void ReleaseIso();
    void Serve();   // fills receive and drains transmit buffers when started

    TSimFw1394Bus* FBus;
    const uint64_t FGuid;
    const bool FBusDevice;
    bool FClosed = false;
    bool FRemoved = false;
    std::list<TPending> FPending;
    VHPD_DEVICE_PARAMETERS FParams{0, 1000};
    // Isochronous state of this handle.
    uint64_t FOwnChannels = 0;
    uint32_t FBandwidth = 0;
    bool FResources = false;
    VHPD_ISOCH_ALLOC_RES FRes;
    bool FStarted = false;
};

uint32_t TSimFw1394Device::Ioctl(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                 uint32_t* BytesReturned, TFw1394Overlapped& Ov)
{
    Ov.Begin();
    uint32_t Bytes = 0;
    uint32_t Status;
    if (!FBus) {
        Status = FClosed ? VHPD_STATUS_DEVICE_NOT_OPEN : VHPD_STATUS_DEVICE_REMOVED;
    } else {
        std::lock_guard<std::recursive_mutex> L(FBus->FBusLock);
        Status = Dispatch(Code, In, InSize, Out, OutSize, Bytes, Ov);
    }
    if (Status != VHPD_STATUS_PENDING) {
        Ov.Complete(Status, Bytes);
        if (BytesReturned)
            *BytesReturned = Bytes;
    }
    return Status;
}

uint32_t TSimFw1394Device::Dispatch(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                    uint32_t& Bytes, TFw1394Overlapped& Ov)
{
    if (FClosed)
        return VHPD_STATUS_DEVICE_NOT_OPEN;
    if (!FBus || FRemoved)
        return VHPD_STATUS_DEVICE_REMOVED;
    TSimFw1394Bus& Bus = *FBus;
    Bus.FRequestCounts[Code]++;
    auto F = Bus.FFaults.find(Code);
    if (F != Bus.FFaults.end()) {
        const uint32_t S = F->second.Status;
        if (F->second.Count > 0 && --F->second.Count == 0)
            Bus.FFaults.erase(F);
        return S;
    }
    auto Answer = [&](const auto& Rec) -> uint32_t {
        if (!Out || OutSize < sizeof(Rec))
            return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
        std::memcpy(Out, &Rec, sizeof(Rec));
        Bytes = sizeof(Rec);
        return VHPD_STATUS_SUCCESS;
    };
    auto AddPending = [&](uint32_t BytesPerFrame) {
        FPending.push_back({Code, &Ov, static_cast<uint8_t*>(Out), OutSize, 0, BytesPerFrame});
        return VHPD_STATUS_PENDING;
    };

    switch (Code) {
    case IOCTL_VHPD_GET_DRIVER_INFO:
        return Answer(Bus.FDriverInfo);
    case IOCTL_VHPD_GET_DEVICE_PARAMETERS:
        return Answer(FParams);
    case IOCTL_VHPD_SET_DEVICE_PARAMETERS:
        return ReadRecord(In, InSize, FParams) ? VHPD_STATUS_SUCCESS : VHPD_STATUS_IN_BUFFER_TOO_SMALL;
    case IOCTL_VHPD_QUERY_RATE_COUNTER:
        return Answer(VHPD_QUERY_RATE_COUNTER{8, 4, 8000});
    case IOCTL_VHPD_BUS_RESET:
        Bus.BusReset();
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION:
        return AddPending(0);
    case IOCTL_VHPD_GET_GENERATION_COUNT:
        return Answer(VHPD_GENERATION_COUNT{Bus.FGeneration});
    case IOCTL_VHPD_SET_DEVICE_XMIT_PROPERTIES:
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_GET_PING_TIME:
        return Answer(VHPD_PING_TIME{1000});
    case IOCTL_VHPD_ISOCH_QUERY_CYCLE_TIME:
        return Answer(VHPD_ISOCH_CYCLE_TIME{Bus.FCycleTime});
    case IOCTL_VHPD_GET_CONFIG_INFO_PARAMS:
    case IOCTL_VHPD_GET_CONFIG_INFO_BLOCK:
    case IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT:
    case IOCTL_VHPD_ASYNC_READ:
    case IOCTL_VHPD_ASYNC_WRITE:
    case IOCTL_VHPD_ASYNC_LOCK:
        return Transaction(Code, In, InSize, Out, OutSize, Bytes, Ov);
    case IOCTL_VHPD_ISOCH_QUERY_RESOURCES: {
        VHPD_ISOCH_RESOURCES R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        uint32_t Used = 0;
        for (auto* D : Bus.FDevices)
            Used += D->FBandwidth;
        R.AvailableBytesPerFrame = BYTES_PER_FRAME_AVAILABLE - std::min(Used, BYTES_PER_FRAME_AVAILABLE);
        R.AvailableChannels = VHPD_UINT64::From(~Bus.FChannelsInUse);
        return Answer(R);
    }
    case IOCTL_VHPD_ISOCH_ALLOCATE_BANDWIDTH: {
        VHPD_ISOCH_ALLOC_BW R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        if (FBandwidth)
            return 0xE0000340;
        uint32_t Used = 0;
        for (auto* D : Bus.FDevices)
            Used += D->FBandwidth;
        if (R.ReqBytesPerFrame == 0 || Used + R.ReqBytesPerFrame > BYTES_PER_FRAME_AVAILABLE)
            return VHPD_STATUS_RESOURCE_IN_USE;
        FBandwidth = R.ReqBytesPerFrame;
        R.RemBytesPerFrame = BYTES_PER_FRAME_AVAILABLE - Used - FBandwidth;
        R.SelSpeed = R.ReqSpeed;
        return Answer(R);
    }
    case IOCTL_VHPD_ISOCH_FREE_BANDWIDTH:
        if (!FBandwidth)
            return 0xE0000342;
        FBandwidth = 0;
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ISOCH_SET_CHANNEL_BANDWIDTH: {
        VHPD_ISOCH_SET_CHAN_BW R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        if (!FBandwidth)
            return 0xE0000342;
        FBandwidth = R.ReqBytesPerFrame;
        return VHPD_STATUS_SUCCESS;
    }
    case IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL: {
        VHPD_ISOCH_ALLOC_CHAN R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        uint32_t Ch = R.ReqChannel;
        if (Ch == 0xFFFFFFFFu) {   // any free channel
            for (Ch = 0; Ch < 64 && (Bus.FChannelsInUse >> Ch) & 1; ++Ch) {}
        }
        if (Ch >= 64)
            return Ch == 64 && R.ReqChannel == 0xFFFFFFFFu ? VHPD_STATUS_RESOURCE_IN_USE : VHPD_STATUS_INVALID_PARAMETER;
        if ((Bus.FChannelsInUse >> Ch) & 1)
            return VHPD_STATUS_RESOURCE_IN_USE;
        Bus.FChannelsInUse |= uint64_t(1) << Ch;
        FOwnChannels |= uint64_t(1) << Ch;
        R.ChannelGot = Ch;
        R.RemChannels = VHPD_UINT64::From(~Bus.FChannelsInUse);
        return Answer(R);
    }
    case IOCTL_VHPD_ISOCH_FREE_CHANNEL:
        if (!FOwnChannels)
            return 0xE0000342;
        Bus.FChannelsInUse &= ~FOwnChannels;
        FOwnChannels = 0;
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES: {
        VHPD_ISOCH_ALLOC_RES R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        if (FResources)
            return 0xE0000340;
        const uint32_t Side = R.Flags & (VHPD_FLAG_ISOCH_TALK | VHPD_FLAG_ISOCH_LISTEN);
        if (Side != VHPD_FLAG_ISOCH_TALK && Side != VHPD_FLAG_ISOCH_LISTEN)
            return VHPD_STATUS_INVALID_PARAMETER;
        if (R.UsedChannel >= 64 || R.ExpMaxBytesPerFrame == 0 || R.ExpMaxBytesPerFrame % 4 != 0)
            return VHPD_STATUS_INVALID_PARAMETER;
        if (Side == VHPD_FLAG_ISOCH_TALK && !((FOwnChannels >> R.UsedChannel) & 1))
            return 0xE0000342;
        FRes = R;
        FResources = true;
        FStarted = false;
        return VHPD_STATUS_SUCCESS;
    }
    case IOCTL_VHPD_ISOCH_FREE_RESOURCES:
        if (!FResources)
            return 0xE0000342;
        FResources = false;
        FStarted = false;
        CompleteWhere(VHPD_STATUS_ABORTED, [](const TPending& P) {
            return P.Code == IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER || P.Code == IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER;
        });
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER:
    case IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER: {
        const bool Write = Code == IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER;
        if (!FResources || bool(FRes.Flags & VHPD_FLAG_ISOCH_TALK) != Write)
            return 0xE0000342;
        if (!Out || OutSize == 0 || OutSize > FRes.MaxBufferSizeUsed)
            return VHPD_STATUS_INVALID_BUFFER_SIZE;
        VHPD_ISOCH_SUBMIT_BUFFER Sub;
        uint32_t Bpf = FRes.ExpMaxBytesPerFrame;
        if (ReadRecord(In, InSize, Sub) && Sub.BytesPerFrame)
            Bpf = Sub.BytesPerFrame;
        AddPending(Bpf);
        Serve();
        return VHPD_STATUS_PENDING;
    }
    case IOCTL_VHPD_ISOCH_TALK:
    case IOCTL_VHPD_ISOCH_LISTEN: {
        const bool Talk = Code == IOCTL_VHPD_ISOCH_TALK;
        if (!FResources || bool(FRes.Flags & VHPD_FLAG_ISOCH_TALK) != Talk || FStarted)
            return VHPD_STATUS_REJECTED;
        FStarted = true;
        Serve();
        return VHPD_STATUS_SUCCESS;
    }
    case IOCTL_VHPD_ISOCH_STOP:
        if (!FResources)
            return 0xE0000342;
        FStarted = false;
        return VHPD_STATUS_SUCCESS;
    case IOCTL_VHPD_ABORT_IO_BUFFERS:
        CompleteWhere(VHPD_STATUS_ABORTED, [](const TPending&) { return true; });
        return VHPD_STATUS_SUCCESS;
    default:
        return VHPD_STATUS_NOT_SUPPORTED;
    }
}

uint32_t TSimFw1394Device::Transaction(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                       uint32_t& Bytes, TFw1394Overlapped& Ov)
{
    TSimFw1394Bus& Bus = *FBus;
    const TSimFw1394Bus::TNode* Node = FBusDevice ? nullptr : Bus.FindNode(FGuid);
    if (!Node)
        return FBusDevice ? VHPD_STATUS_NOT_SUPPORTED : VHPD_STATUS_DEVICE_REMOVED;
    const TSimFw1394NodeInfo& Info = Node->Info;
    std::vector<uint32_t> Rom = Info.ConfigRom;
    if (Rom.empty())
        Rom = {0x04040000u | 0x0400u, 0x31333934u, 0xE0648000u, uint32_t(Info.Guid >> 32), uint32_t(Info.Guid), 0x00040000u};

    if (Code == IOCTL_VHPD_GET_CONFIG_INFO_PARAMS) {
        VHPD_CONFIG_INFO_PARAMS P;
        Rom.resize(std::max<size_t>(Rom.size(), 6), 0);
        P.ConfigRomHead.Information = Rom[0];
        P.ConfigRomHead.BusName = Rom[1];
        P.ConfigRomHead.BusInfoBlockCaps = Rom[2];
        P.ConfigRomHead.NodeID = VHPD_UINT64::From(Info.Guid);
        P.ConfigRomHead.RootDirFirst = Rom[5];
        P.UnitDirAddress = VHPD_UINT64::From(CONFIG_ROM_BASE + 24);
        P.VendorLeafBufSize = Info.Vendor.isEmpty() ? 0 : uint32_t(Fw1394TextLeaf(Info.Vendor).size());
        P.ModelLeafBufSize = Info.Model.isEmpty() ? 0 : uint32_t(Fw1394TextLeaf(Info.Model).size());
        if (!Out || OutSize < sizeof(P))
            return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
        std::memcpy(Out, &P, sizeof(P));
        Bytes = sizeof(P);
        return VHPD_STATUS_SUCCESS;
    }
    if (Code == IOCTL_VHPD_GET_CONFIG_INFO_BLOCK)
        return Fw1394AnswerInfoBlock(In, InSize, Out, OutSize, Bytes, Info.Vendor, Info.Model);
    if (Code == IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT) {
        VHPD_GET_ADDR_FROM_DO A;
        ReadRecord(In, InSize, A);
        A.NodeAddr.NodeNmb = uint16_t(0xFFC0u | (Info.NodeNumber & 0x3Fu));
        A.NodeAddr.BusNmb = 0x3FF;
        if (!Out || OutSize < sizeof(A))
            return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
        std::memcpy(Out, &A, sizeof(A));
        Bytes = sizeof(A);
        return VHPD_STATUS_SUCCESS;
    }

    // Quadlet and block transactions.
    if (Bus.FTransactionTimeout) {
        FPending.push_back({Code, &Ov, static_cast<uint8_t*>(Out), OutSize, 0, 0});
        return VHPD_STATUS_PENDING;
    }
    auto ReadQuad = [&](uint64_t Addr, uint32_t& Q) -> uint32_t {
        if (Addr >= CONFIG_ROM_BASE && Addr < CONFIG_ROM_BASE + Rom.size() * 4 && (Addr & 3) == 0) {
            Q = Rom[size_t((Addr - CONFIG_ROM_BASE) / 4)];
            return VHPD_STATUS_SUCCESS;
        }
        return Node->Read ? Node->Read(Addr, Q) : VHPD_STATUS_UNIT_BUSY;
    };
    auto WriteQuad = [&](uint64_t Addr, uint32_t Q) -> uint32_t {
        return Node->Write ? Node->Write(Addr, Q) : VHPD_STATUS_UNIT_BUSY;
    };
    uint8_t* Buf = static_cast<uint8_t*>(Out);
    if (Code == IOCTL_VHPD_ASYNC_READ || Code == IOCTL_VHPD_ASYNC_WRITE) {
        VHPD_ASYNC_WRITE R;
        if (!ReadRecord(In, InSize, R))
            return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
        const uint32_t N = R.BlockSize ? R.BlockSize : OutSize;
        if (!Buf || N == 0 || N % 4 != 0 || N > OutSize)
            return VHPD_STATUS_INVALID_BUFFER_SIZE;
        const uint64_t Addr = R.DestinationAddress.Value() & 0xFFFFFFFFFFFFull;
        for (uint32_t I = 0; I < N; I += 4) {
            uint32_t Q = 0;
            uint32_t S = Code == IOCTL_VHPD_ASYNC_READ ? ReadQuad(Addr + I, Q) : WriteQuad(Addr + I, GetBE32(Buf + I));
            if (S != VHPD_STATUS_SUCCESS)
                return S;
            if (Code == IOCTL_VHPD_ASYNC_READ)
                PutBE32(Buf + I, Q);
        }
        Bytes = N;
        return VHPD_STATUS_SUCCESS;
    }
    // Lock transactions on one quadlet.
    VHPD_ASYNC_LOCK R;
    if (!ReadRecord(In, InSize, R))
        return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
    if (!Buf || OutSize < sizeof(VHPD_ASYNC_LOCK_DATA))
        return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
    const uint64_t Addr = R.DestinationAddress.Value() & 0xFFFFFFFFFFFFull;
    uint32_t Old = 0;
    uint32_t S = ReadQuad(Addr, Old);
    if (S != VHPD_STATUS_SUCCESS)
        return S;
    uint32_t New = Old;
    switch (R.LockType) {
    case MaskSwap: New = (R.Data[0] & R.Arg[0]) | (Old & ~R.Arg[0]); break;
    case CompareSwap: New = Old == R.Arg[0] ? R.Data[0] : Old; break;
    case FetchAdd:
    case LittleAdd: New = Old + R.Data[0]; break;
    default: return VHPD_STATUS_UNSUPPORTED_LOCK;
    }
    if (New != Old && (S = WriteQuad(Addr, New)) != VHPD_STATUS_SUCCESS)
        return S;
    VHPD_ASYNC_LOCK_DATA D;
    D.DataReturned[0] = Old;
    std::memcpy(Buf, &D, sizeof(D));
    Bytes = sizeof(D);
    return VHPD_STATUS_SUCCESS;
}

void TSimFw1394Device::Serve()
{
    if (!FResources || !FStarted || !FBus)
        return;
    TSimFw1394Bus& Bus = *FBus;
    const uint32_t Channel = FRes.UsedChannel;
    const bool Talk = FRes.Flags & VHPD_FLAG_ISOCH_TALK;
    const bool PacketBased = FRes.Flags & VHPD_FLAG_ISOCH_PACKET_BASED;
    const uint32_t Slot = FRes.ExpMaxBytesPerFrame;
    for (auto It = FPending.begin(); It != FPending.end();) {
        TPending& P = *It;
        if (P.Code == IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER) {
            if (Bus.FTransmitCapacity == 0)
                return;
            if (Bus.FTransmitCapacity > 0)
                --Bus.FTransmitCapacity;
            Bus.FTransmitted.push_back({Channel, P.BytesPerFrame, std::vector<uint8_t>(P.Out, P.Out + P.OutSize)});
            for (uint32_t I = 0; I < P.OutSize / std::max(P.BytesPerFrame, 1u); ++I)
                Bus.AdvanceCycle();
            TFw1394Overlapped* Ov = P.Ov;
            const uint32_t N = P.OutSize;
            It = FPending.erase(It);
            Ov->Complete(VHPD_STATUS_SUCCESS, N);
            continue;
        }
        if (Talk || P.Code != IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER) {
            ++It;
            continue;
        }
        auto Src = Bus.FSources.find(Channel);
        if (Src == Bus.FSources.end())
            return;
        std::vector<uint8_t> Packet;
        while (P.Filled < P.OutSize) {
            Packet.clear();
            if (!Src->second(Channel, Bus.FCycleTime, Packet))
                return;   // no data yet: this and later buffers wait
            Bus.AdvanceCycle();
            const uint32_t Room = PacketBased ? std::min(Slot, P.OutSize - P.Filled) : P.OutSize - P.Filled;
            const uint32_t N = std::min<uint32_t>(Room, uint32_t(Packet.size()));
            std::memcpy(P.Out + P.Filled, Packet.data(), N);
            P.Filled += PacketBased ? Room : N;
        }
        TFw1394Overlapped* Ov = P.Ov;
        const uint32_t N = P.Filled;
        It = FPending.erase(It);
        Ov->Complete(VHPD_STATUS_SUCCESS, N);
    }
}

void TSimFw1394Device::CompleteWhere(uint32_t Status, const std::function<bool(const TPending&)>& Which)
{
    for (auto It = FPending.begin(); It != FPending.end();) {
        if (Which(*It)) {
            TFw1394Overlapped* Ov = It->Ov;
            const uint32_t N = It->Filled;
            It = FPending.erase(It);
            Ov->Complete(Status, N);
        } else {
            ++It;
        }
    }
}

void TSimFw1394Device::ReleaseIso()
{
    if (FBus)
        FBus->FChannelsInUse &= ~FOwnChannels;
    FOwnChannels = 0;
    FBandwidth = 0;
    FResources = false;
    FStarted = false;
}

void TSimFw1394Device::CancelThreadRequests(std::thread::id Thread)
{
    if (!FBus)
        return;
    std::lock_guard<std::recursive_mutex> L(FBus->FBusLock);
    CompleteWhere(VHPD_STATUS_ABORTED, [Thread](const TPending& P) { return P.Ov->Issuer() == Thread; });
}

void TSimFw1394Device::Close()
{
    if (!FBus) {
        FClosed = true;
        CompleteWhere(VHPD_STATUS_ABORTED, [](const TPending&) { return true; });
        return;
    }
    std::lock_guard<std::recursive_mutex> L(FBus->FBusLock);
    if (FClosed)
        return;
    FClosed = true;
    CompleteWhere(VHPD_STATUS_ABORTED, [](const TPending&) { return true; });
    ReleaseIso();
    FBus->Unregister(this);
}

// ---------------------------------------------------------------- simulated bus

TSimFw1394Bus::TSimFw1394Bus() { SetDriverInfo(0x0132); }

TSimFw1394Bus::~TSimFw1394Bus()
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    for (auto* D : FDevices) {
        D->CompleteWhere(VHPD_STATUS_DEVICE_REMOVED, [](const TSimFw1394Device::TPending&) { return true; });
        D->ReleaseIso();
        D->FBus = nullptr;
    }
    FDevices.clear();
}

void TSimFw1394Bus::SetDriverInfo(uint16_t IFVersion, uint16_t DriverVersion, uint32_t Build, uint32_t Flags)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FDriverInfo = {IFVersion, DriverVersion, Build, Flags};
}

std::vector<QString> TSimFw1394Bus::DeviceInterfaces(const QUuid& InterfaceGuid)
{
    std::vector<QString> Paths;
    if (InterfaceGuid != Fw1394InterfaceGuid())
        return Paths;
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    for (const auto& N : FNodes)
        Paths.push_back(NodePath(N.first));
    return Paths;
}

QString TSimFw1394Bus::NodePath(uint64_t Guid) const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    if (!FNodes.count(Guid))
        return {};
    return QStringLiteral("\\\\?\\sim1394#node#%1").arg(Guid, 16, 16, QLatin1Char('0'));
}

std::unique_ptr<IFw1394Device> TSimFw1394Bus::OpenDevice(const QString& Path, uint32_t& Status)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    std::unique_ptr<TSimFw1394Device> D;
    const QString Bus = QString::fromLatin1(Fw1394BusDevicePrefix);
    if (Path == Bus + QLatin1Char('0')) {
        D = std::make_unique<TSimFw1394Device>(this, 0, true);
    } else {
        for (const auto& N : FNodes)
            if (NodePath(N.first) == Path)
                D = std::make_unique<TSimFw1394Device>(this, N.first, false);
    }
    if (!D) {
        Status = VHPD_STATUS_DEVICE_NOT_FOUND;
        return nullptr;
    }
    Register(D.get());
    Status = VHPD_STATUS_SUCCESS;
    return D;
}

void TSimFw1394Bus::AddNode(const TSimFw1394NodeInfo& Info)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FNodes[Info.Guid].Info = Info;
    BusReset();
}

void TSimFw1394Bus::RemoveNode(uint64_t Guid)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    if (!FNodes.erase(Guid))
        return;
    for (auto* D : FDevices)
        if (!D->FBusDevice && D->FGuid == Guid) {
            D->FRemoved = true;
            D->CompleteWhere(VHPD_STATUS_DEVICE_REMOVED, [](const TSimFw1394Device::TPending&) { return true; });
            D->ReleaseIso();
        }
    BusReset();
}

bool TSimFw1394Bus::HasNode(uint64_t Guid) const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return FNodes.count(Guid) != 0;
}

const TSimFw1394Bus::TNode* TSimFw1394Bus::FindNode(uint64_t Guid) const
{
    auto It = FNodes.find(Guid);
    return It == FNodes.end() ? nullptr : &It->second;
}

void TSimFw1394Bus::SetReadHandler(uint64_t Guid, TSimFw1394ReadHandler Handler)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    auto It = FNodes.find(Guid);
    if (It != FNodes.end())
        It->second.Read = std::move(Handler);
}

void TSimFw1394Bus::SetWriteHandler(uint64_t Guid, TSimFw1394WriteHandler Handler)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    auto It = FNodes.find(Guid);
    if (It != FNodes.end())
        It->second.Write = std::move(Handler);
}

void TSimFw1394Bus::BusReset()
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    ++FGeneration;
    ++FResetCount;
    for (auto* D : FDevices)
        D->CompleteWhere(VHPD_STATUS_BUS_RESET, [](const TSimFw1394Device::TPending& P) {
            return P.Code == IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION;
        });
}

uint32_t TSimFw1394Bus::Generation() const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return FGeneration;
}

uint32_t TSimFw1394Bus::BusResetCount() const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return FResetCount;
}

void TSimFw1394Bus::SetStreamSource(uint32_t Channel, TSimFw1394StreamSource Source)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    if (Source)
        FSources[Channel] = std::move(Source);
    else
        FSources.erase(Channel);
    Pump();
}

void TSimFw1394Bus::Pump()
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    for (auto* D : FDevices)
        D->Serve();
}

std::vector<TSimFw1394TxBuffer> TSimFw1394Bus::Transmitted(uint32_t Channel) const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    std::vector<TSimFw1394TxBuffer> R;
    for (const auto& B : FTransmitted)
        if (B.Channel == Channel)
            R.push_back(B);
    return R;
}

void TSimFw1394Bus::ClearTransmitted()
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FTransmitted.clear();
}

void TSimFw1394Bus::SetTransmitCapacity(int Buffers)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FTransmitCapacity = Buffers;
    Pump();
}

void TSimFw1394Bus::FailRequest(uint32_t Code, uint32_t Status, int Count)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FFaults[Code] = {Status, Count};
}

void TSimFw1394Bus::SetTransactionTimeout(bool On)
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    FTransactionTimeout = On;
}

int TSimFw1394Bus::RequestCount(uint32_t Code) const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    auto It = FRequestCounts.find(Code);
    return It == FRequestCounts.end() ? 0 : It->second;
}

int TSimFw1394Bus::OpenDeviceCount() const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return int(FDevices.size());
}

uint64_t TSimFw1394Bus::ChannelsInUse() const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return FChannelsInUse;
}

uint32_t TSimFw1394Bus::CycleTime() const
{
    std::lock_guard<std::recursive_mutex> L(FBusLock);
    return FCycleTime;
}

void TSimFw1394Bus::Register(TSimFw1394Device* Device) { FDevices.insert(Device); }

void TSimFw1394Bus::Unregister(TSimFw1394Device* Device) { FDevices.erase(Device); }

void TSimFw1394Bus::AdvanceCycle()
{
    // seconds (7 bits) | cycle count 0..7999 (13 bits) | offset (12 bits)
    uint32_t Seconds = FCycleTime >> 25;
    uint32_t Cycle = ((FCycleTime >> 12) & 0x1FFF) + 1;
    if (Cycle >= 8000) {
        Cycle = 0;
        Seconds = (Seconds + 1) & 0x7F;
    }
    FCycleTime = (Seconds << 25) | (Cycle << 12);
}

} // namespace jx::platform
