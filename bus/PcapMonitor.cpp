#include "bus/PcapMonitor.h"

#include "bus/PcapLibrary.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace jx::bus {

namespace {

QString AddrText(const sockaddr* Sa)
{
    if (!Sa || Sa->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(Sa)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

bool MacOf(const QByteArray& Name, uint8_t Mac[6])
{
    ifaddrs* ifs = nullptr;
    if (::getifaddrs(&ifs) != 0)
        return false;
    bool ok = false;
    for (ifaddrs* p = ifs; p; p = p->ifa_next) {
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_PACKET && Name == p->ifa_name) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
            if (ll->sll_halen == 6) {
                std::memcpy(Mac, ll->sll_addr, 6);
                ok = true;
            }
            break;
        }
    }
    ::freeifaddrs(ifs);
    return ok;
}

} // namespace

TPcapMonitor::TPcapMonitor() = default;

TPcapMonitor::~TPcapMonitor() { Stop(); }

std::vector<TPcapAdapter> TPcapMonitor::GetAdapters(QString* AError)
{
    std::vector<TPcapAdapter> list;
    if (!TPcapLibrary::Load(AError))
        return list;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* devs = nullptr;
    if (PcapApi().pcap_findalldevs(&devs, err) != 0) {
        if (AError)
            *AError = QString::fromLocal8Bit(err);
        return list;
    }
    for (pcap_if_t* d = devs; d; d = d->next) {
        TPcapAdapter a;
        a.Name = d->name;
        for (pcap_addr_t* p = d->addresses; p; p = p->next) {
            if (!p->addr || p->addr->sa_family != AF_INET)
                continue;
            a.IPs.append(AddrText(p->addr));
            a.Masks.append(AddrText(p->netmask));
            a.BCasts.append(AddrText(p->broadaddr));
        }
        list.push_back(a);
    }
    PcapApi().pcap_freealldevs(devs);
    return list;
}

QString TPcapMonitor::LastError() const
{
    std::lock_guard<std::mutex> l(FErrLock);
    return FLastError;
}

void TPcapMonitor::SetOnPacket(std::function<void(const TPacketInfo&)> AHandler)
{
    std::shared_ptr<const THandler> Old;
    std::unique_lock<std::mutex> l(FHandlerLock);
    Old = std::exchange(FOnPacket, AHandler ? std::make_shared<const THandler>(std::move(AHandler)) : nullptr);
    // The capture thread's own call (a handler that replaces itself) cannot
    // be waited for; any other caller waits for the running delivery.
    // Only the delivery running now may still have the old handler.
    if (FDelivering && FLoopThread.load() != std::this_thread::get_id()) {
        const uint64_t Running = FDelivered;
        FHandlerIdle.wait(l, [&] { return FDelivered != Running; });
    }
    l.unlock();
    // Old goes here, or with the running delivery's reference.
}

void TPcapMonitor::ResetTotals()
{
    TotSendBytes = 0;
    TotRecvBytes = 0;
    TotSendPackets = 0;
    TotRecvPackets = 0;
}

bool TPcapMonitor::LibraryLoaded()
{
    QString Error;
    if (TPcapLibrary::Load(&Error))
        return true;
    std::lock_guard<std::mutex> l(FErrLock);
    FLastError = Error;
    return false;
}

bool TPcapMonitor::StartLive(const QByteArray& AAdapter, const QByteArray& AFilter, bool APromiscuous)
{
    Stop();
    if (!LibraryLoaded())
        return false;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = PcapApi().pcap_create(AAdapter.constData(), err);
    auto fail = [&](const QString& AText) {
        {
            std::lock_guard<std::mutex> l(FErrLock);
            FLastError = AText;
        }
        if (p)
            PcapApi().pcap_close(p);
        return false;
    };
    if (!p)
        return fail(QString::fromLocal8Bit(err));
    // A slot of the kernel's capture ring is as large as the snap length (or
    // 64 KiB on adapters with receive offloads): at 65535 the 8 MiB buffer held
    // only 128 packets, less than one block of the unit's stream, and every
    // pause of the capture thread longer than 0.17 s lost frames. A whole
    // Ethernet frame fits 2048 bytes; longer packets are cut, and counted with
    // their full length in the totals.
    PcapApi().pcap_set_snaplen(p, cSnapLen);
    PcapApi().pcap_set_promisc(p, APromiscuous ? 1 : 0);
    PcapApi().pcap_set_immediate_mode(p, 1);
    PcapApi().pcap_set_timeout(p, 100);
    PcapApi().pcap_set_buffer_size(p, 8 * 1024 * 1024);
    if (PcapApi().pcap_activate(p) < 0)
        return fail(QString::fromLocal8Bit(PcapApi().pcap_geterr(p)));
    if (PcapApi().pcap_setnonblock(p, 1, err) != 0)
        return fail(QString::fromLocal8Bit(err));
    std::memset(OwnMac, 0, sizeof OwnMac);
    MacOf(AAdapter, OwnMac);
    return Start(p, AFilter, false);
}

bool TPcapMonitor::StartOffline(const QString& AFileName, const QByteArray& AFilter)
{
    Stop();
    if (!LibraryLoaded())
        return false;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = PcapApi().pcap_open_offline(AFileName.toLocal8Bit().constData(), err);
    if (!p) {
        std::lock_guard<std::mutex> l(FErrLock);
        FLastError = QString::fromLocal8Bit(err);
        return false;
    }
    return Start(p, AFilter, true);
}

bool TPcapMonitor::Start(void* AHandle, const QByteArray& AFilter, bool AOffline)
{
    auto* p = static_cast<pcap_t*>(AHandle);
    if (!AFilter.isEmpty()) {
        bpf_program prog{};
        if (PcapApi().pcap_compile(p, &prog, AFilter.constData(), 1, PCAP_NETMASK_UNKNOWN) != 0
            || PcapApi().pcap_setfilter(p, &prog) != 0) {
            {
                std::lock_guard<std::mutex> l(FErrLock);
                FLastError = QString::fromLocal8Bit(PcapApi().pcap_geterr(p));
            }
            PcapApi().pcap_freecode(&prog);
            PcapApi().pcap_close(p);
            return false;
        }
        PcapApi().pcap_freecode(&prog);
    }
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
        PcapApi().pcap_close(p);
        return false;
    }
    FPcap = p;
    FLinkType = PcapApi().pcap_datalink(p);
    FKernelDrops = 0;
    FStop = false;
    FFinished = false;
    FRunning = true;
    FThread = jx::foundation::TQVThread::New<TBusThread>([this, AOffline] { Loop(AOffline); });
    return true;
}

void TPcapMonitor::Deliver(const void* AHeader, const uint8_t* AData)
{
    const auto* h = static_cast<const pcap_pkthdr*>(AHeader);
    TPacketInfo info;
    const bool ip = DecodePacket(FLinkType, AData, h->caplen, h->len, OwnMac, info);
    info.TimeStampUs = int64_t(h->ts.tv_sec) * 1000000 + h->ts.tv_usec;
    if (info.SendFlag) {
        TotSendBytes += h->len;
        TotSendPackets += 1;
    } else {
        TotRecvBytes += h->len;
        TotRecvPackets += 1;
    }
    if (!ip)
        return;
    std::shared_ptr<const THandler> Handler;
    {
        std::lock_guard<std::mutex> l(FHandlerLock);
        Handler = FOnPacket;
        if (!Handler)
            return;
        FDelivering = true;
    }
    struct TDone {
        TPcapMonitor* M;
        std::shared_ptr<const THandler>& H;
        ~TDone()
        {
            H.reset(); // a replaced handler ends here, before SetOnPacket returns
            {
                std::lock_guard<std::mutex> l(M->FHandlerLock);
                M->FDelivering = false;
                ++M->FDelivered;
            }
            M->FHandlerIdle.notify_all();
        }
    } Done{this, Handler};
    (*Handler)(info);
}

void TPcapMonitor::Loop(bool AOffline)
{
    FLoopThread = std::this_thread::get_id();
    auto* p = static_cast<pcap_t*>(FPcap);
    auto cb = [](u_char* user, const pcap_pkthdr* h, const u_char* bytes) {
        reinterpret_cast<TPcapMonitor*>(user)->Deliver(h, bytes);
    };
    if (AOffline) {
        while (!FStop) {
            const int r = PcapApi().pcap_dispatch(p, 64, cb, reinterpret_cast<u_char*>(this));
            if (r <= 0)
                break; // end of file or a damaged file
        }
    } else {
        const int fd = PcapApi().pcap_get_selectable_fd(p);
        while (!FStop) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
            // The time-out only bounds how long a packet may sit in a
            // partly filled kernel buffer; the wake descriptor ends the wait.
            const int r = ::poll(fds, fd >= 0 ? 2 : 1, 100);
            if (r < 0 && errno != EINTR)
                break;
            if (FStop)
                break;
            const int n = PcapApi().pcap_dispatch(p, -1, cb, reinterpret_cast<u_char*>(this));
            if (n == PCAP_ERROR) {
                std::lock_guard<std::mutex> l(FErrLock);
                FLastError = QString::fromLocal8Bit(PcapApi().pcap_geterr(p));
                break;
            }
        }
        // The kernel's drop count, read in the thread that owns the handle.
        pcap_stat st{};
        if (PcapApi().pcap_stats(p, &st) == 0)
            FKernelDrops = st.ps_drop;
    }
    FLoopThread = std::thread::id(); // a later thread may get the same id
    FRunning = false;
    {
        std::lock_guard<std::mutex> l(FFinishLock);
        FFinished = true;
    }
    FFinishCond.notify_all();
}

bool TPcapMonitor::WaitFinished(int AMilliseconds)
{
    std::unique_lock<std::mutex> l(FFinishLock);
    return FFinishCond.wait_for(l, std::chrono::milliseconds(AMilliseconds), [this] { return FFinished.load(); });
}

void TPcapMonitor::Stop()
{
    FStop = true;
    // Asked from its own handler: the loop ends after this packet. Only the
    // loop's own thread id tells that: FThread may not even be stored yet
    // when the first packet arrives.
    if (FLoopThread.load() == std::this_thread::get_id())
        return;
    if (FWakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(FWakeFd, &one, sizeof one);
    }
    FThread.reset(); // waits for the capture loop to end
    if (FPcap) {
        PcapApi().pcap_close(static_cast<pcap_t*>(FPcap));
        FPcap = nullptr;
    }
    if (FWakeFd >= 0) {
        ::close(FWakeFd);
        FWakeFd = -1;
    }
    FRunning = false;
}

} // namespace jx::bus
