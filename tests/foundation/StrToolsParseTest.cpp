// SI-number parsing, number bases, tokenizers and text helpers.
#include "foundation/StrTools.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace jx::foundation;

namespace {

struct SICase {
    const char16_t* Text;
    bool Ok;
    double Value;
};

class SIStrToFloatTest : public ::testing::TestWithParam<SICase> {};

TEST_P(SIStrToFloatTest, ParsesNumberAndPrefix)
{
    const SICase& C = GetParam();
    double V = -12345;
    EXPECT_EQ(SIStrToFloat(QString::fromUtf16(C.Text), V), C.Ok) << QString::fromUtf16(C.Text).toStdString();
    EXPECT_NEAR(V, C.Value, std::fabs(C.Value) * 1e-12 + 1e-30) << QString::fromUtf16(C.Text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SIStrToFloatTest,
    ::testing::Values(SICase{u"  -2.2 k", true, -2200}, SICase{u"3F", true, 3},
                      SICase{u"10 mV", true, 0.01}, SICase{u"1.5\u03BCA", true, 1.5e-6},
                      SICase{u"1.5\u00B5A", true, 1.5e-6}, SICase{u"4.7nF", true, 4.7e-9},
                      SICase{u"2p", true, 2e-12}, SICase{u"3f", true, 3e-15},
                      SICase{u"7 M", true, 7e6}, SICase{u"1G", true, 1e9}, SICase{u"2T", true, 2e12},
                      SICase{u"1P", true, 1e15}, SICase{u"12 V", true, 12},
                      SICase{u"U=230V", true, 230}, SICase{u"+5", true, 5}, SICase{u"1e3m", true, 1},
                      SICase{u".5k", true, 500},
                      // bad texts: Value is 0 once a number was expected
                      SICase{u"abc", false, 0}, SICase{u"-", false, 0}, SICase{u"/5", false, 0},
                      SICase{u"-abc", false, 0},
                      // a decimal comma is not read as the integer part
                      SICase{u"1,5 mV", false, 0}, SICase{u"1,234", false, 0}));

TEST(SIStrToFloat, DecimalCommaWhereTheSettingsSayComma)
{
    jx::platform::TFormatSettings FS = jx::platform::FormatSettings();
    FS.DecimalSeparator = ',';
    jx::platform::TFormatSettingsGuard G(FS);
    double V = 0;
    EXPECT_TRUE(SIStrToFloat("1,5 mV", V));
    EXPECT_DOUBLE_EQ(V, 0.0015);
    EXPECT_TRUE(SIStrToFloat("2.5k", V));  // the point still reads
    EXPECT_DOUBLE_EQ(V, 2500);
    QString U;
    EXPECT_TRUE(SIStrToFloatUnit("3,3 kOhm", V, U));
    EXPECT_DOUBLE_EQ(V, 3300);
    EXPECT_EQ(U, "Ohm");
    double F = 0;
    QString S = "1,25;x";
    ExtractFloat(S, ';', F);
    EXPECT_DOUBLE_EQ(F, 1.25);
}

TEST(SIStrToFloat, EmptyAndBlankLeaveValueUntouched)
{
    double V = 42;
    EXPECT_FALSE(SIStrToFloat("", V));
    EXPECT_FALSE(SIStrToFloat("    ", V));
    EXPECT_EQ(V, 42);
}

TEST(SIStrToFloatUnit, ReturnsUnitWithoutPrefix)
{
    struct {
        const char16_t* Text;
        bool Ok;
        double Value;
        const char16_t* Unit;
    } Cases[] = {
        {u"5 kHz", true, 5000, u"Hz"},    {u"5m", true, 0.005, u""},     {u"3 uA", true, 3e-6, u"A"},
        {u"3 \u03BCA", true, 3e-6, u"A"}, {u"12 V", true, 12, u"V"},     {u"7", true, 7, u""},
        {u"2 MOhm", true, 2e6, u"Ohm"},   {u"1,5 mV", false, 0, u",5mV"}, {u"x", false, 0, u""},
    };
    for (const auto& C : Cases) {
        double V = -1;
        QString U = "old";
        EXPECT_EQ(SIStrToFloatUnit(QString::fromUtf16(C.Text), V, U), C.Ok) << QString::fromUtf16(C.Text).toStdString();
        EXPECT_NEAR(V, C.Value, std::fabs(C.Value) * 1e-12);
        EXPECT_EQ(U, QString::fromUtf16(C.Unit)) << QString::fromUtf16(C.Text).toStdString();
    }
}

TEST(UnitStrToFloat, RemovesLastOccurrenceOfUnit)
{
    double V = 0;
    EXPECT_TRUE(UnitStrToFloat("10 kHz", V, "Hz"));
    EXPECT_DOUBLE_EQ(V, 10000);
    EXPECT_TRUE(UnitStrToFloat("23.5 \u00B0C", V, "\u00B0C"));
    EXPECT_DOUBLE_EQ(V, 23.5);
    EXPECT_DOUBLE_EQ(UnitStrToFloatVal("45 %", "%"), 45);
    EXPECT_DOUBLE_EQ(UnitStrToFloatVal("none", "%"), 0);
}

TEST(BaseConversion, BaseToIntTable)
{
    struct {
        const char* Text;
        int Base;
        int32_t Value;
        int ErrorPos;
    } Cases[] = {{"1F", 16, 31, 0}, {"1f", 16, 31, 0}, {"1G", 16, 0, 2},   {"19", 10, 19, 0},
                 {"101", 2, 5, 0},  {"121", 2, 1, 2},  {"FFFFFFFF", 16, -1, 0}, {"", 10, 0, 0},
                 {"77", 8, 63, 0},  {"5", 1, 0, 1}};
    for (const auto& C : Cases) {
        int E = -1;
        EXPECT_EQ(BaseToInt(C.Text, C.Base, E), C.Value) << C.Text;
        EXPECT_EQ(E, C.ErrorPos) << C.Text;
        int EA = -1;
        EXPECT_EQ(BaseToIntA(C.Text, C.Base, EA), C.Value) << C.Text;
        EXPECT_EQ(EA, C.ErrorPos) << C.Text;
    }
}

TEST(BaseConversion, HexAndIntToBase)
{
    EXPECT_EQ(HexToInt("ff"), 255);
    EXPECT_EQ(HexToInt("1A"), 26);
    EXPECT_EQ(HexToInt("1x"), 16);  // unknown characters count as 0
    EXPECT_EQ(HexToInt(""), 0);
    EXPECT_EQ(IntToBase(0, 4, 2, false), "0");
    EXPECT_EQ(IntToBase(5, 8, 2, true), "00000101");
    EXPECT_EQ(IntToBase(255, 1, 16, true), "FF");
    EXPECT_EQ(IntToBase(0xFFFFFFFFu, 0, 16, false), "FFFFFFFF");
}

TEST(ExtractLeadingInt, SignsDigitsAndRange)
{
    struct {
        const char* Text;
        bool Ok;
        int32_t Value;
        const char* Rest;
    } Cases[] = {{"  42abc", true, 42, "abc"},      {"-17 x", true, -17, " x"},
                 {"-+5", true, 5, ""},              {"+8", true, 8, ""},
                 {"", false, 0, ""},                {"   ", false, 0, ""},
                 {"x1", false, 0, "x1"},            {"2147483648", false, 0, "2147483648"},
                 {"-2147483648", true, INT32_MIN, ""}};
    for (const auto& C : Cases) {
        QString S = C.Text;
        int32_t V = 0;
        EXPECT_EQ(ExtractLeadingInt(S, V), C.Ok) << C.Text;
        if (C.Ok) {
            EXPECT_EQ(V, C.Value) << C.Text;
            EXPECT_EQ(S, QString(C.Rest)) << C.Text;
        }
    }
}

TEST(Tokenizers, ExtractUntil)
{
    QString S = "a;;b";
    EXPECT_EQ(ExtractUntil(S, ";"), "a");
    EXPECT_EQ(S, ";b");
    S = " x--y--z";
    EXPECT_EQ(ExtractUntil(S, "--"), " x");
    EXPECT_EQ(S, "y--z");
    S = "nodelim";
    EXPECT_EQ(ExtractUntil(S, ";"), "nodelim");
    EXPECT_TRUE(S.isEmpty());
}

TEST(Tokenizers, ExtractTokenAndFirstOf)
{
    QString S = "ab,cd;ef";
    QChar D;
    EXPECT_EQ(ExtractToken(S, ";,", D), "ab");
    EXPECT_EQ(D, QChar(','));
    EXPECT_EQ(S, "cd;ef");
    EXPECT_EQ(ExtractToken(S, ";,", D), "cd");
    EXPECT_EQ(D, QChar(';'));
    EXPECT_EQ(ExtractToken(S, ";,", D), "ef");
    EXPECT_EQ(D, QChar(' '));
    EXPECT_TRUE(S.isEmpty());

    S = " x=1;y";
    EXPECT_EQ(ExtractTokenFirstOf(S, ";=", D), " x");
    EXPECT_EQ(D, QChar('='));
    EXPECT_EQ(S, "1;y");
    S = "whole";
    EXPECT_EQ(ExtractTokenFirstOf(S, " ;", D), "whole");
    EXPECT_EQ(D, QChar(0));
    EXPECT_TRUE(S.isEmpty());
}

TEST(Tokenizers, ExtractNumbersAndChar)
{
    QString S = "  1.5;2x;7";
    double F = -1;
    ExtractFloat(S, ';', F);
    EXPECT_DOUBLE_EQ(F, 1.5);
    ExtractFloat(S, ';', F);  // "2x" is no number: value unchanged, token cut
    EXPECT_DOUBLE_EQ(F, 1.5);
    EXPECT_EQ(S, "7");
    QString Empty;
    ExtractFloat(Empty, ';', F);
    EXPECT_DOUBLE_EQ(F, 1.5);

    S = " 12 , x ,-3";
    int32_t I = 99;
    EXPECT_TRUE(ExtractInt(S, ',', I));
    EXPECT_EQ(I, 12);
    EXPECT_FALSE(ExtractInt(S, ',', I));
    EXPECT_EQ(I, 12);
    EXPECT_TRUE(ExtractInt(S, ',', I));
    EXPECT_EQ(I, -3);
    EXPECT_FALSE(ExtractInt(S, ',', I));

    QByteArray A = "$1F;5";
    EXPECT_TRUE(ExtractIntA(A, ';', I));
    EXPECT_EQ(I, 31);
    EXPECT_EQ(A, "5");

    S = "   q rest";
    QChar C;
    EXPECT_TRUE(ExtractChar(S, C));
    EXPECT_EQ(C, QChar('q'));
    EXPECT_EQ(S, " rest");
    S = "  ";
    EXPECT_FALSE(ExtractChar(S, C));
}

TEST(Alignment, AlignAndWidths)
{
    struct {
        const char* Text;
        int Width;
        int Mode;
        const char* Expect;
    } Cases[] = {{"ab", 5, 2, "  ab "}, {"ab", 5, 0, "ab   "}, {"abcdef", 3, 0, "abc"},
                 {"ab", 5, 1, "   ab"}, {"abc", 6, 2, "  abc "}, {"ab", 0, 0, ""}};
    for (const auto& C : Cases)
        EXPECT_EQ(AlignStr(C.Text, C.Width, C.Mode), QString(C.Expect)) << C.Text << C.Width << C.Mode;
    EXPECT_EQ(IntToStrWidth(42, 5), "   42");
    EXPECT_EQ(IntToStrWidth(123456, 3), "123456");
    EXPECT_EQ(IntToStrRight(42, 5), "   42");
    EXPECT_EQ(IntToStrRight(123456, 3), "123");
    EXPECT_EQ(IntArrayToStr({}), "");
    EXPECT_EQ(IntArrayToStr({1, -2, 30}), "1,-2,30");
}

TEST(TextHelpers, UpCaseTable)
{
    EXPECT_EQ(UpCaseStr("abcXYZ09"), "ABCXYZ09");
    EXPECT_EQ(UpCaseChar(QChar(0x0081)), QChar(0x0161));
    EXPECT_EQ(UpCaseChar(QChar(0x0160)), QChar('E'));
    EXPECT_EQ(UpCaseChar(QChar(0x02C6)), QChar('E'));
    EXPECT_EQ(UpCaseChar(QChar(0x201A)), QChar('E'));
    EXPECT_EQ(UpCaseChar(QChar(0x201D)), QChar(0x2122));
    EXPECT_EQ(UpCaseChar(QChar(0x201E)), QChar(0x017D));
    EXPECT_EQ(UpCaseChar(QChar(0x2026)), QChar('A'));
    EXPECT_EQ(UpCaseChar(QChar(0x00E4)), QChar(0x00E4));  // other characters stay
}

TEST(TextHelpers, BlanksAndPositions)
{
    QString S = "  a b \t ";
    DelLeadingBlanks(S);
    EXPECT_EQ(S, "a b \t ");
    DelTrailingBlanks(S);
    EXPECT_EQ(S, "a b \t");
    QByteArray A = "  x  ";
    DelLeadingBlanksA(A);
    DelTrailingBlanksA(A);
    EXPECT_EQ(A, "x");
    EXPECT_EQ(TrimA("\t y \r\n"), "y");
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_TRUE(IsBlankStr(""));
    EXPECT_FALSE(IsBlank(" x "));
    EXPECT_TRUE(IsBlankA(" \t"));
    EXPECT_EQ(LastPos("ab", "xabyab"), 5);
    EXPECT_EQ(LastPos("q", "xab"), 0);
    EXPECT_EQ(RemoveChar("a b c", ' '), "abc");
    QByteArray R = "1 000 000";
    RemoveCharA(R, ' ');
    EXPECT_EQ(R, "1000000");
}

TEST(TextHelpers, EscapeRoundTrip)
{
    const QString Raw = QString("a\tb\\c\r\nd") + QChar(7) + "e";
    const QString Esc = EscapeStr(Raw);
    EXPECT_EQ(Esc, "a\\tb\\\\c\\r\\nde");
    EXPECT_EQ(UnescapeStr(Esc), "a\tb\\c\r\nde");
    EXPECT_EQ(UnescapeStr("x\\qy"), "x\\qy");
    EXPECT_EQ(UnescapeStr("end\\"), "end");
}

TEST(TextHelpers, IncTrailingNumber)
{
    struct {
        const char* In;
        const char* Out;
    } Cases[] = {{"", ""},           {"File9", "File10"}, {"A007", "A8"},  {"123", "124"},
                 {"Name", "Name1"}, {"x0", "x1"},        {"v1.2", "v1.3"},
                 // longer than 32 bits: counted up instead of failing
                 {"Data99999999999", "Data100000000000"}};
    for (const auto& C : Cases)
        EXPECT_EQ(IncTrailingNumber(C.In), QString(C.Out)) << C.In;
}

TEST(TextHelpers, FileNameParts)
{
    EXPECT_EQ(ExtractFileNameNoExt("C:\\data\\a.b.b"), "a");
    EXPECT_EQ(ExtractFileNameNoExt("/tmp/test.xml"), "test");
    EXPECT_EQ(ExtractFileNameNoExt("noext"), "noext");
    EXPECT_EQ(ReplaceFileName("C:\\data\\old.xml", "new"), "C:\\data\\new.xml");
    EXPECT_EQ(ReplaceFileName("/a/b/old", "new"), "/a/b/new");
}

} // namespace

// A translated prefix table: texts the formatters write with the translated
// letters read back, and the built-in letters still read.
TEST(SIStrToFloat, ReadsTranslatedPrefixesBack)
{
    SetSIPrefixText(6, "K");
    SetSIPrefixText(3, "u");
    struct {
        const char* Text;
        double Value;
        const char* Unit;
    } Cases[] = {
        {"2 KV", 2000, "V"}, {"2 kV", 2000, "V"}, {"3 uA", 3e-6, "A"}, {"4 mA", 4e-3, "A"}, {"5 V", 5, "V"},
    };
    for (const auto& C : Cases) {
        double V = 0;
        EXPECT_TRUE(SIStrToFloat(C.Text, V)) << C.Text;
        EXPECT_NEAR(V, C.Value, std::abs(C.Value) * 1e-12) << C.Text;
        QString Unit;
        EXPECT_TRUE(SIStrToFloatUnit(C.Text, V, Unit)) << C.Text;
        EXPECT_NEAR(V, C.Value, std::abs(C.Value) * 1e-12) << C.Text;
        EXPECT_EQ(Unit, QString(C.Unit)) << C.Text;
    }
    double V = 0;
    EXPECT_TRUE(SIStrToFloat(FloatToUnitStr("V", 7, 3, 2500.0, true, false, 1, true), V));
    EXPECT_NEAR(V, 2500.0, 1e-9);
    ResetSIPrefixTable();
}

// The value-only reader gives what the reader with the unit text gives, bit
// for bit, for the decimal point and comma and a translated prefix table.
TEST(SIStrToFloatValue, AgreesWithTheReaderOfTheUnit)
{
    const char16_t* Texts[] = {
        u"", u" ", u"   ", u"0", u"1", u"-1", u"+2.5", u"12.5 nF", u"3.3kOhm", u"1e3", u"1e", u"2E-3 V",
        u"1,5 mV", u"1,234", u"2.5k", u"abc", u"-", u"-abc", u"/5", u"$ 17 pF", u"7.25 \u03BCA", u"7.25 \u00B5A",
        u"4 KV", u"4 uA", u"9 mm", u"1e400", u"0.000000000000000000001 TF", u"  8 . 5 G", u"12345678901234567890",
        u"1.5.6 x", u"\u00E9 5 k", u"v12/1", u"12/3 nF"};
    // A text longer than the readers' stack buffers.
    const QString Long = QString(200, QChar('1')) + QStringLiteral(".5 nF");
    auto check = [&](const char* ASetting) {
        std::vector<QString> all;
        for (const char16_t* T : Texts)
            all.push_back(QString::fromUtf16(T));
        all.push_back(Long);
        for (const QString& T : all) {
            double A = -7, B = -7;
            QString U;
            const bool Ok = SIStrToFloatUnit(T, A, U);
            EXPECT_EQ(SIStrToFloatValue(T, B), Ok) << ASetting << ": " << T.toStdString();
            if (Ok)
                EXPECT_EQ(std::bit_cast<uint64_t>(A), std::bit_cast<uint64_t>(B)) << ASetting << ": " << T.toStdString();
        }
    };
    check("point");
    {
        jx::platform::TFormatSettings FS = jx::platform::FormatSettings();
        FS.DecimalSeparator = ',';
        jx::platform::TFormatSettingsGuard G(FS);
        check("comma");
    }
    SetSIPrefixText(6, "K");
    SetSIPrefixText(4, "mm");
    check("translated prefixes");
    ResetSIPrefixTable();
}
