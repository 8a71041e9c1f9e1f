// libxslt and libxml2 are loaded on the first rendering: a process that
// never renders a report never maps them, and libraries that cannot be
// loaded fail every rendering cleanly, naming the library.
#include "document/DocRenderer.h"
#include "document/XsltLibrary.h"
#include "tests/document/DocTestUtil.h"
#include "tests/platform/ChildHelper.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace jx::document;
using namespace jx::document::test;
using jx::platform::testing::HelperArg;
using jx::platform::testing::Mapped;
using jx::platform::testing::RunHelper;

namespace {

const char* const cMissing = "libjx-no-such-xslt.so.0";
const QByteArray cXml = "<QVOXDoc><Title>Bushing C1</Title></QVOXDoc>";
const QByteArray cXsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                        "<xsl:output method=\"html\"/><xsl:template match=\"/\"><p><xsl:value-of select=\"//Title\"/></p>"
                        "</xsl:template></xsl:stylesheet>";

} // namespace

// Helper: runs in a fresh process. "real" renders with the delivered
// libraries, "missing-xml" / "missing-xslt" point that library at a soname
// that does not exist first.
TEST(XsltLibraryChild, DISABLED_Load)
{
    const QString Case = HelperArg();
    if (Case.isEmpty())
        GTEST_SKIP();
    ASSERT_FALSE(TXsltLibrary::Loaded());
    ASSERT_FALSE(Mapped("libxslt.so")) << "linked into the program or loaded before any rendering";
    ASSERT_FALSE(Mapped("libxml2.so"));
    jx::testsupport::TTempDir Dir;
    const QString DocFile = Dir.File("Report.xml");
    ASSERT_TRUE(WriteBytes(DocFile, cXml));
    // The built-in style sheet is read without the libraries.
    EXPECT_FALSE(TDocRenderer::ProgramStyleSheet().isEmpty());
    EXPECT_FALSE(Mapped("libxslt.so"));
    QString Html, Error;
    if (Case != "real") {
        (Case == "missing-xml" ? TXsltLibrary::XmlSoname : TXsltLibrary::XsltSoname) = QString::fromLatin1(cMissing);
        // Every way in fails before it parses or writes anything, with the library named.
        const struct {
            const char* What;
            std::function<bool(QString*)> Call;
        } Calls[] = {
            {"style sheet", [&](QString* E) { return TDocRenderer::Render(cXml, cXsl, Html, E); }},
            {"program style sheet", [&](QString* E) { return TDocRenderer::RenderDocument(cXml, Html, E); }},
            {"no style sheet", [&](QString* E) { return TDocRenderer::Render(cXml, QByteArray(), Html, E); }},
            {"report file", [&](QString* E) { return TDocRenderer::RenderReportFile(DocFile, Html, E); }},
        };
        for (const auto& C : Calls) {
            Html = QStringLiteral("unchanged");
            Error.clear();
            EXPECT_FALSE(C.Call(&Error)) << C.What;
            EXPECT_TRUE(Error.startsWith("cannot load the XSLT library: ")) << C.What << ": " << Error.toStdString();
            EXPECT_TRUE(Error.contains(cMissing)) << C.What << ": " << Error.toStdString();
            EXPECT_EQ(Html, "unchanged") << C.What;
        }
        // Without a place for the error text it fails all the same.
        EXPECT_FALSE(TDocRenderer::Render(cXml, cXsl, Html));
        EXPECT_FALSE(QFileInfo::exists(TDocRenderer::ReportFileName(DocFile)));
        EXPECT_FALSE(TXsltLibrary::Loaded());
        EXPECT_FALSE(Mapped("libxslt.so"));
        EXPECT_FALSE(Mapped("libxml2.so")) << "left loaded by the failed attempt";
        // With the name right again the next rendering loads them.
        TXsltLibrary::XmlSoname = QStringLiteral("libxml2.so.2");
        TXsltLibrary::XsltSoname = QStringLiteral("libxslt.so.1");
    }
    ASSERT_TRUE(TDocRenderer::Render(cXml, cXsl, Html, &Error)) << Error.toStdString();
    EXPECT_TRUE(Html.contains("<p>Bushing C1</p>")) << Html.toStdString();
    EXPECT_TRUE(TXsltLibrary::Loaded());
    EXPECT_TRUE(Mapped("libxslt.so.1"));
    // The errors of the libraries themselves still come through the table.
    EXPECT_FALSE(TDocRenderer::Render("<QVOXDoc>", cXsl, Html, &Error));
    EXPECT_TRUE(Error.startsWith("document does not parse: ")) << Error.toStdString();
    QString Report;
    ASSERT_TRUE(TDocRenderer::RenderReportFile(DocFile, Report, &Error)) << Error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Report));
}

TEST(XsltLibrary, LoadedOnFirstRenderingAndAMissingLibraryFailsCleanly)
{
    for (const char* Case : {"real", "missing-xml", "missing-xslt"}) {
        EXPECT_TRUE(RunHelper("XsltLibraryChild.DISABLED_Load", Case));
    }
}
