/*
 * Checks the replaceable clock and the date arithmetic. The first two tests put a TManualClock
 * behind GetTickCount and Now through a TClockOverride and move time by hand, so that midnight and
 * the 32-bit wrap come without waiting. The others pass fixed dates through encoding, decoding and
 * FormatDateTime, the last under its own format settings.
 */
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace jx::platform;

TEST(Clock, ManualClockReplacesAndIsRestored)
{
    const uint32_t before = GetTickCount();
    {
        TManualClock fake(1000, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 500));
        // Declared after the clock it uses, so it is destroyed first and never leaves a dead clock
        // installed.
        TClockOverride use(fake);
        EXPECT_EQ(GetTickCount(), 1000u);
        fake.Advance(250);
        EXPECT_EQ(GetTickCount(), 1250u);
        fake.Advance(500); // over midnight into March 1st
        int y, m, d;
        DecodeDate(Now(), y, m, d);
        EXPECT_EQ(y, 2024);
        EXPECT_EQ(m, 3);
        EXPECT_EQ(d, 1);
    }
    // The system clock is back: a monotonic counter near where it was.
    EXPECT_LT(uint32_t(GetTickCount() - before), 600000u);
}

TEST(Clock, TickCounterWrapsAt32BitsAndDifferencesStayRight)
{
    // 100 ticks before the wrap: 300 more leave 200 in the 32-bit counter, while unsigned
    // subtraction still gives 300.
    TManualClock fake(0xFFFFFFFFull - 99);
    TClockOverride use(fake);
    const uint32_t start = GetTickCount();
    fake.Advance(300);
    EXPECT_EQ(GetTickCount(), 200u);
    EXPECT_EQ(TicksSince(start), 300u);
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 201);
}

TEST(Clock, EncodeDecodeAgainstKnownSerials)
{
    struct {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {1899, 12, 29, -1}, {2024, 2, 29, 45351},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
    // An invalid date gives 0.0, which is also the serial of 1899-12-30; TryEncodeDate tells the
    // two apart.
    EXPECT_EQ(EncodeDate(2023, 13, 1), 0.0);
    int h, mi, s, ms;
    DecodeTime(EncodeTime(13, 7, 9, 45), h, mi, s, ms);
    EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 13 * 10000000 + 7 * 100000 + 9 * 1000 + 45);
    // Before the epoch the time part counts from the day's start as well.
    DecodeTime(-1.25, h, mi, s, ms);
    // -1.25 is day -1 with a quarter day, thus 6 o'clock; rounding down to day -2 would give 18.
    EXPECT_EQ(h, 6);
}

TEST(Clock, QDateTimeRoundTrip)
{
    const QDateTime q(QDate(2031, 7, 4), QTime(8, 30, 15, 250));
    const TDateTime dt = QDateTimeToDateTime(q);
    EXPECT_EQ(DateTimeToQDateTime(dt), q);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1); // a Sunday
}

TEST(Clock, FormatDateTimeTable)
{
    TFormatSettings fs;
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = "dd/mm/yyyy";
    TFormatSettingsGuard g(fs);
    const TDateTime dt = EncodeDate(2009, 3, 5) + EncodeTime(14, 7, 3, 9);
    // mm means minutes after hh and the month in dd.mm.yy; a slash becomes the DateSeparator,
    // ddddd the ShortDateFormat.
    struct {
        const char* fmt;
        const char* want;
    } cases[] = {
        {"dd.mm.yy", "05.03.09"},
        {"hh:mm:ss", "14:07:03"},
        {"hh:nn:ss.zzz", "14:07:03.009"},
        {"d/m/yyyy", "5.3.2009"},
        {"yyyymmdd_hhnnss", "20090305_140703"},
        {"mmm dddd", "Mar Thursday"},
        {"h:nn am/pm", "2:07 pm"},
        {"'Datum:' ddddd", "Datum: 05.03.2009"},
        {"c", "05.03.2009 14:07:03"},
    };
    for (auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.fmt, dt), c.want) << c.fmt;
    // A time of zero is left out of the text.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2009, 3, 5)), "05.03.2009");
}
