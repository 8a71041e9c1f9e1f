/*
 * Replaces files whole and manages temporary files that stay locked while they are being written.
 * WriteFileAtomic does its work in one call: it fills a hidden temporary beside the target, then
 * renames it over the target. The other functions share a protocol built on flock:
 * CreateLockedTemporary makes and locks a file, and RemoveStaleTemporaries deletes those whose
 * lock it can get at once, using IsTemporaryOf to pick candidates. The hidden names of
 * WriteFileAtomic do not end in ".tmp", so that cleanup never touches them.
 */
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx::platform {

namespace {

QString ErrnoText(const QString& What, const QString& Path, int Err)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a path is not taken
    // for a place marker.
    return QStringLiteral("%1 \"%2\": %3").arg(What, Path, QString::fromLocal8Bit(std::strerror(Err)));
}

void SetError(QString* ErrorText, const QString& Text)
{
    if (ErrorText)
        *ErrorText = Text;
}

} // namespace

bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* ErrorText)
{
    if (FileName.isEmpty()) {
        SetError(ErrorText, QStringLiteral("No file name"));
        return false;
    }
    QFileInfo fi(FileName);
    // Replace the file a symbolic link points to, not the link.
    if (fi.isSymLink()) {
        // A link whose target does not exist still yields a path here, so the file is then created
        // where the link points.
        const QString target = fi.symLinkTarget();
        if (!target.isEmpty())
            fi = QFileInfo(target);
    }
    if (fi.isDir()) {
        SetError(ErrorText, QStringLiteral("\"%1\" is a folder").arg(fi.filePath()));
        return false;
    }
    const QString dir = fi.absolutePath();
    const QString target = fi.absoluteFilePath();
    // The temporary must lie in the target's own folder, because rename() cannot move a file to
    // another file system.
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".tmp-XXXXXX"));

    // mkostemp writes the chosen name back into tmpl, which is what the later unlink and rename
    // calls use.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(ErrorText, ErrnoText(QStringLiteral("Cannot create a temporary file in"), dir, errno));
        return false;
    }
    const QString tmpName = QFile::decodeName(tmpl);
    // For failures while fd is still open. The error number comes in as an argument because close
    // and unlink may overwrite errno before the text is built.
    auto fail = [&](const QString& what, int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        SetError(ErrorText, ErrnoText(what, tmpName, err));
        return false;
    };

    // Permissions: those of the old file, else what a plain create would give.
    struct stat st {};
    // mkostemp creates the file readable and writable by its owner only, so the mode has to be set
    // explicitly.
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("Cannot set permissions of"), errno);

    const char* p = Data.constData();
    qsizetype left = Data.size();
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. Empty
    // Data skips the loop and leaves an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Cannot write"), errno);
        }
        p += n;
        left -= n;
    }
    // The content has to reach the disk before the rename; otherwise a crash could leave the
    // target's name on a file with missing data.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot flush"), errno);
    // From here on the descriptor is given up even when close fails, so the cleanup is written out
    // instead of calling fail, which would close it again.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        SetError(ErrorText, ErrnoText(QStringLiteral("Cannot close"), tmpName, err));
        return false;
    }
    if (::rename(tmpl.constData(), QFile::encodeName(target).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        SetError(ErrorText, ErrnoText(QStringLiteral("Cannot replace"), target, err));
        return false;
    }
    // Flush the folder so the new entry survives a power cut.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The replacement has already taken place, so a folder that cannot be opened or flushed does
    // not turn the result into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int CreateLockedTemporary(const QString& FileName, QString& Name, QString* ErrorText)
{
    static const QString Suffix = QStringLiteral(".tmp");
    // Makes at most nine tries (attempt 0 to 8); only a lost name leads to another round, the
    // other errors return at once.
    for (int attempt = 0;; ++attempt) {
        QByteArray tmpl = QFile::encodeName(QStringLiteral("%1.%2-XXXXXX%3").arg(FileName).arg(::getpid()).arg(Suffix));
        // O_CLOEXEC also matters for the lock: a program started by this process would otherwise
        // inherit the descriptor and keep the file locked.
        const int fd = ::mkostemps(tmpl.data(), int(Suffix.size()), O_CLOEXEC);
        if (fd < 0) {
            SetError(ErrorText, ErrnoText(QStringLiteral("Cannot create a temporary file for"), FileName, errno));
            return -1;
        }
        if (!LockTemporary(fd)) {
            const int err = errno;
            ::close(fd);
            ::unlink(tmpl.constData());
            SetError(ErrorText, ErrnoText(QStringLiteral("Cannot lock"), QFile::decodeName(tmpl), err));
            return -1;
        }
        // A cleaner may have taken the new file for a leftover between its
        // creation and the lock: then the name is gone and another is made.
        struct stat mine {}, named {};
        // Device and inode together identify a file, so equality proves that the name still leads
        // to the locked file and not to a newer one of the same name.
        if (::fstat(fd, &mine) == 0 && ::stat(tmpl.constData(), &named) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev) {
            Name = QFile::decodeName(tmpl);
            return fd;
        }
        ::close(fd);
        // The lost file is closed but not unlinked, since its name is gone or belongs to someone
        // else by now.
        if (attempt >= 8) {
            SetError(ErrorText, QStringLiteral("Cannot keep a temporary file for \"%1\"").arg(FileName));
            return -1;
        }
    }
}

bool LockTemporary(int Fd)
{
    // A signal can interrupt the wait, which is then simply resumed; on other errors errno is left
    // for the caller's message.
    while (::flock(Fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool IsTemporaryOf(const QString& FileName, const QString& Name)
{
    // Only the last path parts are compared, so the caller has to make sure that both names mean
    // the same folder.
    const QString base = QFileInfo(FileName).fileName();
    const QString name = QFileInfo(Name).fileName();
    if (base.isEmpty() || !name.startsWith(base + u'.'))
        return false;
    // The rest: digits, optionally "-" and six letters or digits, then ".tmp".
    const QStringView Tail = QStringView(name).mid(base.size() + 1);
    auto Ascii = [](QChar C, bool ALetters) {
        return (C >= u'0' && C <= u'9') || (ALetters && ((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z')));
    };
    qsizetype I = 0;
    while (I < Tail.size() && Ascii(Tail[I], false))
        ++I;
    if (I == 0)
        return false;
    if (I < Tail.size() && Tail[I] == u'-') {
        if (Tail.size() < I + 7)
            return false;
        for (qsizetype K = I + 1; K < I + 7; ++K)
            if (!Ascii(Tail[K], true))
                return false;
        I += 7;
    }
    return Tail.mid(I) == QLatin1String(".tmp");
}

int RemoveStaleTemporaries(const QStringList& FileNames)
{
    int removed = 0;
    for (const QString& file : FileNames) {
        const QFileInfo fi(file);
        if (fi.fileName().isEmpty())
            continue;
        const QDir dir = fi.absoluteDir();
        // The pattern is only a first filter: it also lets through "a.txt.bak.tmp", which
        // IsTemporaryOf rejects for lack of digits.
        const QStringList names =
            EntryList(dir, {fi.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            if (!IsTemporaryOf(file, name))
                continue;
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from hanging on a
            // pipe that bears such a name.
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            // The unlink happens while the lock is held here, so a writer that was waiting for the
            // lock finds its name gone and CreateLockedTemporary tries again.
            struct stat st {};
            // A writer holding the lock is still at work; a name that is no
            // regular file is not ours.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::unlink(path.constData()) == 0)
                ++removed;
            ::close(fd);
        }
    }
    return removed;
}

} // namespace jx::platform
