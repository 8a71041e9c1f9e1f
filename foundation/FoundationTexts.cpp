#include "foundation/FoundationTexts.h"

#include <array>
#include <mutex>

namespace jx::foundation {

namespace {

std::array<QString, ftCount> Defaults()
{
    return {QStringLiteral("Cannot open Log file: %s.\r\n"),
            QStringLiteral("There is another process \"%s\" running\r\nDo you want to kill it?"),
            QStringLiteral("Cannot terminate process \"%s\".")};
}

std::mutex& TextMutex()
{
    static std::mutex M;
    return M;
}

std::array<QString, ftCount>& Texts()
{
    static std::array<QString, ftCount> T = Defaults();
    return T;
}

} // namespace

QString FoundationText(TFoundationText Id)
{
    if (Id < 0 || Id >= ftCount)
        return {};
    std::lock_guard<std::mutex> L(TextMutex());
    return Texts()[Id];
}

void SetFoundationText(TFoundationText Id, const QString& Text)
{
    if (Id < 0 || Id >= ftCount)
        return;
    std::lock_guard<std::mutex> L(TextMutex());
    Texts()[Id] = Text;
}

void ResetFoundationTexts()
{
    std::lock_guard<std::mutex> L(TextMutex());
    Texts() = Defaults();
}

} // namespace jx::foundation
