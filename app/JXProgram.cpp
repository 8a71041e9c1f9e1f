#include "app/JXProgram.h"
#include "app/JXSimGpib.h"
#include "app/JXSimulations.h"

#include "app/JXMainForm.h"
#include "app/JXRecordOption.h"
#include "app/JXFWInstrument.h"
#include "app/JXFileManagerHost.h"
#include "document/QVXML.h"
#include "instrument/ETHDevice.h"
#include "instrument/FWGlobal.h"
#include "instrument/ui/FrmExtCalc.h"
#include "instrument/ui/JXDebugWindow.h"
#include "app/JXSetup.h"
#include "remote/JXRemote.h"
#include "remote/ui/JXI3ESetupDlg.h"
#include "platform/MessageIds.h"
#include "app/JXRemoteFWHost.h"
#include "app/JXStartup.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace jx::app {

IJXInstrument* TJXProgram::Instrument() const
{
    return FInstrument.get();
}

namespace {
// Quits the application once a close of the main window has gone through.
class TMainWindowCloseWatch : public QObject {
public:
    explicit TMainWindowCloseWatch(QWidget* AMainWindow) : FMainWindow(AMainWindow) { AMainWindow->installEventFilter(this); }
    ~TMainWindowCloseWatch() override
    {
        if (FMainWindow)
            FMainWindow->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* O, QEvent* E) override
    {
        if (O == FMainWindow && E->type() == QEvent::Close)
            QTimer::singleShot(0, this, [this] {
                if (!FMainWindow || !FMainWindow->isVisible())
                    qApp->quit();
            });
        return false;
    }

private:
    QPointer<QWidget> FMainWindow;
};
} // namespace

class TLockHolder {
public:
    jx::platform::TSingleInstanceLock Lock{QString::fromLatin1(SingleInstanceName)};
};

bool InstallConfigurationFile(const QString& ACfgFileName, const QString& ADefaultFileName,
                              const QString& AFactoryFileName)
{
    if (QFileInfo::exists(ACfgFileName))
        return true;
    QDir().mkpath(QFileInfo(ACfgFileName).absolutePath());
    // Written as a new file of the user (a delivered file may be read-only),
    // atomically, so that a broken start leaves no half configuration.
    constexpr qint64 MaxSize = 16 * 1024 * 1024;
    for (const QString& From : {ADefaultFileName, AFactoryFileName}) {
        QFile In(From);
        if (!In.exists() || In.size() > MaxSize || !In.open(QIODevice::ReadOnly))
            continue;
        if (jx::platform::WriteFileAtomic(ACfgFileName, In.readAll()))
            return true;
    }
    return false;
}

TJXProgram::TJXProgram() = default;

TJXProgram::~TJXProgram()
{
    Shutdown();
}

bool TJXProgram::Start(const QStringList& Args)
{
    // The identity is fixed before anything reads it: until the model is
    // detected, titles and messages name the program.
    jx::instrument::TFWUnitGlobals& U = jx::instrument::FWUnit();
    U.InstrumentName = FIdentity.ModelName;
    U.ProductFolder = FIdentity.ModelPathSuffix;
    U.DefaultJXModel = uint16_t(FIdentity.DefaultModel);
    QCoreApplication::setApplicationName(FIdentity.ApplicationTitle);
    // Offer to end other copies of this user; give them time to go.
    if (OfferToEndOthers && jx::foundation::TerminateOtherInstances())
        QThread::msleep(500);
    FLock = std::make_unique<TLockHolder>();
    if (!FLock->Lock.TryLock()) {
        jx::platform::UiServices().MessageBox(
            QStringLiteral("The application is already running ! \r\nMultiple startup not possible."),
            QStringLiteral("Warning"), {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
        FLock.reset();
        return false;
    }
    QCoreApplication::setApplicationName(QStringLiteral("6105a"));

    // Unit initialisation of the instrument data module: files and logs.
    jx::instrument::InitFWUnit(ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile,
                               AppDataRoot, -1, FIdentity.ApplicationTitle);
    InstallConfigurationFile(U.CFGFileName, U.DefaultCFGFileName, U.ORIFileName);

    // 1. the instrument data module (reads the command line, loads the settings, detects the model);
    // outside simulation its device is the LAN measuring unit.
    jx::instrument::TFWGlobalOptions O;
    O.Devices = jx::instrument::TETHDevice::LANDeviceFactory();
    O.Arguments = Args;
    O.DocumentsFolder = DocumentsFolder;
    O.StartTimers = StartTimers;
    FFWGlobal = std::make_unique<jx::instrument::TFWGlobal>(O);
    FDoc = std::make_unique<jx::document::TQVXML>();
    FDoc->New();
    // In simulation a simulated board with a calibrator stands in for the GPIB board.
    if (FFWGlobal->Sim().Simulation())
        FSimGpib = std::make_unique<TJXSimGpib>(*FFWGlobal);
    FInstrument = std::make_unique<TJXFWInstrument>(*FFWGlobal);
    FInstrument->SetDocument(FDoc.get());
    FDebugWindow = jx::instrument::ui::CreateDebugWindow(FInstrument->ToolHost());
    FExtCalcWindow = new jx::instrument::TFrmExtCalc(&FInstrument->ToolHost());
    // 2. the remote-control data module (its server listens once enabled in its settings)
    FRemoteHost = std::make_unique<jx::remote::TJXRemoteFWHost>(*FFWGlobal);
    FRemote = std::make_unique<jx::remote::TJXRemote>(FRemoteHost.get(), nullptr, true);
    jx::remote::JXRemote = FRemote.get();
    FInstrument->OnRemoteControlled = [this] { return FRemote && FRemote->Parser->GetRemoteControlled(); };
    FFWGlobal->Main().SetIsRemoteControlled([this] { return FRemote && FRemote->Parser->GetRemoteControlled(); });
    MakeStartReport();
    // 4. the main window (it creates and shows the start-up form)
    FMainForm = new TJXMainForm(*FInstrument);
    FMainForm->RemotePortProblem = FRemotePortProblem;
    FMainForm->SetTitleBar();
    // 5. the remote-interface setup dialog is made by the setup page when it
    // is first shown; until then the page keeps the interface settings
    // The remote commands reach the program's document and the setup page's
    // temperature-correction table; a document changed by remote is read
    // again by every window (wParam 2, lParam 10: by remote).
    FDocPtr = FDoc.get();
    FRemoteHost->BindDocument(&FDocPtr);
    FRemoteHost->Document.TempCorrValid = [] { return JXSetupFrame && JXSetupFrame->TempCorrFactIsValid; };
    FRemoteHost->Document.IsInTempCorrList = [](const QString& AName) {
        return JXSetupFrame && JXSetupFrame->IsInTempCorrList(AName);
    };
    FRemoteHost->Document.SendDocRead = [this](intptr_t W, intptr_t L) {
        FFWGlobal->WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, W, L);
    };
    FSimulationWindow = new TJXSimulation(*FInstrument, FMainForm);
    if (FFWGlobal->Sim().Simulation())
        FMainForm->OnToggleSimulation = [this] {
            if (!FSimulationWindow)
                return;
            // Shown with the set-point and limits of the moment.
            if (!FSimulationWindow->isVisible())
                FSimulationWindow->DoSettingsChange();
            FSimulationWindow->setVisible(!FSimulationWindow->isVisible());
        };
    FMainForm->OnSimulationSettings = [this] {
        if (FSimulationWindow)
            FSimulationWindow->DoSettingsChange();
    };
    // 7. the record-timer dialog, made for each run of it: it keeps nothing
    // between two runs, and nothing of it is held while it is not shown
    FMainForm->OnRecordTimerDialog = [this](int& S, bool& E) {
        TJXRecordOption D(FMainForm);
        return D.Execute(S, E);
    };
    // 8. a second start-up form serves as the About box, made when it is first asked for
    FMainForm->OnAbout = [this] { AboutBox()->ShowAbout(); };
    // The remote commands reach the open document; the sequence page reports
    // a failed remote load or store in the status registers.
    FRemoteHost->BindDocument(&FDocPtr);
    FMainForm->JXSequenceFrame1->OnRemoteDocumentFailed = [this] {
        if (FRemote)
            FRemote->ReportDocumentFailed();
    };
    // 9. the file manager's host (the sequence page writes the document)
    FFileManagerHost = std::make_unique<TJXFileManagerHost>(*FFWGlobal, *FDoc);
    FFileManagerHost->OnRunOnTouchScreen = [this] { return FInstrument->RunOnTouchScreen(); };
    FFileManagerHost->OnOpenDocument = [this](const QString& F) {
        return FMainForm && FMainForm->OnOpenDocument ? FMainForm->OnOpenDocument(F) : jx::platform::OpenDocument(F);
    };
    SetFileManagerHost(FFileManagerHost.get(), FMainForm);
    // A remote save under another name takes the document with all its
    // files (pictures, CSV companion, logo, style sheet) to the new name.
    FFileManagerHost->OnSaveAsCSV = [this](const QString& F) { return FMainForm->JXSequenceFrame1->SaveAsCSV(F); };
    // As Save As does: the document takes the new name, and the original
    // goes back to its last saved state once the copy is written.
    FMainForm->JXSequenceFrame1->OnCopyAllFiles = [](const QString&, const QString& ATo) {
        jx::document::ui::TJXFileManager* FM = FileManager();
        return FM && FM->CopyAllFiles(ATo, true);
    };
    FMainForm->OnCloseQuery = [] { return FileManagerCheckIfFileSaved(); };
    return true;
}

TJXStartup* TJXProgram::AboutBox()
{
    if (!FAbout && FInstrument && FMainForm) {
        FAbout = new TJXStartup(*FInstrument, FMainForm);
        FAbout->Timer1->stop();
        FAbout->hide();
        // Translated at once, as a box made at the start would be by now.
        QCoreApplication::removePostedEvents(FAbout->LangComponent1);
        jx::platform::SendMessage(FAbout->LangComponent1, WM_LANGUAGE_CHANGED, 0, 0);
    }
    return FAbout;
}

void TJXProgram::MakeStartReport()
{
    using jx::instrument::FWUnit;
    const jx::instrument::TFWUnitGlobals& U = FWUnit();
    FStartReport.clear();
    FRemotePortProblem.clear();
    const QString Model = !FFWGlobal->Config().JXModelRegStr().isEmpty() ? FFWGlobal->Config().JXModelRegStr()
                          : !FFWGlobal->Config().JXModelStr().isEmpty() ? FFWGlobal->Config().JXModelStr()
                                                             : U.InstrumentName;
    FStartReport << QStringLiteral("model %1%2").arg(Model, FFWGlobal->Sim().Simulation() ? QStringLiteral(", simulated measuring unit")
                                                                                       : QStringLiteral(", measuring unit on the LAN"));
    const auto* Parser = FRemote->Parser;
    const auto* Server = FRemote->LANServer;
    const int Port = Server->GetPort();
    if (!Parser->GetEnabled()) {
        FStartReport << QStringLiteral("remote control is switched off in the settings ([JXRemote] Enabled=0)");
    } else if (Parser->IsRunning() && Server->IsOpen()) {
        FStartReport << QStringLiteral("remote control listens on TCP port %1 (lines end with LF, CR LF or CR)").arg(Port);
    } else {
        const QString Why = Parser->LastError().isEmpty() ? QStringLiteral("not open") : Parser->LastError();
        FRemotePortProblem = QStringLiteral("Port %1 for remote control not open").arg(Port);
        FStartReport << QStringLiteral("the remote-control port %1 could not be opened: %2; the program runs "
                                       "without remote control")
                            .arg(Port)
                            .arg(Why);
    }
    FStartReport << QStringLiteral("configuration %1").arg(QDir::toNativeSeparators(U.CFGFileName));
    FStartReport << QStringLiteral("logs in %1").arg(QDir::toNativeSeparators(U.AppDataFolder));
    FStartReport << QStringLiteral("test documents in %1").arg(QDir::toNativeSeparators(U.QVOXPath));
    if (U.ProgramLog)
        for (const QString& L : FStartReport)
            U.ProgramLog->WriteLog(L);
}

int TJXProgram::Run()
{
    if (!FMainForm)
        return 1;
    QApplication::setQuitOnLastWindowClosed(false);
    // Bound to the main window, so that it goes with the program's windows.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, FMainForm, [this] {
        if (FInstrument) {
            FInstrument->SetHVOn(false);
            FInstrument->CloseDevice();
        }
    });
    FMainForm->setAttribute(Qt::WA_QuitOnClose, false);
    // The message loop ends when the main window was closed, whatever other
    // windows are still open.
    TMainWindowCloseWatch Watch(FMainForm);
    return qApp->exec();
}

void TJXProgram::Shutdown()
{
    // The high voltage is off before anything is released.
    if (FInstrument) {
        FInstrument->SetHVOn(false);
        FInstrument->CloseDevice();
    }
    delete FExtCalcWindow.data();
    delete FDebugWindow.data(); // clears the trace window and the module's DbgMemo
    SetFileManagerHost(nullptr);
    FFileManagerHost.reset();
    delete FAbout;
    FAbout = nullptr;
    delete FMainForm;
    FMainForm = nullptr;
    FSimulationWindow = nullptr;
    FSimGpib.reset();
    if (FRemote) {
        if (jx::remote::JXRemote == FRemote.get())
            jx::remote::JXRemote = nullptr;
        FRemote.reset();
    }
    FRemoteHost.reset();
    FInstrument.reset();
    if (FFWGlobal) {
        FFWGlobal.reset();
        jx::instrument::FinalizeFWUnit();
    }
    FDocPtr = nullptr;
    FDoc.reset();
    FLock.reset();
}

} // namespace jx::app
