#include "bus/PacketInfo.h"
#include "bus/WinPCapUDP.h"
#include "tests/bus/PacketBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <pcap/pcap.h>
#include <vector>

using namespace jx::bus;
using namespace jx::bustest;

namespace {
const TMac cUnitMac{{0x02, 0, 0, 0, 0, 0x80}};
const TMac cOwnMac{{0x02, 0, 0, 0, 0, 0x44}};
const TMac cOtherMac{{0x02, 0, 0, 0, 0, 0x99}};

void WritePcap(const QString& AFile, const std::vector<QByteArray>& APackets, int ACutLast = 0)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* d = pcap_dump_open(dead, AFile.toLocal8Bit().constData());
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < APackets.size(); ++i) {
        const QByteArray& p = APackets[i];
        pcap_pkthdr h{};
        h.ts.tv_sec = 1700000000 + long(i);
        h.len = uint32_t(p.size());
        h.caplen = uint32_t(p.size());
        if (ACutLast && i + 1 == APackets.size())
            h.caplen -= uint32_t(ACutLast); // snapped short
        pcap_dump(reinterpret_cast<u_char*>(d), &h, reinterpret_cast<const u_char*>(p.constData()));
    }
    pcap_dump_close(d);
    pcap_close(dead);
}
} // namespace

TEST(PacketDecoding, FrameSelection)
{
    const uint32_t unit = Ip("192.168.0.80"), pc = Ip("192.168.0.44"), other = Ip("192.168.0.99");
    TFrameFilter f;
    f.UnitAddr = unit;
    struct Case {
        const char* what;
        QByteArray packet;
        bool ip;
        bool frame;
    } cases[] = {
        {"unit frame", MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1)), true, true},
        {"broadcast frame", MakePacket(cUnitMac, cOwnMac, unit, Ip("255.255.255.255"), 17, 5000, 23451, FramePayload(1)), true, true},
        {"1027 bytes", MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1, 1027)), true, false},
        {"1029 bytes", MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1, 1029)), true, false},
        {"other sender", MakePacket(cOtherMac, cOwnMac, other, pc, 17, 5000, 23451, FramePayload(1)), true, false},
        {"other port", MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23452, FramePayload(1)), true, false},
        {"tcp", MakePacket(cUnitMac, cOwnMac, unit, pc, 6, 5000, 23451, FramePayload(1)), true, false},
        {"sent by us", MakePacket(cOwnMac, cUnitMac, pc, unit, 17, 5000, 23451, FramePayload(1)), true, false},
        {"fragment", MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1), 0x2000), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPacketInfo info;
        const auto* d = reinterpret_cast<const uint8_t*>(c.packet.constData());
        ASSERT_EQ(DecodePacket(cLinkEthernet, d, uint32_t(c.packet.size()), uint32_t(c.packet.size()), cOwnMac.B, info), c.ip);
        EXPECT_EQ(IsSampleFrame(info, f), c.frame);
    }
    // Lengths that do not fit the captured bytes are refused, not read past.
    QByteArray p = MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1));
    TPacketInfo info;
    const auto* d = reinterpret_cast<const uint8_t*>(p.constData());
    EXPECT_FALSE(DecodePacket(cLinkEthernet, d, uint32_t(p.size() - 1), uint32_t(p.size()), cOwnMac.B, info));
    QByteArray badUdp = p;
    Put16(badUdp, 38, 2000); // UDP length beyond the IP packet
    EXPECT_FALSE(DecodePacket(cLinkEthernet, reinterpret_cast<const uint8_t*>(badUdp.constData()), uint32_t(badUdp.size()),
                              uint32_t(badUdp.size()), cOwnMac.B, info));
    QByteArray arp = p;
    Put16(arp, 12, 0x0806);
    EXPECT_FALSE(DecodePacket(cLinkEthernet, reinterpret_cast<const uint8_t*>(arp.constData()), uint32_t(arp.size()),
                              uint32_t(arp.size()), cOwnMac.B, info));
    EXPECT_FALSE(DecodePacket(cLinkEthernet, d, 10, 10, cOwnMac.B, info));
}

TEST(WinPCapUDP, CaptureFileGivesOnlyTheUnitsFrames)
{
    jx::testsupport::TTempDir dir;
    const uint32_t unit = Ip("192.168.0.80"), pc = Ip("192.168.0.44"), other = Ip("192.168.0.99");
    std::vector<QByteArray> pk = {
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(1)),
        MakePacket(cOtherMac, cOwnMac, other, pc, 17, 5000, 23451, FramePayload(500)),     // foreign sender
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(501, 1027)), // wrong size
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(2)),
        MakePacket(cOwnMac, cUnitMac, pc, unit, 6, 40000, 23, QByteArray("STATUS\r\n")),   // our command
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23499, FramePayload(502)),       // other port
        MakePacket(cUnitMac, cOwnMac, unit, pc, 6, 23, 40000, FramePayload(503)),          // TCP, 1028 bytes
        MakePacket(cOwnMac, cUnitMac, pc, unit, 17, 5000, 23451, FramePayload(504)),       // sent by us
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(3)),
        MakePacket(cUnitMac, cOwnMac, unit, pc, 17, 5000, 23451, FramePayload(505)),       // snapped short
    };
    const QString file = dir.File("mixed.pcap");
    WritePcap(file, pk, 100);

    TWinPCapUDP cap;
    std::memcpy(cap.MonitorPCap()->OwnMac, cOwnMac.B, 6);
    std::mutex m;
    std::vector<uint32_t> seqs;
    cap.SetOnPacketEvent([&](TWinPCapUDP* Sender, const TPacketInfo& I) {
        EXPECT_EQ(Sender, &cap);
        std::lock_guard<std::mutex> l(m);
        seqs.push_back(SeqOf(I.DataBuf));
    });
    EXPECT_EQ(cap.FilterText(), QByteArray("ip host 192.168.0.80"));
    ASSERT_TRUE(cap.OpenFile(file)) << cap.MonitorPCap()->LastError().toStdString();
    ASSERT_TRUE(cap.MonitorPCap()->WaitFinished(10000));
    cap.Close();
    EXPECT_FALSE(cap.IsOpen());
    EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 2, 3}));
    // Totals cover all traffic with the unit; the foreign sender is filtered out.
    TPcapMonitor* mon = cap.MonitorPCap();
    EXPECT_EQ(mon->TotSendPackets.load(), 2u);
    EXPECT_EQ(mon->TotRecvPackets.load(), 7u);
    EXPECT_EQ(mon->TotSendBytes.load(), uint64_t(pk[4].size() + pk[7].size()));
}

TEST(WinPCapUDP, AnyUnitAddressAndHandlerSwap)
{
    jx::testsupport::TTempDir dir;
    const uint32_t pc = Ip("10.0.0.44");
    std::vector<QByteArray> pk;
    for (uint32_t i = 1; i <= 20; ++i)
        pk.push_back(MakePacket(cUnitMac, cOwnMac, Ip("10.0.0.80"), pc, 17, 5000, 23451, FramePayload(i)));
    const QString file = dir.File("run.pcap");
    WritePcap(file, pk);

    TWinPCapUDP cap;
    cap.SetUnitAddress(""); // any sender
    EXPECT_EQ(cap.FilterText(), QByteArray("ip"));
    std::atomic<int> first{0}, second{0};
    cap.SetOnPacketEvent([&](TWinPCapUDP*, const TPacketInfo&) { ++first; });
    ASSERT_TRUE(cap.OpenFile(file));
    ASSERT_TRUE(cap.MonitorPCap()->WaitFinished(10000));
    cap.SetOnPacketEvent([&](TWinPCapUDP*, const TPacketInfo&) { ++second; });
    ASSERT_TRUE(cap.OpenFile(file));
    ASSERT_TRUE(cap.MonitorPCap()->WaitFinished(10000));
    EXPECT_EQ(first.load(), 20);
    EXPECT_EQ(second.load(), 20);

    EXPECT_FALSE(cap.OpenFile(dir.File("missing.pcap")));
    EXPECT_FALSE(cap.IsOpen());
}

// The handler comes back into the capture: it replaces itself while it
// runs. No lock of the capture is held during the call, and the running
// handler is not destroyed under itself.
TEST(WinPCapUDP, HandlerMayReplaceItselfWhileItRuns)
{
    jx::testsupport::TTempDir dir;
    std::vector<QByteArray> pk;
    for (uint32_t i = 1; i <= 20; ++i)
        pk.push_back(MakePacket(cUnitMac, cOwnMac, Ip("10.0.0.80"), Ip("10.0.0.44"), 17, 5000, 23451, FramePayload(i)));
    const QString file = dir.File("swap.pcap");
    WritePcap(file, pk);

    TWinPCapUDP cap;
    cap.SetUnitAddress("10.0.0.80");
    auto second = std::make_shared<std::atomic<int>>(0);
    auto first = std::make_shared<std::atomic<int>>(0);
    cap.SetOnPacketEvent([first, second](TWinPCapUDP* Sender, const TPacketInfo&) {
        if (++*first == 3)
            Sender->SetOnPacketEvent([second](TWinPCapUDP*, const TPacketInfo&) { ++*second; });
        // the captures are still there after the replacement
        EXPECT_GE(first.use_count(), 1);
    });
    ASSERT_TRUE(cap.OpenFile(file));
    ASSERT_TRUE(cap.MonitorPCap()->WaitFinished(10000));
    EXPECT_EQ(first->load(), 3);
    EXPECT_EQ(second->load(), 17);
}

// Removing the handler from another thread waits for the call that runs:
// afterwards the handler runs no more, so what it refers to may go.
TEST(WinPCapUDP, RemovingTheHandlerWaitsForTheRunningCall)
{
    jx::testsupport::TTempDir dir;
    std::vector<QByteArray> pk;
    for (uint32_t i = 1; i <= 5; ++i)
        pk.push_back(MakePacket(cUnitMac, cOwnMac, Ip("10.0.0.80"), Ip("10.0.0.44"), 17, 5000, 23451, FramePayload(i)));
    const QString file = dir.File("remove.pcap");
    WritePcap(file, pk);

    TWinPCapUDP cap;
    cap.SetUnitAddress("10.0.0.80");
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, go = false;
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0}, callsAfterRemoval{0};
    cap.SetOnPacketEvent([&](TWinPCapUDP*, const TPacketInfo&) {
        if (removed)
            ++callsAfterRemoval;
        if (++calls == 1) {
            std::unique_lock<std::mutex> l(m);
            inside = true;
            cv.notify_all();
            cv.wait(l, [&] { return go; });
        }
        if (removed)
            ++callsAfterRemoval;
    });
    ASSERT_TRUE(cap.OpenFile(file));
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::thread remover([&] {
        cap.SetOnPacketEvent(nullptr);
        removed = true;
    });
    {
        std::unique_lock<std::mutex> l(m);
        EXPECT_FALSE(cv.wait_for(l, std::chrono::milliseconds(50), [&] { return removed.load(); }));
        go = true;
    }
    cv.notify_all();
    remover.join();
    ASSERT_TRUE(cap.MonitorPCap()->WaitFinished(10000));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(WinPCapUDP, LocalAddressOnNoAdapter)
{
    TWinPCapUDP cap;
    EXPECT_EQ(cap.GetLocalAddress(), QByteArray("localhost"));
    cap.Open(); // the host name matches no adapter
    EXPECT_FALSE(cap.IsOpen());
    cap.SetLocalAddress("203.0.113.77");
    cap.Open();
    EXPECT_FALSE(cap.IsOpen());
    EXPECT_TRUE(cap.GetAdapterName().isEmpty());
}

TEST(PcapMonitor, HandlerStopsTheCaptureOnItsFirstPacket)
{
    // Stop from the handler may come before the starting thread has even
    // stored its thread object.
    jx::testsupport::TTempDir dir;
    std::vector<QByteArray> pk;
    for (uint32_t i = 1; i <= 5; ++i)
        pk.push_back(MakePacket(cUnitMac, cOwnMac, Ip("10.0.0.80"), Ip("10.0.0.44"), 17, 5000, 23451, FramePayload(i)));
    const QString file = dir.File("stop.pcap");
    WritePcap(file, pk);
    for (int round = 0; round < 30; ++round) {
        TPcapMonitor mon;
        std::atomic<int> seen{0};
        mon.SetOnPacket([&](const TPacketInfo&) {
            ++seen;
            mon.Stop();
        });
        ASSERT_TRUE(mon.StartOffline(file, QByteArray()));
        ASSERT_TRUE(mon.WaitFinished(10000));
        mon.Stop();
        EXPECT_GE(seen.load(), 1);
        EXPECT_FALSE(mon.Connected());
    }
}
