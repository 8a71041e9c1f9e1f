/*
 * Supplies ticks and local time through a replaceable clock, and converts, formats and parses
 * TDateTime values. The free functions ask Clock(), which gives the installed clock or, without
 * one, the system clock. Decoding goes through Split, so that date and time parts agree when
 * rounding crosses midnight. Formatting runs through FormatInto, which calls itself for formats
 * taken from the settings, and the parsers end in the range checks of TryEncodeDate and
 * TryEncodeTime. Dates before the epoch have a negative day number with the time counted away from
 * zero, a rule that encoding and decoding must share.
 */
#include "platform/Clock.h"

#include "platform/FormatSettings.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <ctime>

namespace jx::platform {

namespace {

const QDate& Epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

TSystemClock& SystemClock()
{
    static TSystemClock c;
    return c;
}

std::atomic<IClock*>& CurrentClock()
{
    // Null stands for the system clock, so nothing has to be installed at start.
    static std::atomic<IClock*> c(nullptr);
    return c;
}

// Milliseconds of the time-of-day part, rounded to the nearest ms.
int64_t TimeMSecs(TDateTime DT)
{
    double frac = std::fabs(DT - std::trunc(DT));
    // Unlike Split this does not carry: a time that rounds up to a full day is held at 86399999,
    // so it still counts as a nonzero time.
    int64_t ms = int64_t(std::llround(frac * MSecsPerDay));
    if (ms >= int64_t(MSecsPerDay))
        ms = int64_t(MSecsPerDay) - 1;
    return ms;
}

// Splits DT into a calendar day and a time of day. Rounding of the time part
// can carry into the next day (23:59:59.9996 -> next day 00:00:00.000).
void Split(TDateTime DT, QDate& Day, int64_t& MSecs)
{
    // The sign belongs to the day only: -1.25 gives whole = -1 and frac = 0.25, which is
    // 1899-12-29 06:00.
    double whole = std::trunc(DT);
    double frac = std::fabs(DT - whole);
    int64_t ms = int64_t(std::llround(frac * MSecsPerDay));
    int64_t days = int64_t(whole);
    if (ms >= int64_t(MSecsPerDay)) {
        ms -= int64_t(MSecsPerDay);
        days += DT < 0 ? -1 : 1;
    }
    Day = Epoch().addDays(days);
    MSecs = ms;
}

} // namespace

// The cast keeps the low 32 bits, which makes the counter wrap after about 49.7 days.
uint32_t TSystemClock::GetTickCount() { return uint32_t(GetTickCount64()); }

uint64_t TSystemClock::GetTickCount64()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

TDateTime TSystemClock::Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

IClock* SetClock(IClock* C)
{
    // The result is null when the system clock was in use. TClockOverride passes it back in its
    // destructor, so nested overrides must end in reverse order.
    IClock* old = CurrentClock().exchange(C);
    return old;
}

IClock& Clock()
{
    // The pointer is loaded once, so a SetClock on another thread cannot change it between the
    // test and the use.
    IClock* c = CurrentClock().load();
    return c ? *c : SystemClock();
}

uint32_t GetTickCount() { return Clock().GetTickCount(); }
uint64_t GetTickCount64() { return Clock().GetTickCount64(); }
TDateTime Now() { return Clock().Now(); }
TDateTime Date() { return std::floor(Now()); }
TDateTime Time()
{
    // Now() is read once; two readings could fall on either side of midnight.
    TDateTime n = Now();
    return n - std::floor(n);
}

bool IsLeapYear(int Year) { return (Year % 4 == 0) && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    return days[Month - 1] + ((Month == 2 && IsLeapYear(Year)) ? 1 : 0);
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result)
{
    // The month is tested before DaysInMonth is asked, and Result stays unchanged on failure.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        return false;
    // 1900-01-01 gives 2 and 2000-01-01 gives 36526.
    Result = double(Epoch().daysTo(QDate(Year, Month, Day)));
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // 12:00 is 43200000 ms, divided by 86400000 that is 0.5. The range checks keep the result
    // below 1.
    Result = (double(Hour) * 3600000.0 + double(Min) * 60000.0 + double(Sec) * 1000.0 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime r = 0;
    // The 0.0 of a failure is also the valid date 1899-12-30; a caller that must tell them apart
    // needs TryEncodeDate.
    return TryEncodeDate(Year, Month, Day, r) ? r : 0.0;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime r = 0;
    return TryEncodeTime(Hour, Min, Sec, MSec, r) ? r : 0.0;
}

void DecodeDate(TDateTime DT, int& Year, int& Month, int& Day)
{
    QDate d;
    int64_t ms = 0;
    Split(DT, d, ms);
    Year = d.year();
    Month = d.month();
    Day = d.day();
}

void DecodeTime(TDateTime DT, int& Hour, int& Min, int& Sec, int& MSec)
{
    QDate d;
    int64_t ms = 0;
    Split(DT, d, ms);
    // For ms = 45296789 the parts come out as 12, 34, 56 and 789.
    Hour = int(ms / 3600000);
    Min = int(ms / 60000 % 60);
    Sec = int(ms / 1000 % 60);
    MSec = int(ms % 1000);
}

int DayOfWeek(TDateTime DT)
{
    QDate d;
    int64_t ms = 0;
    Split(DT, d, ms);
    return d.dayOfWeek() % 7 + 1; // Qt: Monday=1..Sunday=7
}

QDateTime DateTimeToQDateTime(TDateTime DT)
{
    QDate d;
    int64_t ms = 0;
    Split(DT, d, ms);
    // Split leaves ms below one full day, the range that QTime accepts.
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime QDateTimeToDateTime(const QDateTime& DT)
{
    // A value in UTC or another zone is brought to local time first, since a TDateTime carries no
    // zone.
    const QDateTime local = DT.toLocalTime();
    // 1899-12-29 06:00 gives days = -1 and frac = 0.25, so the result is -1.25, which Split takes
    // apart into the same day and time.
    double days = double(Epoch().daysTo(local.date()));
    double frac = double(local.time().msecsSinceStartOfDay()) / MSecsPerDay;
    // Before the epoch the time part counts away from zero, as in Delphi.
    return days < 0 ? days - frac : days + frac;
}

namespace {

QString Pad(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// Appends DT to out by walking through fmt: each branch handles one specifier, moves i past it and
// continues. Specifiers are recognised in either case. depth counts the nested calls made for
// formats from the settings.
void FormatInto(QString& out, const QString& fmt, TDateTime DT, const TFormatSettings& fs, int depth)
{
    // A format from the settings may itself contain "c", "t" or "ddddd" and so lead back to
    // itself; below the second nested level nothing more is written.
    if (depth > 2)
        return;
    int year, month, day, hour, min, sec, msec;
    DecodeDate(DT, year, month, day);
    DecodeTime(DT, hour, min, sec, msec);

    // 12-hour clock when the format holds an am/pm specifier.
    const QString lower = fmt.toLower();
    // This is settled before the loop because the am/pm mark mostly follows the hour it affects. A
    // nested format is judged by its own text alone.
    const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
                        lower.contains(QLatin1String("ampm"));
    // Makes "m" mean minutes after an hour. Separators, literals and am/pm marks leave it set, so
    // "h:mm" works across the colon; the other specifiers clear it.
    bool lastWasHour = false;
    const int n = int(fmt.size());
    int i = 0;
    while (i < n) {
        const QChar c = fmt[i];
        const QChar lc = c.toLower();
        // Length of the run of one letter starting at i; the branches choose the form of output by
        // it.
        auto count = [&](QChar ch) {
            int k = i;
            while (k < n && fmt[k].toLower() == ch)
                ++k;
            return k - i;
        };
        if (c == u'"' || c == u'\'') {
            // The quotes are dropped. Without a closing quote k reaches n and the rest of the
            // format is literal.
            int k = i + 1;
            while (k < n && fmt[k] != c)
                ++k;
            out += fmt.mid(i + 1, k - i - 1);
            i = (k < n) ? k + 1 : n;
            continue;
        }
        if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == u'y') {
            int k = count(u'y');
            // 2024 becomes "24" for one or two letters and "2024" for three or more.
            out += k <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'm') {
            int k = count(u'm');
            // Only "m" and "mm" can be minutes; three or more letters give a month name even after
            // an hour.
            if (lastWasHour && k <= 2)
                out += k == 1 ? QString::number(min) : Pad(min, 2);
            else if (k == 1)
                out += QString::number(month);
            else if (k == 2)
                out += Pad(month, 2);
            else if (k == 3)
                out += fs.ShortMonthNames.value(month - 1);
            else
                out += fs.LongMonthNames.value(month - 1);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'd') {
            int k = count(u'd');
            // DayOfWeek starts at 1 for Sunday, so the name lists are indexed with Sunday at 0.
            const int dow = DayOfWeek(DT) - 1;
            switch (k) {
            case 1: out += QString::number(day); break;
            case 2: out += Pad(day, 2); break;
            case 3: out += fs.ShortDayNames.value(dow); break;
            case 4: out += fs.LongDayNames.value(dow); break;
            case 5: FormatInto(out, fs.ShortDateFormat, DT, fs, depth + 1); break;
            default: FormatInto(out, fs.LongDateFormat, DT, fs, depth + 1); break;
            }
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'h') {
            int k = count(u'h');
            int h = hour;
            if (twelve) {
                // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? QString::number(h) : Pad(h, 2);
            i += k;
            lastWasHour = true;
            continue;
        }
        if (lc == u'n') {
            int k = count(u'n');
            out += k == 1 ? QString::number(min) : Pad(min, 2);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u's') {
            int k = count(u's');
            out += k == 1 ? QString::number(sec) : Pad(sec, 2);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'z') {
            int k = count(u'z');
            // 7 ms gives "7" for a single letter and "007" for any longer run.
            out += k == 1 ? QString::number(msec) : Pad(msec, 3);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u't') {
            int k = count(u't');
            FormatInto(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, DT, fs, depth + 1);
            i += k;
            lastWasHour = false;
            continue;
        }
        if (lc == u'c') {
            FormatInto(out, fs.ShortDateFormat, DT, fs, depth + 1);
            // At exactly midnight the time is left out, and so is the blank before it.
            if (TimeMSecs(DT) != 0) {
                out += u' ';
                FormatInto(out, fs.LongTimeFormat, DT, fs, depth + 1);
            }
            ++i;
            lastWasHour = false;
            continue;
        }
        if (lc == u'a') {
            const QString rest = fmt.mid(i, 5).toLower();
            const bool pm = hour >= 12;
            if (rest == QLatin1String("am/pm")) {
                const QString src = fmt.mid(i, 5);
                // The mark is cut from the format itself, so its case is kept: "AM/PM" gives "PM"
                // and "am/pm" gives "pm". Only "ampm" uses the strings of the settings.
                out += pm ? src.mid(3, 2) : src.mid(0, 2);
                i += 5;
                continue;
            }
            if (rest.startsWith(QLatin1String("a/p"))) {
                out += pm ? fmt[i + 2] : fmt[i];
                i += 3;
                continue;
            }
            if (rest.startsWith(QLatin1String("ampm"))) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
                continue;
            }
        }
        // Reached by characters that are no specifier, also by an "a" that starts none of the
        // three marks; they are copied unchanged.
        out += c;
        ++i;
    }
}

} // namespace

QString FormatDateTime(const QString& Format, TDateTime DT)
{
    // One copy of the settings serves the whole call, nested formats included.
    const TFormatSettings fs = FormatSettings();
    QString out;
    FormatInto(out, Format.isEmpty() ? QStringLiteral("c") : Format, DT, fs, 0);
    return out;
}

QString DateToStr(TDateTime DT) { return FormatDateTime(FormatSettings().ShortDateFormat, DT); }
QString TimeToStr(TDateTime DT) { return FormatDateTime(FormatSettings().LongTimeFormat, DT); }
QString DateTimeToStr(TDateTime DT) { return FormatDateTime(QStringLiteral("c"), DT); }

namespace {

bool ParseNumbers(const QString& Text, QChar Sep, QList<int>& Parts, int MaxParts)
{
    // TryStrToDate passes the same list for its second attempt, so numbers left by a first one
    // must go.
    Parts.clear();
    const QStringList f = Text.split(Sep);
    if (f.size() > MaxParts)
        return false;
    for (const QString& p : f) {
        // At most four digits per field, so toInt cannot overflow. An empty text splits into one
        // empty field and fails here too.
        if (p.isEmpty() || p.size() > 4)
            return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        Parts.append(p.toInt());
    }
    return true;
}

int ExpandYear(int Year, int Digits)
{
    // The number of digits typed decides, not the value: "05" becomes 2005, while "0005" stays
    // year 5. Two-digit 49 gives 2049 and 50 gives 1950.
    if (Digits > 2)
        return Year;
    return Year < 50 ? 2000 + Year : 1900 + Year;
}

} // namespace

bool TryStrToDate(const QString& Text, TDateTime& Result)
{
    const QString t = Text.trimmed();
    const TFormatSettings fs = FormatSettings();
    // A text of ISO form is settled by that attempt alone: "2024-02-30" is refused and not read
    // again in the order of the settings.
    QList<int> p;
    // ISO form first: 4-digit year, "-".
    if (t.size() >= 8 && t.count(u'-') == 2 && ParseNumbers(t, u'-', p, 3) && p.size() == 3 &&
        t.indexOf(u'-') == 4)
        return TryEncodeDate(p[0], p[1], p[2], Result);
    if (!ParseNumbers(t, fs.DateSeparator, p, 3) || p.size() != 3)
        return false;
    // Order of day, month and year as in the short date format.
    const QString f = fs.ShortDateFormat.toLower();
    const int di = int(f.indexOf(u'd')), mi = int(f.indexOf(u'm')), yi = int(f.indexOf(u'y'));
    int order[3] = {0, 1, 2}; // positions of d, m, y
    // Each place is the number of letters that come earlier in the format. For "mm/dd/yyyy" the
    // order is d = 1, m = 0, y = 2, so "03/04/2024" is the 4th of March. If a letter is missing,
    // day, month, year stands.
    if (di >= 0 && mi >= 0 && yi >= 0) {
        order[0] = (di > mi) + (di > yi);
        order[1] = (mi > di) + (mi > yi);
        order[2] = (yi > di) + (yi > mi);
    }
    // The fields are split once more because ParseNumbers returns only values, and ExpandYear
    // needs the digits as typed.
    const QStringList fields = t.split(fs.DateSeparator);
    const int year = ExpandYear(p[order[2]], int(fields[order[2]].size()));
    return TryEncodeDate(year, p[order[1]], p[order[0]], Result);
}

bool TryStrToTime(const QString& Text, TDateTime& Result)
{
    QString t = Text.trimmed();
    const TFormatSettings fs = FormatSettings();
    // -1 means no mark was found and the hour is read on the 24-hour clock; 0 is AM and 1 is PM.
    int pm = -1;
    const QString upper = t.toUpper();
    if (upper.endsWith(QLatin1String("AM")) || upper.endsWith(fs.TimeAMString.toUpper())) {
        pm = 0;
        t = t.left(t.size() - (upper.endsWith(QLatin1String("AM")) ? 2 : fs.TimeAMString.size())).trimmed();
    } else if (upper.endsWith(QLatin1String("PM")) || upper.endsWith(fs.TimePMString.toUpper())) {
        pm = 1;
        t = t.left(t.size() - (upper.endsWith(QLatin1String("PM")) ? 2 : fs.TimePMString.size())).trimmed();
    }
    int msec = 0;
    const int dot = int(t.indexOf(u'.'));
    if (dot >= 0) {
        const QString z = t.mid(dot + 1);
        if (z.isEmpty() || z.size() > 3)
            return false;
        for (QChar c : z)
            if (c < u'0' || c > u'9')
                return false;
        // The digits are a decimal fraction, so they are filled up on the right: ".5" is 500 ms
        // and ".05" is 50 ms.
        msec = z.leftJustified(3, u'0').toInt();
        t = t.left(dot);
    }
    QList<int> p;
    // A colon is accepted whenever the separator of the settings does not occur in the text.
    const QChar sep = t.contains(fs.TimeSeparator) ? fs.TimeSeparator : QChar(u':');
    if (!ParseNumbers(t, sep, p, 3) || p.size() < 2)
        return false;
    int h = p[0];
    if (pm >= 0) {
        if (h < 1 || h > 12)
            return false;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = h % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(h, p[1], p.size() > 2 ? p[2] : 0, msec, Result);
}

bool TryStrToDateTime(const QString& Text, TDateTime& Result)
{
    const QString t = Text.trimmed();
    int split = int(t.indexOf(u' '));
    // Position 10 is where a full ISO date ends, as in "2024-01-05T10:30". A blank, if there is
    // one, takes precedence.
    if (split < 0 && t.size() > 10 && t[10] == u'T')
        split = 10;
    // Parsing goes into local variables, so Result changes only on success.
    TDateTime d = 0, tm = 0;
    if (split < 0) {
        if (TryStrToDate(t, d)) {
            Result = d;
            return true;
        }
        if (TryStrToTime(t, tm)) {
            Result = tm;
            return true;
        }
        return false;
    }
    if (!TryStrToDate(t.left(split), d) || !TryStrToTime(t.mid(split + 1), tm))
        return false;
    // Before the epoch the time is subtracted, as in QDateTimeToDateTime: day -1 with 06:00 gives
    // -1.25.
    Result = d < 0 ? d - tm : d + tm;
    return true;
}

} // namespace jx::platform
