// The document file: layout, companions, load fall-back, old layout, restore.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>

using namespace jx::document;
using namespace jx::document::test;
using jx::testsupport::TTempDir;

namespace {

// Both constants spell out CRLF because a saved file uses it on every platform, and the byte
// comparison below would catch a bare LF.
const QString Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
// The style sheet line is expected twice, once live and once inside an XML comment. Blanks around
// the equals signs are part of the expected bytes.
const QString Xsl = "<?xml-stylesheet type=\"text/xsl\" alternate = \"yes\" href = \"QVOXDoc.xsl\"?>\r\n"
                    "<!--<?xml-stylesheet type=\"text/xsl\" alternate = \"yes\" href = \"QVOXDoc.xsl\"?>-->\r\n";

TEST(QVXMLFile, NewDocumentSavedIsByteExact)
{
    TTempDir dir;
    const QString f = dir.File("Test.xml");
    TQVXML doc;
    ASSERT_TRUE(doc.Save(f, false, true));
    // Without formatting, an empty root closes as "/>" with no blank before it, while the
    // formatted layout writes " />". Name is the file name without folder and extension, here
    // Test, and FileName is the whole path. Attribute order counts too, since the whole file is
    // compared.
    const QString expected = Decl + Xsl + "<QVOXDoc Version=\"1.1\" Name=\"Test\" FileName=\"" + f + "\"/>\r\n";
    EXPECT_EQ(ReadBytes(f), Utf16File(expected));
}

TEST(QVXMLFile, BlankStyleSheetWritesNoStyleSheetLines)
{
    TTempDir dir;
    const QString f = dir.File("A.xml");
    TQVXML doc;
    // Two blanks rather than an empty string: a name made of white space alone must count as no
    // style sheet, and the root then follows the declaration directly.
    doc.XSLStyleSheetFile = "  ";
    ASSERT_TRUE(doc.Save(f, false, false));
    QString text = Utf16Text(ReadBytes(f));
    EXPECT_TRUE(text.startsWith(Decl + "<QVOXDoc "));
    EXPECT_FALSE(text.contains("xml-stylesheet"));
}

TEST(QVXMLFile, FormattedLayoutUsesCrLfAndTwoBlanks)
{
    TTempDir dir;
    const QString f = dir.File("F.xml");
    TQVXML doc;
    doc.DUTGeneral().Notes().SetValue("n");
    ASSERT_TRUE(doc.Save(f, true, false));
    QString text = Utf16Text(ReadBytes(f));
    // The match starts at the end of the root's start tag, so the path in FileName need not be
    // repeated here. Each level indents by two blanks.
    EXPECT_TRUE(text.contains("\">\r\n  <DUTGeneral>\r\n    <Notes Value=\"n\" />\r\n  </DUTGeneral>\r\n</QVOXDoc>\r\n"))
        << qPrintable(text);
    // Finds an LF whose preceding character is not CR, so one line end of the wrong kind anywhere
    // after the first character fails the test.
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n")));
}

// Fills a document with some of everything, including texts that need escaping.
void Populate(TQVXML& ADoc)
{
    // The line feed has to be written as a character reference, because an XML parser turns a raw
    // one in an attribute into a blank. The trailing escapes are the UTF-8 bytes of an a-umlaut
    // and the euro sign, which cover text outside ASCII.
    ADoc.DUTGeneral().Notes().SetValue("line1\nline2 <&> \"quoted\" \xC3\xA4\xE2\x82\xAC");
    ADoc.DUTGeneral().AuxTitleList().SetS(3, "Oil");
    TStringTable t("SeqGrid");
    t.SetColCount(4);
    t.SetRowCount(4);
    // Each cell names its own position, and SetCell takes the column first: column 2 of row 1
    // holds "r1c2". Mixed-up rows and columns therefore show in the text.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.SetCell(c, r, QString("r%1c%2").arg(r).arg(c));
    TXMLSequenceType seq = ADoc.JX().Sequence();
    seq.Grid().SetGrid(t);
    seq.AddLimit(2, "UST A", "Cx", "100 pF", true, 0, 1, 100e-12);
    ADoc.JX().Setup().MaxACVoltage().SetValue(12000.5);
    // A tab is at risk like the line feed above: left raw in an attribute it would be read back as
    // a blank.
    ADoc.JX().Setup().CurrentComparator().SetMode("Mode\twith tab");
    ADoc.TTR().Setup().Standard().SetValue(1);
}

TEST(QVXMLFile, SaveLoadSaveIsIdentical)
{
    // Both layouts are run because the formatted one puts white space between elements, and
    // loading it must not leave anything behind that changes the text written next.
    for (bool reformat : {false, true}) {
        TTempDir dir;
        const QString f1 = dir.File("One.xml"), f2 = dir.File("Two.xml");
        TQVXML a;
        Populate(a);
        ASSERT_TRUE(a.Save(f1, reformat, false));
        TQVXML b;
        ASSERT_TRUE(b.Load(f1));
        EXPECT_EQ(b.DUTGeneral().Notes().GetValue(), a.DUTGeneral().Notes().GetValue());
        EXPECT_EQ(b.JX().Setup().CurrentComparator().GetMode(), "Mode\twith tab");
        b.SetFileName(f1);
        ASSERT_TRUE(b.Save(f1 + ".copy", reformat, false));
        // Saving to the copy gave the document that name, and the root carries Name and FileName.
        // Without setting f1 again the two texts would differ in these attributes even though the
        // content is equal.
        b.SetFileName(f1);
        EXPECT_EQ(b.FileText(reformat), a.FileText(reformat)) << "reformat " << reformat;
        (void)f2;
    }
}

TEST(QVXMLFile, LoadMissingFileFallsBackToBackup)
{
    TTempDir dir;
    const QString f = dir.File("X.xml");
    TQVXML a;
    a.DUTGeneral().Job().SetValue("from backup");
    // The backup is made by saving a document straight under the backup name, so its stored
    // FileName names X.~xml. X.xml itself never exists in this test.
    ASSERT_TRUE(a.Save(dir.File("X.~xml"), false, true));
    TQVXML b;
    ASSERT_TRUE(b.Load(f));
    // The document takes the name that was asked for, not that of the backup it was read from, so
    // the next save goes to the working file.
    EXPECT_EQ(b.GetFileName(), f);
    EXPECT_EQ(b.DUTGeneral().Job().GetValue(), "from backup");
    // Loading is expected to be still set when Load has returned; clearing it inside Load would
    // break this.
    EXPECT_TRUE(b.Loading);
}

TEST(QVXMLFile, LoadMissingWithoutBackupChangesNothing)
{
    TTempDir dir;
    TQVXML doc;
    doc.SetFileName("keep.xml");
    EXPECT_FALSE(doc.Load(dir.File("none.xml")));
    EXPECT_EQ(doc.GetFileName(), "keep.xml");
    // A file that is simply absent gives false with no error text, whereas a file that exists but
    // cannot be used must set LastError, as the next test requires. Callers can tell the two apart
    // by this.
    EXPECT_TRUE(doc.LastError().isEmpty());
}

TEST(QVXMLFile, LoadFailuresLeaveOpenDocument)
{
    struct Case { const char* Name; QByteArray Data; };
    // Three stages of failure: text that ends inside open elements, well-formed XML with a foreign
    // root, and a file of zero bytes. None has a backup beside it.
    const Case cases[] = {
        {"truncated", Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<QVOXDoc Version=\"1.1\"><JX>")},
        {"wrong root", Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Other/>\r\n")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        TTempDir dir;
        const QString f = dir.File("bad.xml");
        ASSERT_TRUE(WriteBytes(f, c.Data));
        // A new document for each case, so that an error text left by one case cannot satisfy the
        // check of the next.
        TQVXML doc;
        doc.SetFileName("open.xml");
        EXPECT_FALSE(doc.Load(f)) << c.Name;
        EXPECT_FALSE(doc.LastError().isEmpty()) << c.Name;
        EXPECT_EQ(doc.GetFileName(), "open.xml") << c.Name;
    }
}

// The third argument of Save selects the kind: false is an explicit save, true a continuous one.
// The ".save" copy holds the last explicit state, and the "~xml" backup holds the working file as
// it was before the latest continuous save.
TEST(QVXMLFile, CompanionLifeCycle)
{
    TTempDir dir;
    const QString f = dir.File("T.xml"), save = f + ".save", backup = dir.File("T.~xml");
    TQVXML doc;
    doc.DUTGeneral().Job().SetValue("v1");
    ASSERT_TRUE(doc.Save(f, false, false)); // explicit save: working file only
    EXPECT_FALSE(QFile::exists(save));
    EXPECT_FALSE(QFile::exists(backup));
    const QByteArray v1 = ReadBytes(f);

    doc.DUTGeneral().Job().SetValue("v2");
    ASSERT_TRUE(doc.Save(f, false, true)); // continuous save: copy of v1, backup v1
    EXPECT_EQ(ReadBytes(save), v1);
    EXPECT_EQ(ReadBytes(backup), v1);
    const QByteArray v2 = ReadBytes(f);

    doc.DUTGeneral().Job().SetValue("v3");
    // The copy is made only when there is none yet. Here the file goes from v2 to v3: the backup
    // becomes v2, but the copy must stay v1, or the last explicit state would be lost.
    ASSERT_TRUE(doc.Save(f, false, true)); // the saved-state copy stays, backup moves on
    EXPECT_EQ(ReadBytes(save), v1);
    EXPECT_EQ(ReadBytes(backup), v2);

    // After an explicit save the working file is itself the saved state, so both companions have
    // to go; a remaining copy would mark the file as modified.
    ASSERT_TRUE(doc.Save(f, false, false));
    EXPECT_FALSE(QFile::exists(save));
    EXPECT_FALSE(QFile::exists(backup));
}

TEST(QVXMLFile, SaveUnderOtherNameRenamesDocument)
{
    TTempDir dir;
    TQVXML doc;
    doc.SetFileName(dir.File("Old.xml"));
    ASSERT_TRUE(doc.Save(dir.File("New.xml"), false, false));
    EXPECT_EQ(doc.GetFileName(), dir.File("New.xml"));
    // The stored Name follows the new path as well, not just the file name held by the document.
    EXPECT_EQ(doc.Data().GetName(), "New");
}

TEST(QVXMLFile, FailedSaveKeepsWorkingFileAndReportsFailure)
{
    TTempDir dir;
    const QString f = dir.File("D.xml");
    TQVXML doc;
    doc.DUTGeneral().Job().SetValue("good");
    ASSERT_TRUE(doc.Save(f, false, false));
    const QByteArray good = ReadBytes(f);
    // A file-size limit makes the write of the larger new version fail.
    doc.DUTGeneral().Notes().SetValue(QString(4000, 'x'));
    // The 4000 characters take 8000 bytes in UTF-16, well over the 2048 set below, so the write
    // fails partway through, much as on a full disk.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowering just the soft limit lets the process raise it again afterwards without special
    // rights.
    small.rlim_cur = 2048;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. It has to be ignored
    // before the limit is set, so that the write returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit applies to the whole process and
    // would also hit test output going to a file. It is lifted before any check can print.
    const bool saved = doc.Save(f, false, true);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(doc.LastError().isEmpty());
    EXPECT_EQ(ReadBytes(f), good);
    // Beyond equal bytes, the surviving file must still load as a document.
    TQVXML check;
    ASSERT_TRUE(check.Load(f));
    EXPECT_EQ(check.DUTGeneral().Job().GetValue(), "good");
    QDir d(dir.Path());
    // Nothing is left of the failed save: no temporary, and no saved-state
    // copy that would call the unchanged file modified.
    EXPECT_EQ(d.entryList(QDir::Files).join(','), "D.xml") << "no temporary file is left";
    EXPECT_FALSE(QFileInfo::exists(f + ".save"));
}

// The saved-state copy cannot be made (here its temporary's name is taken by a
// folder; a full folder or file system does the same) while the changes
// could still be written: they must not go over the only place the last
// explicit save is kept.
TEST(QVXMLFile, ContinuousStoreWithoutItsCopyLeavesTheExplicitSave)
{
    TTempDir dir;
    const QString f = dir.File("D.xml");
    TQVXML doc;
    doc.DUTGeneral().Job().SetValue("explicit");
    ASSERT_TRUE(doc.Save(f, false, false));
    const QByteArray good = ReadBytes(f);
    doc.DUTGeneral().Job().SetValue("changed");
    // This must match the temporary name used by the store, for example D.xml.save.4711.tmp in
    // process 4711. If that naming changes, the folder no longer stands in the way and the failure
    // expected below does not happen. A folder also blocks the name for a user whom file
    // permissions would not stop.
    const QString obstacle = f + QStringLiteral(".save.%1.tmp").arg(::getpid());
    ASSERT_TRUE(QDir().mkdir(obstacle));
    EXPECT_FALSE(doc.Save(f, false, true)) << "a store without its saved-state copy reports the failure";
    EXPECT_FALSE(doc.LastError().isEmpty());
    EXPECT_EQ(ReadBytes(f), good) << "the explicit save is still the working file";
    EXPECT_FALSE(QFileInfo::exists(f + ".save"));
    // The filter lists files and no folders, so the obstacle, which is still there, does not
    // appear.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).join(','), "D.xml") << "no temporary file is left";
    // Once the copy can be made, the next store makes it and writes the changes.
    ASSERT_TRUE(QDir().rmdir(obstacle));
    ASSERT_TRUE(doc.Save(f, false, true));
    // The copy holds the explicit state because the refused store left the working file alone; the
    // next store could still copy it from there.
    EXPECT_EQ(ReadBytes(f + ".save"), good);
    TQVXML check;
    ASSERT_TRUE(check.Load(f));
    EXPECT_EQ(check.DUTGeneral().Job().GetValue(), "changed");
}

TEST(QVXMLFile, OldLayoutIsConverted)
{
    // The two spellings differ in one letter's case. XML names are case-sensitive, so each has to
    // be recognised by itself.
    for (const char* measName : {"TJXMeasdata", "TJXMeasData"}) {
        TTempDir dir;
        const QString f = dir.File("old.xml");
        // In JXSetup the grid stands before SerialNr on purpose: the check for Grid as last child
        // can then pass only if conversion moves it to the end. The %1 occurs twice, and one arg
        // call fills both the start and the end tag.
        QString xml = QString("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                              "<QVOXDoc Version=\"1.0\" Extra=\"x\"><TZavra6145Doc Attr=\"drop\">"
                              "<TJXEUTDoc><Job Value=\"J1\"/></TJXEUTDoc>"
                              "<JXSetup><TGrid Name=\"g\"><Headers C000=\"S\"/></TGrid><SerialNr Value=\"42\"/></JXSetup>"
                              "<TJXSequence><TGrid><Headers C000=\"Q\"/><FixedRows Value=\"1\"/><FixedCols Value=\"1\"/><R C000=\"a\"/></TGrid></TJXSequence>"
                              "<%1><TGrid><Headers C000=\"M\"/></TGrid></%1>"
                              "</TZavra6145Doc><Other/></QVOXDoc>\r\n").arg(measName);
        ASSERT_TRUE(WriteBytes(f, Utf16File(xml)));
        TQVXML doc;
        ASSERT_TRUE(doc.Load(f)) << qPrintable(doc.LastError());
        pugi::xml_node root = doc.Data().Node();
        EXPECT_FALSE(root.child("TZavra6145Doc"));
        EXPECT_FALSE(root.child("Other"));
        EXPECT_STREQ(root.attribute("Version").value(), "1.1");
        EXPECT_STREQ(root.child("DUTGeneral").child("Job").attribute("Value").value(), "J1");
        pugi::xml_node jx = root.child("JX");
        for (const char* sec : {"Setup", "Sequence", "MeasData"}) {
            pugi::xml_node s = jx.child(sec);
            ASSERT_TRUE(s) << sec << " from " << measName;
            EXPECT_STREQ(s.last_child().name(), "Grid") << sec;
            EXPECT_FALSE(s.child("TGrid")) << sec;
        }
        EXPECT_STREQ(jx.child("Setup").child("SerialNr").attribute("Value").value(), "42");
        EXPECT_FALSE(jx.child("Setup").child("Grid").attribute("Name")); // attributes dropped
        EXPECT_EQ(doc.JX().MeasData().Grid().GetCell(0, 0), "M");
        // Headers supplies row 0 and the first R element row 1, so "a" is found at column 0, row
        // 1.
        EXPECT_EQ(doc.JX().Sequence().Grid().GetCell(0, 1), "a");
    }
}

TEST(QVXMLFile, EncodingFromMarkOrDeclaration)
{
    struct Case { const char* Name; QByteArray Data; };
    const QString body = QString::fromUtf8("<QVOXDoc><DUTGeneral><Job Value=\"M\xC3\xBCller \xE2\x82\xAC\"/></DUTGeneral></QVOXDoc>");
    // The second case has a mark but no declaration, the third and fourth a declaration but no
    // mark. In windows-1252 the euro sign is byte 0x80, a control character in Latin-1, so reading
    // the last case as Latin-1 would fail.
    const Case cases[] = {
        {"UTF-16 with mark", Utf16File("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + body)},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + body.toUtf8()},
        {"UTF-8 by declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body.toUtf8()},
        {"windows-1252 by declaration",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><QVOXDoc><DUTGeneral><Job Value=\"M\xFCller \x80\"/></DUTGeneral></QVOXDoc>"},
    };
    for (const Case& c : cases) {
        TTempDir dir;
        const QString f = dir.File("enc.xml");
        ASSERT_TRUE(WriteBytes(f, c.Data));
        TQVXML doc;
        ASSERT_TRUE(doc.Load(f)) << c.Name << ": " << qPrintable(doc.LastError());
        EXPECT_EQ(doc.DUTGeneral().Job().GetValue(), QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC")) << c.Name;
    }
}

TEST(QVXMLFile, OldContainerWithoutSectionsGivesEmptyJX)
{
    TTempDir dir;
    const QString f = dir.File("old.xml");
    ASSERT_TRUE(WriteBytes(f, Utf16File("<QVOXDoc><TZavra6145Doc/></QVOXDoc>")));
    TQVXML doc;
    ASSERT_TRUE(doc.Load(f));
    // The container had no sections to move, yet JX is still created, and it stays without
    // children instead of getting empty Setup, Sequence or MeasData elements.
    pugi::xml_node jx = doc.Data().Node().child("JX");
    ASSERT_TRUE(jx);
    EXPECT_FALSE(jx.first_child());
}

TEST(QVXMLFile, RestoreReturnsSavedState)
{
    TTempDir dir;
    const QString f = dir.File("R.xml");
    TQVXML doc;
    doc.DUTGeneral().Job().SetValue("saved");
    ASSERT_TRUE(doc.Save(f, false, false));
    const QByteArray saved = ReadBytes(f);
    doc.DUTGeneral().Job().SetValue("changed");
    ASSERT_TRUE(doc.Save(f, false, true));
    ASSERT_TRUE(QFile::exists(f + ".save"));
    // Restoring puts the copy back over the working file and uses it up. The second call therefore
    // finds no copy, returns false and must leave the file as it is.
    EXPECT_TRUE(doc.RestoreFile(f));
    EXPECT_EQ(ReadBytes(f), saved);
    EXPECT_FALSE(QFile::exists(f + ".save"));
    EXPECT_FALSE(doc.RestoreFile(f)); // nothing to restore any more
    EXPECT_EQ(ReadBytes(f), saved);
}

TEST(QVXMLFile, BackupExtensionFollowsDocumentExtension)
{
    TQVXML doc;
    // The tilde goes before the last extension only; the earlier dot belongs to the name.
    EXPECT_EQ(doc.BackupFileName("/d/a.b.xml"), "/d/a.b.~xml");
    doc.XMLFileExtension = "xml";
    EXPECT_EQ(doc.BackupExtension(), "~xml");
}

TEST(QVXMLFile, SectionPresenceTestsCreateNothing)
{
    TQVXML doc;
    // A bare JX element is added directly, since going through JX().Sequence() would create a
    // section. An element without sections must still count as absent.
    doc.Data().Node().append_child("JX");
    EXPECT_FALSE(doc.HasJX());
    EXPECT_FALSE(doc.HasTTR());
    EXPECT_FALSE(doc.HasDUTGeneral());
    EXPECT_FALSE(doc.Data().Node().child("JX").first_child());
    // Calling the accessor is enough to create the section, which is why the presence tests must
    // not use accessors themselves.
    doc.JX().Sequence();
    EXPECT_TRUE(doc.HasJX());
    EXPECT_FALSE(doc.IsZavraMicroFile());
    doc.JX().MeasData().Grid().Node().append_child("UserFilters");
    EXPECT_TRUE(doc.IsZavraMicroFile());
}

TEST(QVXMLFile, GetXMLNodeAndChildStr)
{
    TQVXML doc;
    pugi::xml_node p = doc.Data().Node();
    EXPECT_FALSE(TQVXML::GetXMLNode(p, "A/B", false));
    // A lookup that may not create must not leave the first part of the path behind either.
    EXPECT_FALSE(p.child("A"));
    pugi::xml_node b = TQVXML::GetXMLNode(p, "A/B", true);
    ASSERT_TRUE(b);
    EXPECT_STREQ(b.name(), "B");
    EXPECT_EQ(b.parent(), p.child("A"));
    // An empty path means the starting node itself, while a null starting node gives a null result
    // even when creating is allowed.
    EXPECT_EQ(TQVXML::GetXMLNode(p, "", false), p);
    EXPECT_FALSE(TQVXML::GetXMLNode(pugi::xml_node(), "A", true));

    p.append_child("NoValue");
    // The whole text is compared before and after, to show that reading a child without a Value
    // attribute, or one that is missing, adds nothing.
    const QString before = doc.XML();
    EXPECT_EQ(TQVXML::GetChildStr(p, "NoValue"), "");
    EXPECT_EQ(TQVXML::GetChildStr(p, "Missing"), "");
    EXPECT_EQ(doc.XML(), before);
    TQVXML::SetChildStr(p, "NoValue", "v");
    EXPECT_EQ(TQVXML::GetChildStr(p, "NoValue"), "v");
}

TEST(QVXMLFile, SetChildGridReplacesRows)
{
    TQVXML doc;
    pugi::xml_node p = doc.Data().Node();
    TStringTable t;
    t.SetColCount(3);
    t.SetRowCount(4);
    t.SetCell(2, 0, "H2");
    t.SetCell(1, 3, "x");
    TQVXML::SetChildGrid(p, "G", t);
    // The second call with the same name must replace the first grid's content; appending would
    // give six R elements instead of three.
    TQVXML::SetChildGrid(p, "G", t);
    pugi::xml_node g = p.child("Grid");
    EXPECT_STREQ(g.attribute("Name").value(), "G");
    EXPECT_TRUE(g.child("FixedRows") && g.child("FixedCols"));
    EXPECT_STREQ(g.child("Headers").attribute("C002").value(), "H2");
    int rows = 0;
    for (pugi::xml_node r = g.child("R"); r; r = r.next_sibling("R"))
        ++rows;
    // Of the four table rows, row 0 becomes Headers and the other three become R elements. Rows 1
    // and 2 are empty but must be written too, or "x" from row 3 would move up on reading.
    EXPECT_EQ(rows, 3);
    EXPECT_STREQ(g.child("R").next_sibling("R").next_sibling("R").attribute("C001").value(), "x");
}

TEST(QVXMLFile, LoadDocumentGridsJoinsTables)
{
    TTempDir dir;
    auto makeDoc = [&](const QString& AName, const QString& ACell) {
        TQVXML d;
        TStringTable t;
        t.SetColCount(2);
        t.SetRowCount(2);
        t.SetCell(0, 0, "No");
        t.SetCell(1, 0, "Cx");
        t.SetCell(0, 1, "1");
        t.SetCell(1, 1, ACell);
        d.JX().MeasData().Grid().SetGrid(t);
        EXPECT_TRUE(d.Save(dir.File(AName), false, false));
    };
    makeDoc("a.xml", "10 pF");
    makeDoc("b.xml", "20 pF");
    const QString list = dir.File("files.lst");
    // The first line of the list is a heading. The middle entry names a file that does not exist,
    // to show that one missing document does not stop the join.
    ASSERT_TRUE(WriteBytes(list, QString("Nr,File\n1,%1\n2,%2\n3,%3\n")
                                     .arg(dir.File("a.xml"), dir.File("missing.xml"), dir.File("b.xml"))
                                     .toUtf8()));
    TStringTable grid;
    grid.SetCell(0, 0, "stale");
    EXPECT_TRUE(LoadDocumentGrids(grid, list, dir.Path(), false));
    EXPECT_EQ(grid.GetCell(0, 0), "File Name");
    EXPECT_EQ(grid.GetCell(1, 0), "Cx");
    EXPECT_EQ(grid.GetCell(0, 1), "a.xml");
    EXPECT_EQ(grid.GetCell(1, 1), "10 pF");
    // The second document is the third entry and lands in row 3, so the missing file's row is not
    // closed up.
    EXPECT_EQ(grid.GetCell(1, 3), "20 pF");
    EXPECT_EQ(grid.GetCell(0, 3), "b.xml");
    EXPECT_EQ(grid.GetFixedRows(), 1);

    TStringTable untouched;
    untouched.SetCell(0, 0, "keep");
    // An unreadable list throws instead of returning false, and it must do so before the target
    // table is cleared.
    EXPECT_THROW(LoadDocumentGrids(untouched, dir.File("nolist.lst"), dir.Path(), false), EAbort);
    EXPECT_EQ(untouched.GetCell(0, 0), "keep");
}

TEST(QVXMLFile, OtherThreadsAreRefusedAndGoThroughMainThread)
{
    TTempDir dir;
    TQVXML doc;
    // savedOff starts as true, so finding it false proves that the refused Save really ran and
    // returned.
    bool savedOff = true, ranInMain = false;
    QString job;
    QThread* t = QThread::create([&] {
        savedOff = doc.Save(dir.File("T.xml"), false, false);
        ranInMain = doc.InMainThread([&] { job = doc.DUTGeneral().Job().GetValue(); doc.DUTGeneral().Job().SetValue("remote"); },
                                     30000);
    });
    doc.DUTGeneral().Job().SetValue("main");
    t->start();
    // The marshalled call runs only when the main thread processes events. A plain wait here would
    // leave the worker blocked until its 30000 ms are over.
    while (!t->wait(10))
        QCoreApplication::processEvents();
    delete t;
    EXPECT_FALSE(savedOff);
    EXPECT_FALSE(QFile::exists(dir.File("T.xml")));
    EXPECT_TRUE(ranInMain);
    EXPECT_EQ(job, "main");
    EXPECT_EQ(doc.DUTGeneral().Job().GetValue(), "remote");
}

TEST(QVXMLFile, MarshalledCallThatTimesOutNeverRuns)
{
    TQVXML doc;
    bool ran = false, result = true;
    QThread* t = QThread::create([&] { result = doc.InMainThread([&] { ran = true; }, 50); });
    t->start();
    // Blocking here keeps the main thread from serving the call, so the 50 ms run out for certain.
    t->wait(); // the main thread processes no events meanwhile
    delete t;
    // Now a call still queued would be delivered. It must have been withdrawn on timeout, because
    // its lambda refers to variables of a caller that may have long gone on.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
}

TEST(QVXMLFile, TemporaryDocumentOfAWorkerThreadWorksThere)
{
    TTempDir dir;
    bool saved = false, loaded = false;
    QThread* t = QThread::create([&] {
        // A document belongs to the thread that creates it, which need not be the main thread. The
        // plain wait below also shows that Save and Load do not depend on the main thread here, as
        // it processes no events meanwhile.
        TQVXML doc;
        doc.DUTGeneral().Job().SetValue("worker");
        saved = doc.Save(dir.File("W.xml"), false, false);
        TQVXML other;
        loaded = other.Load(dir.File("W.xml")) && other.DUTGeneral().Job().GetValue() == "worker";
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_TRUE(saved);
    EXPECT_TRUE(loaded);
}

} // namespace
