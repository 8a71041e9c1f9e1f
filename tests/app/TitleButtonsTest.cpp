// Help and screenshot buttons of the main window's title bar, with real
// files in a temporary folder.
#include "AppFixture.h"

#include "app/JXHelp.h"
#include "views/ViewsServices.h"

#include <QImage>

using namespace jx::apptest;
using namespace jx::app;

namespace {

TEST_F(TAppFixture, HelpOpensTheManualOrSaysItCannot)
{
    Start({"/SIM", "/6105"});
    QStringList Opened;
    bool OpenResult = true;
    Main().OnOpenDocument = [&](const QString& F) { Opened << F; return OpenResult; };
    const QString Prog = Tmp.Path() + "/prog";
    const QString Manual = Prog + "/Manual.pdf";
    QFile(Manual).open(QIODevice::WriteOnly);
    QFile(Prog + "/Other Manual.pdf").open(QIODevice::WriteOnly);

    enum TSay { sayNothing, sayCannotOpen, sayNotInstalled };
    struct TCase { QString File; bool OpenOk; QString Opens; TSay Say; };
    for (const TCase& C : {TCase{Manual, true, Manual, sayNothing},
                           TCase{Manual, false, Manual, sayCannotOpen},
                           // a manual named in another format: its PDF edition beside it
                           TCase{Prog + "/Other Manual.chm", true, Prog + "/Other Manual.pdf", sayNothing},
                           TCase{Prog + "/Instructions Manual 6105.chm", true, QString(), sayNotInstalled},
                           TCase{Prog + "/Missing.pdf", true, QString(), sayNotInstalled},
                           TCase{QString(), true, QString(), sayNotInstalled}}) {
        SCOPED_TRACE(C.File.toStdString());
        FW().Config().SetHelpFile(C.File);
        OpenResult = C.OpenOk;
        Opened.clear();
        const int Asked = Ui.QuestionCount();
        Main().bnHelp->Click();
        EXPECT_EQ(Opened, C.Opens.isEmpty() ? QStringList() : QStringList{C.Opens});
        EXPECT_EQ(Ui.QuestionCount() > Asked, C.Say != sayNothing);
        const QString Text = Ui.LastQuestion().Text;
        if (C.Say == sayCannotOpen)
            EXPECT_TRUE(Text.startsWith(QStringLiteral("It is not possible to open file"))) << Text.toStdString();
        if (C.Say == sayNotInstalled) {
            // The manual looked for and the folder, in words; no file format thrown at the user.
            EXPECT_EQ(Text, NoManualText(C.File)) << Text.toStdString();
            EXPECT_FALSE(Text.contains(QStringLiteral("chm"), Qt::CaseInsensitive)) << Text.toStdString();
            if (!C.File.isEmpty()) {
                EXPECT_TRUE(Text.contains(QFileInfo(C.File).completeBaseName())) << Text.toStdString();
                EXPECT_TRUE(Text.contains(Prog)) << Text.toStdString();
            }
        }
    }
    // The limits editor's Help and the views' help buttons take the same road.
    const QString Chm = Prog + "/Instructions Manual 6105.chm";
    FW().Config().SetHelpFile(Chm);
    const int Asked = Ui.QuestionCount();
    jx::views::ShowContextHelp(3);
    EXPECT_EQ(Ui.QuestionCount(), Asked + 1);
    EXPECT_EQ(Ui.LastQuestion().Text, NoManualText(Chm));
}

TEST_F(TAppFixture, ScreenShotSavesANumberedJpegAndRestoresTheHold)
{
    Start({"/SIM", "/6105"});
    ShowOn(pgManual);
    const QString Folder = Tmp.Path() + "/desk";
    QDir().mkpath(Folder);
    Main().ScreenShotFolder = Folder;
    Main().ScreenShotSettleMs = Main().ScreenShotResumeMs = 10;
    QFile(Folder + "/ScreenShot.jpg").open(QIODevice::WriteOnly); // taken: the proposal is numbered

    FW().SetIsMeasuringStopped(false);
    Ui.QueueText(Folder + "/Pic");
    Main().bnScreenShot->Click();
    const jx::platform::TUiQuestion Q = Ui.LastQuestion();
    EXPECT_EQ(Q.Kind, jx::platform::uqSaveFile);
    EXPECT_EQ(Q.Caption, QStringLiteral("Save Screenshot"));
    EXPECT_EQ(Q.InitialDir, Folder);
    EXPECT_NE(Q.Value, Folder + "/ScreenShot.jpg");
    EXPECT_TRUE(Q.Value.startsWith(Folder + "/ScreenShot")) << qPrintable(Q.Value);
    EXPECT_FALSE(FW().Cycle().IsMeasuringStopped()) << "hold state restored";
    QImage Saved(Folder + "/Pic.JPG", "JPG");
    EXPECT_FALSE(Saved.isNull());
    EXPECT_EQ(Saved.size(), Main().size());
    EXPECT_TRUE(QDir(Folder).entryList({"*.tmp*", ".*tmp*"}, QDir::Files | QDir::Hidden).isEmpty());

    // On hold before: on hold after. Cancel writes nothing.
    FW().SetIsMeasuringStopped(true);
    Ui.QueueCancel();
    Main().bnScreenShot->Click();
    EXPECT_TRUE(FW().Cycle().IsMeasuringStopped());
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 2);

    // A folder that cannot be written is reported, not taken for success.
    Ui.QueueText(Tmp.Path() + "/no/such/folder/Pic.jpg");
    Main().bnScreenShot->Click();
    EXPECT_EQ(Ui.LastQuestion().Kind, jx::platform::uqMessageBox);
}

} // namespace

namespace {

TEST_F(TAppFixture, ReportWritesTheDocumentThenOpensIt)
{
    Start({"/SIM", "/6105"});
    Main().ReportWaitMs = 10;
    QList<QString> Events;
    Main().OnOpenDocument = [&](const QString& F) { Events << "open " + F; return true; };
    jx::platform::TNotifyTarget Probe;
    Probe.SetHandler([&](jx::platform::TMessage& M) {
        if (M.Msg == jx::WM_DOC_WRITE)
            Events << QStringLiteral("write %1").arg(M.WParam);
    });
    FW().WinMsgList()->RegisterHWND(&Probe);
    const QString Doc = Tmp.Path() + "/docs/Report.xml";
    QDir().mkpath(Tmp.Path() + "/docs");
    QFile(Doc).open(QIODevice::WriteOnly);
    Main().FW().Document()->SetFileName(Doc);

    jx::platform::SendMessage(Main().Handle(), jx::WM_REPORT, 0, 0);
    // The stored document rendered beside it is what the browser opens: a
    // document with an alternate style-sheet line shows blank there.
    const QString Html = Tmp.Path() + "/docs/Report.html";
    EXPECT_EQ(Events, (QList<QString>{"write 1", "open " + Html}));
    QFile H(Html);
    ASSERT_TRUE(H.open(QIODevice::ReadOnly));
    const QByteArray Text = H.readAll();
    EXPECT_TRUE(Text.contains("<h1>Test Report</h1>")) << Text.left(300).constData();
    EXPECT_TRUE(Text.contains("charset=UTF-8"));

    // No document file (its folder is missing, so the write fails too):
    // said so instead of opening nothing.
    Main().FW().Document()->SetFileName(Tmp.Path() + "/missing/Report.xml");
    Events.clear();
    const int Asked = Ui.QuestionCount();
    jx::platform::SendMessage(Main().Handle(), jx::WM_REPORT, 0, 0);
    EXPECT_EQ(Events, (QList<QString>{"write 1"}));
    // The sequence page reports the failed write, then the missing file is said.
    EXPECT_EQ(Ui.QuestionCount(), Asked + 2);
    FW().WinMsgList()->UnRegisterHWND(&Probe);
}

} // namespace
