#include "touchui/QVProgressBar.h"

#include <QPainter>
#include <QStyle>
#include <cmath>

namespace jx::touchui {

namespace {
int Nearest(double X)
{
    return int(std::nearbyint(X));
}
} // namespace

TQVProgressBar::TQVProgressBar(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("QVProgressBar"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FBackColor = palette().color(QPalette::Button);
    setGeometry(20, 20, 150, 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void TQVProgressBar::SetRange(int AMin, int AMax)
{
    if (AMin < AMax) {
        FMin = AMin;
        FMax = AMax;
    }
}

void TQVProgressBar::SetPosition(int P)
{
    FPosition = std::clamp(P, FMin, FMax);
    update();
}

int TQVProgressBar::LitBubbles() const
{
    if (FTotalBubbles <= 0 || FMax == 0)
        return 0;
    return std::clamp(Nearest(double(FPosition) * FTotalBubbles / FMax), 0, FTotalBubbles);
}

void TQVProgressBar::paintEvent(QPaintEvent* E)
{
    QFrame::paintEvent(E);
    QPainter P(this);
    const int CW = width(), CH = height();
    auto Round = [&P](const QRect& R, const QColor& C, int Corner) {
        if (R.width() <= 0 || R.height() <= 0)
            return;
        P.setPen(C);
        P.setBrush(C);
        P.drawRoundedRect(R, Corner / 2.0, Corner / 2.0);
    };
    // Min is always below Max, so the range is never empty.
    const double Range = double(FMax - FMin);
    if (FKind == qvSolid) {
        if (Orientation == pbHorizontal) {
            const double F = (FPosition - FMin) / Range;
            const int L = CW - 4, B = CH - 4;
            Round(QRect(QPoint(3, 3), QPoint(std::max(Nearest(L * F), 3), B)), FBarColor, 5);
            Round(QRect(QPoint(std::max(Nearest(L * F), 2), 3), QPoint(L, B)), FBackColor, 5);
        } else {
            const double F = (FMax - FPosition) / Range;
            P.fillRect(QRect(QPoint(3, std::max(Nearest(CH * F), 2)), QPoint(CW - 4, CH - 4)), FBarColor);
            P.fillRect(QRect(QPoint(3, 3), QPoint(CW - 4, Nearest(CH * F))), FBackColor);
        }
        const QFontMetrics FM(font());
        P.setPen(palette().color(QPalette::WindowText));
        P.drawText((CW - (FM.horizontalAdvance(FCaption) + 4)) / 2, (CH - (FM.height() + 4)) / 2 + FM.ascent(),
                   FCaption);
        return;
    }
    if (FTotalBubbles <= 0)
        return;
    const int N = LitBubbles();
    if (Orientation == pbHorizontal) {
        const int BW = (CW - 3 * FTotalBubbles - 3) / FTotalBubbles;
        int X = 4;
        for (int i = 0; i < FTotalBubbles; ++i, X += BW + 3)
            Round(QRect(QPoint(X, 3), QPoint(X + BW, CH - 3)), i < N ? FBarColor : FBackColor, 6);
    } else {
        const int BH = (CH - 3 * FTotalBubbles - 3) / FTotalBubbles;
        int Y = CH - 4;
        for (int i = 0; i < N; ++i, Y -= BH + 3)
            Round(QRect(QPoint(3, Y - BH), QPoint(CW - 3, Y)), FBarColor, 3);
    }
}

} // namespace jx::touchui
