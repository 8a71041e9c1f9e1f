#include "platform/TntIniFiles.h"

#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace jx::platform;
using jx::testsupport::ReadFileBytes;
using jx::testsupport::TTempDir;
using jx::testsupport::WriteFileBytes;

namespace {

// ---------------------------------------------------------------- reading rules

struct TReadCase {
    const char* Name;
    const char* Text; // file content (UTF-8), CR LF line ends
    const char* Section;
    const char* Key;
    int Expected;     // ReadInteger with default -7
};

void PrintTo(const TReadCase& C, std::ostream* Os) { *Os << C.Name; }

class TntReadInteger : public ::testing::TestWithParam<TReadCase> {};

TEST_P(TntReadInteger, ReadsHexDecimalOrDefault)
{
    const TReadCase& C = GetParam();
    TTempDir Tmp;
    ASSERT_TRUE(WriteFileBytes(Tmp.File("a.ini"), C.Text));
    TTntMemIniFile Ini(Tmp.File("a.ini"));
    EXPECT_EQ(Ini.ReadInteger(C.Section, C.Key, -7), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Values, TntReadInteger,
                         ::testing::Values(TReadCase{"Hex", "[S]\r\nV=0x1F\r\n", "S", "V", 31},
                                           TReadCase{"HexUpper", "[S]\r\nV=0X1f\r\n", "S", "V", 31},
                                           TReadCase{"HexPrefixAlone", "[S]\r\nV=0x\r\n", "S", "V", -7},
                                           TReadCase{"Decimal", "[S]\r\nV= -12 \r\n", "S", "V", -12},
                                           TReadCase{"NotANumber", "[S]\r\nV=12abc\r\n", "S", "V", -7},
                                           TReadCase{"Empty", "[S]\r\nV=\r\n", "S", "V", -7},
                                           TReadCase{"MissingKey", "[S]\r\nV=1\r\n", "S", "W", -7},
                                           TReadCase{"MissingSection", "[S]\r\nV=1\r\n", "T", "V", -7},
                                           TReadCase{"KeyBeforeFirstSection", "V=5\r\n[S]\r\n", "S", "V", -7}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Each edge case: a file, a change, the file written again, what it holds.
struct TWriteCase {
    const char* Name;
    QByteArray Before;  // UTF-8 file content
    std::function<void(TTntMemIniFile&)> Change;
    QString After;      // decoded text after UpdateFile
};

void PrintTo(const TWriteCase& C, std::ostream* Os) { *Os << C.Name; }

class TntWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(TntWrite, WritesTheFileAsExpected)
{
    const TWriteCase& C = GetParam();
    TTempDir Tmp;
    const QString F = Tmp.File("a.ini");
    ASSERT_TRUE(WriteFileBytes(F, C.Before));
    {
        TTntMemIniFile Ini(F);
        C.Change(Ini);
        EXPECT_EQ(ReadFileBytes(F), C.Before) << "nothing is written before UpdateFile";
        ASSERT_TRUE(Ini.UpdateFile()) << Ini.LastError().toStdString();
    }
    EXPECT_EQ(DecodeText(ReadFileBytes(F)), C.After);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TntWrite,
    ::testing::Values(
        TWriteCase{"KeyWrittenTwiceKeepsOneLine", "[S]\r\nA=1\r\n",
                   [](TTntMemIniFile& I) {
                       I.WriteString("S", "B", "x");
                       I.WriteString("s", "b", "y");
                   },
                   "[S]\r\nA=1\r\nB=y\r\n"},
        // Lines before the first section are no key of any section, but
        // they are the writer's (a header comment): they stay.
        TWriteCase{"LinesBeforeFirstSectionStay", "; header\r\nstray=1\r\n[S]\r\nA=1\r\n",
                   [](TTntMemIniFile& I) { I.WriteInteger("S", "A", 2); },
                   "; header\r\nstray=1\r\n[S]\r\nA=2\r\n"},
        TWriteCase{"KeysDifferingInCaseAreOne", "[Sec]\r\nName=1\r\n",
                   [](TTntMemIniFile& I) { I.WriteString("SEC", "NAME", "2"); }, "[Sec]\r\nName=2\r\n"},
        TWriteCase{"EraseSectionAndDeleteKey", "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\nZ=3\r\n",
                   [](TTntMemIniFile& I) {
                       I.EraseSection("a");
                       I.DeleteKey("B", "y");
                   },
                   "[B]\r\nZ=3\r\n"},
        TWriteCase{"BoolAndIntegerTexts", "[S]\r\n",
                   [](TTntMemIniFile& I) {
                       I.WriteBool("S", "On", true);
                       I.WriteBool("S", "Off", false);
                       I.WriteInteger("S", "N", -42);
                   },
                   "[S]\r\nOn=1\r\nOff=0\r\nN=-42\r\n"}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(TntMemIniFile, ValuesAreReadExactlyAndNeverCut)
{
    TTempDir Tmp;
    const QString F = Tmp.File("a.ini");
    const QString Long(100000, u'\x4e2d'); // far beyond any profile buffer
    {
        TTntMemIniFile Ini(F);
        Ini.WriteString("S", "Long", Long);
        Ini.WriteString("S", "Quoted", "\"Slow\"");
        ASSERT_TRUE(Ini.UpdateFile());
    }
    TTntMemIniFile Ini(F);
    EXPECT_EQ(Ini.ReadString("S", "Long", ""), Long);
    EXPECT_EQ(Ini.ReadString("S", "Quoted", ""), "\"Slow\"") << "the in-memory file keeps quotes";
    TTntIniFile Profile(F);
    EXPECT_EQ(Profile.ReadString("S", "Long", ""), Long);
    EXPECT_EQ(Profile.ReadString("S", "Quoted", ""), "Slow") << "the profile file removes one pair";
}

TEST(TntMemIniFile, NonLatinKeysCompareByCaseFolding)
{
    TTempDir Tmp;
    const QString F = Tmp.File("a.ini");
    ASSERT_TRUE(WriteFileBytes(F, StringToUtf16LE(QString::fromUtf8("[Σπίτι]\r\nΚλειδί=ένα\r\nСТРАНА=Россия\r\nStraße=1\r\n"), true)));
    TTntMemIniFile Ini(F);
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("ΣΠΊΤΙ"), QString::fromUtf8("κλειδί"), ""), QString::fromUtf8("ένα"));
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("σπίτι"), QString::fromUtf8("страна"), ""), QString::fromUtf8("Россия"));
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("σπίτι"), QString::fromUtf8("STRASSE"), "none"), "none")
        << "simple folding: no expansion of ß";
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("σπίτι"), QString::fromUtf8("STRAẞE"), ""), "1");
    EXPECT_EQ(Ini.ReadSection(QString::fromUtf8("ΣΠΊΤΙ")).size(), 3);

    Ini.SetCaseSensitive(true);
    EXPECT_TRUE(Ini.CaseSensitive());
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("Σπίτι"), QString::fromUtf8("κλειδί"), "none"), "none");
    EXPECT_EQ(Ini.ReadString(QString::fromUtf8("Σπίτι"), QString::fromUtf8("Κλειδί"), ""), QString::fromUtf8("ένα"));
    Ini.WriteString(QString::fromUtf8("Σπίτι"), QString::fromUtf8("κλειδί"), "two");
    EXPECT_EQ(Ini.ReadSection(QString::fromUtf8("Σπίτι")).size(), 4) << "case-sensitive: a second key";
}

// ---------------------------------------------------------------- encodings

struct TEncodingCase {
    const char* Name;
    TTextEncoding Encoding;
};

void PrintTo(const TEncodingCase& C, std::ostream* Os) { *Os << C.Name; }

class TntEncoding : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(TntEncoding, ReadsAndKeepsTheFoundEncoding)
{
    const TEncodingCase& C = GetParam();
    TTempDir Tmp;
    const QString F = Tmp.File("Deutsch.lan");
    const bool Latin = C.Encoding == teCp1252;
    const QString Text = Latin ? QString::fromUtf8("[Querex]\r\nLanguage=Deutsch\r\nÜbersicht=Größe\r\n")
                               : QString::fromUtf8("[Querex]\r\nLanguage=日本語\r\nÜbersicht=Größe\r\n");
    ASSERT_TRUE(WriteFileBytes(F, EncodeText(Text, C.Encoding)));
    {
        TTntMemIniFile Ini(F);
        EXPECT_EQ(Ini.Encoding(), C.Encoding);
        EXPECT_EQ(Ini.ReadString("querex", QString::fromUtf8("übersicht"), ""), QString::fromUtf8("Größe"));
        Ini.WriteString("Querex", "Added", Latin ? QString::fromUtf8("é") : QString::fromUtf8("中"));
        ASSERT_TRUE(Ini.UpdateFile());
    }
    const QByteArray Bytes = ReadFileBytes(F);
    TTextEncoding Found = teCp1252;
    const QString Back = DecodeText(Bytes, &Found);
    EXPECT_EQ(Found, C.Encoding);
    EXPECT_EQ(Bytes, EncodeText(Back, C.Encoding));
    EXPECT_TRUE(Back.endsWith(Latin ? QString::fromUtf8("Added=é\r\n") : QString::fromUtf8("Added=中\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Files, TntEncoding,
                         ::testing::Values(TEncodingCase{"Utf16LE", teUtf16LE}, TEncodingCase{"Utf16BE", teUtf16BE},
                                           TEncodingCase{"Utf8WithBom", teUtf8Bom},
                                           TEncodingCase{"Utf8WithoutBom", teUtf8},
                                           TEncodingCase{"Cp1252", teCp1252}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TntMemIniFile, NewFileIsUtf16LEWithBom)
{
    TTempDir Tmp;
    const QString F = Tmp.File("new.ini");
    TTntMemIniFile Ini(F);
    Ini.WriteString("Global", "FileName", "a.cmd");
    ASSERT_TRUE(Ini.UpdateFile());
    EXPECT_EQ(ReadFileBytes(F), StringToUtf16LE("[Global]\r\nFileName=a.cmd\r\n", true));
}

TEST(TntMemIniFile, Cp1252FileThatNoLongerFitsBecomesUtf8)
{
    TTempDir Tmp;
    const QString F = Tmp.File("a.ini");
    ASSERT_TRUE(WriteFileBytes(F, "[S]\r\nA=\xe9\r\n"));
    TTntMemIniFile Ini(F);
    Ini.WriteString("S", "B", QString::fromUtf8("Ω"));
    ASSERT_TRUE(Ini.UpdateFile());
    TTextEncoding Found = teCp1252;
    EXPECT_EQ(DecodeText(ReadFileBytes(F), &Found), QString::fromUtf8("[S]\r\nA=é\r\nB=Ω\r\n"));
    EXPECT_EQ(Found, teUtf8Bom);
}

// ---------------------------------------------------------------- write failures

TEST(TntIniFile, WriteIntoMissingFolderFailsWithUnableToWrite)
{
    TTempDir Tmp;
    const QString F = Tmp.File("gone/Querex.INI");
    TTntIniFile Ini(F);
    EXPECT_FALSE(Ini.WriteString("Global", "Server", "host"));
    EXPECT_TRUE(Ini.LastError().startsWith("Unable to write to " + F)) << Ini.LastError().toStdString();
    EXPECT_FALSE(Ini.WriteInteger("Client", "Port", 1));
    TTntMemIniFile Mem(F);
    Mem.WriteString("A", "B", "C");
    EXPECT_FALSE(Mem.UpdateFile());
    EXPECT_TRUE(Mem.LastError().startsWith("Unable to write to " + F));
}

TEST(TntIniFile, EveryWriteReachesTheFileAtOnce)
{
    TTempDir Tmp;
    const QString F = Tmp.File("Querex.INI");
    TTntIniFile Ini(F);
    ASSERT_TRUE(Ini.WriteInteger("Client", "Port", 23451));
    TTntMemIniFile Other(F);
    EXPECT_EQ(Other.ReadInteger("CLIENT", "port", 0), 23451);
    EXPECT_EQ(Other.Encoding(), teUtf16LE);
    Other.WriteString("Global", "Server", "hostA");
    ASSERT_TRUE(Other.UpdateFile());
    EXPECT_EQ(Ini.ReadString("Global", "Server", ""), "hostA") << "reads follow the file on disk";
}

// ---------------------------------------------------------------- hash and list

TEST(TntStringHash, RotatingHashAndNewestFirst)
{
    EXPECT_EQ(TTntStringHash::HashOf(""), 0u);
    EXPECT_EQ(TTntStringHash::HashOf("A"), 0x41u);
    EXPECT_EQ(TTntStringHash::HashOf("AB"), (0x41u << 2) ^ 0x42u);
    // The top bits come round to the bottom.
    const QString Many(20, u'\xffff');
    uint32_t h = 0;
    for (int i = 0; i < 20; ++i)
        h = ((h << 2) | (h >> 30)) ^ 0xffffu;
    EXPECT_EQ(TTntStringHash::HashOf(Many), h);

    TTntStringHash H;
    EXPECT_EQ(H.ValueOf("x"), -1);
    H.Add("x", 1);
    H.Add("x", 2);
    EXPECT_EQ(H.ValueOf("x"), 2) << "the newest item of the chain is found first";
    EXPECT_TRUE(H.Modify("x", 3));
    EXPECT_FALSE(H.Modify("y", 3));
    H.Remove("x");
    EXPECT_EQ(H.ValueOf("x"), 1);
    // Keys in one bucket (hash equal modulo 256) stay apart.
    TTntStringHash One(1);
    One.Add("a", 10);
    One.Add("b", 20);
    EXPECT_EQ(One.ValueOf("a"), 10);
    EXPECT_EQ(One.ValueOf("b"), 20);
}

TEST(TntHashedStringList, LookupsFollowEveryChange)
{
    TTntHashedStringList L;
    L.Add(QString::fromUtf8("Größe=10"));
    L.Add("Name=Querex");
    L.Add("plain line");
    L.Add("name=second");
    EXPECT_EQ(L.IndexOfName("NAME"), 1) << "the first of two names that differ in case";
    EXPECT_EQ(L.IndexOfName(QString::fromUtf8("GRÖSSE")), -1);
    EXPECT_EQ(L.IndexOfName(QString::fromUtf8("GRÖẞE")), 0);
    EXPECT_EQ(L.IndexOf("PLAIN LINE"), 2);
    EXPECT_EQ(L.Names(2), "");
    EXPECT_EQ(L.Values("name"), "Querex");
    L.Delete(1);
    EXPECT_EQ(L.IndexOfName("Name"), 2) << "the hash is rebuilt after a change";
    L.Insert(0, "Name=first");
    EXPECT_EQ(L.Values("name"), "first");
    L.SetValues("NAME", "changed");
    EXPECT_EQ(L[0], "NAME=changed");
    L.SetValues("name", "");
    EXPECT_EQ(L.Values("name"), "second");
    L.SetCaseSensitive(true);
    EXPECT_EQ(L.IndexOfName("NAME"), -1);
    EXPECT_EQ(L.IndexOf("plain line"), 1);
}

TEST(TntHashedStringList, FilesKeepTheirEncoding)
{
    TTempDir Tmp;
    const QString F = Tmp.File("list.txt");
    TTntHashedStringList L;
    L.Assign({QString::fromUtf8("Ключ=значение"), "b"});
    ASSERT_TRUE(L.SaveToFile(F));
    EXPECT_EQ(ReadFileBytes(F), StringToUtf16LE(QString::fromUtf8("Ключ=значение\r\nb\r\n"), true));

    ASSERT_TRUE(WriteFileBytes(F, "one\ntwo\r\nthree"));
    TTntHashedStringList R;
    ASSERT_TRUE(R.LoadFromFile(F));
    EXPECT_EQ(R.Strings(), QStringList({"one", "two", "three"}));
    EXPECT_EQ(R.Encoding(), teUtf8);
    ASSERT_TRUE(R.SaveToFile(F));
    EXPECT_EQ(ReadFileBytes(F), "one\r\ntwo\r\nthree\r\n");

    EXPECT_FALSE(R.LoadFromFile(Tmp.File("missing.txt")));
    EXPECT_EQ(R.Count(), 0);
    EXPECT_FALSE(R.SaveToFile(Tmp.File("no/such/folder.txt")));
    EXPECT_TRUE(R.LastError().startsWith("Unable to write to "));
}

// ---------------------------------------------------------------- wide-string routines

struct TCutCase {
    const char* Name;
    const char* Source;
    const char* Delimiters;
    const char* Token;
    const char* Rest;
};

void PrintTo(const TCutCase& C, std::ostream* Os) { *Os << C.Name; }

class TntCutToken : public ::testing::TestWithParam<TCutCase> {};

TEST_P(TntCutToken, CutsBeforeTheFirstDelimiter)
{
    const TCutCase& C = GetParam();
    QString S = QString::fromUtf8(C.Source);
    EXPECT_EQ(WideCutToken(S, QString::fromUtf8(C.Delimiters)), QString::fromUtf8(C.Token));
    EXPECT_EQ(S, QString::fromUtf8(C.Rest));
}

INSTANTIATE_TEST_SUITE_P(Cases, TntCutToken,
                         ::testing::Values(TCutCase{"CaptionItem", "\"Ein\",3", ",", "\"Ein\"", "3"},
                                           TCutCase{"NoDelimiter", "Ausgang", ",", "Ausgang", ""},
                                           TCutCase{"LeadingDelimiter", ",x", ",", "", "x"},
                                           TCutCase{"AnyOfSeveral", "a;b,c", ",;", "a", "b,c"},
                                           TCutCase{"Empty", "", ",", "", ""},
                                           TCutCase{"Wide", "電圧,電流", ",", "電圧", "電流"}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(TntRoutines, ExtractQuotedAndReplace)
{
    EXPECT_EQ(WideExtractQuoted("\"Slow\" Range"), "Slow");
    EXPECT_EQ(WideExtractQuoted("x\"a\"b\"y"), "a\"b") << "first to last quote";
    EXPECT_EQ(WideExtractQuoted("only \" one"), "only \" one");
    EXPECT_EQ(WideExtractQuoted("\"\""), "");
    EXPECT_EQ(WideExtractQuoted("'a'", u'\''), "a");

    EXPECT_EQ(WideStringReplace("aXbxc", "x", "-", true, true), "a-b-c");
    EXPECT_EQ(WideStringReplace("aXbxc", "x", "-", true, false), "aXb-c");
    EXPECT_EQ(WideStringReplace("aXbxc", "x", "-", false, true), "a-bxc");
    EXPECT_EQ(WideStringReplace(QString::fromUtf8("ΑβΓβ"), QString::fromUtf8("Β"), "b", true, true), QString::fromUtf8("ΑbΓb"));
    EXPECT_EQ(WideStringReplace("abc", "", "-", true, false), "abc");
    EXPECT_EQ(WideStringReplace("aaa", "a", "aa", true, false), "aaaaaa") << "replaced text is not searched again";
}

} // namespace
