// The file manager over a document writer on its own bus, with scripted
// answers, a fake mount list and temporary folders.
#include "platform/MessageIds.h"
#include "tests/document/JXDocWriter.h"
#include "document/QVXML.h"
#include "document/ui/JXFileManagers.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/WinMsgList.h"
#include "platform/NotifyTarget.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"
#include "touchui/PanelButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace jx::document;
using namespace jx::document::ui;
using jx::platform::TScriptedUiServices;
using jx::testsupport::ReadFileBytes;
using jx::testsupport::WriteFileBytes;
using jx::platform::TUiServicesOverride;
namespace JXConsts = jx::foundation::JXConsts;

namespace {

class TFakeHost : public IFileManagerHost {
public:
    TQVXML Doc;
    jx::foundation::TWinMsgList MsgBus;
    QString Root;
    bool Touch = false;
    int SettingsChanges = 0;
    TQVXML& Document() override { return Doc; }
    void NotifyPages(uint32_t AMsg, intptr_t AWParam) override { MsgBus.SendNotifyAll(AMsg, AWParam, 0); }
    QString DataPath() const override { return Root + "/Data/"; }
    QString WorkingPath() const override { return Root + "/Data/Working/"; }
    QString TemplatesPath() const override { return Root + "/Templates/"; }
    QString AppDataFolder() const override { return Root + "/AppData/"; }
    QString DefaultDocName() const override { return "JX6105a"; }
    bool TouchScreen() const override { return Touch; }
    void SettingsChanged() override { ++SettingsChanges; }
    bool DoCopyFile(const QString& S, const QString& D) override { return QFile::copy(S, D); }
    // The program's language: the texts it has, and what was asked of it
    // (none given: the host has no language).
    QMap<QString, QString> Texts;
    QStringList Asked;
    bool MakeText(const QString& ASection, const QString& AName, QString& AValue) override
    {
        if (Texts.isEmpty())
            return false;
        Asked << ASection + "/" + AName;
        AValue = Texts.value(AName, AValue);
        return true;
    }
    bool SaveAsCSV(const QString& F) override
    {
        const QFileInfo I(F);
        return WriteFileBytes(I.path() + "/" + I.completeBaseName() + ".csv", "csv of " + Doc.DUTGeneral().Location().GetValue().toUtf8());
    }
};

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        H.Root = Tmp.Path();
        for (const char* D : {"Data/Working", "Templates", "AppData", "Stick"})
            QDir().mkpath(H.Root + "/" + D);
        Writer = std::make_unique<TJXDocWriter>(H.Doc, H.MsgBus);
        Writer->DataPath = [this] { return H.DataPath(); };
        Writer->DefaultDocName = [] { return QStringLiteral("JX6105a"); };
        Writer->SaveAsCSV = [this](const QString& F) { return H.SaveAsCSV(F); };
        Reads.SetHandler([this](jx::platform::TMessage& M) {
            if (M.Msg == jx::WM_DOC_READ)
                ++DocReads;
        });
        H.MsgBus.RegisterHWND(&Reads);
        Mounts = {{QStringLiteral("/"), QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), false}};
        FM = std::make_unique<TJXFileManager>(H, nullptr, [this] { return Mounts; });
    }
    void TearDown() override { H.MsgBus.UnRegisterHWND(&Reads); }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A saved document at Name with the site text, then changed to Changed
    // and stored continuously (the saved-state copy keeps the saved one).
    void OpenChanged(const QString& Name, const QString& Saved, const QString& Changed)
    {
        H.Doc.New();
        H.Doc.SetFileName(Name);
        H.Doc.DUTGeneral().Location().SetValue(Saved);
        ASSERT_TRUE(Writer->SaveJXDocFile(Name, 8));
        H.Doc.DUTGeneral().Location().SetValue(Changed);
        H.MsgBus.SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
        Pump();
        ASSERT_TRUE(QFile::exists(Name + ".save"));
    }
    static QString SiteOf(const QString& File)
    {
        TQVXML D;
        return D.Load(File) ? D.DUTGeneral().Location().GetValue() : QStringLiteral("<unreadable>");
    }

    jx::testsupport::TTempDir Tmp;
    TFakeHost H;
    std::unique_ptr<TJXDocWriter> Writer;
    jx::platform::TNotifyTarget Reads;
    int DocReads = 0;
    QList<jx::platform::TMountInfo> Mounts;
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
    std::unique_ptr<TJXFileManager> FM;
};

} // namespace

TEST_F(FileManagerTest, CheckIfFileSavedAsksOnlyWithASavedStateCopy)
{
    H.Doc.New();
    const QString A = H.DataPath() + "A.xml";
    H.Doc.SetFileName(A);
    ASSERT_TRUE(Writer->SaveJXDocFile(A, 8));
    EXPECT_EQ(FM->CheckIfFileSaved(), 0);
    EXPECT_EQ(Ui.QuestionCount(), 0);

    OpenChanged(A, "saved", "changed");
    struct Case {
        int Answer, Result;
        const char* SiteOnDisk;
    };
    // Cancel keeps everything; No puts the saved state back as working file.
    for (const Case& C : {Case{jx::platform::mrCancel, 2, "changed"}, Case{jx::platform::mrNo, 7, "saved"}}) {
        SCOPED_TRACE(C.Answer);
        Ui.QueueResult(C.Answer);
        EXPECT_EQ(FM->CheckIfFileSaved(), C.Result);
        EXPECT_EQ(SiteOf(A), C.SiteOnDisk);
    }
    EXPECT_FALSE(QFile::exists(A + ".save"));
    EXPECT_TRUE(Ui.LastQuestion().Text.contains(A));
}

TEST_F(FileManagerTest, FailingRestoreKeepsBothFiles)
{
    const QString A = H.DataPath() + "A.xml";
    OpenChanged(A, "saved", "changed");
    // The copy cannot replace the working file: a folder stands in its way.
    const QByteArray Save = ReadFileBytes(A + ".save");
    ASSERT_TRUE(QFile::remove(A));
    ASSERT_TRUE(QDir().mkpath(A + "/blocker"));
    EXPECT_FALSE(FM->DoRestoreFile(A));
    EXPECT_EQ(ReadFileBytes(A + ".save"), Save);
    EXPECT_TRUE(QFileInfo(A).isDir());
}

TEST_F(FileManagerTest, SaveAsKeepsTheOriginalsSavedState)
{
    const QString A = H.DataPath() + "A.xml", B = H.DataPath() + "B.xml";
    OpenChanged(A, "saved", "changed");
    const QByteArray Original = ReadFileBytes(A + ".save");
    Ui.QueueText(B);
    FM->bnSaveAsClick();
    Pump();
    EXPECT_EQ(FM->SaveAsResult, 1);
    EXPECT_EQ(ReadFileBytes(A), Original) << "the original keeps its last saved state";
    EXPECT_EQ(SiteOf(B), "changed");
    EXPECT_EQ(H.Doc.GetFileName(), B);
    EXPECT_EQ(H.Doc.JX().GetName(), "B");
    EXPECT_FALSE(QFile::exists(B + ".save"));
    EXPECT_EQ(ReadFileBytes(H.DataPath() + "B.csv"), "csv of changed");
    EXPECT_EQ(FM->LastFiles.value(0), B);
    EXPECT_EQ(H.SettingsChanges, 1);
}

TEST_F(FileManagerTest, SaveOfAnUnnamedTestIsSaveAs)
{
    H.Doc.New();
    H.Doc.SetFileName(H.DataPath() + "jx6105A.xml");
    Ui.QueueCancel();
    FM->bnSaveClick();
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Kind, jx::platform::uqSaveFile);
    EXPECT_EQ(Ui.LastQuestion().Value, JXConsts::SNewTest());
    EXPECT_EQ(FM->SaveAsResult, 2);
}

TEST_F(FileManagerTest, CopyToUSBWithoutAStickSaysSo)
{
    // On the touch screen, with only fixed and system mounts: none is a stick.
    struct TTouchHost : TFakeHost {
        bool RunOnTouchScreen() const override { return true; }
    };
    TTouchHost T;
    T.Root = H.Root;
    Mounts << jx::platform::TMountInfo{H.Root + "/run/netns", "nsfs", "nsfs", false}
           << jx::platform::TMountInfo{H.Root + "/data", "/dev/sda2", "ext4", false};
    TJXFileManager Touch(T, nullptr, [this] { return Mounts; });
    Touch.USBDriveDetect1->Poll();
    EXPECT_FALSE(Touch.bnCopyToUSB->isEnabled());
    T.Doc.SetFileName(H.DataPath() + "B.xml");
    Touch.bnCopyToUSBClick();
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Kind, jx::platform::uqMessageBox) << "no file name is proposed";
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SMsgNoUSBStick());
    EXPECT_EQ(Touch.SaveAsResult, 2);
}

TEST_F(FileManagerTest, CopyToAReusedStickFolderCleansItAndFailsWhenUnwritable)
{
    const QString StickRoot = H.Root + "/Stick/USB DISK";
    QDir().mkpath(StickRoot);
    Mounts << jx::platform::TMountInfo{StickRoot, "/dev/sdb1", "vfat", true};
    FM->USBDriveDetect1->Poll();
    const QString A = H.DataPath() + "A.xml";
    OpenChanged(A, "saved", "changed");
    H.Doc.JX().Setup().JPEGCount().SetValue(1);
    WriteFileBytes(H.DataPath() + "A1.jpg", "picture 1");
    WriteFileBytes(H.DataPath() + "QVOXDoc.xsl", "new sheet");
    WriteFileBytes(H.DataPath() + "company.jpg", "logo");
    const QString Dest = StickRoot + "/A.xml";
    for (const char* Stale : {"A.xml.save", "A.~xml", "A2.jpg", "A3.jpg"})
        WriteFileBytes(StickRoot + "/" + Stale, "stale");
    WriteFileBytes(StickRoot + "/A1.jpg", "old picture");
    WriteFileBytes(StickRoot + "/QVOXDoc.xsl", "old sheet");

    Ui.QueueText(Dest);
    FM->bnCopyToUSBClick();
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.Questions().first().Value, Dest) << "the mount path with its blank";
    EXPECT_EQ(FM->SaveAsResult, 1);
    EXPECT_EQ(SiteOf(Dest), "changed");
    // A copy is no save of the open test: it keeps its unsaved changes and
    // their saved-state copy.
    EXPECT_EQ(SiteOf(A), "changed");
    EXPECT_EQ(SiteOf(A + ".save"), "saved");
    EXPECT_EQ(H.Doc.GetFileName(), A) << "the open test keeps its name";
    for (const char* Gone : {"A.xml.save", "A.~xml", "A2.jpg", "A3.jpg"})
        EXPECT_FALSE(QFile::exists(StickRoot + "/" + Gone)) << Gone;
    EXPECT_EQ(ReadFileBytes(StickRoot + "/A1.jpg"), "picture 1");
    EXPECT_EQ(ReadFileBytes(StickRoot + "/QVOXDoc.xsl"), "new sheet");
    EXPECT_EQ(ReadFileBytes(StickRoot + "/company.jpg"), "logo");

    // A destination below a file cannot be written: reported, not success.
    WriteFileBytes(H.Root + "/plainfile", "x");
    EXPECT_FALSE(FM->CopyAllFiles(H.Root + "/plainfile/A.xml"));
    EXPECT_EQ(H.Doc.GetFileName(), A);
}

TEST_F(FileManagerTest, NewFromTemplateLeavesTheTemplateAlone)
{
    TQVXML T;
    T.New();
    T.DUTGeneral().Location().SetValue("template site");
    auto G = T.JX().MeasData().Grid();
    G.SetRowCount(4);
    G.SetCell(0, 2, "old value");
    const QString Tpl = H.TemplatesPath() + "Trafo.xml";
    ASSERT_TRUE(T.Save(Tpl, false, false));
    const QByteArray TplBytes = ReadFileBytes(Tpl);
    WriteFileBytes(H.DataPath() + "Trafo.xml", "taken");

    H.Doc.New();
    H.Doc.SetFileName(H.DataPath() + "Open.xml");
    Ui.QueueText(Tpl);
    FM->bnLoadFromTemplateClick();
    Pump();
    EXPECT_EQ(H.Doc.GetFileName(), H.DataPath() + "Trafo1.xml");
    EXPECT_EQ(H.Doc.JX().MeasData().Grid().GetRowCount(), 2);
    EXPECT_EQ(ReadFileBytes(Tpl), TplBytes);
    EXPECT_EQ(SiteOf(H.DataPath() + "Trafo1.xml"), "template site");
    EXPECT_EQ(ReadFileBytes(H.DataPath() + "Trafo.xml"), "taken");
}

TEST_F(FileManagerTest, AStorePostedBeforeNewMissesTheNewDocument)
{
    const QString A = H.DataPath() + "A.xml", N = H.DataPath() + "Fresh.xml";
    H.Doc.New();
    H.Doc.SetFileName(A);
    H.Doc.JX().SetName("A");
    H.Doc.DUTGeneral().Location().SetValue("A site");
    ASSERT_TRUE(Writer->SaveJXDocFile(A, 8));
    const QByteArray ABytes = ReadFileBytes(A);
    H.MsgBus.SendNotifyAll(jx::WM_DOC_WRITE, 0, 0); // posted, not yet written
    Ui.QueueText(N);
    FM->bnNewTestClick();
    Pump();
    EXPECT_EQ(ReadFileBytes(A), ABytes);
    EXPECT_GE(Writer->Dropped, 1);
    EXPECT_EQ(H.Doc.GetFileName(), N);
    EXPECT_TRUE(QFile::exists(N));
    EXPECT_FALSE(QFile::exists(N + ".save")) << "the new test is saved explicitly";
}

TEST_F(FileManagerTest, HistoryKeepsFourFullPathsWithoutDuplicates)
{
    QStringList Files;
    for (const char* N : {"eins.xml", "Prüfung Ω.xml", "drei.xml", "vier.xml", "fünf.xml"}) {
        Files << H.DataPath() + QString::fromUtf8(N);
        TQVXML D;
        D.New();
        ASSERT_TRUE(D.Save(Files.last(), false, false));
    }
    for (const QString& F : Files) {
        H.Doc.SetFileName(F);
        FM->AddNewFileName();
    }
    H.Doc.SetFileName(Files[1]);
    FM->AddNewFileName(); // again: to the top, once
    const QStringList Expected{Files[1], Files[4], Files[3], Files[2]};
    EXPECT_EQ(FM->LastFiles, Expected);
    TJXFileManager Again(H, nullptr, [this] { return Mounts; });
    EXPECT_EQ(Again.LastFiles, Expected);
    EXPECT_TRUE(ReadFileBytes(FM->LastFilesName).startsWith(Files[1].toUtf8() + "\r\n"));
    Again.FormShow();
    int Shown = 0;
    for (auto* B : Again.bnHis)
        Shown += B->isVisibleTo(&Again);
    EXPECT_EQ(Shown, 3);
}

TEST_F(FileManagerTest, FailedLoadIsReportedAndChangesNothing)
{
    const QString Bad = H.DataPath() + "broken.xml";
    WriteFileBytes(Bad, "<not a document");
    H.Doc.New();
    H.Doc.SetFileName(H.DataPath() + "Open.xml");
    H.Doc.DUTGeneral().Location().SetValue("kept");
    FM->LastFiles = {Bad};
    DocReads = 0;
    FM->LoadFileClick(0, false);
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("broken.xml"));
    EXPECT_EQ(H.Doc.GetFileName(), H.DataPath() + "Open.xml");
    EXPECT_EQ(H.Doc.DUTGeneral().Location().GetValue(), "kept");
    EXPECT_EQ(DocReads, 0);

    // The explicit Load reports the same way.
    Ui.Clear();
    Ui.QueueText(Bad);
    FM->bnLoadClick();
    EXPECT_EQ(H.Doc.GetFileName(), H.DataPath() + "Open.xml");
    EXPECT_EQ(DocReads, 0);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("broken.xml"));
}

TEST_F(FileManagerTest, DialogTextsComeFromTheHostsLanguage)
{
    TXMLDialogTexts& T = XMLDialogTexts();
    const TXMLDialogTexts English = T;
    // Without a language (the fixture's host) the dialogs stay English.
    EXPECT_EQ(T.SSaveFile, English.SSaveFile);
    EXPECT_TRUE(H.Asked.isEmpty());

    H.Texts = {{"SSaveFile", "Datei speichern"}, {"SNewFolder", "Neuer Ordner"}};
    TJXFileManager Translated(H, nullptr, [this] { return Mounts; });
    EXPECT_EQ(T.SSaveFile, "Datei speichern");
    EXPECT_EQ(T.SNewFolder, "Neuer Ordner");
    // A text the language lacks keeps its English one.
    EXPECT_EQ(T.SDirName, English.SDirName);
    EXPECT_TRUE(H.Asked.contains("XMLDialogs/SSaveFile"));
    EXPECT_TRUE(H.Asked.contains("XMLDialogs/SDirName"));
    T = English;
}
