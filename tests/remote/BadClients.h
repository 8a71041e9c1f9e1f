#pragma once
// Misbehaving hosts of the remote port on 127.0.0.1, each in its own
// thread: garbage without line ends, over-long lines, floods whose answers
// are never read, hosts that hang up, half-close, reset or just sit there.
// Every loop is bounded by Stop (called by the destructor).
#include <QByteArray>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jx::remote::test {

// A raw host that never blocks on sending.
class TRawHost {
public:
    TRawHost() = default;
    ~TRawHost() { Close(); }
    TRawHost(const TRawHost&) = delete;
    TRawHost& operator=(const TRawHost&) = delete;

    bool Connect(uint16_t APort)
    {
        Close();
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Sa{};
        Sa.sin_family = AF_INET;
        Sa.sin_port = htons(APort);
        Sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&Sa), sizeof Sa) != 0) {
            Close();
            return false;
        }
        return true;
    }
    // Sends what the socket takes within 50 ms; False once the server has
    // closed the connection.
    bool SendNow(const QByteArray& ABytes)
    {
        qsizetype Off = 0;
        struct TCount {
            qsizetype& Off;
            std::atomic<uint64_t>* Sent;
            ~TCount()
            {
                if (Sent)
                    *Sent += uint64_t(Off);
            }
        } Count{Off, Sent};
        while (Fd >= 0 && Off < ABytes.size()) {
            const ssize_t N =
                ::send(Fd, ABytes.constData() + Off, size_t(ABytes.size() - Off), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (N > 0) {
                Off += N;
                continue;
            }
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd P{Fd, POLLOUT, 0};
                if (::poll(&P, 1, 50) <= 0)
                    return !PeerClosed();
                continue;
            }
            return false;
        }
        return Fd >= 0;
    }
    // True when the server has closed the connection (reads what is there).
    bool PeerClosed()
    {
        char Buf[4096];
        for (;;) {
            const ssize_t N = ::recv(Fd, Buf, sizeof Buf, MSG_DONTWAIT);
            if (N > 0)
                continue;
            return N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    bool WaitClosed(int ATimeoutMs)
    {
        for (int Waited = 0; Waited < ATimeoutMs; Waited += 20) {
            if (PeerClosed())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return PeerClosed();
    }
    void Reset()
    {
        if (Fd < 0)
            return;
        linger L{1, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, sizeof L);
        Close();
    }
    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    int Fd = -1;
    std::atomic<uint64_t>* Sent = nullptr; // bytes sent, counted when set
};

class TBadClients {
public:
    enum TKind { Garbage, LongLines, FloodUnread, HangUp, HalfClose, Reset, Idle, KindCount };

    // APerKind hosts of every kind, and one more of each of the first AExtra kinds.
    TBadClients(uint16_t APort, int APerKind, int AExtra = 0) : FPort(APort), FPerKind(APerKind), FExtra(AExtra) {}
    // AOnly.Count hosts of the one kind AOnly.Kind.
    struct TOnly {
        TKind Kind;
        int Count;
    };
    TBadClients(uint16_t APort, TOnly AOnly)
        : FPort(APort), FPerKind(0), FExtra(0), FOnlyKind(AOnly.Kind), FOnlyCount(AOnly.Count)
    {
    }
    // ATotal hosts, the kinds as even as they go.
    static int PerKind(int ATotal) { return ATotal / KindCount; }
    static int Extra(int ATotal) { return ATotal % KindCount; }
    ~TBadClients() { Stop(); }

    void Start()
    {
        for (int K = 0; K < KindCount; ++K) {
            const int N = FOnlyKind >= 0 ? (K == FOnlyKind ? FOnlyCount : 0) : FPerKind + (K < FExtra ? 1 : 0);
            for (int i = 0; i < N; ++i)
                FThreads.emplace_back([this, K, i] { Run(TKind(K), unsigned(K * 100 + i)); });
        }
    }
    void Stop()
    {
        FStop = true;
        for (auto& T : FThreads)
            if (T.joinable())
                T.join();
        FThreads.clear();
    }
    // Connections the server closed on the bad hosts.
    int Closed() const { return FClosed; }
    // Bytes the bad hosts got into their sockets.
    uint64_t Sent() const { return FSent; }

private:
    void Run(TKind AKind, unsigned ASeed)
    {
        std::mt19937 Rng(ASeed);
        while (!FStop) {
            TRawHost H;
            H.Sent = &FSent;
            if (!H.Connect(FPort))
                return;
            switch (AKind) {
            case Garbage: {
                QByteArray B(8192, '\0');
                while (!FStop) {
                    for (char& C : B)
                        C = char(Rng() % 256);
                    B.replace("\r\n", "  "); // never a line end
                    if (!H.SendNow(B))
                        break;
                }
                break;
            }
            case LongLines: {
                const QByteArray L = QByteArray(3000, '9') + "\r\n";
                while (!FStop && H.SendNow(L)) {
                }
                break;
            }
            case FloodUnread: {
                const QByteArray L = QByteArray("*IDN?\r\nCNT?\r\n").repeated(64);
                while (!FStop && H.SendNow(L)) {
                }
                break;
            }
            case HangUp:
                H.SendNow("*IDN?\r\n");
                H.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            case HalfClose:
                H.SendNow("*IDN?\r\nHV");
                ::shutdown(H.Fd, SHUT_WR);
                Sleep();
                break;
            case Reset:
                H.SendNow("ACS:REFV 1");
                H.Reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            case Idle: Sleep(); break;
            case KindCount: break;
            }
            // These loops end early only when the server let the host go.
            if (!FStop && (AKind == Garbage || AKind == LongLines || AKind == FloodUnread))
                ++FClosed;
        }
    }
    void Sleep()
    {
        while (!FStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    uint16_t FPort;
    int FPerKind;
    int FExtra;
    int FOnlyKind = -1;
    int FOnlyCount = 0;
    std::atomic<bool> FStop{false};
    std::atomic<uint64_t> FSent{0};
    std::atomic<int> FClosed{0};
    std::vector<std::thread> FThreads;
};

} // namespace jx::remote::test
