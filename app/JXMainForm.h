#pragma once
// TJXMainForm: the main window. Own title bar with alarm label, the page
// control with four operator and four service pages, two measured-value
// displays above the pages and the function buttons F1 .. F6 whose meaning
// follows page, mode and model.
#include "app/JXInstrument.h"
#include "app/JXManualFrame.h"
#include "app/JXSequenceFrame.h"
#include "app/JXStartup.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"
#include "views/JXDataViews.h"
#include "views/JXLogFrames.h"
#include "views/JXMeasDataFrames.h"
#include "views/JXMeasList.h"
#include "views/JXScopeFrames.h"

namespace jx::views {
class TJXAnalysisFrame;
class TJXCalibFrame;
class TJXCalibrator;
}

#include <QLabel>
#include <functional>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace jx::sequence::ui {
class TFmResonance;
}

namespace jx::app {
class TJXSetupFrame;
class TControlFrame;
class TJX1394InfoFrame;

enum TMainPage { pgSetup = 0, pgManual = 1, pgSequence = 2, pgAnalysis = 3, pgETHInfo = 4, pgScope = 5,
                 pgCalibration = 6, pgDataHistory = 7 };

using jx::views::TJXMeasDataFrame;

class TJXMainForm : public QWidget {
public:
    explicit TJXMainForm(IJXInstrument& AFW);
    ~TJXMainForm() override;

    jx::platform::HWND Handle() const { return FHandle; }
    IJXInstrument& FW() { return FFW; }

    void LoadSettings();
    void StoreSettings();
    void DoUpdate();
    void SetTitleBar();
    void SetFunctionKeys();
    void ShowAlarms();
    void PageControlChange();
    int ActivePage() const;
    void ShowPage(int AIndex);
    // The page of a tab; a page made when it is first shown (ETH Info, Scope, Calibration)
    // is made now when it is not yet.
    QWidget* BuildPage(int AIndex);

    void bnF1Click();
    void bnF2Click();
    void bnF3Click();
    void bnF4Click();
    void bnF5Click();
    void bnF6Click();
    void bnCloseClick();
    // Tapping the alarm label (Zavra models): extended averaging off; in
    // simulation the amplifier error is cleared as well.
    void esAlarmsClick();
    // Title bar: dragging moves the window, a double click maximises it to its
    // monitor or gives back the bounds it had (not on a touch-screen display).
    void esTitleBarMouseDown(QMouseEvent* E);
    void esTitleBarMouseMove(QMouseEvent* E);
    void esTitleBarDblClick();
    void bnMaximizeClick();
    QPoint MoveStart{-1, -1};
    QRect MoveRect;
    // Powers the computer off after "Shut Down " (replaceable for tests).
    std::function<bool()> OnShutdownSystem;
    // Opens the instruction manual with a PDF reader, at its page of contents.
    void bnHelpClick();
    // Saves a JPEG picture of the active window under a name the user picks.
    void bnScreenShotClick();
    // Opens a document with the desktop (replaceable for tests).
    std::function<bool(const QString&)> OnOpenDocument;
    // Folder the screenshot is proposed in; empty: the desktop.
    QString ScreenShotFolder;
    // WM_REPORT: the document, written by the pages, opened with the desktop.
    void ShowReport();
    int ReportWaitMs = 400;
    // Waits of the screenshot before and after the capture (ms).
    int ScreenShotSettleMs = 100, ScreenShotResumeMs = 1000;
    // The keys F5 .. F10 and the Alt shortcuts of the manual page; true when handled.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // True for the keys FormKeyDown runs in the current state.
    bool HandlesKey(int Key, Qt::KeyboardModifiers Modifiers) const;

    // Password prompts of the service entry and of the user configuration.
    bool ServicePasswordOk();
    bool UserPasswordOk();
    // Asks for a password: the on-screen keyboard with on-screen input, the
    // standard masked query otherwise; false on cancel.
    bool AskPassword(QString& Entry);

    // Shows or hides the simulation settings window (signal analysis window's button).
    std::function<void()> OnToggleSimulation;
    // Brings the simulation settings window in line with the data module.
    std::function<void()> OnSimulationSettings;
    // Asked before the window closes, by the close button and by the title bar:
    // the file manager's question whether the document is saved; 2 = cancel
    // (the window stays open).
    std::function<int()> OnCloseQuery;
    bool QueryClose();
    // Set by the program when the remote-control port could not be opened;
    // the title bar says so.
    QString RemotePortProblem;
    QLabel* esTitleBar = nullptr;
    QLabel* esAlarms = nullptr;
    jx::touchui::TXPPageControl* PageControl = nullptr;
    jx::touchui::TPanelButton* bnF[6] = {};
    jx::touchui::TPanelButton* bnClose = nullptr;
    jx::touchui::TPanelButton* bnMinimize = nullptr;
    jx::touchui::TPanelButton* bnHelp = nullptr;
    jx::touchui::TPanelButton* bnScreenShot = nullptr;
    TJXMeasDataFrame* JXMeasDataFrame1 = nullptr;
    TJXMeasDataFrame* JXMeasDataFrame2 = nullptr;
    TJXManualFrame* JXManualFrame1 = nullptr;
    jx::views::TJXScopeFrame* JXScopeFrame1 = nullptr;
    TControlFrame* ControlFrame1 = nullptr; // beside the scope (with the instrument data module)
    TJX1394InfoFrame* JX1394InfoFrame1 = nullptr;
    jx::views::TJXLogFrame* JXLogFrame1 = nullptr;
    TJXSetupFrame* JXSetupFrame1 = nullptr;
    jx::views::TJXCalibFrame* JXCalibFrame1 = nullptr; // the calibration page (on the data module only)
    TJXSequenceFrame* JXSequenceFrame1 = nullptr;
    QDialog* CmdInfo = nullptr; // the sequence's instructions dialog, created on first use
    QWidget* SequencerWindow = nullptr; // the script host's window, created when a compilation fails
    // The resonating-inductance window (F5 on the manual page), while it is open.
    QPointer<jx::sequence::ui::TFmResonance> Resonance;
    void ToggleResonance();
    jx::views::TJXMeasList* SequenceML = nullptr; // the sequence page's list
    jx::views::TJXMeasList* AnalysisML = nullptr; // the list of JXAnalysisFrame1
    jx::views::TJXAnalysisFrame* JXAnalysisFrame1 = nullptr;
    QWidget* Pages[8] = {};
    TJXStartup* Startup = nullptr;
    // Language components of the form and of its pages.
    jx::foundation::TLangComponent* LangComponent1 = nullptr;
    QList<jx::foundation::TLangComponent*> PageLangComponents;
    // After every translation: texts composed at run time follow the language.
    void LangComponent1LanguageChanged();
    QPointer<QWidget> DataView; // signal analysis window
    QPointer<QWidget> VoltageSelector;
    int ToolBar = 0;
    uint32_t F3KeyStarted = 0;
    bool TitleHVColours = false;

    // Hooks for the parts the main window reaches: sequence control, About box,
    // screenshots of the pages.
    std::function<bool()> IsSequenceRunning;
    std::function<void()> StartSequence, StopSequence, ContinueSequence;
    std::function<void()> OnAbout;
    std::function<bool(int& Seconds, bool& Enabled)> OnRecordTimerDialog;
    // The scope page's trigger levels (voltage, current; percent of full scale),
    // read on WM_TRIGGER_LEVEL, which the scope sends to this window.
    std::function<void(double& U, double& I)> ScopeTriggerLevel;

    // Page memory of each mode (normal starts on Setup, service on ETH Info).
    static int PageMemory[2];

protected:
    bool eventFilter(QObject* O, QEvent* E) override;
    void closeEvent(QCloseEvent* E) override;
    void showEvent(QShowEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void ArrangeControls();
    // Opens the file with the desktop; says so when it is missing or cannot be opened.
    bool OpenWithDesktop(const QString& AFile, const std::function<bool(const QString&)>& AOpen = {});
    // Moves (and, where needed, shortens) a window of the program so that
    // it leaves the function keys free.
    void KeepFunctionKeysFree(QWidget* W);
    void ToggleSignalAnalysis();
    void ToggleVoltageSelector();
    void CreateVoltageSelector();
    void ExtendedNoiseReduction();
    void EnableForRemote(bool Remote);
    void FollowRemoteState();
    void SignalWarning(uint32_t Msg);
    bool SequenceRunning() const { return IsSequenceRunning && IsSequenceRunning(); }

    IJXInstrument& FFW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FClosing = false;
    bool FRemoteShown = false;
    jx::foundation::TLangComponent* AddPageLangComponent(QWidget* APage);
    // Pages still to be made on first show; the pages' handles are on the bus;
    // the start-up has finished.
    bool FDeferred[8] = {};
    jx::views::TJXCalibrator* FCalibrator = nullptr;
    bool FPagesRegistered = false;
    bool FStartupFinished = false;
};

} // namespace jx::app
