#pragma once
// Trace output and millisecond ticks used by the signal library.
// Stand-in until the platform layer's debug output and clock are merged.
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace jx::signal {

using TExtended = long double;

inline void SignalTrace(const QString& AText)
{
    std::fprintf(stderr, "%s\n", AText.toLocal8Bit().constData());
}

inline uint32_t SignalTickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace jx::signal
