// Panel button: state entries, cycling, popup choice in the three modes.
#include "touchui/PanelButton.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace jx::touchui;

namespace {

QStringList Items(std::initializer_list<const char*> Captions)
{
    QStringList L;
    int i = 0;
    for (const char* C : Captions)
        L << QStringLiteral("\"%1\",%2").arg(QString::fromUtf8(C)).arg(i++);
    return L;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(TPanelButton, EntryLinesAreRead)
{
    struct Case {
        QString Line;
        QString Caption;
        int Image;
        bool InPopup;
    } Cases[] = {
        {"  \"a, b\", -1", "a, b", -1, false},
        {"no quote,5", "", -1, false},
        {"\"x\"7", "x", -1, false},
        {"\"on\",50", "on", 50, false},
        {"\"off\", 51 , n", "off", 51, true},
        {"\"open", "open", -1, false},
        {"\"y\",abc", "y", -1, false},
    };
    TPanelButton B;
    for (const Case& C : Cases) {
        B.SetCaptionItems({C.Line});
        EXPECT_EQ(B.GetCaptionOf(0), C.Caption) << C.Line.toStdString();
        EXPECT_EQ(B.GetImgIndexOf(0), C.Image) << C.Line.toStdString();
        EXPECT_EQ(B.IsInPopup(0), C.InPopup) << C.Line.toStdString();
    }
    EXPECT_EQ(B.GetCaptionOf(1), QString());
    EXPECT_EQ(B.GetImgIndexOf(-1), -1);
}

TEST(TPanelButton, WritingEntriesAndSearch)
{
    TPanelButton B;
    B.AddState("First", 3);
    B.AddState("Second Item ", -1);
    EXPECT_EQ(B.StateMax(), 1);
    B.SetCaptionOf(0, "One");
    EXPECT_EQ(B.CaptionItems()[0], QStringLiteral("\"One\",3"));
    B.SetImgIndexOf(0, 9);
    EXPECT_EQ(B.CaptionItems()[0], QStringLiteral("\"One\", 9"));
    EXPECT_EQ(B.GetIndexOf("secondItem", true), 1);
    EXPECT_EQ(B.GetIndexOf("secondItem", false), -1);
    EXPECT_EQ(B.GetIndexOf("ONE", false), 0);
}

TEST(TPanelButton, TapCyclesThroughTheRange)
{
    TPanelButton B;
    B.SetCaptionItems(Items({"a", "b", "c"}));
    B.show();
    std::vector<int> Seen;
    B.OnClick = [&Seen](TPanelButton* S) { Seen.push_back(S->State()); };
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&B, Qt::LeftButton);
    EXPECT_EQ(Seen, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(B.Caption(), QStringLiteral("a"));
    B.setEnabled(false);
    QTest::mouseClick(&B, Qt::LeftButton);
    EXPECT_EQ(Seen.size(), 3u);

    TPanelButton Empty;
    Empty.show();
    Empty.Click();
    EXPECT_EQ(Empty.State(), -1);

    // Setting the caption and then the state shows the state's caption.
    B.setEnabled(true);
    B.SetCaption("other");
    B.SetState(1);
    EXPECT_EQ(B.Caption(), QStringLiteral("b"));
}

TEST(TPanelButton, PopupButtonOffersTheOtherEntries)
{
    TPanelButton B;
    B.SetCaptionItems(Items({"face", "one", "two"}));
    B.SetPopupButton(true);
    B.SetPopup(true);
    B.show();
    int Clicks = 0;
    B.OnClick = [&Clicks](TPanelButton*) { ++Clicks; };
    B.Click();
    ASSERT_TRUE(B.IsPopupOpen());
    ASSERT_EQ(B.PopupPanel->SBList.size(), 3);
    EXPECT_FALSE(B.PopupPanel->SBList[0]->isVisible());
    EXPECT_TRUE(B.PopupPanel->SBList[2]->isVisible());
    QTest::mouseClick(B.PopupPanel->SBList[2], Qt::LeftButton);
    Settle();
    EXPECT_FALSE(B.PopupPanel);
    EXPECT_EQ(B.State(), 2);
    EXPECT_EQ(B.Caption(), QStringLiteral("face"));
    EXPECT_EQ(Clicks, 1);
}

// A popup entry is as wide as its face needs, however narrow the button
// that opens it: popup buttons and plain popups, one line and wrapping faces.
TEST(TPanelButton, PopupEntriesHaveRoomForTheirFaces)
{
    const struct {
        bool PopupButton, Wrap;
        int Width;
    } Cases[] = {{true, false, 40}, {false, false, 40}, {true, true, 60}, {false, false, 300}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.PopupButton << C.Wrap << C.Width);
        TPanelButton B;
        B.SetCaptionItems(Items({"X", "Exit to Windows", "New Meas. Serie", "Record Timer"}));
        B.SetPopupButton(C.PopupButton);
        B.SetPopup(true);
        B.WordWrap = C.Wrap;
        B.resize(C.Width, 40);
        B.show();
        B.Click();
        ASSERT_TRUE(B.IsPopupOpen());
        for (TPanelButton* E : B.PopupPanel->SBList) {
            if (!E->isVisible())
                continue;
            QFont F = E->font();
            F.setBold(true);
            const QFontMetrics FM(F);
            const QString T = E->GetCaptionOf(E->State());
            const QStringList Parts = C.Wrap ? T.split(' ') : QStringList{T};
            for (const QString& P : Parts)
                EXPECT_LE(FM.horizontalAdvance(P), E->width() - 4 - (C.Wrap ? 2 * TPanelButton::WrapMargin : 0))
                    << T.toStdString();
            EXPECT_GE(E->width(), C.Width);
        }
        B.Click();
    }
}

// An entry flagged "N" is kept out of the popup, and a translation of the
// entries keeps it out.
TEST(TPanelButton, FlaggedEntryIsNotOfferedAndStaysOutAfterATranslation)
{
    TPanelButton B;
    B.SetCaptionItems({"\"face\",0", "\"one\",1", "\"hidden\",2,N", "\"three\",3"});
    B.SetPopupButton(true);
    B.SetPopup(true);
    B.show();
    auto Offered = [&B] {
        B.Click();
        EXPECT_TRUE(B.IsPopupOpen());
        QStringList Captions;
        if (B.PopupPanel)
            for (TPanelButton* E : B.PopupPanel->SBList)
                if (E->isVisibleTo(B.PopupPanel))
                    Captions << E->Caption();
        B.Click(); // a second tap closes the popup
        Settle();
        return Captions;
    };
    EXPECT_EQ(Offered(), QStringList({"one", "three"}));

    B.SetLangItems({"\"Gesicht\",0", "\"eins\",1", "\"versteckt\",2", "\"drei\",7"});
    EXPECT_EQ(B.GetCaptionOf(2), QStringLiteral("versteckt"));
    EXPECT_TRUE(B.IsInPopup(2));
    EXPECT_EQ(B.GetImgIndexOf(3), 7);
    EXPECT_EQ(Offered(), QStringList({"eins", "drei"}));
}

TEST(TPanelButton, MultiSelectionCaptionAndEntryZero)
{
    TPanelButton B;
    B.SetCaptionItems(Items({"all", "one", "two", "three"}));
    B.Selection = fsMulti;
    B.SetPopup(true);
    B.show();
    B.SetSelected(2, true);
    B.SetSelected(3, true);
    B.SetState(0);
    EXPECT_EQ(B.Caption(), QStringLiteral("two, three"));
    B.ClearSelection();
    B.SetState(0);
    EXPECT_EQ(B.Caption(), QStringLiteral("[..]"));

    B.SetSelected(0, true);
    B.Click();
    ASSERT_TRUE(B.IsPopupOpen());
    QTest::mouseClick(B.PopupPanel->SBList[1], Qt::LeftButton);
    Settle();
    EXPECT_FALSE(B.IsSelected(0));
    EXPECT_TRUE(B.IsSelected(1));
    EXPECT_EQ(B.Caption(), QStringLiteral("one"));
    // A second tap on the entry clears it again.
    QTest::mouseClick(B.PopupPanel->SBList[1], Qt::LeftButton);
    Settle();
    EXPECT_FALSE(B.IsSelected(1));
    B.PopupPanel->hide();
    Settle();
    EXPECT_FALSE(B.PopupPanel);
}

TEST(TPanelButton, SingleSelectionKeepsOneFlag)
{
    TPanelButton B;
    B.SetCaptionItems(Items({"all", "one", "two"}));
    B.Selection = fsSingle;
    B.PopupAutoClose = true;
    B.SetPopup(true);
    B.show();
    B.Click();
    QTest::mouseClick(B.PopupPanel->SBList[1], Qt::LeftButton);
    Settle();
    EXPECT_FALSE(B.PopupPanel); // closed automatically
    EXPECT_TRUE(B.IsSelected(1));
    B.Click();
    QTest::mouseClick(B.PopupPanel->SBList[2], Qt::LeftButton);
    Settle();
    EXPECT_FALSE(B.IsSelected(1));
    EXPECT_TRUE(B.IsSelected(2));
}

TEST(TPanelButton, PopupLayout)
{
    // 19 entries with the face entry, five columns of 50 x 50 keys.
    TPanelButton B;
    QStringList L;
    for (int i = 0; i < 19; ++i)
        L << QStringLiteral("\"%1\",-1").arg(i);
    B.SetCaptionItems(L);
    B.SetPopupButton(true);
    B.PopupElements = 5;
    B.PopupWidth = B.PopupHeight = 50;
    B.SetPopup(true);
    B.setGeometry(100, 100, 50, 50);
    B.show();
    B.Click();
    ASSERT_TRUE(B.PopupPanel);
    EXPECT_EQ(B.PopupPanel->width(), 261);
    EXPECT_EQ(B.PopupPanel->height(), 211);
    QSet<int> Cols, Rows;
    for (TPanelButton* E : B.PopupPanel->SBList)
        if (E->isVisibleTo(B.PopupPanel)) {
            Cols << E->x();
            Rows << E->y();
        }
    EXPECT_EQ(Cols.size(), 5);
    EXPECT_EQ(Rows.size(), 4);
    B.Click(); // a tap while open closes it
    EXPECT_FALSE(B.PopupPanel);
}

// A wrapping face breaks its caption at each run of blanks (a caption padded
// to push its second word onto the next line); single blanks stay.
TEST(TPanelButton, WrappingFaceBreaksAtRunsOfBlanks)
{
    const auto Face = [](const QString& ACaption, bool AWrap) {
        TPanelButton B;
        B.resize(120, 60);
        B.WordWrap = AWrap;
        B.SetCaption(ACaption);
        return B.grab().toImage();
    };
    const QImage Broken = Face("File\nManager", true);
    EXPECT_EQ(Face("File   Manager", true), Broken);
    EXPECT_EQ(Face("File  Manager", true), Broken);
    EXPECT_NE(Face("File Manager", true), Broken);
    EXPECT_EQ(Face("A  B  C", true), Face("A\nB\nC", true));
    EXPECT_EQ(Face("A B", true), Face("A B", false));
}

TEST(TPanelButton, PaintsBackgroundColourAndDisabledCaption)
{
    TPanelButton B;
    B.resize(80, 40);
    B.SetUseBackGroundColor(true);
    B.SetBackGroundColor(QColor(0, 200, 0));
    QImage I = B.grab().toImage();
    EXPECT_EQ(I.pixelColor(5, 5), QColor(0, 200, 0));
    EXPECT_EQ(I.pixelColor(0, 0), QColor(Qt::black));

    const QImage Src = [] {
        QImage S(2, 1, QImage::Format_RGB888);
        S.setPixelColor(0, 0, QColor(10, 10, 10));
        S.setPixelColor(1, 0, QColor(200, 100, 100));
        return S;
    }();
    const QImage D = TPanelButton::DisabledImage(Src, true);
    EXPECT_EQ(D.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(D.pixelColor(1, 0), QColor(100, 100, 100));
}
