// Number formatters: engineering, exponent, fixed and SI texts.
#include "foundation/StrTools.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::foundation;

namespace {

struct FmtCase {
    int Width;
    int Digits;
    uint8_t Kind;
    double Value;
    bool Strip;
    const char16_t* Expect;
};

class FloatToStrFmtTest : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FloatToStrFmtTest, Formats)
{
    const FmtCase& C = GetParam();
    EXPECT_EQ(FloatToStrFmt(C.Width, C.Digits, C.Kind, C.Value, C.Strip), QString::fromUtf16(C.Expect))
        << "W" << C.Width << " D" << C.Digits << " K" << int(C.Kind) << " V" << C.Value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FloatToStrFmtTest,
    ::testing::Values(
        // SI: the mantissa is aligned to Width before the suffix is added
        FmtCase{8, 3, fkSI, 0.0012, false, u"   1.200 m"}, FmtCase{8, 3, fkSI, 0.0012, true, u"   1.2 m"},
        FmtCase{7, 3, fkSI, 1e-9, false, u"  1.000 n"}, FmtCase{0, 3, fkSI, 230.0, true, u"230 "},
        FmtCase{0, 10, fkSI, 4.7e-9, true, u"4.7 n"}, FmtCase{0, 2, fkSI, 12300.0, false, u"12.30 k"},
        FmtCase{0, 2, fkSI, -1.5e-6, false, u"-1.50 \u03BC"}, FmtCase{0, 1, fkSI, 1.5e18, false, u"1.5e18 "},
        FmtCase{0, 1, fkSI, 1.5e-18, false, u"0.0 "}, FmtCase{0, 3, fkSI, 0.0, false, u"0.000 "},
        FmtCase{4, 3, fkSI, 123.456, false, u"123.5 "},  // decimals limited to Width - 1, then shortened
        // engineering
        FmtCase{0, 2, fkEngineering, 12300.0, false, u"12.30E3"},
        FmtCase{0, 2, fkEngineering, 0.0000047, false, u"4.70E-6"},
        FmtCase{0, 2, fkEngineering, 0.0, false, u"0.00"},
        FmtCase{5, 3, fkEngineering, 12300.0, false, u"12E3"},
        // exponent
        FmtCase{0, 2, fkExponent, 1234.5, true, u"1.23450000000000E+03"},
        FmtCase{0, 3, fkExponent, -0.00012, false, u"-1.20000000000000E-004"},
        // fixed
        FmtCase{0, 3, fkFixed, 1.2346, false, u"1.235"}, FmtCase{7, 1, fkFixed, 23.46, false, u"   23.5"},
        FmtCase{0, 4, fkFixed, 0.5, true, u"0.5"}, FmtCase{0, 2, fkFixed, 0.125, false, u"0.13"},
        FmtCase{0, 2, fkFixed, -0.001, false, u"0.00"}, FmtCase{6, 4, fkFixed, 123.456789, false, u"123.46"},
        FmtCase{0, 2, fkFixed, 2e15, false, u"2E15"}, FmtCase{0, 2, fkFixed, 2e15, true, u"2E15"},
        FmtCase{0, 2, 7, 1.0, false, u""}));

TEST(EngExponent, Table)
{
    EXPECT_EQ(EngExponent(0.001), -3);
    EXPECT_EQ(EngExponent(0.0009), -6);
    EXPECT_EQ(EngExponent(999.9), 0);
    EXPECT_EQ(EngExponent(1000), 3);
    EXPECT_EQ(EngExponent(1e-21), 0);
    EXPECT_EQ(EngExponent(-4.7e-9), -9);
    EXPECT_EQ(EngExponent(0.1), -3);
    EXPECT_EQ(EngExponent(1.0), 0);
}

TEST(EngExponent, HysteresisKeepsPrefixNearBoundary)
{
    bool State = false;
    // rising through 1000: stays below until about 1023
    EXPECT_EQ(EngExponentHyst(State, 1000.5), 0);
    EXPECT_FALSE(State);
    EXPECT_EQ(EngExponentHyst(State, 1030), 3);
    EXPECT_TRUE(State);
    // falling: keeps the higher prefix down to about 977
    EXPECT_EQ(EngExponentHyst(State, 985), 3);
    EXPECT_EQ(EngExponentHyst(State, 970), 0);
    EXPECT_FALSE(State);
    bool Untouched = true;
    EXPECT_EQ(EngExponentHyst(Untouched, 0), 0);
    EXPECT_TRUE(Untouched);

    bool S1 = false;
    EXPECT_EQ(FloatToSIStrW(0, 1, false, 1000.5, 1.0, true, S1), "1000.5 ");
    bool S2 = true;
    EXPECT_EQ(FloatToSIStrW(0, 3, false, 985, 1.0, true, S2), "0.985 k");
}

TEST(SIFormat, ReferenceChoosesPrefix)
{
    EXPECT_EQ(FloatToStrFmtScale(0, 1, fkSI, 0.5, 1e-3, false), "500.0 m");
    EXPECT_EQ(FloatToStrFmtScale(0, 1, fkSI, 0.5, 1.0, false), "500.0 m");
    EXPECT_EQ(FloatToStrFmtScale(0, 4, fkSI, 0.5, 1e3, false), "0.0005 k");
}

TEST(SIFormat, GetSIPrefixAndStrip)
{
    EXPECT_EQ(GetSIPrefix(0), "");
    EXPECT_EQ(GetSIPrefix(1e-13), "");
    EXPECT_EQ(GetSIPrefix(4700), " k");
    EXPECT_EQ(GetSIPrefix(2.2e-6), QString(" ") + QChar(0x03BC));
    EXPECT_EQ(GetSIPrefix(5), "  ");
    EXPECT_EQ(GetSIPrefix(1e18), "");
    EXPECT_EQ(StripTrailingZeros("1.200"), "1.2");
    EXPECT_EQ(StripTrailingZeros("3.000"), "3");
    EXPECT_EQ(StripTrailingZeros("100"), "100");
    EXPECT_EQ(StripTrailingZeros("1.00E+03"), "1.00E+03");
}

TEST(SIFormat, TranslatedPrefixTable)
{
    SetSIPrefixText(4, "mm");
    EXPECT_EQ(FloatToStrFmt(0, 1, fkSI, 0.002, false), "2.0 mm");
    ResetSIPrefixTable();
    EXPECT_EQ(FloatToStrFmt(0, 1, fkSI, 0.002, false), "2.0 m");
    EXPECT_EQ(SIPrefixText(11), "");
}

TEST(FloatToResStr, NaNForEveryKind)
{
    const double N = std::numeric_limits<double>::quiet_NaN();
    for (uint8_t K = 0; K < 5; ++K)
        EXPECT_EQ(FloatToResStrW(8, K, true, N, 1e-3, 0), "NAN ") << int(K);
}

TEST(FloatToResStr, DecimalsFollowUncertainty)
{
    bool State = false;
    struct {
        int Width;
        uint8_t Kind;
        double Value, Rel, Res;
        const char16_t* Expect;
    } Cases[] = {
        // SI: 1.23456 nF at 1e-3 relative: 1.235 n
        {0, fkSI, 1.23456e-9, 1e-3, 0, u"1.235 n"},
        {0, fkSI, 1.23456e-9, 1e-2, 0, u"1.23 n"},
        // a resolution coarser than the uncertainty limits the decimals
        {0, fkSI, 1.23456e-9, 1e-5, 1e-11, u"1.23 n"},
        // below half the resolution: zero
        {0, fkSI, 1e-13, 1e-3, 1e-11, u"0  "},
        // fixed
        {0, fkFixed, 12.3456, 1e-3, 0, u"12.35"},
        {8, fkFixed, 12.3456, 1e-2, 0, u"    12.3"},
        // engineering
        {0, fkEngineering, 12345.6, 1e-4, 0, u"12.346E3"},
        {0, fkEngineering, 0.5, 1e-3, 1.0, u"0"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FloatToResStr(C.Width, C.Kind, false, C.Value, C.Rel, C.Res, false, State),
                  QString::fromUtf16(C.Expect))
            << int(C.Kind) << " " << C.Value;
}

TEST(FloatToUnitStr, Table)
{
    EXPECT_EQ(FloatToUnitStr("V", 0, 3, 0.0123, true, false, 1.0, true), "12.3 mV");
    EXPECT_EQ(FloatToUnitStr("V", 0, 3, 12.3, true, false, 1.0, true), "12.3 V");
    EXPECT_EQ(FloatToUnitStr("%", 0, 1, 45.25, true, false, 1.0, false), "45.3 %");
    EXPECT_EQ(FloatToUnitStr("Hz", 0, 2, 50.0, true, true, 1.0, false), "50.00 Hz");
    EXPECT_EQ(FloatToUnitStr("", 0, 2, 50.0, true, false, 1.0, false), "50.00 ");
    EXPECT_EQ(FloatToUnitStr("V", 0, 4, 1234.5678, false, false, 1.0, false), "1235");
    EXPECT_EQ(FloatToUnitStr("V", 0, 3, 1.5e-7, false, false, 1.0, false), "1.5E-7");
    EXPECT_EQ(FloatToUnitStr("V", 0, 0, 2.5, false, false, 1.0, false), "2");
    EXPECT_EQ(FloatToUnitStr("V", 0, 0, 3.5, false, false, 1.0, false), "4");
    EXPECT_EQ(FloatToUnitStrW("A", 7, 3, 1e-3, true, false, false), "  1.000 mA");
}

} // namespace

TEST(LocaleSeparator, CommaLocaleConversionsUseIt)
{
    jx::platform::TFormatSettings FS = jx::platform::FormatSettings();
    FS.DecimalSeparator = ',';
    jx::platform::TFormatSettingsGuard G(FS);
    EXPECT_EQ(FloatToStrFmt(0, 2, fkFixed, 1.5, false), "1,50");
    // the fixed locale text is never stripped in a comma locale
    EXPECT_EQ(FloatToStrFmt(0, 2, fkFixed, 1.5, true), "1,50");
    // the SI formatter keeps "." in every locale
    EXPECT_EQ(FloatToStrFmt(0, 2, fkSI, 1.5e-3, false), "1.50 m");
    // the uncertainty formatter ends with the locale separator
    bool State = false;
    EXPECT_EQ(FloatToSIStrRes(0, false, 1.23456e-9, 1e-3, 0, false, State), "1,235 n");
}

TEST(FloatToResStr, OddUncertaintiesGiveATextNotACrash)
{
    const double Inf = std::numeric_limits<double>::infinity();
    for (uint8_t K = 0; K < 4; ++K) {
        EXPECT_FALSE(FloatToResStrW(0, K, false, 12.5, -1e-3, 0).isEmpty()) << int(K);
        EXPECT_FALSE(FloatToResStrW(0, K, false, 12.5, 1e-3, -1).isEmpty()) << int(K);
        EXPECT_FALSE(FloatToResStrW(0, K, false, 12.5, Inf, 0).isEmpty()) << int(K);
        EXPECT_FALSE(FloatToResStrW(0, K, false, 0.0, 0.0, 0).isEmpty()) << int(K);
    }
    EXPECT_FALSE(FloatToStrFmt(8, 3, fkSI, Inf, false).isEmpty());
    EXPECT_EQ(EngExponent(Inf), 0);
}
