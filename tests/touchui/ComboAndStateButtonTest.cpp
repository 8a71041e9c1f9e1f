// Touch combo box and the gradient-faced state button.
#include "touchui/StateButton.h"
#include "touchui/TSComboBox.h"

#include "touchui/ControlSet.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace jx::touchui;

// Checks the touch combo box and the state button through their public methods and through
// simulated mouse clicks. The combo box cases follow its list from opening to a choice, a cancel
// or a loss of focus, and tell changes made by the program from those made by the user. The button
// cases cover its face, the parsing of its caption entries and the popup in which a state is
// chosen. PopupPanel is set while that popup is open and null once it has closed, so several cases
// pump events before looking at it.
TEST(TTSComboBox, ListSizeSelectionAndChange)
{
    // A short list gets one row more than it has items, a long one is cut: 3 items give 4 rows, 10
    // give 9.
    EXPECT_EQ(TTSComboBox::ListRows(10), 9);
    EXPECT_EQ(TTSComboBox::ListRows(3), 4);
    QWidget Form;
    Form.resize(400, 400);
    auto* C = new TTSComboBox(&Form);
    C->SetItems({"6105a", "6107", "6110"});
    Form.show();
    int Changes = 0;
    C->OnChange = [&Changes](TTSComboBox*) { ++Changes; };
    C->SetItemIndex(1);
    EXPECT_EQ(C->Caption(), QStringLiteral("6107"));
    // The last valid index is 2; one beyond it clears the selection and the text instead of
    // keeping the old ones.
    C->SetItemIndex(3);
    EXPECT_EQ(C->ItemIndex(), -1);
    EXPECT_EQ(C->Caption(), QString());

    C->SetCaption("6110");
    C->Button()->Click();
    ASSERT_TRUE(C->DroppedDown());
    EXPECT_EQ(C->List()->height(), 4 * C->height());
    // Only the caption was set, so the list finds its current row by comparing texts: "6110" is
    // row 2.
    EXPECT_EQ(C->List()->currentRow(), 2);
    // Closing without a line: text kept, no OnChange.
    C->CloseList(false);
    EXPECT_FALSE(C->DroppedDown());
    EXPECT_EQ(C->Caption(), QStringLiteral("6110"));
    // Setting the index or the caption from the program does not count as a change; only the tap
    // on a line below does.
    EXPECT_EQ(Changes, 0);
    C->SetDroppedDown(true);
    QListWidget* L = C->List();
    // Sent to the viewport, because that is the widget of an item view that receives the mouse.
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->item(0)).center());
    EXPECT_FALSE(C->DroppedDown());
    EXPECT_EQ(C->Caption(), QStringLiteral("6105a"));
    EXPECT_EQ(C->ItemIndex(), 0);
    EXPECT_EQ(Changes, 1);
    // The drop-down arrow stays after every tap and choice.
    const QString Arrow(QChar(0x25BC));
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(C->Button(), Qt::LeftButton);
        EXPECT_EQ(C->Button()->Caption(), Arrow) << i;
    }
    C->CloseList(false);
    EXPECT_EQ(C->Button()->Caption(), Arrow);

    // Near the bottom of the form it opens upwards.
    C->move(10, 360);
    C->SetDroppedDown(true);
    EXPECT_LT(C->List()->geometry().bottom(), C->geometry().bottom());
    C->SetDroppedDown(false);
}

TEST(TStateButton, DisabledFaceAndStates)
{
    TStateButton B;
    B.resize(100, 40);
    B.SetCaptionItems({"\"Off\",-1", "\"On\",-1"});
    B.SetGradientStart(QColor(100, 100, 100));
    B.SetGradientMid(QColor(150, 150, 150));
    B.SetGradientEnd(QColor(100, 100, 100));
    B.show();
    EXPECT_EQ(B.GetIndexOf("On"), 1);
    // Captions are compared with regard to letter case, and -1 means not found.
    EXPECT_EQ(B.GetIndexOf("on"), -1);
    B.Click();
    EXPECT_EQ(B.State(), 1);
    EXPECT_EQ(B.Caption(), QStringLiteral("On"));
    B.setEnabled(false);
    const TGradientSpec F = B.FaceSpec();
    // A disabled face takes the middle colour at both ends, which makes it flat.
    EXPECT_EQ(F.Start, QColor(150, 150, 150));
    EXPECT_EQ(F.End, QColor(150, 150, 150));
    const QImage I = B.grab().toImage();
    // Close to the upper edge a gradient would still be near the start colour 100, so 150 here
    // proves that the flat face is really painted.
    EXPECT_EQ(I.pixelColor(50, 5), QColor(150, 150, 150));
    B.setEnabled(true);
    // Enabled first, so that the unchanged state comes from -1 itself: a click does not advance a
    // button that has no state.
    B.SetState(-1);
    B.Click();
    EXPECT_EQ(B.State(), -1);
}

TEST(TStateButton, PopupGeometryDiffersFromThePanelButton)
{
    // Entries wider than the screen: the panel button's form gets 10 pixels
    // more height, the state button's does not; either form stays whole on
    // the screen; the state button always offers its whole state range.
    const int SW = QGuiApplication::primaryScreen()->geometry().width();
    struct Case {
        bool State;
        int ExtraHeight;
    } Cases[] = {{false, 10}, {true, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.State);
        QWidget Form;
        Form.setGeometry(0, 0, 300, 200);
        // Both kinds are held as TPanelButton, so the same steps run on each and only the class
        // makes the difference.
        TPanelButton* B = C.State ? new TStateButton(&Form) : new TPanelButton(&Form);
        B->setGeometry(10, 10, 100, 30);
        for (const char* S : {"A", "B", "C"})
            B->AddState(QString::fromLatin1(S), -1);
        B->SetStateMax(2);
        // A range of one entry: the panel button keeps to it and offers 1, the state button
        // ignores it and offers 3.
        B->PopupStateMin = 1;
        B->PopupStateMax = 1;
        B->PopupWidth = SW + 50;
        B->PopupHeight = 30;
        B->SetPopup(true);
        Form.show();
        B->Click();
        ASSERT_NE(B->PopupPanel, nullptr);
        const int N = C.State ? 3 : 1;
        EXPECT_EQ(B->PopupPanel->SBList.size(), N);
        // With 30 pixels per entry this gives 30 + 11 + 10 = 51 for the panel button and 90 + 11 =
        // 101 for the state button.
        EXPECT_EQ(B->PopupPanel->height(), 30 * N + 11 + C.ExtraHeight);
        EXPECT_LE(B->PopupPanel->width(), SW);
        EXPECT_GE(B->PopupPanel->x(), 0);
        // QRect::right() is the last pixel inside, hence SW - 1.
        EXPECT_LE(B->PopupPanel->geometry().right(), SW - 1) << "whole on the screen";
        EXPECT_EQ(B->PopupPanel->palette().color(QPalette::Window), QColor(128, 128, 128));
        B->Click();
        EXPECT_EQ(B->PopupPanel, nullptr);
    }
}

TEST(TStateButton, UnreadableEntryIsRefused)
{
    // A line needs a quoted caption, a comma and a number. Blanks around the parts and an empty
    // caption are accepted; a missing quote, a missing state or letters as state are not.
    struct Case {
        const char* Line;
        bool Ok;
    } const Cases[] = {
        {"\"On\",51", true}, {"  \"Two words\" , -1", true}, {"\"\",0", true},
        {"On,51", false},    {"\"On\"", false},              {"\"On\",x", false}, {"\"On,51", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Line);
        TStateButton B;
        if (C.Ok) {
            EXPECT_NO_THROW(B.SetCaptionItems({QString::fromLatin1(C.Line)}));
            continue;
        }
        try {
            // A good line stands before the bad one, so the count of 0 below shows that a single
            // bad line discards the whole list.
            B.SetCaptionItems({"\"Old\",-1", QString::fromLatin1(C.Line)});
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& E) {
            EXPECT_EQ(QString::fromStdString(E.what()),
                      QStringLiteral("\n\rIllegal Input in TStateButton.CaptionsItems: %1\n\rValid Format : "
                                     "<\"Caption\">,<State>")
                          .arg(QString::fromLatin1(C.Line)));
        }
        EXPECT_EQ(B.StateCount(), 0) << "the list is not taken";
    }
    // The panel button keeps taking such lines.
    TPanelButton P;
    EXPECT_NO_THROW(P.SetCaptionItems({"On,51"}));
}

namespace {
// A form with a state button offering three entries in a popup.
struct TStatePopupFixture {
    QWidget Form;
    // A child of Form, which deletes it; the fixture must not do so itself.
    TStateButton* B;
    int Clicks = 0;
    TStatePopupFixture()
    {
        Form.setGeometry(0, 0, 300, 300);
        B = new TStateButton(&Form);
        B->setGeometry(10, 10, 100, 30);
        B->SetCaptionItems({"\"A\",-1", "\"B\",-1", "\"C\",-1"});
        B->SetGradientStart(QColor(10, 20, 30));
        B->SetGradientMid(QColor(100, 110, 120));
        B->SetGradientEnd(QColor(0, 0, 250));
        B->SetPopup(true);
        // Makes the middle entry the current one, which the colour and tap-outside cases build on.
        B->SetState(1);
        // Captures this, so the fixture has to stay where it was built and must not be copied.
        B->OnClick = [this](TPanelButton*) { ++Clicks; };
        Form.show();
    }
    static void Pump()
    {
        // Several rounds, so that events posted while others are handled get their turn too.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};
} // namespace

TEST(TStateButton, PopupEntriesInOwnerOrLightenedColours)
{
    TStatePopupFixture F;
    F.B->Click();
    ASSERT_NE(F.B->PopupPanel, nullptr);
    ASSERT_EQ(F.B->PopupPanel->SBList.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* E = qobject_cast<TStateButton*>(F.B->PopupPanel->SBList[i]);
        ASSERT_NE(E, nullptr);
        if (i == 1) {
            EXPECT_EQ(E->GradientStart(), QColor(10, 20, 30));
            EXPECT_EQ(E->GradientMid(), QColor(100, 110, 120));
            EXPECT_EQ(E->GradientEnd(), QColor(0, 0, 250));
        } else {
            // Each channel is raised by 180 and held at 200: 10, 20, 30 become 190, 200, 200. The
            // 250 of the end colour even comes down to 200.
            EXPECT_EQ(E->GradientStart(), QColor(190, 200, 200));
            EXPECT_EQ(E->GradientMid(), QColor(200, 200, 200));
            EXPECT_EQ(E->GradientEnd(), QColor(180, 180, 200));
        }
    }
    // Choosing an entry sets the state, closes the popup and clicks.
    QTest::mouseClick(F.B->PopupPanel->SBList[2], Qt::LeftButton);
    F.Pump();
    EXPECT_EQ(F.B->State(), 2);
    EXPECT_EQ(F.B->PopupPanel, nullptr);
    // One click in total: the tap that opened the popup does not run OnClick, the choice does.
    EXPECT_EQ(F.Clicks, 1);
}

TEST(TStateButton, SelectionEntryTogglesBetweenOwnerAndLightenedColours)
{
    TStatePopupFixture F;
    F.B->Selection = fsMulti;
    F.B->Click();
    ASSERT_NE(F.B->PopupPanel, nullptr);
    auto* E = qobject_cast<TStateButton*>(F.B->PopupPanel->SBList[0]);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->GradientMid(), QColor(200, 200, 200));
    // With fsMulti a tap on an entry only toggles it. The popup stays open, which is why E can be
    // used again for the second tap.
    E->Click();
    EXPECT_EQ(E->GradientMid(), QColor(100, 110, 120));
    EXPECT_TRUE(F.B->IsSelected(0));
    E->Click();
    EXPECT_EQ(E->GradientMid(), QColor(200, 200, 200));
    EXPECT_FALSE(F.B->IsSelected(0));
}

TEST(TStateButton, TapOutsideThePopupClosesItWithoutChange)
{
    TStatePopupFixture F;
    F.B->Click();
    ASSERT_NE(F.B->PopupPanel, nullptr);
    QWidget* Popup = F.B->PopupPanel;
    // The click goes to the popup itself, at a point 40 pixels beyond its lower right corner.
    QTest::mouseClick(Popup, Qt::LeftButton, {}, QPoint(Popup->width() + 40, Popup->height() + 40));
    F.Pump();
    EXPECT_EQ(F.B->PopupPanel, nullptr);
    EXPECT_EQ(F.B->State(), 1);
    EXPECT_EQ(F.Clicks, 0);
}

TEST(TStateButton, ReleaseOnTheBevelRunsNoClick)
{
    TStateButton B;
    B.resize(100, 40);
    B.SetCaptionItems({"\"Off\",-1", "\"On\",-1"});
    int Clicks = 0;
    B.OnClick = [&](TPanelButton*) { ++Clicks; };
    B.show();
    // The outermost pixels on the left, right, top and bottom of a button of 100 by 40; a release
    // there must neither change the state nor run OnClick.
    for (QPoint P : {QPoint(0, 20), QPoint(99, 20), QPoint(50, 0), QPoint(50, 39)}) {
        QTest::mouseClick(&B, Qt::LeftButton, {}, P);
        EXPECT_EQ(B.State(), 0) << P.x() << "," << P.y();
    }
    EXPECT_EQ(Clicks, 0);
    // The counter-check: the same click in the middle does work, so the zeros above are not due to
    // a button that never reacts.
    QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(B.State(), 1);
    EXPECT_EQ(Clicks, 1);
}

TEST(TTSComboBox, ListOnTheActiveFormClosedByFocusLoss)
{
    QWidget Form;
    Form.resize(300, 300);
    auto* C = new TTSComboBox(&Form);
    C->setGeometry(10, 10, 150, 30);
    C->SetItems({"a", "b", "c"});
    auto* Other = new QLineEdit(&Form);
    Other->setGeometry(10, 250, 100, 30);
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    C->Button()->Click();
    ASSERT_TRUE(C->DroppedDown());
    // The list is a child of the window, not of the combo box, so its position is in form
    // coordinates: y 10 plus the height 30 gives 40.
    EXPECT_EQ(C->List()->parentWidget(), QApplication::activeWindow());
    EXPECT_EQ(C->List()->geometry().topLeft(), QPoint(10, 40));
    // The list must hold the focus itself, since losing it is what closes the list.
    EXPECT_TRUE(C->List()->hasFocus());
    Other->setFocus();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(C->DroppedDown());
}
