#include "bus/UdpSockUtil.h"

#include <QCoreApplication>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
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

namespace {

// A datagram that tells whether it arrived whole: "D", its number and its
// payload length in hex, then a payload that follows from the number.
QByteArray MakeDatagram(uint32_t ASeq, int ALen)
{
    QByteArray d = "D" + QByteArray::number(ASeq, 16).rightJustified(8, '0')
                   + QByteArray::number(ALen, 16).rightJustified(4, '0');
    for (int i = 0; i < ALen; ++i)
        d.append(char('a' + (ASeq + uint32_t(i)) % 26));
    return d;
}

bool WellFormed(const QByteArray& D)
{
    if (D.size() < 13 || D[0] != 'D')
        return false;
    bool ok1 = false, ok2 = false;
    const uint32_t seq = D.mid(1, 8).toUInt(&ok1, 16);
    const int len = D.mid(9, 4).toInt(&ok2, 16);
    if (!ok1 || !ok2 || D.size() != 13 + len)
        return false;
    for (int i = 0; i < len; ++i)
        if (D[13 + i] != char('a' + (seq + uint32_t(i)) % 26))
            return false;
    return true;
}

// A UDP socket on 0.0.0.0 that keeps a port taken, so that binding the
// component to it fails.
struct TBusyPort {
    TBusyPort()
    {
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~TBusyPort() { ::close(Fd); }
    int Fd;
    uint16_t Port;
};

uint64_t ExploreSeed()
{
    const QByteArray env = qgetenv("JX_UDP_EXPLORE_SEED");
    bool ok = false;
    const uint64_t v = env.toULongLong(&ok);
    return ok ? v : std::random_device{}();
}

} // namespace

// Random sequences of open, close, send and receive on the owner's thread
// and sends and receives on a second thread, with error and receive
// handlers that come back into the component (open, close, send, receive
// from inside the handler). Invariants: nothing deadlocks (a watchdog
// ends the run), no error leaves a call while OnError is set, every
// datagram either side receives is whole. Replay a run with
// JX_UDP_EXPLORE_SEED=<seed>; JX_UDP_EXPLORE_OPS sets its length.
TEST(UdpSockUtil, ExploreReentryAndTwoThreads)
{
    const uint64_t seed = ExploreSeed();
    const int ops = qEnvironmentVariableIsSet("JX_UDP_EXPLORE_OPS") ? qEnvironmentVariableIntValue("JX_UDP_EXPLORE_OPS")
                                                                     : 5000;
    SCOPED_TRACE("JX_UDP_EXPLORE_SEED=" + std::to_string(seed));

    std::mutex doneLock;
    std::condition_variable doneCv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> l(doneLock);
        if (!doneCv.wait_for(l, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "UdpSockUtil explorer stuck (a lock taken twice?), replay with JX_UDP_EXPLORE_SEED=%llu\n",
                         static_cast<unsigned long long>(seed));
            std::fflush(stderr);
            std::abort();
        }
    });

    TUdpPeer peer;
    TBusyPort busy;
    const uint16_t port = FreeUdpPort();
    TUdpSockUtil u;
    u.SetLocalPort(port);
    u.SetRemoteHost("127.0.0.1");
    u.SetRemotePort(peer.Port);

    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<uint32_t> seq{0};
    std::atomic<int> badAtComponent{0}, badAtPeer{0}, escaped{0}, errors{0}, reentries{0}, received{0};
    std::atomic<bool> stop{false};
    thread_local int depth = 0;
    thread_local std::mt19937_64* rng = nullptr;
    std::mt19937_64 ownerRng(seed), otherRng(seed ^ 0x9E3779B97F4A7C15ull);
    rng = &ownerRng;

    auto datagram = [&] { return MakeDatagram(seq++, int((*rng)() % 400)); };
    auto check = [&](const QByteArray& D) {
        if (D.isEmpty())
            return;
        ++received;
        if (!WellFormed(D))
            ++badAtComponent;
    };
    auto receiveAll = [&] {
        uint32_t a = 0;
        for (int i = 0; i < 50; ++i) {
            const QByteArray d = u.ReceiveText(a);
            if (d.isEmpty())
                break;
            check(d);
        }
    };
    // What a handler does when it comes back into the component.
    auto comeBack = [&] {
        if (depth > 0)
            return;
        ++depth;
        ++reentries;
        const bool onOwner = std::this_thread::get_id() == owner;
        switch ((*rng)() % (onOwner ? 6 : 3)) {
        case 0: u.SendText(datagram()); break;
        case 1: receiveAll(); break;
        case 2: u.ReceiveLength(); break;
        case 3: u.Close(); break;
        case 4: u.Open(); break;
        case 5: u.BroadcastText(datagram()); break;
        }
        --depth;
    };
    u.OnError = [&](TUdpSockUtil* S, int AError) {
        EXPECT_EQ(S, &u);
        EXPECT_NE(AError, 0);
        ++errors;
        if ((*rng)() % 2)
            comeBack();
    };
    u.OnReceive = [&](TUdpSockUtil*) {
        ++depth;
        receiveAll();
        --depth;
        if ((*rng)() % 3 == 0)
            comeBack();
    };
    auto guarded = [&](const std::function<void()>& AOp) {
        try {
            AOp();
        } catch (...) {
            ++escaped;
        }
    };

    std::thread peerReader([&] {
        char buf[2048];
        while (!stop) {
            pollfd p{peer.Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(peer.Fd, buf, sizeof buf, 0);
            if (n > 0 && !WellFormed(QByteArray(buf, int(n))))
                ++badAtPeer;
        }
    });
    std::thread other([&] {
        rng = &otherRng;
        while (!stop) {
            guarded([&] {
                switch ((*rng)() % 6) {
                case 0: u.SendText(datagram()); break;
                case 1: {
                    const QByteArray d = datagram();
                    u.SendBuf(d.constData(), int(d.size()));
                    break;
                }
                case 2: receiveAll(); break;
                case 3: u.ReceiveLength(); break;
                case 4: u.BroadcastText(datagram()); break;
                case 5:
                    for (int i = int((*rng)() % 4); i >= 0; --i)
                        peer.SendTo(port, datagram());
                    break;
                }
            });
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < ops; ++i) {
        guarded([&] {
            switch (ownerRng() % 11) {
            case 0: u.Open(); break;
            case 1: u.Close(); break;
            case 2: u.SetListen(!u.GetListen()); break;
            case 3: u.SendText(datagram()); break;
            case 4: receiveAll(); break;
            case 5: u.BroadcastText(datagram()); break;
            case 6:
                for (int k = int(ownerRng() % 5); k >= 0; --k)
                    peer.SendTo(port, datagram());
                break;
            case 7: // a port that cannot be bound, then the own port again
                u.SetLocalPort(ownerRng() % 2 ? busy.Port : 0);
                u.Open();
                u.SetLocalPort(port);
                break;
            case 8: u.SetCloseInactiveSockets(!u.GetCloseInactiveSockets()); break;
            case 9: // broadcast mode on and off, keeping the remote address (as while loading)
                u.Loading = true;
                u.SetBroadcast(!u.GetBroadcast());
                u.Loading = false;
                break;
            case 10: QCoreApplication::processEvents(QEventLoop::AllEvents, 5); break;
            }
        });
        QCoreApplication::processEvents();
    }
    stop = true;
    other.join();
    peerReader.join();
    u.OnReceive = nullptr;
    u.OnError = nullptr;
    {
        std::lock_guard<std::mutex> l(doneLock);
        done = true;
    }
    doneCv.notify_all();
    watchdog.join();

    EXPECT_EQ(escaped.load(), 0);
    EXPECT_EQ(badAtComponent.load(), 0) << "of " << received.load() << " datagrams received";
    EXPECT_EQ(badAtPeer.load(), 0);
    if (HasFailure() || qEnvironmentVariableIsSet("JX_UDP_EXPLORE_STATS"))
        std::fprintf(stderr, "replay with JX_UDP_EXPLORE_SEED=%llu (%d errors reported, %d re-entries, %d datagrams received)\n",
                     static_cast<unsigned long long>(seed), errors.load(), reentries.load(), received.load());
}
