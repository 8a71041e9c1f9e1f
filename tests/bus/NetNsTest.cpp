#include "bus/LANDevice.h"
#include "bus/NetWorkTools.h"
#include "bus/WinPCapUDP.h"
#include "tests/bus/PacketBuilder.h"
#include "tests/support/NetNsFixture.h"

#include <QFile>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <mutex>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace jx::bus;
using namespace jx::bustest;
using jx::testsupport::TNetNsPair;

namespace {

// The unit's side carries a second, foreign sender; the computer's adapter
// a second address in another subnet.
class NetNsTest : public jx::testsupport::NetNsFixture {
protected:
    NetNsTest()
    {
        Ns.ExtraUnitAddrs = {ForeignAddr + "/24"};
        Ns.ExtraPcAddrs = {PcAddr2 + "/16"};
    }
    const QString ForeignAddr = "192.168.0.99";
    const QString PcAddr2 = "10.232.0.44";
};

// Sends one datagram from a bound source address.
void SendFrom(const QString& ASrc, const QString& ADst, uint16_t APort, const QByteArray& APayload)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = Ip(ASrc.toLatin1().constData());
    ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(APort);
    dst.sin_addr.s_addr = Ip(ADst.toLatin1().constData());
    ::sendto(fd, APayload.constData(), size_t(APayload.size()), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    ::close(fd);
}

bool WritePingRange(const char* ARange)
{
    QFile f("/proc/sys/net/ipv4/ping_group_range");
    return f.open(QIODevice::WriteOnly) && f.write(ARange) > 0;
}

void DropNetRawOfThisThread()
{
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ::syscall(SYS_capget, &hdr, data);
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    ::syscall(SYS_capset, &hdr, data);
}

} // namespace

TEST_F(NetNsTest, LiveCaptureTakesOnlyTheUnitsFrames)
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> seqs;
    bool ran = TNetNsPair::RunIn(Ns.PcNs, [&] {
        TWinPCapUDP cap;
        // The second address of the adapter picks it, with the matching mask.
        cap.SetLocalAddress(PcAddr2.toLatin1());
        cap.SetUnitAddress(Ns.UnitAddr.toLatin1());
        cap.SetOnPacketEvent([&](TWinPCapUDP*, const TPacketInfo& I) {
            std::lock_guard<std::mutex> l(m);
            seqs.push_back(SeqOf(I.DataBuf));
            cv.notify_all();
        });
        cap.Open();
        ASSERT_TRUE(cap.IsOpen()) << cap.MonitorPCap()->LastError().toStdString();
        EXPECT_EQ(cap.GetAdapterName(), Ns.PcIf);
        const int idx = int(cap.AdapterIPList.indexOf(PcAddr2));
        ASSERT_GE(idx, 0);
        EXPECT_EQ(cap.AdapterMaskList.value(idx), QString("255.255.0.0"));
        EXPECT_TRUE(cap.AdapterIPList.contains(Ns.PcAddr));

        ASSERT_TRUE(TNetNsPair::RunIn(Ns.UnitNs, [&] {
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(1));
            SendFrom(ForeignAddr, Ns.PcAddr, 23451, FramePayload(500));    // other sender
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(501, 1027)); // wrong size
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(502, 1029));
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23452, FramePayload(503));       // other port
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(2));
        }));
        // A frame this computer sends to the unit's port is no sample either.
        SendFrom(Ns.PcAddr, Ns.UnitAddr, 23451, FramePayload(504));
        ASSERT_TRUE(TNetNsPair::RunIn(Ns.UnitNs, [&] {
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(3));
            SendFrom(Ns.UnitAddr, Ns.PcAddr, 23451, FramePayload(99));
        }));
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait_for(l, std::chrono::seconds(20), [&] { return !seqs.empty() && seqs.back() == 99; });
        }
        TPcapMonitor* mon = cap.MonitorPCap();
        EXPECT_GE(mon->TotRecvPackets.load(), 7u);
        EXPECT_GE(mon->TotSendPackets.load(), 1u);
        EXPECT_GT(mon->TotRecvBytes.load(), 7u * 1000);
        cap.Close();
        EXPECT_FALSE(cap.IsOpen());
    });
    ASSERT_TRUE(ran);
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(seqs, (std::vector<uint32_t>{1, 2, 3, 99}));
}

TEST_F(NetNsTest, NetworkHelpersOnRealInterfaces)
{
    bool ran = TNetNsPair::RunIn(Ns.PcNs, [&] {
        EXPECT_EQ(GetLocalIPList(), (QStringList{Ns.PcAddr, PcAddr2}));

        uint8_t a[4];
        GetIPFromHostName(Ns.UnitAddr.toLatin1(), a);
        EXPECT_EQ(a[0], 192);
        EXPECT_EQ(a[3], 80);
        GetIPFromHostName("no-such-host.invalid", a);
        EXPECT_EQ(a[0] | a[1] | a[2] | a[3], 0);

        // Datagram ICMP sockets are off by default: the raw socket serves.
        ASSERT_TRUE(WritePingRange("1 0"));
        EXPECT_TRUE(PingHost(Ns.UnitAddr.toLatin1(), 3000));
        EXPECT_FALSE(PingHost("192.168.0.7", 200)); // nobody there
        ASSERT_TRUE(WritePingRange("0 2147483647"));
        EXPECT_TRUE(PingHost(Ns.UnitAddr.toLatin1(), 3000));

        TLANDevice dev;
        dev.SetAddress("192.168.0.7");
        dev.SetPort(23);
        dev.Open(true);
        EXPECT_EQ(dev.ErrorCode, ceLAN);
        EXPECT_FALSE(dev.IsOpen());

        // Neither kind of ICMP socket permitted: a plain failure.
        ASSERT_TRUE(WritePingRange("1 0"));
        std::thread t([&] {
            DropNetRawOfThisThread();
            EXPECT_FALSE(PingHost(Ns.UnitAddr.toLatin1(), 500));
        });
        t.join();
    });
    ASSERT_TRUE(ran);
}

// The kernel's drop count of a live capture: frames that arrive while the
// handler is still busy wait in the kernel's buffer; once it is full they are
// dropped and counted, and each start counts anew. Before the snap length was
// cut to a frame's size, that buffer held 128 frames.
TEST_F(NetNsTest, KernelDropsCountTheFramesABusyHandlerMissed)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = true;
    uint32_t handled = 0, last = 0;
    auto flood = [&](uint32_t AFrames, uint32_t AFirst = 1) {
        return TNetNsPair::RunIn(Ns.UnitNs, [&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in dst{};
            dst.sin_family = AF_INET;
            dst.sin_port = htons(23451);
            dst.sin_addr.s_addr = Ip(Ns.PcAddr.toLatin1().constData());
            for (uint32_t i = AFirst; i < AFirst + AFrames; ++i) {
                const QByteArray p = FramePayload(i);
                ::sendto(fd, p.constData(), size_t(p.size()), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
                if (i % 64 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200)); // the veth's queue drains
            }
            ::close(fd);
        });
    };
    bool ran = TNetNsPair::RunIn(Ns.PcNs, [&] {
        TWinPCapUDP cap;
        cap.SetLocalAddress(Ns.PcAddr.toLatin1());
        cap.SetUnitAddress(Ns.UnitAddr.toLatin1());
        cap.SetOnPacketEvent([&](TWinPCapUDP*, const TPacketInfo& I) {
            std::unique_lock<std::mutex> l(m);
            ++handled;
            last = SeqOf(I.DataBuf);
            cv.notify_all();
            cv.wait(l, [&] { return release; });
        });
        auto waitFor = [&](uint32_t ASeq, int ASeconds = 20) {
            std::unique_lock<std::mutex> l(m);
            return cv.wait_for(l, std::chrono::seconds(ASeconds), [&] { return last == ASeq; });
        };
        // A handler that keeps pace: nothing dropped.
        cap.Open();
        ASSERT_TRUE(cap.IsOpen()) << cap.MonitorPCap()->LastError().toStdString();
        ASSERT_TRUE(flood(200));
        EXPECT_TRUE(waitFor(200));
        cap.Close();
        EXPECT_EQ(cap.MonitorPCap()->KernelDrops(), 0u);
        EXPECT_EQ(handled, 200u);

        // The handler holds the first frame while 20,000 more arrive.
        {
            std::lock_guard<std::mutex> l(m);
            release = false;
            handled = 0;
            last = 0;
        }
        cap.Open();
        ASSERT_TRUE(cap.IsOpen()) << cap.MonitorPCap()->LastError().toStdString();
        constexpr uint32_t cSent = 20000;
        ASSERT_TRUE(flood(1));
        EXPECT_TRUE(waitFor(1));
        ASSERT_TRUE(flood(cSent));
        {
            std::lock_guard<std::mutex> l(m);
            release = true;
        }
        cv.notify_all();
        // The handler has worked through the buffer once a frame sent after
        // the release comes through (one sent into a still full buffer is
        // dropped, so a few are tried).
        uint32_t markers = 0;
        bool drained = false;
        while (!drained && markers < 20) {
            ++markers;
            ASSERT_TRUE(flood(1, cSent + 1 + markers));
            drained = waitFor(cSent + 1 + markers, 1);
        }
        EXPECT_TRUE(drained);
        cap.Close();
        const uint32_t drops = cap.MonitorPCap()->KernelDrops();
        std::lock_guard<std::mutex> l(m);
        EXPECT_GT(drops, 0u);
        EXPECT_LE(handled + drops, cSent + 1 + markers) << handled << " handled, " << drops << " dropped";
        // The buffer holds more than a second of the unit's stream (763 frames)
        // for a handler that is busy with a block.
        EXPECT_GE(handled, 763u);
    });
    ASSERT_TRUE(ran);
}
