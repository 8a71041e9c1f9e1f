#pragma once
// Figures of the running system for diagnostics.
#include <QString>
#include <cstdint>

namespace jx::platform {

// Available physical memory in bytes ("MemAvailable" of /proc/meminfo, or
// "MemFree" on old kernels); -1 when unknown. MemInfoFile is for tests.
int64_t FreePhysicalMemory(const QString& MemInfoFile = QStringLiteral("/proc/meminfo"));

} // namespace jx::platform
