#pragma once
// Listening TCP server of the communication-interface family (remote
// control). The thread that asks for the next message (ReceiveStr) does the
// socket work itself: it accepts connections, reads what they sent, splits
// it into lines per connection and takes the messages in turn, one per
// connection; SendStr answers the connection that message came from without
// ever waiting for the peer (what the peer has not taken yet waits beside
// its connection, and a peer that takes nothing for a while is let go).
#include "bus/CommIFace.h"
#include "bus/LineSplitter.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <vector>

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
    // Connections with an open socket (accepting and noticing hang-ups
    // first when no reader is doing so).
    int ConnectionCount();

    // Bounds per connection: a connection with more unread messages or
    // bytes, or that sends this many bytes without a line end, is closed.
    static constexpr size_t cMaxUnreadMessages = 64;
    static constexpr qsizetype cMaxUnreadBytes = 64 * 1024;
    static constexpr qsizetype cMaxBytesWithoutLineEnd = 64 * 1024;
    // Lines received together are handed on as one message up to this size
    // (the remote parser's line buffer).
    static constexpr qsizetype cMaxJoined = 1024;
    // A peer that takes no byte of its answers for this long is let go, so
    // that a host that reads nothing cannot hold up the answers of others.
    static constexpr int cSendTimeOutMs = 50;

private:
    using TClock = std::chrono::steady_clock;
    struct TMessage {
        uint64_t Conn = 0;
        QByteArray Raw; // complete lines with their line ends
        bool Overflow = false;
    };
    // Every field is guarded by the server's lock. The socket is closed by
    // the destructor: a reader that is polling it holds the connection, so
    // the descriptor's number is never reused under it.
    struct TConnection {
        explicit TConnection(int AFd, uint64_t AId) : Fd(AFd), Id(AId) {}
        ~TConnection();
        int Fd;
        uint64_t Id;
        TLineSplitter Splitter{cMaxPiece, cMaxJoined, cMaxBytesWithoutLineEnd};
        std::deque<TMessage> Unread;
        qsizetype UnreadBytes = 0;
        QByteArray Out;           // answer bytes the peer has not taken yet
        TClock::time_point OutSince; // when Out last made progress
        bool Gone = false; // shut down; unread messages stay served
    };

    // Counts a caller inside ReceiveStr/ReceiveData for the destructor.
    struct TCallGuard {
        explicit TCallGuard(TLANServer& AServer);
        ~TCallGuard();
        TLANServer& Server;
    };

    bool ByLines() const;
    // One look at the sockets (FConnLock held by L, FPolling set by the caller):
    // waits up to ATimeoutMs (-1: without limit) for something to happen,
    // then accepts, reads each readable connection once, passes on answers
    // and lets go of the peers past their bounds.
    void SocketRound(std::unique_lock<std::mutex>& L, int ATimeoutMs);
    void ReadConnection(const std::shared_ptr<TConnection>& C);
    // False when the connection went past its bounds and must be closed.
    bool HandleInput(TConnection& C, const char* Data, size_t Len);
    // Sends what waits in C.Out as far as the socket takes it (FConnLock held).
    void FlushOut(TConnection& C);
    // Shuts the connection down; with ADropUnread its unread messages go too (FConnLock held).
    void CloseConnection(const std::shared_ptr<TConnection>& C, bool ADropUnread);
    // The next connection in turn with a message to take (FConnLock held).
    std::shared_ptr<TConnection> NextInTurn() const;
    bool WaitMessage(TMessage& M, bool KeepRest, uint16_t MaxBytes);
    std::shared_ptr<TConnection> AnswerConnection() const;
    // Queues AData for the answer connection; false when it had to be let go.
    bool Answer(const char* AData, qsizetype ALen, bool& AHadPeer);
    QByteArray Terminator() const;
    void Wake();

    uint16_t FPort = 0;
    int FListenFd = -1;
    int FWakeFd = -1;
    uint16_t FBoundPort = 0;

    mutable std::mutex FConnLock;
    std::condition_variable FReadEvent; // this server's own "a look at the sockets ended" event
    bool FStop = true;      // not listening
    bool FPolling = false;  // a caller is inside SocketRound
    TClock::time_point FLastRound{};
    size_t FQueued = 0; // unread messages of all connections
    std::map<uint64_t, std::shared_ptr<TConnection>> FConns;
    uint64_t FTurn = 0; // the connection served last
    uint64_t FNextId = 1;
    uint64_t FAnswerConn = 0;
    int FWaiting = 0;
    uint64_t FGeneration = 0; // advanced by Close to release waiting readers
    std::condition_variable FIdle;
    // The polling caller's own (used only inside SocketRound).
    std::vector<pollfd> FFds;
    std::vector<std::shared_ptr<TConnection>> FPolled;
    std::vector<char> FBuf;
    std::vector<TLineSplitter::TMessage> FPieces;
};

} // namespace jx::bus
