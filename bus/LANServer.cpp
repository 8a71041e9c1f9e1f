#include "bus/LANServer.h"

#include "bus/LineSplitter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jx::bus {

namespace {
// While this many messages of all connections wait to be taken, only the
// connections that have none waiting are read (each connection is bounded on
// its own too): flooding hosts are slowed down by TCP instead of growing
// memory, and a host that waits for its answer is still heard at once.
constexpr size_t cMaxQueued = 256;
// With messages waiting, the sockets are looked at again (without waiting)
// after this long, so that a line that arrived meanwhile takes its turn.
constexpr auto cLookAgain = std::chrono::microseconds(1000);
// What one look reads of one connection: a flood (of garbage, of lines, of
// over-long lines) is taken in small chunks, so that one look costs little
// however many hosts flood; what waits beyond the chunk in the connection's
// socket counts as unread, so a host past its bounds is still let go at once.
constexpr size_t cReadSize = 4096;

int MsUntil(std::chrono::steady_clock::time_point ATime)
{
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(ATime - std::chrono::steady_clock::now()).count();
    return Left <= 0 ? 0 : Left > 0x7FFFFFFF ? 0x7FFFFFFF : int(Left);
}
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
    std::unique_lock<std::mutex> l(FConnLock);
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

// With a line terminator the server takes lines, ended by LF, CR LF or CR
// whatever it sends itself; otherwise every received piece is a message.
bool TLANServer::ByLines() const { return FEOS == eosCR || FEOS == eosLF || FEOS == eosCRLF; }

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

int TLANServer::ConnectionCount()
{
    std::unique_lock<std::mutex> l(FConnLock);
    if (!FStop && !FPolling) {
        // Nobody is looking at the sockets: look once without waiting.
        FPolling = true;
        SocketRound(l, 0);
        FPolling = false;
        FReadEvent.notify_all();
    }
    int n = 0;
    for (const auto& [id, c] : FConns)
        n += c->Gone ? 0 : 1;
    return n;
}

void TLANServer::Open()
{
    if (FListenFd >= 0)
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
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int err = errno;
        ::close(fd);
        throw ESocketError(std::string("Socket error: ") + std::strerror(err), err);
    }
    {
        std::lock_guard<std::mutex> l(FConnLock);
        FListenFd = fd;
        FWakeFd = wake;
        FQueued = 0;
        FAnswerConn = 0;
        FTurn = 0;
        FStop = false;
    }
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
        std::unique_lock<std::mutex> l(FConnLock);
        FStop = true;
        // A reader looking at the sockets returns at once; then they go.
        Wake();
        FReadEvent.wait(l, [this] { return !FPolling; });
        for (auto& [id, c] : FConns)
            if (c->Fd >= 0)
                ::shutdown(c->Fd, SHUT_RDWR);
        FConns.clear();
        FQueued = 0;
        FAnswerConn = 0;
        ++FGeneration;
        if (FListenFd >= 0) {
            ::close(FListenFd);
            FListenFd = -1;
        }
        if (FWakeFd >= 0) {
            ::close(FWakeFd);
            FWakeFd = -1;
        }
    }
    // Release a reader waiting for data; the event itself stays valid.
    FReadEvent.notify_all();
    TCommIFace::Close();
}

bool TLANServer::HandleInput(TConnection& C, const char* Data, size_t Len)
{
    FPieces.clear();
    if (!C.Splitter.Feed(ByLines(), Data, Len, FPieces))
        return false;
    for (TLineSplitter::TMessage& p : FPieces) {
        TMessage m;
        m.Conn = C.Id;
        m.Raw = std::move(p.Raw);
        m.Overflow = p.Overflow;
        C.UnreadBytes += m.Raw.size();
        C.Unread.push_back(std::move(m));
        ++FQueued;
    }
    return C.Unread.size() <= cMaxUnreadMessages && C.UnreadBytes <= cMaxUnreadBytes;
}

void TLANServer::CloseConnection(const std::shared_ptr<TConnection>& C, bool ADropUnread)
{
    // The peer learns at once; the descriptor goes with the last holder.
    if (!C->Gone && C->Fd >= 0)
        ::shutdown(C->Fd, SHUT_RDWR);
    C->Gone = true;
    C->Out.clear();
    // What a peer sent before it hung up is still executed; a connection
    // closed for going past its bounds loses its unread messages.
    if (ADropUnread || C->Unread.empty()) {
        FQueued -= C->Unread.size();
        C->Unread.clear();
        C->UnreadBytes = 0;
        FConns.erase(C->Id);
    }
}

void TLANServer::FlushOut(TConnection& C)
{
    if (C.Out.isEmpty() || C.Gone)
        return;
    const ssize_t n = ::send(C.Fd, C.Out.constData(), size_t(C.Out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        C.Out.remove(0, qsizetype(n));
        C.OutSince = TClock::now();
    }
}

void TLANServer::ReadConnection(const std::shared_ptr<TConnection>& C)
{
    if (FBuf.size() < cReadSize)
        FBuf.resize(cReadSize);
    const ssize_t n = ::recv(C->Fd, FBuf.data(), cReadSize, MSG_DONTWAIT);
    if (n > 0) {
        int waiting = 0;
        if (!HandleInput(*C, FBuf.data(), size_t(n))
            || (size_t(n) == cReadSize && ::ioctl(C->Fd, FIONREAD, &waiting) == 0
                && C->UnreadBytes + qsizetype(waiting) > cMaxUnreadBytes))
            CloseConnection(C, true);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseConnection(C, false);
    }
}

void TLANServer::SocketRound(std::unique_lock<std::mutex>& L, int ATimeoutMs)
{
    FFds.clear();
    FPolled.clear();
    FFds.push_back({FWakeFd, POLLIN, 0});
    FFds.push_back({FListenFd, POLLIN, 0});
    const bool full = FQueued >= cMaxQueued;
    for (const auto& [id, c] : FConns) {
        if (c->Gone)
            continue;
        short ev = POLLRDHUP;
        if (!full || c->Unread.empty())
            ev |= POLLIN;
        if (!c->Out.isEmpty()) {
            ev |= POLLOUT;
            // Woken in time to let the peer go when it takes nothing.
            const int left = MsUntil(c->OutSince + std::chrono::milliseconds(cSendTimeOutMs));
            ATimeoutMs = ATimeoutMs < 0 ? left : std::min(ATimeoutMs, left);
        }
        FFds.push_back({c->Fd, ev, 0});
        FPolled.push_back(c);
    }
    L.unlock();
    int r;
    do
        r = ::poll(FFds.data(), nfds_t(FFds.size()), ATimeoutMs);
    while (r < 0 && errno == EINTR);
    L.lock();
    FLastRound = TClock::now();
    if (FStop || r < 0) {
        FPolled.clear();
        return;
    }
    if (r > 0) {
        if (FFds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(FWakeFd, &v, sizeof v);
        }
        if (FFds[1].revents & POLLIN) {
            for (;;) {
                const int cfd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (cfd < 0)
                    break;
                const uint64_t id = FNextId++;
                FConns.emplace(id, std::make_shared<TConnection>(cfd, id));
            }
        }
        for (size_t i = 0; i < FPolled.size(); ++i) {
            const short ev = FFds[i + 2].revents;
            const std::shared_ptr<TConnection>& c = FPolled[i];
            if (!ev || c->Gone)
                continue;
            if (ev & POLLOUT)
                FlushOut(*c);
            if (ev & (POLLERR | POLLNVAL)) {
                CloseConnection(c, false);
                continue;
            }
            // One read per connection and look: no connection holds up the
            // others. A peer that hung up is read even while held back, so
            // that what it sent before is still executed.
            if (ev & (POLLIN | POLLHUP | POLLRDHUP))
                ReadConnection(c);
        }
    }
    // A peer that has taken nothing of its answers for too long is let go.
    const auto late = FLastRound - std::chrono::milliseconds(cSendTimeOutMs);
    for (const std::shared_ptr<TConnection>& c : FPolled)
        if (!c->Gone && !c->Out.isEmpty() && c->OutSince <= late)
            CloseConnection(c, true);
    // The sockets of connections let go are closed here, unless still listed.
    FPolled.clear();
}

std::shared_ptr<TLANServer::TConnection> TLANServer::NextInTurn() const
{
    // One message per connection per turn, in the order of the connections;
    // a connection whose earlier answers are still on their way waits.
    auto servable = [](const TConnection& c) { return !c.Unread.empty() && c.Out.isEmpty(); };
    for (auto it = FConns.upper_bound(FTurn); it != FConns.end(); ++it)
        if (servable(*it->second))
            return it->second;
    for (auto it = FConns.begin(); it != FConns.end() && it->first <= FTurn; ++it)
        if (servable(*it->second))
            return it->second;
    return nullptr;
}

bool TLANServer::WaitMessage(TMessage& M, bool KeepRest, uint16_t MaxBytes)
{
    std::unique_lock<std::mutex> l(FConnLock);
    const uint64_t gen = FGeneration;
    const bool unlimited = MaxWaitTime == 0xFFFFFFFFu;
    const auto until = TClock::now() + std::chrono::milliseconds(unlimited ? 0 : MaxWaitTime);
    bool looked = false;
    for (;;) {
        if (FStop || FGeneration != gen)
            return false;
        std::shared_ptr<TConnection> c = NextInTurn();
        if (c && (looked || FPolling || TClock::now() - FLastRound < cLookAgain)) {
            TMessage& front = c->Unread.front();
            if (KeepRest && !front.Overflow && front.Raw.size() > MaxBytes) {
                M.Conn = front.Conn;
                M.Overflow = false;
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
            return true;
        }
        const int left = unlimited ? -1 : MsUntil(until);
        if (!c && looked && left == 0)
            return false;
        if (!FPolling) {
            // This caller looks at the sockets: with a message waiting only
            // for what arrived meanwhile, otherwise until something happens.
            FPolling = true;
            SocketRound(l, c ? 0 : left);
            FPolling = false;
            looked = true;
            FReadEvent.notify_all();
            continue;
        }
        // Another caller looks at the sockets; it tells when it is done.
        if (unlimited)
            FReadEvent.wait(l);
        else if (FReadEvent.wait_until(l, until) == std::cv_status::timeout && !NextInTurn())
            return false;
    }
}

TLANServer::TCallGuard::TCallGuard(TLANServer& AServer) : Server(AServer)
{
    std::lock_guard<std::mutex> l(Server.FConnLock);
    ++Server.FWaiting;
}

TLANServer::TCallGuard::~TCallGuard()
{
    std::lock_guard<std::mutex> l(Server.FConnLock);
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
    AString = ByLines() ? TLineSplitter::JoinLines(m.Raw) : m.Raw;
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

std::shared_ptr<TLANServer::TConnection> TLANServer::AnswerConnection() const
{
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

bool TLANServer::Answer(const char* AData, qsizetype ALen, bool& AHadPeer)
{
    std::lock_guard<std::mutex> l(FConnLock);
    const auto c = AnswerConnection();
    AHadPeer = bool(c);
    if (!c)
        return true; // nobody gets this answer
    if (c->Out.isEmpty()) {
        const ssize_t n = ::send(c->Fd, AData, size_t(ALen), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ALen)
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            CloseConnection(c, false);
            return false;
        }
        const qsizetype sent = n > 0 ? qsizetype(n) : 0;
        c->Out.append(AData + sent, ALen - sent);
        c->OutSince = TClock::now();
        // A reader looking at the sockets watches for room from now on.
        if (FPolling)
            Wake();
        return true;
    }
    if (c->Out.size() + ALen > cMaxUnreadBytes) {
        // Answers pile up unread: the peer is let go.
        CloseConnection(c, true);
        return false;
    }
    c->Out.append(AData, ALen);
    return true;
}

void TLANServer::SendStr(const QByteArray& AString)
{
    const QByteArray term = Terminator();
    bool hadPeer = false, ok;
    if (term.isEmpty()) {
        ok = Answer(AString.constData(), AString.size(), hadPeer);
    } else {
        QByteArray line;
        line.reserve(AString.size() + term.size());
        line.append(AString).append(term);
        ok = Answer(line.constData(), line.size(), hadPeer);
    }
    if (!hadPeer)
        return; // no connection: the line is dropped silently
    ErrorCode = ok ? 0 : ceLAN;
    TCommIFace::SendStr(AString);
}

void TLANServer::SendData(void* Rec, uint16_t& MaxLength)
{
    if (!Rec)
        return;
    bool hadPeer = false;
    const bool ok = Answer(static_cast<const char*>(Rec), MaxLength, hadPeer);
    if (hadPeer)
        ErrorCode = ok ? 0 : ceLAN;
}

} // namespace jx::bus
