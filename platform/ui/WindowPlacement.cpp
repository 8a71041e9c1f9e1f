/*
 * Fits a window's outer frame into a screen's available area, shrinking it first if needed. Both
 * public functions go through Place and differ only in whether it centres before the final clamp.
 */
#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace jx::platform {

namespace {

// Prefers the anchor's screen, so a window follows its anchor to another monitor.
QRect AvailableFor(const QWidget* W, const QWidget* Anchor)
{
    const QScreen* S = Anchor ? Anchor->screen() : nullptr;
    if (!S)
        S = W->screen();
    if (!S)
        S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry() : QRect(0, 0, 800, 600);
}

// The frame's margins around the client area (the window manager's title
// and borders; none offscreen).
QMargins FrameMargins(const QWidget* W)
{
    const QRect F = W->frameGeometry(), G = W->geometry();
    return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
}

void Place(QWidget* W, const QWidget* Anchor, bool Center)
{
    const QRect Area = AvailableFor(W, Anchor);
    const QMargins M = FrameMargins(W);
    // resize() sets the client size, so the frame margins are taken off the limits.
    const int MaxW = Area.width() - M.left() - M.right(), MaxH = Area.height() - M.top() - M.bottom();
    if (W->width() > MaxW || W->height() > MaxH)
        W->resize(std::min(W->width(), MaxW), std::min(W->height(), MaxH));
    QRect F = W->frameGeometry();
    if (Center) {
        const QWidget* On = Anchor ? Anchor->window() : nullptr;
        F.moveCenter(On && On != W ? On->frameGeometry().center() : Area.center());
    }
    // QRect::right() is left + width - 1, hence the + 1: an area 1920 wide lets a 500 wide frame
    // start at 0 to 1420.
    F.moveLeft(std::clamp(F.left(), Area.left(), std::max(Area.left(), Area.right() + 1 - F.width())));
    F.moveTop(std::clamp(F.top(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - F.height())));
    W->move(F.topLeft());
}

} // namespace

void CenterOn(QWidget* W, const QWidget* Anchor) { Place(W, Anchor, true); }
void KeepOnScreen(QWidget* W) { Place(W, nullptr, false); }

} // namespace jx::platform
