// File-name helpers, file checks and INI string lists on real files.
#include "foundation/WinTools.h"

#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace jx::foundation;
using jx::testsupport::TTempDir;

namespace {

void Touch(const QString& Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
}

TEST(FileNames, UniqueFileNameCountsUp)
{
    TTempDir D;
    const QString Name = D.File("Test.xml");
    EXPECT_EQ(UniqueFileName(Name), Name);
    Touch(Name);
    Touch(D.File("Test1.xml"));
    EXPECT_EQ(UniqueFileName(Name), D.File("Test2.xml"));
    Touch(D.File("Run9.csv"));
    EXPECT_EQ(UniqueFileName(D.File("Run9.csv")), D.File("Run10.csv"));
    Touch(D.File("noext"));
    EXPECT_EQ(UniqueFileName(D.File("noext")), D.File("noext1"));
}

TEST(FileNames, ShortenFileNameTable)
{
    struct {
        const char* Path;
        int Levels;
        bool KeepExt;
        const char* Expect;
    } Cases[] = {
        {"C:\\a\\b\\c\\d\\e\\file.xml", 1, false, "C:\\..\\d\\e\\file"},
        {"C:\\a\\b\\c\\d\\e\\file.xml", 1, true, "C:\\..\\d\\e\\file.xml"},
        {"C:\\a\\b\\c\\d\\e\\file.xml", 0, false, "C:\\..\\e\\file"},
        {"C:\\d\\e\\file.xml", 1, false, "C:\\d\\e\\file.xml"},  // fits: whole path
        {"C:\\d\\e\\file.xml", 1, true, "C:\\d\\e\\file.xml"},   // not twice
        {"C:\\file.xml", 1, false, "C:\\file"},
        {"/home/u/data/jx/run/file.xml", 1, false, "/../jx/run/file"},
        {"/data/file.xml", 2, false, "/data/file.xml"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ShortenFileName(C.Path, C.Levels, false, QString(), C.KeepExt), QString(C.Expect)) << C.Path;
    // an extension filter that does not match keeps the extension
    EXPECT_EQ(ShortenFileName("C:\\a\\b\\c\\d\\e\\file.xml", 1, false, ".csv", false), "C:\\..\\d\\e\\file.xml");
}

TEST(FileNames, BaseNamesExtensionsAndValidity)
{
    EXPECT_EQ(ExtractFileBaseName("C:\\x\\a.b.b", false, QString()), "a");
    EXPECT_EQ(ExtractFileBaseName("/x/name.XML", false, ".xml"), "name");
    EXPECT_EQ(ExtractFileBaseName("/x/name.xml", false, ".csv"), "name.xml");
    EXPECT_TRUE(SameFileExt("/x/a.xml", ".XML"));
    EXPECT_FALSE(SameFileExt("/x/a.xml", ".csv"));
    EXPECT_EQ(AddFileExt("report", ".xml"), "report.xml");
    EXPECT_EQ(AddFileExt("report.XML", ".xml"), "report.XML");

    TTempDir D;
    EXPECT_TRUE(IsValidFileName("bare.xml"));
    EXPECT_TRUE(IsValidFileName(D.File("new.xml")));
    EXPECT_FALSE(IsValidFileName("a:b.xml"));
    EXPECT_FALSE(IsValidFileName("bad*.xml"));
    EXPECT_FALSE(IsValidFileName(D.File("missing/new.xml")));
    EXPECT_FALSE(IsValidFileName(D.Path() + "/"));
}

TEST(FileChecks, FlushAndAccess)
{
    TTempDir D;
    const QString F = D.File("data.bin");
    EXPECT_FALSE(FlushFile(F));
    Touch(F);
    EXPECT_TRUE(FlushFile(F));
    EXPECT_TRUE(CheckFileAccess(GENERIC_WRITE, D.Path()));
    EXPECT_TRUE(CheckFileAccess(GENERIC_READ, F));
    EXPECT_FALSE(CheckFileAccess(GENERIC_READ, D.File("missing")));
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(F).constData(), 0444);
        EXPECT_FALSE(CheckFileAccess(GENERIC_WRITE, F));
        EXPECT_TRUE(CheckFileAccess(GENERIC_READ, F));
    }
    EXPECT_FALSE(CheckFileAccess(GENERIC_EXECUTE, F));
}

TEST(IniStrings, RoundTripWithQuotes)
{
    TTempDir D;
    const QString Path = D.File("lists.ini");
    const QStringList Items{"plain", "with \"quotes\" inside", "\"leading", "semi;colon = x"};
    {
        jx::platform::TIniFile Ini(Path);
        WriteIniStrings(Ini, "Lists", "Recent", Items);
    }
    jx::platform::TMemIniFile Ini(Path);
    QStringList Back{"stale"};
    ReadIniStrings(Ini, "Lists", "Recent", Back);
    EXPECT_EQ(Back, Items);
    EXPECT_EQ(Ini.ReadString("Lists", "Recent.List[0]", ""), "plain");

    // a shorter list replaces the longer one completely
    WriteIniStrings(Ini, "Lists", "Recent", {"one"});
    ReadIniStrings(Ini, "Lists", "Recent", Back);
    EXPECT_EQ(Back, QStringList{"one"});

    // no key of index 0: the list keeps its contents
    QStringList Keep{"a", "b"};
    ReadIniStrings(Ini, "Lists", "Other", Keep);
    EXPECT_EQ(Keep, (QStringList{"a", "b"}));
    ReadIniStrings(Ini, "Lists", "", Keep);
    EXPECT_EQ(Keep, (QStringList{"a", "b"}));
    WriteIniStrings(Ini, "Lists", "", {"x"});
    EXPECT_FALSE(Ini.ValueExists("Lists", ".List[0]"));
}

} // namespace
