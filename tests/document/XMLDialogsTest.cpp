// The program's own open and save dialogs, offscreen, in temporary folders.
#include "document/QVXML.h"
#include "document/ui/XMLDialogs.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "touchui/TSComboBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace jx::document::ui;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;

namespace {

class XMLDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = Tmp.Path();
        QDir(Root).mkpath("sub/deeper");
        for (const char* N : {"a.xml", "b.XML", "c.bmp", "d.txt", "sub/e.xml"})
            Touch(Root + "/" + N);
    }
    static void Touch(const QString& P, const QByteArray& Data = "x")
    {
        QFile F(P);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }
    static QStringList Names(const QStringList& Paths)
    {
        QStringList Out;
        for (const QString& P : Paths)
            Out << QFileInfo(P).fileName();
        Out.sort(Qt::CaseInsensitive);
        return Out;
    }
    void Show(TXMLOpenDialog& D, const QString& Folder, const QString& Filter)
    {
        D.SetPath(Folder);
        D.SetFilter(Filter);
        ASSERT_TRUE(D.WaitForListing());
    }

    jx::testsupport::TTempDir Tmp;
    QString Root;
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
};

} // namespace

TEST_F(XMLDialogsTest, FilterShowsFoldersAndMatchingExtensions)
{
    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    struct Case {
        const char* Filter;
        QStringList Expected;
    };
    const Case Cases[] = {
        {".xml", {"a.xml", "b.XML", "sub"}},
        {".xml|.bmp", {"a.xml", "b.XML", "c.bmp", "sub"}},
        {"", {"a.xml", "b.XML", "c.bmp", "d.txt", "sub"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Filter);
        Show(D, Root, QString::fromLatin1(C.Filter));
        EXPECT_EQ(Names(D.ListedPaths()), C.Expected);
    }
}

TEST_F(XMLDialogsTest, PathTakesOnlyExistingAbsoluteFolders)
{
    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    D.SetPath("sub"); // relative: nothing
    EXPECT_EQ(D.Path(), QDir(Root).absolutePath());
    D.SetPath(Root + "/missing"); // hidden dialog: nothing, no message
    EXPECT_EQ(D.Path(), QDir(Root).absolutePath());
    EXPECT_EQ(Ui.QuestionCount(), 0);
    D.show();
    D.SetPath(Root + "/missing");
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("missing"));
    EXPECT_EQ(D.Path(), QDir(Root).absolutePath());
    D.bnMyComputerClick();
    EXPECT_TRUE(D.Path().isEmpty());
    EXPECT_TRUE(D.ListedPaths().contains("/"));
    D.hide();
}

TEST_F(XMLDialogsTest, TypedNamesKeepOneExtensionAndMayChangeTheFolder)
{
    TXMLSaveDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    D.SetFileName(Root + "/a.xml");
    struct Case {
        const char* Typed;
        QString Folder;
        QString File;
    };
    const Case Cases[] = {
        {"report", Root, Root + "/report.xml"},
        {"report.xml", Root, Root + "/report.xml"},
        {"sub/inner.xml", Root + "/sub", Root + "/sub/inner.xml"},
        {"deeper/x", Root + "/sub/deeper", Root + "/sub/deeper/x.xml"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        D.cbFileName->SetCaption(QString::fromLatin1(C.Typed));
        D.cbFileNameChange();
        EXPECT_EQ(D.Path(), QDir(C.Folder).absolutePath());
        EXPECT_EQ(D.FileName(), C.File);
    }
    EXPECT_EQ(Ui.QuestionCount(), 0);
    // An invalid name is refused and the name box gets the last name back.
    D.cbFileName->SetCaption("bad:name?");
    D.cbFileNameChange();
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("bad:name?"));
    EXPECT_EQ(D.cbFileName->Caption(), "x");
}

TEST_F(XMLDialogsTest, OpenHistoryKeepsTenFullPathsNewestFirst)
{
    const QString Folder = Root + QString::fromUtf8("/Prüfungen Ω");
    QDir().mkpath(Folder);
    QStringList Files;
    for (int i = 0; i < 11; ++i) {
        Files << Folder + QStringLiteral("/t%1.xml").arg(i);
        Touch(Files.last());
    }
    const QString Cfg = Tmp.File("names.cfg");
    {
        TXMLOpenDialog D;
        D.SetCFGFileName(Cfg);
        Show(D, Folder, ".xml");
        for (const QString& F : Files) {
            D.lbFilesClick(F);
            D.bnOpenClick();
            EXPECT_EQ(D.result(), 1);
        }
        D.lbFilesClick(Files[5]); // again: moves to the top, no duplicate
        D.bnOpenClick();
    }
    TXMLOpenDialog Again;
    Again.SetCFGFileName(Cfg);
    const QStringList H = Again.History();
    ASSERT_EQ(H.size(), 10);
    EXPECT_EQ(H[0], Files[5]);
    EXPECT_EQ(H[1], Files[10]);
    EXPECT_FALSE(H.contains(Files[0]));
    EXPECT_EQ(H.count(Files[5]), 1);
    QFile F(Cfg);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_TRUE(F.readAll().startsWith(Files[5].toUtf8() + "\r\n"));
}

TEST_F(XMLDialogsTest, OpenRefusesMissingFiles)
{
    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    D.SetFileName(Root + "/nothere.xml");
    D.setResult(0);
    D.bnOpenClick();
    EXPECT_EQ(D.result(), 0);
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("nothere.xml"));
    EXPECT_TRUE(D.History().isEmpty());
}

TEST_F(XMLDialogsTest, SaveAsksBeforeReplacing)
{
    TXMLSaveDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    D.SetFileName(Root + "/new.xml");
    for (int Answer : {jx::platform::mrCancel, jx::platform::mrOk}) {
        SCOPED_TRACE(Answer);
        Ui.Clear();
        Ui.QueueResult(Answer);
        D.setResult(0);
        D.cbFileName->SetCaption("a");
        D.bnSaveClick();
        ASSERT_EQ(Ui.QuestionCount(), 1);
        EXPECT_TRUE(Ui.LastQuestion().Text.contains("already exists"));
        EXPECT_EQ(D.result(), Answer == jx::platform::mrOk ? 1 : 0);
    }
    Ui.Clear();
    D.setResult(0);
    D.cbFileName->SetCaption("fresh");
    D.bnSaveClick();
    EXPECT_EQ(Ui.QuestionCount(), 0);
    EXPECT_EQ(D.result(), 1);
    EXPECT_EQ(D.FileName(), Root + "/fresh.xml");
    EXPECT_EQ(D.History().first(), Root + "/fresh.xml");
}

TEST_F(XMLDialogsTest, DoubleClickEntersFoldersAndConfirmsFiles)
{
    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    D.lbFilesDblClick(Root + "/sub");
    EXPECT_EQ(D.Path(), QDir(Root + "/sub").absolutePath());
    ASSERT_TRUE(D.WaitForListing());
    D.setResult(0);
    D.lbFilesDblClick(Root + "/sub/e.xml");
    EXPECT_EQ(D.result(), 1);
    EXPECT_EQ(D.FileName(), Root + "/sub/e.xml");
    D.bnDirUpClick();
    EXPECT_EQ(D.Path(), QDir(Root).absolutePath());
}

TEST_F(XMLDialogsTest, NewFolderInsideTheShownOne)
{
    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml");
    Ui.QueueText("made");
    D.bnNewClick();
    EXPECT_TRUE(QFileInfo(Root + "/made").isDir());
    Ui.QueueText("../escape");
    D.bnNewClick();
    EXPECT_FALSE(QFileInfo(Tmp.Path() + "/../escape").exists());
    EXPECT_EQ(Ui.LastQuestion().Text, XMLDialogTexts().SErrCreateDir);
}

TEST_F(XMLDialogsTest, PreviewUsesTheProgramStyleSheetOnly)
{
    jx::document::TQVXML Doc;
    Doc.New();
    Doc.DUTGeneral().Location().SetValue("Preview Site");
    const QString File = Root + "/doc.xml";
    ASSERT_TRUE(Doc.Save(File, false, false));
    // A style sheet beside the document must not be used.
    Touch(Root + "/QVOXDoc.xsl",
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template match=\"/\"><html><body>HOSTILE</body></html></xsl:template></xsl:stylesheet>");
    QImage Pic(8, 8, QImage::Format_RGB32);
    Pic.fill(Qt::red);
    ASSERT_TRUE(Pic.save(Root + "/pic.bmp"));

    TXMLOpenDialog D;
    D.SetCFGFileName(Tmp.File("names.cfg"));
    Show(D, Root, ".xml|.bmp");
    D.lbFilesClick(File);
    ASSERT_EQ(D.PreviewKind(), 1);
    const QString Text = D.WebBrowser1->toPlainText();
    EXPECT_TRUE(Text.contains("Preview Site"));
    EXPECT_FALSE(Text.contains("HOSTILE"));
    D.lbFilesClick(Root + "/pic.bmp");
    EXPECT_EQ(D.PreviewKind(), 2);
    D.lbFilesClick(Root + "/d.txt");
    EXPECT_EQ(D.PreviewKind(), 0);
}
