#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx::platform {

namespace {

QString ErrnoText(const QString& What, const QString& Path, int Err)
{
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
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".tmp-XXXXXX"));

    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(ErrorText, ErrnoText(QStringLiteral("Cannot create a temporary file in"), dir, errno));
        return false;
    }
    const QString tmpName = QFile::decodeName(tmpl);
    auto fail = [&](const QString& what, int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        SetError(ErrorText, ErrnoText(what, tmpName, err));
        return false;
    };

    // Permissions: those of the old file, else what a plain create would give.
    struct stat st {};
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("Cannot set permissions of"), errno);

    const char* p = Data.constData();
    qsizetype left = Data.size();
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
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot flush"), errno);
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
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace jx::platform
