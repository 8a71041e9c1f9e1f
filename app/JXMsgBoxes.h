#pragma once
// TJXMsgBox: the wait box of the sequence page; it stays open until the
// instrument reports no alarm (checked once a second on the program clock)
// or the user cancels.
#include "app/JXInstrument.h"
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdint>

namespace jx::app {

class TJXMsgBox : public QDialog {
public:
    TJXMsgBox(IJXInstrument& AFW, QWidget* AOwner = nullptr);
    // 1 when the alarms cleared, 2 when the user cancelled.
    int AwaitAlarms();
    void FormCreate();
    void Timer1Timer();
    void bnCancelClick();

    static constexpr int AlarmCheckInterval = 1000; // ms
    QPlainTextEdit* lbMessage = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;
    QTimer* Timer1 = nullptr;
    bool FAwaitAlarm = false;

protected:
    void showEvent(QShowEvent* E) override;

private:
    IJXInstrument& FFW;
    uint32_t FLastCheck = 0;
};

} // namespace jx::app
