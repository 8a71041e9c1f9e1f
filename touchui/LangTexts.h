#pragma once
// The language-manager texts shared by the touch controls: the hint (the
// tool tip) and one text of the control's own (its caption, or the default
// text of a text field).
#include "foundation/LangTranslatable.h"

#include <QString>
#include <QWidget>

namespace jx::touchui {

// True for the hint and for Own; Value receives the tool tip or OwnText.
bool GetHintAndText(const QWidget& W, jx::foundation::TLangTextKind Own, const QString& OwnText,
                    jx::foundation::TLangTextKind Kind, QString& Value);

// Sets the tool tip for the hint, calls SetOwn for Own; other kinds do nothing.
template <class TSetOwn>
void SetHintAndText(QWidget& W, jx::foundation::TLangTextKind Own, jx::foundation::TLangTextKind Kind,
                    const QString& Value, TSetOwn SetOwn)
{
    if (Kind == jx::foundation::lkHint)
        W.setToolTip(Value);
    else if (Kind == Own)
        SetOwn(Value);
}

} // namespace jx::touchui
