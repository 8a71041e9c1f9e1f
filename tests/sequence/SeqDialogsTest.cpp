// Run-time dialogs built by scripts, offscreen: scripts build a dialog,
// the test answers it like a user (typing, checking, OK, Cancel, the close
// box) and the script reads the entries back.
#include "SeqTestHost.h"

#include "sequence/ui/SeqDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::sequence;
using namespace jx::sequence::test;
using jx::sequence::ui::TSeqDialogs;
using jx::sequence::ui::TXDialog;

namespace {

// Each test queues the user's action first and runs the script second, because the action has to
// be waiting when the script's ExecDialog opens the window.
class TSeqDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { Dialogs.Install(Host.Lib); }
    // While the dialog is shown: AUser acts on it (the modal window).
    void Answer(std::function<void(QDialog&)> AUser)
    {
        // A zero timer fires only once an event loop runs, here the one of the modal dialog. AUser
        // is copied into the lambda because Answer has returned by then; whatever AUser captures
        // by reference must live until the run ends. One call answers one dialog.
        QTimer::singleShot(0, [AUser] {
            auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, so AUser is skipped but the test body goes
            // on.
            ASSERT_NE(D, nullptr);
            AUser(*D);
        });
    }
    static void Click(QDialog& D, const char* AButton)
    {
        // The button is looked up by its object name, not its caption, and must exist, since the
        // result is used unchecked.
        D.findChild<QPushButton*>(QString::fromLatin1(AButton))->click();
    }
    QStringList Run(const QByteArray& Decls, const QByteArray& Body) { return Host.CompileRun(Prog(Decls, Body)); }

    // Declared before Dialogs, so it is destroyed after it: the library that Dialogs was installed
    // in outlives Dialogs.
    TSeqTestHost Host;
    TSeqDialogs Dialogs;
};

} // namespace

TEST_F(TSeqDialogsTest, TheScriptReadsWhatTheUserEnteredAfterOk)
{
    QString Seen;
    Answer([&](QDialog& D) {
        Seen = D.windowTitle();
        auto Edits = D.findChildren<QLineEdit*>();
        for (QLineEdit* E : Edits)
            if (E->objectName() == QLatin1String("num"))
                E->setText(QStringLiteral("42"));
            else if (E->objectName() == QLatin1String("val"))
                E->setText(QStringLiteral("2.5"));
        // Entry 0 is 'first' from NewComboBox; SetStr on a combo box appends, so 'second' is entry
        // 1.
        D.findChild<QComboBox*>(QStringLiteral("cb"))->setCurrentIndex(1);
        // Clicked last, because OK ends the dialog and the entries must be in place by then.
        Click(D, "btOk");
    });
    const QStringList Out = Run("VAR d: INTEGER;",
                                "d := NewDialog(10, 10, 300, 200, 'Input');\n"
                                "NewStrFld(d, '', 10, 10, 100, 20, 'lbl', 'Name');\n"
                                "NewEditBox(d, '', 10, 40, 100, 20, 'name', 'Smith');\n"
                                "NewEditBox(d, '', 10, 70, 100, 20, 'num', '1');\n"
                                "NewEditBox(d, '', 10, 100, 100, 20, 'val', '');\n"
                                "NewComboBox(d, '', 10, 130, 100, 20, 'cb', 'first');\n"
                                "SetStr(d, 'cb', 'second');\n"
                                "SetFloat(d, 'val', 3.14159, 8, 2);\n"
                                "Out(GetStr(d, 'val'));\n"
                                "OutB(ExecDialog(d));\n"
                                "Out(GetStr(d, 'lbl')); Out(GetStr(d, 'name')); OutI(GetInt(d, 'num'));\n"
                                "OutR(GetFloat(d, 'val')); Out(GetStr(d, 'cb'));\n"
                                "OutI(GetInt(d, 'name')); Out(GetStr(d, 'nothing'));");
    EXPECT_EQ(Seen, QStringLiteral("Input"));
    // SetFloat with width 8 and 2 decimals turns 3.14159 into four spaces and "3.14", readable
    // before the dialog is shown. At the end, GetInt of the text "Smith" gives 0 and an unknown
    // element name gives an empty string.
    EXPECT_EQ(Out, QStringList({"    3.14", "TRUE", "Name", "Smith", "42", "2.5", "second", "0", ""}));
}

TEST_F(TSeqDialogsTest, CancelAndTheCloseBoxReturnFalse)
{
    // Each pass queues its own answer, as the timer fires once.
    for (bool CloseBox : {false, true}) {
        SCOPED_TRACE(CloseBox);
        Answer([CloseBox](QDialog& D) {
            if (CloseBox)
                D.close();
            else
                Click(D, "btCancel");
        });
        EXPECT_EQ(Run("VAR d: INTEGER;", "d := NewDialog(0, 0, 200, 100, 'Q'); OutB(ExecDialog(d));"),
                  QStringList({"FALSE"}));
    }
}

TEST_F(TSeqDialogsTest, RadioButtonsInAGroupBoxGiveTheCheckedCaption)
{
    Answer([](QDialog& D) {
        // Checking B unchecks C, since radio buttons with the same parent exclude each other.
        for (QRadioButton* R : D.findChildren<QRadioButton*>())
            if (R->text() == QLatin1String("B"))
                R->setChecked(true);
        Click(D, "btOk");
    });
    const QStringList Out = Run("VAR d: INTEGER;",
                                "d := NewDialog(0, 0, 300, 200, 'Choose');\n"
                                "NewGroupBox(d, '', 10, 10, 120, 100, 'grp', 'Range');\n"
                                "NewRadioButton(d, 'grp', 5, 15, 80, 20, 'r1', 'A');\n"
                                "NewRadioButton(d, 'grp', 5, 40, 80, 20, 'r2', 'B');\n"
                                "NewRadioButton(d, 'grp', 5, 65, 80, 20, 'r3', 'C');\n"
                                "NewRadioButton(d, 'nobox', 5, 65, 80, 20, 'r4', 'D');\n"
                                "Out(GetStr(d, 'grp'));\n"
                                "OutB(ExecDialog(d));\n"
                                "Out(GetStr(d, 'grp')); Out(GetStr(d, 'r4'));");
    // The last one created is checked; a box name that matches nothing places nothing.
    EXPECT_EQ(Out, QStringList({"C", "TRUE", "B", ""}));
}

TEST_F(TSeqDialogsTest, UnknownNumbersDoNothingAndNumbersKeepGrowing)
{
    // The only dialog so far has number 0, so 7, -1 and 9 match nothing. No answer is queued,
    // because ExecDialog(7) must return FALSE without opening a window.
    const QStringList Out = Run("VAR d, e: INTEGER;",
                                "d := NewDialog(0, 0, 200, 100, 'a');\n"
                                "NewEditBox(7, '', 1, 1, 10, 10, 'x', 'y');\n"
                                "SetStr(-1, 'x', 'y'); SetInt(9, 'x', 3);\n"
                                "Out(GetStr(7, 'x')); OutI(GetInt(7, 'x')); OutR(GetFloat(7, 'x'));\n"
                                "OutB(ExecDialog(7));\n"
                                "e := NewDialog(0, 0, 200, 100, 'b'); OutI(d); OutI(e);");
    EXPECT_EQ(Out, QStringList({"", "0", "0", "FALSE", "0", "1"}));
    // The end of a run frees the windows; the numbers stay taken.
    Dialogs.FreeWindows();
    EXPECT_EQ(Dialogs.Count(), 2);
    EXPECT_EQ(Dialogs.Dialog(0)->pDialog, nullptr);
    // Number 0 still has its entry but no window, so ExecDialog gives FALSE; the new dialog gets 2
    // instead of reusing 0.
    EXPECT_EQ(Run("VAR d: INTEGER;", "OutB(ExecDialog(0)); d := NewDialog(0, 0, 200, 100, 'c'); OutI(d);"),
              QStringList({"FALSE", "2"}));
}

TEST(TXDialogTest, WindowsGrowToTheirElements)
{
    TXDialog D;
    D.NewDialog(0, 0, 60, 40, QStringLiteral("narrow"));
    // A narrow window gets 100 pixels with the buttons at 20, and room below Cancel.
    EXPECT_EQ(D.pDialog->width(), 100);
    // The narrow case has its own position: the width minus 70 that holds after Show would give 30
    // here.
    EXPECT_EQ(D.btOk->x(), 20);
    EXPECT_EQ(D.btCancel->x(), 20);
    EXPECT_EQ(D.pDialog->height(), 90);

    D.AddControl(10, 10, 150, 20, jx::sequence::ui::tpGroup, QStringLiteral("box"));
    D.AddToBox(5, 5, 200, 120, jx::sequence::ui::tpEdit, QStringLiteral("e"), QStringLiteral("box"));
    D.AddToBox(5, 5, 20, 20, jx::sequence::ui::tpEdit, QStringLiteral("none"), QStringLiteral("nobox"));
    // Only the box and "e" count; the element for "nobox" was not added.
    EXPECT_EQ(D.pElList.size(), 2u);
    // A memo gives its lines one per call, then leaves the value alone.
    D.AddControl(10, 200, 50, 50, jx::sequence::ui::tpMemo, QStringLiteral("m"));
    D.AddText(QStringLiteral("m"), QStringLiteral("one"));
    D.AddText(QStringLiteral("m"), QStringLiteral("two"));
    // The start value would show up in Got if the first call wrote nothing.
    QString V = QStringLiteral("before");
    QStringList Got;
    for (int i = 0; i < 3; ++i) {
        D.GetText(QStringLiteral("m"), V);
        Got << V;
    }
    EXPECT_EQ(Got, QStringList({"one", "two", "two"}));

    // Queued before Show, which blocks until the click and returns true for OK.
    QTimer::singleShot(0, [&] { D.btOk->click(); });
    EXPECT_TRUE(D.Show());
    QWidget* Box = D.pDialog->findChild<QGroupBox*>(QStringLiteral("box"));
    ASSERT_NE(Box, nullptr);
    // The edit field ends at 5 + 200 = 205 across and 5 + 120 = 125 down inside the box; 10 pixels
    // of margin give 215 and 135, well above the 150 by 20 asked for.
    EXPECT_GE(Box->width(), 215);
    EXPECT_GE(Box->height(), 135);
    // The window holds the grown box and the memo, the buttons on the right.
    EXPECT_EQ(D.pDialog->width(), 10 + Box->width() + 80);
    // With a box 215 wide the window is 10 + 215 + 80 = 305 and OK sits at 235, 10 pixels right of
    // the box's edge at 225.
    EXPECT_EQ(D.btOk->x(), D.pDialog->width() - 70);
    // The memo reaches lowest, to 200 + 50 = 250, and 10 more pixels make 260.
    EXPECT_GE(D.pDialog->height(), 260);
}
