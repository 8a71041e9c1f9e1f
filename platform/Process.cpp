#include "platform/Process.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace jx::platform {

namespace {

// The user's runtime folder: the session's XDG_RUNTIME_DIR when it is the
// user's own (Qt insists on mode 0700 for its runtime location, the lock
// file itself is private anyway), else Qt's runtime location, which makes a
// private folder when the session names none.
QString LockFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(xdg).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            CheckWriteAccess(xdg))
            return xdg;
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString SafeName(const QString& Name)
{
    QString out;
    for (QChar c : Name)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_')
            out += c;
    if (out.isEmpty())
        out.prepend(QStringLiteral("app"));
    return out;
}

} // namespace

TSingleInstanceLock::TSingleInstanceLock(const QString& Name)
{
    QString n = Name;
    if (n.isEmpty())
        n = QCoreApplication::instance() ? QCoreApplication::applicationName() : CurrentExeName();
    FFileName = LockFolder() + u'/' + SafeName(n) + QStringLiteral(".lock");
}

TSingleInstanceLock::~TSingleInstanceLock() { Unlock(); }

bool TSingleInstanceLock::TryLock()
{
    if (FFd >= 0)
        return true;
    FOwnerPid = 0;
    const QByteArray path = QFile::encodeName(FFileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held: the holder wrote its process id for information.
        char buf[32] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        if (n > 0)
            FOwnerPid = QByteArray(buf, int(n)).trimmed().toLongLong();
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
        // the id is information only; the lock holds without it
    }
    FFd = fd;
    return true;
}

void TSingleInstanceLock::Unlock()
{
    if (FFd < 0)
        return;
    // The file stays: removing it would let a waiting process lock a name
    // that a third one then creates anew.
    if (::ftruncate(FFd, 0) != 0) {
        // nothing to do: the lock goes with the descriptor
    }
    ::close(FFd);
    FFd = -1;
}

bool TSingleInstanceLock::IsLocked() const { return FFd >= 0; }

qint64 TSingleInstanceLock::OwnerPid() const { return FOwnerPid; }

// ---------------------------------------------------------------- processes

namespace {

bool IsZombie(qint64 Pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = f.read(1024);
    const int close = int(s.lastIndexOf(')'));
    return close > 0 && close + 2 < s.size() && (s[close + 2] == 'Z' || s[close + 2] == 'X');
}

QString ExeOf(qint64 Pid, QString* FullPath)
{
    const QString link = QFileInfo(QStringLiteral("/proc/%1/exe").arg(Pid)).symLinkTarget();
    QString path = link;
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    if (!path.isEmpty()) {
        if (FullPath)
            *FullPath = path;
        return QFileInfo(path).fileName();
    }
    // Not readable: the first word of the command line.
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray cmd = f.read(4096);
        const QByteArray arg0 = cmd.left(cmd.indexOf('\0'));
        if (!arg0.isEmpty())
            return QFileInfo(QFile::decodeName(arg0)).fileName();
    }
    return {};
}

} // namespace

QString CurrentExeName() { return ExeOf(::getpid(), nullptr); }

bool ProcessExists(qint64 Pid)
{
    if (Pid <= 0)
        return false;
    if (::kill(pid_t(Pid), 0) != 0 && errno != EPERM)
        return false;
    return !IsZombie(Pid);
}

QList<TProcessInfo> FindProcessesByName(const QString& ExeName)
{
    QList<TProcessInfo> out;
    if (ExeName.isEmpty())
        return out;
    const uid_t me = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + e).constData(), &st) != 0 || st.st_uid != me)
            continue;
        TProcessInfo info;
        info.Pid = pid;
        info.ExeName = ExeOf(pid, &info.ExePath);
        if (info.ExeName.compare(ExeName, Qt::CaseInsensitive) != 0 || IsZombie(pid))
            continue;
        out.append(info);
    }
    return out;
}

namespace {
// The session of a process: the login session when the kernel keeps one
// (an unset id reads 4294967295), otherwise its process session. Empty
// when the process cannot be read.
QString SessionOf(qint64 Pid)
{
    QFile F(QStringLiteral("/proc/%1/sessionid").arg(Pid));
    if (F.open(QIODevice::ReadOnly)) {
        bool Ok = false;
        const qulonglong Id = F.readAll().trimmed().toULongLong(&Ok);
        if (Ok && Id != 4294967295ULL)
            return QStringLiteral("login:%1").arg(Id);
    }
    const pid_t Sid = ::getsid(pid_t(Pid));
    return Sid < 0 ? QString() : QStringLiteral("sid:%1").arg(Sid);
}
} // namespace

QList<TProcessInfo> FindOtherInstances()
{
    QList<TProcessInfo> out = FindProcessesByName(CurrentExeName());
    const qint64 self = ::getpid();
    // Only this user's copies in this session: on a shared machine another
    // session's program is none of ours to end.
    const QString own = SessionOf(self);
    out.removeIf([&](const TProcessInfo& p) { return p.Pid == self || own.isEmpty() || SessionOf(p.Pid) != own; });
    return out;
}

bool TerminateProcess(qint64 Pid, int GraceMs)
{
    if (Pid < 2 || Pid == ::getpid())
        return false;
    if (!ProcessExists(Pid))
        return true;
    // Only processes of this user, also when running with more rights.
    struct stat st {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(Pid)).constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    if (::kill(pid_t(Pid), SIGTERM) != 0)
        return false;
    const uint64_t start = GetTickCount64();
    while (ProcessExists(Pid)) {
        if (GetTickCount64() - start >= uint64_t(std::max(GraceMs, 0))) {
            ::kill(pid_t(Pid), SIGKILL);
            break;
        }
        QThread::msleep(10);
    }
    // SIGKILL cannot be refused; give the kernel a moment to finish it.
    for (int i = 0; i < 500 && ProcessExists(Pid); ++i)
        QThread::msleep(10);
    return !ProcessExists(Pid);
}

bool StartProgram(const QString& Program, const QStringList& Args, bool Wait, int* ExitCode, int TimeoutMs,
                  QString* Error)
{
    if (ExitCode)
        *ExitCode = -1;
    if (Program.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("No program given");
        return false;
    }
    if (!Wait) {
        qint64 pid = 0;
        if (!QProcess::startDetached(Program, Args, QString(), &pid)) {
            if (Error)
                *Error = QStringLiteral("Cannot start \"%1\"").arg(Program);
            return false;
        }
        return true;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(Program, Args);
    if (!p.waitForStarted(30000)) {
        if (Error)
            *Error = QStringLiteral("Cannot start \"%1\": %2").arg(Program, p.errorString());
        return false;
    }
    if (!p.waitForFinished(TimeoutMs < 0 ? -1 : TimeoutMs)) {
        if (Error)
            *Error = QStringLiteral("\"%1\" did not end in time").arg(Program);
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    if (ExitCode)
        *ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return true;
}

namespace {

std::atomic<TUrlOpener> UrlOpener{nullptr};

} // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener) { return UrlOpener.exchange(Opener); }

bool OpenUrlWithDesktop(const QUrl& Url)
{
    const TUrlOpener Opener = UrlOpener.load();
    return Opener && Opener(Url);
}

bool OpenDocument(const QString& PathOrUrl)
{
    if (PathOrUrl.isEmpty())
        return false;
    const QString local = ToLocalPath(PathOrUrl);
    if (QFileInfo::exists(local))
        return OpenUrlWithDesktop(QUrl::fromLocalFile(QFileInfo(local).absoluteFilePath()));
    const QUrl url(PathOrUrl);
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme().size() == 1) // "C:" is no scheme
        return false;
    return OpenUrlWithDesktop(url);
}

QList<TPdfReader> KnownPdfReaders()
{
    return {
        {QStringLiteral("evince"), {QStringLiteral("--page-index=%2"), QStringLiteral("%1")}},
        {QStringLiteral("atril"), {QStringLiteral("--page-index=%2"), QStringLiteral("%1")}},
        {QStringLiteral("okular"), {QStringLiteral("-p"), QStringLiteral("%2"), QStringLiteral("%1")}},
        {QStringLiteral("zathura"), {QStringLiteral("-P"), QStringLiteral("%2"), QStringLiteral("%1")}},
        {QStringLiteral("qpdfview"), {QStringLiteral("%1#%2")}},
        {QStringLiteral("mupdf"), {QStringLiteral("%1"), QStringLiteral("%2")}},
        {QStringLiteral("xpdf"), {QStringLiteral("%1"), QStringLiteral("%2")}},
    };
}

bool OpenPdfAtPage(const QString& FileName, int Page, const QList<TPdfReader>& Readers)
{
    const QFileInfo Info(FileName);
    if (FileName.isEmpty() || !Info.isFile())
        return false;
    const QString File = Info.absoluteFilePath();
    const QString PageText = QString::number(std::max(1, Page));
    for (const TPdfReader& R : Readers) {
        const QString Exe = QStandardPaths::findExecutable(R.Program);
        if (Exe.isEmpty())
            continue;
        QStringList Args;
        // Each argument is filled separately, so a file name holding "%2" stays as it is.
        for (const QString& A : R.Args) {
            QString V;
            for (int i = 0; i < A.size(); ++i) {
                if (A[i] == QLatin1Char('%') && i + 1 < A.size() && (A[i + 1] == QLatin1Char('1') || A[i + 1] == QLatin1Char('2'))) {
                    V += A[i + 1] == QLatin1Char('1') ? File : PageText;
                    ++i;
                } else {
                    V += A[i];
                }
            }
            Args << V;
        }
        if (StartProgram(Exe, Args, false))
            return true;
    }
    return OpenDocument(File);
}

} // namespace jx::platform

