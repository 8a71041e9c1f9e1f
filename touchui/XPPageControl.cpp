#include "touchui/XPPageControl.h"

#include "touchui/ControlSet.h"
#include "platform/ui/ProgramFont.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace jx::touchui {

TXPTabBar::TXPTabBar(QWidget* Parent) : QTabBar(Parent)
{
    setObjectName(QStringLiteral("XPTabBar"));
    setMouseTracking(true);
    setDrawBase(false);
}

QSize TXPTabBar::tabSizeHint(int T) const
{
    return FixedTabSize.isValid() ? FixedTabSize : QTabBar::tabSizeHint(T);
}

QSize TXPTabBar::minimumTabSizeHint(int T) const
{
    return FixedTabSize.isValid() ? FixedTabSize : QTabBar::minimumTabSizeHint(T);
}

bool TXPTabBar::SidesOrBottom() const
{
    const QTabBar::Shape S = shape();
    return S != QTabBar::RoundedNorth && S != QTabBar::TriangularNorth;
}

bool TXPTabBar::TabPageEnabled(int T) const
{
    QWidget* W = PageOf ? PageOf(T) : nullptr;
    return (!W || W->isEnabled()) && isTabEnabled(T);
}

void TXPTabBar::mousePressEvent(QMouseEvent* E)
{
    const int T = tabAt(E->position().toPoint());
    // A disabled page cannot be chosen by a click on its tab.
    if (T >= 0 && SidesOrBottom() && !TabPageEnabled(T) && isTabVisible(T))
        return;
    if (T >= 0 && T != currentIndex() && CanChangeTo && !CanChangeTo(T))
        return;
    QTabBar::mousePressEvent(E);
}

void TXPTabBar::mouseMoveEvent(QMouseEvent* E)
{
    QTabBar::mouseMoveEvent(E);
    if (!SidesOrBottom())
        return;
    const int T = tabAt(E->position().toPoint());
    if (T != MouseOverTab) {
        MouseOverTab = T;
        update();
    }
}

void TXPTabBar::leaveEvent(QEvent* E)
{
    QTabBar::leaveEvent(E);
    if (MouseOverTab >= 0) {
        MouseOverTab = -1;
        update();
    }
}

void TXPTabBar::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), PageColor());
    for (int T = 0; T < count(); ++T)
        if (isTabVisible(T))
            DrawTab(P, T);
}

void TXPTabBar::DrawMarker(QPainter& P, const QRect& R, bool Hot)
{
    const int K = Hot ? 1 : 0;
    switch (shape()) {
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        P.fillRect(QRect(QPoint(R.left(), R.top() + K + 2), QPoint(R.left(), R.bottom() - K - 5)), EdgeColor());
        P.fillRect(QRect(QPoint(R.left() + 1, R.top() + K + 1), QPoint(R.left() + 3, R.bottom() - K - 3)),
                   MarkerColor());
        P.fillRect(QRect(R.left(), R.top() + 1 - 2 * K, R.width(), 1), EdgeColor());
        break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        P.fillRect(QRect(QPoint(R.right() - 2, R.top() + K + 2), QPoint(R.right() - 2, R.bottom() - K - 5)),
                   EdgeColor());
        P.fillRect(QRect(QPoint(R.right() - 4, R.top() + K + 1), QPoint(R.right() - 2, R.bottom() - K - 3)),
                   MarkerColor());
        P.fillRect(QRect(R.left(), R.top() + 1 - 2 * K, R.width(), 1), FrameColor());
        break;
    default:
        P.fillRect(QRect(QPoint(R.left() + 4, R.bottom() - 3), QPoint(R.right() - 5, R.bottom() - 2)), MarkerColor());
        P.fillRect(QRect(R.left() - 1, R.top() - 1, 1, R.height() + 1), FrameColor());
        P.fillRect(QRect(R.left(), R.top() - 1, 1, R.height() + 1), FrameColor());
        break;
    }
}

void TXPTabBar::DrawTab(QPainter& P, int T)
{
    const QRect R = tabRect(T);
    const bool Active = T == currentIndex();
    P.fillRect(R, Active ? PageColor() : InactiveColor());
    const bool Enabled = TabPageEnabled(T);
    QFont F = font();
    if (!Active)
        F.setBold(false);
    P.setFont(F);
    const QFontMetrics FM(F);
    const QString Cap = StripMnemonic(tabText(T));
    const int Cx = FM.horizontalAdvance(Cap), Cy = FM.height();
    const QIcon Icon = tabIcon(T);
    const QSize IS = Icon.isNull() ? QSize() : iconSize();
    const int W = R.width(), H = R.height();
    QPoint TextAt, ImgAt;
    int Angle = 0;
    switch (shape()) {
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        Angle = 90;
        if (!Icon.isNull()) {
            ImgAt = QPoint(R.left() + (W - IS.height()) / 2 + 4, R.bottom() - (H - (IS.width() + Cx + 5)) / 2 - IS.height());
            TextAt = QPoint(R.left() + (W - Cy) / 2, ImgAt.y() - 5);
        } else {
            TextAt = QPoint(R.left() + (W - Cy) / 2, R.bottom() - (H - Cx) / 2);
        }
        P.fillRect(QRect(R.left(), R.top(), W, 1), FrameColor());
        break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        Angle = 270;
        if (!Icon.isNull()) {
            ImgAt = QPoint(R.left() + (W - IS.height()) / 2, R.top() + (H - (IS.width() + Cx + 5)) / 2);
            TextAt = QPoint(R.left() + Cy + (W - Cy) / 2, ImgAt.y() + IS.height() + 5);
            P.fillRect(QRect(R.left(), R.top(), W, 1), FrameColor());
        } else {
            TextAt = QPoint(R.right() - (W - Cy) / 2, R.top() + (H - Cx) / 2);
        }
        break;
    default:
        if (!Icon.isNull()) {
            ImgAt = QPoint(R.left() + 4, R.top() + 3);
            TextAt = QPoint(R.left() + 4 + IS.width() + 5, R.top() + (H - Cy) / 2);
        } else {
            TextAt = QPoint(R.left() + (W - Cx) / 2, R.top() + (H - Cy) / 2);
        }
        P.fillRect(QRect(R.left(), R.top(), 1, H), FrameColor());
        break;
    }
    if (!Icon.isNull())
        P.drawPixmap(ImgAt, Icon.pixmap(IS, Active || Enabled ? QIcon::Normal : QIcon::Disabled));
    if (Active)
        DrawMarker(P, R, T == MouseOverTab);
    else if (T == MouseOverTab && SidesOrBottom())
        DrawMarker(P, R, true);
    P.setPen(Enabled ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText));
    DrawRotatedText(P, TextAt, Cap, Angle);
}

// ---- TXPPageControl -------------------------------------------------------------------

TXPPageControl::TXPPageControl(QWidget* Parent) : QTabWidget(Parent)
{
    setObjectName(QStringLiteral("XPPageControl"));
    FBar = new TXPTabBar(this);
    FBar->PageOf = [this](int T) { return widget(T); };
    FBar->CanChangeTo = [this](int T) { return !OnChanging || OnChanging(currentIndex(), T); };
    setTabBar(FBar);
    setFont(QFont(jx::platform::ProgramFontFamily(), font().pointSize()));
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, TXPTabBar::PageColor());
    setPalette(Pal);
}

bool TXPPageControl::SelectNextPage(bool Forward)
{
    const int N = count();
    for (int Step = 1; Step < N; ++Step) {
        const int T = ((currentIndex() + (Forward ? Step : -Step)) % N + N) % N;
        if (FBar->TabPageEnabled(T) && isTabVisible(T))
            return ChangePage(T);
    }
    return false;
}

bool TXPPageControl::ChangePage(int ATo)
{
    if (ATo != currentIndex() && OnChanging && !OnChanging(currentIndex(), ATo))
        return false;
    setCurrentIndex(ATo);
    return currentIndex() == ATo;
}

bool TXPPageControl::event(QEvent* E)
{
    // Ctrl+Tab is taken here before the tab widget's own shortcut handling.
    if (E->type() == QEvent::ShortcutOverride || E->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(E);
        if ((K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) && (K->modifiers() & Qt::ControlModifier)) {
            if (E->type() == QEvent::ShortcutOverride) {
                E->accept();
                return true;
            }
            const bool Back = K->key() == Qt::Key_Backtab || (K->modifiers() & Qt::ShiftModifier);
            if (SelectNextPage(!Back))
                return true;
        }
    }
    return QTabWidget::event(E);
}

void TXPPageControl::keyPressEvent(QKeyEvent* E)
{
    QTabWidget::keyPressEvent(E);
}

} // namespace jx::touchui
