/*
 * Shows a small dialog for the user password and the user's voltage limit, and writes both to the
 * instrument on OK. The constructor builds the widgets and fills them through FormShow; bnOkClick
 * hands the entries to the instrument, while Cancel closes the dialog without writing anything.
 */
#include "app/JXUserConfig.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace jx::app {

using jx::touchui::TPanelButton;

TUserConfigForm::TUserConfigForm(IJXInstrument& AFW, QWidget* AOwner) : QDialog(AOwner), FFW(AFW)
{
    setObjectName(QStringLiteral("UserConfigForm"));
    setWindowTitle(QStringLiteral("User Configuration"));
    resize(273, 160);
    auto* L = new QVBoxLayout(this);
    auto* Fields = new QFormLayout;
    edPW = new jx::touchui::TAscEdit(this);
    edPW->setObjectName(QStringLiteral("edPW"));
    // A password field: masked, no entry list, no copy into the clipboard.
    edPW->setEchoMode(QLineEdit::Password);
    // The stored password is a digest and never shown: an empty field keeps
    // it, and the field says so.
    edPW->setPlaceholderText(KeepPasswordHint());
    edPW->setToolTip(KeepPasswordHint());
    Fields->addRow(new QLabel(QStringLiteral("User Password"), this), edPW);
    edMaxACVoltage = new jx::touchui::TNumEdit(this);
    edMaxACVoltage->setObjectName(QStringLiteral("edMaxACVoltage"));
    edMaxACVoltage->SetUnitStr(QStringLiteral("V"));
    edMaxACVoltage->SetWithUnit(true);
    edMaxACVoltage->SetKillZeros(true);
    edMaxACVoltage->SetFracLen(1);
    edMaxACVoltage->SetLabelStr(QStringLiteral("Max Voltage"));
    edMaxACVoltage->SetMin(0);
    // A start value; FormShow replaces it with the instrument's system limit before the
    // constructor ends.
    edMaxACVoltage->SetMax(15000);
    Fields->addRow(new QLabel(QStringLiteral("Max. Test Voltage"), this), edMaxACVoltage);
    L->addLayout(Fields);
    auto* Buttons = new QHBoxLayout;
    bnOk = new TPanelButton(this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->SetCaption(QStringLiteral("OK"));
    bnOk->setMinimumHeight(36);
    bnOk->OnClick = [this](TPanelButton*) { bnOkClick(); };
    bnCancel = new TPanelButton(this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->SetCaption(QStringLiteral("Cancel"));
    bnCancel->setMinimumHeight(36);
    bnCancel->OnClick = [this](TPanelButton*) { bnCancelClick(); };
    Buttons->addWidget(bnOk);
    Buttons->addWidget(bnCancel);
    L->addLayout(Buttons);
    FormShow();
}

void TUserConfigForm::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

// Runs at the end of the constructor and not from showEvent, so a form shown a second time keeps
// its old entries unless the caller runs this first. The maximum is set before the value, so that
// the value meets the limit in force.
void TUserConfigForm::FormShow()
{
    edPW->clear();
    edMaxACVoltage->SetMax(FFW.GetMaxSystemACVoltage());
    edMaxACVoltage->SetValue(FFW.UserMaxACVoltage());
}

void TUserConfigForm::bnOkClick()
{
    if (!edPW->text().isEmpty())
        FFW.SetUserPassword(edPW->text());
    const double UserMax = edMaxACVoltage->Value();
    FFW.SetUserMaxACVoltage(UserMax);
    // The working limit can be lowered here but not raised: with 12000 V in force, a user limit of
    // 10000 gives 10000, and one of 15000 leaves 12000.
    FFW.SetMaxACVoltage(std::min(FFW.MaxACVoltage(), UserMax));
    FFW.SettingsChanged(true, 0);
    accept();
}

void TUserConfigForm::bnCancelClick()
{
    reject();
}

} // namespace jx::app
