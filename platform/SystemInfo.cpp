#include "platform/SystemInfo.h"

#include <QFile>

namespace jx::platform {

int64_t FreePhysicalMemory(const QString& MemInfoFile)
{
    QFile f(MemInfoFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int64_t freeKb = -1;
    // Files under /proc report size 0: read a bounded block, then parse it.
    const QByteArray text = f.read(64 * 1024);
    for (const QByteArray& line : text.split('\n')) {
        const bool avail = line.startsWith("MemAvailable:");
        if (!avail && !line.startsWith("MemFree:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const qint64 kb = parts[1].toLongLong(&ok);
        if (!ok || kb < 0)
            continue;
        if (avail)
            return int64_t(kb) * 1024;
        freeKb = kb;
    }
    return freeKb < 0 ? -1 : freeKb * 1024;
}

} // namespace jx::platform
