#pragma once
// Folder and path helpers: stored paths may hold backslashes (files written
// by earlier versions); they are converted where they are used.
#include <QDir>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace jx::platform {

// Backslashes become "/"; a doubled separator is kept only as a leading
// "//" (network path). Everything else is left as it is.
QString ToLocalPath(const QString& StoredPath);
// "/" becomes "\" (for files that must keep the stored form).
QString ToWindowsPath(const QString& Path);
// Path with exactly one trailing "/" (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString& Path);

// Folder of the running program, with a trailing "/".
QString GetExeFolder();
// Per-user folder for the program's data (created when missing), with a
// trailing "/": the application-data location of the application's name.
QString GetAppDataFolder();
// True when the current user may write into Path (file or folder).
bool CheckWriteAccess(const QString& Path);

// True when Name matches the wildcard Pattern: "*" stands for any run of
// characters, "?" for one, every other character for itself (a "[" too);
// letters match either case unless ACase is Qt::CaseSensitive.
bool WildcardMatch(QStringView Pattern, QStringView Name, Qt::CaseSensitivity ACase = Qt::CaseInsensitive);
// QDir::entryList with name filters, each matched as WildcardMatch matches
// it (case-sensitive with QDir::CaseSensitive among the filters).
QStringList EntryList(const QDir& Dir, const QStringList& Patterns, QDir::Filters Filters,
                      QDir::SortFlags Sort = QDir::NoSort);

} // namespace jx::platform
