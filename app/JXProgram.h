#pragma once
// The program entry of JX6105a: identity, single instance, installation of
// the delivered files, creation of the data modules and windows in their
// fixed order, message loop, and the orderly end (high voltage off first).
#include "app/JXInstrument.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <functional>
#include <memory>

namespace jx::instrument { class TFWGlobal; }
namespace jx::document { class TQVXML; }
namespace jx::remote { class TJXRemote; class TJXRemoteFWHost; }


namespace jx::app {

class TJXFWInstrument;
class TJXMainForm;
class TJXStartup;

struct TJXProgramIdentity {
    QString ModelName = QStringLiteral("JX6105a");
    QString ApplicationTitle = QStringLiteral("JX 6105a");
    QString ModelPathSuffix = QStringLiteral("6105a\\");
    int DefaultModel = 6107;
};

// Name of the system-wide single-instance lock.
inline constexpr char SingleInstanceName[] = "JX61xx";

// First start: the configuration file is made from the delivered default
// settings (or the factory settings) beside the program. True when the
// configuration file exists afterwards.
bool InstallConfigurationFile(const QString& ACfgFileName, const QString& ADefaultFileName,
                              const QString& AFactoryFileName);

class TJXProgram {
public:
    TJXProgram();
    ~TJXProgram();

    // Steps 2 .. 5 of the start; false when another copy holds the lock
    // (the message was shown, nothing created).
    bool Start(const QStringList& Args);
    // Runs until the main window closes; the exit code.
    int Run();
    // Ends in reverse order of creation; the high voltage is switched off
    // before the device is released.
    void Shutdown();

    IJXInstrument* Instrument() const;
    // What the start found, one line each: model, simulation, the remote-control
    // port (or why it is not open) and the folders of configuration, logs and
    // test documents. Also written to the program log.
    const QStringList& StartReport() const { return FStartReport; }
    // Empty while the remote-control port is open (or switched off on purpose);
    // otherwise the reason, with the port number.
    const QString& RemotePortProblem() const { return FRemotePortProblem; }
    jx::instrument::TFWGlobal* FWGlobal() const { return FFWGlobal.get(); }
    jx::remote::TJXRemote* Remote() const { return FRemote.get(); }
    jx::document::TQVXML* Document() const { return FDoc.get(); }
    TJXMainForm* MainForm() const { return FMainForm; }
    // The simulation settings window, created hidden at the start.
    class TJXSimulation* SimulationWindow() const { return FSimulationWindow; }
    // The About box (a second start-up form, hidden, its timer off); made on first use.
    TJXStartup* AboutBox();
    const TJXProgramIdentity& Identity() const { return FIdentity; }

    // Test folders: program file (its folder holds the delivered files),
    // application-data root and documents folder; empty for the real ones.
    QString ProgramFile, AppDataRoot, DocumentsFolder;
    bool StartTimers = true;
    // Offer to end other running copies of this user before the lock is taken.
    bool OfferToEndOthers = true;
    TJXFWInstrument* Adapter() const { return FInstrument.get(); }

private:
    void MakeStartReport();

    TJXProgramIdentity FIdentity;
    QStringList FStartReport;
    QString FRemotePortProblem;
    std::unique_ptr<class TLockHolder> FLock;
    std::unique_ptr<jx::instrument::TFWGlobal> FFWGlobal;
    std::unique_ptr<jx::document::TQVXML> FDoc;
    jx::document::TQVXML* FDocPtr = nullptr; // the open document, for the remote commands
    std::unique_ptr<TJXFWInstrument> FInstrument;
    std::unique_ptr<class TJXSimGpib> FSimGpib; // the GPIB stand-in of a simulated run
    std::unique_ptr<jx::remote::TJXRemoteFWHost> FRemoteHost;
    std::unique_ptr<jx::remote::TJXRemote> FRemote;
    TJXMainForm* FMainForm = nullptr;
    class TJXSimulation* FSimulationWindow = nullptr;
    TJXStartup* FAbout = nullptr;
    QPointer<QWidget> FDebugWindow;   // the "/DBG" trace window, when asked for (closing deletes it)
    QPointer<QWidget> FExtCalcWindow; // the extended-calculation tool window (hidden until a sweep shows it)
    // The file manager's host and the interim writer of the document file.
    std::unique_ptr<class TJXFileManagerHost> FFileManagerHost;
};

} // namespace jx::app
