#pragma once
// Page control with tabs drawn in a light, flat style: images, rotated
// captions on side tabs, a marker on the active and the hot tab, grey
// captions of disabled pages, disabled pages that a click on their tab
// (bottom or side tabs) or Ctrl+Tab cannot choose.
#include <QTabBar>
#include <QTabWidget>
#include <functional>

namespace jx::touchui {

class TXPTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TXPTabBar(QWidget* Parent = nullptr);
    int MouseOverTab = -1;
    // Page widget of tab T (set by the page control).
    std::function<QWidget*(int)> PageOf;
    // Asked before a click moves to tab T; false keeps the current tab.
    std::function<bool(int)> CanChangeTo;
    bool SidesOrBottom() const;
    bool TabPageEnabled(int T) const;
    // One size for every tab instead of the one its caption asks for (an
    // invalid size: each tab its own). Set before the tabs are added.
    QSize FixedTabSize;

    static QColor PageColor() { return QColor(248, 246, 245); }
    static QColor InactiveColor() { return QColor(241, 241, 237); }
    static QColor MarkerColor() { return QColor(255, 200, 60); }
    static QColor EdgeColor() { return QColor(244, 243, 238); }
    static QColor FrameColor() { return QColor(180, 167, 145); }

protected:
    QSize tabSizeHint(int T) const override;
    QSize minimumTabSizeHint(int T) const override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void leaveEvent(QEvent* E) override;

private:
    void DrawTab(QPainter& P, int T);
    void DrawMarker(QPainter& P, const QRect& R, bool Hot);
};

class TXPPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TXPPageControl(QWidget* Parent = nullptr);
    bool Ownerdraw() const { return true; }
    // Owner drawing always stays on.
    void SetOwnerdraw(bool) {}
    TXPTabBar* XPTabBar() const { return FBar; }
    int MouseOverTab() const { return FBar->MouseOverTab; }
    // Moves to the next (or previous) page whose page is enabled and whose
    // tab is shown; false when no other page qualifies.
    bool SelectNextPage(bool Forward);
    // The changing event: asked with the current and the new index before
    // the user moves to another page; false refuses the change.
    std::function<bool(int AFrom, int ATo)> OnChanging;
    // Moves to page ATo as the user would: true when the page is shown.
    bool ChangePage(int ATo);

protected:
    void keyPressEvent(QKeyEvent* E) override;
    bool event(QEvent* E) override;

private:
    TXPTabBar* FBar;
};

} // namespace jx::touchui
