#include "app/JXProgram.h"

#include "app/JXMainForm.h"
#include "app/JXRecordOption.h"
#include "app/JXSimInstrument.h"
#include "app/JXStartup.h"
#include "foundation/WinTools.h"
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

std::function<void(IJXInstrument&)> TJXProgram::OnStartRemote;

class TLockHolder {
public:
    jx::platform::TSingleInstanceLock Lock{QString::fromLatin1(SingleInstanceName)};
};

TJXCommandLine TJXCommandLine::Parse(const QStringList& Args, int ADefaultModel)
{
    TJXCommandLine C;
    C.Model = ADefaultModel;
    for (const QString& A : Args) {
        const QString U = A.toUpper();
        if (U == QLatin1String("/SIM") || U == QLatin1String("-SIM"))
            C.Simulation = true;
        else if (U.startsWith(QLatin1String("/MODEL=")) || U.startsWith(QLatin1String("-MODEL="))) {
            bool Ok = false;
            const int M = U.mid(7).toInt(&Ok);
            if (Ok && M > 0 && M < 100000)
                C.Model = M;
        }
    }
    return C;
}

QString InstallDeliveredFiles(const QString& AProgramFolder, const QString& ATarget, const QString& ABaseName)
{
    const QString Src = jx::platform::IncludeTrailingPathDelimiter(AProgramFolder);
    const QString Dst = jx::platform::IncludeTrailingPathDelimiter(ATarget);
    QDir().mkpath(Dst);
    if (QDir(Src) != QDir(Dst)) {
        QStringList Names = {ABaseName + QStringLiteral(".ori"), ABaseName + QStringLiteral(".default"),
                             QStringLiteral("QVOXDoc.xsl"), QStringLiteral("company.jpg")};
        for (const QString& N : Names)
            if (QFileInfo::exists(Src + N) && !QFileInfo::exists(Dst + N))
                QFile::copy(Src + N, Dst + N);
    }
    const QString Cfg = Dst + ABaseName + QStringLiteral(".cfg");
    if (!QFileInfo::exists(Cfg)) {
        for (const QString& From : {Src + ABaseName + QStringLiteral(".default"), Src + ABaseName + QStringLiteral(".ori")}) {
            if (QFileInfo::exists(From) && QFile::copy(From, Cfg)) {
                QFile(Cfg).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
                break;
            }
        }
    }
    return Cfg;
}

TJXProgram::TJXProgram() = default;

TJXProgram::~TJXProgram()
{
    Shutdown();
}

bool TJXProgram::Start(const QStringList& Args)
{
    QCoreApplication::setApplicationName(FIdentity.ApplicationTitle);
    // Offer to end other copies of this user; give them time to go.
    if (jx::foundation::TerminateOtherInstances())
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

    const TJXCommandLine Cmd = TJXCommandLine::Parse(Args, FIdentity.DefaultModel);
    const QString ExeFolder = jx::platform::GetExeFolder();
    const QString Base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QString Target = ExeFolder;
    if (!jx::platform::CheckWriteAccess(ExeFolder))
        Target = jx::platform::GetAppDataFolder();
    const QString Cfg = InstallDeliveredFiles(ExeFolder, Target, Base.isEmpty() ? FIdentity.ModelName : Base);

    // 1. the instrument data module (simulated until the data module is part of the program)
    auto* Sim = new TJXSimInstrument(Cmd.Model, Cfg);
    FInstrument.reset(Sim);
    Sim->StartSimulation(true);
    // 2. the remote-control data module
    if (OnStartRemote)
        OnStartRemote(*FInstrument);
    // 4. the main window (it creates and shows the start-up form)
    FMainForm = new TJXMainForm(*FInstrument);
    // 7. the record-timer dialog
    FRecordOption = new TJXRecordOption(FMainForm);
    FMainForm->OnRecordTimerDialog = [this](int& S, bool& E) { return FRecordOption->Execute(S, E); };
    // 8. the hidden second start-up form serves as the About box
    FAbout = new TJXStartup(*FInstrument, FMainForm);
    FAbout->Timer1->stop();
    FAbout->hide();
    FMainForm->OnAbout = [this] { FAbout->ShowAbout(); };
    return true;
}

int TJXProgram::Run()
{
    if (!FMainForm)
        return 1;
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
        if (FInstrument) {
            FInstrument->SetHVOn(false);
            FInstrument->CloseDevice();
        }
    });
    FMainForm->setAttribute(Qt::WA_QuitOnClose, false);
    QTimer Watch;
    Watch.setInterval(200);
    bool WasShown = false;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (FMainForm->isVisible())
            WasShown = true;
        else if (WasShown && !FMainForm->isMinimized())
            qApp->quit();
    });
    Watch.start();
    return qApp->exec();
}

void TJXProgram::Shutdown()
{
    if (FInstrument) {
        FInstrument->SetHVOn(false);
        FInstrument->CloseDevice();
    }
    delete FAbout;
    FAbout = nullptr;
    delete FMainForm; // owns the record-timer dialog
    FMainForm = nullptr;
    FRecordOption = nullptr;
    FInstrument.reset();
    FLock.reset();
}

} // namespace jx::app
