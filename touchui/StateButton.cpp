#include "touchui/StateButton.h"

#include "touchui/ControlSet.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace jx::touchui {

TStateButton::TStateButton(QWidget* Parent) : TPanelButton(Parent)
{
    setObjectName(QStringLiteral("StateButton"));
    FMid = palette().color(QPalette::Button);
    DisabledTextColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    Layout = blGlyphRight;
}

int TStateButton::GetIndexOf(const QString& S) const
{
    for (int i = 0; i < StateCount(); ++i)
        if (GetCaptionOf(i) == S)
            return i;
    return -1;
}

void TStateButton::Click()
{
    // A button whose state is -1 ignores taps.
    if (!PopupOwner && !Popup() && State() == -1 && StateCount() > 0)
        return;
    TPanelButton::Click();
}

QString TStateButton::IllegalEntryText(const QString& Line)
{
    return QStringLiteral("\n\rIllegal Input in TStateButton.CaptionsItems: %1\n\rValid Format : <\"Caption\">,<State>")
        .arg(Line);
}

void TStateButton::CheckCaptionItem(const QString& Line) const
{
    // "Caption",Image: a quoted caption, a comma and a whole number.
    const QString L = Line.trimmed();
    const int Q = L.startsWith(u'"') ? L.indexOf(u'"', 1) : -1;
    bool Ok = false;
    if (Q > 0) {
        const QString Rest = L.mid(Q + 1).trimmed();
        if (Rest.startsWith(u','))
            Rest.mid(1).trimmed().toInt(&Ok);
    }
    if (!Ok)
        throw EConvertError(IllegalEntryText(Line).toStdString());
}

void TStateButton::SetEntryLook(bool AChosen)
{
    const auto* O = dynamic_cast<const TStateButton*>(PopupOwner);
    if (!O)
        return;
    CenterColor = O->CenterColor;
    ColorScale = O->ColorScale;
    if (AChosen) {
        FStart = O->FStart;
        FMid = O->FMid;
        FEnd = O->FEnd;
    } else {
        FStart = LightenColor(O->FStart, 180);
        FMid = LightenColor(O->FMid, 180);
        FEnd = LightenColor(O->FEnd, 180);
    }
    update();
}

void TStateButton::mouseReleaseEvent(QMouseEvent* E)
{
    if (E->button() == Qt::LeftButton && !rect().adjusted(1, 1, -1, -1).contains(E->position().toPoint()))
        SelfClick = true;
    TPanelButton::mouseReleaseEvent(E);
}

bool TStateButton::GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const
{
    return Kind == jx::foundation::lkHint && TPanelButton::GetLangText(Kind, Value);
}

void TStateButton::ApplyLangCaption()
{
    // A state beyond the entries shows the last one; the state itself stays.
    const int Index = std::min(State(), StateCount() - 1);
    SetCaption(Index >= 0 ? StateCaption(Index) : QString());
}

TGradientSpec TStateButton::FaceSpec() const
{
    TGradientSpec G;
    G.CenterColor = CenterColor;
    G.ColorScale = ColorScale;
    G.Mode = gmBoth;
    if (isEnabled()) {
        G.Start = FStart;
        G.Mid = FMid;
        G.End = FEnd;
    } else {
        const bool Same = FStart == FEnd;
        G.Start = ScaleColor(FMid, Same ? 1.0 : 1.05);
        G.Mid = ScaleColor(FMid, 1.0);
        G.End = ScaleColor(FMid, Same ? 1.0 : 0.95);
    }
    return G;
}

void TStateButton::changeEvent(QEvent* E)
{
    TPanelButton::changeEvent(E);
    if (E->type() == QEvent::EnabledChange)
        update();
}

void TStateButton::DrawItem(QPainter& P)
{
    const QImage Face = RenderGradient(FaceSpec(), width(), height());
    if (!Face.isNull())
        P.drawImage(0, 0, Face);
    const bool Down = Pressed() || ShowPressed();
    QRect R = rect().adjusted(Down ? 1 : 0, Down ? 1 : 0, 0, 0);
    P.setPen(Down ? palette().color(QPalette::Shadow) : palette().color(QPalette::Light));
    P.drawLine(rect().topLeft(), rect().topRight());
    P.drawLine(rect().topLeft(), rect().bottomLeft());
    P.setPen(Down ? palette().color(QPalette::Light) : palette().color(QPalette::Shadow));
    P.drawLine(rect().bottomLeft(), rect().bottomRight());
    P.drawLine(rect().topRight(), rect().bottomRight());
    QRect TextR = R.adjusted(5, 0, -5, 0);
    if (ImageList() && ImageList()->Width() > 0) {
        int Idx = GetImgIndexOf(State());
        if (Idx < 0 && Popup())
            Idx = GetImgIndexOf(0);
        const QPixmap Img = ImageList()->Image(Idx);
        if (!Img.isNull()) {
            const int Y = R.top() + (R.height() - Img.height()) / 2;
            if (Layout == blGlyphRight) {
                P.drawPixmap(R.right() - 5 - Img.width(), Y, Img);
                TextR.setRight(R.right() - 7 - Img.width());
            } else {
                P.drawPixmap(R.left() + 5, Y, Img);
                TextR.setLeft(R.left() + 7 + Img.width());
            }
        }
    }
    P.setPen(isEnabled() ? palette().color(QPalette::WindowText) : DisabledTextColor);
    P.drawText(TextR, Qt::AlignVCenter | Qt::AlignLeft | (WordWrap ? Qt::TextWordWrap : 0), StripMnemonic(Caption()));
}

} // namespace jx::touchui
