#pragma once
#include <atomic>
// Packet-capture receiver of the measuring unit's sample stream. Open picks
// the adapter that carries LocalAddress, captures its IPv4 traffic with the
// unit (BPF filter) and hands the unit's sample frames, split into headers
// and payload, to OnPacketEvent in the capture thread. Anything else on the
// segment (other senders, other ports, other sizes, our own packets) only
// counts in the monitor's totals.
#include "bus/PacketInfo.h"
#include "bus/PcapMonitor.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace jx::bus {

class TWinPCapUDP;
using TPacketEvent = std::function<void(TWinPCapUDP* Sender, const TPacketInfo& PacketInfo)>;

class TWinPCapUDP : public QObject {
    Q_OBJECT
public:
    explicit TWinPCapUDP(QObject* AOwner = nullptr);
    ~TWinPCapUDP() override;

    void Open();
    // Replays a capture file through the same filter and frame selection;
    // the capture ends at the end of the file (MonitorPCap()->WaitFinished).
    bool OpenFile(const QString& AFileName);
    void Close();
    bool IsOpen() const { return FIsOpen; }

    // Called in the capture thread for every sample frame of the unit; the
    // same rules as TPcapMonitor::SetOnPacket (no lock held during the call;
    // when this returns, the old handler runs no more).
    void SetOnPacketEvent(TPacketEvent AHandler);
    QByteArray GetLocalAddress() const { return FLocalAddress; }
    void SetLocalAddress(const QByteArray& Value) { FLocalAddress = Value; }
    // The unit whose frames are accepted; take effect at the next Open.
    QByteArray GetUnitAddress() const { return FUnitAddress; }
    void SetUnitAddress(const QByteArray& Value) { FUnitAddress = Value; }
    uint16_t GetUnitPort() const { return FUnitPort; }
    void SetUnitPort(uint16_t Value) { FUnitPort = Value; }
    uint32_t GetFrameLen() const { return FFrameLen; }
    void SetFrameLen(uint32_t Value) { FFrameLen = Value; }
    bool Promiscuous = true;

    // The BPF filter that Open applies.
    QByteArray FilterText() const;
    // The selection applied to every captured packet.
    TFrameFilter FrameFilter() const;

    TPcapMonitor* MonitorPCap() { return &FMonitorPCap; }
    QString GetAdapterName() const { return FAdapterName; }

    QStringList AdapterIPList;
    QStringList AdapterMaskList;
    QStringList AdapterBCastList;

private:
    std::atomic<bool> FIsOpen{false}; // read by the capture thread
    QByteArray FLocalAddress = "localhost";
    QByteArray FUnitAddress = "192.168.0.80";
    uint16_t FUnitPort = 23451;
    uint32_t FFrameLen = 1028;
    QString FAdapterName;
    TFrameFilter FActiveFilter; // written by Open while no capture runs, read by the capture thread
    TPcapMonitor FMonitorPCap;
};

} // namespace jx::bus
