// Every window the program opens can be left by touch: it has a visible,
// enabled button that closes it, or (a tool window) it leaves free the
// function key that closes it again.
#include "AppFixture.h"

#include "app/JXSetup.h"
#include "touchui/PanelButton.h"

#include <QAbstractButton>
#include <QSet>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

namespace {

QSet<QWidget*> Showing()
{
    QSet<QWidget*> S;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible())
            S.insert(W);
    return S;
}

QString FaceOf(QWidget* B)
{
    if (auto* P = qobject_cast<jx::touchui::TPanelButton*>(B))
        return (P->GetCaptionOf(P->State()).isEmpty() ? P->Caption() : P->GetCaptionOf(P->State())).remove('&').trimmed();
    if (auto* A = qobject_cast<QAbstractButton*>(B))
        return A->text().remove('&').trimmed();
    return {};
}

// Taps the first visible, enabled button of W whose face is a way out.
// Returns its face, or an empty text when W has none.
QString TapWayOut(QWidget* W)
{
    static const QStringList Ways = {"Close", "OK", "Ok", "Cancel", "Exit", "Done"};
    QList<QWidget*> Buttons;
    for (auto* B : W->findChildren<jx::touchui::TPanelButton*>())
        Buttons << B;
    for (auto* B : W->findChildren<QAbstractButton*>())
        Buttons << B;
    for (QWidget* B : Buttons) {
        const QString F = FaceOf(B);
        if (!B->isVisibleTo(W) || !B->isEnabled() || !Ways.contains(F))
            continue;
        if (auto* P = qobject_cast<jx::touchui::TPanelButton*>(B))
            P->Click();
        else
            static_cast<QAbstractButton*>(B)->click();
        return F;
    }
    return {};
}

class CloseRoads : public TAppFixture {
protected:
    // Runs AOpen, finds the window it opened and leaves it by its way-out
    // button; the window must be gone afterwards.
    void ExpectWayOut(const char* AName, const std::function<void()>& AOpen)
    {
        SCOPED_TRACE(AName);
        const QSet<QWidget*> Before = Showing();
        QString Tapped;
        bool Found = false;
        QPointer<QWidget> Opened;
        auto TryLeave = [&] {
            for (QWidget* W : Showing())
                if (!Before.contains(W)) {
                    Found = true;
                    Opened = W;
                    Tapped = TapWayOut(W);
                    if (Tapped.isEmpty())
                        W->close(); // the fault is reported below; the test goes on
                    return true;
                }
            return false;
        };
        // A modal window runs its own loop: it is left from inside it. A window
        // the tapped button did not close is closed here, so the test goes on.
        QTimer Poll;
        int Tries = 0, SinceTap = 0;
        bool LeftOpen = false;
        auto Tick = [&] {
            if (!Found) {
                if (QApplication::activeModalWidget())
                    TryLeave();
            } else if (Opened && Opened->isVisible() && ++SinceTap > 5) {
                LeftOpen = true;
                if (auto* D = qobject_cast<QDialog*>(Opened.data()))
                    D->reject();
                Opened->close();
            }
        };
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            Tick();
            if (++Tries > 300)
                Poll.stop();
        });
        Poll.start();
        AOpen();
        if (!Found)
            TryLeave();
        Pump();
        Poll.stop();
        if (Opened && Opened->isVisible()) {
            LeftOpen = true;
            Opened->close();
        }
        Pump();
        ASSERT_TRUE(Found) << "no window opened";
        EXPECT_FALSE(Tapped.isEmpty()) << Opened->objectName().toStdString() << " has no button that closes it";
        EXPECT_FALSE(LeftOpen) << "\"" << Tapped.toStdString() << "\" left it open";
    }
};

TEST_F(CloseRoads, EveryWindowHasAButtonThatClosesIt)
{
    for (const char* Model : {"/6145", "/6105"}) {
        SCOPED_TRACE(Model);
        Program.reset();
        TJXStartup::FirstStart = true;
        Start({"/SIM", Model});
        Main().resize(800, 600);
        ShowOn(pgSetup);
        ExpectWayOut("About", [&] { Main().bnF4Click(); });
        ExpectWayOut("File Manager", [&] { Main().bnF6Click(); });
        ExpectWayOut("Remote Setup", [&] { Main().JXSetupFrame1->bnRemoteSetupClick(); });
        ShowOn(pgManual);
        Manual().bnRecDataClick();
        ExpectWayOut("Record Timer", [&] { Manual().List()->acRecordTimerExecute(); });
        ExpectWayOut("Define Columns", [&] { Manual().List()->acDefineColumnsExecute(); });
        ShowOn(pgAnalysis);
        ExpectWayOut("Analysis file list", [&] { Main().bnF4Click(); });
    }
}

// The signal analysis window stays on top of the main window: it has a Close
// button of its own, and it leaves the function keys free as far as its
// height allows (its top then at the top of the main window).
TEST_F(CloseRoads, SignalAnalysisCanBeClosedByTouch)
{
    for (const char* Model : {"/6145", "/6105"}) {
        SCOPED_TRACE(Model);
        Program.reset();
        TJXStartup::FirstStart = true;
        Start({"/SIM", Model});
        Main().resize(800, 600);
        Main().move(0, 0);
        ShowOn(pgManual);
        Main().bnF3Click();
        Pump();
        QPointer<QWidget> View = Main().DataView.data();
        ASSERT_NE(View, nullptr);
        ASSERT_TRUE(View->isVisible());
        const QRect F3(Main().bnF[2]->mapToGlobal(QPoint(0, 0)), Main().bnF[2]->size());
        const QRect Frame = View->frameGeometry();
        EXPECT_TRUE(!Frame.intersects(F3) || Frame.top() <= Main().frameGeometry().top())
            << "window " << Frame.top() << ".." << Frame.bottom() << ", F3 from " << F3.top();
        // F3 toggles it: closed, open again, then its own button.
        Main().bnF3Click();
        Pump();
        EXPECT_FALSE(View->isVisible());
        Main().bnF3Click();
        Pump();
        ASSERT_TRUE(View->isVisible());
        EXPECT_EQ(TapWayOut(View), QStringLiteral("Close"));
        Pump();
        EXPECT_FALSE(View->isVisible());
    }
}

} // namespace
