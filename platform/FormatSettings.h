#pragma once
// Process-wide number and date format settings used by the Delphi-compatible
// formatting routines (DelphiFormat.h, Clock.h). The defaults give stable,
// locale-independent texts: "." as decimal separator.
#include <QChar>
#include <QString>
#include <QStringList>

namespace jx::platform {

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList LongMonthNames = {"January", "February", "March", "April", "May", "June", "July",
                                  "August", "September", "October", "November", "December"};
    // Index 0 = Sunday, as in Delphi's DayOfWeek - 1.
    QStringList ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
};

// A copy of the current settings (thread-safe).
TFormatSettings FormatSettings();
// The current decimal and thousand separators alone (thread-safe, no copy of the rest).
struct TNumberSeparators {
    QChar Decimal, Thousand;
};
TNumberSeparators NumberSeparators();
// Replaces the settings (thread-safe). Meant for start-up and for tests.
void SetFormatSettings(const TFormatSettings& Settings);

// Replaces the settings for the lifetime of the object (tests).
class TFormatSettingsGuard {
public:
    explicit TFormatSettingsGuard(const TFormatSettings& S) : FOld(FormatSettings()) { SetFormatSettings(S); }
    ~TFormatSettingsGuard() { SetFormatSettings(FOld); }
    TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
    TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

private:
    TFormatSettings FOld;
};

} // namespace jx::platform
