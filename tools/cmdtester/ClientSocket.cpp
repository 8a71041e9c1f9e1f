/*
 * Keeps one TCP connection and drives it with two socket notifiers. SetActive looks up the host
 * and starts the connect; the first write event settles its outcome and sets up the read notifier.
 * From then on SendText appends to FOut and Flush sends what the kernel takes, while OnReadable
 * gathers bytes in FIn and cuts them into lines. An open socket is closed before a signal reports
 * its failure or end, so a handler may call SetActive(true) again.
 */
#include "tools/cmdtester/ClientSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::cmdtester {

TClientSocket::TClientSocket(QObject* AOwner) : QObject(AOwner) {}

TClientSocket::~TClientSocket() { Close(); }

void TClientSocket::Close()
{
    // The notifiers watch FFd, so they go before the descriptor is closed and its number can be
    // given out again.
    FRead.reset();
    FWrite.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FConnected = false;
    FIn.clear();
    FOut.clear();
}

void TClientSocket::Fail(const QString& AText)
{
    Close();
    emit Error(AText);
}

void TClientSocket::SetActive(bool Value)
{
    if (!Value) {
        Close();
        return;
    }
    if (Active())
        return;
    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* Res = nullptr;
    const QByteArray H = Host.toUtf8();
    const QByteArray P = QByteArray::number(Port);
    const int Rc = ::getaddrinfo(H.constData(), P.constData(), &Hints, &Res);
    if (Rc != 0 || !Res) {
        emit Error(QStringLiteral("%1: %2").arg(Host, QString::fromLocal8Bit(::gai_strerror(Rc))));
        return;
    }
    FFd = ::socket(Res->ai_family, Res->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, Res->ai_protocol);
    if (FFd < 0) {
        ::freeaddrinfo(Res);
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    char Num[INET6_ADDRSTRLEN] = {};
    ::getnameinfo(Res->ai_addr, Res->ai_addrlen, Num, sizeof Num, nullptr, 0, NI_NUMERICHOST);
    FPeerAddress = QString::fromLatin1(Num);
    const int C = ::connect(FFd, Res->ai_addr, Res->ai_addrlen);
    // errno is saved at once, because freeaddrinfo may change it before the test below.
    const int Err = errno;
    ::freeaddrinfo(Res);
    if (C != 0 && Err != EINPROGRESS) {
        Fail(QString::fromLocal8Bit(std::strerror(Err)));
        return;
    }
    FWrite = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Write);
    connect(FWrite.get(), &QSocketNotifier::activated, this, [this] { OnWritable(); });
}

void TClientSocket::OnWritable()
{
    if (!FConnected) {
        // A non-blocking connect that is still in progress ends by making the socket writable;
        // SO_ERROR then holds 0 or the error.
        int Err = 0;
        socklen_t L = sizeof Err;
        ::getsockopt(FFd, SOL_SOCKET, SO_ERROR, &Err, &L);
        if (Err != 0) {
            Fail(QString::fromLocal8Bit(std::strerror(Err)));
            return;
        }
        FConnected = true;
        FRead = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
        connect(FRead.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
        // A connected socket is writable most of the time, so the notifier is on only while bytes
        // wait in FOut; otherwise it would keep firing.
        FWrite->setEnabled(!FOut.isEmpty());
        emit Connected();
        return;
    }
    Flush();
}

void TClientSocket::Flush()
{
    while (!FOut.isEmpty() && FFd >= 0) {
        const ssize_t N = ::send(FFd, FOut.constData(), size_t(FOut.size()), MSG_NOSIGNAL);
        if (N > 0) {
            // send may take a part: of 10 queued bytes, N = 4 leaves 6 for the next round.
            FOut.remove(0, N);
            continue;
        }
        // The kernel's buffer is full: the rest stays in FOut and the write notifier, enabled
        // below, calls Flush again.
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (N < 0 && errno == EINTR)
            continue;
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (FWrite)
        FWrite->setEnabled(!FOut.isEmpty());
}

bool TClientSocket::SendText(const QByteArray& AText)
{
    if (!FConnected)
        return false;
    FOut += AText;
    Flush();
    return true;
}

void TClientSocket::OnReadable()
{
    char Buf[4096];
    for (;;) {
        const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
        if (N > 0) {
            FIn.append(Buf, N);
            continue;
        }
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Peer closed (0) or a failure: the complete lines first.
        QList<QByteArray> Lines;
        qsizetype Lf;
        while ((Lf = FIn.indexOf('\n')) >= 0) {
            Lines << FIn.left(Lf);
            FIn.remove(0, Lf + 1);
        }
        const QString Why = N < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
        Close();
        for (QByteArray& L : Lines) {
            while (L.endsWith('\r') || L.endsWith('\n'))
                L.chop(1);
            emit LineReceived(L);
        }
        if (Why.isEmpty())
            emit Disconnected();
        else
            emit Error(Why);
        return;
    }
    qsizetype Lf;
    // A LineReceived handler may close the socket, which also empties FIn, so FFd is tested again
    // before the next line.
    while (FFd >= 0 && ((Lf = FIn.indexOf('\n')) >= 0 || FIn.size() >= cMaxLine)) {
        // "OK\r\n" has its LF at 3, so 4 bytes are taken and "OK" is handed over. Without an LF,
        // 70000 bytes give up 65536 and keep 4464.
        const qsizetype Take = Lf >= 0 ? Lf + 1 : cMaxLine;
        QByteArray L = FIn.left(Take);
        FIn.remove(0, Take);
        while (L.endsWith('\r') || L.endsWith('\n'))
            L.chop(1);
        emit LineReceived(L);
    }
}

} // namespace jx::cmdtester
