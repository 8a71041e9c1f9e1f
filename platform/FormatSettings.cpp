/*
 * Holds the process-wide settings behind a mutex and keeps both number separators in one atomic
 * word beside them. SetFormatSettings writes the two under the mutex, while NumberSeparators loads
 * just the word and takes no lock.
 */
#include "platform/FormatSettings.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace jx::platform {

namespace {
std::mutex& SettingsMutex()
{
    static std::mutex m;
    return m;
}
TFormatSettings& SettingsRef()
{
    static TFormatSettings s;
    return s;
}
// The two separators, which every number text asks for, readable without the lock.
uint32_t Packed(const TFormatSettings& s)
{
    // Decimal sits in the low half and thousand in the high half: "." (0x2E) and "," (0x2C) pack
    // to 0x002C002E, so one load yields a matching pair.
    return uint32_t(s.DecimalSeparator.unicode()) | uint32_t(s.ThousandSeparator.unicode()) << 16;
}
std::atomic<uint32_t>& Separators()
{
    static std::atomic<uint32_t> a{Packed(TFormatSettings())};
    return a;
}
} // namespace

TFormatSettings FormatSettings()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return SettingsRef();
}

TNumberSeparators NumberSeparators()
{
    const uint32_t v = Separators().load(std::memory_order_acquire);
    return {QChar(char16_t(v & 0xFFFFu)), QChar(char16_t(v >> 16))};
}

void SetFormatSettings(const TFormatSettings& Settings)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    SettingsRef() = Settings;
    Separators().store(Packed(Settings), std::memory_order_release);
}

} // namespace jx::platform
