#include "bus/Vhpd.h"

#include <cstdio>
#include <cstring>

namespace jx::bus {

using namespace jx::platform;

namespace {
constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// Messages of the operating-system codes the driver passes through.
QString SystemText(uint32_t Code)
{
    switch (Code) {
    case 0: return QStringLiteral("The operation completed successfully.");
    case VHPD_STATUS_ABORTED:
        return QStringLiteral("The I/O operation has been aborted because of either a thread exit or an application request.");
    case VHPD_STATUS_PENDING: return QStringLiteral("Overlapped I/O operation is in progress.");
    default: return {};
    }
}
} // namespace

TVhpd::TVhpd(IFw1394Backend* Backend) : mBackend(Backend ? Backend : DefaultFw1394Backend()) {}

TVhpd::~TVhpd() { Close(); }

TVhpdDeviceList* TVhpd::CreateDeviceList(const QUuid& InterfaceGuid)
{
    if (!mBackend)
        return nullptr;
    auto* L = new TVhpdDeviceList;
    L->Paths = mBackend->DeviceInterfaces(InterfaceGuid);
    return L;
}

void TVhpd::DestroyDeviceList(TVhpdDeviceList* List) { delete List; }

uint32_t TVhpd::Open(int DeviceNumber, const TVhpdDeviceList* List, const QUuid& InterfaceGuid)
{
    std::lock_guard<std::mutex> L(mHandleLock);
    if (IsOpen())
        return VHPD_STATUS_SUCCESS;
    if (!List || InterfaceGuid.isNull())
        return VHPD_STATUS_INVALID_FUNCTION_PARAM;
    if (DeviceNumber < 0 || size_t(DeviceNumber) >= List->Paths.size())
        return VHPD_STATUS_NO_SUCH_DEV_INSTANCE;
    const QString Path = List->Paths[size_t(DeviceNumber)];
    if (Path.isEmpty())
        return VHPD_STATUS_FAILED;
    const uint32_t S = OpenPathLocked(Path, false);
    if (S == VHPD_STATUS_SUCCESS)
        mDevDetail = Path;
    return S;
}

uint32_t TVhpd::OpenBusDevice(int BusNumber)
{
    std::lock_guard<std::mutex> L(mHandleLock);
    if (IsOpen())
        return VHPD_STATUS_SUCCESS;
    return OpenPathLocked(QString::fromLatin1(Fw1394BusDevicePrefix) + QString::number(BusNumber), true);
}

uint32_t TVhpd::OpenPathLocked(const QString& Path, bool BusDevice)
{
    if (!mBackend)
        return VHPD_STATUS_DEVICE_NOT_FOUND;
    uint32_t S = 0;
    mFileHandle = mBackend->OpenDevice(Path, S);
    if (!mFileHandle)
        return VHPD_STATUS_DEVICE_NOT_FOUND;
    VHPD_DRIVER_INFO Info;
    S = IoctlSyncLocked(IOCTL_VHPD_GET_DRIVER_INFO, nullptr, 0, &Info, sizeof(Info), nullptr);
    if (S != VHPD_STATUS_SUCCESS) {
        CloseLocked();
        return S;
    }
    mCheckedBuildDetected = (Info.Flags & 1) != 0;
    const unsigned Major = Info.IFVersion >> 8;
    const unsigned Minor = Info.IFVersion & 0xFF;
    const bool Accepted = BusDevice ? Info.IFVersion == 0x0132 : (Major == 1 && Minor >= 50);
    if (!Accepted) {
        CloseLocked();
        return VHPD_STATUS_VERSION_MISMATCH;
    }
    return VHPD_STATUS_SUCCESS;
}

void TVhpd::Close()
{
    std::lock_guard<std::mutex> L(mHandleLock);
    CloseLocked();
}

void TVhpd::CloseLocked()
{
    if (mFileHandle) {
        mFileHandle->Close();
        mFileHandle.reset();
    }
    mDevDetail.clear();
    mCheckedBuildDetected = false;
}

bool TVhpd::IsOpen() const { return mFileHandle != nullptr; }

QString TVhpd::GetDevicePathName() const { return mDevDetail; }

int TVhpd::LeafString(uint32_t BlockType, QString& S)
{
    S.clear();
    VHPD_CONFIG_INFO_PARAMS P;
    if (GetDeviceInfoParams(P) != VHPD_STATUS_SUCCESS)
        return 0;
    uint32_t Size = BlockType == VendorLeaf ? P.VendorLeafBufSize : P.ModelLeafBufSize;
    if (Size == 0)
        return 0;
    std::vector<uint8_t> B(Size, 0);
    uint32_t Len = Size;
    if (GetDeviceInfoBlock(BlockType, B.data(), Len) != VHPD_STATUS_SUCCESS || Size < 2)
        return 0;
    const int L = (int(B[0]) * 256 + int(B[1])) * 4 - 8;
    if (L < 0 || Size < uint32_t(L) + 12)
        return 0;
    if (B[4] & 0x80) {
        for (int I = 0; I < L / 2; ++I) {
            const uint8_t Hi = B[size_t(12 + 2 * I)], Lo = B[size_t(13 + 2 * I)];
            if (Hi == 0 && Lo == 0)
                break;
            S.append(QChar(char16_t((Hi << 8) | Lo)));
        }
        return L / 2;
    }
    for (int I = 0; I < L; ++I) {
        const uint8_t C = B[size_t(12 + I)];
        if (C == 0)
            break;
        S.append(QLatin1Char(char(C)));
    }
    return L;
}

int TVhpd::GetDeviceVendorString(QString& S) { return LeafString(VendorLeaf, S); }

int TVhpd::GetDeviceModelString(QString& S) { return LeafString(ModelLeaf, S); }

uint32_t TVhpd::GetDeviceUniqueId(uint64_t& Id)
{
    VHPD_CONFIG_INFO_PARAMS P;
    const uint32_t S = GetDeviceInfoParams(P);
    if (S == VHPD_STATUS_SUCCESS)
        std::memcpy(&Id, &P.ConfigRomHead.NodeID, 8);
    return S;
}

uint32_t TVhpd::WaitForResetNotification()
{
    IFw1394Device* D = mFileHandle.get();
    if (!D)
        return VHPD_STATUS_DEVICE_NOT_OPEN;
    TFw1394Overlapped Ov;   // a record of its own: the wait may run beside other requests
    const uint32_t S = D->Ioctl(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION, nullptr, 0, nullptr, 0, nullptr, Ov);
    if (S == VHPD_STATUS_SUCCESS)
        return VHPD_STATUS_FAILED;
    if (S != VHPD_STATUS_PENDING)
        return S;
    Ov.Wait(INFINITE_WAIT);
    return Ov.Status() == VHPD_STATUS_SUCCESS ? VHPD_STATUS_FAILED : Ov.Status();
}

uint32_t TVhpd::WaitForResetNotification(uint32_t Timeout)
{
    IFw1394Device* D = mFileHandle.get();
    if (!D)
        return VHPD_STATUS_DEVICE_NOT_OPEN;
    TFw1394Overlapped Ov;
    const uint32_t S = D->Ioctl(IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION, nullptr, 0, nullptr, 0, nullptr, Ov);
    if (S == VHPD_STATUS_SUCCESS)
        return VHPD_STATUS_FAILED;
    if (S != VHPD_STATUS_PENDING)
        return S;
    if (!Ov.Wait(Timeout)) {
        // Ov lives on this stack: the request ends before it does.
        D->CancelThreadRequests(std::this_thread::get_id());
        Ov.Wait(INFINITE_WAIT);
        if (Ov.Status() == VHPD_STATUS_ABORTED)
            return VHPD_STATUS_REQUEST_TIMEOUT;
    }
    return Ov.Status() == VHPD_STATUS_SUCCESS ? VHPD_STATUS_FAILED : Ov.Status();
}

void TVhpd::ErrorText(uint32_t ErrorCode, QString& S)
{
    S = Fw1394StatusText(ErrorCode);
    if (S.isEmpty())
        S = SystemText(ErrorCode);
    if (S.isEmpty())
        S = QStringLiteral("Error code ") + QStringLiteral("%1").arg(ErrorCode, 8, 16, QLatin1Char('0')).toUpper()
            + QStringLiteral(": Unknown error Code.");
}

QString TVhpd::ErrorText(uint32_t ErrorCode)
{
    QString S;
    ErrorText(ErrorCode, S);
    return S;
}

// ---------------------------------------------------------------- synchronous

uint32_t TVhpd::IoctlSync(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                          uint32_t* BytesReturned)
{
    std::lock_guard<std::mutex> L(mHandleLock);
    return IoctlSyncLocked(Code, In, InSize, Out, OutSize, BytesReturned);
}

uint32_t TVhpd::IoctlSyncLocked(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                                uint32_t* BytesReturned)
{
    if (!mFileHandle)
        return VHPD_STATUS_DEVICE_NOT_OPEN;
    uint32_t Bytes = 0;
    uint32_t S = mFileHandle->Ioctl(Code, In, InSize, Out, OutSize, &Bytes, mOverlapped);
    if (S == VHPD_STATUS_PENDING) {
        mOverlapped.Wait(INFINITE_WAIT);
        S = mOverlapped.Status();
        Bytes = mOverlapped.BytesTransferred();
    }
    if (BytesReturned)
        *BytesReturned = Bytes;
    return S;
}

#define JX_SYNC_OUT(Code, Rec) IoctlSync(Code, nullptr, 0, &(Rec), sizeof(Rec))
#define JX_SYNC_IN(Code, Rec) IoctlSync(Code, &(Rec), sizeof(Rec), nullptr, 0)
#define JX_SYNC_INOUT(Code, Rec) IoctlSync(Code, &(Rec), sizeof(Rec), &(Rec), sizeof(Rec))
#define JX_SYNC_NONE(Code) IoctlSync(Code, nullptr, 0, nullptr, 0)

uint32_t TVhpd::GetDriverInfo(VHPD_DRIVER_INFO& Info) { return JX_SYNC_OUT(IOCTL_VHPD_GET_DRIVER_INFO, Info); }
uint32_t TVhpd::GetDeviceParameters(VHPD_DEVICE_PARAMETERS& P) { return JX_SYNC_OUT(IOCTL_VHPD_GET_DEVICE_PARAMETERS, P); }
uint32_t TVhpd::SetDeviceParameters(const VHPD_DEVICE_PARAMETERS& P) { return JX_SYNC_IN(IOCTL_VHPD_SET_DEVICE_PARAMETERS, P); }
uint32_t TVhpd::QueryRateCounter(VHPD_QUERY_RATE_COUNTER& C) { return JX_SYNC_OUT(IOCTL_VHPD_QUERY_RATE_COUNTER, C); }

uint32_t TVhpd::ForceBusReset(uint32_t Flags)
{
    VHPD_BUS_RESET R{Flags};
    return JX_SYNC_IN(IOCTL_VHPD_BUS_RESET, R);
}

uint32_t TVhpd::GetResetGenerationCount(uint32_t& Count)
{
    VHPD_GENERATION_COUNT G;
    const uint32_t S = JX_SYNC_OUT(IOCTL_VHPD_GET_GENERATION_COUNT, G);
    if (S == VHPD_STATUS_SUCCESS)
        Count = G.Count;
    return S;
}

uint32_t TVhpd::GetDeviceInfoParams(VHPD_CONFIG_INFO_PARAMS& P) { return JX_SYNC_OUT(IOCTL_VHPD_GET_CONFIG_INFO_PARAMS, P); }

uint32_t TVhpd::GetDeviceInfoBlock(uint32_t BlockType, void* Buffer, uint32_t& Length)
{
    VHPD_CONFIG_INFO_BLOCK_DESC D{BlockType};
    uint32_t Bytes = 0;
    const uint32_t S = IoctlSync(IOCTL_VHPD_GET_CONFIG_INFO_BLOCK, &D, sizeof(D), Buffer, Length, &Bytes);
    if (S == VHPD_STATUS_SUCCESS)
        Length = Bytes;
    return S;
}

uint32_t TVhpd::SetDeviceXmitProperties(uint32_t Speed)
{
    VHPD_DEVICE_XMIT_PROPERTIES P{Speed};
    return JX_SYNC_IN(IOCTL_VHPD_SET_DEVICE_XMIT_PROPERTIES, P);
}

uint32_t TVhpd::GetNodeAddress(VHPD_GET_ADDR_FROM_DO& A) { return JX_SYNC_INOUT(IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT, A); }

uint32_t TVhpd::GetLocalHostInfo(uint32_t Type, VHPD_LOCAL_HOST_INFO_DATA& Data)
{
    VHPD_GET_LOCAL_HOST_INFO I{Type};
    return IoctlSync(IOCTL_VHPD_GET_LOCAL_HOST_INFO, &I, sizeof(I), &Data, sizeof(Data));
}

uint32_t TVhpd::SetLocalHostProperties(const VHPD_LOCAL_HOST_PROPERTIES& P) { return JX_SYNC_IN(IOCTL_VHPD_SET_LOCAL_HOST_PROPERTIES, P); }
uint32_t TVhpd::SendPhyConfigPacket(const VHPD_SEND_PHY_CONFIG_PACKET& P) { return JX_SYNC_IN(IOCTL_VHPD_SEND_PHY_CONFIG_PACKET, P); }

uint32_t TVhpd::GetPingTime(uint32_t& Time)
{
    VHPD_PING_TIME T;
    const uint32_t S = JX_SYNC_OUT(IOCTL_VHPD_GET_PING_TIME, T);
    if (S == VHPD_STATUS_SUCCESS)
        Time = T.Time;
    return S;
}

uint32_t TVhpd::AllocateAddressRange(const VHPD_ALLOC_ADDR_RANGE& R) { return JX_SYNC_IN(IOCTL_VHPD_ALLOCATE_ADDRESS_RANGE, R); }
uint32_t TVhpd::FreeAddressRange() { return JX_SYNC_NONE(IOCTL_VHPD_FREE_ADDRESS_RANGE); }
uint32_t TVhpd::EnableAddressRange() { return JX_SYNC_NONE(IOCTL_VHPD_ENABLE_ADDRESS_RANGE); }
uint32_t TVhpd::DisableAddressRange() { return JX_SYNC_NONE(IOCTL_VHPD_DISABLE_ADDRESS_RANGE); }

uint32_t TVhpd::AddressRangeWriteBuffer(uint32_t Offset, TVhpdBuf* Buf)
{
    if (!Buf)
        return VHPD_STATUS_INVALID_FUNCTION_PARAM;
    VHPD_ADRRNG_RW_DATA_BUFFER R{Offset};
    return IoctlSync(IOCTL_VHPD_ADDRESS_RANGE_WRITE_BUFFER, &R, sizeof(R), Buf->mBufferMem, Buf->mNumberOfBytesToTransfer);
}

uint32_t TVhpd::AddressRangeReadBuffer(uint32_t Offset, TVhpdBuf* Buf)
{
    if (!Buf)
        return VHPD_STATUS_INVALID_FUNCTION_PARAM;
    VHPD_ADRRNG_RW_DATA_BUFFER R{Offset};
    return IoctlSync(IOCTL_VHPD_ADDRESS_RANGE_READ_BUFFER, &R, sizeof(R), Buf->mBufferMem, Buf->mNumberOfBytesToTransfer,
                     &Buf->mBytesTransferred);
}

uint32_t TVhpd::GetAddressRangeLastAccess(VHPD_ADRRNG_LAST_ACCESS& A) { return JX_SYNC_OUT(IOCTL_VHPD_GET_ADDRESS_RANGE_LAST_ACCESS, A); }

uint32_t TVhpd::IsoQueryCycleTime(uint32_t& CycleTime)
{
    VHPD_ISOCH_CYCLE_TIME C;
    const uint32_t S = JX_SYNC_OUT(IOCTL_VHPD_ISOCH_QUERY_CYCLE_TIME, C);
    if (S == VHPD_STATUS_SUCCESS)
        CycleTime = C.CycleTime;
    return S;
}

uint32_t TVhpd::IsoQueryResources(VHPD_ISOCH_RESOURCES& R) { return JX_SYNC_INOUT(IOCTL_VHPD_ISOCH_QUERY_RESOURCES, R); }
uint32_t TVhpd::IsoAllocBandwidth(VHPD_ISOCH_ALLOC_BW& B) { return JX_SYNC_INOUT(IOCTL_VHPD_ISOCH_ALLOCATE_BANDWIDTH, B); }
uint32_t TVhpd::IsoFreeBandwidth() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_FREE_BANDWIDTH); }

uint32_t TVhpd::IsoSetBandwidth(uint32_t BytesPerFrame)
{
    VHPD_ISOCH_SET_CHAN_BW B{BytesPerFrame};
    return JX_SYNC_IN(IOCTL_VHPD_ISOCH_SET_CHANNEL_BANDWIDTH, B);
}

uint32_t TVhpd::IsoAllocChannel(VHPD_ISOCH_ALLOC_CHAN& C) { return JX_SYNC_INOUT(IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL, C); }
uint32_t TVhpd::IsoFreeChannel() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_FREE_CHANNEL); }
uint32_t TVhpd::IsoAllocResources(const VHPD_ISOCH_ALLOC_RES& R) { return JX_SYNC_IN(IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES, R); }
uint32_t TVhpd::IsoFreeResources() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_FREE_RESOURCES); }

uint32_t TVhpd::IsoStartTalk(const VHPD_ISOCH_TALK_LISTEN* Start)
{
    return IoctlSync(IOCTL_VHPD_ISOCH_TALK, Start, Start ? sizeof(*Start) : 0, nullptr, 0);
}

uint32_t TVhpd::IsoStartListen(const VHPD_ISOCH_TALK_LISTEN* Start)
{
    return IoctlSync(IOCTL_VHPD_ISOCH_LISTEN, Start, Start ? sizeof(*Start) : 0, nullptr, 0);
}

uint32_t TVhpd::IsoStop() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_STOP); }
uint32_t TVhpd::AbortIoBuffers() { return JX_SYNC_NONE(IOCTL_VHPD_ABORT_IO_BUFFERS); }
uint32_t TVhpd::IsoDetachSharedBuffer() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_DETACH_SHARED_BUFFER); }
uint32_t TVhpd::IsoAcknowledgeSharedBuffer() { return JX_SYNC_NONE(IOCTL_VHPD_ISOCH_ACKNOWLEDGE_SHARED_BUFFER); }

#undef JX_SYNC_OUT
#undef JX_SYNC_IN
#undef JX_SYNC_INOUT
#undef JX_SYNC_NONE

// ---------------------------------------------------------------- on buffers

bool TVhpd::IssueOnBuffer(uint32_t Code, const void* In, uint32_t InSize, TVhpdBuf* Buf)
{
    if (!Buf)
        return false;
    IFw1394Device* D = mFileHandle.get();
    if (!D) {
        Buf->mStatus = VHPD_STATUS_DEVICE_NOT_OPEN;
        return false;
    }
    Buf->mBytesTransferred = 0;
    const uint32_t S = D->Ioctl(Code, In, InSize, Buf->mBufferMem, Buf->mNumberOfBytesToTransfer, &Buf->mBytesTransferred,
                                Buf->mOverlapped);
    Buf->mStatus = S;
    return S == VHPD_STATUS_SUCCESS || S == VHPD_STATUS_PENDING;
}

bool TVhpd::AsyncWrite(const VHPD_ASYNC_WRITE& Write, TVhpdBuf* Buf)
{
    const bool Ok = IssueOnBuffer(IOCTL_VHPD_ASYNC_WRITE, &Write, sizeof(Write), Buf);
    if (!Ok && Buf) {
        std::fprintf(stdout, "%s\n", qPrintable(ErrorText(Buf->mStatus)));
        std::fflush(stdout);
    }
    return Ok;
}

bool TVhpd::AsyncRead(const VHPD_ASYNC_READ& Read, TVhpdBuf* Buf) { return IssueOnBuffer(IOCTL_VHPD_ASYNC_READ, &Read, sizeof(Read), Buf); }
bool TVhpd::AsyncLock(const VHPD_ASYNC_LOCK& Lock, TVhpdBuf* Buf) { return IssueOnBuffer(IOCTL_VHPD_ASYNC_LOCK, &Lock, sizeof(Lock), Buf); }
bool TVhpd::GetAddressRangeNotification(TVhpdBuf* Buf) { return IssueOnBuffer(IOCTL_VHPD_GET_ADDRESS_RANGE_NOTIFICATION, nullptr, 0, Buf); }
bool TVhpd::AddressRangeSubmitBuffer(TVhpdBuf* Buf) { return IssueOnBuffer(IOCTL_VHPD_ADDRESS_RANGE_SUBMIT_BUFFER, nullptr, 0, Buf); }

bool TVhpd::IsoSubmitWriteBuffer(TVhpdBuf* Buf, const VHPD_ISOCH_SUBMIT_BUFFER* Submit)
{
    return IssueOnBuffer(IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, Submit, Submit ? sizeof(*Submit) : 0, Buf);
}

bool TVhpd::IsoSubmitReadBuffer(TVhpdBuf* Buf, const VHPD_ISOCH_SUBMIT_BUFFER* Submit)
{
    return IssueOnBuffer(IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER, Submit, Submit ? sizeof(*Submit) : 0, Buf);
}

uint32_t TVhpd::WaitForCompletion(TVhpdBuf* Buf, uint32_t Timeout)
{
    if (!Buf)
        return VHPD_STATUS_INVALID_FUNCTION_PARAM;
    if (Buf->mStatus != VHPD_STATUS_PENDING)
        return Buf->mStatus;
    if (!Buf->mOverlapped.Wait(Timeout))
        return VHPD_STATUS_REQUEST_TIMEOUT;
    Buf->mStatus = Buf->mOverlapped.Status();
    Buf->mBytesTransferred = Buf->mOverlapped.BytesTransferred();
    return Buf->mStatus;
}

uint32_t TVhpd::GetCompletionStatus(TVhpdBuf* Buf)
{
    if (!Buf)
        return VHPD_STATUS_INVALID_FUNCTION_PARAM;
    if (Buf->mStatus != VHPD_STATUS_PENDING)
        return Buf->mStatus;
    if (!Buf->mOverlapped.Completed())
        return VHPD_STATUS_PENDING;
    Buf->mStatus = Buf->mOverlapped.Status();
    Buf->mBytesTransferred = Buf->mOverlapped.BytesTransferred();
    return Buf->mStatus;
}

void TVhpd::CancelThreadRequests()
{
    if (IFw1394Device* D = mFileHandle.get())
        D->CancelThreadRequests(std::this_thread::get_id());
}

uint32_t TVhpd::BufferSync(uint32_t Code, const void* In, uint32_t InSize, void* Buffer, uint32_t Size, uint32_t Timeout,
                           uint32_t* BytesTransferred, bool IsoForm)
{
    if (!IsOpen())
        return VHPD_STATUS_DEVICE_NOT_OPEN;
    TVhpdBuf Buf(Buffer, Size);
    Buf.mNumberOfBytesToTransfer = Size;
    IssueOnBuffer(Code, In, InSize, &Buf);
    uint32_t S = WaitForCompletion(&Buf, Timeout);
    if (S == VHPD_STATUS_REQUEST_TIMEOUT) {
        // The buffer lives on this stack: the request must end before it does.
        CancelThreadRequests();
        const uint32_t Final = WaitForCompletion(&Buf, INFINITE_WAIT);
        S = IsoForm ? Final : VHPD_STATUS_REQUEST_TIMEOUT;
    }
    if (BytesTransferred)
        *BytesTransferred = Buf.mBytesTransferred;
    return S;
}

uint32_t TVhpd::AsyncWriteSync(const VHPD_ASYNC_WRITE& Write, void* Buffer, uint32_t Timeout, uint32_t* BytesTransferred,
                               uint32_t BytesToWrite)
{
    return BufferSync(IOCTL_VHPD_ASYNC_WRITE, &Write, sizeof(Write), Buffer, BytesToWrite, Timeout, BytesTransferred, false);
}

uint32_t TVhpd::AsyncReadSync(const VHPD_ASYNC_READ& Read, void* Buffer, uint32_t Timeout, uint32_t* BytesTransferred,
                              uint32_t BytesToRead)
{
    return BufferSync(IOCTL_VHPD_ASYNC_READ, &Read, sizeof(Read), Buffer, BytesToRead, Timeout, BytesTransferred, false);
}

uint32_t TVhpd::AsyncLockSync(const VHPD_ASYNC_LOCK& Lock, VHPD_ASYNC_LOCK_DATA& LockData, uint32_t Timeout)
{
    return BufferSync(IOCTL_VHPD_ASYNC_LOCK, &Lock, sizeof(Lock), &LockData, sizeof(LockData), Timeout, nullptr, false);
}

uint32_t TVhpd::IsoWriteSync(void* Buffer, uint32_t BytesToWrite, const VHPD_ISOCH_SUBMIT_BUFFER* Submit, uint32_t Timeout,
                             uint32_t* BytesTransferred)
{
    return BufferSync(IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, Submit, Submit ? sizeof(*Submit) : 0, Buffer, BytesToWrite,
                      Timeout, BytesTransferred, true);
}

uint32_t TVhpd::IsoReadSync(void* Buffer, uint32_t BytesToRead, const VHPD_ISOCH_SUBMIT_BUFFER* Submit, uint32_t Timeout,
                            uint32_t* BytesTransferred)
{
    return BufferSync(IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER, Submit, Submit ? sizeof(*Submit) : 0, Buffer, BytesToRead,
                      Timeout, BytesTransferred, true);
}

} // namespace jx::bus
