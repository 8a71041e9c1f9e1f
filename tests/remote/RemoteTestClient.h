#pragma once
// A host on 127.0.0.1 for the server tests: connects, sends bytes and reads
// answer lines; while it waits it keeps the main thread's events flowing, so
// that work the server hands to the main thread gets done.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::remote::test {

inline void PumpEvents(int Ms)
{
    QElapsedTimer T;
    T.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(2000);
    } while (T.elapsed() < Ms);
}

class TRemoteTestClient {
public:
    TRemoteTestClient() = default;
    ~TRemoteTestClient() { Close(); }
    TRemoteTestClient(const TRemoteTestClient&) = delete;
    TRemoteTestClient& operator=(const TRemoteTestClient&) = delete;

    bool Connect(uint16_t Port)
    {
        Close();
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Sa{};
        Sa.sin_family = AF_INET;
        Sa.sin_port = htons(Port);
        Sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&Sa), sizeof Sa) != 0) {
            Close();
            return false;
        }
        return true;
    }

    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
        Pending.clear();
    }

    bool Send(const QByteArray& Bytes)
    {
        qsizetype Off = 0;
        while (Off < Bytes.size()) {
            const ssize_t N = ::send(Fd, Bytes.constData() + Off, size_t(Bytes.size() - Off), MSG_NOSIGNAL);
            if (N <= 0)
                return false;
            Off += N;
        }
        return true;
    }

    // The next line without its CR LF; empty with Ok False on a time-out.
    QByteArray ReadLine(int TimeoutMs = 20000, bool* Ok = nullptr)
    {
        QElapsedTimer T;
        T.start();
        for (;;) {
            const qsizetype Idx = Pending.indexOf("\r\n");
            if (Idx >= 0) {
                const QByteArray L = Pending.left(Idx);
                Pending.remove(0, Idx + 2);
                if (Ok)
                    *Ok = true;
                return L;
            }
            if (T.elapsed() > TimeoutMs || Fd < 0) {
                if (Ok)
                    *Ok = false;
                return {};
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd P{Fd, POLLIN, 0};
            if (::poll(&P, 1, 10) > 0) {
                char Buf[4096];
                const ssize_t N = ::recv(Fd, Buf, sizeof Buf, 0);
                if (N <= 0) {
                    Close();
                    continue;
                }
                Pending.append(Buf, N);
            }
        }
    }

    // True when nothing arrives within Ms.
    bool Quiet(int Ms)
    {
        bool Ok = false;
        const QByteArray L = ReadLine(Ms, &Ok);
        if (Ok)
            Pending.prepend(L + "\r\n");
        return !Ok;
    }

    // The right code gets no answer: sends it, checks that none comes, and
    // waits (at most TimeoutMs) until the server has carried it out, which a
    // loaded machine may take longer to do than the silence lasts.
    template <class TDone>
    bool SendUnanswered(const QByteArray& Line, TDone ADone, int TimeoutMs = 10000)
    {
        Send(Line + "\r\n");
        if (!Quiet(200))
            return false;
        for (int waited = 0; !ADone() && waited < TimeoutMs; waited += 50)
            Quiet(50);
        return ADone();
    }

    QByteArray Ask(const QByteArray& Line, int TimeoutMs = 20000)
    {
        Send(Line + "\r\n");
        return ReadLine(TimeoutMs);
    }

    int Fd = -1;
    QByteArray Pending;
};

} // namespace jx::remote::test
