#include "bus/LANServer.h"

#include "bus/LineSplitter.h"
#include "bus/SocketTools.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace jx::bus {

namespace {
// The reader stops taking input while this many messages of all
// connections wait to be read (each connection is bounded on its own too),
// so flooding clients are slowed down by TCP instead of growing memory.
// Hang-ups are still watched for meanwhile.
constexpr size_t cMaxQueued = 256;
// An answer that the peer's full receive window holds up longer than this
// is given up (and the peer let go), so one host that reads nothing cannot
// stall the answers of the others.
constexpr int cSendTimeOutMs = 50;
} // namespace

TLANServer::TConnection::~TConnection()
{
    if (Fd >= 0)
        ::close(Fd);
}

TLANServer::TLANServer(QObject* AOwner) : TCommIFace(AOwner) {}

TLANServer::~TLANServer()
{
    BeginDestroy();
    Close();
    // A reader still inside ReceiveStr/ReceiveData uses our lock and event:
    // wait until it has left before they go.
    std::unique_lock<std::mutex> l(FLock);
    FIdle.wait(l, [this] { return FWaiting == 0; });
}

QByteArray TLANServer::Terminator() const
{
    switch (FEOS) {
    case eosCR: return "\r";
    case eosLF: return "\n";
    case eosCRLF: return "\r\n";
    default: return {};
    }
}

uint16_t TLANServer::GetPort() const { return FListenFd >= 0 ? FBoundPort : FPort; }

QByteArray TLANServer::GetLocalHost() const
{
    if (FListenFd < 0)
        return {};
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QByteArray(name);
}

QByteArray TLANServer::GetLocalAddress() const
{
    if (FListenFd < 0)
        return {};
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return QByteArray(text);
}

int TLANServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> l(FLock);
    int n = 0;
    for (const auto& [id, c] : FConns)
        n += c->Gone ? 0 : 1;
    return n;
}

void TLANServer::Open()
{
    if (FListenFd >= 0 || FReader)
        Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw ESocketError(std::string("Socket error: ") + std::strerror(errno), errno);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(FPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
        const int err = errno;
        ::close(fd);
        throw ESocketError("Socket error " + std::to_string(err) + ": " + std::strerror(err) + " on port "
                               + std::to_string(FPort),
                           err);
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    FBoundPort = ntohs(sa.sin_port);
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
        const int err = errno;
        ::close(fd);
        throw ESocketError(std::string("Socket error: ") + std::strerror(err), err);
    }
    FListenFd = fd;
    {
        std::lock_guard<std::mutex> l(FLock);
        FQueued = 0;
        FAnswerConn = 0;
        FTurn = 0;
        FStop = false;
    }
    FReader = jx::foundation::TQVThread::New<TBusThread>([this] { ReaderLoop(); });
    TCommIFace::Open();
}

void TLANServer::Wake()
{
    if (FWakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(FWakeFd, &one, sizeof one);
    }
}

void TLANServer::Close()
{
    {
        std::lock_guard<std::mutex> l(FLock);
        FStop = true;
    }
    Wake();
    FReader.reset(); // waits for the reader loop to end
    {
        std::lock_guard<std::mutex> l(FLock);
        FConns.clear();
        FQueued = 0;
        FAnswerConn = 0;
        ++FGeneration;
    }
    // Release a reader waiting for data; the event itself stays valid.
    FReadEvent.notify_all();
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
    }
    if (FWakeFd >= 0) {
        ::close(FWakeFd);
        FWakeFd = -1;
    }
    TCommIFace::Close();
}

bool TLANServer::Queue(TConnection& C, TMessage&& M)
{
    bool wasEmpty, within;
    {
        std::lock_guard<std::mutex> l(FLock);
        if (C.Gone)
            return true;
        wasEmpty = FQueued == 0;
        C.UnreadBytes += M.Raw.size();
        C.Unread.push_back(std::move(M));
        ++FQueued;
        within = C.Unread.size() <= cMaxUnreadMessages && C.UnreadBytes <= cMaxUnreadBytes;
    }
    // A reader waits only while nothing is queued: one wake-up per line.
    if (wasEmpty)
        FReadEvent.notify_all();
    return within;
}

bool TLANServer::HandleInput(TConnection& C, const char* Data, size_t Len)
{
    std::vector<TLineSplitter::TMessage> pieces;
    if (!C.Splitter.Feed(Terminator(), Data, Len, pieces))
        return false;
    bool within = true;
    for (TLineSplitter::TMessage& p : pieces) {
        TMessage m;
        m.Conn = C.Id;
        m.Raw = std::move(p.Raw);
        m.Overflow = p.Overflow;
        within = Queue(C, std::move(m)) && within;
    }
    return within;
}

void TLANServer::CloseConnection(const std::shared_ptr<TConnection>& C, bool ADropUnread)
{
    // A send blocked on this socket returns at once; then the socket goes.
    if (C->Fd >= 0)
        ::shutdown(C->Fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> s(C->SendLock);
        if (C->Fd >= 0) {
            ::close(C->Fd);
            C->Fd = -1;
        }
    }
    std::lock_guard<std::mutex> l(FLock);
    C->Gone = true;
    // What a peer sent before it hung up is still executed; a connection
    // closed for going past its bounds loses its unread messages.
    if (ADropUnread || C->Unread.empty()) {
        FQueued -= C->Unread.size();
        C->Unread.clear();
        C->UnreadBytes = 0;
        FConns.erase(C->Id);
    }
}

std::shared_ptr<TLANServer::TConnection> TLANServer::NextInTurn()
{
    // One message per connection per turn, in the order of the connections.
    for (auto it = FConns.upper_bound(FTurn); it != FConns.end(); ++it)
        if (!it->second->Unread.empty())
            return it->second;
    for (auto it = FConns.begin(); it != FConns.end() && it->first <= FTurn; ++it)
        if (!it->second->Unread.empty())
            return it->second;
    return nullptr;
}

void TLANServer::ReaderLoop()
{
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<TConnection>> conns;
    std::vector<char> buf(65536);
    for (;;) {
        bool full;
        {
            std::lock_guard<std::mutex> l(FLock);
            if (FStop)
                break;
            full = FQueued >= cMaxQueued;
            conns.clear();
            for (auto& [id, c] : FConns)
                if (!c->Gone)
                    conns.push_back(c);
        }
        fds.clear();
        fds.push_back({FWakeFd, POLLIN, 0});
        fds.push_back({FListenFd, POLLIN, 0});
        // While the queue is full only hang-ups are watched for.
        for (auto& c : conns)
            fds.push_back({c->Fd, short(full ? POLLRDHUP : (POLLIN | POLLRDHUP)), 0});
        // While the queue is full, look again now and then for room.
        const int r = ::poll(fds.data(), nfds_t(fds.size()), full ? 20 : -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(FWakeFd, &v, sizeof v);
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                int cfd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (cfd < 0)
                    break;
                std::lock_guard<std::mutex> l(FLock);
                const uint64_t id = FNextId++;
                FConns.emplace(id, std::make_shared<TConnection>(cfd, id));
            }
        }
        for (size_t i = 0; i < conns.size(); ++i) {
            const short ev = fds[i + 2].revents;
            if (!ev)
                continue;
            const std::shared_ptr<TConnection>& c = conns[i];
            bool gone = (ev & (POLLERR | POLLNVAL)) != 0;
            if (!gone && (ev & (POLLIN | POLLHUP | POLLRDHUP))) {
                // One read per connection and turn: no connection holds up the others.
                const ssize_t n = ::recv(c->Fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n > 0) {
                    if (!HandleInput(*c, buf.data(), size_t(n))) {
                        CloseConnection(c, true);
                        continue;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    gone = true;
                }
            }
            if (gone)
                CloseConnection(c, false);
        }
    }
}

bool TLANServer::WaitMessage(TMessage& M, bool KeepRest, uint16_t MaxBytes)
{
    std::unique_lock<std::mutex> l(FLock);
    const uint64_t gen = FGeneration;
    auto ready = [&] { return FQueued > 0 || FGeneration != gen || FStop; };
    if (MaxWaitTime == 0xFFFFFFFFu)
        FReadEvent.wait(l, ready);
    else
        FReadEvent.wait_for(l, std::chrono::milliseconds(MaxWaitTime), ready);
    bool got = false;
    const bool wasFull = FQueued >= cMaxQueued;
    if (const auto c = FQueued > 0 ? NextInTurn() : nullptr) {
        TMessage& front = c->Unread.front();
        if (KeepRest && !front.Overflow && front.Raw.size() > MaxBytes) {
            M.Conn = front.Conn;
            M.Raw = front.Raw.left(MaxBytes);
            front.Raw.remove(0, MaxBytes);
            c->UnreadBytes -= MaxBytes;
        } else {
            M = std::move(front);
            c->Unread.pop_front();
            c->UnreadBytes -= M.Raw.size();
            --FQueued;
        }
        FTurn = c->Id;
        FAnswerConn = M.Conn;
        if (c->Gone && c->Unread.empty())
            FConns.erase(c->Id);
        got = true;
    }
    l.unlock();
    if (got && wasFull)
        Wake(); // the reader holds back input while the queue is full
    return got;
}

TLANServer::TCallGuard::TCallGuard(TLANServer& AServer) : Server(AServer)
{
    std::lock_guard<std::mutex> l(Server.FLock);
    ++Server.FWaiting;
}

TLANServer::TCallGuard::~TCallGuard()
{
    std::lock_guard<std::mutex> l(Server.FLock);
    if (--Server.FWaiting == 0)
        Server.FIdle.notify_all();
}

void TLANServer::ReceiveStr(QByteArray& AString)
{
    TCallGuard guard(*this);
    TMessage m;
    if (!WaitMessage(m, false, 0)) {
        AString.clear();
        ErrorCode = ceNoData;
        return;
    }
    if (m.Overflow) {
        // Reported once; the line was skipped and the next receive goes on.
        ErrorCode = ceInputOverflow;
        return;
    }
    const QByteArray s = TLineSplitter::JoinLines(m.Raw, Terminator());
    AString = s;
    ErrorCode = 0;
    TCommIFace::ReceiveStr(AString);
}

void TLANServer::ReceiveData(void* Rec, uint16_t& MaxLength)
{
    TCallGuard guard(*this);
    TMessage m;
    if (!Rec || MaxLength == 0 || !WaitMessage(m, true, MaxLength)) {
        MaxLength = 0;
        ErrorCode = ceNoData;
        return;
    }
    if (m.Overflow) {
        MaxLength = 0;
        ErrorCode = ceInputOverflow;
        return;
    }
    const uint16_t n = uint16_t(std::min<qsizetype>(m.Raw.size(), MaxLength));
    std::memcpy(Rec, m.Raw.constData(), n);
    MaxLength = n;
    ErrorCode = 0;
}

std::shared_ptr<TLANServer::TConnection> TLANServer::AnswerConnection()
{
    std::lock_guard<std::mutex> l(FLock);
    if (FAnswerConn != 0) {
        // Answer the connection that asked; when it has gone, nobody else
        // gets its answer.
        auto it = FConns.find(FAnswerConn);
        return it != FConns.end() && !it->second->Gone ? it->second : nullptr;
    }
    for (const auto& [id, c] : FConns)
        if (!c->Gone)
            return c;
    return nullptr;
}


void TLANServer::SendStr(const QByteArray& AString)
{
    auto c = AnswerConnection();
    if (!c)
        return;
    const QByteArray line = AString + Terminator();
    bool ok;
    {
        std::lock_guard<std::mutex> l(c->SendLock);
        if (c->Fd < 0)
            return; // closed meanwhile: nobody gets its answer
        ok = SendAllBytes(c->Fd, line.constData(), size_t(line.size()), cSendTimeOutMs);
        // A peer that does not take its answers is let go: the reader sees
        // the hang-up and frees the socket.
        if (!ok)
            ::shutdown(c->Fd, SHUT_RDWR);
    }
    ErrorCode = ok ? 0 : ceLAN;
    TCommIFace::SendStr(AString);
}

void TLANServer::SendData(void* Rec, uint16_t& MaxLength)
{
    auto c = AnswerConnection();
    if (!c || !Rec)
        return;
    std::lock_guard<std::mutex> l(c->SendLock);
    if (c->Fd < 0)
        return;
    ErrorCode = SendAllBytes(c->Fd, static_cast<const char*>(Rec), MaxLength, cSendTimeOutMs) ? 0 : ceLAN;
}

} // namespace jx::bus
