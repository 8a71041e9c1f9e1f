// Text fields with entry lists and the on-screen keyboard, with the entry
// lists in a real configuration file in a temporary folder.
#include "touchui/AscEdit.h"
#include "touchui/AscInputForm.h"

#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "touchui/ControlSet.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::touchui;
using jx::platform::TMemIniFile;

namespace {

// Drives the touch text fields, their entry lists and the modal on-screen keyboard against a real
// list file. The global switches TouchOperation, UseInputLists and ListFileName steer the fields;
// the fixture saves them before a test and restores them afterwards. A test seeds the file with
// WriteList, works on a field, and reads the file again to see what was really stored. In touch
// operation Click blocks until the keyboard closes, so the keyboard's script and the answers to
// questions must be queued beforehand.
class AscFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        OldTouch = TouchOperation;
        OldLists = UseInputLists;
        OldFile = ListFileName;
        // gtest builds a new fixture for each test, so Dir is new as well and the list file does
        // not exist until something writes it.
        ListFileName = Dir.File("JX6105a.cfg");
    }
    void TearDown() override
    {
        TouchOperation = OldTouch;
        UseInputLists = OldLists;
        ListFileName = OldFile;
    }
    // Uses the layout TSelectList stores: a count, the mode as a number, and texts numbered from
    // 1. {"A1"} with mode 2 gives Entries=1, InsertMode=2, Text1=A1; 2 stands for
    // imAskBeforeInsert.
    void WriteList(const QString& Section, const QStringList& Entries, int Mode)
    {
        TMemIniFile Ini(ListFileName);
        Ini.WriteInteger(Section, "Entries", int(Entries.size()));
        Ini.WriteInteger(Section, "InsertMode", Mode);
        for (int i = 0; i < Entries.size(); ++i)
            Ini.WriteString(Section, QStringLiteral("Text%1").arg(i + 1), Entries[i]);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    QStringList ReadList(const QString& Section)
    {
        // Opened anew on each call, so only what has reached the disk is seen. A missing section
        // counts as 0 entries and gives an empty list.
        TMemIniFile Ini(ListFileName);
        QStringList L;
        const int N = Ini.ReadInteger(Section, "Entries", 0);
        for (int i = 1; i <= N; ++i)
            L << Ini.ReadString(Section, QStringLiteral("Text%1").arg(i), QString());
        return L;
    }
    QByteArray FileBytes()
    {
        // The raw bytes let a test search for a text under whatever section or key it was stored.
        // A file that cannot be opened gives an empty array.
        QFile F(ListFileName);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    // Runs Body on the keyboard once it is shown modally.
    void OnKeyboard(std::function<void(TAscInputForm*)> Body)
    {
        // The zero timer fires in the event loop that the modal keyboard runs, so this must be
        // called before Click. Body has to close the keyboard, or Click does not return.
        QTimer::singleShot(0, [Body] {
            auto* F = qobject_cast<TAscInputForm*>(QApplication::activeModalWidget());
            // Leaves only the lambda, which keeps Body from running on a null keyboard.
            ASSERT_NE(F, nullptr);
            Body(F);
        });
    }

    jx::testsupport::TTempDir Dir;
    jx::platform::TScriptedUiServices Ui;
    // Declared after Ui because it refers to it; members are destroyed in reverse order, so the
    // override ends while Ui still exists.
    jx::platform::TUiServicesOverride Override{Ui};
    bool OldTouch = true, OldLists = false;
    QString OldFile;
};

} // namespace

TEST_F(AscFixture, SelectListCapacityDuplicatesAndFile)
{
    TSelectList L("frTest.edName", 3);
    EXPECT_TRUE(L.AddToList("b"));
    EXPECT_TRUE(L.AddToList("a"));
    EXPECT_FALSE(L.AddToList("a"));
    EXPECT_FALSE(L.AddToList(""));
    EXPECT_TRUE(L.AddToList("A")); // other letter case is another entry
    // With room for 3, the list b, a, A loses b, the first one added, and becomes a, A, c.
    EXPECT_TRUE(L.AddToList("c")); // drops the oldest
    EXPECT_EQ(L.Items(), (QStringList{"a", "A", "c"}));
    EXPECT_EQ(L.GetSortedItem(2), QStringLiteral("c"));
    // An index past the end gives an empty text, not an error.
    EXPECT_EQ(L.GetSortedItem(9), QString());
    QStringList View;
    // "b" was dropped above; the 2 returned matches its sorted place, in front of "c".
    EXPECT_EQ(L.FillList(View, "b"), 2);

    ASSERT_TRUE(L.Store(imAskBeforeInsert));
    TMemIniFile Ini(ListFileName);
    EXPECT_EQ(Ini.ReadInteger("frTest.edName", "Entries", -1), 3);
    EXPECT_EQ(Ini.ReadInteger("frTest.edName", "InsertMode", -1), 2);
    EXPECT_EQ(Ini.ReadString("frTest.edName", "Text3", ""), QStringLiteral("c"));

    TSelectList R("frTest.edName", 1000);
    // Starts different from the stored mode, so the check below proves that Load set it. A failed
    // Load must leave the variable as it was.
    TInsertMode M = imNoInsert;
    EXPECT_TRUE(R.Load(M));
    EXPECT_EQ(M, imAskBeforeInsert);
    EXPECT_EQ(R.Items(), L.Items());
    TSelectList Missing("none", 1000);
    M = imNoInsert;
    EXPECT_FALSE(Missing.Load(M));
    EXPECT_EQ(M, imNoInsert);
    EXPECT_EQ(Missing.Count(), 0);
}

TEST_F(AscFixture, StandardOperationAddsOnLeavingAndAsksOnce)
{
    TouchOperation = false;
    UseInputLists = true;
    QWidget W;
    W.setObjectName("frSetup");
    auto* A = new TAscEdit(&W);
    A->setObjectName("edOperator");
    auto* B = new TAscEdit(&W);
    B->setObjectName("edOther");
    B->move(0, 40);
    W.show();
    W.activateWindow();
    // Focus events reach the fields only in an active window, and the storing under test hangs on
    // a field losing the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    // Built from the parent's object name and the field's own, so both must be set for the list to
    // land in the right section.
    EXPECT_EQ(A->SectionName(), QStringLiteral("frSetup.edOperator"));
    int Changes = 0;
    A->OnChange = [&Changes](TAscEdit*) { ++Changes; };
    A->setFocus();
    QTest::keyClicks(A, "Miller");
    B->setFocus();
    EXPECT_EQ(ReadList("frSetup.edOperator"), QStringList{"Miller"});
    EXPECT_EQ(Changes, 1);

    // Surrounding blanks only: no OnChange.
    A->setFocus();
    A->setText(" Miller ");
    B->setFocus();
    EXPECT_EQ(Changes, 1);

    // Ask before insert: one question per new text.
    A->SetInsertMode(imAskBeforeInsert);
    A->setFocus();
    A->setText("Smith");
    // The answer must be waiting before the focus moves, since leaving the field is what raises
    // the question.
    Ui.QueueResult(jx::platform::mrNo);
    B->setFocus();
    // Run before counting, so that a question put off until after the focus change is counted too.
    QApplication::processEvents();
    EXPECT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to add \"Smith\" to the list?"));
    // Enters and leaves with "Smith" unchanged: the No still holds for this text, so nothing is
    // asked again and nothing is stored.
    A->setFocus();
    B->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Ui.QuestionCount(), 1);
    EXPECT_FALSE(ReadList("frSetup.edOperator").contains("Smith"));
}

TEST_F(AscFixture, CompletionSelectsTheRestOfAStoredText)
{
    TouchOperation = false;
    UseInputLists = true;
    WriteList("frSetup.edOperator", {"Miller", "Meyer"}, 1);
    QWidget W;
    W.setObjectName("frSetup");
    auto* A = new TAscEdit(&W);
    A->setObjectName("edOperator");
    W.show();
    A->setFocus();
    QApplication::processEvents();
    // After "mi" only Miller fits, whatever the letter case. The field takes the stored spelling
    // and selects the four letters not typed, so that further typing replaces them.
    QTest::keyClicks(A, "mi");
    EXPECT_EQ(A->text(), QStringLiteral("Miller"));
    EXPECT_EQ(A->selectedText(), QStringLiteral("ller"));
    ASSERT_NE(A->SelectFrm(), nullptr);
    EXPECT_TRUE(A->SelectFrm()->isVisible());
}

TEST_F(AscFixture, PasswordFieldsStayOutOfListsClipboardAndFile)
{
    UseInputLists = true;
    // A saved entry is put in first, to show at the end that the password field neither adds to
    // its section nor clears it.
    WriteList("frLogin.edPassword", {"keep"}, 1);
    QWidget W;
    W.setObjectName("frLogin");
    auto* P = new TAscEdit(&W);
    P->setObjectName("edPassword");
    P->setEchoMode(QLineEdit::Password);
    auto* Other = new TAscEdit(&W);
    Other->setObjectName("edOther");
    Other->move(0, 40);
    W.show();
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));

    // Standard operation: leaving in auto-insert adds nothing.
    TouchOperation = false;
    P->setFocus();
    QTest::keyClicks(P, "s3cret");
    // A marker: if Copy worked on the selected password, this text would be gone.
    QApplication::clipboard()->setText("before");
    P->selectAll();
    QTest::keySequence(P, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    Other->setFocus();
    EXPECT_FALSE(FileBytes().contains("s3cret"));

    // Touch operation: the keyboard shows no list, copies nothing, stores nothing.
    TouchOperation = true;
    OnKeyboard([](TAscInputForm* K) {
        // The section was saved with mode 1, but a password field opens the keyboard with
        // imNoInsert all the same.
        EXPECT_EQ(K->InsertMode(), imNoInsert);
        EXPECT_TRUE(K->PasswordMode());
        K->Key("bnCopy")->Click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        K->Key("estX")->Click();
        EXPECT_FALSE(K->lbSelect->isVisible());
        K->Key("pnOK")->Click();
    });
    P->Click();
    EXPECT_EQ(P->ModalResult(), jx::platform::mrOk);
    EXPECT_EQ(P->text(), QStringLiteral("x")); // the first key replaces the selected text
    EXPECT_FALSE(FileBytes().contains("s3cret"));
    EXPECT_EQ(ReadList("frLogin.edPassword"), QStringList{"keep"});
}

TEST_F(AscFixture, KeyboardWithoutEntryListsKeepsTheSavedList)
{
    TouchOperation = true;
    UseInputLists = false;
    // With lists switched off the keyboard runs in imNoSelList. Neither that mode nor an empty
    // list may be written back, or the operator's two entries and mode 2 would be lost.
    WriteList("frSetup.edLocation", {"Hall 1", "Hall 2"}, 2);
    QWidget W;
    W.setObjectName("frSetup");
    auto* A = new TAscEdit(&W);
    A->setObjectName("edLocation");
    A->SetSectionName("frSetup.edLocation");
    W.show();
    int Changes = 0;
    A->OnChange = [&Changes](TAscEdit*) { ++Changes; };
    OnKeyboard([](TAscInputForm* K) {
        EXPECT_EQ(K->InsertMode(), imNoSelList);
        QTest::keyClicks(K->edText, "Hall 3");
        // Return in the single-line field confirms just as pnOK does.
        QTest::keyClick(K->edText, Qt::Key_Return);
    });
    A->Click();
    EXPECT_EQ(A->text(), QStringLiteral("Hall 3"));
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(ReadList("frSetup.edLocation"), (QStringList{"Hall 1", "Hall 2"}));
    TMemIniFile Ini(ListFileName);
    // The default -1 tells a missing key from a stored mode.
    EXPECT_EQ(Ini.ReadInteger("frSetup.edLocation", "InsertMode", -1), 2);
}

TEST_F(AscFixture, KeyboardAsksOnceAndAddsOnYes)
{
    TouchOperation = true;
    UseInputLists = true;
    WriteList("frSetup.edSerial", {"A1"}, 2);
    QWidget W;
    W.setObjectName("frSetup");
    auto* A = new TAscEdit(&W);
    A->setObjectName("edSerial");
    A->SetSectionName("frSetup.edSerial");
    W.show();
    Ui.QueueResult(jx::platform::mrYes);
    OnKeyboard([](TAscInputForm* K) {
        EXPECT_EQ(K->InsertMode(), imAskBeforeInsert);
        K->edText->clear();
        QTest::keyClicks(K->edText, "B2");
        K->Key("pnOK")->Click();
    });
    A->Click();
    EXPECT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(ReadList("frSetup.edSerial"), (QStringList{"A1", "B2"}));
    // The field itself remembers that it has asked, which outlasts the keyboard form.
    EXPECT_TRUE(A->IsAsked);
    EXPECT_EQ(A->SelectList()->Count(), 2);

    // Unchanged text confirmed again: no second question.
    OnKeyboard([](TAscInputForm* K) { K->Key("pnOK")->Click(); });
    A->Click();
    EXPECT_EQ(Ui.QuestionCount(), 1);
}

TEST_F(AscFixture, KeyboardShiftCapsAndSpecialKeys)
{
    UseInputLists = false;
    TAscInputForm K;
    K.AssignString(QString(), false);
    K.show();
    // Shift holds for one character: the first A comes out large, the second small. Caps below
    // stays on until it is pressed again.
    K.Key("pnShift1")->Click();
    EXPECT_EQ(K.Key("estPlus")->Caption(), QStringLiteral("-"));
    K.Key("estA")->Click();
    K.Key("estA")->Click();
    EXPECT_EQ(K.GetText(), QStringLiteral("Aa"));
    EXPECT_FALSE(K.ShiftOn());
    K.Key("pnCaps")->Click();
    K.Key("extB")->Click();
    K.Key("est7")->Click();
    K.Key("extB")->Click();
    EXPECT_EQ(K.GetText(), QStringLiteral("AaB&B"));
    // Doubled for display, since a single & in a Qt caption marks a shortcut letter; the text
    // itself receives one.
    EXPECT_EQ(K.Key("est7")->Caption(), QStringLiteral("&&"));
    K.Key("estPlus")->Click();
    EXPECT_EQ(K.GetText(), QStringLiteral("AaB&B-"));
    K.Key("pnCaps")->Click();
    // Without caps the key types "+" again, and backspace takes just that character away.
    K.Key("estPlus")->Click();
    K.Key("pnBackSpace")->Click();
    EXPECT_EQ(K.GetText(), QStringLiteral("AaB&B-"));
    // Goes back to the text given to AssignString, here empty, and not just one key.
    K.Key("pnUndo")->Click();
    EXPECT_EQ(K.GetText(), QString());
}

TEST_F(AscFixture, MemoTextHidesTheListAndEnterBreaksTheLine)
{
    UseInputLists = true;
    TouchOperation = true;
    TAscMemo M;
    M.setPlainText("one");
    M.show();
    QTimer::singleShot(0, [] {
        auto* K = qobject_cast<TAscInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(K, nullptr);
        EXPECT_FALSE(K->Key("bnEntries")->isVisible());
        // In a memo Return is part of the text, so pnOK has to close the keyboard. The result also
        // shows that typing starts behind the existing "one".
        QTest::keyClick(K->edMemo, Qt::Key_Return);
        QTest::keyClicks(K->edMemo, "two");
        K->Key("pnOK")->Click();
    });
    M.Click();
    EXPECT_EQ(M.toPlainText(), QStringLiteral("one\ntwo"));
}
