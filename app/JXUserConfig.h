#pragma once
// TUserConfigForm: "User Configuration", the user password and the user's
// maximum test voltage. The password field is masked and starts empty (only a
// digest of the password is kept); an empty field keeps the password.
#include "app/JXInstrument.h"
#include "touchui/AscEdit.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"

#include <QDialog>

namespace jx::app {

class TUserConfigForm : public QDialog {
public:
    TUserConfigForm(IJXInstrument& AFW, QWidget* AOwner = nullptr);
    void FormShow();
    void bnOkClick();
    void bnCancelClick();
    static QString KeepPasswordHint() { return QStringLiteral("Empty: the current password stays"); }

    jx::touchui::TAscEdit* edPW = nullptr;
    jx::touchui::TNumEdit* edMaxACVoltage = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;

protected:
    void showEvent(QShowEvent* E) override;

private:
    IJXInstrument& FFW;
};

} // namespace jx::app
