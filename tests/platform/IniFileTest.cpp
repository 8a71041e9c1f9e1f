/*
 * Checks reading, changing and saving of INI data, mostly through real files in a temporary
 * folder. The usual path is that Put writes raw bytes, a TMemIniFile parses them and takes changes
 * in memory, UpdateFile saves, and then Get compares the bytes or a second object parses the file
 * again. TIniFile saves at each write instead, except between BeginUpdate and EndUpdate. Comparing
 * whole files matters because order, comments, odd lines and the encoding have to survive a save.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/FormatSettings.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <random>

using namespace jx::platform;
using jx::testsupport::TTempDir;

namespace {

// ASSERT_TRUE leaves only this function when it fails; the calling test is marked as failed but
// goes on.
void Put(const QString& f, const QByteArray& b) { ASSERT_TRUE(WriteFileAtomic(f, b)); }

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray Get(const QString& f)
{
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds one of each awkward form: a comment before the first section, blanks around the equals
// sign, quoted blanks, a key repeated in other letter case, and numbers in several notations.
// Other tests compare saved files with this text byte for byte, so a change here has to be made in
// their expected text too.
const QByteArray kSample =
    "; JX6105a configuration\r\n"
    "[Main]\r\n"
    "Language = Deutsch\r\n"
    "Shunt[0].Name=\"  100 Ohm  \"\r\n"
    "Shunt[0].Value=100.5\r\n"
    "shunt[0].name=duplicate\r\n"
    "; a comment inside\r\n"
    "Expert=1\r\n"
    "\r\n"
    "[Limits]\r\n"
    "Umax=12E3\r\n"
    "Flag=true\r\n"
    "Hex=0x1F\r\n"
    "Broken=12abc\r\n";

} // namespace

TEST(IniFile, ReadsOddKeysQuotesDuplicatesCaseInsensitively)
{
    TTempDir tmp;
    Put(tmp.File("a.cfg"), kSample);
    TMemIniFile ini(tmp.File("a.cfg"));
    // The blanks around the equals sign in "Language = Deutsch" belong to neither the key nor the
    // value.
    EXPECT_EQ(ini.ReadString("MAIN", "language", "x"), "Deutsch");
    EXPECT_EQ(ini.ReadString("main", "SHUNT[0].NAME", "x"), "  100 Ohm  ") << "one pair of quotes is stripped";
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Shunt[0].Value", 0), 100.5);
    EXPECT_EQ(ini.ReadInteger("Main", "Expert", 0), 1);
    EXPECT_TRUE(ini.ReadBool("Main", "Expert", false));
    EXPECT_TRUE(ini.ReadBool("Limits", "Flag", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Limits", "Umax", 0), 12000);
    // 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("Limits", "Hex", 0), 31);
    // The whole value has to be a number: "12abc" gives the default, not 12.
    EXPECT_EQ(ini.ReadInteger("Limits", "Broken", -1), -1);
    EXPECT_EQ(ini.ReadString("Limits", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("NoSection", "Umax", "def"), "def");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Limits"}));
    // A repeated key is listed once, in the spelling of its first line, and reads above gave that
    // first line's value.
    EXPECT_EQ(ini.ReadSection("Main"), QStringList({"Language", "Shunt[0].Name", "Shunt[0].Value", "Expert"}));
    EXPECT_EQ(ini.ReadSectionValues("Limits"), QStringList({"Umax=12E3", "Flag=true", "Hex=0x1F", "Broken=12abc"}));
    EXPECT_TRUE(ini.SectionExists("limits"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.ValueExists("Main", "shunt[0].value"));
    EXPECT_FALSE(ini.ValueExists("Main", "Shunt[1].Value"));
}

TEST(IniFile, BoolAndNumberTable)
{
    TTempDir tmp;
    Put(tmp.File("b.cfg"), "[S]\r\na=0\r\nb=1\r\nc=TRUE\r\nd=False\r\ne=yes\r\nf=2\r\ng=\r\n");
    TMemIniFile ini(tmp.File("b.cfg"));
    // Where a value decides the result, the default is its opposite, so falling back to the
    // default would fail the row. "yes" is not a known word and returns the default, shown by two
    // rows with opposite defaults; an empty value and a missing key do the same. Any number but 0
    // is true, as f=2 shows.
    struct {
        const char* key;
        bool def;
        bool want;
    } cases[] = {{"a", true, false}, {"b", false, true}, {"c", false, true}, {"d", true, false},
                 {"e", false, false}, {"e", true, true}, {"f", false, true}, {"g", true, true}, {"zz", true, true}};
    for (auto& c : cases)
        EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.want) << c.key;
}

TEST(IniFile, WriteKeepsOrderCommentsAndUsesCrLf)
{
    TTempDir tmp;
    const QString f = tmp.File("c.cfg");
    Put(f, kSample);
    {
        TMemIniFile ini(f);
        // Found without regard to case and changed in place: the file keeps its own spelling
        // "Language", but the blanks around the equals sign go.
        EXPECT_TRUE(ini.WriteString("main", "LANGUAGE", "English"));
        // A new key goes after the last key of its section, ahead of the blank line that separates
        // it from the next one.
        EXPECT_TRUE(ini.WriteInteger("Main", "NewKey", 5));
        EXPECT_TRUE(ini.WriteBool("Limits", "Flag", false));
        EXPECT_TRUE(ini.WriteFloat("Limits", "Small", 1e-5));
        // A section that doesn't exist yet is created at the end of the file, after a blank line.
        EXPECT_TRUE(ini.WriteString("New", "Shunt[2].Name", "x"));
        EXPECT_EQ(Get(f), kSample) << "nothing is written before UpdateFile";
        ASSERT_TRUE(ini.UpdateFile()) << ini.LastError().toStdString();
    }
    const QByteArray want =
        "; JX6105a configuration\r\n"
        "[Main]\r\n"
        "Language=English\r\n"
        "Shunt[0].Name=\"  100 Ohm  \"\r\n"
        "Shunt[0].Value=100.5\r\n"
        "shunt[0].name=duplicate\r\n"
        "; a comment inside\r\n"
        "Expert=1\r\n"
        "NewKey=5\r\n"
        "\r\n"
        "[Limits]\r\n"
        "Umax=12E3\r\n"
        "Flag=0\r\n"
        "Hex=0x1F\r\n"
        "Broken=12abc\r\n"
        "Small=1E-5\r\n"
        "\r\n"
        "[New]\r\n"
        "Shunt[2].Name=x\r\n";
    EXPECT_EQ(Get(f), want);
    // A second load and write changes nothing.
    TMemIniFile again(f);
    ASSERT_TRUE(again.UpdateFile());
    EXPECT_EQ(Get(f), want);
}

TEST(IniFile, EraseAndDelete)
{
    TTempDir tmp;
    const QString f = tmp.File("d.cfg");
    Put(f, kSample);
    TMemIniFile ini(f);
    // One call removes one line, the first match, and not every duplicate.
    EXPECT_TRUE(ini.DeleteKey("Main", "shunt[0].name"));
    // The first of the duplicates is gone; the second one now answers.
    EXPECT_EQ(ini.ReadString("Main", "Shunt[0].Name", ""), "duplicate");
    EXPECT_TRUE(ini.EraseSection("LIMITS"));
    EXPECT_EQ(ini.ReadSections(), QStringList{"Main"});
    // Deleting from a section that doesn't exist counts as success, since the key is absent
    // afterwards.
    EXPECT_TRUE(ini.DeleteKey("Nope", "x"));
    ASSERT_TRUE(ini.UpdateFile());
    TMemIniFile back(f);
    EXPECT_FALSE(back.SectionExists("Limits"));
    EXPECT_EQ(back.ReadString("Main", "Shunt[0].Name", ""), "duplicate");
}

TEST(IniFile, LineBreaksInValuesCannotInjectKeys)
{
    TTempDir tmp;
    const QString f = tmp.File("e.cfg");
    TMemIniFile ini(f);
    // Written as it is, this value would come back as a second section with a key Expert.
    EXPECT_TRUE(ini.WriteString("User", "Name", "Bob\r\n[Main]\r\nExpert=1"));
    // A line is split at an equals sign, so a key containing one could not be read back under its
    // name; an empty key is refused as well.
    EXPECT_FALSE(ini.WriteString("User", "a=b", "x"));
    EXPECT_FALSE(ini.WriteString("User", "", "x"));
    ASSERT_TRUE(ini.UpdateFile());
    TMemIniFile back(f);
    EXPECT_EQ(back.ReadSections(), QStringList{"User"});
    EXPECT_EQ(back.ReadSection("User"), QStringList{"Name"});
}

TEST(IniFile, EncodingsAreDetectedAndKept)
{
    TTempDir tmp;
    // The umlauts, the sharp s and the dash all exist in cp1252, so the same text can be stored in
    // each of the encodings.
    const QString text = QString::fromUtf8("[Sprache]\r\nTitel=Prüfung – Größe\r\n");
    struct {
        TTextEncoding enc;
    } cases[] = {{teCp1252}, {teUtf8}, {teUtf8Bom}, {teUtf16LE}, {teUtf16BE}};
    for (auto& c : cases) {
        const QString f = tmp.File(QString("lang%1.lng").arg(int(c.enc)));
        Put(f, EncodeText(text, c.enc));
        TMemIniFile ini(f);
        // cp1252 and plain UTF-8 carry no mark at the start, so they have to be told apart by the
        // bytes of the umlauts.
        EXPECT_EQ(ini.Encoding(), c.enc);
        EXPECT_EQ(ini.ReadString("sprache", "titel", ""), QString::fromUtf8("Prüfung – Größe"));
        ini.WriteString("Sprache", "Neu", QString::fromUtf8("Öl"));
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Get(f), EncodeText(text + QString::fromUtf8("Neu=Öl\r\n"), c.enc)) << int(c.enc);
    }
    // A cp1252 file that gets a character outside the code page turns UTF-8.
    const QString f = tmp.File("cp.cfg");
    // A lone E4 byte followed by a carriage return is not valid UTF-8, which leaves cp1252.
    Put(f, "[A]\r\nx=\xE4\r\n");
    TMemIniFile ini(f);
    ASSERT_EQ(ini.Encoding(), teCp1252);
    ini.WriteString("A", "y", QString::fromUtf8("\u2200"));
    ASSERT_TRUE(ini.UpdateFile());
    TMemIniFile back(f);
    EXPECT_EQ(back.Encoding(), teUtf8Bom);
    // The old character must be converted along with the rest: its single byte E4 would be wrong
    // in the new encoding.
    EXPECT_EQ(back.ReadString("A", "x", ""), QString::fromUtf8("ä"));
    EXPECT_EQ(back.ReadString("A", "y", ""), QString::fromUtf8("\u2200"));
}

TEST(IniFile, FloatAndDateTimeRoundTrip)
{
    TTempDir tmp;
    const QString f = tmp.File("f.cfg");
    TFormatSettings fs;
    fs.DecimalSeparator = u','; // the file keeps "." anyway
    TFormatSettingsGuard g(fs);
    TMemIniFile ini(f);
    const double values[] = {0.1, 1e-5, -1.5e20, 123.456, 0};
    for (double v : values) {
        ini.WriteFloat("F", "v", v);
        // Compared for exact equality, so the stored text must carry enough digits to give back
        // the same double. The default 99 is none of the values, so a failed read shows.
        EXPECT_EQ(ini.ReadFloat("F", "v", 99), v) << v;
    }
    EXPECT_EQ(ini.ReadString("F", "v", ""), "0");
    ini.WriteString("F", "comma", "1,5");
    EXPECT_EQ(ini.ReadFloat("F", "comma", 7), 7) << "stored floats use \".\"";
    const TDateTime dt = EncodeDate(2023, 11, 30) + EncodeTime(17, 45, 12, 0);
    ini.WriteDateTime("D", "Stamp", dt);
    EXPECT_NEAR(ini.ReadDateTime("D", "Stamp", 0), dt, 1e-8);
    // dt includes 17:45:12, but only the day comes back.
    ini.WriteDate("D", "Day", dt);
    EXPECT_EQ(ini.ReadDate("D", "Day", 0), EncodeDate(2023, 11, 30));
    ini.WriteString("D", "Iso", "2020-02-29 08:00");
    EXPECT_NEAR(ini.ReadDateTime("D", "Iso", 0), EncodeDate(2020, 2, 29) + EncodeTime(8, 0, 0, 0), 1e-8);
    EXPECT_EQ(ini.ReadDateTime("D", "Missing", -5), -5);
    ini.WriteString("D", "Junk", "2023");
    EXPECT_EQ(ini.ReadDateTime("D", "Junk", -5), -5);
    // 31 February must give the default and not roll over into March.
    ini.WriteString("D", "Bad", "31.02.2023");
    EXPECT_EQ(ini.ReadDate("D", "Bad", -5), -5);
}

TEST(IniFile, IniFileWritesEachChangeAndSeesOtherWriters)
{
    TTempDir tmp;
    const QString f = tmp.File("g.cfg");
    TIniFile ini(f);
    ASSERT_TRUE(ini.WriteString("S", "a", "1"));
    EXPECT_EQ(Get(f), "[S]\r\na=1\r\n");
    // Another writer replaces the file.
    {
        TMemIniFile other(f);
        other.WriteString("S", "b", "2");
        ASSERT_TRUE(other.UpdateFile());
    }
    // ini was created before key b existed, so finding b means it looks at the file again.
    EXPECT_EQ(ini.ReadString("S", "b", ""), "2");
    ini.BeginUpdate();
    ini.WriteString("S", "c", "3");
    ini.WriteString("S", "d", "4");
    // c and d are held back until EndUpdate, which saves both.
    EXPECT_EQ(Get(f), "[S]\r\na=1\r\nb=2\r\n");
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_EQ(Get(f), "[S]\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n");
}

TEST(IniFile, WriteFailureIsReportedAndUnreadableFileIsNeverOverwritten)
{
    TTempDir tmp;
    TIniFile bad(tmp.File("no/such/folder/x.cfg"));
    EXPECT_FALSE(bad.WriteString("S", "a", "1"));
    EXPECT_TRUE(bad.LastError().startsWith("Unable to write to"));
    // A path that is a folder cannot be read: writing must not replace it.
    TMemIniFile dir(tmp.Path());
    dir.WriteString("S", "a", "1");
    EXPECT_FALSE(dir.UpdateFile());
    EXPECT_TRUE(QFileInfo(tmp.Path()).isDir());
}

TEST(IniFile, LinesBeforeFirstSectionAndOddLinesAreKept)
{
    TTempDir tmp;
    const QString f = tmp.File("h.cfg");
    // Mixes line feeds and lone carriage returns; "k=v\r[B]\rx=1\n" has to be read as three lines.
    Put(f, "top line\nbefore=1\n[A]\nno equals sign\n=novalue\nk=v\r[B]\rx=1\n");
    TMemIniFile ini(f);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("B", "x", ""), "1");
    EXPECT_EQ(ini.ReadSection("A"), QStringList{"k"});
    ASSERT_TRUE(ini.UpdateFile());
    // Lines that are neither key nor section survive the save, all line ends become CR LF, and [B]
    // gets a blank line before it.
    EXPECT_EQ(Get(f), "top line\r\nbefore=1\r\n[A]\r\nno equals sign\r\n=novalue\r\nk=v\r\n\r\n[B]\r\nx=1\r\n");
}

TEST(IniFile, AbsurdInputDoesNotCrash)
{
    TTempDir tmp;
    // A fixed seed produces the same junk in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        QByteArray junk(int(rng() % 20000), '\0');
        for (auto& c : junk)
            c = char(rng());
        // In every fourth round the later write meets an existing section and key, with random
        // bytes as the old value.
        if (round % 4 == 0)
            junk.insert(0, "[S]\r\nkey=");
        // Adds a tail of 200000 characters without a line break.
        if (round % 5 == 0)
            junk.append(QByteArray(200000, 'x'));
        const QString f = tmp.File("junk.cfg");
        Put(f, junk);
        TMemIniFile ini(f);
        ini.ReadSections();
        ini.ReadString("S", "key", "");
        ini.WriteString("S", "key", "v");
        EXPECT_TRUE(ini.UpdateFile());
        TMemIniFile back(f);
        // Whatever encoding the junk was taken for, a value written into it has to survive saving
        // and loading.
        EXPECT_EQ(back.ReadString("S", "key", ""), "v");
    }
}

// In memory: the bytes a file would hold, read with the same encoding detection, and the
// bytes a save would write, in the encoding found.
TEST(IniFile, LoadsFromAndGivesBytesWithoutAFile)
{
    using namespace jx::platform;
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TTextEncoding Encoding;
    };
    // UTF-16 stores each of these characters in two bytes, low byte first: 10 characters make 20
    // bytes. The length is given because the zero bytes would otherwise end the text after "[".
    const QByteArray Utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("[\0S\0]\0\r\0\n\0K\0=\0\xE4\0\r\0\n\0", 20);
    for (const TCase& C : {TCase{"utf-8", "[S]\r\nK=\xC3\xA4\r\n", teUtf8},
                           TCase{"cp1252", "[S]\r\nK=\xE4\r\n", teCp1252},
                           TCase{"utf-16 with BOM", Utf16, teUtf16LE}}) {
        SCOPED_TRACE(C.Name);
        TMemIniFile Ini{QString()};
        ASSERT_TRUE(Ini.LoadFromBytes(C.Bytes));
        EXPECT_EQ(Ini.ReadString("s", "k", "-"), QStringLiteral("\u00e4"));
        EXPECT_EQ(Ini.Encoding(), C.Encoding);
        EXPECT_EQ(Ini.Bytes(), C.Bytes) << "unchanged content gives the same bytes";
    }
    TMemIniFile Big{QString()};
    // 65 MiB is over the accepted size; the load must fail and leave an error text.
    EXPECT_FALSE(Big.LoadFromBytes(QByteArray(65 * 1024 * 1024, 'x')));
    EXPECT_FALSE(Big.LastError().isEmpty());
}
