// Number texts are read as the C locale reads them, bit for bit, whatever
// locale the process runs under.
#include "foundation/FloatText.h"
#include "foundation/StrTools.h"
#include "platform/CNumbers.h"
#include "platform/DelphiFormat.h"
#include "tests/support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <locale.h>
#include <random>
#include <stdlib.h>
#include <string>

using namespace jx::foundation;

namespace {

uint64_t Bits(double V) { return std::bit_cast<uint64_t>(V); }

double CReference(const std::string& AText)
{
    static const locale_t C = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(AText.c_str(), nullptr, C);
}

// Texts of every kind the scanner meets: signs, a point without digits on
// one side, exponents with and without sign, mantissas longer than a double
// holds, values beyond the range and in the denormal range, halfway cases.
std::vector<std::string> Texts()
{
    std::vector<std::string> t = {"0", "-0", "+7", "12.5", "-12.5", ".5", "-.25", "5.", "+.5e1", "1e3", "1E+3",
                                  "2.5e-3", "123456789012345678901234567890", "0.1", "0.30000000000000004",
                                  "9007199254740993", "1e400", "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324",
                                  "2.4703282292062328e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
                                  "1.7976931348623158e308", "1.7976931348623159e308", "00012.50000", "1e0000000003"};
    std::mt19937_64 Rng(19);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        if (Rng() % 4 == 0)
            s += '-';
        const int Int = int(Rng() % 12), Frac = int(Rng() % 22);
        for (int k = 0; k < Int; ++k)
            s += char('0' + Rng() % 10);
        if (Frac > 0) {
            s += '.';
            for (int k = 0; k < Frac; ++k)
                s += char('0' + Rng() % 10);
        }
        if (Int == 0 && Frac == 0)
            s += '3';
        if (Rng() % 2)
            s += "e" + std::to_string(int(Rng() % 660) - 330);
        t.push_back(s);
    }
    return t;
}

} // namespace

TEST(NumberTexts, ReadAsTheCLocaleReadsThem)
{
    for (const std::string& T : Texts()) {
        double V = -1;
        bool Ok = false;
        const QString Q = QString::fromStdString(T);
        const int Stop = ScanNumber(Q, 0, QChar('.'), V, Ok);
        ASSERT_TRUE(Ok) << T;
        EXPECT_EQ(Stop, int(T.size())) << T;
        EXPECT_EQ(Bits(V), Bits(CReference(T))) << T;
    }
}

TEST(NumberTexts, CReaderRefusesWhatIsNoNumber)
{
    for (const char* T : {"", "+1", "1.5x", "e5", "-", "1e", " 1"}) {
        double V = -1;
        EXPECT_FALSE(jx::platform::ReadCDouble(T, std::strlen(T), V)) << T;
        EXPECT_EQ(V, 0) << T;
    }
}

// On a German desktop the C library reads "1.5" as 1: the program's readers
// give the same values as in the C locale, and the writers the same texts.
TEST(NumberTexts, ReadAndWrittenAlikeUnderADecimalCommaLocale)
{
    const QString SI[] = {"12.5 nF", "-3.3e-2 kV", "0.000123", "7.25 \u03BCA"};
    double Want[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SIStrToFloat(SI[i], Want[i])) << SI[i].toStdString();
    const QString WantText = jx::platform::FloatToStr(1.0L / 3.0L) + "|" + jx::platform::FloatToStr(2.5e-9);
    jx::testsupport::TDecimalCommaLocale German;
    if (!German.Active())
        GTEST_SKIP() << "no German locale could be made here (localedef, locales package)";
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale is not in effect";
    for (int i = 0; i < 4; ++i) {
        double V = 0;
        EXPECT_TRUE(SIStrToFloat(SI[i], V)) << SI[i].toStdString();
        EXPECT_EQ(Bits(V), Bits(Want[i])) << SI[i].toStdString();
        EXPECT_TRUE(SIStrToFloatValue(SI[i], V)) << SI[i].toStdString();
        EXPECT_EQ(Bits(V), Bits(Want[i])) << SI[i].toStdString();
    }
    double D = 0;
    EXPECT_TRUE(jx::platform::TryStrToFloat(QStringLiteral("1.5"), D));
    EXPECT_EQ(D, 1.5);
    EXPECT_EQ(jx::platform::StrToFloat(QStringLiteral("-2.75E3")), -2750.0);
    EXPECT_EQ(jx::platform::FloatToStr(1.0L / 3.0L) + "|" + jx::platform::FloatToStr(2.5e-9), WantText);
}
