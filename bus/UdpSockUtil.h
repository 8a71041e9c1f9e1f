#pragma once
// Plain UDP socket component: receives and sends datagrams, with read and
// write notifications delivered in the thread that owns the component
// (through its event loop). Sockets are made on demand and closed by the
// rules of CloseInactiveSockets, BindToAddr, LocalPort and Broadcast.
// Addresses are IPv4 in host order (0xFFFFFFFF = broadcast, 0 = any).
//
// Threads: the owner's thread (the one with the event loop the
// notifications come from) opens, closes and sets the properties; any
// thread may send and receive. One lock (FSocketsLock) guards the sockets
// and the settings the sends read; OnError is called after it is released,
// so an error handler may open, close, send or receive again. OnReceive and
// OnWriteReady come from the event loop with no lock held.
#include "platform/MessageIds.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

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
    void SetRemotePort(uint16_t Value);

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
    // Errors met while FSocketsLock is held; reported to OnError after it.
    struct TSockErrors {
        std::vector<std::pair<int, QString>> Items;
    };
    // Without OnError an error raises EUSUError at once (no handler is
    // called under the lock); with it, the error is kept for Report.
    void Note(TSockErrors& AErrors, int AError, const QString& AMessage);
    // Calls OnError for each kept error; called with the lock released.
    void Report(const TSockErrors& AErrors);
    // The error rule of every checked call: would-block is silent (True),
    // other errors are noted.
    bool CheckError(TSockErrors& AErrors, int AResult, int AErrNo, const char* AApi);

    // The "Locked" forms run with FSocketsLock held.
    bool PrepareSocket(TSockErrors& AErrors, int& AFd, uint16_t APort, bool ABroadcast);
    void CloseSocket(int& AFd);
    void CloseInactive();
    void OpenLocked(TSockErrors& AErrors);
    void CloseLocked();
    int ReceiveLengthLocked(TSockErrors& AErrors);
    int ReceiveBufLocked(TSockErrors& AErrors, void* Buf, int BufSize, uint32_t& RemoteAddr, uint16_t& RemotePort);
    int SendTextLocked(TSockErrors& AErrors, const QByteArray& S, uint32_t AAddr);
    int SendTo(TSockErrors& AErrors, int AFd, const char* AData, int ALen, uint32_t AAddr, int AFlags);
    bool AddressAllowed(uint32_t AAddr);
    void Notifiers(bool AOn);
    void ArmWriteReady();
    void Notify(const TUSUNotifyEvent& AEvent, const char* AName);

    // The sockets, the listen state and notifiers, and the settings a send or
    // a receive reads (bind address, ports, broadcast mode, remote address).
    // Not recursive: nothing taken under it calls back.
    std::mutex FSocketsLock;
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
