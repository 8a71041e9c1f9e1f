#pragma once
// The gradient-faced twin of the panel button: the same states, cycling and
// popup choice, drawn on a gradient background whose colours follow the
// enabled state.
#include "touchui/Gradient.h"
#include "touchui/PanelButton.h"

#include <stdexcept>

namespace jx::touchui {

// An entry line the state button cannot read.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStateButton : public TPanelButton {
    Q_OBJECT
public:
    explicit TStateButton(QWidget* Parent = nullptr);
    QColor GradientStart() const { return FStart; }
    QColor GradientMid() const { return FMid; }
    QColor GradientEnd() const { return FEnd; }
    void SetGradientStart(const QColor& C) { FStart = C; update(); }
    void SetGradientMid(const QColor& C) { FMid = C; update(); }
    void SetGradientEnd(const QColor& C) { FEnd = C; update(); }
    bool CenterColor = true;
    double ColorScale = 1.0;
    QColor DisabledTextColor;
    // Captions are compared exactly (letter case and blanks count).
    int GetIndexOf(const QString& S) const;
    // The face colours: the gradient colours, or, while disabled, the middle
    // colour scaled by 1.05, 1 and 0.95 (all 1 when start and end are equal).
    TGradientSpec FaceSpec() const;
    void Click() override;
    // As a popup entry: the owner's gradient colours when chosen, else each
    // channel lightened by 180 (at most 200).
    void SetEntryLook(bool AChosen) override;
    // The message of an entry line that is no quoted caption with an image
    // index after a comma.
    static QString IllegalEntryText(const QString& Line);
    bool IsStateButton() const override { return true; }
    // Translated through its entries and hint only (no caption of its own).
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;

protected:
    // The caption of entry min(State, entries - 1).
    void ApplyLangCaption() override;
    void DrawItem(QPainter& P) override;
    void changeEvent(QEvent* E) override;
    void CheckCaptionItem(const QString& Line) const override;
    // A release on the panel's own bevel (its outer pixel) runs no click.
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    QColor FStart = Qt::white, FMid, FEnd = QColor(128, 128, 128);
};

} // namespace jx::touchui
