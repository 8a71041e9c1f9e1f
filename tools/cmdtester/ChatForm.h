#pragma once
// "IEEE Command Tester": the main form of Querex. The user keeps command
// lines in an editable list (a command file), sends the line under the
// caret, a selection, or all lines through RS 232, IEEE 488 or a TCP
// connection, and sees the answers in a second list. A line
// "#WAIT <command>=<answer>" repeats the command until that answer comes.
//
// One send at a time: a "Send Line" (with its #WAIT loop or, in continuous
// mode, its wait for the answer) or a "Send All" runs in steps on the main
// thread's event loop; timer ticks and resends never start a second one,
// and a second click on the running button stops it. Serial and GPIB
// transfers run in a worker thread (TDeviceIo).
#include "bus/PC488.h"
#include "bus/RS232Device.h"
#include "platform/TextCodec.h"
#include "tools/cmdtester/ClientSocket.h"
#include "tools/cmdtester/DeviceIo.h"
#include "tools/cmdtester/I3ESetupFrm.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace jx::foundation {
class TLangManager;
class TLangComponent;
} // namespace jx::foundation

namespace jx::cmdtester {

// "Querex.INI" in ExeFolder when the folder is writable, otherwise in the
// per-user configuration folder (created when missing).
QString QuerexSettingsFile(const QString& ExeFolder);

class TChatForm : public QMainWindow {
    Q_OBJECT
public:
    // Time-outs: a #WAIT loop, and an answer on TCP in continuous and #WAIT sends.
    static constexpr uint32_t cWaitTimeOut = 20000;
    static constexpr int cLanAnswerTimeOut = 1000;
    static constexpr int cWaitStep = 50;

    // ASettingsFile empty: QuerexSettingsFile beside the program. ALM (not
    // owned) translates the form, the setup dialog and the messages.
    explicit TChatForm(const QString& ASettingsFile = QString(), jx::foundation::TLangManager* ALM = nullptr,
                       QWidget* AParent = nullptr);
    ~TChatForm() override;

    // ---- components
    QToolButton *bnSetup, *bnConnect;
    QLabel *lbPort, *lbDevSettings;
    QLineEdit* edPort;
    QPushButton *bnSendAll, *bnSendLine;
    QCheckBox* cbContinous;
    QPlainTextEdit *Memo1, *mmRcv;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;
    QMenu* pmRcv;
    QAction *FileConnectItem, *Disconnect1, *Load1, *SaveAs1, *Setup1, *Exit1, *Delete1;
    TClientSocket* ClientSocket;
    jx::bus::TRS232Device* RS232Device;
    jx::bus::TPC488Controller* PC488Controller1;
    jx::bus::TPC488Device* PC488Device1;
    QTimer* Timer1;
    TI3ESetupFrm* SetupFrm;

    // ---- handlers
    void LoadSettings();
    void SaveSettings();
    void SetCaption();
    void ConnectToServer();
    void bnSendLineClick() { SendLine(true); }
    void bnSendAllClick();
    void FileConnectItemClick();
    void Disconnect1Click();
    void Load1Click();
    void SaveAs1Click();
    void Setup1Click();
    void edPortChange();
    void Timer1Timer();
    void Delete1Click();
    void Exit1Click() { close(); }

    // ---- state
    const QString& SettingsFileName() const { return FSettingsFile; }
    const QString& FileName() const { return FFileName; }
    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& Value) { FServerName = Value; }
    const QString& LastAnswer() const { return FLastAnswer; }
    bool Modified() const { return FModified; }
    bool LineBusy() const { return FLineBusy; }
    bool SendAllBusy() const { return FSendAllBusy; }
    int FailCount() const { return FFailCount; }
    uint16_t ServerPort() const { return FServerPort; }
    jx::bus::TComDevice ActDevice() const { return SetupFrm->Frame->ActDevice(); }
    // Nothing runs: no send, no loop, no transfer outstanding.
    bool Idle() const { return !FLineBusy && !FSendAllBusy && !FIo->Busy(); }
    // The command list as lines (a last empty line after a line end is none).
    QStringList Lines() const;
    // Loads or writes the command list; false with a message on failure.
    bool LoadCommandFile(const QString& AName);
    bool SaveCommandFile(const QString& AName);

protected:
    void closeEvent(QCloseEvent* E) override;
    bool eventFilter(QObject* O, QEvent* E) override;

private:
    // Sends one line through the active interface. With AAwait, ADone runs
    // after its answer (or a read or answer time-out), otherwise once sent.
    // AFromLine: a send of "Send Line" or Enter (serial and GPIB reads speed up).
    void SendThrough(const QString& AText, bool AAwait, bool AFromLine, std::function<void()> ADone);
    void SendLine(bool AUser);
    void LineFinished();
    void SendAllStep();
    void SendAllFinished();
    // Splits a #WAIT line; false when its first word is not #WAIT or it has no "=".
    static bool SplitWait(const QString& AText, QString& ACommand, QString& AExpected);
    void RunWait(const QString& ACommand, const QString& AExpected, bool ASendAll, std::function<void()> ADone);
    void WaitStep();
    void WaitCheck();
    void HandleRead(const TIoResult& R);
    void AddAnswer(const QString& AText);
    void ClientLine(const QByteArray& ALine);
    void ClientFailed();
    bool FormCloseQuery();
    void ShowError(const QString& AText);
    // A run-time text of the language file (section "ChatForm"), English by default.
    QString Txt(const char* AName, const char* ADefault) const;

    QString FSettingsFile;
    QString FFileName;
    QString FServerName;
    QString FLastAnswer;
    QByteArray FLanEOL = "\n";
    uint16_t FServerPort = 23451;
    jx::platform::TTextEncoding FCmdEncoding = jx::platform::teCp1252;
    bool FStop = false;
    bool FModified = false;
    bool FLineBusy = false;
    bool FSendAllBusy = false;
    int FFailCount = 1;

    // Send All
    QStringList FAllLines;
    int FAllIndex = 0;
    // #WAIT loop
    struct TWait {
        QString Command;
        QString Expected;
        uint32_t Start = 0;
        bool SendAll = false;
        std::function<void()> Done;
    } FWait;
    // A TCP send waiting for its answer line.
    std::function<void()> FAnswerDone;
    QTimer* FAnswerTimer;

    jx::foundation::TLangManager* FLM = nullptr;
    std::unique_ptr<TDeviceIo> FIo;
};

} // namespace jx::cmdtester
