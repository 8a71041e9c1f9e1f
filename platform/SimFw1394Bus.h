#pragma once
// A simulated IEEE 1394 bus behind the driver seam (Fw1394.h).
//
// TSimFw1394Bus is a simulated bus with nodes (config ROM, GUID, register
// handlers), bus resets, receive channels fed by a stream source, transmit
// channels whose buffers are captured, and faults on demand.
#include "platform/Fw1394.h"

#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace jx::platform {

class TSimFw1394Bus;
class TSimFw1394Device;

// Register access of a simulated node. Data is the quadlet as the bus
// carries it (first byte most significant). Return a status: 0 answers,
// VHPD_STATUS_UNIT_BUSY or any other code fails the transaction.
using TSimFw1394ReadHandler = std::function<uint32_t(uint64_t Address, uint32_t& Data)>;
using TSimFw1394WriteHandler = std::function<uint32_t(uint64_t Address, uint32_t Data)>;
// Produces the next packet of a receive channel (the bytes placed in one frame
// slot of a receive buffer). False: no packet yet; the buffer stays pending.
using TSimFw1394StreamSource = std::function<bool(uint32_t Channel, uint32_t CycleTime, std::vector<uint8_t>& Packet)>;

struct TSimFw1394NodeInfo {
    uint64_t Guid = 0;
    uint32_t VendorId = 0;
    std::vector<uint32_t> ConfigRom;   // quadlets from the bus info block on; filled from the GUID when empty
    QString Vendor;
    QString Model;
    uint16_t NodeNumber = 0;           // physical id; 0xFFC0 | n is the node address
};

// One captured transmit buffer.
struct TSimFw1394TxBuffer {
    uint32_t Channel = 0;
    uint32_t BytesPerFrame = 0;
    std::vector<uint8_t> Data;
};

class TSimFw1394Bus : public IFw1394Backend {
public:
    TSimFw1394Bus();
    ~TSimFw1394Bus() override;

    std::vector<QString> DeviceInterfaces(const QUuid& InterfaceGuid) override;
    std::unique_ptr<IFw1394Device> OpenDevice(const QString& Path, uint32_t& Status) override;

    // Driver information answered by every device.
    void SetDriverInfo(uint16_t IFVersion, uint16_t DriverVersion = 0x0100, uint32_t Build = 1, uint32_t Flags = 0);

    // Nodes. AddNode and RemoveNode are arrivals and removals: each causes a
    // bus reset. A removed node's opened devices fail with "Device is removed".
    void AddNode(const TSimFw1394NodeInfo& Info);
    void RemoveNode(uint64_t Guid);
    bool HasNode(uint64_t Guid) const;
    void SetReadHandler(uint64_t Guid, TSimFw1394ReadHandler Handler);
    void SetWriteHandler(uint64_t Guid, TSimFw1394WriteHandler Handler);
    // Device path of a node ("" when not present).
    QString NodePath(uint64_t Guid) const;

    // Bus reset: the generation count grows, waiting reset notifications complete.
    void BusReset();
    uint32_t Generation() const;
    uint32_t BusResetCount() const;

    // Receive channels.
    void SetStreamSource(uint32_t Channel, TSimFw1394StreamSource Source);
    // Fills pending receive buffers of started channels from their sources
    // (also done on every submission and start).
    void Pump();
    // Transmit channels: every completed transmit buffer, in order.
    std::vector<TSimFw1394TxBuffer> Transmitted(uint32_t Channel) const;
    void ClearTransmitted();
    // Transmit buffers the bus still takes (negative: no limit); the others
    // stay pending, as on a bus whose cycles are used up.
    void SetTransmitCapacity(int Buffers);

    // Faults on demand.
    // The next Count requests with Code fail with Status (0: every further one).
    void FailRequest(uint32_t Code, uint32_t Status, int Count = 1);
    // Asynchronous transactions stay pending (a unit that does not answer).
    void SetTransactionTimeout(bool On);
    // Number of requests issued with Code since the bus was created.
    int RequestCount(uint32_t Code) const;
    // Devices opened and not closed.
    int OpenDeviceCount() const;
    uint64_t ChannelsInUse() const;
    uint32_t CycleTime() const;

private:
    friend class TSimFw1394Device;
    struct TNode {
        TSimFw1394NodeInfo Info;
        TSimFw1394ReadHandler Read;
        TSimFw1394WriteHandler Write;
    };
    const TNode* FindNode(uint64_t Guid) const;
    void Register(TSimFw1394Device* Device);
    void Unregister(TSimFw1394Device* Device);
    void AdvanceCycle();

    // Recursive: a request runs under it and may come back to the bus. A
    // node's register handlers run under it, and the 1394 unit model starts
    // its stream from its write handler (SetStreamSource, which pumps the
    // channels); a bus-reset request runs BusReset under it.
    mutable std::recursive_mutex FBusLock;
    VHPD_DRIVER_INFO FDriverInfo;
    std::map<uint64_t, TNode> FNodes;
    std::set<TSimFw1394Device*> FDevices;
    std::map<uint32_t, TSimFw1394StreamSource> FSources;
    std::vector<TSimFw1394TxBuffer> FTransmitted;
    struct TFault {
        uint32_t Status;
        int Count;
    };
    std::map<uint32_t, TFault> FFaults;
    std::map<uint32_t, int> FRequestCounts;
    bool FTransactionTimeout = false;
    int FTransmitCapacity = -1;
    uint32_t FGeneration = 0;
    uint32_t FResetCount = 0;
    uint64_t FChannelsInUse = 0;
    uint32_t FCycleTime = 0;   // cycle-time register layout
};

} // namespace jx::platform
