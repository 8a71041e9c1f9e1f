#include "bus/UdpSockUtil.h"

#include "foundation/WinTools.h"
#include "platform/QueuedCall.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::bus {

namespace {
constexpr uint32_t cBroadcastAddr = 0xFFFFFFFFu;

QByteArray Dotted(uint32_t AHostOrder)
{
    in_addr a{};
    a.s_addr = htonl(AHostOrder);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text);
}

bool ParseDotted(const QByteArray& AText, uint32_t& AHostOrder)
{
    in_addr a{};
    if (::inet_pton(AF_INET, AText.trimmed().constData(), &a) != 1)
        return false;
    AHostOrder = ntohl(a.s_addr);
    return true;
}
} // namespace

TUdpSockUtil::TUdpSockUtil(QObject* AOwner) : QObject(AOwner) {}

TUdpSockUtil::~TUdpSockUtil()
{
    OnReceive = nullptr;
    OnWriteReady = nullptr;
    OnError = nullptr;
    OnResolveError = nullptr;
    try {
        Close();
    } catch (...) {
        // nothing may leave a destructor
    }
    Notifiers(false);
    CloseSocket(FMainSocket);
    CloseSocket(FAltSocket);
}

void TUdpSockUtil::RaiseOrReport(int AError, const QString& AMessage)
{
    if (OnError) {
        OnError(this, AError);
        return;
    }
    throw EUSUError(AMessage.toStdString());
}

bool TUdpSockUtil::CheckError(int AResult, int AErrNo, const char* AApi)
{
    if (AResult >= 0)
        return true;
    if (AErrNo == EWOULDBLOCK || AErrNo == EAGAIN)
        return true;
    RaiseOrReport(AErrNo, QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
                              .arg(QString::fromLocal8Bit(std::strerror(AErrNo)))
                              .arg(AErrNo)
                              .arg(QString::fromLatin1(AApi)));
    return false;
}

void TUdpSockUtil::CloseSocket(int& AFd)
{
    if (AFd == FMainSocket && AFd >= 0)
        Notifiers(false);
    if (AFd >= 0) {
        ::close(AFd);
        AFd = -1;
    }
}

bool TUdpSockUtil::PrepareSocket(int& AFd, uint16_t APort, bool ABroadcast)
{
    if (AFd >= 0)
        return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int err = errno;
        RaiseOrReport(err, QStringLiteral("Can't create new socket"));
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(FBindTo);
    sa.sin_port = htons(APort);
    int r = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int err = errno;
    if (r != 0) {
        ::close(fd);
        CheckError(-1, err == EWOULDBLOCK ? EINVAL : err, "Bind");
        return false;
    }
    if (ABroadcast) {
        int one = 1;
        r = ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        err = errno;
        if (r != 0) {
            ::close(fd);
            CheckError(-1, err, "SetSockOpt");
            return false;
        }
    }
    AFd = fd;
    return true;
}

void TUdpSockUtil::Notifiers(bool AOn)
{
    if (!AOn || FMainSocket < 0) {
        FReadNotifier.reset();
        FWriteNotifier.reset();
        return;
    }
    FReadNotifier = std::make_unique<QSocketNotifier>(FMainSocket, QSocketNotifier::Read);
    connect(FReadNotifier.get(), &QSocketNotifier::activated, this, [this] { Notify(OnReceive, "OnReceive"); });
    FWriteNotifier = std::make_unique<QSocketNotifier>(FMainSocket, QSocketNotifier::Write);
    // "Ready to write" is told once, and again after a send had to wait.
    connect(FWriteNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (FWriteNotifier)
            FWriteNotifier->setEnabled(false);
        Notify(OnWriteReady, "OnWriteReady");
    });
}

void TUdpSockUtil::Notify(const TUSUNotifyEvent& AEvent, const char* AName)
{
    if (!AEvent)
        return;
    // The notification runs from the event loop: an error of the handler
    // (e.g. EUSUError without OnError) is traced, never passed on.
    try {
        AEvent(this);
    } catch (const std::exception& e) {
        jx::foundation::DbgLog(5, nullptr, "UdpSockUtil %s: %s\r\n",
                               {QString::fromLatin1(AName), QString::fromLocal8Bit(e.what())});
    } catch (...) {
        jx::foundation::DbgLog(5, nullptr, "UdpSockUtil %s failed\r\n", {QString::fromLatin1(AName)});
    }
}

void TUdpSockUtil::ArmWriteReady()
{
    if (!FWriteNotifier)
        return;
    QSocketNotifier* n = FWriteNotifier.get();
    jx::platform::InvokeQueued(n, [n] { n->setEnabled(true); });
}

void TUdpSockUtil::Open()
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    FListen = false;
    if (FLocalPort == 0) {
        RaiseOrReport(cUSUInvalidArgument, QStringLiteral("UDP-Listen mit Port 0 nicht unterstützt!"));
        return;
    }
    if (PrepareSocket(FMainSocket, FLocalPort, FBroadcast)) {
        Notifiers(true);
        FListen = FReadNotifier != nullptr;
    }
}

void TUdpSockUtil::Close()
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    if (FListen) {
        FListen = false;
        Notifiers(false);
    }
    if (FCloseInactiveSockets)
        CloseSocket(FMainSocket);
}

void TUdpSockUtil::CloseInactive()
{
    if (!FCloseInactiveSockets)
        return;
    CloseSocket(FAltSocket);
    if (!FListen)
        CloseSocket(FMainSocket);
}

void TUdpSockUtil::SetListen(bool Value)
{
    if (Value == FListen)
        return;
    if (Value)
        Open();
    else
        Close();
}

int TUdpSockUtil::ReceiveLength()
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    if (FMainSocket < 0)
        return 0;
    int n = 0;
    const int r = ::ioctl(FMainSocket, FIONREAD, &n);
    if (!CheckError(r, errno, "IOCtlSocket") || r < 0)
        return 0;
    return n;
}

int TUdpSockUtil::ReceiveBuf(void* Buf, int BufSize, uint32_t& RemoteAddr, uint16_t& RemotePort)
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    RemoteAddr = cBroadcastAddr;
    RemotePort = 0;
    if (FMainSocket < 0 || !Buf || BufSize <= 0)
        return 0;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = ::recvfrom(FMainSocket, Buf, size_t(BufSize), FRecvFlags | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) {
        CheckError(-1, errno, "RecvFrom");
        return 0;
    }
    RemoteAddr = ntohl(from.sin_addr.s_addr);
    RemotePort = ntohs(from.sin_port);
    return int(n);
}

int TUdpSockUtil::ReceiveBuf(void* Buf, int BufSize, uint32_t& RemoteAddr)
{
    uint16_t port = 0;
    return ReceiveBuf(Buf, BufSize, RemoteAddr, port);
}

QByteArray TUdpSockUtil::ReceiveText(uint32_t& RemoteAddr, uint16_t& RemotePort)
{
    RemoteAddr = cBroadcastAddr;
    RemotePort = 0;
    const int len = ReceiveLength();
    if (len <= 0)
        return {};
    QByteArray s(len, '\0');
    const int n = ReceiveBuf(s.data(), len, RemoteAddr, RemotePort);
    s.truncate(std::max(0, n));
    return s;
}

QByteArray TUdpSockUtil::ReceiveText(uint32_t& RemoteAddr)
{
    uint16_t port = 0;
    return ReceiveText(RemoteAddr, port);
}

int TUdpSockUtil::SendTo(int AFd, const char* AData, int ALen, uint32_t AAddr, int AFlags)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(AAddr);
    to.sin_port = htons(FRemotePort);
    const ssize_t n = ::sendto(AFd, AData, size_t(std::max(0, ALen)), AFlags | MSG_NOSIGNAL,
                               reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n >= 0)
        return int(n);
    const int err = errno;
    if (err == EWOULDBLOCK || err == EAGAIN) {
        ArmWriteReady();
        return -1;
    }
    CheckError(-1, err, "SendTo");
    return 0;
}

int TUdpSockUtil::SendBuf(const void* Buf, int BufSize)
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    if (!PrepareSocket(FMainSocket, FLocalPort, FBroadcast))
        return 0;
    const int n = SendTo(FMainSocket, static_cast<const char*>(Buf), BufSize, FRemoteAddr, FSendFlags);
    CloseInactive();
    return n;
}

int TUdpSockUtil::SendText(const QByteArray& S)
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    if (!PrepareSocket(FMainSocket, FLocalPort, FBroadcast))
        return 0;
    int sum = 0;
    for (qsizetype pos = 0; pos < S.size(); pos += 512) {
        const int len = int(std::min<qsizetype>(512, S.size() - pos));
        sum += SendTo(FMainSocket, S.constData() + pos, len, FRemoteAddr, 0);
    }
    CloseInactive();
    return sum;
}

int TUdpSockUtil::BroadcastText(const QByteArray& S)
{
    jx::platform::TCriticalSectionGuard l(FSocketLock);
    const uint32_t keep = FRemoteAddr;
    int sum = 0;
    if (FBroadcast) {
        FRemoteAddr = cBroadcastAddr;
        sum = SendText(S);
    } else {
        if (PrepareSocket(FAltSocket, 0, true)) {
            for (qsizetype pos = 0; pos < S.size(); pos += 512) {
                const int len = int(std::min<qsizetype>(512, S.size() - pos));
                sum += SendTo(FAltSocket, S.constData() + pos, len, cBroadcastAddr, 0);
            }
        }
        CloseInactive();
    }
    FRemoteAddr = keep;
    return sum;
}

void TUdpSockUtil::SetBindToAddr(uint32_t Value)
{
    if (Value == cBroadcastAddr)
        Value = 0;
    if (Value == FBindTo)
        return;
    const bool wasListening = FListen;
    if (wasListening)
        Close();
    FBindTo = Value;
    CloseSocket(FMainSocket);
    CloseSocket(FAltSocket);
    if (wasListening)
        Open();
}

QByteArray TUdpSockUtil::GetBindTo() const { return FBindTo == 0 ? QByteArray() : Dotted(FBindTo); }

void TUdpSockUtil::SetBindTo(const QByteArray& Value)
{
    uint32_t a = 0;
    if (!ParseDotted(Value, a))
        a = 0;
    SetBindToAddr(a);
}

void TUdpSockUtil::SetLocalPort(uint16_t Value)
{
    if (Value == FLocalPort)
        return;
    const bool wasListening = FListen;
    if (wasListening)
        Close();
    FLocalPort = Value;
    CloseSocket(FMainSocket);
    if (wasListening)
        Open();
}

void TUdpSockUtil::SetBroadcast(bool Value)
{
    if (Value == FBroadcast)
        return;
    const bool wasListening = FListen;
    if (wasListening)
        Close();
    FBroadcast = Value;
    CloseSocket(FMainSocket);
    CloseSocket(FAltSocket);
    if (Value && !Loading) {
        FRemoteAddr = cBroadcastAddr;
        FRemoteHost = "255.255.255.255";
    }
    if (wasListening)
        Open();
}

void TUdpSockUtil::SetCloseInactiveSockets(bool Value)
{
    FCloseInactiveSockets = Value;
    if (Value) {
        jx::platform::TCriticalSectionGuard l(FSocketLock);
        CloseInactive();
    }
}

bool TUdpSockUtil::AddressAllowed(uint32_t AAddr)
{
    if (FBroadcast || AAddr != cBroadcastAddr || Loading)
        return true;
    if (OnResolveError) {
        OnResolveError(this, cUSUInvalidArgument);
        return false;
    }
    throw EUSUError("Im Unicast-Mode darf nicht die Broadcast-Adresse verwendet werden!");
}

void TUdpSockUtil::SetRemoteHost(const QByteArray& Value)
{
    if (Value == FRemoteHost)
        return;
    uint32_t a = 0;
    if (!ParseDotted(Value, a)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        const int r = ::getaddrinfo(Value.trimmed().constData(), nullptr, &hints, &res);
        if (r != 0 || !res) {
            if (res)
                ::freeaddrinfo(res);
            if (OnResolveError) {
                OnResolveError(this, r);
                return;
            }
            throw EUSUError(QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
                                .arg(QString::fromLocal8Bit(::gai_strerror(r)))
                                .arg(r)
                                .arg("GetHostByName")
                                .toStdString());
        }
        a = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(res);
    }
    if (AddressAllowed(a)) {
        FRemoteHost = Value;
        FRemoteAddr = a;
    }
}

void TUdpSockUtil::SetRemoteAddr(uint32_t Value)
{
    if (Value == FRemoteAddr || !AddressAllowed(Value))
        return;
    FRemoteAddr = Value;
    FRemoteHost = Dotted(Value);
}

} // namespace jx::bus
