#include "instrument/FWUnitGlobals.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace jx::instrument {

TFWUnitGlobals& FWUnit()
{
    static TFWUnitGlobals Globals;
    return Globals;
}

QString LocalPath(const QString& AStored)
{
    return jx::platform::ToLocalPath(AStored);
}

namespace {
QString WithExt(const QString& AFile, const QString& AExt)
{
    const QFileInfo Fi(AFile);
    return Fi.path() + u'/' + Fi.completeBaseName() + AExt;
}
} // namespace

void InitFWUnit(const QString& AProgramFile, const QString& AAppDataRoot, int AProgramWritable,
                const QString& AAppTitle)
{
    TFWUnitGlobals& U = FWUnit();
    U.ProgramFile = QDir::cleanPath(LocalPath(AProgramFile));
    const QFileInfo Fi(U.ProgramFile);
    U.CFGFileName = WithExt(U.ProgramFile, QStringLiteral(".cfg"));
    U.CFGFolder = jx::platform::IncludeTrailingPathDelimiter(Fi.path());
    const bool Writable =
        AProgramWritable < 0 ? jx::platform::CheckWriteAccess(U.ProgramFile) : AProgramWritable != 0;
    if (Writable) {
        U.AppDataFolder = U.CFGFolder;
        U.UseAppDataFolder = false;
    } else {
        QString Root = AAppDataRoot.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           : AAppDataRoot;
        const QString Title = AAppTitle.isEmpty() ? Fi.completeBaseName() : AAppTitle;
        U.AppDataFolder = jx::platform::IncludeTrailingPathDelimiter(
            jx::platform::IncludeTrailingPathDelimiter(Root) + QStringLiteral("Kestrow Test AG/") + Title +
            QStringLiteral(".LAN"));
        U.CFGFileName = U.AppDataFolder + QFileInfo(U.CFGFileName).fileName();
        U.UseAppDataFolder = true;
    }
    jx::foundation::DbgLog(3, nullptr, QStringLiteral("AppDataFolder :%s"), {U.AppDataFolder});
    QDir().mkpath(U.AppDataFolder);
    U.ORIFileName = WithExt(U.ProgramFile, QStringLiteral(".ori"));
    U.DefaultCFGFileName = WithExt(U.ProgramFile, QStringLiteral(".default"));
    U.BackupCFGFileName = WithExt(U.CFGFileName, QStringLiteral(".~cfg"));
    U.InputListFileName = U.CFGFolder + QStringLiteral("InputList.lst");

    U.StartupLog = std::make_unique<jx::foundation::TLogFile>(U.AppDataFolder + QStringLiteral("Startup.log"), true);
    U.StartupLog->SetWithDate(false);
    U.StartupLog->SetWithMemory(false);
    U.ProgramLog =
        std::make_unique<jx::foundation::TLogFile>(U.AppDataFolder + Fi.completeBaseName() + QStringLiteral(".log"), false);
    U.ProgramLog->SetWithDate(true);
    U.ProgramLog->SetWithMemory(false);
    U.ProgramLog->WriteLog(QStringLiteral("Application Started :") + jx::platform::DateTimeToStr(jx::platform::Now()));
}

void FinalizeFWUnit()
{
    TFWUnitGlobals& U = FWUnit();
    U.StartupLog.reset();
    U.ProgramLog.reset();
    U = TFWUnitGlobals();
}

} // namespace jx::instrument
