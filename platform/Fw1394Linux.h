#pragma once
// The Linux IEEE 1394 backend on the kernel's firewire character devices
// (/dev/fw*): the node list from sysfs, the rewrite of a received
// isochronous packet into the receive layout the stream decoders expect,
// the packing of the driver's requests into the kernel's, and the backend.
#include "platform/Fw1394.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jx::platform {

// One node as sysfs describes it (/sys/bus/firewire/devices/fwN).
struct TFwSysfsNode {
    QString Name;        // "fw1"
    QString DevicePath;  // "/dev/fw1"
    uint64_t Guid = 0;
    uint32_t Vendor = 0;
    uint32_t Model = 0;
    QString VendorName;
    QString ModelName;
    bool IsLocal = false;   // the PC's own card
};

// Reads the attributes of one node folder; False when it has no GUID.
bool ReadFwSysfsNode(const QString& NodeDir, TFwSysfsNode& Node);
// The nodes below SysRoot (normally "/sys/bus/firewire/devices"), by name;
// unit folders ("fw1.0") and folders without a GUID are left out.
std::vector<TFwSysfsNode> ListFwSysfsNodes(const QString& SysRoot);

// Receive trailer written after each packet: the packet's cycle time stamp
// in the top half, a completed-transfer status below.
constexpr uint32_t cFwRxTrailerStatus = 0x0484;

// Rewrites one received packet: IsoHeader is the packet header as the kernel
// delivers it (four bytes, bus order: data length, tag, channel, tcode, sy),
// Payload the packet's data (CIP quadlets first) in bus order, Timestamp the
// 16-bit cycle time stamp of the reception. Out gets the header quadlet in
// the host controller's byte order, the payload as it is and the trailer;
// the payload is cut to the header's data length. Result: the bytes
// written, 0 when Out cannot hold them or the data is shorter than the
// header says.
size_t RewriteFwRxPacket(const uint8_t IsoHeader[4], const uint8_t* Payload, size_t PayloadLen, uint16_t Timestamp,
                         uint8_t* Out, size_t OutLen);

} // namespace jx::platform

// ---------------------------------------------------------------- kernel backend

namespace jx::platform {

// A driver transaction as the kernel's request: transaction code, 48-bit
// destination offset, payload in bus order and the length of the response
// data expected back.
struct TFwCdevRequest {
    uint32_t Tcode = 0;
    uint64_t Offset = 0;
    std::vector<uint8_t> Payload;
    uint32_t ResponseLength = 0;
};

// Maps IOCTL_VHPD_ASYNC_READ, _WRITE and _LOCK (with their input record and
// the caller's buffer) onto a kernel request: one quadlet gives a quadlet
// transaction, more a block transaction. Result: 0 or the driver status
// that refuses the request.
uint32_t FwCdevRequestFor(uint32_t Code, const void* In, uint32_t InSize, const void* Buffer, uint32_t BufferSize,
                          TFwCdevRequest& Request);
// Driver status of a kernel response code.
uint32_t FwRcodeStatus(uint32_t Rcode);
// The config-ROM head record from the ROM quadlets (host order) the kernel reads.
VHPD_CONFIG_INFO_PARAMS FwConfigParamsFromRom(const uint32_t* Rom, size_t Quadlets, uint32_t VendorLeafSize,
                                              uint32_t ModelLeafSize);
// The node address record of a kernel node id.
VHPD_NODE_ADDRESS FwNodeAddress(uint32_t NodeId);
// Control word of one queued receive packet (payload room, header bytes
// per packet, interrupt after it) and of one transmit packet.
uint32_t FwIsoRxControl(uint32_t PayloadRoom, uint32_t HeaderSize, bool Interrupt);
uint32_t FwIsoTxControl(uint32_t Payload, uint32_t Tag, uint32_t Sy, bool Interrupt);
// Tag filter of a receive start from a submit record (all tags without one).
uint32_t FwTagMatch(const VHPD_ISOCH_SUBMIT_BUFFER* Submit);
// Start cycle of the kernel (-1: at once) from the driver's cycle time.
int32_t FwStartCycle(bool Synchronized, uint32_t CycleTime);

// The driver on the kernel's firewire character devices: the nodes are the
// /dev/fw* of the remote nodes in sysfs, the bus device 0 is the local
// card's node. Requests complete through an event thread per opened device.
// The host controller cannot be disabled here: a long bus reset stands in.
class TLinuxFw1394 : public IFw1394Backend {
public:
    explicit TLinuxFw1394(QString SysRoot = QStringLiteral("/sys/bus/firewire/devices"),
                          QString DevRoot = QStringLiteral("/dev"));
    std::vector<QString> DeviceInterfaces(const QUuid& InterfaceGuid) override;
    std::unique_ptr<IFw1394Device> OpenDevice(const QString& Path, uint32_t& Status) override;

private:
    QString FSysRoot, FDevRoot;
};

} // namespace jx::platform
