#pragma once
// TJXStartup: the start-up form shown while the measuring unit connects and
// calibrates itself; it shows the main window when the unit is ready. A
// second hidden instance serves as the About box. TJXWarmupDlg waits for the
// warm-up time of the models that need it.
#include "app/JXInstrument.h"
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

namespace jx::app {

class TJXWarmupDlg : public QDialog {
public:
    explicit TJXWarmupDlg(QWidget* AOwner);
    int WarmUpDuration = 1800; // seconds
    double EndTime = 0;        // date-time
    void SetEndTime();
    void ShowInfo();
    bool WarmupFinished() const;
    void Timer1Timer();
    QLabel* lbInfo = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;

private:
    QTimer FTimer;
};

class TJXStartup : public QDialog {
public:
    // AMainWindow: the window to show when the start-up is finished.
    TJXStartup(IJXInstrument& AFW, QWidget* AMainWindow);

    jx::platform::HWND Handle() const { return FHandle; }
    void SetModelInfo();
    int ShowAbout();
    void Timer1Timer();
    void bnQuickStartClick();
    void bnFileManagerClick();
    void LoadLastFile();
    void bnOKClick() { accept(); }
    void StartupFinished();

    QLabel* lbSWVersion = nullptr;
    QLabel* lbCalibrationDate = nullptr;
    QLabel* lbSerialNo = nullptr;
    QLabel* lbFileDate = nullptr;
    QLabel* lbModel = nullptr;
    QLabel* lbOptions = nullptr;
    QLabel* lbAmp = nullptr;
    QLabel* lbStatusInfo = nullptr;
    QLabel* Image1 = nullptr;
    jx::touchui::TPanelButton* bnQuickStart = nullptr;
    jx::touchui::TPanelButton* bnFileManager = nullptr;
    jx::touchui::TPanelButton* bnHelp = nullptr;
    jx::touchui::TPanelButton* bnOK = nullptr;
    QTimer* Timer1 = nullptr;
    TJXWarmupDlg* WarmupDlg = nullptr;

    // Program-wide: set until the first start-up finish was handled.
    static bool FirstStart;
    // Picture file of a model, empty for models without one.
    static QString ModelPictureFile(int AModel);
    // Creates the warm-up dialog outside simulation for models outside the
    // Zavra family; the tests answer it.
    std::function<void(TJXWarmupDlg&)> OnWarmupShow;

protected:
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void SetTimerInterval();
    void ShowMainWindow();
    IJXInstrument& FW;
    QWidget* FMainWindow;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::app
