#pragma once
// IEEE 1394 driver seam. The driver client of the bus layer talks to the
// bus through I/O-control requests on an opened device: a request code, an
// input record, an output buffer and an overlapped record through which an
// asynchronous request completes later. IFw1394Backend is that driver; the
// records and status codes below are its byte layout (little-endian, packed).
//
// The records and codes are in Fw1394Records.h; the simulated bus, a backend
// for tests and the simulation, is TSimFw1394Bus (SimFw1394Bus.h).
#include "platform/Fw1394Records.h"

#include <QString>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jx::platform {

// ---------------------------------------------------------------- requests
// Overlapped record: how an asynchronous request completes. The backend keeps
// a pointer to it while the request is pending; the owner must not destroy it
// before the request completed (closing the device completes every request).
class TFw1394Overlapped {
public:
    TFw1394Overlapped() = default;
    TFw1394Overlapped(const TFw1394Overlapped&) = delete;
    TFw1394Overlapped& operator=(const TFw1394Overlapped&) = delete;

    // Marks the record pending for a new request issued by the calling thread.
    void Begin();
    void Complete(uint32_t Status, uint32_t BytesTransferred);
    // Waits up to Timeout ms (0xFFFFFFFF: no limit); True when completed.
    bool Wait(uint32_t Timeout);
    bool Completed() const;
    uint32_t Status() const;
    uint32_t BytesTransferred() const;
    std::thread::id Issuer() const;

private:
    mutable std::mutex FCompletionLock;
    std::condition_variable FCond;
    bool FCompleted = true;
    uint32_t FStatus = 0;
    uint32_t FBytes = 0;
    std::thread::id FIssuer;
};

// An opened driver device: a node of the bus or the bus device of a card.
class IFw1394Device {
public:
    virtual ~IFw1394Device() = default;
    // Issues a request. Returns VHPD_STATUS_SUCCESS when done at once (Ov
    // completed, *BytesReturned written when given), VHPD_STATUS_PENDING when
    // it completes later through Ov (In is copied, Out must stay valid), or an
    // error code (Ov completed with it).
    virtual uint32_t Ioctl(uint32_t Code, const void* In, uint32_t InSize, void* Out, uint32_t OutSize,
                           uint32_t* BytesReturned, TFw1394Overlapped& Ov) = 0;
    // Cancels the pending requests issued by the given thread (status 995).
    virtual void CancelThreadRequests(std::thread::id Thread) = 0;
    // Completes every pending request (status 995) and releases the device.
    virtual void Close() = 0;
};

// The driver: lists the device interfaces and opens devices.
class IFw1394Backend {
public:
    virtual ~IFw1394Backend() = default;
    // Paths of the present devices that offer the interface.
    virtual std::vector<QString> DeviceInterfaces(const QUuid& InterfaceGuid) = 0;
    // Opens a device by path; nullptr with Status set when that fails.
    virtual std::unique_ptr<IFw1394Device> OpenDevice(const QString& Path, uint32_t& Status) = 0;
};

// A textual descriptor leaf of the config ROM as the bus carries it: length
// and CRC, descriptor type and specifier, width, character set and language,
// then the text.
std::vector<uint8_t> Fw1394TextLeaf(const QString& Text);
// Answers IOCTL_VHPD_GET_CONFIG_INFO_BLOCK for a node with these vendor and
// model texts (an empty text: no leaf).
uint32_t Fw1394AnswerInfoBlock(const void* In, uint32_t InSize, void* Out, uint32_t OutSize, uint32_t& Bytes,
                               const QString& Vendor, const QString& Model);

// Backend used by driver clients created without one (none by default).
IFw1394Backend* DefaultFw1394Backend();
void SetDefaultFw1394Backend(IFw1394Backend* Backend);

// Interface GUID of the driver's node devices.
QUuid Fw1394InterfaceGuid();
// Path prefix of a card's bus device; the bus number follows in decimal.
inline const char* const Fw1394BusDevicePrefix = "\\\\.\\VHPD1394BusDevice";

} // namespace jx::platform
