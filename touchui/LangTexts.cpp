/*
 * Answers a text query for a control; for other kinds it returns false and leaves Value untouched.
 */
#include "touchui/LangTexts.h"

namespace jx::touchui {

bool GetHintAndText(const QWidget& W, jx::foundation::TLangTextKind Own, const QString& OwnText,
                    jx::foundation::TLangTextKind Kind, QString& Value)
{
    if (Kind == jx::foundation::lkHint)
        Value = W.toolTip();
    else if (Kind == Own)
        Value = OwnText;
    else
        return false;
    return true;
}

} // namespace jx::touchui
