#include "touchui/Gradient.h"

#include "touchui/ControlSet.h"
#include "touchui/LangTexts.h"
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace jx::touchui {

namespace {

int Nearest(double X)
{
    return int(std::nearbyint(X)); // halves to even
}

// F approaching M over length L with scale K, at distance D; never beyond M.
int Ramp(int F, int M, int L, double K, int D)
{
    if (L <= 0)
        return M;
    const int V = F + Nearest(2.0 * (M - F) * K * D / L);
    return M >= F ? std::min(V, M) : std::max(V, M);
}

int Clamp255(int V)
{
    return std::clamp(V, 0, 255);
}

struct TRgb {
    int C[3];
};

TRgb Rgb(const QColor& Q)
{
    return TRgb{{Q.red(), Q.green(), Q.blue()}};
}

QRgb Pack(int R, int G, int B)
{
    return qRgb(Clamp255(R), Clamp255(G), Clamp255(B));
}

void Frame(QPainter& P, const TGradientSpec& G, int W, int H)
{
    if (G.FrameWidth <= 0)
        return;
    const int F = G.FrameWidth;
    QColor TL = G.BevelMode != 0 ? QColor(Qt::black) : G.Start;
    QColor BR = G.BevelMode != 0 ? QColor(Qt::white) : G.End;
    P.fillRect(0, 0, W, F, TL);
    P.fillRect(0, 0, F, H, TL);
    P.fillRect(0, H - (F + 1), W, F + 1, BR);
    P.fillRect(W - (F + 1), 0, F + 1, H, BR);
}

} // namespace

QImage RenderGradient(const TGradientSpec& G, int W, int H)
{
    if (W <= 0 || H <= 0)
        return QImage();
    QImage I(W, H, QImage::Format_RGB32);
    const TRgb S = Rgb(G.Start), M = Rgb(G.Mid), E = Rgb(G.End);
    if (G.Start == G.Mid && G.Mid == G.End) {
        I.fill(G.Start);
        return I;
    }
    const double K = G.ColorScale;
    auto Row = [&I, W](int Y, QRgb C) {
        QRgb* L = reinterpret_cast<QRgb*>(I.scanLine(Y));
        std::fill(L, L + W, C);
    };
    if (!G.CenterColor) {
        // Start at the top to the middle colour at the bottom.
        for (int y = 0; y < H; ++y)
            Row(y, Pack(S.C[0] + y * (M.C[0] - S.C[0]) / H, S.C[1] + y * (M.C[1] - S.C[1]) / H,
                        S.C[2] + y * (M.C[2] - S.C[2]) / H));
        return I;
    }
    auto ColorAt = [](const TRgb& F, const TRgb& To, int L, double Kc, int D) {
        return TRgb{{Ramp(F.C[0], To.C[0], L, Kc, D), Ramp(F.C[1], To.C[1], L, Kc, D), Ramp(F.C[2], To.C[2], L, Kc, D)}};
    };
    switch (G.Mode) {
    case gmVertical:
        for (int y = 0; y < H; ++y) {
            const TRgb C = y <= H / 2 ? ColorAt(S, M, H, K, y) : ColorAt(E, M, H, K, H - y + 1);
            Row(y, Pack(C.C[0], C.C[1], C.C[2]));
        }
        break;
    case gmHorizontal: {
        std::vector<QRgb> Cols(static_cast<size_t>(W));
        if (G.WithMidPos) {
            const int P = Nearest(W * G.MidPos);
            const int RightLen = Nearest((1 - G.MidPos) * W);
            const double Den = G.ColorScale * RightLen;
            for (int x = 0; x < W; ++x) {
                int Ch[3];
                for (int c = 0; c < 3; ++c) {
                    if (x <= P && P > 0) {
                        const int V = S.C[c] + Nearest((M.C[c] - S.C[c]) * G.ColorScale * x / P);
                        Ch[c] = M.C[c] >= S.C[c] ? std::min(V, M.C[c]) : std::max(V, M.C[c]);
                    } else if (Den != 0) {
                        const int V = M.C[c] + Nearest((E.C[c] - M.C[c]) * (x - P) / Den);
                        Ch[c] = E.C[c] >= M.C[c] ? std::min(V, E.C[c]) : std::max(V, E.C[c]);
                    } else {
                        Ch[c] = x <= P ? M.C[c] : E.C[c];
                    }
                }
                Cols[size_t(x)] = Pack(Ch[0], Ch[1], Ch[2]);
            }
        } else {
            for (int x = 0; x < W; ++x) {
                const TRgb C = x <= W / 2 ? ColorAt(S, M, W, K, x) : ColorAt(E, M, W, K, W - x + 1);
                Cols[size_t(x)] = Pack(C.C[0], C.C[1], C.C[2]);
            }
        }
        for (int y = 0; y < H; ++y)
            std::copy(Cols.begin(), Cols.end(), reinterpret_cast<QRgb*>(I.scanLine(y)));
        break;
    }
    case gmBoth: {
        // The middle colour is reached at the same distance from every edge.
        const double Kx = W >= H ? K * W / H : K;
        const double Ky = W >= H ? K : K * H / W;
        std::vector<TRgb> Hor(static_cast<size_t>(W)), Ver(static_cast<size_t>(H));
        for (int x = 0; x < W; ++x)
            Hor[size_t(x)] = x < W / 2 ? ColorAt(S, M, W, Kx, x) : ColorAt(E, M, W, Kx, W - x + 1);
        for (int y = 0; y < H; ++y)
            Ver[size_t(y)] = y < H / 2 ? ColorAt(S, M, H, Ky, y) : ColorAt(E, M, H, Ky, H - y + 1);
        for (int y = 0; y < H; ++y) {
            QRgb* L = reinterpret_cast<QRgb*>(I.scanLine(y));
            const TRgb& V = Ver[size_t(y)];
            for (int x = 0; x < W; ++x) {
                const TRgb& Hc = Hor[size_t(x)];
                L[x] = Pack((Hc.C[0] + V.C[0]) / 2, (Hc.C[1] + V.C[1]) / 2, (Hc.C[2] + V.C[2]) / 2);
            }
        }
        break;
    }
    }
    return I;
}

// ---- gradient boxes ------------------------------------------------------------------

TGradientBox::TGradientBox(QWidget* Parent) : QWidget(Parent)
{
    FSpec.Mid = palette().color(QPalette::Button);
}

void TGradientBox::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter P(this);
    P.drawImage(0, 0, RenderGradient(FSpec, width(), height()));
    Frame(P, FSpec, width(), height());
    if (OnPaint)
        OnPaint(this, P);
    PaintOver(P);
}

TGradient::TGradient(QWidget* Parent) : TGradientBox(Parent)
{
    setObjectName(QStringLiteral("Gradient"));
    FSpec.WithMidPos = true;
}

void TGradient::SetGradMidPos(double P)
{
    if (P < 0 || P > 1)
        return;
    FSpec.MidPos = P;
    update();
}

TExtGradient::TExtGradient(QWidget* Parent) : TGradientBox(Parent)
{
    setObjectName(QStringLiteral("ExtGradient"));
    FSpec.Mode = gmBoth;
}

// ---- TExtStaticText --------------------------------------------------------------------

TExtStaticText::TExtStaticText(QWidget* Parent) : TExtGradient(Parent)
{
    setObjectName(QStringLiteral("ExtStaticText"));
    FCaption = objectName();
    FSpec.CenterColor = false;
    QFont F(jx::platform::ProgramFontFamily());
    F.setPointSize(font().pointSize());
    setFont(F);
    DisabledTextColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    FXPos = width() / 2;
    FYPos = height() / 2;
}

bool TExtStaticText::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    return GetHintAndText(*this, jx::foundation::lkCaption, FCaption, Kind, Value);
}

void TExtStaticText::SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value)
{
    SetHintAndText(*this, jx::foundation::lkCaption, Kind, Value, [this](const QString& S) { SetCaption(S); });
}

void TExtStaticText::PaintOver(QPainter& P)
{
    const int W = width(), H = height();
    const bool Grey = !isEnabled();
    // Border: raised, or sunk while pressed.
    P.fillRect(0, 0, W, 1, FIsPressed || Grey ? FSpec.End : FSpec.Start);
    P.fillRect(0, 0, 1, H, FIsPressed || Grey ? FSpec.End : FSpec.Start);
    P.fillRect(0, H - 2, W, 2, FIsPressed ? FSpec.Start : FSpec.End);
    P.fillRect(W - 2, 0, 2, H, FIsPressed ? FSpec.Start : FSpec.End);
    P.setFont(CreateRotatedFont(font(), FAngle));
    P.setPen(Grey ? DisabledTextColor : palette().color(QPalette::WindowText));
    const QFontMetrics FM(P.font());
    const int Cx = FM.horizontalAdvance(FCaption), Cy = FM.height();
    if (FCenterText) {
        if (FAngle == 0 || FAngle == 180) {
            FXPos = (W - Cx) / 2;
            FYPos = (H - Cy) / 2;
        } else if (FAngle == 90) {
            FXPos = (W - Cy) / 2;
            FYPos = H - (H - Cx) / 2;
        } else {
            FXPos = W - Cy;
            FYPos = (H - Cx) / 2;
        }
    }
    const int Pr = FIsPressed ? 1 : 0;
    DrawRotatedText(P, QPoint(FXPos + Pr, FYPos + Pr), FCaption, FAngle);
    if (!FShiftCaption.isEmpty()) {
        QFont F = font();
        F.setPointSize(FShFontSize);
        P.setFont(F);
        DrawRotatedText(P, QPoint(4 + Pr, 2 + Pr), FShiftCaption, 0);
    }
}

void TExtStaticText::mousePressEvent(QMouseEvent* E)
{
    if (ReadOnly)
        return;
    SetIsPressed(true);
    if (OnMouseDown)
        OnMouseDown(this, E);
}

void TExtStaticText::mouseReleaseEvent(QMouseEvent* E)
{
    const bool Was = FIsPressed;
    SetIsPressed(false);
    if (OnMouseUp)
        OnMouseUp(this, E);
    if (Was && !ReadOnly && rect().contains(E->position().toPoint()) && OnClick)
        OnClick(this);
}

} // namespace jx::touchui
