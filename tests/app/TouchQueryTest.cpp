// Password prompts of the main window with on-screen input: the on-screen
// keyboard opens on a masked field; nothing of the entry is kept.
#include "AppFixture.h"

#include "touchui/AscInputForm.h"
#include "touchui/ControlSet.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>

using namespace jx::apptest;
using namespace jx::app;
using jx::touchui::TAscInputForm;

namespace {

// Points two globals of the touch library, the list switch and the list file name, at values for
// the test and puts the old ones back in TearDown. Whatever the keyboard stores then lands in the
// temporary folder, where a test can read it, and no later test inherits the setting.
class TTouchQueryFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        OldLists = jx::touchui::UseInputLists;
        OldFile = jx::touchui::ListFileName;
        jx::touchui::UseInputLists = true;
        jx::touchui::ListFileName = Tmp.Path() + "/lists.cfg";
    }
    void TearDown() override
    {
        jx::touchui::UseInputLists = OldLists;
        jx::touchui::ListFileName = OldFile;
        TAppFixture::TearDown();
    }
    // Types AText on the keyboard once it shows and confirms (or cancels).
    void OnKeyboard(const QString& AText, bool AConfirm)
    {
        // The call is queued before the click that opens the prompt, because the click returns
        // only when the modal keyboard has closed. The zero timer then fires inside the keyboard's
        // own event loop.
        QTimer::singleShot(0, [this, AText, AConfirm] {
            auto* K = qobject_cast<TAscInputForm*>(QApplication::activeModalWidget());
            Seen = K != nullptr;
            if (!K)
                return;
            Masked = K->PasswordMode() && K->edText->echoMode() != QLineEdit::Normal;
            Title = K->windowTitle();
            K->edText->setText(AText);
            if (AConfirm)
                K->Key(QStringLiteral("pnOK"))->Click();
            else
                K->reject();
        });
    }
    // A file that cannot be opened gives an empty array, so a check that an entry is absent also
    // passes when no file was written.
    static QByteArray Contents(const QString& AFile)
    {
        QFile F(AFile);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    bool OldLists = false;
    QString OldFile;
    bool Seen = false, Masked = false;
    QString Title;
};

TEST_F(TTouchQueryFixture, ServiceEntryUsesTheMaskedKeyboardAndKeepsNothing)
{
    Start({"/SIM", "/6145"});
    FW().Config().SetUserInterface(jx::instrument::uiTouchScreen);
    ShowOn(pgSetup);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    struct TCase { const char* Entry; bool Confirm; bool InService; };
    // The order matters, as service mode is not reset between rounds: a wrong entry confirmed and
    // the right entry cancelled must both leave it off before the right entry confirmed turns it
    // on.
    for (const TCase& C : {TCase{"1234", true, false}, TCase{"2958", false, false}, TCase{"2958", true, true}}) {
        SCOPED_TRACE(C.Entry);
        const int Asked = Ui.QuestionCount();
        // Cleared in each round, since a result left from the round before would hide a keyboard
        // that did not open.
        Seen = Masked = false;
        OnKeyboard(QString::fromLatin1(C.Entry), C.Confirm);
        Main().bnF3Click();
        EXPECT_TRUE(Seen) << "the on-screen keyboard opens";
        EXPECT_TRUE(Masked);
        EXPECT_EQ(Title, FW().ModelName());
        EXPECT_EQ(Ui.QuestionCount(), Asked) << "no standard query";
        EXPECT_EQ(FW().InService(), C.InService);
    }
    EXPECT_EQ(FW().Main().UserMode(), jx::instrument::usrExpert);
    Main().StoreSettings();
    for (const QString& F : {jx::touchui::ListFileName, FW().ConfigFileName()})
        EXPECT_FALSE(Contents(F).contains("2958")) << qPrintable(F);
    EXPECT_FALSE(Contents(jx::touchui::ListFileName).contains("1234"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(TTouchQueryFixture, StandardOperationKeepsTheStandardQuery)
{
    Start({"/SIM", "/6145"});
    FW().Config().SetUserInterface(jx::instrument::uiStandard);
    ShowOn(pgSetup);
    Seen = false;
    // Queued only as a probe. The standard query takes its answer from the queued text, and
    // processEvents below gives the probe its turn if it is still waiting; it must then find no
    // keyboard.
    OnKeyboard(QStringLiteral("2958"), true);
    Ui.QueueText(QStringLiteral("2958"));
    Main().bnF3Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Seen);
    EXPECT_EQ(Ui.LastQuestion().Kind, jx::platform::uqPasswordQuery);
    EXPECT_TRUE(FW().InService());
}

TEST_F(TTouchQueryFixture, UserPromptOnTheKeyboardAcceptsTheUserPassword)
{
    Start({"/SIM", "/6145"});
    FW().Config().SetUserInterface(jx::instrument::uiTouchScreen);
    FW().Config().SetUserPassword(QStringLiteral("Secret"));
    ShowOn(pgSetup);
    // The stored password is "Secret" and the entry "secret" is accepted, so the comparison
    // ignores case.
    for (const auto& [Entry, Ok] : {std::pair{"secret", true}, std::pair{"wrong", false}}) {
        SCOPED_TRACE(Entry);
        OnKeyboard(QString::fromLatin1(Entry), true);
        EXPECT_EQ(Main().UserPasswordOk(), Ok);
        EXPECT_TRUE(Seen);
    }
    // The user password leaves the user mode at normal, while the service entry in the first test
    // raises it to expert.
    EXPECT_EQ(FW().Main().UserMode(), jx::instrument::usrNormal);
}

} // namespace
