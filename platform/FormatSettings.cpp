#include "platform/FormatSettings.h"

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
} // namespace

TFormatSettings FormatSettings()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return SettingsRef();
}

TNumberSeparators NumberSeparators()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    const TFormatSettings& s = SettingsRef();
    return {s.DecimalSeparator, s.ThousandSeparator};
}

void SetFormatSettings(const TFormatSettings& Settings)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    SettingsRef() = Settings;
}

} // namespace jx::platform
