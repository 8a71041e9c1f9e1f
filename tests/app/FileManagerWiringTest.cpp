// The program's file manager: F6 shows it, the close button asks before a
// test with unsaved changes is left, and the document writer stores the
// document when the bus asks for it.
#include "AppFixture.h"

#include "app/JXFileManagerHost.h"
#include "platform/MessageIds.h"
#include "document/QVXML.h"
#include "foundation/JXConsts.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

// Works the main window of a simulated program from the outside. The first test opens a modal
// dialog through the click handler and looks at it from a timer; the second writes a document by
// bus messages, changes it, and then tries to close the window. The answer to the closing question
// has to be queued before the call that asks it.
TEST_F(TAppFixture, FunctionKeySixShowsTheFileManager)
{
    Start({"/SIM"});
    QString Shown;
    // Armed before the click because bnF6Click does not return while the dialog is modal; the
    // timer fires inside the dialog's own event loop and rejects it, which lets the click come
    // back.
    QTimer::singleShot(0, [&] {
        if (QWidget* W = QApplication::activeModalWidget()) {
            Shown = W->objectName();
            if (auto* D = qobject_cast<QDialog*>(W))
                D->reject();
        }
    });
    Main().bnF6Click();
    EXPECT_EQ(Shown, QStringLiteral("JXFileManager"));
    ASSERT_NE(FileManager(), nullptr);
    EXPECT_TRUE(FileManager()->bnSaveAs->isEnabled()) << "from the main window, not the start-up form";
}

TEST_F(TAppFixture, DocumentWriterAndCloseButtonKeepUnsavedChanges)
{
    Start({"/SIM"});
    Main().show();
    jx::document::TQVXML& Doc = *Program->Document();
    QDir().mkpath(jx::instrument::FWUnit().DataPath);
    const QString F = jx::instrument::FWUnit().DataPath + "Kept.xml";
    Doc.SetFileName(F);
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 8, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(F)) << "written by the document writer";
    // Changed only after the first write, so the next write finds an older Kept.xml on disk to
    // keep as Kept.xml.save.
    Doc.DUTGeneral().Notes().SetValue(QStringLiteral("changed"));
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(F + ".save")) << "a continuous save of a change keeps the saved state";

    Ui.QueueResult(jx::platform::mrCancel);
    Main().close();
    EXPECT_TRUE(Main().isVisible()) << "Cancel keeps the program open";
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains("Kept.xml"));
}
