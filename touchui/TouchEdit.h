#pragma once
// The touch behaviour every one-line entry field shares: in touch operation
// a tap, Enter or Space runs Click() (which opens the field's on-screen
// keyboard), Tab and Backtab move on and other keys are ignored; in standard
// operation the field is typed in as usual and a mouse press also runs
// Click(). ModalResult tells how the last keyboard was closed.
#include <QLineEdit>

namespace jx::touchui {

class TTouchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTouchEdit(QWidget* Parent = nullptr) : QLineEdit(Parent) {}
    int ModalResult() const { return FModalResult; }
    // The tap.
    virtual void Click() {}

protected:
    void mousePressEvent(QMouseEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;

    int FModalResult = 1;
};

} // namespace jx::touchui
