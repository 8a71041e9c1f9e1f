#pragma once
// Gradient paint boxes: TGradient and TExtGradient fill their area with a
// blend of a start, a middle and an end colour; TExtStaticText is a gradient
// label with an optionally rotated caption, a pressed look and a small
// second caption.
#include "foundation/LangTranslatable.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

namespace jx::touchui {

enum TGradMode { gmVertical, gmHorizontal, gmBoth };

// The gradient rules shared by both paint boxes.
struct TGradientSpec {
    QColor Start = Qt::white, Mid, End = QColor(128, 128, 128);
    bool CenterColor = false;
    double ColorScale = 1.0;
    TGradMode Mode = gmVertical;
    bool WithMidPos = false; // TGradient's horizontal split
    double MidPos = 0.5;
    int FrameWidth = 0;
    int BevelMode = 0;
};

// The painted gradient of a W x H area (a null image for an empty area).
QImage RenderGradient(const TGradientSpec& G, int W, int H);

// What both gradient paint boxes share: the gradient, the frame, the paint event.
class TGradientBox : public QWidget {
    Q_OBJECT
public:
    explicit TGradientBox(QWidget* Parent = nullptr);
    void SetCenterColor(bool B) { FSpec.CenterColor = B; update(); }
    void SetColorScale(double S) { FSpec.ColorScale = S; update(); }
    void SetGradMode(TGradMode M) { FSpec.Mode = M; update(); }
    void SetFrameWidth(int W) { FSpec.FrameWidth = W; update(); }
    void SetBevelMode(int M) { FSpec.BevelMode = M; update(); }
    const TGradientSpec& Spec() const { return FSpec; }
    std::function<void(QWidget*, QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override;
    virtual void PaintOver(QPainter&) {}
    TGradientSpec FSpec;
};

class TGradient : public TGradientBox {
    Q_OBJECT
public:
    explicit TGradient(QWidget* Parent = nullptr);
    QColor GradientStart() const { return FSpec.Start; }
    QColor GradientMid() const { return FSpec.Mid; }
    QColor GradientEnd() const { return FSpec.End; }
    void SetGradientStart(const QColor& C) { FSpec.Start = C; update(); }
    void SetGradientMid(const QColor& C) { FSpec.Mid = C; update(); }
    void SetGradientEnd(const QColor& C) { FSpec.End = C; update(); }
    double GradMidPos() const { return FSpec.MidPos; }
    // Values outside 0 .. 1 are ignored.
    void SetGradMidPos(double P);
};

class TExtGradient : public TGradientBox {
    Q_OBJECT
public:
    explicit TExtGradient(QWidget* Parent = nullptr);
    QColor GradStart() const { return FSpec.Start; }
    QColor GradMid() const { return FSpec.Mid; }
    QColor GradEnd() const { return FSpec.End; }
    void SetGradStart(const QColor& C) { FSpec.Start = C; update(); }
    void SetGradMid(const QColor& C) { FSpec.Mid = C; update(); }
    void SetGradEnd(const QColor& C) { FSpec.End = C; update(); }
};

// Translated by caption and hint.
class TExtStaticText : public TExtGradient, public jx::foundation::ILangTranslatable {
    Q_OBJECT
public:
    explicit TExtStaticText(QWidget* Parent = nullptr);
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;
    void SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value) override;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& S) { FCaption = S; update(); }
    int Angle() const { return FAngle; }
    void SetAngle(int A) { FAngle = A; update(); }
    bool CenterText() const { return FCenterText; }
    void SetCenterText(bool B) { FCenterText = B; update(); }
    int XPos() const { return FXPos; }
    int YPos() const { return FYPos; }
    void SetXPos(int X) { FXPos = X; update(); }
    void SetYPos(int Y) { FYPos = Y; update(); }
    bool IsPressed() const { return FIsPressed; }
    void SetIsPressed(bool B) { FIsPressed = B; update(); }
    QString ShiftCaption() const { return FShiftCaption; }
    void SetShiftCaption(const QString& S) { FShiftCaption = S; update(); }
    int ShFontSize() const { return FShFontSize; }
    void SetShFontSize(int S) { FShFontSize = S; update(); }
    bool ReadOnly = false;
    QColor DisabledTextColor;
    std::function<void(TExtStaticText*)> OnClick;
    std::function<void(TExtStaticText*, QMouseEvent*)> OnMouseDown, OnMouseUp;

protected:
    void PaintOver(QPainter& P) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    QString FCaption;
    int FAngle = 0;
    bool FCenterText = true;
    int FXPos = 0, FYPos = 0;
    bool FIsPressed = false;
    QString FShiftCaption;
    int FShFontSize = 8;
};

} // namespace jx::touchui
