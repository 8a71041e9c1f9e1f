// Gradient paint boxes, gradient static text, the page control and the
// shared helpers.
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "touchui/Gradient.h"
#include "touchui/XPPageControl.h"

#include "platform/FormatSettings.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {
QImage Grab(QWidget& W)
{
    return W.grab().toImage();
}
} // namespace

TEST(TGradient, UniformWhenTheColoursAreEqual)
{
    for (TGradMode M : {gmVertical, gmHorizontal, gmBoth})
        for (bool Center : {false, true}) {
            TExtGradient G;
            G.resize(40, 30);
            G.SetGradStart(QColor(10, 20, 30));
            G.SetGradMid(QColor(10, 20, 30));
            G.SetGradEnd(QColor(10, 20, 30));
            G.SetGradMode(M);
            G.SetCenterColor(Center);
            const QImage I = Grab(G);
            EXPECT_EQ(I.pixelColor(0, 0), QColor(10, 20, 30));
            EXPECT_EQ(I.pixelColor(39, 29), QColor(10, 20, 30));
            EXPECT_EQ(I.pixelColor(20, 15), QColor(10, 20, 30));
        }
}

TEST(TGradient, WithoutCenterColourTheEndColourHasNoEffect)
{
    TGradient A, B;
    for (TGradient* G : {&A, &B}) {
        G->resize(20, 100);
        G->SetGradientStart(QColor(0, 0, 0));
        G->SetGradientMid(QColor(200, 100, 0));
    }
    B.SetGradientEnd(QColor(0, 255, 255));
    const QImage I = Grab(A), J = Grab(B);
    EXPECT_EQ(I, J);
    EXPECT_EQ(I.pixelColor(5, 0), QColor(0, 0, 0));
    EXPECT_EQ(I.pixelColor(5, 50), QColor(100, 50, 0));
    EXPECT_EQ(I.pixelColor(5, 99), QColor(198, 99, 0));
}

TEST(TGradient, NarrowBlendsWithALargeScale)
{
    TGradient G;
    G.resize(60, 200);
    G.SetGradientStart(Qt::white);
    G.SetGradientMid(QColor(100, 100, 100));
    G.SetGradientEnd(Qt::black);
    G.SetCenterColor(true);
    G.SetColorScale(20);
    const QImage I = Grab(G);
    EXPECT_EQ(I.pixelColor(30, 0), QColor(255, 255, 255));
    EXPECT_EQ(I.pixelColor(30, 100), QColor(100, 100, 100));
    EXPECT_EQ(I.pixelColor(30, 20), QColor(100, 100, 100));
    EXPECT_EQ(I.pixelColor(30, 180), QColor(100, 100, 100));
    EXPECT_NE(I.pixelColor(30, 199), QColor(100, 100, 100));
}

TEST(TGradient, EdgeGeometriesPaintWithoutFaults)
{
    // Split positions at the ends, a zero scale and an empty area.
    for (double Pos : {0.0, 1.0, 0.5})
        for (double Scale : {0.0, 1.0}) {
            TGradient G;
            G.resize(50, 10);
            G.SetGradMode(gmHorizontal);
            G.SetCenterColor(true);
            G.SetGradMidPos(Pos);
            G.SetColorScale(Scale);
            G.SetGradientStart(Qt::red);
            G.SetGradientMid(Qt::green);
            G.SetGradientEnd(Qt::blue);
            const QImage I = Grab(G);
            EXPECT_EQ(I.width(), 50);
        }
    TGradient G;
    G.SetGradMidPos(1.5);
    EXPECT_DOUBLE_EQ(G.GradMidPos(), 0.5);
    EXPECT_TRUE(RenderGradient(TGradientSpec(), 0, 10).isNull());
    EXPECT_TRUE(RenderGradient(TGradientSpec(), 10, 0).isNull());
    TExtGradient E;
    E.resize(1, 1);
    E.SetCenterColor(true);
    Grab(E);
}

TEST(TGradient, BothModeReachesTheMiddleColourInTheCentre)
{
    TExtGradient G;
    G.resize(100, 50);
    G.SetGradStart(Qt::white);
    G.SetGradMid(QColor(0, 0, 200));
    G.SetGradEnd(Qt::black);
    G.SetCenterColor(true);
    const QImage I = Grab(G);
    EXPECT_EQ(I.pixelColor(50, 25), QColor(0, 0, 200));
    EXPECT_EQ(I.pixelColor(0, 0), QColor(255, 255, 255));
}

TEST(TExtStaticText, PressedLookAndReadOnly)
{
    TExtStaticText T;
    T.resize(120, 30);
    T.SetGradStart(QColor(200, 200, 200));
    T.SetGradMid(QColor(200, 200, 200));
    T.SetGradEnd(QColor(50, 50, 50));
    T.SetCaption("Title");
    T.show();
    QImage I = Grab(T);
    EXPECT_EQ(I.pixelColor(60, 0), QColor(200, 200, 200)); // raised: start colour on top
    EXPECT_EQ(I.pixelColor(60, 29), QColor(50, 50, 50));
    int Downs = 0, Clicks = 0;
    T.OnMouseDown = [&Downs](TExtStaticText*, QMouseEvent*) { ++Downs; };
    T.OnClick = [&Clicks](TExtStaticText*) { ++Clicks; };
    QTest::mousePress(&T, Qt::LeftButton);
    EXPECT_TRUE(T.IsPressed());
    I = Grab(T);
    EXPECT_EQ(I.pixelColor(60, 0), QColor(50, 50, 50)); // sunk: end colour on top
    QTest::mouseRelease(&T, Qt::LeftButton);
    EXPECT_FALSE(T.IsPressed());
    EXPECT_EQ(Downs, 1);
    EXPECT_EQ(Clicks, 1);

    T.ReadOnly = true;
    QTest::mousePress(&T, Qt::LeftButton);
    EXPECT_FALSE(T.IsPressed());
    EXPECT_EQ(Downs, 1);
    T.SetIsPressed(true);
    QTest::mouseRelease(&T, Qt::LeftButton);
    EXPECT_FALSE(T.IsPressed());
    EXPECT_EQ(Clicks, 1);
    // Centred caption positions.
    EXPECT_GT(T.XPos(), 0);
}

TEST(TXPPageControl, OwnerDrawDisabledPagesAndCtrlTab)
{
    TXPPageControl PC;
    PC.SetOwnerdraw(false);
    EXPECT_TRUE(PC.Ownerdraw());
    auto* A = new QLabel("a");
    auto* B = new QLabel("b");
    auto* C = new QLabel("c");
    PC.addTab(A, "Setup");
    PC.addTab(B, "Manual");
    PC.addTab(C, "Sequence");
    B->setEnabled(false);
    PC.setTabPosition(QTabWidget::East);
    PC.resize(400, 300);
    PC.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&PC));

    // A click on the disabled page's tab does nothing.
    QTest::mouseClick(PC.XPTabBar(), Qt::LeftButton, {}, PC.XPTabBar()->tabRect(1).center());
    EXPECT_EQ(PC.currentIndex(), 0);
    QTest::mouseClick(PC.XPTabBar(), Qt::LeftButton, {}, PC.XPTabBar()->tabRect(2).center());
    EXPECT_EQ(PC.currentIndex(), 2);
    // Ctrl+Tab skips it.
    PC.setCurrentIndex(0);
    PC.setFocus();
    QTest::keyClick(&PC, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(PC.currentIndex(), 2);
    EXPECT_TRUE(PC.SelectNextPage(true));
    EXPECT_EQ(PC.currentIndex(), 0);

    // Active tab in the page colour with its marker, inactive tabs darker.
    const QImage I = PC.XPTabBar()->grab().toImage();
    const QRect R0 = PC.XPTabBar()->tabRect(0), R2 = PC.XPTabBar()->tabRect(2);
    EXPECT_EQ(I.pixelColor(R0.center().x() - 8, R0.top() + 3), TXPTabBar::PageColor());
    EXPECT_EQ(I.pixelColor(R2.center().x() - 8, R2.top() + 3), TXPTabBar::InactiveColor());
    EXPECT_EQ(I.pixelColor(R0.right() - 3, R0.center().y()), TXPTabBar::MarkerColor());

    // Hot tracking with side tabs, none with tabs at the top.
    QTest::mouseMove(PC.XPTabBar(), R2.center());
    EXPECT_EQ(PC.MouseOverTab(), 2);
    PC.setTabPosition(QTabWidget::North);
    QApplication::processEvents();
    PC.XPTabBar()->MouseOverTab = -1;
    QTest::mouseMove(PC.XPTabBar(), PC.XPTabBar()->tabRect(0).center());
    EXPECT_EQ(PC.MouseOverTab(), -1);
}

TEST(ControlSet, Helpers)
{
    EXPECT_EQ(DoubleAmpersand("R&D & more"), QStringLiteral("R&&D & more"));
    EXPECT_EQ(FormatSeparator("dd.mm.yyyy"), QChar('.'));
    EXPECT_EQ(FormatSeparator("hhnnss"), QChar(' '));
    EXPECT_EQ(LightenColor(QColor(190, 0, 250), 20), QColor(200, 20, 200));
    EXPECT_EQ(ScaleColor(QColor(100, 250, 10), 1.05), QColor(105, 255, 11));
    EXPECT_EQ(ScaleColor(QColor(100, 0, 0), -1), QColor(255, 0, 0));
    const TGridRect R = MakeGridRect(1, 2, 3, 4);
    EXPECT_EQ(R.Right, 3);
}

TEST(DocDateTime, DocumentFormatsLeaveTheSystemSettingsAlone)
{
    using namespace jx::platform;
    const TFormatSettings Before = FormatSettings();
    DocDateFormat() = "yyyy-mm-dd";
    DocTimeFormat() = "hh:nn:ss";
    const TDateTime D = EncodeDate(2024, 3, 7);
    EXPECT_EQ(DocDateTimeToStr(D), QStringLiteral("2024-03-07"));
    EXPECT_EQ(DocDateTimeToStr(D + EncodeTime(12, 30, 5, 0)), QStringLiteral("2024-03-07 12:30:05"));
    TDateTime R = 0;
    EXPECT_TRUE(DocStrToDateTime("2024-03-07 12:30:05", R));
    EXPECT_NEAR(R, D + EncodeTime(12, 30, 5, 0), 1e-8);
    EXPECT_FALSE(DocStrToDateTime("not a date", R));
    EXPECT_EQ(FormatSettings().ShortDateFormat, Before.ShortDateFormat);
    EXPECT_EQ(FormatSettings().DateSeparator, Before.DateSeparator);
}

#include "touchui/QVProgressBar.h"

TEST(TQVProgressBar, RangeBubblesAndEmptyCases)
{
    TQVProgressBar B;
    B.SetMin(200);
    EXPECT_EQ(B.Min(), 0);
    B.SetPosition(150);
    EXPECT_EQ(B.Position(), 100);
    B.SetPosition(-5);
    EXPECT_EQ(B.Position(), 0);
    B.SetKind(qvBubbles);
    B.SetTotalBubbles(5);
    B.SetPosition(40);
    EXPECT_EQ(B.LitBubbles(), 2);
    B.SetMin(20);
    EXPECT_EQ(B.LitBubbles(), 2); // the minimum does not count
    B.resize(100, 20);
    B.SetBarColor(QColor(0, 255, 0));
    B.SetBackColor(QColor(0, 80, 0));
    const QImage I = B.grab().toImage();
    const int BW = (100 - 15 - 3) / 5;
    EXPECT_EQ(I.pixelColor(4 + BW / 2, 10), QColor(0, 255, 0));
    EXPECT_EQ(I.pixelColor(4 + 4 * (BW + 3) + BW / 2, 10), QColor(0, 80, 0));

    // No bubbles, a zero maximum and a tiny area paint without faults.
    B.SetTotalBubbles(0);
    B.grab();
    B.SetTotalBubbles(5);
    B.SetRange(-10, 0);
    B.SetPosition(-5);
    EXPECT_EQ(B.LitBubbles(), 0);
    B.grab();
    B.Orientation = pbVertical;
    B.resize(2, 2);
    B.grab();
    B.SetKind(qvSolid);
    B.grab();
}
