#include "bus/LANDevice.h"

#include "bus/NetWorkTools.h"
#include "bus/SocketTools.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace jx::bus {

namespace {

// One receive at a time across all clients; a second caller is refused.
std::atomic<bool> gReceiveRunning{false};

} // namespace

bool TLANDevice::ReceiveRunning()
{
    return gReceiveRunning.load();
}

TLANDevice::TLANDevice(QObject* AOwner) : TCommIFace(AOwner) { Error(0); }

TLANDevice::~TLANDevice()
{
    BeginDestroy();
    CloseSocket();
}

void TLANDevice::CloseSocket()
{
    FRx.clear();
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
}

void TLANDevice::Open(bool WithPing)
{
    if (ErrorCode != 0 || FIsOpen)
        return;
    if (WithPing && !PingHost(FAddress, 200)) {
        Error(ceLAN);
        return;
    }
    CloseSocket();
    // Resolve the peer: the dotted address, else the host name.
    const QByteArray target = !FAddress.isEmpty() ? FAddress : FHost;
    uint8_t addr[4] = {0, 0, 0, 0};
    GetIPFromHostName(target, addr);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(FPort));
    std::memcpy(&sa.sin_addr, addr, 4);
    const bool zeroAddr = addr[0] == 0 && addr[1] == 0 && addr[2] == 0 && addr[3] == 0;
    int fd = zeroAddr || FPort == 0 || FPort > 65535 ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0;
    if (ok) {
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            r = ::poll(&p, 1, int(ConnectTimeOut));
            int err = 0;
            socklen_t len = sizeof err;
            if (r == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                r = 0;
            else
                r = -1;
        }
        ok = r == 0;
    }
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        Error(ceLAN);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FSocket = fd;
    TCommIFace::Open();
    Error(0);
}

void TLANDevice::Close()
{
    Input = nullptr;
    Output = nullptr;
    CloseSocket();
    TCommIFace::Close();
}

int TLANDevice::ReadSome(char* Buf, int Max, int Ms)
{
    if (FSocket < 0)
        return -1;
    for (;;) {
        ssize_t n = ::recv(FSocket, Buf, size_t(Max), MSG_DONTWAIT);
        if (n > 0)
            return int(n);
        if (n == 0)
            return -1; // peer closed the connection
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (Ms <= 0)
            return 0;
        pollfd p{FSocket, POLLIN, 0};
        int r = ::poll(&p, 1, Ms);
        if (r == 0)
            return 0;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        Ms = 0; // data (or an error) is there now: read it without waiting again
    }
}

void TLANDevice::SendStr(const QByteArray& AString)
{
    if (ErrorCode == 0) {
        const QByteArray line = AString + TerminatorOf(FEOS);
        if (Connected() && SendAllBytes(FSocket, line.constData(), size_t(line.size())))
            Error(0);
        else
            Error(ceLAN);
    }
    TCommIFace::SendStr(AString);
}

void TLANDevice::ReceiveStr(QByteArray& AString)
{
    bool expected = false;
    if (!gReceiveRunning.compare_exchange_strong(expected, true)) {
        ErrorCode = ceNoData;
        return;
    }
    if (ErrorCode != 0) {
        AString.clear();
    } else if (!Connected()) {
        Error(ceLAN);
    } else {
        const QByteArray term = TerminatorOf(FEOS);
        AString.clear();
        int64_t t = SteadyMs();
        TLineState state = lsOpen;
        if (!FRx.isEmpty()) {
            const QByteArray kept = std::exchange(FRx, QByteArray());
            state = AddToLine(AString, kept.constData(), kept.size(), term, FRx);
        }
        bool dead = false;
        std::vector<char> buf(4096);
        while (state == lsOpen) {
            const int64_t left = t + FTimeOut - SteadyMs();
            if (left < 0)
                break;
            const int n = ReadSome(buf.data(), int(buf.size()), int(left) + 1);
            if (n < 0) {
                dead = true;
                break;
            }
            if (n == 0)
                continue;
            t = SteadyMs();
            state = AddToLine(AString, buf.data(), n, term, FRx);
        }
        if (dead) {
            CloseSocket();
            Error(ceLAN);
        } else {
            Error(LineError(state));
        }
    }
    TCommIFace::ReceiveStr(AString);
    gReceiveRunning.store(false);
}

void TLANDevice::ReceiveData(void* Rec, uint16_t& MaxLength)
{
    if (ErrorCode != 0) {
        MaxLength = 0;
        return;
    }
    if (!Connected()) {
        Error(ceLAN);
        MaxLength = 0;
        return;
    }
    auto* out = static_cast<uint8_t*>(Rec);
    const uint32_t max = Rec ? MaxLength : 0;
    uint32_t count = 0;
    // What an earlier receive read beyond its end comes first.
    if (max > 0 && !FRx.isEmpty()) {
        count = std::min<uint32_t>(max, uint32_t(FRx.size()));
        std::memcpy(out, FRx.constData(), count);
        FRx.remove(0, qsizetype(count));
    }
    bool done = count >= max;
    bool dead = false;
    int64_t t = SteadyMs();
    std::vector<char> scratch(100000);
    while (!done) {
        const int64_t left = t + FTimeOut - SteadyMs();
        if (left < 0)
            break;
        const int n = ReadSome(scratch.data(), int(scratch.size()), int(left) + 1);
        if (n < 0) {
            dead = true;
            break;
        }
        if (n == 0)
            continue;
        const uint32_t take = std::min<uint32_t>(uint32_t(n), max - count);
        std::memcpy(out + count, scratch.data(), take);
        if (take < uint32_t(n))
            FRx.append(scratch.data() + take, qsizetype(n - int(take)));
        count += take;
        t = SteadyMs();
        done = count >= max;
    }
    if (dead) {
        CloseSocket();
        Error(ceLAN);
    } else {
        Error(done ? 0 : ceTimeOut);
    }
    MaxLength = uint16_t(count);
}

bool TLANDevice::ClearBuff()
{
    FRx.clear();
    if (Connected()) {
        char buf[101];
        int n;
        while ((n = ReadSome(buf, int(sizeof buf), 0)) > 0) {
        }
        if (n < 0) {
            CloseSocket();
            Error(ceLAN);
            return true;
        }
    }
    Error(0);
    return true;
}

bool TLANDevice::Present() { return Connected(); }

void TLANDevice::ReadCh(char& Ch)
{
    if (!FRx.isEmpty()) {
        Ch = FRx.front();
        FRx.remove(0, 1);
        Error(0);
        return;
    }
    const int n = ReadSome(&Ch, 1, FTimeOut);
    if (n < 0) {
        CloseSocket();
        Error(ceLAN);
    } else {
        Error(n == 1 ? 0 : ceTimeOut);
    }
}

void TLANDevice::WriteCh(char Ch)
{
    if (Connected() && SendAllBytes(FSocket, &Ch, 1))
        Error(0);
    else
        Error(ceLAN);
}

} // namespace jx::bus
