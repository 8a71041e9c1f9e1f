#pragma once
// Clock services: a wrapping 32-bit millisecond tick counter, the local time
// as TDateTime (days since 1899-12-30, time of day as fraction) and the
// date/time helpers of the Delphi run-time. The clock can be replaced (the
// tests install a manual one).
#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace jx::platform {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr int SecsPerDay = 86400;

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, wrapping after 2^32 ms.
    virtual uint32_t GetTickCount() = 0;
    // Monotonic milliseconds that do not wrap.
    virtual uint64_t GetTickCount64() = 0;
    // Local date and time.
    virtual TDateTime Now() = 0;
};

// The system clock (monotonic ticks, local wall time).
class TSystemClock : public IClock {
public:
    uint32_t GetTickCount() override;
    uint64_t GetTickCount64() override;
    TDateTime Now() override;
};

// Installs a clock (nullptr restores the system clock); returns the old one.
// The caller keeps ownership and must keep it alive while installed.
IClock* SetClock(IClock* Clock);
IClock& Clock();

// Installs a clock for the lifetime of the object.
class TClockOverride {
public:
    explicit TClockOverride(IClock& C) : FOld(SetClock(&C)) {}
    ~TClockOverride() { SetClock(FOld); }
    TClockOverride(const TClockOverride&) = delete;
    TClockOverride& operator=(const TClockOverride&) = delete;

private:
    IClock* FOld;
};

uint32_t GetTickCount();
uint64_t GetTickCount64();
// Milliseconds from Start to the current tick, correct across the wrap.
inline uint32_t TicksSince(uint32_t Start) { return GetTickCount() - Start; }
TDateTime Now();
TDateTime Date(); // today, time part 0
TDateTime Time(); // time of day only

// Encode/decode. The Try* forms return false for out-of-range parts; the
// plain forms return 0 then (no exception).
bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime DT, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DT, int& Hour, int& Min, int& Sec, int& MSec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime DT);

QDateTime DateTimeToQDateTime(TDateTime DT);
TDateTime QDateTimeToDateTime(const QDateTime& DT);

// Delphi FormatDateTime: d dd ddd dddd ddddd dddddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, am/pm a/p ampm, c, t tt, "/" and ":" as the
// separators of the format settings, '...' and "..." literals. "m" after "h"
// means minutes.
QString FormatDateTime(const QString& Format, TDateTime DT);
QString DateToStr(TDateTime DT);     // ShortDateFormat
QString TimeToStr(TDateTime DT);     // LongTimeFormat
QString DateTimeToStr(TDateTime DT); // date, and time unless it is midnight

// Parsing: a date in the order of ShortDateFormat with the DateSeparator
// (two-digit years are 19xx/20xx around 50) or ISO "yyyy-mm-dd"; a time
// "h:n[:s[.z]]" with an optional AM/PM; a date and a time separated by a
// blank (or "T"). False for anything else.
bool TryStrToDate(const QString& Text, TDateTime& Result);
bool TryStrToTime(const QString& Text, TDateTime& Result);
bool TryStrToDateTime(const QString& Text, TDateTime& Result);

} // namespace jx::platform
