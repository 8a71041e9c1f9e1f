#include "touchui/DocDateTime.h"

#include "platform/FormatSettings.h"
#include "touchui/ControlSet.h"

namespace jx::touchui {

using namespace jx::platform;

QString& DocDateFormat()
{
    static QString F = FormatSettings().ShortDateFormat;
    return F;
}

QString& DocTimeFormat()
{
    static QString F = FormatSettings().LongTimeFormat;
    return F;
}

namespace {
// The document formats in place of the system's, put back on leaving.
TFormatSettings DocSettings()
{
    TFormatSettings S = FormatSettings();
    S.ShortDateFormat = DocDateFormat();
    S.LongTimeFormat = DocTimeFormat();
    S.DateSeparator = FormatSeparator(DocDateFormat());
    S.TimeSeparator = FormatSeparator(DocTimeFormat());
    return S;
}
} // namespace

QString DocDateTimeToStr(TDateTime DT)
{
    TFormatSettingsGuard G(DocSettings());
    return DateTimeToStr(DT);
}

bool DocStrToDateTime(const QString& S, TDateTime& Result)
{
    TFormatSettingsGuard G(DocSettings());
    return TryStrToDateTime(S, Result);
}

} // namespace jx::touchui
