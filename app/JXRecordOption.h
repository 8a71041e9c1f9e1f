#pragma once
// TJXRecordOption: "Record Timer", the interval of automatic recording
// (hh:mm:ss) and its on/off switch. Holding an arrow button steps its part
// of the interval, faster the longer it is held.
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

namespace jx::app {

class TJXRecordOption : public QDialog {
public:
    explicit TJXRecordOption(QWidget* AOwner = nullptr);
    int TimeSeconds() const { return hour * 3600 + min * 60 + sec; }
    void SetTimeSeconds(int ASeconds);
    bool TimerEnabled() const { return bnOptions->State() == 1; }
    void SetTimerEnabled(bool A);
    // Runs the dialog for a measurement list; true on OK.
    bool Execute(int& Seconds, bool& Enabled);

    // Arrow buttons: a click steps the held button's part; pressing selects
    // the button, steps once and starts the repeat; releasing stops it.
    void ArrowClick(jx::touchui::TPanelButton* Sender);
    void bnHourUpMouseDown(jx::touchui::TPanelButton* Sender);
    void bnHourDownMouseUp();
    void Timer1Timer();
    void bnOptionsClick();
    void bnOkClick();
    void bnCancelClick();

    QLineEdit* edTimer = nullptr;
    jx::touchui::TPanelButton* bnHourUp = nullptr;
    jx::touchui::TPanelButton* bnHourDown = nullptr;
    jx::touchui::TPanelButton* bnMinUp = nullptr;
    jx::touchui::TPanelButton* bnMinDown = nullptr;
    jx::touchui::TPanelButton* bnSecUp = nullptr;
    jx::touchui::TPanelButton* bnSecDown = nullptr;
    jx::touchui::TPanelButton* bnOptions = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;
    QTimer* Timer1 = nullptr;

    int hour = 0, min = 0, sec = 0;
    jx::touchui::TPanelButton* Selected = nullptr;

private:
    void ShowTime();
    // Takes the typed parts of the field into hour, min and sec.
    void TakeTypedTime();
};

} // namespace jx::app
