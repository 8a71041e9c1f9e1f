/*
 * Pins the conversions between numbers and text, mostly by tables of input and expected output.
 * Digits are tested at the bottom, ExactDigits18 against the C library and FloatToDecimal against
 * its exact variant, and again in the finished texts of FloatToStr, FloatToStrF, Format and
 * FormatFloat. Tests that change the shared separators hold a TFormatSettingsGuard for their
 * scope; the others expect a decimal point and a thousands comma. Random inputs have fixed seeds,
 * so a failure repeats.
 */
#include "platform/DelphiFormat.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <bit>
#include <random>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace jx::platform;

TEST(DelphiFormat, FloatToStrKnownOutputs)
{
    // FloatToStr keeps 15 significant digits, so 2.0 / 3.0 ends in 7. Plain notation covers 0.0001
    // up to 999999999999999; 1e-5 and 1e15 already take the exponent form.
    struct {
        long double v;
        const char* want;
    } cases[] = {
        {0.1, "0.1"},
        {1e-5, "1E-5"},
        {0.0001, "0.0001"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1.5e20, "1.5E20"},
        {0, "0"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1.0 / 3.0, "0.333333333333333"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {-1.25e-7, "-1.25E-7"},
        {0.000123, "0.000123"},
        {2.0 / 3.0, "0.666666666666667"},
    };
    for (auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v), c.want) << double(c.v);
    EXPECT_EQ(FloatToStr(NAN), "NAN");
    EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
}

// The stack writer gives FloatToStr's bytes: rounding carries, the switch to
// the exponent form, signs, zero, the specials, and separators that are not
// ASCII; a short buffer cuts the text.
TEST(DelphiFormat, FloatToStrUtf8MatchesFloatToStr)
{
    // Some of these carry through all their nines at 15 digits: 9999999999999995 becomes 1E16 and
    // 0.99999999999999999 becomes 1.
    const long double values[] = {0.0L, -0.0L, 0.1L, 1e-5L, 0.0001L, 0.00099999999999999995L, 123456789012345678.0L,
                                  1.5e20L, -2.5L, 100, 1.0L / 3.0L, 2.0 / 3.0, 999999999999999.0L, 9999999999999995.0L,
                                  1e15L, -1.25e-7L, 0.000123L, 1e300L, 4.9e-324L, 1.7976931348623157e308L,
                                  12.5e-9L, 0.99999999999999999L, 1234.5L, NAN, INFINITY, -INFINITY};
    auto check = [&](const char* ASetting) {
        for (long double v : values) {
            char buf[64];
            const int n = FloatToStrUtf8(v, buf, sizeof buf);
            const QByteArray want = FloatToStr(v).toUtf8();
            EXPECT_EQ(QByteArray(buf), want) << ASetting << ": " << double(v);
            // The return value counts bytes without the terminator; U+066B takes two bytes in
            // UTF-8, so a count of characters would be one short.
            EXPECT_EQ(n, want.size()) << ASetting << ": " << double(v);
        }
    };
    check("point");
    TFormatSettings fs = FormatSettings();
    for (QChar sep : {QChar(','), QChar(0x066B)}) {
        fs.DecimalSeparator = sep;
        TFormatSettingsGuard g(fs);
        check(sep == ',' ? "comma" : "arabic separator");
    }
    // Room for three characters and the terminator; the result is the length written, not the
    // length needed.
    char small[4];
    EXPECT_EQ(FloatToStrUtf8(-1.25e-7L, small, sizeof small), 3);
    EXPECT_STREQ(small, "-1.");
}

// The shortest text of a value stands in for its 18 exact digits only where
// both round to the same digits: every precision, values of every magnitude,
// decimal values and SI products (a prefix factor applied), values near a
// rounding half and next to powers of ten.
TEST(DelphiFormat, FloatToDecimalGivesTheExactDigitsRounding)
{
    std::vector<long double> Values = {0.1L, 0.3L, 9.5L, 0.95L, 999999999999999.5L, 1e15L, 1e22L, 1e23L,
                                       2.2250738585072014e-308L, 4.9e-324L, 1.7976931348623157e308L, 1.0L / 3.0L,
                                       0.15L, 0.25L, 2.675L, 1.0000000000000002L, 0.99999999999999989L};
    std::mt19937_64 Rng(7);
    for (int i = 0; i < 40000; ++i) {
        // Random 64 bits taken as a double can have any magnitude, but can also be NaN or
        // infinity, which the loop below skips.
        Values.push_back(std::bit_cast<double>(Rng()));
        const double Mantissa = double(Rng() % 100000000) / std::pow(10.0, double(Rng() % 9));
        static const double Prefix[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1, 1e3, 1e6, 1e9};
        Values.push_back(Mantissa * Prefix[Rng() % 9]);
        const double Ten = std::pow(10.0, double(int(Rng() % 40) - 20));
        Values.push_back(std::nextafter(Ten, Rng() % 2 ? 0.0 : 1e300));
        // Halves at the 15th digit and next to them.
        const double Half = (double(Rng() % 100000000000000ULL) + 0.5) * std::pow(10.0, double(int(Rng() % 30) - 30));
        // With 14 digits before the .5, as in 12345678901234.5, precision 14 has to decide a half;
        // scaling by a power of ten may move the value slightly off it.
        Values.push_back(Half);
        Values.push_back(std::nextafter(Half, 0.0));
    }
    for (long double V : Values) {
        if (!std::isfinite(V))
            continue;
        // Above 15 digits the shortest text and the exact digits can part: the double 0.1 at 18
        // digits is 0.100000000000000006.
        for (int P : {15, 1, 2, 7, 12, 14, 16, 18}) {
            const TFloatRec A = FloatToDecimal(V, P), B = FloatToDecimalExact(V, P);
            ASSERT_TRUE(A.Digits == B.Digits && A.Exponent == B.Exponent && A.Negative == B.Negative)
                << double(V) << " at " << P << ": " << A.Digits.constData() << "E" << A.Exponent << " against "
                << B.Digits.constData() << "E" << B.Exponent;
        }
    }
}

TEST(DelphiFormat, FloatToStrFTable)
{
    // prec counts significant digits; digits means decimals for ffFixed and ffNumber, but the
    // least number of exponent digits for ffExponent. When the integer part needs more than prec
    // digits the exponent form takes over: 12345.678 at 4 gives 1.235E4. A value that rounds to
    // zero, like -0.001, loses its sign.
    struct {
        long double v;
        TFloatFormat f;
        int prec, digits;
        const char* want;
    } cases[] = {
        {3.14159, ffFixed, 15, 2, "3.14"},
        {2.5, ffFixed, 15, 0, "3"}, // half away from zero, unlike Round
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {1.5, ffExponent, 15, 0, "1.50000000000000E+0"},
        {1.5, ffExponent, 4, 3, "1.500E+000"},
        {-0.00012345, ffExponent, 3, 2, "-1.23E-04"},
        {12345.678, ffGeneral, 4, 0, "1.235E4"},
        {12345.678, ffGeneral, 6, 0, "12345.7"},
        {1e16, ffFixed, 15, 2, "1E16"},
    };
    for (auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.prec, c.digits), c.want) << double(c.v) << " " << int(c.f);
}

TEST(DelphiFormat, FormatTable)
{
    // A star takes its number from the arguments ahead of the value: 8 and 1 make 2.25 into 2.3
    // padded to eight columns. An index also moves the position, so after %0:s a plain %s takes
    // argument 1. Precision means least digits for %d and %x, longest text for %s and significant
    // digits for %e.
    struct {
        const char* fmt;
        TFormatArgs args;
        const char* want;
    } cases[] = {
        {"%8.3f", {3.14159}, "   3.142"},
        {"%-5d|", {42}, "42   |"},
        {"%g", {0.5}, "0.5"},
        {"%d", {-17}, "-17"},
        {"%.5d", {-42}, "-00042"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%s=%s", {QString("a"), QString("b")}, "a=b"},
        {"%s", {QByteArray("\x80 5")}, "\u20AC 5"},
        {"%.2s", {QString("abc")}, "ab"},
        {"[%5s][%-5s]", {QString("ab"), QString("cd")}, "[   ab][cd   ]"},
        {"%1:s %0:s %s", {QString("x"), QString("y")}, "y x y"},
        {"%*d", {4, 7}, "   7"},
        {"%-*.*f|", {8, 1, 2.25}, "2.3     |"},
        {"%e", {1.5}, "1.50000000000000E+000"},
        {"%.3e", {-12345.0}, "-1.23E+004"},
        {"%f", {2.0}, "2.00"},
        {"%n", {1234.5}, "1,234.50"},
        {"%g", {1e-5}, "1E-005"},
        {"100%%", {}, "100%"},
        {"%-30s\tMemavail: %d", {QString("Start"), 1024}, "Start                         \tMemavail: 1024"},
        {"%2d:%2d:%2d:%4d \t", {9, 5, 3, 12}, " 9: 5: 3:  12 \t"},
    };
    for (auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(Format(c.fmt, c.args, &ok), c.want) << c.fmt;
        EXPECT_TRUE(ok) << c.fmt;
    }
}

TEST(DelphiFormat, MismatchIsReportedNotThrown)
{
    // Arguments are not converted to fit: %f refuses the integer 3 and %s the integer 7. The
    // failing specifier stays in the text as written, after whatever was already formatted.
    struct {
        const char* fmt;
        TFormatArgs args;
        const char* partial;
    } cases[] = {
        {"Value %d V", {1.5}, "Value %d V"},
        {"%s and %s", {QString("one")}, "one and %s"},
        {"%f", {3}, "%f"},
        {"%s", {7}, "%s"},
        {"%d %", {1}, "1 %"},
        {"%y", {1}, "%y"},
        {"%p", {1}, "%p"},
    };
    for (auto& c : cases) {
        bool ok = true;
        EXPECT_EQ(Format(c.fmt, c.args, &ok), c.partial) << c.fmt;
        EXPECT_FALSE(ok) << c.fmt;
    }
    QString r;
    EXPECT_TRUE(TryFormat("%s", {QString("x")}, r));
    EXPECT_FALSE(TryFormat("%s %s", {QString("x")}, r));
}

TEST(DelphiFormat, DecimalSeparatorComesFromSettings)
{
    TFormatSettings fs;
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    TFormatSettingsGuard g(fs);
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(Format("%.1f", {2.25}), "2,3");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("3,25", v));
    EXPECT_DOUBLE_EQ(v, 3.25);
    // The point is the thousand separator here and is refused, not skipped; skipping it would read
    // 325.
    EXPECT_FALSE(TryStrToFloat("3.25", v));
}

TEST(DelphiFormat, FormatFloatPatterns)
{
    // Sections split by semicolons serve positive, negative and zero values; the negative one gets
    // the value without its sign, so -2.25 shows as (2.3). A # leaves out a zero that 0 would
    // write.
    struct {
        const char* pattern;
        long double v;
        const char* want;
    } cases[] = {
        {"0.000", 3.14159, "3.142"},
        {"0.000", -0.5, "-0.500"},
        {"#.##", 0.3, ".3"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"000", 7, "007"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"0.00 'kV'", 12.3456, "12.35 kV"},
        {"0.0;(0.0);'zero'", -2.25, "(2.3)"},
        {"0.0;(0.0);'zero'", 0, "zero"},
        {"0", 2.5, "3"},
        {"", 0.25, "0.25"},
    };
    for (auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.v), c.want) << c.pattern << " " << double(c.v);
}

TEST(DelphiFormat, StrToFloatAcceptsDelphiSyntaxOnly)
{
    // Blanks around the number and a missing digit on one side of the point are accepted; a lone
    // point, an empty exponent and values beyond double's range such as 1e999 are not.
    struct {
        const char* text;
        bool ok;
        double v;
    } cases[] = {
        {"1.5", true, 1.5},   {" -2.5e3 ", true, -2500}, {"+.5", true, 0.5},   {"7.", true, 7},
        {"1E-5", true, 1e-5}, {"", false, 0},           {"1,5", false, 0},   {"1e", false, 0},
        {"inf", false, 0},    {"nan", false, 0},        {"0x10", false, 0},  {"1.5V", false, 0},
        {"1e999", false, 0},  {".", false, 0},
    };
    for (auto& c : cases) {
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
    }
    bool ok = true;
    EXPECT_EQ(StrToFloat("x", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToFloatDef("x", 9.5), 9.5);
}

TEST(DelphiFormat, IntegerConversions)
{
    // Unlike in TryStrToFloat, a trailing blank is refused. 9223372036854775808 fits only with a
    // minus sign, so the limit depends on the sign.
    struct {
        const char* text;
        bool ok;
        int64_t v;
    } cases[] = {{"42", true, 42},     {" -7", true, -7},     {"$1F", true, 31},
                 {"0x1F", true, 31},   {"0x", false, 0},      {"12 ", false, 0},
                 {"", false, 0},       {"9223372036854775807", true, INT64_MAX},
                 {"9223372036854775808", false, 0}, {"-9223372036854775808", true, INT64_MIN}};
    for (auto& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.v) << c.text;
    }
    int i = 0;
    // 2 to the power 32 would turn into 0 if simply cut to 32 bits, so it has to be refused.
    EXPECT_FALSE(TryStrToInt("4294967296", i));
    EXPECT_EQ(StrToIntDef("zz", 5), 5);
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
}

TEST(DelphiFormat, BankersRoundingAndTrunc)
{
    // Round sends an exact half to the even neighbour, 2.5 to 2 and 3.5 to 4, whereas the text
    // functions go away from zero and print 2.5 as 3.
    struct {
        long double v;
        int64_t want;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}};
    for (auto& c : cases)
        EXPECT_EQ(Round(c.v), c.want) << double(c.v);
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.7), 2);
    // Too large values stop at the largest int64_t and NaN gives 0, where a plain C++ cast would
    // be undefined.
    EXPECT_EQ(Round(1e30), INT64_MAX);
    EXPECT_EQ(Round(NAN), 0);
}

// The 18 digits every float text starts from: the same as the C library's
// long double conversion gives, for doubles (ties between two 18-digit
// neighbours included) and for values a double cannot hold.
TEST(DelphiFormat, ExactDigitsAgreeWithTheCLibrary)
{
    // ASSERT inside a lambda leaves only the lambda, so the loops go on after a mismatch.
    auto expectSame = [](long double v) {
        char ours[64], libc[64];
        ExactDigits18(v, ours, sizeof ours);
        std::snprintf(libc, sizeof libc, "%.17Le", v);
        ASSERT_STREQ(ours, libc) << "for " << double(v);
    };
    // Exact ties at the 19th digit: 15 integer digits and sixteenths.
    for (int j = 1; j < 16; j += 2) {
        // An odd number of sixteenths has four decimals ending in 5. With 15 integer digits that
        // makes 19, so 123456789012345.0625 lies exactly between the 18-digit neighbours ending in
        // .062 and .063.
        expectSame(123456789012345.0 + j / 16.0);
        expectSame(-(987654321098765.0 + j / 16.0));
    }
    // 9007199254740993 is 2 to the power 53 plus 1, the first integer a double cannot hold; 1e4000
    // and 3.0e-4000 need a wider long double.
    for (long double v : {0.5L, 1.0L, 0.1L, 1e-7L, 1.0110e-7L, 5e-324L, 1.7976931348623157e308L,
                          2.2250738585072014e-308L, 9007199254740993.0L, 1.0L / 3.0L, 1e4000L, 3.0e-4000L})
        expectSame(v);
    // Random bit patterns of finite doubles (a fixed seed, a bounded count).
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        // This xorshift step maps only zero to zero, so the non-zero start never gets stuck.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        if (std::isfinite(d))
            expectSame(d);
    }
}

// Rounding to the significant digits and decimals asked for, half away from
// zero, carries through nines included.
TEST(DelphiFormat, FloatToDecimalRoundsHalfAwayFromZero)
{
    // The value is 0.digits times 10 to the exponent, trailing zeros dropped: 123.456 at two
    // decimals is 12346 with exponent 3, and 999.96 at one decimal carries to 1000, stored as 1
    // with exponent 4. Decimals of -1 set no limit. Whatever rounds to zero has no digits and is
    // not negative.
    struct {
        long double v;
        int precision, decimals;
        const char* digits;
        int exponent;
        bool negative;
    } cases[] = {
        {0.5, 15, 0, "1", 1, false},        {9.5, 1, -1, "1", 2, false},
        {0.05, 1, 0, "", 0, false},         {-0.0049, 15, 2, "", 0, false},
        {123.456, 15, 2, "12346", 3, false}, {-2.5, 1, -1, "3", 1, true},
        {999.96, 15, 1, "1", 4, false},     {0.99999999999999999, 15, -1, "1", 1, false},
        {1.25e-7, 15, -1, "125", -6, false}, {12345678901234567890.0, 18, -1, "123456789012345672", 20, false},
        {0, 15, -1, "", 0, false},          {1e-400L, 15, 2, "", 0, false},
    };
    for (const auto& c : cases) {
        const TFloatRec r = FloatToDecimal(c.v, c.precision, c.decimals);
        EXPECT_EQ(r.Digits, QByteArray(c.digits)) << double(c.v);
        if (*c.digits)
            EXPECT_EQ(r.Exponent, c.exponent) << double(c.v);
        EXPECT_EQ(r.Negative, c.negative) << double(c.v);
    }
}
