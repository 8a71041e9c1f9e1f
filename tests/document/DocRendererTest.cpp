// Report rendering with the program's own style sheet; hostile documents.
#include "document/DocRenderer.h"
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace jx::document;
using namespace jx::document::test;

namespace {

TEST(DocRenderer, ProgramFilesAreBuiltIn)
{
    const QByteArray xsl = TDocRenderer::ProgramStyleSheet();
    EXPECT_TRUE(xsl.contains("xsl:stylesheet"));
    EXPECT_TRUE(xsl.contains("version=\"1.0\""));
    QImage logo;
    ASSERT_TRUE(logo.loadFromData(TDocRenderer::ProgramLogo(), "JPG"));
    EXPECT_GT(logo.width(), 0);
}

TEST(DocRenderer, SavedDocumentBecomesReadableReport)
{
    jx::testsupport::TTempDir dir;
    TQVXML doc;
    doc.DUTGeneral().Manufacturer().SetValue("Transformer Works & Co <Ltd>");
    doc.DUTGeneral().AuxTitleList().SetS(2, "Oil type");
    doc.DUTGeneral().AuxTextList().SetS(2, "mineral");
    doc.JX().Setup().SerialNr().SetValue("SN-4711");
    doc.JX().Setup().JPEGFiles().Add().SetValue("Report1.jpg");
    doc.JX().Setup().JPEGFiles().Add().SetValue("http://127.0.0.1:9/track.jpg");
    TStringTable t;
    t.SetColCount(3);
    t.SetRowCount(3);
    t.SetCell(0, 0, "No");
    t.SetCell(1, 0, "Cx");
    t.SetCell(2, 0, "Hidden");
    t.SetCell(1, 1, "1.234 nF");
    t.SetCell(1, 2, "1.240 nF");
    t.SetCell(2, 1, "secret column");
    TXMLGridType g = doc.JX().MeasData().Grid();
    g.SetGrid(t);
    g.VisibleCols().SetValue("110");
    TXMLSequenceType seq = doc.JX().Sequence();
    t.SetCell(2, 1, "");
    seq.Grid().SetGrid(t);
    seq.AddLimit(2, "UST B", "tan delta", "0.3 %", true, 1, 2, 0.003);
    seq.SetLimitTolerances(true, "tan delta", true, "-10", "15", "", "");
    const QString f = dir.File("Report.xml");
    ASSERT_TRUE(doc.Save(f, true, false));

    QString html, err;
    ASSERT_TRUE(TDocRenderer::RenderDocument(ReadBytes(f), html, &err)) << qPrintable(err);
    EXPECT_TRUE(html.contains("<img src=\"company.jpg\"")) << qPrintable(html.left(400));
    EXPECT_TRUE(html.contains("Report"));
    EXPECT_TRUE(html.contains("Transformer Works &amp; Co &lt;Ltd&gt;"));
    EXPECT_TRUE(html.contains("SN-4711"));
    EXPECT_TRUE(html.contains("1.240 nF"));
    EXPECT_TRUE(html.contains("Oil type"));
    EXPECT_TRUE(html.contains("mineral"));
    EXPECT_FALSE(html.contains("secret column"));
    EXPECT_TRUE(html.contains("<td>2</td>\n<td>UST B</td>\n<td>tan delta</td>")) << qPrintable(html);
    EXPECT_TRUE(html.contains("-10 .. 15 %"));
    EXPECT_TRUE(html.contains("src=\"Report1.jpg\""));
    EXPECT_FALSE(html.contains("track.jpg"));
}

TEST(DocRenderer, EscapedTextsShowTheirLineBreaksAndLimitBandsTheirNames)
{
    jx::testsupport::TTempDir dir;
    TQVXML doc;
    // Child values and the description and instruction cells are stored escaped.
    doc.DUTGeneral().Notes().SetValue("first line\\nsecond line");
    TStringTable t;
    t.SetColCount(13);
    t.SetRowCount(2);
    t.SetCell(1, 1, "HV\\nside");
    t.SetCell(11, 1, "Bitmap\\new.bmp");
    t.SetCell(12, 1, "Connect the HV cable\\r\\nthen press OK\\\\done\\q");
    TXMLSequenceType seq = doc.JX().Sequence();
    seq.Grid().SetGrid(t);
    seq.AddLimit(1, "UST A", "tan delta", "0.3 %", true, 1, 2, 0.003);
    seq.SetLimitTolerances(false, "tan delta", true, "-10", "10", "", "");
    seq.SetLimitTolerances(true, "tan delta", true, "-20", "20", "", "");
    const QString f = dir.File("Escaped.xml");
    ASSERT_TRUE(doc.Save(f, true, false));
    QString html, err;
    ASSERT_TRUE(TDocRenderer::RenderDocument(ReadBytes(f), html, &err)) << qPrintable(err);
    EXPECT_TRUE(html.contains("first line<br>second line")) << qPrintable(html);
    EXPECT_TRUE(html.contains("HV<br>side"));
    EXPECT_TRUE(html.contains("Connect the HV cable<br>then press OK\\done\\q"));
    // The picture cell is a path, not an escaped text.
    EXPECT_TRUE(html.contains("Bitmap\\new.bmp"));
    EXPECT_TRUE(html.contains("<th>PASS</th>\n<th>ATTENTION</th>")) << qPrintable(html);
    EXPECT_FALSE(html.contains("<th>Fail</th>"));
    EXPECT_TRUE(html.contains("-10 .. 10 %</td>\n<td>-20 .. 20 %"));
}

TEST(DocRenderer, BrokenDocumentIsAnError)
{
    QString html = "unchanged", err;
    EXPECT_FALSE(TDocRenderer::RenderDocument("<QVOXDoc><JX>", html, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(html, "unchanged");
}

struct HostileFixture : ::testing::Test {
    jx::testsupport::TTempDir Dir;
    QString Secret;
    void SetUp() override
    {
        Secret = Dir.File("secret.txt");
        ASSERT_TRUE(WriteBytes(Secret, "TOPSECRET-42"));
    }
    QString Url() const { return "file://" + Secret; }
};

TEST_F(HostileFixture, ExternalEntitiesAreNotLoaded)
{
    const QByteArray xml = QString("<?xml version=\"1.0\"?>\n<!DOCTYPE QVOXDoc [<!ENTITY x SYSTEM \"%1\">"
                                   "<!ENTITY y SYSTEM \"%2\">]>\n"
                                   "<QVOXDoc Name=\"&x;\"><DUTGeneral><Job Value=\"a\"/><Notes Value=\"n\">&y;</Notes></DUTGeneral></QVOXDoc>")
                               .arg(Url(), Secret)
                               .toUtf8();
    QString html, err;
    TDocRenderer::RenderDocument(xml, html, &err);
    EXPECT_FALSE(html.contains("TOPSECRET")) << qPrintable(html);

    // The document loader does not expand them either.
    const QString f = Dir.File("entity.xml");
    ASSERT_TRUE(WriteBytes(f, xml));
    TQVXML doc;
    if (doc.Load(f))
        EXPECT_FALSE(doc.XML().contains("TOPSECRET"));
}

TEST_F(HostileFixture, StyleSheetBesideDocumentIsNeverUsed)
{
    // A style sheet named like the program's own lies beside the document.
    const QString xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                        "<xsl:template match=\"/\"><html>FOREIGN <xsl:value-of select=\"document('" + Url() + "')\"/></html>"
                        "</xsl:template></xsl:stylesheet>";
    ASSERT_TRUE(WriteBytes(Dir.File("QVOXDoc.xsl"), xsl.toUtf8()));
    TQVXML doc;
    const QString f = Dir.File("doc.xml");
    ASSERT_TRUE(doc.Save(f, false, false));
    QString html, err;
    ASSERT_TRUE(TDocRenderer::RenderDocument(ReadBytes(f), html, &err)) << qPrintable(err);
    EXPECT_FALSE(html.contains("FOREIGN"));
    EXPECT_FALSE(html.contains("TOPSECRET"));
}

TEST_F(HostileFixture, TransformationHasNoFileOrNetworkAccess)
{
    struct Case { const char* Name; QString Body; };
    const QString out = Dir.File("written.html");
    const Case cases[] = {
        {"document() of a file URL", "<xsl:value-of select=\"document('" + Url() + "')\"/>"},
        {"document() of a path", "<xsl:value-of select=\"document('" + Secret + "')\"/>"},
        {"document() over the network", "<xsl:value-of select=\"document('http://127.0.0.1:9/x.xml')\"/>"},
        {"file written by exsl:document",
         "<exsl:document xmlns:exsl=\"http://exslt.org/common\" href=\"" + out + "\">x</exsl:document>"},
        {"folder created by exsl:document",
         "<exsl:document xmlns:exsl=\"http://exslt.org/common\" href=\"" + Dir.File("newdir/x.html") + "\">x</exsl:document>"},
    };
    for (const Case& c : cases) {
        const QString xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                            "extension-element-prefixes=\"exsl\" xmlns:exsl=\"http://exslt.org/common\">"
                            "<xsl:template match=\"/\"><html>" + c.Body + "</html></xsl:template></xsl:stylesheet>";
        QString html, err;
        TDocRenderer::Render("<QVOXDoc/>", xsl.toUtf8(), html, &err);
        EXPECT_FALSE(html.contains("TOPSECRET")) << c.Name;
        EXPECT_FALSE(QFile::exists(out)) << c.Name;
        EXPECT_FALSE(QDir(Dir.File("newdir")).exists()) << c.Name;
    }
}

} // namespace
