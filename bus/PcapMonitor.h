#pragma once
// Packet capture on libpcap: one adapter (or a capture file), a BPF filter,
// a capture thread that splits every packet and hands it to OnPacket, and
// the traffic totals of what it saw. libpcap is loaded on the first listing
// or start (PcapLibrary.h); when it cannot be, those fail like an adapter
// that cannot be opened, with the reason in the error text.
#include "bus/BusThread.h"
#include "bus/PacketInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jx::bus {

struct TPcapAdapter {
    QByteArray Name;
    QStringList IPs, Masks, BCasts; // IPv4 only, same order
};

class TPcapMonitor {
public:
    TPcapMonitor();
    ~TPcapMonitor();
    TPcapMonitor(const TPcapMonitor&) = delete;
    TPcapMonitor& operator=(const TPcapMonitor&) = delete;

    // The capture adapters of the system (of this thread's network namespace).
    static std::vector<TPcapAdapter> GetAdapters(QString* AError = nullptr);

    // Bytes kept of each captured packet.
    static constexpr int cSnapLen = 2048;
    // Starts capturing on an adapter; False with LastError when it fails.
    bool StartLive(const QByteArray& AAdapter, const QByteArray& AFilter, bool APromiscuous);
    // Replays a capture file through the same path; the thread ends at the
    // end of the file (WaitFinished).
    bool StartOffline(const QString& AFileName, const QByteArray& AFilter);
    void Stop();
    // True once the capture thread has ended (end of file, or stopped).
    bool WaitFinished(int AMilliseconds);
    bool Connected() const { return FRunning.load(); }
    QString LastError() const;

    // Called in the capture thread for every packet that passed the filter.
    // May be replaced while the capture runs; when SetOnPacket returns, the
    // old handler runs no more (called from the handler itself, it returns
    // at once and the running call ends as it will). The handler is called
    // without a lock of the monitor held: it may replace itself or Stop.
    void SetOnPacket(std::function<void(const TPacketInfo&)> AHandler);

    // MAC address of the capturing adapter (set by StartLive; settable for
    // capture files) to tell sent from received packets.
    uint8_t OwnMac[6] = {};

    std::atomic<uint64_t> TotSendBytes{0};
    std::atomic<uint64_t> TotRecvBytes{0};
    std::atomic<uint32_t> TotSendPackets{0};
    std::atomic<uint32_t> TotRecvPackets{0};
    void ResetTotals();
    // Packets the kernel dropped because its capture buffer was full (the
    // capture thread did not read them in time), up to the last stop of a
    // live capture; counted anew by each start.
    uint32_t KernelDrops() const { return FKernelDrops.load(); }

private:
    // Loads libpcap; False with LastError when it cannot be loaded.
    bool LibraryLoaded();
    bool Start(void* AHandle, const QByteArray& AFilter, bool AOffline);
    void Loop(bool AOffline);
    void Deliver(const void* AHeader, const uint8_t* AData);

    void* FPcap = nullptr; // pcap_t*
    int FLinkType = 0;
    int FWakeFd = -1;
    TBusThreadPtr FThread;
    std::atomic<std::thread::id> FLoopThread{};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FFinished{true};
    std::atomic<uint32_t> FKernelDrops{0};
    std::mutex FFinishLock;
    std::condition_variable FFinishCond;
    mutable std::mutex FErrLock;
    QString FLastError;
    using THandler = std::function<void(const TPacketInfo&)>;
    std::mutex FHandlerLock; // FOnPacket and FDelivering; nothing is taken under it
    std::condition_variable FHandlerIdle;
    std::shared_ptr<const THandler> FOnPacket;
    bool FDelivering = false;  // the capture thread runs a handler (outside the lock)
    uint64_t FDelivered = 0;   // deliveries ended so far
};

} // namespace jx::bus
