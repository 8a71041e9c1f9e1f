#pragma once
// TFmResonance: the window "Resonating Inductance Balance". It shows the
// phase of the amplifier current against the balance point and tells the
// operator which way to turn the resonating inductance ("L+" or "L-").
#include "platform/NotifyTarget.h"
#include "sequence/ui/CatchValue.h"
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLabel>
#include <functional>

namespace jx::sequence::ui {

class TFmResonance : public QDialog {
public:
    explicit TFmResonance(QWidget* AOwner = nullptr);

    jx::platform::HWND Handle() const { return FHandle; }
    // The phase of the amplifier current in degrees from the reader copy;
    // false without valid data of the last cycle.
    std::function<bool(double& APhaseDeg)> OnReadPhase;
    std::function<bool()> GetPhaseShift180;
    std::function<void(bool)> SetPhaseShift180;

    void NewResults();
    void SettingsChanged();
    void cbPhaseShiftClick();

    QLabel* stDisp1 = nullptr;
    TCatchValue* CatchValue1 = nullptr;
    QLabel* pnLDec = nullptr;
    QLabel* pnLInc = nullptr;
    jx::touchui::TPanelButton* cbPhaseShift = nullptr;

private:
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FValid = false;
    double FPhase = 0;
};

} // namespace jx::sequence::ui
