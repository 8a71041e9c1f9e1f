#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace jx::platform {

QString ToLocalPath(const QString& StoredPath)
{
    QString p = StoredPath;
    p.replace(u'\\', u'/');
    const bool unc = p.startsWith(QLatin1String("//"));
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    if (unc)
        p.prepend(u'/');
    return p;
}

QString ToWindowsPath(const QString& Path)
{
    QString p = Path;
    p.replace(u'/', u'\\');
    return p;
}

QString IncludeTrailingPathDelimiter(const QString& Path)
{
    if (Path.isEmpty() || Path.endsWith(u'/'))
        return Path;
    return Path + u'/';
}

QString GetExeFolder()
{
    if (QCoreApplication::instance())
        return IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return IncludeTrailingPathDelimiter(QFileInfo(exe).absolutePath());
}

QString GetAppDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/") + QCoreApplication::applicationName();
    QDir().mkpath(dir);
    return IncludeTrailingPathDelimiter(dir);
}

bool CheckWriteAccess(const QString& Path)
{
    return !Path.isEmpty() && ::access(QFile::encodeName(Path).constData(), W_OK) == 0;
}

} // namespace jx::platform
