#pragma once
// The program entry of JX6105a: identity, single instance, installation of
// the delivered files, creation of the data modules and windows in their
// fixed order, message loop, and the orderly end (high voltage off first).
#include "app/JXInstrument.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace jx::app {

class TJXMainForm;
class TJXStartup;
class TJXRecordOption;

struct TJXProgramIdentity {
    QString ModelName = QStringLiteral("JX6105a");
    QString ApplicationTitle = QStringLiteral("JX 6105a");
    QString ModelPathSuffix = QStringLiteral("6105a\\");
    int DefaultModel = 6107;
};

// Name of the system-wide single-instance lock.
inline constexpr char SingleInstanceName[] = "JX61xx";

// Command line: "/SIM" simulation, "/MODEL=nnnn" the instrument model.
struct TJXCommandLine {
    bool Simulation = false;
    int Model = 6107;
    static TJXCommandLine Parse(const QStringList& Args, int ADefaultModel);
};

// Copies the delivered configuration (factory and default settings, style
// sheet, logo, filter matrices) from the program folder into ATarget when
// missing there, and creates the configuration file from the default (or
// factory) settings on the first start. Returns the configuration file name.
QString InstallDeliveredFiles(const QString& AProgramFolder, const QString& ATarget, const QString& ABaseName);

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

    IJXInstrument* Instrument() const { return FInstrument.get(); }
    TJXMainForm* MainForm() const { return FMainForm; }
    TJXStartup* AboutBox() const { return FAbout; }
    const TJXProgramIdentity& Identity() const { return FIdentity; }

    // Where the remote-control server is started once the instrument is up.
    static std::function<void(IJXInstrument&)> OnStartRemote;

private:
    TJXProgramIdentity FIdentity;
    std::unique_ptr<class TLockHolder> FLock;
    std::unique_ptr<IJXInstrument> FInstrument;
    TJXMainForm* FMainForm = nullptr;
    TJXRecordOption* FRecordOption = nullptr;
    TJXStartup* FAbout = nullptr;
};

} // namespace jx::app
