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

TEST(TTSComboBox, ListSizeSelectionAndChange)
{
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
    C->SetItemIndex(3);
    EXPECT_EQ(C->ItemIndex(), -1);
    EXPECT_EQ(C->Caption(), QString());

    C->SetCaption("6110");
    C->Button()->Click();
    ASSERT_TRUE(C->DroppedDown());
    EXPECT_EQ(C->List()->height(), 4 * C->height());
    EXPECT_EQ(C->List()->currentRow(), 2);
    // Closing without a line: text kept, no OnChange.
    C->CloseList(false);
    EXPECT_FALSE(C->DroppedDown());
    EXPECT_EQ(C->Caption(), QStringLiteral("6110"));
    EXPECT_EQ(Changes, 0);
    C->SetDroppedDown(true);
    QListWidget* L = C->List();
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualItemRect(L->item(0)).center());
    EXPECT_FALSE(C->DroppedDown());
    EXPECT_EQ(C->Caption(), QStringLiteral("6105a"));
    EXPECT_EQ(C->ItemIndex(), 0);
    EXPECT_EQ(Changes, 1);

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
    EXPECT_EQ(B.GetIndexOf("on"), -1);
    B.Click();
    EXPECT_EQ(B.State(), 1);
    EXPECT_EQ(B.Caption(), QStringLiteral("On"));
    B.setEnabled(false);
    const TGradientSpec F = B.FaceSpec();
    EXPECT_EQ(F.Start, QColor(150, 150, 150));
    EXPECT_EQ(F.End, QColor(150, 150, 150));
    const QImage I = B.grab().toImage();
    EXPECT_EQ(I.pixelColor(50, 5), QColor(150, 150, 150));
    B.setEnabled(true);
    B.SetState(-1);
    B.Click();
    EXPECT_EQ(B.State(), -1);
}

TEST(TStateButton, PopupGeometryDiffersFromThePanelButton)
{
    // Entries wider than the screen: the panel button's form gets 10 pixels
    // more height, the state button's does not and keeps its width;
    // the state button always offers its whole state range.
    const int SW = QGuiApplication::primaryScreen()->geometry().width();
    struct Case {
        bool State;
        int ExtraHeight;
    } Cases[] = {{false, 10}, {true, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.State);
        QWidget Form;
        Form.setGeometry(0, 0, 300, 200);
        TPanelButton* B = C.State ? new TStateButton(&Form) : new TPanelButton(&Form);
        B->setGeometry(10, 10, 100, 30);
        for (const char* S : {"A", "B", "C"})
            B->AddState(QString::fromLatin1(S), -1);
        B->SetStateMax(2);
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
        EXPECT_EQ(B->PopupPanel->height(), 30 * N + 11 + C.ExtraHeight);
        if (C.State)
            EXPECT_EQ(B->PopupPanel->width(), SW + 50 + 11) << "moved left, not narrowed";
        EXPECT_EQ(B->PopupPanel->palette().color(QPalette::Window), QColor(128, 128, 128));
        B->Click();
        EXPECT_EQ(B->PopupPanel, nullptr);
    }
}
