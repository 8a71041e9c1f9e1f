#pragma once
// The frame every on-screen keyboard shares: a fixed-size dialog in the
// keyboards' colour whose keys are registered under their object names.
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QMap>
#include <QSize>

namespace jx::touchui {

class TKeyboardForm : public QDialog {
    Q_OBJECT
public:
    // The key of that object name, or nullptr.
    TPanelButton* Key(const QString& ObjectName) const { return FKeys.value(ObjectName, nullptr); }

protected:
    // Name: the dialog's object name; KeySize: the keyboard's usual key.
    TKeyboardForm(QWidget* Owner, const QString& Name, const QString& Title, QSize Size, QSize KeySize);
    // A key at X, Y; a width or height of 0 takes the keyboard's usual one.
    TPanelButton* AddKey(const QString& Name, const QString& Caption, int X, int Y, int W = 0, int H = 0);

private:
    QSize FKeySize;
    QMap<QString, TPanelButton*> FKeys;
};

} // namespace jx::touchui
