#pragma once
// Listening TCP server of the communication-interface family (remote
// control). A reader thread accepts connections and assembles the received
// bytes into lines per connection; ReceiveStr takes the next received
// message, SendStr answers the connection that message came from.
#include "bus/BusThread.h"
#include "bus/CommIFace.h"
#include "bus/LineSplitter.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace jx::bus {

// The socket layer failed while the server started listening.
class ESocketError : public std::runtime_error {
public:
    ESocketError(const std::string& AMessage, int AErrorNr) : std::runtime_error(AMessage), ErrorNr(AErrorNr) {}
    int ErrorNr;
};

class TLANServer : public TCommIFace {
    Q_OBJECT
public:
    // A line (terminator included) of this many bytes or more is refused.
    static constexpr int cMaxPiece = 2000;

    explicit TLANServer(QObject* AOwner = nullptr);
    ~TLANServer() override;

    // Listens on Port (0 = any free port); throws ESocketError when the port
    // cannot be bound. A second Open closes and restarts the server.
    void Open() override;
    // Ends all connections and wakes a reader waiting in ReceiveStr.
    void Close() override;
    void SendStr(const QByteArray& AString) override;
    void ReceiveStr(QByteArray& AString) override;
    void SendData(void* Rec, uint16_t& MaxLength) override;
    // Copies up to MaxLength bytes of the next received message; on return
    // MaxLength is the number of bytes copied.
    void ReceiveData(void* Rec, uint16_t& MaxLength) override;

    uint32_t MaxWaitTime = 0xFFFFFFFFu; // ms; 0xFFFFFFFF waits without limit

    uint16_t GetPort() const;
    void SetPort(uint16_t Value) { FPort = Value; }
    QByteArray GetLocalHost() const;
    QByteArray GetLocalAddress() const;
    // Connections with an open socket.
    int ConnectionCount() const;

    // Bounds per connection: a connection with more unread messages or
    // bytes, or that sends this many bytes without a line end, is closed.
    static constexpr size_t cMaxUnreadMessages = 64;
    static constexpr qsizetype cMaxUnreadBytes = 64 * 1024;
    static constexpr qsizetype cMaxBytesWithoutLineEnd = 64 * 1024;
    // Lines received together are handed on as one message up to this size
    // (the remote parser's line buffer).
    static constexpr qsizetype cMaxJoined = 1024;

private:
    struct TMessage {
        uint64_t Conn = 0;
        QByteArray Raw; // complete lines with their terminators
        bool Overflow = false;
    };
    struct TConnection {
        explicit TConnection(int AFd, uint64_t AId) : Fd(AFd), Id(AId) {}
        ~TConnection();
        int Fd;                  // -1 once closed (changed under SendLock)
        uint64_t Id;
        TLineSplitter Splitter{cMaxPiece, cMaxJoined, cMaxBytesWithoutLineEnd};
        std::mutex SendLock;
        // Guarded by the server's lock:
        std::deque<TMessage> Unread;
        qsizetype UnreadBytes = 0;
        bool Gone = false; // the socket is closed; unread messages stay served
    };

    // Counts a caller inside ReceiveStr/ReceiveData for the destructor.
    struct TCallGuard {
        explicit TCallGuard(TLANServer& AServer);
        ~TCallGuard();
        TLANServer& Server;
    };

    void ReaderLoop();
    // False when the connection went past its bounds and must be closed.
    bool HandleInput(TConnection& C, const char* Data, size_t Len);
    bool Queue(TConnection& C, TMessage&& M);
    // Closes the socket of C; with ADropUnread its unread messages go too.
    void CloseConnection(const std::shared_ptr<TConnection>& C, bool ADropUnread);
    // The next connection in turn with an unread message (FLock held).
    std::shared_ptr<TConnection> NextInTurn();
    bool WaitMessage(TMessage& M, bool KeepRest, uint16_t MaxBytes);
    std::shared_ptr<TConnection> AnswerConnection();
    QByteArray Terminator() const;
    void Wake();

    uint16_t FPort = 0;
    int FListenFd = -1;
    int FWakeFd = -1;
    uint16_t FBoundPort = 0;
    TBusThreadPtr FReader;
    bool FStop = true; // guarded by FLock; also "not listening" for readers

    mutable std::mutex FLock;
    std::condition_variable FReadEvent; // this server's own "data arrived" event
    size_t FQueued = 0; // unread messages of all connections
    std::map<uint64_t, std::shared_ptr<TConnection>> FConns;
    uint64_t FTurn = 0; // the connection served last
    uint64_t FNextId = 1;
    uint64_t FAnswerConn = 0;
    int FWaiting = 0;
    uint64_t FGeneration = 0; // advanced by Close to release waiting readers
    std::condition_variable FIdle;
};

} // namespace jx::bus
