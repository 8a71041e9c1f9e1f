/*
 * Builds the common dialog frame and its keys, filing each key in a map under its object name for
 * later lookup.
 */
#include "touchui/KeyboardForm.h"

#include <QPalette>

namespace jx::touchui {

TKeyboardForm::TKeyboardForm(QWidget* Owner, const QString& Name, const QString& Title, QSize Size, QSize KeySize)
    : QDialog(Owner), FKeySize(KeySize)
{
    setObjectName(Name);
    setWindowTitle(Title);
    setFixedSize(Size);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(248, 246, 245));
    setPalette(Pal);
}

TPanelButton* TKeyboardForm::AddKey(const QString& Name, const QString& Caption, int X, int Y, int W, int H)
{
    TPanelButton* B = CreateKey(this, Name, Caption,
                                QRect(X, Y, W > 0 ? W : FKeySize.width(), H > 0 ? H : FKeySize.height()));
    // Names must be unique within a keyboard: QMap::insert replaces the entry of an equal name.
    FKeys.insert(Name, B);
    return B;
}

} // namespace jx::touchui
