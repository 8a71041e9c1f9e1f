/*
 * Draws a value against a target on a horizontal scale that zooms in as the value nears the
 * target. The setters pass through Set, which asks for a repaint when a field changes; paintEvent
 * then takes its geometry from Layout and its text from GetValue, which OnGetValue may replace.
 * Layout uses only the fields and the given width, so it can be called without painting. The two
 * tolerances are fractions of the target, and their sign is dropped where they are used.
 */
#include "sequence/ui/CatchValue.h"

#include "foundation/StrTools.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace jx::sequence::ui {

namespace {

// A pixel position: a band that reaches far beyond the widget (a span of almost zero) ends
// a million pixels out, so that the rectangles and lines drawn from it stay within int.
int N(double A) { return std::isnan(A) ? 0 : int(std::nearbyint(std::clamp(A, -1e6, 1e6))); }

// A span used as a divisor: never zero, so a target at the scale's end (or a
// scale turned round) still draws.
double Span(double A) { return std::fabs(A) < 1e-12 ? (A < 0 ? -1e-12 : 1e-12) : A; }

} // namespace

TCatchValue::TCatchValue(QWidget* AOwner) : QWidget(AOwner) { setMinimumHeight(40); }

void TCatchValue::Set(double& AField, double AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    update();
}

void TCatchValue::SetFitPos(double A)
{
    if (A < 0 || A > 1)
        return;
    Set(FFitPos, A);
}

void TCatchValue::SetMin(double A)
{
    // Only a span of almost zero is refused, and against the maximum held at this moment; a
    // minimum above the maximum is accepted.
    if (std::fabs(A - FMax) < 1e-12)
        return;
    Set(FMin, A);
}

void TCatchValue::SetMax(double A)
{
    if (std::fabs(A - FMin) < 1e-12)
        return;
    Set(FMax, A);
}

QString TCatchValue::GetValue(double AValue) const
{
    return jx::foundation::FloatToUnitStrW(UnitStr, NumLen, FracLen, AValue, WithUnit, FixedLen, true);
}

bool TCatchValue::IsInRange(double AValue) const
{
    // Both ends are outside: a target of 100 with tolerances of 0.05 needs 95 < value < 105. A
    // target of zero or below leaves the interval empty.
    return FFitVal * (1 - std::fabs(FDeltaMin)) < AValue && AValue < FFitVal * (1 + std::fabs(FDeltaMax));
}

int TCatchValue::GetControlAction() const
{
    // With a target of 100, FastLevel 0.75 and tolerances of 0.05, values below 75 give 0, below
    // 95 give 1, up to 105 give 2, below 125 give 3, and the rest 4.
    const double V = FValue, F = FFitVal;
    if (V < FastLevel * F)
        return 0;
    if (V < F - std::fabs(FDeltaMin) * F)
        return 1;
    if (V <= F + std::fabs(FDeltaMax) * F)
        return 2;
    if (V < F + (1 - FastLevel) * F)
        return 3;
    return 4;
}

TCatchValue::TLayout TCatchValue::Layout(int W) const
{
    TLayout L;
    const double V = FValue, F = FFitVal, f = FFitPos;
    double mn = FMin, mx = FMax, Lo = 0, Hi = 0;
    if (AutoAdjust) {
        // Example: scale 0 to 100, target 50 at 0.5, value 40, tolerances 0.05, width 400. The
        // left end moves to 40 - 10 = 30, so D is 20 and Ratio 5; the band runs from 175 to 225
        // and the value stands at 100.
        if (V <= F) {
            mn = std::max(FMin, V - 0.1 * (FMax - FMin));
            const double D = Span(F - mn);
            L.Ratio = (FMax - FMin) / D;
            Lo = -f * std::fabs(FDeltaMin) * F / D * W;
            Hi = std::fabs(FDeltaMax) * F / D * W * (1 - f);
        } else {
            mn = std::max(FMin, F - 0.1 * (FMax - FMin));
            mx = std::min(FMax, V + 0.1 * (FMax - FMin));
            const double D = Span(mx - F);
            L.Ratio = (FMax - FMin) / D;
            Lo = -f * std::fabs(FDeltaMin) * F / D * W;
            Hi = std::fabs(FDeltaMax) * F / D * W * (1 - f);
        }
    }
    L.BandLeft = N(W * f + Lo);
    L.BandRight = N(W * f + Hi);
    L.Target = N(W * f);
    const double x = V >= F ? W * f + (V - F) / Span(mx - F) * W * (1 - f) : f * (V - mn) / Span(F - mn) * W;
    L.ValueX = std::isfinite(x) ? N(std::clamp(x, -1e6, 1e6)) : 0;
    return L;
}

void TCatchValue::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const int W = width(), H = height();
    const TLayout L = Layout(W);
    P.fillRect(QRect(0, 0, std::max(0, L.BandLeft), H), BrushLow);
    P.fillRect(QRect(L.BandLeft, 0, std::max(0, L.BandRight - L.BandLeft), H), BrushFit);
    P.fillRect(QRect(L.BandRight, 0, std::max(0, W - L.BandRight), H), BrushHgh);
    P.setPen(PenFit);
    P.drawLine(L.Target, 0, L.Target, H);
    P.setPen(PenValue);
    P.drawLine(L.ValueX, N(0.2 * H), L.ValueX, H);
    QString Text = GetValue(FValue);
    if (OnGetValue)
        OnGetValue(this, Text);
    Text = Text.trimmed();
    QFont Fo = font();
    const double Size = Fo.pointSizeF() > 0 ? Fo.pointSizeF() : 9;
    const double Ratio = std::isfinite(L.Ratio) ? std::fabs(L.Ratio) : 1;
    // The text grows with the zoom, but never below the normal size: 9 points at Ratio 5 give 11,
    // and the factor stops at 10.
    Fo.setPointSizeF(std::max(Size, double(N(Size * std::min(Ratio / 4, 10.0)))));
    P.setFont(Fo);
    P.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics M(Fo);
    const int TW = M.horizontalAdvance(Text);
    const int Left = FValue > FFitVal ? L.ValueX - TW : L.ValueX + 10;
    P.drawText(Left, (H - M.height()) / 2 + M.ascent(), Text);
}

} // namespace jx::sequence::ui
