#include "bus/SocketTools.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace jx::bus {

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool SendAllBytes(int Fd, const char* Data, size_t Len, int TimeOutMs)
{
    size_t done = 0;
    while (done < Len) {
        const ssize_t n = ::send(Fd, Data + done, Len - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{Fd, POLLOUT, 0};
            if (::poll(&p, 1, TimeOutMs) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace jx::bus
