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

bool WildcardMatch(QStringView Pattern, QStringView Name, Qt::CaseSensitivity ACase)
{
    auto Same = [ACase](QChar A, QChar B) {
        return A == B || (ACase == Qt::CaseInsensitive && A.toCaseFolded() == B.toCaseFolded());
    };
    // Greedy, going back to the last "*" on a mismatch: each "*" only ever
    // moves forward, so no pattern takes more than length x length steps.
    qsizetype P = 0, N = 0, Star = -1, Resume = 0;
    while (N < Name.size()) {
        if (P < Pattern.size() && Pattern[P] == u'*') {
            Star = P++;
            Resume = N;
        } else if (P < Pattern.size() && (Pattern[P] == u'?' || Same(Pattern[P], Name[N]))) {
            ++P;
            ++N;
        } else if (Star >= 0) {
            P = Star + 1;
            N = ++Resume;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == u'*')
        ++P;
    return P == Pattern.size();
}

QStringList EntryList(const QDir& Dir, const QStringList& Patterns, QDir::Filters Filters, QDir::SortFlags Sort)
{
    const Qt::CaseSensitivity Case = Filters.testFlag(QDir::CaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QStringList Names = Dir.entryList(Filters, Sort);
    if (Patterns.isEmpty())
        return Names;
    Names.removeIf([&](const QString& Name) {
        for (const QString& P : Patterns)
            if (WildcardMatch(P, Name, Case))
                return false;
        return true;
    });
    return Names;
}

} // namespace jx::platform
