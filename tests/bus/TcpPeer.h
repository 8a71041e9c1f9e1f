#pragma once
// Plain loopback TCP peers for the tests: a listener on an ephemeral port
// and a blocking client, both with generous time-outs.
#include <QByteArray>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace jx::bustest {

class TTcpSocket {
public:
    TTcpSocket() = default;
    explicit TTcpSocket(int AFd) : Fd(AFd) {}
    ~TTcpSocket() { Close(); }
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;

    bool Connect(uint16_t APort)
    {
        Close();
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(APort);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    void Send(const QByteArray& AData) { [[maybe_unused]] ssize_t n = ::send(Fd, AData.constData(), size_t(AData.size()), MSG_NOSIGNAL); }
    // Collects bytes until Expected came (or Ms passed).
    QByteArray Read(int Expected, int Ms = 5000)
    {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (out.size() < Expected && std::chrono::steady_clock::now() < end) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[4096];
                ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                out.append(buf, n);
            }
        }
        return out;
    }
    void Close()
    {
        if (Fd >= 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    int Fd = -1;
};

class TTcpListener {
public:
    TTcpListener()
    {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(Fd, 4);
        socklen_t len = sizeof sa;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~TTcpListener() { ::close(Fd); }
    int Accept(int Ms = 5000)
    {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, Ms) <= 0)
            return -1;
        return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int Fd = -1;
    uint16_t Port = 0;
};

// A port on 127.0.0.1 that nobody listens on (bound, then released).
inline uint16_t ClosedPort()
{
    TTcpListener l;
    const uint16_t p = l.Port;
    return p;
}

} // namespace jx::bustest
