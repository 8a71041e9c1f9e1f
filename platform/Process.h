#pragma once
// Process services: single-instance lock, other instances of this program
// for the same user, ending a process, starting a program with an argument
// list (never through a shell), opening a document or URL with the desktop.
#include "platform/Paths.h"

#include <QList>
#include <QString>
#include <QStringList>

class QUrl;

namespace jx::platform {

// A lock held by at most one process of the user at a time: an flock on a
// file in the user's runtime folder. The kernel releases it when the holder
// dies, however it dies and in whatever PID namespace it runs; no process id
// is judged.
class TSingleInstanceLock {
public:
    // Name: the program name by default; only ASCII letters, digits, "-" and
    // "_" are kept in the file name.
    explicit TSingleInstanceLock(const QString& Name = {});
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // True when this object holds the lock now (also when it held it before).
    bool TryLock();
    void Unlock();
    bool IsLocked() const;
    // Process id the holder wrote (as its own namespace sees it) after a
    // failed TryLock; 0 when unknown. Information only.
    qint64 OwnerPid() const;
    QString LockFileName() const { return FFileName; }

private:
    QString FFileName;
    int FFd = -1;
    qint64 FOwnerPid = 0;
};

struct TProcessInfo {
    qint64 Pid = 0;
    QString ExeName; // file name of the executable
    QString ExePath; // full path when readable
};

// Processes of the current user whose executable file name equals ExeName
// (case-insensitive). Zombies are left out.
QList<TProcessInfo> FindProcessesByName(const QString& ExeName);
// The other running instances of this program (same executable name, same
// user, same session), without this process.
QList<TProcessInfo> FindOtherInstances();
// File name of this process's executable.
QString CurrentExeName();

// Ends a process of the current user: SIGTERM, then SIGKILL when it is
// still there after GraceMs. True when it is gone. Refuses this process
// and pids below 2.
bool TerminateProcess(qint64 Pid, int GraceMs = 3000);
// True while the process exists and is not a zombie.
bool ProcessExists(qint64 Pid);

// Starts Program with Args (no shell: texts are passed as they are). With
// Wait the call returns when the program ended (TimeoutMs < 0: no limit;
// on a time-out the program is killed and false is returned) and
// ExitCode receives its exit code. False when it could not be started.
bool StartProgram(const QString& Program, const QStringList& Args, bool Wait, int* ExitCode = nullptr,
                  int TimeoutMs = -1, QString* Error = nullptr);

// Opens a file (path) or URL with the desktop's default application.
bool OpenDocument(const QString& PathOrUrl);

// The desktop's way of opening a URL, installed by the widgets side of the
// program (platform/ui); while none is installed nothing can be opened.
using TUrlOpener = bool (*)(const QUrl& Url);
// Installs the opener (nullptr: none); returns the previous one.
TUrlOpener SetUrlOpener(TUrlOpener Opener);
// Opens Url with the installed opener; false without one.
bool OpenUrlWithDesktop(const QUrl& Url);

// A PDF reader that can be told the page to open at: its program name and its
// arguments, "%1" standing for the file and "%2" for the page (1-based).
struct TPdfReader {
    QString Program;
    QStringList Args;
};
// The readers tried, in this order.
QList<TPdfReader> KnownPdfReaders();
// Opens a PDF document at Page with the first reader of Readers found on the
// PATH; when none is there, or none starts, with the desktop's default
// application (which opens it at its start). False when the file is missing
// or nothing could open it.
bool OpenPdfAtPage(const QString& FileName, int Page, const QList<TPdfReader>& Readers = KnownPdfReaders());

} // namespace jx::platform
