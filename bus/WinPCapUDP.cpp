#include "bus/WinPCapUDP.h"

#include "foundation/WinTools.h"

#include <arpa/inet.h>

namespace jx::bus {

namespace {
// Dotted IPv4 text → network order; False for anything else.
bool ParseIPv4(const QByteArray& AText, uint32_t& AAddr)
{
    in_addr a{};
    if (::inet_pton(AF_INET, AText.trimmed().constData(), &a) != 1)
        return false;
    AAddr = a.s_addr;
    return true;
}
} // namespace

TWinPCapUDP::TWinPCapUDP(QObject* AOwner) : QObject(AOwner) {}

TWinPCapUDP::~TWinPCapUDP()
{
    FMonitorPCap.SetOnPacket(nullptr);
    FMonitorPCap.Stop();
}

void TWinPCapUDP::SetOnPacketEvent(TPacketEvent AHandler)
{
    // The monitor keeps the handler (and its lock): the frame selection runs
    // in front of it in the capture thread.
    if (!AHandler) {
        FMonitorPCap.SetOnPacket(nullptr);
        return;
    }
    FMonitorPCap.SetOnPacket([this, H = std::move(AHandler)](const TPacketInfo& AInfo) {
        if (IsSampleFrame(AInfo, FActiveFilter))
            H(this, AInfo);
    });
}

TFrameFilter TWinPCapUDP::FrameFilter() const
{
    TFrameFilter f;
    f.UnitPort = FUnitPort;
    f.FrameLen = FFrameLen;
    uint32_t a = 0;
    if (ParseIPv4(FUnitAddress, a))
        f.UnitAddr = a;
    return f;
}

QByteArray TWinPCapUDP::FilterText() const
{
    // All IPv4 traffic with the unit, so the totals cover the command
    // channel too; the frame selection itself happens on every packet.
    uint32_t a = 0;
    if (ParseIPv4(FUnitAddress, a)) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr ia{};
        ia.s_addr = a;
        ::inet_ntop(AF_INET, &ia, text, sizeof text);
        return QByteArray("ip host ") + text;
    }
    return QByteArray("ip");
}

void TWinPCapUDP::Open()
{
    FIsOpen = false;
    FMonitorPCap.Stop();
    AdapterIPList.clear();
    AdapterMaskList.clear();
    AdapterBCastList.clear();
    FAdapterName.clear();
    const QString local = QString::fromLatin1(FLocalAddress.trimmed());
    for (const TPcapAdapter& a : TPcapMonitor::GetAdapters()) {
        if (a.IPs.isEmpty())
            continue;
        AdapterIPList = a.IPs;
        AdapterMaskList = a.Masks;
        AdapterBCastList = a.BCasts;
        if (a.IPs.contains(local)) {
            FAdapterName = QString::fromLatin1(a.Name);
            break;
        }
    }
    if (FAdapterName.isEmpty()) {
        jx::foundation::DbgLog(3, nullptr, "PCap: no adapter carries %s\r\n", {local});
        return;
    }
    FActiveFilter = FrameFilter();
    FMonitorPCap.ResetTotals();
    // Open before the capture thread runs, so that its first frames are not dropped.
    FIsOpen = true;
    const bool Started = FMonitorPCap.StartLive(FAdapterName.toLatin1(), FilterText(), Promiscuous);
    FIsOpen = Started && FMonitorPCap.Connected();
    if (!Started)
        jx::foundation::DbgLog(3, nullptr, "PCap: capture on %s failed: %s\r\n", {FAdapterName, FMonitorPCap.LastError()});
}

bool TWinPCapUDP::OpenFile(const QString& AFileName)
{
    FIsOpen = false;
    FMonitorPCap.Stop();
    FActiveFilter = FrameFilter();
    FMonitorPCap.ResetTotals();
    FIsOpen = true;
    if (!FMonitorPCap.StartOffline(AFileName, FilterText())) {
        FIsOpen = false;
        return false;
    }
    return true;
}

void TWinPCapUDP::Close()
{
    FMonitorPCap.Stop();
    FIsOpen = false;
}

} // namespace jx::bus
