#pragma once
// Trace output and millisecond ticks of the signal library (debugger output and system tick).
#include <QString>
#include <cstdint>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "signal/SignalTypes.h"

namespace jx::signal {

inline void SignalTrace(const QString& AText)
{
    jx::platform::OutputDebugString(AText);
}

inline uint32_t SignalTickCount()
{
    return jx::platform::GetTickCount();
}

} // namespace jx::signal
