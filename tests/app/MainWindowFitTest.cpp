// The main window on the instrument's 800 x 600 touch screen (the test main's
// offscreen screen): shown as the program shows it, without a resize of the
// test's own, it fills the screen's work area and stays within it on every
// page, and every control a page shows lies inside the window, where a finger
// reaches it. A page whose minimum size is taller than the screen would make
// the window taller (its lower part off the screen, out of reach, and a
// larger backing store for nothing).
#include "AppFixture.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScreen>

namespace {

using namespace jx::app;
using jx::apptest::TAppFixture;

// The visible controls of AWindow that lie (partly) outside it. A control in a
// scroll area's viewport counts by its viewport (scrolling reaches the rest).
QStringList OutsideTheWindow(QWidget* AWindow)
{
    QStringList Found;
    const QRect Inside = AWindow->rect();
    for (QWidget* W : AWindow->findChildren<QWidget*>()) {
        if (!W->isVisibleTo(AWindow) || W->isWindow() || W->width() <= 0 || W->height() <= 0)
            continue;
        bool Scrolled = false;
        for (QWidget* P = W->parentWidget(); P && P != AWindow && !Scrolled; P = P->parentWidget())
            if (auto* A = qobject_cast<QAbstractScrollArea*>(P->parentWidget()))
                Scrolled = A->viewport() == P;
        if (Scrolled)
            continue;
        const QRect R(W->mapTo(AWindow, QPoint(0, 0)), W->size());
        if (!Inside.contains(R))
            Found << QStringLiteral("%1 %2 at %3,%4 %5 x %6")
                         .arg(QString::fromLatin1(W->metaObject()->className()), W->objectName())
                         .arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
    }
    return Found;
}

// The check itself: a control below the window's edge is out of reach, one scrolled out of a
// scroll area's viewport is not, nor is a hidden one.
TEST(MainWindowFitCheck, FindsControlsBeyondTheWindowButNotScrolledOrHiddenOnes)
{
    QWidget W;
    W.resize(800, 600);
    auto* Low = new QWidget(&W);
    Low->setObjectName(QStringLiteral("Low"));
    Low->setGeometry(10, 560, 100, 60);
    auto* Hidden = new QWidget(&W);
    Hidden->setGeometry(10, 700, 100, 60);
    Hidden->hide();
    auto* Area = new QScrollArea(&W);
    Area->setGeometry(0, 0, 400, 300);
    auto* Inner = new QWidget;
    Inner->resize(400, 1200);
    auto* Deep = new QWidget(Inner);
    Deep->setGeometry(0, 1000, 50, 50);
    Area->setWidget(Inner);
    const QStringList Out = OutsideTheWindow(&W);
    ASSERT_EQ(Out.size(), 1) << qPrintable(Out.join(u"; "));
    EXPECT_TRUE(Out[0].contains(QStringLiteral("Low"))) << qPrintable(Out[0]);
    Low->move(10, 540);
    EXPECT_TRUE(OutsideTheWindow(&W).isEmpty());
}

class TMainWindowFit : public TAppFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(TMainWindowFit, EveryPageKeepsTheWindowOnTheScreenAndItsControlsInside)
{
    Start({"/SIM", QString::fromLatin1(GetParam())});
    const QScreen* S = Main().screen();
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(S->geometry(), QRect(0, 0, 800, 600)) << "the test main's screen is the instrument's";
    const QRect Area = S->availableGeometry();
    Main().show();
    Pump();
    const auto Check = [&](const QString& AWhere) {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(Area.contains(Main().frameGeometry())) << qPrintable(AWhere) << ": the window lies at "
            << Main().frameGeometry().x() << "," << Main().frameGeometry().y() << " "
            << Main().frameGeometry().width() << " x " << Main().frameGeometry().height();
        EXPECT_EQ(Main().size(), Area.size()) << qPrintable(AWhere) << ": the window fills the screen";
        const QStringList Out = OutsideTheWindow(&Main());
        EXPECT_TRUE(Out.isEmpty()) << qPrintable(AWhere) << ": out of reach: " << qPrintable(Out.join(u"; "));
    };
    Check(QStringLiteral("at start"));
    for (int Page = pgSetup; Page <= pgDataHistory; ++Page) {
        Main().ShowPage(Page);
        Tick(1);
        Check(QStringLiteral("page %1").arg(Page));
    }
    // Back to the first page: a page shown before leaves nothing larger behind.
    Main().ShowPage(pgSetup);
    Tick(1);
    Check(QStringLiteral("page %1 again").arg(int(pgSetup)));
}

INSTANTIATE_TEST_SUITE_P(Models, TMainWindowFit, ::testing::Values("/6145", "/6105"));

} // namespace
