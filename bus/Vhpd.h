#pragma once
// Client of the IEEE 1394 driver: finds and opens a device, checks the
// driver's interface version and wraps every request of the driver in one
// method, synchronous (the caller waits, one request at a time per object)
// or asynchronous on a TVhpdBuf (the caller waits for the buffer later).
#include "bus/VhpdBuf.h"
#include "platform/Fw1394.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>
#include <vector>

namespace jx::bus {

// The present devices offering an interface.
struct TVhpdDeviceList {
    std::vector<QString> Paths;
};

class TVhpd {
public:
    // Backend nullptr: the default backend of the program.
    explicit TVhpd(platform::IFw1394Backend* Backend = nullptr);
    virtual ~TVhpd();
    TVhpd(const TVhpd&) = delete;
    TVhpd& operator=(const TVhpd&) = delete;

    // ----- device handling
    TVhpdDeviceList* CreateDeviceList(const QUuid& InterfaceGuid);
    static void DestroyDeviceList(TVhpdDeviceList* List);
    uint32_t Open(int DeviceNumber, const TVhpdDeviceList* List, const QUuid& InterfaceGuid);
    uint32_t OpenBusDevice(int BusNumber);
    void Close();
    bool IsOpen() const;
    QString GetDevicePathName() const;
    int GetDeviceVendorString(QString& S);
    int GetDeviceModelString(QString& S);
    uint32_t GetDeviceUniqueId(uint64_t& Id);
    uint32_t WaitForResetNotification();
    // The same, waiting at most Timeout ms: 0xE0008003 when no reset came (the
    // request is then cancelled). Call it from the thread that owns the object.
    uint32_t WaitForResetNotification(uint32_t Timeout);
    static void ErrorText(uint32_t ErrorCode, QString& S);
    static QString ErrorText(uint32_t ErrorCode);
    bool IsCheckedBuild() const { return mCheckedBuildDetected; }
    platform::IFw1394Backend* Backend() const { return mBackend; }

    // ----- synchronous requests
    uint32_t IoctlSync(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                       uint32_t* BytesReturned = nullptr);
    uint32_t GetDriverInfo(platform::VHPD_DRIVER_INFO& Info);
    uint32_t GetDeviceParameters(platform::VHPD_DEVICE_PARAMETERS& Params);
    uint32_t SetDeviceParameters(const platform::VHPD_DEVICE_PARAMETERS& Params);
    uint32_t QueryRateCounter(platform::VHPD_QUERY_RATE_COUNTER& Counter);
    uint32_t ForceBusReset(uint32_t Flags = 0);
    uint32_t GetResetGenerationCount(uint32_t& Count);
    uint32_t GetDeviceInfoParams(platform::VHPD_CONFIG_INFO_PARAMS& Params);
    // Length: the buffer's size in, the bytes returned out.
    uint32_t GetDeviceInfoBlock(uint32_t BlockType, void* Buffer, uint32_t& Length);
    uint32_t SetDeviceXmitProperties(uint32_t Speed);
    uint32_t GetNodeAddress(platform::VHPD_GET_ADDR_FROM_DO& Addr);
    uint32_t GetLocalHostInfo(uint32_t Type, platform::VHPD_LOCAL_HOST_INFO_DATA& Data);
    uint32_t SetLocalHostProperties(const platform::VHPD_LOCAL_HOST_PROPERTIES& Props);
    uint32_t SendPhyConfigPacket(const platform::VHPD_SEND_PHY_CONFIG_PACKET& Packet);
    uint32_t GetPingTime(uint32_t& Time);
    uint32_t AllocateAddressRange(const platform::VHPD_ALLOC_ADDR_RANGE& Range);
    uint32_t FreeAddressRange();
    uint32_t EnableAddressRange();
    uint32_t DisableAddressRange();
    uint32_t AddressRangeWriteBuffer(uint32_t Offset, TVhpdBuf* Buf);
    uint32_t AddressRangeReadBuffer(uint32_t Offset, TVhpdBuf* Buf);
    uint32_t GetAddressRangeLastAccess(platform::VHPD_ADRRNG_LAST_ACCESS& Access);
    uint32_t IsoQueryCycleTime(uint32_t& CycleTime);
    uint32_t IsoQueryResources(platform::VHPD_ISOCH_RESOURCES& Res);
    uint32_t IsoAllocBandwidth(platform::VHPD_ISOCH_ALLOC_BW& Bw);
    uint32_t IsoFreeBandwidth();
    uint32_t IsoSetBandwidth(uint32_t BytesPerFrame);
    uint32_t IsoAllocChannel(platform::VHPD_ISOCH_ALLOC_CHAN& Chan);
    uint32_t IsoFreeChannel();
    uint32_t IsoAllocResources(const platform::VHPD_ISOCH_ALLOC_RES& Res);
    uint32_t IsoFreeResources();
    // Start: nullptr starts at once, else at Start->CycleTime.
    uint32_t IsoStartTalk(const platform::VHPD_ISOCH_TALK_LISTEN* Start = nullptr);
    uint32_t IsoStartListen(const platform::VHPD_ISOCH_TALK_LISTEN* Start = nullptr);
    uint32_t IsoStop();
    uint32_t AbortIoBuffers();
    uint32_t IsoDetachSharedBuffer();
    uint32_t IsoAcknowledgeSharedBuffer();

    // ----- asynchronous requests on a buffer
    bool AsyncWrite(const platform::VHPD_ASYNC_WRITE& Write, TVhpdBuf* Buf);
    bool AsyncRead(const platform::VHPD_ASYNC_READ& Read, TVhpdBuf* Buf);
    bool AsyncLock(const platform::VHPD_ASYNC_LOCK& Lock, TVhpdBuf* Buf);
    bool GetAddressRangeNotification(TVhpdBuf* Buf);
    bool AddressRangeSubmitBuffer(TVhpdBuf* Buf);
    bool IsoSubmitWriteBuffer(TVhpdBuf* Buf, const platform::VHPD_ISOCH_SUBMIT_BUFFER* Submit = nullptr);
    bool IsoSubmitReadBuffer(TVhpdBuf* Buf, const platform::VHPD_ISOCH_SUBMIT_BUFFER* Submit = nullptr);
    // Waits up to Timeout ms (0xFFFFFFFF: no limit); 0xE0008003 on time-out
    // with the request left pending.
    uint32_t WaitForCompletion(TVhpdBuf* Buf, uint32_t Timeout);
    uint32_t GetCompletionStatus(TVhpdBuf* Buf);
    // Cancels the calling thread's outstanding requests on the device.
    void CancelThreadRequests();

    // ----- synchronous forms of the buffer requests
    uint32_t AsyncWriteSync(const platform::VHPD_ASYNC_WRITE& Write, void* Buffer, uint32_t Timeout,
                            uint32_t* BytesTransferred, uint32_t BytesToWrite);
    uint32_t AsyncReadSync(const platform::VHPD_ASYNC_READ& Read, void* Buffer, uint32_t Timeout,
                           uint32_t* BytesTransferred, uint32_t BytesToRead);
    uint32_t AsyncLockSync(const platform::VHPD_ASYNC_LOCK& Lock, platform::VHPD_ASYNC_LOCK_DATA& LockData,
                           uint32_t Timeout);
    uint32_t IsoWriteSync(void* Buffer, uint32_t BytesToWrite, const platform::VHPD_ISOCH_SUBMIT_BUFFER* Submit,
                          uint32_t Timeout, uint32_t* BytesTransferred);
    uint32_t IsoReadSync(void* Buffer, uint32_t BytesToRead, const platform::VHPD_ISOCH_SUBMIT_BUFFER* Submit,
                         uint32_t Timeout, uint32_t* BytesTransferred);

private:
    // The parts of Open, Close and the synchronous requests that run with
    // mHandleLock held (Open checks the driver and closes again under it).
    uint32_t OpenPathLocked(const QString& Path, bool BusDevice);
    void CloseLocked();
    uint32_t IoctlSyncLocked(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                             uint32_t* BytesReturned);
    bool IssueOnBuffer(uint32_t Code, const void* In, uint32_t InSize, TVhpdBuf* Buf);
    uint32_t BufferSync(uint32_t Code, const void* In, uint32_t InSize, void* Buffer, uint32_t Size, uint32_t Timeout,
                        uint32_t* BytesTransferred, bool IsoForm);
    int LeafString(uint32_t BlockType, QString& S);

    platform::IFw1394Backend* mBackend;
    std::unique_ptr<platform::IFw1394Device> mFileHandle;
    platform::TFw1394Overlapped mOverlapped;
    // Opening and closing the handle, and the synchronous request record
    // mOverlapped: one synchronous request at a time. Not recursive: Open's
    // driver check and its close on a refused version run through the
    // Locked forms; the backend calls nothing of this object back.
    std::mutex mHandleLock;
    bool mCheckedBuildDetected = false;
    QString mDevDetail;
};

} // namespace jx::bus
