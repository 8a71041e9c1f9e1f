#pragma once
// Pieces of the Linux IEEE 1394 backend (the kernel's firewire character
// devices /dev/fw*): the node list from sysfs and the rewrite of a received
// isochronous packet into the receive layout the stream decoders expect.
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
