#pragma once
// Plain UDP socket component: receives and sends datagrams, with read and
// write notifications delivered in the thread that owns the component
// (through its event loop). Sockets are made on demand and closed by the
// rules of CloseInactiveSockets, BindToAddr, LocalPort and Broadcast.
// Addresses are IPv4 in host order (0xFFFFFFFF = broadcast, 0 = any).
#include "platform/MessageIds.h"
#include "platform/Sync.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <stdexcept>

class QSocketNotifier;

namespace jx::bus {

class EUSUError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Error numbers reported for invalid arguments (as the socket layer's).
constexpr int cUSUInvalidArgument = 10022;

class TUdpSockUtil : public QObject {
    Q_OBJECT
public:
    using TUSUNotifyEvent = std::function<void(TUdpSockUtil* Sender)>;
    using TUSUErrorEvent = std::function<void(TUdpSockUtil* Sender, int Error)>;

    explicit TUdpSockUtil(QObject* AOwner = nullptr);
    ~TUdpSockUtil() override;

    void Open();
    void Close();
    bool GetListen() const { return FListen; }
    void SetListen(bool Value);

    int ReceiveLength();
    int ReceiveBuf(void* Buf, int BufSize, uint32_t& RemoteAddr, uint16_t& RemotePort);
    int ReceiveBuf(void* Buf, int BufSize, uint32_t& RemoteAddr);
    QByteArray ReceiveText(uint32_t& RemoteAddr, uint16_t& RemotePort);
    QByteArray ReceiveText(uint32_t& RemoteAddr);
    int SendBuf(const void* Buf, int BufSize);
    int SendText(const QByteArray& S);
    int BroadcastText(const QByteArray& S);

    uint32_t GetBindToAddr() const { return FBindTo; }
    void SetBindToAddr(uint32_t Value);
    QByteArray GetBindTo() const;
    void SetBindTo(const QByteArray& Value);
    uint16_t GetLocalPort() const { return FLocalPort; }
    void SetLocalPort(uint16_t Value);
    bool GetBroadcast() const { return FBroadcast; }
    void SetBroadcast(bool Value);
    bool GetCloseInactiveSockets() const { return FCloseInactiveSockets; }
    void SetCloseInactiveSockets(bool Value);
    QByteArray GetRemoteHost() const { return FRemoteHost; }
    void SetRemoteHost(const QByteArray& Value);
    uint32_t GetRemoteAddr() const { return FRemoteAddr; }
    void SetRemoteAddr(uint32_t Value);
    uint16_t GetRemotePort() const { return FRemotePort; }
    void SetRemotePort(uint16_t Value) { FRemotePort = Value; }

    int FRecvFlags = 0;
    int FSendFlags = 0;
    // Set while the component's settings are being loaded: the broadcast
    // checks are left out then.
    bool Loading = false;

    TUSUNotifyEvent OnReceive;
    TUSUNotifyEvent OnWriteReady;
    TUSUErrorEvent OnError;
    TUSUErrorEvent OnResolveError;

private:
    // The error rule of every checked call: would-block is silent (True),
    // other errors go to OnError or raise EUSUError.
    bool CheckError(int AResult, int AErrNo, const char* AApi);
    void RaiseOrReport(int AError, const QString& AMessage);
    bool PrepareSocket(int& AFd, uint16_t APort, bool ABroadcast);
    void CloseSocket(int& AFd);
    void CloseInactive();
    bool AddressAllowed(uint32_t AAddr);
    void Notifiers(bool AOn);
    void ArmWriteReady();
    void Notify(const TUSUNotifyEvent& AEvent, const char* AName);
    int SendTo(int AFd, const char* AData, int ALen, uint32_t AAddr, int AFlags);

    jx::platform::TCriticalSection FSocketLock;
    bool FCloseInactiveSockets = false;
    uint32_t FBindTo = 0;
    bool FBroadcast = false;
    int FMainSocket = -1;
    int FAltSocket = -1;
    uint16_t FLocalPort = 0;
    bool FListen = false;
    QByteArray FRemoteHost = "0.0.0.0";
    uint32_t FRemoteAddr = 0;
    uint16_t FRemotePort = 0;
    std::unique_ptr<QSocketNotifier> FReadNotifier;
    std::unique_ptr<QSocketNotifier> FWriteNotifier;
};

} // namespace jx::bus
