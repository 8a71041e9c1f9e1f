/*
 * Sends a window's help button and F1 to one handler shared by the whole program. The event filter
 * on each window turns either event into a handler call, with the context that GetHelpContext
 * gives for the window's index. While no handler is set the events are still consumed, but no help
 * opens.
 */
#include "foundation/ui/ContextHelp.h"

#include "foundation/MathTools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QWidget>

namespace jx::foundation {

namespace {
THelpHandler GHelp;

// Catches the help button (what's-this mode) and F1 of one window.
class TContextHelpFilter : public QObject {
public:
    TContextHelpFilter(QWidget* AWindow, int AIndex) : QObject(AWindow), FIndex(AIndex) {}
    bool eventFilter(QObject* O, QEvent* E) override
    {
        if (E->type() == QEvent::EnterWhatsThisMode) {
            // Left at once, or the user would have to pick a widget next.
            QWhatsThis::leaveWhatsThisMode();
            ShowContextHelp(FIndex);
            return true;
        }
        if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(E)->key() == Qt::Key_F1) {
            ShowContextHelp(FIndex);
            return true;
        }
        return QObject::eventFilter(O, E);
    }

private:
    int FIndex;
};
} // namespace

void SetHelpHandler(THelpHandler AHandler) { GHelp = std::move(AHandler); }

void ShowContextHelp(int AHelpIndex)
{
    if (GHelp)
        GHelp(GetHelpContext(AHelpIndex));
}

void InstallContextHelp(QWidget* AWindow, int AHelpIndex)
{
    if (!AWindow)
        return;
    AWindow->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    // The window owns the filter. After a second call the newer filter runs first and its index
    // wins.
    AWindow->installEventFilter(new TContextHelpFilter(AWindow, AHelpIndex));
}

} // namespace jx::foundation
