#pragma once
// TJXCatchValue: the tuning assistance window "Tuning Assistance for Test
// Voltage". While the operator adjusts an external AC source, the gauge
// shows the measured test voltage against the row's voltage with the
// accepted lock-in range and an adjustment hint; "Record" accepts the
// present value.
#include "sequence/SeqTuning.h"
#include "sequence/ui/CatchValue.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace jx::sequence::ui {

class TJXCatchValue : public QWidget, public jx::sequence::ICatchValue {
public:
    TJXCatchValue(QWidget* AOwner, const QString& ACfgFileName);
    ~TJXCatchValue() override;

    // ICatchValue
    void ShowNonModal() override;
    void SetValue(double AValue, double ATarget) override;
    bool IsInRange(double AValue) const override { return CatchValue1->IsInRange(AValue); }
    int ModalResult() const override { return FModalResult; }
    void Close() override;
    bool IsShowing() const override { return isVisible(); }

    void LoadSettings();
    void StoreSettings();
    void DataToFields();
    void bnApplyClick();

    TCatchValue* CatchValue1 = nullptr;
    QLabel* lbSetVoltage = nullptr;
    QLabel* TntLabel1 = nullptr;
    QLabel* lbAction = nullptr;
    jx::touchui::TPanelButton* bnTools = nullptr;
    jx::touchui::TPanelButton* bnApply = nullptr;
    QGroupBox* gbGreenArea = nullptr;
    jx::touchui::TNumEdit* edMinLevel = nullptr;
    jx::touchui::TNumEdit* edMaxLevel = nullptr;
    jx::touchui::TNumEdit* edSlowLevel = nullptr;
    bool Loading = false;

    // The adjustment hints of the control actions 0 .. 4.
    static QString ActionHint(int AAction);

protected:
    void closeEvent(QCloseEvent* E) override;

private:
    void FieldsToData();
    QString FCfgFileName;
    int FModalResult = 0;
};

} // namespace jx::sequence::ui
