#pragma once
// TJXStartup: the start-up form shown while the measuring unit connects and
// calibrates itself; it shows the main window when the unit is ready. A
// second hidden instance serves as the About box. TJXWarmupDlg waits for the
// warm-up time of the models that need it.
#include "app/JXInstrument.h"
#include "foundation/LangManager.h"
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <functional>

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
    // The start-up goes on with reduced accuracy.
    void bnCancelClick() { reject(); }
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
    // Caption and the texts that may have changed since the creation; the
    // timer is set again.
    void FormShow();
    // About box: OK and Help, no start buttons, no progress text; the modal result.
    int ShowAbout();
    // The form keeps no settings of its own.
    void StoreSettings() {}
    void Timer1Timer();
    void bnQuickStartClick();
    void bnFileManagerClick();
    void LoadLastFile();
    // Opens the instruction manual with the desktop's reader.
    void bnHelpClick();
    void bnOKClick() { accept(); }
    void StartupFinished();
    void LangComponent1LanguageChanged();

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
    jx::foundation::TLangComponent* LangComponent1 = nullptr;

    // Program-wide: set until the first start-up finish was handled.
    static bool FirstStart;
    // Picture file of a model, empty for models without one.
    static QString ModelPictureFile(int AModel);
    // The program file (its date is shown, its folder holds the pictures).
    static QString ProgramFileName();
    // Shows the warm-up dialog modally (replaceable for tests).
    std::function<void(TJXWarmupDlg&)> OnWarmupShow;
    // Opens a document with the desktop (replaceable for tests).
    std::function<bool(const QString&)> OnOpenDocument;
    // Gives back the native window and its backing store of a hidden form;
    // showing the form again makes them anew.
    void ReleaseWindow();

protected:
    void showEvent(QShowEvent* E) override;
    void hideEvent(QHideEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void SetTimerInterval();
    void ShowMainWindow();
    void ShowFileDate();
    IJXInstrument& FW;
    QWidget* FMainWindow;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::app
