#pragma once
// Small helpers shared by the socket and serial transports.
#include <cstddef>
#include <cstdint>

namespace jx::bus {

// Milliseconds of the monotonic clock (time-outs of blocking reads; not the
// injectable program clock, so a test clock never stalls a real socket).
int64_t SteadyMs();

// Sends all Len bytes on a socket (no SIGPIPE), waiting up to TimeOutMs for
// room whenever the socket is full. False on any failure.
bool SendAllBytes(int Fd, const char* Data, size_t Len, int TimeOutMs = 5000);

} // namespace jx::bus
