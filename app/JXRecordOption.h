#pragma once
// TJXRecordOption: "Record Timer", the interval of automatic recording
// (hh:mm:ss) and its on/off switch.
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLineEdit>

namespace jx::app {

class TJXRecordOption : public QDialog {
public:
    explicit TJXRecordOption(QWidget* AOwner = nullptr);
    int TimeSeconds() const;
    void SetTimeSeconds(int ASeconds);
    bool TimerEnabled() const { return bnOptions->State() == 1; }
    void SetTimerEnabled(bool A);
    // Runs the dialog for a measurement list; true on OK.
    bool Execute(int& Seconds, bool& Enabled);

    QLineEdit* edTimer = nullptr;
    jx::touchui::TPanelButton* bnOptions = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;
};

} // namespace jx::app
