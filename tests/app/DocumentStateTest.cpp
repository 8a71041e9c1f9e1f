// The saved state of the test document on the roads that used to lose or
// fake it: a settings query, opening the open test again, a remote save to
// another name, a failed remote save, the report and Save As. The program
// runs in simulation, the host speaks to its LAN server over 127.0.0.1.
#include "AppFixture.h"

#include "app/JXFileManagerHost.h"
#include "document/QVXML.h"
#include "document/ui/JXFileManagers.h"
#include "foundation/JXConsts.h"
#include "platform/MessageIds.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

int StoredRows(const QString& F)
{
    jx::document::TQVXML D;
    return D.Load(F) ? D.JX().MeasData().Grid().GetRowCount() : -1;
}

class TDocState : public TAppFixture {
protected:
    void StartRemote()
    {
        Start({"/SIM", "/6145"});
        FW().Config().SetUserInterface(jx::instrument::uiStandard);
        Main().ReportWaitMs = 10;
        Main().OnOpenDocument = [](const QString&) { return true; };
        Folder = Tmp.Path() + "/docs/QVOX/tests";
        QDir().mkpath(Folder);
        ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    }
    // A line without an answer, carried out: the server has taken it when
    // the query behind it is answered; the pages then handle what it posted.
    void Do(const QByteArray& ALine)
    {
        ASSERT_EQ(C.Ask(ALine + ";*TST?"), QByteArray("0")) << ALine.constData();
        Pump();
    }
    QByteArray Quoted(const QString& F) { return "'" + F.toLocal8Bit() + "'"; }
    bool TitleModified() { return Main().windowTitle().contains(QStringLiteral("(modified)")); }
    jx::document::TQVXML& Doc() { return *Program->Document(); }
    // The three that tell whether the test has unsaved changes agree.
    void ExpectOneStory(const char* AWhere)
    {
        const QString F = Doc().GetFileName();
        const bool Companion = QFileInfo::exists(F + ".save");
        EXPECT_EQ(TitleModified(), Companion) << AWhere << ": " << Main().windowTitle().toStdString();
        // The question before the test is left comes exactly then.
        const int Asked = Ui.QuestionCount();
        Ui.QueueCancel();
        const int R = FileManager()->CheckIfFileSaved();
        EXPECT_EQ(Ui.QuestionCount() > Asked, Companion) << AWhere;
        EXPECT_EQ(R, Companion ? jx::platform::mrCancel : 0) << AWhere;
        if (!Companion)
            Ui.Clear(); // the unused answer goes
    }
    TRemoteTestClient C;
    QString Folder;
};

} // namespace

// A settings query answers and changes nothing: no record goes into the
// document, no error is raised by the set-only LOAD and SAVE.
TEST_F(TDocState, SettingsQueryChangesNothing)
{
    StartRemote();
    const QString A = Folder + "/a.xml", B = Folder + "/b.xml";
    Do("REC");
    Do("SAVE " + Quoted(A));
    const int Rows = StoredRows(A);
    ASSERT_GT(Rows, 0);
    const QByteArray Saved = Sha(A);
    const QByteArray Settings = C.Ask("SET?");
    Pump();
    EXPECT_TRUE(Settings.contains(";LOAD ;RECord;SAVE ;")) << Settings.constData();
    EXPECT_TRUE(Settings.contains(";HV OFF;")) << Settings.constData();
    EXPECT_EQ(C.Ask("*ESR?"), QByteArray("0")) << "no error from the walk";
    EXPECT_EQ(Sha(A), Saved) << "the query does not rewrite the document";
    EXPECT_FALSE(QFileInfo::exists(A + ".save"));
    EXPECT_FALSE(TitleModified());
    Do("SAVE " + Quoted(B));
    EXPECT_EQ(StoredRows(B), Rows) << "no row was recorded by the query";
}

// Opening the open, saved test again changes nothing on disk and leaves it
// unmodified.
TEST_F(TDocState, OpeningTheSavedTestAgainChangesNothing)
{
    StartRemote();
    const QString A = Folder + "/A.xml";
    Do("REC");
    Ui.QueueText(A);
    FileManager()->bnSaveAsClick();
    Pump();
    ASSERT_EQ(Doc().GetFileName(), A);
    const QByteArray Saved = Sha(A);
    Ui.QueueText(A);
    FileManager()->bnLoadClick();
    Pump();
    EXPECT_EQ(Doc().GetFileName(), A);
    EXPECT_EQ(Sha(A), Saved) << "the open does not rewrite the file";
    EXPECT_FALSE(QFileInfo::exists(A + ".save"));
    EXPECT_FALSE(TitleModified()) << Main().windowTitle().toStdString();
    ExpectOneStory("after the open");
}

// A remote save to another name renames the pictures with the document;
// leaving it then writes nothing, and it opens without a question.
TEST_F(TDocState, RemoteSaveAsTakesThePicturesNameAndLeavesNothingToRestore)
{
    StartRemote();
    const QString A = Folder + "/A.xml", B = Folder + "/B.xml";
    Do("SAVE " + Quoted(A));
    Do("REC");
    Do("SAVE " + Quoted(B));
    ASSERT_EQ(C.Ask("DDR?"), QByteArray("0"));
    ASSERT_EQ(Doc().GetFileName(), B);
    jx::document::TQVXML Stored;
    ASSERT_TRUE(Stored.Load(B));
    if (Stored.JX().Setup().HasChild("JPEGName"))
        EXPECT_EQ(Stored.JX().Setup().JPEGName().GetValue(), QStringLiteral("B")) << "the copy's pictures";
    EXPECT_EQ(Doc().JX().Setup().JPEGName().GetValue(), QStringLiteral("B")) << "the open document's pictures";
    EXPECT_FALSE(QFileInfo::exists(A + ".save")) << "the original is back at its saved state";
    const QByteArray Saved = Sha(B);
    ExpectOneStory("after the remote save");

    Do("LOAD " + Quoted(A));
    ASSERT_EQ(Doc().GetFileName(), A);
    EXPECT_EQ(Sha(B), Saved) << "leaving the test does not rewrite it";
    EXPECT_FALSE(QFileInfo::exists(B + ".save"));
    const int Asked = Ui.QuestionCount();
    Ui.QueueText(B);
    FileManager()->bnLoadClick();
    Pump();
    EXPECT_EQ(Doc().GetFileName(), B);
    for (const auto& Q : Ui.Questions().mid(Asked))
        EXPECT_FALSE(Q.Text.contains(QStringLiteral("was not saved before"))) << Q.Text.toStdString();
    ExpectOneStory("after opening it again");
}

// A remote save that fails changes nothing about the document.
TEST_F(TDocState, FailedRemoteSaveKeepsTheUnsavedState)
{
    StartRemote();
    const QString Other = Folder + "/other.xml";
    Do("SAVE " + Quoted(Other));
    Do("REC");
    ASSERT_TRUE(QFileInfo::exists(Other + ".save"));
    ASSERT_TRUE(TitleModified());
    const QByteArray Working = Sha(Other), Companion = Sha(Other + ".save");
    Do("SAVE " + Quoted(Tmp.Path() + "/nonexistent_dir/y.xml"));
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("2"));
    EXPECT_EQ(Doc().GetFileName(), Other);
    EXPECT_TRUE(TitleModified()) << Main().windowTitle().toStdString();
    EXPECT_EQ(Sha(Other), Working);
    EXPECT_EQ(Sha(Other + ".save"), Companion);
    ExpectOneStory("after the failed save");
}

// The report writes no change of its own; after it and after Save As the
// title, the companion and the question agree.
TEST_F(TDocState, ReportAndSaveAsTellTheSameStory)
{
    StartRemote();
    // The analysis page shown: its chart holds the selection the report stores.
    ShowOn(pgAnalysis);
    const QString A = Folder + "/A.xml", B = Folder + "/B.xml";
    Do("SAVE " + Quoted(A));
    const QByteArray Saved = Sha(A);
    FileManager()->bnPrintClick(1);
    Pump();
    EXPECT_EQ(Sha(A), Saved) << "the report does not rewrite the saved test";
    EXPECT_FALSE(QFileInfo::exists(A + ".save"));
    ExpectOneStory("after the report");

    Do("REC");
    EXPECT_TRUE(TitleModified());
    FileManager()->bnPrintClick(1);
    Pump();
    ExpectOneStory("after a change and the report");

    Ui.QueueText(B);
    FileManager()->bnSaveAsClick();
    Pump();
    ASSERT_EQ(Doc().GetFileName(), B);
    EXPECT_FALSE(TitleModified());
    ExpectOneStory("after Save As");
}
