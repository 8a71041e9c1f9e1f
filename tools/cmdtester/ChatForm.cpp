/*
 * Sends command lines to an instrument over a serial port, a GPIB board or a TCP socket and lists
 * what comes back. Sends are chains of callbacks: SendThrough takes a completion function, and
 * LineFinished, WaitCheck or SendAllStep carries on from there. Serial and GPIB answers arrive
 * through HandleRead and TCP answers through ClientLine; both leave the text in FLastAnswer, which
 * the #WAIT loop compares. FLineBusy and FSendAllBusy keep the two kinds of run apart, and FStop
 * ends a run at its next step. The constructor must build the devices, the worker and the setup
 * dialog before LoadSettings, which ends by opening the selected interface.
 */
#include "tools/cmdtester/ChatForm.h"

#include "foundation/LangManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TntIniFiles.h"
#include "platform/UiServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace jx::cmdtester {

using namespace jx::bus;
using jx::platform::TTntMemIniFile;
using jx::platform::UiServices;

namespace {

const QString cLocalHost = QStringLiteral("localhost");
const QString cCmdFilter = QStringLiteral("IEEE 488 Commands|*.cmd");
// The file name is appended directly, so /x/test.cmd gives "IEEE Command Tester -..\test.cmd".
const QString cCaption = QStringLiteral("IEEE Command Tester -..\\");

// Both directions use code page 1252, one byte per character, for every interface.
QByteArray ToBytes(const QString& S) { return jx::platform::StringToCp1252(S); }
QString FromBytes(const QByteArray& B) { return jx::platform::Cp1252ToString(B); }

// Port is written only on success, so callers preload it with the value to keep. Surrounding
// blanks are accepted, and so are 0 and 65535; "70000", "abc" and an empty text return false.
bool ReadPort(const QString& S, uint16_t& Port)
{
    bool Ok = false;
    const int P = S.trimmed().toInt(&Ok);
    if (!Ok || P < 0 || P > 65535)
        return false;
    Port = uint16_t(P);
    return true;
}

} // namespace

QString QuerexSettingsFile(const QString& ExeFolder)
{
    const QString Folder = jx::platform::IncludeTrailingPathDelimiter(ExeFolder);
    if (!Folder.isEmpty() && jx::platform::CheckWriteAccess(Folder))
        return Folder + QStringLiteral("Querex.INI");
    // AppConfigLocation can come back empty; the generic folder is shared between programs, so a
    // subfolder is added there.
    QString User = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (User.isEmpty())
        User = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Querex");
    QDir().mkpath(User);
    return jx::platform::IncludeTrailingPathDelimiter(User) + QStringLiteral("Querex.INI");
}

TChatForm::TChatForm(const QString& ASettingsFile, jx::foundation::TLangManager* ALM, QWidget* AParent)
    : QMainWindow(AParent), FLM(ALM)
{
    setObjectName(QStringLiteral("ChatForm"));
    setWindowTitle(QStringLiteral("IEEE Command Tester"));
    resize(501, 417);

    // ---- devices
    RS232Device = new TRS232Device(this);
    RS232Device->setObjectName(QStringLiteral("RS232Device"));
    RS232Device->SetComPort(rsCOM1);
    RS232Device->SetBaudRate(9600);
    RS232Device->SetDataBits(8);
    RS232Device->SetStopBits(1);
    RS232Device->SetParity(rsNone);
    RS232Device->SetProtocol(rsNoProtocol);
    RS232Device->SetEOS(eosCRLF);
    RS232Device->SetTimeOut(500);
    PC488Controller1 = new TPC488Controller(this);
    PC488Controller1->setObjectName(QStringLiteral("PC488Controller1"));
    PC488Controller1->SetBoardParams(pcBoard1);
    PC488Controller1->SetIOAddress(696);
    PC488Controller1->SetGPIBAddress(0);
    PC488Controller1->SetTimeOut(1000);
    PC488Controller1->SetEOS(eosCRLF);
    PC488Controller1->SetSendWithREN(false);
    PC488Device1 = new TPC488Device(this);
    PC488Device1->setObjectName(QStringLiteral("PC488Device1"));
    PC488Device1->SetGPIBBoard(PC488Controller1);
    PC488Device1->SetGPIBAddress(3);
    PC488Device1->SetTimeOut(1000);
    PC488Device1->SetEOS(eosCRLF);
    PC488Device1->SetSendWithREN(false);
    ClientSocket = new TClientSocket(this);
    ClientSocket->setObjectName(QStringLiteral("ClientSocket"));
    connect(ClientSocket, &TClientSocket::Connected, this, [this] {
        // With a blank host name the status line shows the peer's address instead.
        const QString Name = ClientSocket->Host.trimmed().isEmpty() ? ClientSocket->PeerAddress() : ClientSocket->Host;
        StatusPanel->setText(Txt("SConnectedTo", "Connected to: ") + Name);
    });
    connect(ClientSocket, &TClientSocket::LineReceived, this, [this](const QByteArray& L) { ClientLine(L); });
    connect(ClientSocket, &TClientSocket::Disconnected, this, [this] {
        ClientFailed();
        StatusPanel->clear();
    });
    connect(ClientSocket, &TClientSocket::Error, this, [this](const QString&) { ClientFailed(); });

    // ---- controls
    auto* Central = new QWidget(this);
    auto* Main = new QVBoxLayout(Central);
    auto* Row = new QHBoxLayout;
    bnSetup = new QToolButton(Central);
    bnSetup->setObjectName(QStringLiteral("bnSetup"));
    bnSetup->setText(QStringLiteral("Setup"));
    bnSetup->setToolTip(QStringLiteral("Setup"));
    bnConnect = new QToolButton(Central);
    bnConnect->setObjectName(QStringLiteral("bnConnect"));
    bnConnect->setText(QStringLiteral("Connect"));
    bnConnect->setToolTip(QStringLiteral("Connect"));
    lbPort = new QLabel(QStringLiteral("IP Port"), Central);
    lbPort->setObjectName(QStringLiteral("lbPort"));
    edPort = new QLineEdit(QStringLiteral("23451"), Central);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setToolTip(QStringLiteral("IP Port"));
    edPort->setMaximumWidth(70);
    lbDevSettings = new QLabel(Central);
    lbDevSettings->setObjectName(QStringLiteral("lbDevSettings"));
    bnSendAll = new QPushButton(QStringLiteral("Send &All"), Central);
    bnSendAll->setObjectName(QStringLiteral("bnSendAll"));
    bnSendLine = new QPushButton(QStringLiteral("&Send Line"), Central);
    bnSendLine->setObjectName(QStringLiteral("bnSendLine"));
    cbContinous = new QCheckBox(QStringLiteral("Continous"), Central);
    cbContinous->setObjectName(QStringLiteral("cbContinous"));
    for (QWidget* W : std::initializer_list<QWidget*>{bnSetup, bnConnect, lbPort, edPort, lbDevSettings})
        Row->addWidget(W);
    Row->addStretch(1);
    for (QWidget* W : std::initializer_list<QWidget*>{cbContinous, bnSendLine, bnSendAll})
        Row->addWidget(W);
    Main->addLayout(Row);
    auto* Split = new QSplitter(Qt::Vertical, Central);
    Memo1 = new QPlainTextEdit(Split);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter sees key presses before the editor does, so Enter can send the line while the
    // caret is still on it.
    Memo1->installEventFilter(this);
    mmRcv = new QPlainTextEdit(Split);
    mmRcv->setObjectName(QStringLiteral("mmRcv"));
    mmRcv->setReadOnly(true);
    mmRcv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmRcv->setBackgroundRole(QPalette::Button);
    // With this policy Qt emits customContextMenuRequested instead of opening the editor's
    // standard menu.
    mmRcv->setContextMenuPolicy(Qt::CustomContextMenu);
    pmRcv = new QMenu(this);
    pmRcv->setObjectName(QStringLiteral("pmRcv"));
    Delete1 = pmRcv->addAction(QStringLiteral("Clear All"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    connect(mmRcv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmRcv->popup(mmRcv->mapToGlobal(P)); });
    Main->addWidget(Split, 1);
    setCentralWidget(Central);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);
    setStatusBar(StatusBar1);

    QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
    File->setObjectName(QStringLiteral("File1"));
    FileConnectItem = File->addAction(QStringLiteral("&Connect..."));
    FileConnectItem->setObjectName(QStringLiteral("FileConnectItem"));
    Disconnect1 = File->addAction(QStringLiteral("&Disconnect"));
    Disconnect1->setObjectName(QStringLiteral("Disconnect1"));
    Load1 = File->addAction(QStringLiteral("&Load..."));
    Load1->setObjectName(QStringLiteral("Load1"));
    SaveAs1 = File->addAction(QStringLiteral("&Save As"));
    SaveAs1->setObjectName(QStringLiteral("SaveAs1"));
    Setup1 = File->addAction(QStringLiteral("Setup"));
    Setup1->setObjectName(QStringLiteral("Setup1"));
    Exit1 = File->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));

    connect(bnSetup, &QToolButton::clicked, this, [this] { Setup1Click(); });
    connect(bnConnect, &QToolButton::clicked, this, [this] { FileConnectItemClick(); });
    // textEdited fires for the user's typing only. The setText in LoadSettings therefore neither
    // reconnects the socket nor writes the settings back.
    connect(edPort, &QLineEdit::textEdited, this, [this] { edPortChange(); });
    connect(bnSendAll, &QPushButton::clicked, this, [this] { bnSendAllClick(); });
    connect(bnSendLine, &QPushButton::clicked, this, [this] { bnSendLineClick(); });
    connect(FileConnectItem, &QAction::triggered, this, [this] { FileConnectItemClick(); });
    connect(Disconnect1, &QAction::triggered, this, [this] { Disconnect1Click(); });
    connect(Load1, &QAction::triggered, this, [this] { Load1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Setup1, &QAction::triggered, this, [this] { Setup1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });

    FAnswerTimer = new QTimer(this);
    FAnswerTimer->setSingleShot(true);
    connect(FAnswerTimer, &QTimer::timeout, this, [this] {
        // The slot is emptied before the call, so a callback runs at most once and may itself lead
        // to a send that fills the slot again.
        if (auto Done = std::exchange(FAnswerDone, nullptr))
            Done();
    });
    FIo = std::make_unique<TDeviceIo>(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // ---- start
    FSettingsFile = ASettingsFile.isEmpty() ? QuerexSettingsFile(jx::platform::GetExeFolder()) : ASettingsFile;
    SetupFrm = new TI3ESetupFrm(this);
    SetupFrm->Frame->SetRS232Device(RS232Device);
    SetupFrm->Frame->SetGPIBDevice(PC488Device1);
    SetupFrm->Frame->SetActDevice(dvLAN);
    if (FLM) {
        auto* Lang = new jx::foundation::TLangComponent(this);
        Lang->setObjectName(QStringLiteral("LangComponent1"));
        Lang->SetLanManager(FLM);
        // The caption is composed at run time: it follows every translation.
        Lang->SetOnLanguageChanged([this](jx::foundation::TLangComponent*) {
            setWindowTitle(cCaption + QFileInfo(jx::platform::ToLocalPath(FFileName)).fileName());
        });
        auto* SetupLang = new jx::foundation::TLangComponent(SetupFrm);
        SetupLang->setObjectName(QStringLiteral("LangComponent1"));
        SetupLang->SetLanManager(FLM);
    }
    FModified = false;
    LoadSettings();
    // Polling starts last, when the devices have their settings and both FIo and SetupFrm, which
    // each tick uses, exist.
    Timer1->start();
}

TChatForm::~TChatForm()
{
    // No new poll and no pending answer callback may reach the form while it is being taken down.
    Timer1->stop();
    FAnswerDone = nullptr;
    // The override cursor belongs to the whole application and is stacked, so a run cut short here
    // must take back the one it set.
    if (FSendAllBusy)
        QApplication::restoreOverrideCursor();
    // The worker stops before the devices it uses go.
    FIo.reset();
    // The setup frame and the socket are child objects and still exist here; Qt deletes them only
    // after this body, in the base class destructor.
    SaveSettings();
    ClientSocket->SetActive(false);
}

// ---------------------------------------------------------------- settings

void TChatForm::LoadSettings()
{
    TTntMemIniFile Ini(FSettingsFile);
    TRS232Device::LoadComPortPaths(Ini);
    FFileName = Ini.ReadString(QStringLiteral("Global"), QStringLiteral("FileName"), QString());
    FServerName = Ini.ReadString(QStringLiteral("Global"), QStringLiteral("Server"), cLocalHost);
    uint16_t P = 23451;
    // An unreadable entry leaves the port as it was, because the assignment depends on ReadPort's
    // result.
    if (ReadPort(Ini.ReadString(QStringLiteral("Client"), QStringLiteral("Port"), QStringLiteral("23451")), P))
        ClientSocket->Port = P;
    P = 23451;
    if (ReadPort(Ini.ReadString(QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("23451")), P))
        FServerPort = P;
    edPort->setText(QString::number(FServerPort));
    SetupFrm->Frame->LoadSettings(Ini);
    if (!FFileName.isEmpty())
        LoadCommandFile(FFileName);
    // This does more than set the title: it also opens the serial or GPIB device or starts the TCP
    // connection, so it follows the loading of the port, server name and frame settings.
    SetCaption();
}

void TChatForm::SaveSettings()
{
    TTntMemIniFile Ini(FSettingsFile);
    Ini.WriteString(QStringLiteral("Global"), QStringLiteral("FileName"), FFileName);
    Ini.WriteString(QStringLiteral("Global"), QStringLiteral("Server"), FServerName);
    Ini.WriteInteger(QStringLiteral("Client"), QStringLiteral("Port"), ClientSocket->Port);
    Ini.WriteInteger(QStringLiteral("Server"), QStringLiteral("Port"), FServerPort);
    SetupFrm->Frame->StoreSettings(Ini);
    // Saving also runs from the destructor and after every accepted port edit, so a failure is a
    // five second status message rather than a box that needs an answer.
    if (!Ini.UpdateFile())
        StatusBar1->showMessage(Ini.LastError(), 5000);
}

// Brings the window in line with the chosen interface and then opens it. Every caller, including a
// plain load or save of a command file, thereby closes and reopens a serial or GPIB device.
void TChatForm::SetCaption()
{
    setWindowTitle(cCaption + QFileInfo(jx::platform::ToLocalPath(FFileName)).fileName());
    const TComDevice Dev = ActDevice();
    const bool Lan = Dev == dvLAN;
    lbDevSettings->setVisible(!Lan);
    bnConnect->setVisible(Lan);
    lbPort->setVisible(Lan);
    edPort->setVisible(Lan);
    lbDevSettings->setText(SetupFrm->Frame->GetDevSettings(QStringLiteral(", ")));
    switch (Dev) {
    case dvLAN:
        // An empty server name leaves the socket as it is.
        if (!FServerName.isEmpty()) {
            ClientSocket->Host = FServerName;
            ClientSocket->SetActive(true);
        }
        break;
    case dvRS232:
        // The worker thread may still be using the device, so its transfer has to end before the
        // port is closed under it.
        FIo->WaitIdle();
        RS232Device->Close();
        RS232Device->Open();
        if (RS232Device->ErrorCode == ceComOpen)
            ShowError(Txt("SComPortNotInstalled", "Com Port %1 not installed").arg(int(RS232Device->GetComPort()) + 1));
        break;
    case dvGPIB:
        FIo->WaitIdle();
        PC488Device1->Close();
        PC488Device1->SetTimeOut(200);
        // Cleared first, so that the tests below see only an error from this Open or from the
        // board check.
        PC488Device1->ErrorCode = 0;
        PC488Device1->Open();
        // Opening alone does not touch the board: a missing one is said here.
        if (PC488Device1->ErrorCode == 0 && !PC488Controller1->Present())
            PC488Device1->ErrorCode = ceNoBoard;
        if (PC488Device1->ErrorCode != 0)
            ShowError(Txt("SGpibNotInstalled", "GPIB Port not installed, Error %1").arg(PC488Device1->ErrorCode));
        break;
    }
}

QString TChatForm::Txt(const char* AName, const char* ADefault) const
{
    // The English default goes in as the starting value, so it is also the result when there is no
    // language manager.
    QString V = QString::fromUtf8(ADefault);
    if (FLM)
        FLM->MakeText(QStringLiteral("ChatForm"), QString::fromLatin1(AName), V, false);
    return V;
}

void TChatForm::ShowError(const QString& AText)
{
    UiServices().MessageBox(AText, QString(), {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
}

// ---------------------------------------------------------------- command files

QStringList TChatForm::Lines() const
{
    // Only one trailing empty entry is dropped: "a\nb\n" gives a and b, while "a\n\n" gives a and
    // an empty line. An empty editor gives an empty list. With the caret on the dropped last line
    // the row number equals the list size, which is why the senders check the range.
    QStringList L = Memo1->toPlainText().split(u'\n');
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

bool TChatForm::LoadCommandFile(const QString& AName)
{
    jx::platform::TTntHashedStringList L;
    // On failure the list in the editor and the remembered encoding stay unchanged, and the reason
    // appears among the answers.
    if (!L.LoadFromFile(jx::platform::ToLocalPath(AName))) {
        AddAnswer(L.LastError());
        return false;
    }
    // Remembered so that a later save writes the file in the encoding it was read with.
    FCmdEncoding = L.Encoding();
    Memo1->setPlainText(L.Strings().join(u'\n'));
    return true;
}

bool TChatForm::SaveCommandFile(const QString& AName)
{
    jx::platform::TTntHashedStringList L;
    L.Assign(Lines());
    L.SetEncoding(FCmdEncoding);
    if (!L.SaveToFile(jx::platform::ToLocalPath(AName))) {
        ShowError(L.LastError());
        return false;
    }
    // Read back after saving, so that the list and the form agree on the encoding for the next
    // save.
    FCmdEncoding = L.Encoding();
    return true;
}

void TChatForm::Load1Click()
{
    QString Name = FFileName;
    // Name serves as the starting folder and receives the choice; after a cancel nothing has
    // changed.
    if (!UiServices().OpenFileName(QString(), cCmdFilter, QFileInfo(Name).absolutePath(), Name))
        return;
    FFileName = Name;
    LoadCommandFile(Name);
    SetCaption();
    SaveSettings();
}

void TChatForm::SaveAs1Click()
{
    QString Name = FFileName;
    if (!UiServices().SaveFileName(QString(), cCmdFilter, QFileInfo(Name).absolutePath(), Name))
        return;
    FFileName = Name;
    SaveCommandFile(Name);
    SetCaption();
    SaveSettings();
}

// ---------------------------------------------------------------- sending

void TChatForm::SendThrough(const QString& AText, bool AAwait, bool AFromLine, std::function<void()> ADone)
{
    // TCP sends at once on the main thread, while serial and GPIB sends are handed to the worker.
    // In both cases ADone is called later, so callers must have their state set before they call
    // this.
    const TComDevice Dev = ActDevice();
    if (Dev == dvLAN) {
        const bool Sent = ClientSocket->SendText(ToBytes(AText) + FLanEOL);
        if (AAwait) {
            // Not connected: the same wait, so that a repeating send never spins.
            FAnswerDone = std::move(ADone);
            // Whichever comes first ends the wait: a line in ClientLine or this timer. The timer
            // starts even if the send failed.
            FAnswerTimer->start(cLanAnswerTimeOut);
        } else {
            // A zero delay still goes through the event loop, so ADone runs after the caller has
            // returned.
            QTimer::singleShot(0, this, std::move(ADone));
        }
        (void)Sent;
        return;
    }
    // Polls come every 50 ms from here on, instead of the initial 100 ms, so the answer to a send
    // without its own read is picked up sooner.
    if (AFromLine)
        Timer1->setInterval(50);
    TIoJob Job;
    Job.Device = Dev == dvRS232 ? static_cast<TCommIFace*>(RS232Device) : static_cast<TCommIFace*>(PC488Device1);
    Job.Send = true;
    Job.Line = ToBytes(AText);
    Job.Read = AAwait;
    // Presence is a question for the GPIB bus only, and it is asked only when an answer is to be
    // read.
    Job.CheckPresent = AAwait && Dev == dvGPIB;
    FIo->Run(Job, [this, ADone = std::move(ADone)](const TIoResult& R) {
        // HandleRead must come before ADone, because WaitCheck reads the FLastAnswer that
        // HandleRead stores.
        if (R.Read)
            HandleRead(R);
        ADone();
    });
}

// AUser is true for a click and false for a poll or a resend. Only a click may stop a running
// send, and without a click a send starts only while the continuous box is ticked.
void TChatForm::SendLine(bool AUser)
{
    if (FLineBusy) {
        if (AUser)
            FStop = true; // a second click ends the running send
        return;
    }
    if (FSendAllBusy || (!AUser && !cbContinous->isChecked()))
        return;
    const QStringList L = Lines();
    const int RowNr = Memo1->textCursor().blockNumber();
    if (RowNr < 0 || RowNr >= L.size())
        return;
    FLineBusy = true;
    FStop = false;
    QString Text = Memo1->textCursor().selectedText();
    // Qt separates the lines of a selection with U+2029. Two selected lines A and B go out as
    // "A\r\nB".
    Text.replace(QChar(0x2029), QStringLiteral("\r\n"));
    if (Text.isEmpty())
        Text = L[RowNr];
    // This test finds #WAIT anywhere in the text, while SplitWait insists on it as the first word.
    // A line that passes here and fails there is not sent at all.
    if (!Text.toUpper().contains(QStringLiteral("#WAIT"))) {
        // In continuous mode the next send waits for this one's answer.
        SendThrough(Text, cbContinous->isChecked(), true, [this] { LineFinished(); });
        return;
    }
    QString Cmd, Expected;
    if (!SplitWait(Text, Cmd, Expected)) {
        // LineFinished will not run on this path, so the flag is given back here; otherwise every
        // later send would be refused.
        FLineBusy = false;
        return;
    }
    RunWait(Cmd, Expected, false, [this] { LineFinished(); });
}

void TChatForm::LineFinished()
{
    FLineBusy = false;
    // The resend goes through a timer instead of a direct call, so the stack does not grow and
    // clicks are handled between sends. SendLine tests the box again, so unticking it in the
    // meantime also ends the chain.
    if (cbContinous->isChecked() && !FStop)
        QTimer::singleShot(1, this, [this] { SendLine(false); });
    else
        Memo1->setFocus();
}

// "#wait *IDN?= abc " gives the command "*IDN?" and the expected text "ABC". The first "="
// divides, so "#WAIT A=B=C" gives A and "B=C", and a command cannot contain "=" itself. The
// command keeps its blanks, and both outputs are untouched when the result is false.
bool TChatForm::SplitWait(const QString& AText, QString& ACommand, QString& AExpected)
{
    const qsizetype Blank = AText.indexOf(u' ');
    if (Blank < 0 || AText.left(Blank).toUpper() != QStringLiteral("#WAIT"))
        return false;
    const QString Rest = AText.mid(Blank + 1);
    const qsizetype Eq = Rest.indexOf(u'=');
    if (Eq < 0)
        return false;
    ACommand = Rest.left(Eq);
    AExpected = Rest.mid(Eq + 1).trimmed().toUpper();
    return true;
}

void TChatForm::RunWait(const QString& ACommand, const QString& AExpected, bool ASendAll, std::function<void()> ADone)
{
    // A single FWait is enough because the busy flags allow only one loop at a time.
    FWait.Command = ACommand;
    FWait.Expected = AExpected;
    FWait.SendAll = ASendAll;
    FWait.Done = std::move(ADone);
    // Taken once for the whole loop, so the time limit covers all repeats together.
    FWait.Start = jx::platform::GetTickCount();
    WaitStep();
}

void TChatForm::WaitStep()
{
    // Only an answer to this loop's command counts, not one from before.
    FLastAnswer.clear();
    SendThrough(FWait.Command, true, !FWait.SendAll, [this] { WaitCheck(); });
}

void TChatForm::WaitCheck()
{
    const bool Match = FLastAnswer.trimmed().compare(FWait.Expected, Qt::CaseInsensitive) == 0;
    // The limit is tested only between attempts, so the last one can run past it. On a silent TCP
    // connection an attempt takes 1000 ms and the pause 50 ms: attempt 19 ends at about 19900 ms
    // and is repeated, attempt 20 ends at about 20950 ms and closes the loop.
    if (!Match && !FStop && jx::platform::TicksSince(FWait.Start) <= cWaitTimeOut) {
        QTimer::singleShot(cWaitStep, this, [this] { WaitStep(); });
        return;
    }
    if (FWait.SendAll)
        AddAnswer(QStringLiteral("#Wait :") + FWait.Command + (Match ? QStringLiteral(" done") : QStringLiteral(" Timeout")));
    else
        AddAnswer(Match ? QStringLiteral("#Wait ") + FWait.Command + QStringLiteral(" done") : QStringLiteral("#Wait Timeout"));
    // Emptied before the call, because the callback belongs to this loop only and the next RunWait
    // stores its own.
    if (auto Done = std::exchange(FWait.Done, nullptr))
        Done();
}

void TChatForm::bnSendAllClick()
{
    if (FSendAllBusy) {
        FStop = true; // a second click ends the run
        return;
    }
    if (FLineBusy)
        return;
    if (UiServices().MessageBox(Txt("SSendAll", "Do want to send all commands?"), QString(),
                                {jx::platform::mbOK, jx::platform::mbCancel}, jx::platform::mtInformation,
                                jx::platform::mbOK) != jx::platform::mrOk)
        return;
    // Set only after the confirmation, so a cancelled question leaves neither a busy flag nor a
    // wait cursor behind.
    FSendAllBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FStop = false;
    // The run works on a copy, so edits made in the list meanwhile do not change what is sent.
    FAllLines = Lines();
    FAllIndex = 0;
    SendAllStep();
}

void TChatForm::SendAllStep()
{
    if (FStop || FAllIndex >= FAllLines.size()) {
        SendAllFinished();
        return;
    }
    const QString Text = FAllLines[FAllIndex++];
    // Each line is followed by a 50 ms pause through the event loop, which lets a click set FStop
    // and keeps the steps from nesting.
    auto Next = [this] { QTimer::singleShot(cWaitStep, this, [this] { SendAllStep(); }); };
    if (!Text.toUpper().contains(QStringLiteral("#WAIT"))) {
        // Plain lines do not wait for an answer; whatever comes back is listed by the polls or by
        // ClientLine.
        SendThrough(Text, false, false, Next);
        return;
    }
    QString Cmd, Expected;
    if (!SplitWait(Text, Cmd, Expected)) {
        // A malformed #WAIT line is skipped and the run goes on with the next one.
        Next();
        return;
    }
    RunWait(Cmd.trimmed(), Expected, true, Next);
}

void TChatForm::SendAllFinished()
{
    bnSendAll->setEnabled(true);
    // Pairs with the one setOverrideCursor in bnSendAllClick. The destructor relies on
    // FSendAllBusy to tell whether this is still due, so the two must change together.
    QApplication::restoreOverrideCursor();
    FSendAllBusy = false;
    FAllLines.clear();
}

bool TChatForm::eventFilter(QObject* O, QEvent* E)
{
    if (O == Memo1 && E->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(E);
        if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
            const QStringList L = Lines();
            const int RowNr = Memo1->textCursor().blockNumber();
            // The whole line, unchanged (no #WAIT handling); never beside a running send.
            if (RowNr >= 0 && RowNr < L.size() && !FLineBusy && !FSendAllBusy)
                SendThrough(L[RowNr], false, true, [] {});
        }
        // Keys without text, such as the arrows, do not count as an edit.
        if (!K->text().isEmpty())
            FModified = true;
    }
    // The event is passed on, so Enter also inserts its line break after the send was started.
    return QMainWindow::eventFilter(O, E);
}

// ---------------------------------------------------------------- answers

void TChatForm::AddAnswer(const QString& AText) { mmRcv->appendPlainText(AText); }

void TChatForm::HandleRead(const TIoResult& R)
{
    if (R.CheckedPresent && !R.Present) {
        // The count starts at 1 and returns to 1 after a good read, so a single failure stays
        // silent. The 50th failure in a row finds the count at 50 and shows the message, then the
        // 100th, and so on. Starting from 0 would report the very first one.
        if (FFailCount % 50 == 0)
            AddAnswer(Txt("SDeviceNotPresent", "Device not present"));
        Timer1->setInterval(50);
        ++FFailCount;
        // Counted once: a second count for the failed read would step over
        // every multiple of 50 and the message would never show.
        if (R.ReadError != 0)
            return;
    }
    if (R.ReadError != 0) {
        if (FFailCount % 50 == 0)
            AddAnswer(Txt("STimeout", "Timeout"));
        Timer1->setInterval(50);
        ++FFailCount;
        return;
    }
    // Stored before any completion callback runs; an answer also ends the series of failures.
    FLastAnswer = FromBytes(R.Text);
    AddAnswer(FLastAnswer);
    FFailCount = 1;
}

void TChatForm::Timer1Timer()
{
    const TComDevice Dev = ActDevice();
    // TCP lines arrive by signal and need no polling. While a transfer is running the tick is
    // dropped, not queued.
    if (Dev == dvLAN || FIo->Busy())
        return;
    TIoJob Job;
    Job.Device = Dev == dvRS232 ? static_cast<TCommIFace*>(RS232Device) : static_cast<TCommIFace*>(PC488Device1);
    Job.Read = true;
    Job.CheckPresent = Dev == dvGPIB;
    FIo->Run(Job, [this](const TIoResult& R) {
        HandleRead(R);
        // This starts continuous sending on serial and GPIB without a click, once a poll has
        // finished. On TCP no poll gets this far, so there the button has to start it.
        if (cbContinous->isChecked())
            SendLine(false);
    });
}

void TChatForm::ClientLine(const QByteArray& ALine)
{
    // Set before the callback, since WaitCheck compares it. The first line received ends a wait,
    // whatever it contains; without a waiting send it is only listed.
    FLastAnswer = FromBytes(ALine);
    AddAnswer(FLastAnswer);
    if (auto Done = std::exchange(FAnswerDone, nullptr)) {
        FAnswerTimer->stop();
        Done();
    }
}

void TChatForm::ClientFailed() { AddAnswer(Txt("SErrorConnecting", "Error connecting to : ") + FServerName); }

void TChatForm::Delete1Click() { mmRcv->clear(); }

// ---------------------------------------------------------------- connection and setup

void TChatForm::FileConnectItemClick()
{
    // The old connection is closed before the question, so cancelling leaves the form
    // disconnected.
    if (ClientSocket->Active())
        ClientSocket->SetActive(false);
    if (FServerName.isEmpty())
        FServerName = cLocalHost;
    QString Name = FServerName;
    if (UiServices().InputQuery(Txt("SConnectCaption", "Computer to connect to"), Txt("SConnectPrompt", "Address Name:"), Name)) {
        FServerName = Name.trimmed();
        ConnectToServer();
    }
    mmRcv->clear();
}

// Closing by hand emits nothing: the status line is cleared here.
void TChatForm::Disconnect1Click()
{
    ClientSocket->SetActive(false);
    StatusPanel->clear();
}

void TChatForm::ConnectToServer()
{
    if (FServerName.isEmpty())
        return;
    ClientSocket->Host = FServerName;
    ClientSocket->SetActive(true);
    // The settings are written whether or not the connection succeeds, so the name is offered
    // again at the next start.
    SaveSettings();
}

void TChatForm::edPortChange()
{
    uint16_t P = 0;
    // Runs on every edit, so typing 80 applies 8 and then 80. An empty or out-of-range entry
    // leaves the last good port in use.
    if (!ReadPort(edPort->text(), P))
        return;
    // The port is changed only while the socket is closed; an open connection is then made again
    // with the new one.
    const bool WasActive = ClientSocket->Active();
    if (WasActive)
        ClientSocket->SetActive(false);
    ClientSocket->Port = P;
    FServerPort = P;
    if (WasActive)
        ClientSocket->SetActive(true);
    SaveSettings();
}

void TChatForm::Setup1Click()
{
    // No transfer may run while the dialog changes the devices' settings.
    FStop = true;
    // The timer stops before the wait; a tick after WaitIdle could otherwise hand the worker a new
    // job while the dialog is open.
    Timer1->stop();
    FIo->WaitIdle();
    SetupFrm->Frame->edPort->setText(QString::number(ClientSocket->Port));
    SetupFrm->Frame->edAddress->setText(QSysInfo::machineHostName());
    const int R = SetupFrm->ShowModal();
    if (R == 1) {
        // Preloaded with the current port, so an unreadable entry in the dialog changes nothing.
        uint16_t P = ClientSocket->Port;
        ReadPort(SetupFrm->Frame->edPort->text(), P);
        // A new port takes effect through a new connection.
        if (P != ClientSocket->Port)
            ClientSocket->SetActive(false);
        ClientSocket->Port = P;
        SaveSettings();
        // Reopens the device or reconnects with the accepted settings, including a socket closed
        // just above when TCP is selected.
        SetCaption();
    }
    // Reached after a cancel as well, since polling was stopped before the dialog opened.
    Timer1->start();
}

// ---------------------------------------------------------------- closing

bool TChatForm::FormCloseQuery()
{
    // True lets the window close. No also returns true and drops the edits, while Cancel returns
    // false.
    if (!FModified)
        return true;
    const int R = UiServices().MessageBox(Txt("SSaveModified", "Command File is modifed. \r\nDo you want to save it"),
                                          QString(), {jx::platform::mbYes, jx::platform::mbNo, jx::platform::mbCancel},
                                          jx::platform::mtConfirmation, jx::platform::mbYes);
    if (R == jx::platform::mrCancel)
        return false;
    if (R != jx::platform::mrYes)
        return true;
    QString Name = FFileName;
    if (Name.isEmpty()) {
        // Without a name the list would be lost: ask for one.
        if (!UiServices().SaveFileName(QString(), cCmdFilter, QString(), Name) || Name.isEmpty())
            return false;
        FFileName = Name;
    }
    // A failed save returns false, which keeps the window open and the list in the editor.
    return SaveCommandFile(Name);
}

void TChatForm::closeEvent(QCloseEvent* E)
{
    if (!FormCloseQuery()) {
        E->ignore();
        return;
    }
    // Ends a running loop at its next step. The settings are not written here but in the
    // destructor.
    FStop = true;
    ClientSocket->SetActive(false);
    E->accept();
}

} // namespace jx::cmdtester
