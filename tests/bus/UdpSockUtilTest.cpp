#include "bus/UdpSockUtil.h"

#include <QCoreApplication>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace jx::bus;

namespace {
constexpr uint32_t cLoopback = 0x7F000001u;

// A UDP socket of the test on 127.0.0.1 with an ephemeral port.
struct TUdpPeer {
    TUdpPeer()
    {
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(cLoopback);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~TUdpPeer() { ::close(Fd); }
    void SendTo(uint16_t APort, const QByteArray& AData)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(cLoopback);
        to.sin_port = htons(APort);
        ::sendto(Fd, AData.constData(), size_t(AData.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::vector<int> DatagramSizes(int ACount)
    {
        std::vector<int> sizes;
        char buf[2048];
        while (int(sizes.size()) < ACount) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            sizes.push_back(int(::recv(Fd, buf, sizeof buf, 0)));
        }
        return sizes;
    }
    int Fd;
    uint16_t Port;
};

uint16_t FreeUdpPort()
{
    TUdpPeer p;
    return p.Port;
}
} // namespace

TEST(UdpSockUtil, ListenWithoutPort)
{
    TUdpSockUtil u;
    try {
        u.Open();
        FAIL() << "no exception";
    } catch (const EUSUError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QString("UDP-Listen mit Port 0 nicht unterstützt!"));
    }
    int reported = 0;
    u.OnError = [&](TUdpSockUtil*, int AError) { reported = AError; };
    u.SetListen(true);
    EXPECT_EQ(reported, cUSUInvalidArgument);
    EXPECT_FALSE(u.GetListen());
}

TEST(UdpSockUtil, ReceivesFramesOnItsPort)
{
    TUdpSockUtil u;
    u.SetBindTo("127.0.0.1");
    EXPECT_EQ(u.GetBindTo(), QByteArray("127.0.0.1"));
    u.SetLocalPort(FreeUdpPort());
    std::vector<QByteArray> got;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    u.OnReceive = [&](TUdpSockUtil* S) {
        char buf[1100];
        uint32_t a = 0;
        uint16_t p = 0;
        int n;
        while ((n = S->ReceiveBuf(buf, sizeof buf, a, p)) > 0) {
            got.emplace_back(buf, n);
            from = a;
            fromPort = p;
        }
    };
    u.Open();
    ASSERT_TRUE(u.GetListen());
    TUdpPeer peer;
    const QByteArray frame(1028, 'F');
    peer.SendTo(u.GetLocalPort(), frame);
    peer.SendTo(u.GetLocalPort(), "short");
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() >= 2; }, 10000));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], frame);
    EXPECT_EQ(got[1], QByteArray("short"));
    EXPECT_EQ(from, cLoopback);
    EXPECT_EQ(fromPort, peer.Port);

    // Nothing waiting: empty text, broadcast address as "no sender".
    uint32_t addr = 0;
    EXPECT_TRUE(u.ReceiveText(addr).isEmpty());
    EXPECT_EQ(addr, 0xFFFFFFFFu);
    u.OnReceive = nullptr;
    peer.SendTo(u.GetLocalPort(), "text");
    EXPECT_TRUE(QTest::qWaitFor([&] { return u.ReceiveLength() > 0; }, 10000));
    EXPECT_EQ(u.ReceiveText(addr), QByteArray("text"));
    u.Close();
    EXPECT_FALSE(u.GetListen());
}

TEST(UdpSockUtil, SendTextInDatagramsOf512)
{
    TUdpPeer peer;
    TUdpSockUtil u;
    u.SetRemoteHost("127.0.0.1");
    EXPECT_EQ(u.GetRemoteAddr(), cLoopback);
    u.SetRemotePort(peer.Port);
    EXPECT_EQ(u.SendText(QByteArray(1300, 'x')), 1300);
    EXPECT_EQ(peer.DatagramSizes(3), (std::vector<int>{512, 512, 276}));
    const char raw[4] = {1, 2, 3, 4};
    EXPECT_EQ(u.SendBuf(raw, 4), 4);
    EXPECT_EQ(peer.DatagramSizes(1), (std::vector<int>{4}));
    u.SetRemoteHost("localhost"); // a name is resolved
    EXPECT_EQ(u.GetRemoteAddr(), cLoopback);
    u.SetRemoteAddr(0x7F000002u);
    EXPECT_EQ(u.GetRemoteHost(), QByteArray("127.0.0.2"));
}

TEST(UdpSockUtil, BroadcastAddressOnlyInBroadcastMode)
{
    TUdpSockUtil u;
    EXPECT_THROW(u.SetRemoteHost("255.255.255.255"), EUSUError);
    int rejected = 0;
    u.OnResolveError = [&](TUdpSockUtil*, int AError) { rejected = AError; };
    u.SetRemoteHost("255.255.255.255");
    EXPECT_EQ(rejected, cUSUInvalidArgument);
    EXPECT_EQ(u.GetRemoteHost(), QByteArray("0.0.0.0"));
    u.SetRemoteHost("no-such-host.invalid");
    EXPECT_NE(rejected, cUSUInvalidArgument);
    EXPECT_EQ(u.GetRemoteHost(), QByteArray("0.0.0.0"));

    u.SetBroadcast(true);
    EXPECT_EQ(u.GetRemoteHost(), QByteArray("255.255.255.255"));
    EXPECT_EQ(u.GetRemoteAddr(), 0xFFFFFFFFu);
    u.SetRemoteHost("127.0.0.1");
    u.SetRemoteHost("255.255.255.255");
    EXPECT_EQ(u.GetRemoteAddr(), 0xFFFFFFFFu);

    u.SetBindToAddr(0xFFFFFFFFu); // stored as "any"
    EXPECT_EQ(u.GetBindToAddr(), 0u);
    EXPECT_TRUE(u.GetBindTo().isEmpty());
}

TEST(UdpSockUtil, HandlerErrorStaysInsideTheNotification)
{
    TUdpSockUtil u;
    u.SetLocalPort(FreeUdpPort());
    int calls = 0;
    u.OnReceive = [&](TUdpSockUtil* S) {
        ++calls;
        char buf[64];
        uint32_t a;
        S->ReceiveBuf(buf, sizeof buf, a); // take the datagram, then fail
        throw EUSUError("handler failed");
    };
    u.Open();
    TUdpPeer peer;
    peer.SendTo(u.GetLocalPort(), "one");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= 1; }, 10000));
    peer.SendTo(u.GetLocalPort(), "two");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= 2; }, 10000)); // still notified
}
