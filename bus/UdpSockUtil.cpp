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

void TUdpSockUtil::Note(TSockErrors& AErrors, int AError, const QString& AMessage)
{
    if (!OnError)
        throw EUSUError(AMessage.toStdString());
    AErrors.Items.emplace_back(AError, AMessage);
}

void TUdpSockUtil::Report(const TSockErrors& AErrors)
{
    for (const auto& [Error, Message] : AErrors.Items) {
        if (!OnError)
            throw EUSUError(Message.toStdString());
        OnError(this, Error);
    }
}

bool TUdpSockUtil::CheckError(TSockErrors& AErrors, int AResult, int AErrNo, const char* AApi)
{
    if (AResult >= 0)
        return true;
    if (AErrNo == EWOULDBLOCK || AErrNo == EAGAIN)
        return true;
    Note(AErrors, AErrNo, QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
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

bool TUdpSockUtil::PrepareSocket(TSockErrors& AErrors, int& AFd, uint16_t APort, bool ABroadcast)
{
    if (AFd >= 0)
        return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int err = errno;
        Note(AErrors, err, QStringLiteral("Can't create new socket"));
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
        CheckError(AErrors, -1, err == EWOULDBLOCK ? EINVAL : err, "Bind");
        return false;
    }
    if (ABroadcast) {
        int one = 1;
        r = ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        err = errno;
        if (r != 0) {
            ::close(fd);
            CheckError(AErrors, -1, err, "SetSockOpt");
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
    TSockErrors E;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        OpenLocked(E);
    }
    Report(E);
}

void TUdpSockUtil::OpenLocked(TSockErrors& AErrors)
{
    FListen = false;
    if (FLocalPort == 0) {
        Note(AErrors, cUSUInvalidArgument, QStringLiteral("UDP-Listen mit Port 0 nicht unterstützt!"));
        return;
    }
    if (PrepareSocket(AErrors, FMainSocket, FLocalPort, FBroadcast)) {
        Notifiers(true);
        FListen = FReadNotifier != nullptr;
    }
}

void TUdpSockUtil::Close()
{
    std::lock_guard<std::mutex> l(FSocketsLock);
    CloseLocked();
}

void TUdpSockUtil::CloseLocked()
{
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

int TUdpSockUtil::ReceiveLengthLocked(TSockErrors& AErrors)
{
    if (FMainSocket < 0)
        return 0;
    int n = 0;
    const int r = ::ioctl(FMainSocket, FIONREAD, &n);
    if (!CheckError(AErrors, r, errno, "IOCtlSocket") || r < 0)
        return 0;
    return n;
}

int TUdpSockUtil::ReceiveLength()
{
    TSockErrors E;
    int n = 0;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        n = ReceiveLengthLocked(E);
    }
    Report(E);
    return n;
}

int TUdpSockUtil::ReceiveBufLocked(TSockErrors& AErrors, void* Buf, int BufSize, uint32_t& RemoteAddr,
                                   uint16_t& RemotePort)
{
    RemoteAddr = cBroadcastAddr;
    RemotePort = 0;
    if (FMainSocket < 0 || !Buf || BufSize <= 0)
        return 0;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = ::recvfrom(FMainSocket, Buf, size_t(BufSize), FRecvFlags | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) {
        CheckError(AErrors, -1, errno, "RecvFrom");
        return 0;
    }
    RemoteAddr = ntohl(from.sin_addr.s_addr);
    RemotePort = ntohs(from.sin_port);
    return int(n);
}

int TUdpSockUtil::ReceiveBuf(void* Buf, int BufSize, uint32_t& RemoteAddr, uint16_t& RemotePort)
{
    TSockErrors E;
    int n = 0;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        n = ReceiveBufLocked(E, Buf, BufSize, RemoteAddr, RemotePort);
    }
    Report(E);
    return n;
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
    TSockErrors E;
    QByteArray s;
    {
        // Length and datagram under one lock: a receive of another thread
        // in between would hand this one the next datagram, cut to the
        // length of the first.
        std::lock_guard<std::mutex> l(FSocketsLock);
        const int len = ReceiveLengthLocked(E);
        if (len > 0) {
            s = QByteArray(len, '\0');
            const int n = ReceiveBufLocked(E, s.data(), len, RemoteAddr, RemotePort);
            s.truncate(std::max(0, n));
        }
    }
    Report(E);
    return s;
}

QByteArray TUdpSockUtil::ReceiveText(uint32_t& RemoteAddr)
{
    uint16_t port = 0;
    return ReceiveText(RemoteAddr, port);
}

int TUdpSockUtil::SendTo(TSockErrors& AErrors, int AFd, const char* AData, int ALen, uint32_t AAddr, int AFlags)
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
    CheckError(AErrors, -1, err, "SendTo");
    return 0;
}

int TUdpSockUtil::SendBuf(const void* Buf, int BufSize)
{
    TSockErrors E;
    int n = 0;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        if (PrepareSocket(E, FMainSocket, FLocalPort, FBroadcast)) {
            n = SendTo(E, FMainSocket, static_cast<const char*>(Buf), BufSize, FRemoteAddr, FSendFlags);
            CloseInactive();
        }
    }
    Report(E);
    return n;
}

int TUdpSockUtil::SendTextLocked(TSockErrors& AErrors, const QByteArray& S, uint32_t AAddr)
{
    if (!PrepareSocket(AErrors, FMainSocket, FLocalPort, FBroadcast))
        return 0;
    int sum = 0;
    for (qsizetype pos = 0; pos < S.size(); pos += 512) {
        const int len = int(std::min<qsizetype>(512, S.size() - pos));
        sum += SendTo(AErrors, FMainSocket, S.constData() + pos, len, AAddr, 0);
    }
    CloseInactive();
    return sum;
}

int TUdpSockUtil::SendText(const QByteArray& S)
{
    TSockErrors E;
    int sum = 0;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        sum = SendTextLocked(E, S, FRemoteAddr);
    }
    Report(E);
    return sum;
}

int TUdpSockUtil::BroadcastText(const QByteArray& S)
{
    TSockErrors E;
    int sum = 0;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        if (FBroadcast) {
            sum = SendTextLocked(E, S, cBroadcastAddr);
        } else {
            if (PrepareSocket(E, FAltSocket, 0, true)) {
                for (qsizetype pos = 0; pos < S.size(); pos += 512) {
                    const int len = int(std::min<qsizetype>(512, S.size() - pos));
                    sum += SendTo(E, FAltSocket, S.constData() + pos, len, cBroadcastAddr, 0);
                }
            }
            CloseInactive();
        }
    }
    Report(E);
    return sum;
}

void TUdpSockUtil::SetBindToAddr(uint32_t Value)
{
    if (Value == cBroadcastAddr)
        Value = 0;
    if (Value == FBindTo)
        return;
    TSockErrors E;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        const bool wasListening = FListen;
        if (wasListening)
            CloseLocked();
        FBindTo = Value;
        CloseSocket(FMainSocket);
        CloseSocket(FAltSocket);
        if (wasListening)
            OpenLocked(E);
    }
    Report(E);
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
    TSockErrors E;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        const bool wasListening = FListen;
        if (wasListening)
            CloseLocked();
        FLocalPort = Value;
        CloseSocket(FMainSocket);
        if (wasListening)
            OpenLocked(E);
    }
    Report(E);
}

void TUdpSockUtil::SetBroadcast(bool Value)
{
    if (Value == FBroadcast)
        return;
    TSockErrors E;
    {
        std::lock_guard<std::mutex> l(FSocketsLock);
        const bool wasListening = FListen;
        if (wasListening)
            CloseLocked();
        FBroadcast = Value;
        CloseSocket(FMainSocket);
        CloseSocket(FAltSocket);
        if (Value && !Loading) {
            FRemoteAddr = cBroadcastAddr;
            FRemoteHost = "255.255.255.255";
        }
        if (wasListening)
            OpenLocked(E);
    }
    Report(E);
}

void TUdpSockUtil::SetCloseInactiveSockets(bool Value)
{
    std::lock_guard<std::mutex> l(FSocketsLock);
    FCloseInactiveSockets = Value;
    if (Value)
        CloseInactive();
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
        std::lock_guard<std::mutex> l(FSocketsLock);
        FRemoteHost = Value;
        FRemoteAddr = a;
    }
}

void TUdpSockUtil::SetRemoteAddr(uint32_t Value)
{
    if (Value == FRemoteAddr || !AddressAllowed(Value))
        return;
    std::lock_guard<std::mutex> l(FSocketsLock);
    FRemoteAddr = Value;
    FRemoteHost = Dotted(Value);
}

void TUdpSockUtil::SetRemotePort(uint16_t Value)
{
    std::lock_guard<std::mutex> l(FSocketsLock);
    FRemotePort = Value;
}

} // namespace jx::bus
