// A test opened, changed and saved under another name, through the file
// manager and through a remote SAVE: opening leaves the file as it is, the
// copy carries its own name, and the original keeps its saved state.
#include "AppFixture.h"

#include "app/JXFileManagerHost.h"
#include "platform/MessageIds.h"
#include "document/QVXML.h"
#include "document/ui/JXFileManagers.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include <QFileInfo>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

QByteArray Bytes(const QString& F)
{
    QFile File(F);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The JX section's Name as the file holds it.
QString StoredJXName(const QString& F)
{
    jx::document::TQVXML D;
    if (!D.Load(F))
        return QStringLiteral("<unreadable>");
    return D.JX().GetName();
}

class TDocumentSaveAs : public TAppFixture {
protected:
    // A document A written by the program with a JX name of its own, as
    // another instrument leaves it.
    void MakeA()
    {
        Start({"/SIM", "/6145"});
        FW().Config().SetUserInterface(jx::instrument::uiStandard);
        Folder = Tmp.Path() + "/docs/QVOX/tests";
        QDir().mkpath(Folder);
        A = Folder + "/A.xml";
        jx::document::TQVXML& Doc = *Program->Document();
        Doc.SetFileName(A);
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 8, 0);
        Pump();
        jx::document::TQVXML Other;
        ASSERT_TRUE(Other.Load(A));
        Other.JX().SetName(QStringLiteral("Zavra 6145 G(15 kV)"));
        ASSERT_TRUE(Other.Save(A, false, false));
        ASSERT_FALSE(QFileInfo::exists(A + ".save"));
        // The program holds another test when A is opened.
        Doc.SetFileName(Folder + "/Other.xml");
    }
    // Opens a file through the file manager's Load, in standard operation.
    void OpenWithFileManager(const QString& F)
    {
        Ui.QueueText(F);
        FileManager()->bnLoadClick();
        Pump();
    }
    // A change the pages store continuously (the document becomes "not saved").
    void Change()
    {
        Program->Document()->DUTGeneral().Notes().SetValue(QStringLiteral("changed after saving"));
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
        Pump();
    }
    // A host with remote control on the program's LAN server.
    void ConnectRemote(TRemoteTestClient& C)
    {
        ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    }
    QString Folder, A;
};

} // namespace

TEST_F(TDocumentSaveAs, OpeningLeavesTheFileAsItIs)
{
    MakeA();
    const QByteArray Before = Bytes(A);
    OpenWithFileManager(A);
    EXPECT_EQ(Program->Document()->GetFileName(), A);
    EXPECT_FALSE(QFileInfo::exists(A + ".save")) << "an open is no change";
    EXPECT_EQ(Bytes(A), Before) << "the open does not rewrite the file";
    // Nor does leaving it (a store of the open test), though its JX name was
    // another instrument's.
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
    Pump();
    EXPECT_FALSE(QFileInfo::exists(A + ".save"));
    EXPECT_EQ(Bytes(A), Before);
    EXPECT_EQ(FileManager()->CheckIfFileSaved(), 0);
    EXPECT_FALSE(Main().windowTitle().contains("modified")) << Main().windowTitle().toStdString();
}

TEST_F(TDocumentSaveAs, SaveAsKeepsTheOriginalAndNamesTheCopy)
{
    MakeA();
    OpenWithFileManager(A);
    const QByteArray Saved = Bytes(A);
    Change();
    ASSERT_TRUE(QFileInfo::exists(A + ".save"));

    const QString B = Folder + "/B.xml";
    Ui.QueueText(B);
    FileManager()->bnSaveAsClick();
    Pump();
    EXPECT_EQ(Program->Document()->GetFileName(), B);
    EXPECT_EQ(Bytes(A), Saved) << "the original holds its last saved state";
    EXPECT_FALSE(QFileInfo::exists(A + ".save"));
    EXPECT_EQ(StoredJXName(B), QStringLiteral("B")) << "the copy is written under its own name";
    jx::document::TQVXML Copy;
    ASSERT_TRUE(Copy.Load(B));
    EXPECT_EQ(Copy.DUTGeneral().Notes().GetValue(), QStringLiteral("changed after saving"));
}

TEST_F(TDocumentSaveAs, RemoteSaveToAnotherNameKeepsTheOriginal)
{
    MakeA();
    TRemoteTestClient C;
    ConnectRemote(C);
    C.Send("LOAD '" + A.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    ASSERT_EQ(Program->Document()->GetFileName(), A);
    const QByteArray Saved = Bytes(A);
    Change();
    ASSERT_TRUE(QFileInfo::exists(A + ".save"));

    const QString B = Folder + "/B.xml";
    C.Send("SAVE '" + B.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("0"));
    EXPECT_EQ(Program->Document()->GetFileName(), B);
    EXPECT_EQ(Bytes(A), Saved) << "the unsaved changes go to the copy only";
    EXPECT_EQ(StoredJXName(B), QStringLiteral("B"));
    jx::document::TQVXML Copy;
    ASSERT_TRUE(Copy.Load(B));
    EXPECT_EQ(Copy.DUTGeneral().Notes().GetValue(), QStringLiteral("changed after saving"));
    C.Send("GTL\r\n");
    EXPECT_TRUE(C.Quiet(200));
}

TEST_F(TDocumentSaveAs, AFailedRemoteSaveAsksNothingAndCopiesNothing)
{
    MakeA();
    TRemoteTestClient C;
    ConnectRemote(C);
    // The logo and the style sheet lie beside the open document.
    for (const char* N : {"company.jpg", "QVOXDoc.xsl"}) {
        QFile F(Folder + "/" + N);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("companion");
    }
    Program->Document()->SetFileName(A);
    const int Asked = Ui.QuestionCount();
    const QString Missing = Tmp.Path() + "/nonexistent_dir";
    C.Send("SAVE '" + (Missing + "/y.xml").toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("2"));
    Pump();
    EXPECT_EQ(Ui.QuestionCount(), Asked) << "no box on the instrument's screen: " << Ui.LastQuestion().Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Missing));
    EXPECT_EQ(Program->Document()->GetFileName(), A);
    C.Send("GTL\r\n");
    EXPECT_TRUE(C.Quiet(200));
}
