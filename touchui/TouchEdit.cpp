#include "touchui/TouchEdit.h"

#include "touchui/ControlSet.h"

#include <QKeyEvent>

namespace jx::touchui {

void TTouchEdit::mousePressEvent(QMouseEvent* E)
{
    if (TouchOperation && isEnabled()) {
        setFocus();
        Click();
        return;
    }
    QLineEdit::mousePressEvent(E);
    Click();
}

void TTouchEdit::keyPressEvent(QKeyEvent* E)
{
    if (TouchOperation) {
        // The on-screen keyboard edits the field.
        if (E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter || E->key() == Qt::Key_Space)
            Click();
        else if (E->key() == Qt::Key_Tab || E->key() == Qt::Key_Backtab)
            QLineEdit::keyPressEvent(E);
        return;
    }
    QLineEdit::keyPressEvent(E);
}

} // namespace jx::touchui
