#include "platform/RemovableDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace jx::platform {

namespace {

QByteArray ReadSmall(const QString& File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.read(64).trimmed() : QByteArray();
}

} // namespace

bool IsRemovableDevice(const QString& Device, const QString& SysRoot)
{
    if (!Device.startsWith(QLatin1String("/dev/")))
        return false;
    // /dev/disk/by-... names are links to the real node.
    QString node = Device;
    const QFileInfo fi(Device);
    if (fi.isSymLink())
        node = fi.canonicalFilePath();
    const QString name = QFileInfo(node).fileName();
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".."))
        return false;
    QString entry = SysRoot + QStringLiteral("/class/block/") + name;
    QString real = QFileInfo(entry).canonicalFilePath();
    if (real.isEmpty())
        return false;
    // A partition's disk is the folder above it.
    QString disk = real;
    if (QFileInfo::exists(real + QStringLiteral("/partition")))
        disk = QFileInfo(real).absolutePath();
    if (ReadSmall(disk + QStringLiteral("/removable")) == "1")
        return true;
    if (ReadSmall(SysRoot + QStringLiteral("/block/") + QFileInfo(disk).fileName() + QStringLiteral("/removable")) == "1")
        return true;
    return real.contains(QLatin1String("/usb"));
}

QList<TMountInfo> SystemMounts()
{
    QList<TMountInfo> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady())
            continue;
        TMountInfo m;
        m.MountPoint = s.rootPath();
        m.Device = QString::fromLocal8Bit(s.device());
        m.FsType = QString::fromLatin1(s.fileSystemType());
        m.Removable = IsRemovableDevice(m.Device);
        out.append(m);
    }
    return out;
}

QStringList RemovableDrives(const TMountSource& Source)
{
    QStringList out;
    if (!Source)
        return out;
    for (const TMountInfo& m : Source())
        if (m.Removable && !m.MountPoint.isEmpty() && !out.contains(m.MountPoint))
            out.append(m.MountPoint);
    std::sort(out.begin(), out.end());
    return out;
}

TDriveWatcher::TDriveWatcher(TMountSource Source, int IntervalMs, QObject* Parent)
    : QObject(Parent), FSource(std::move(Source))
{
    FTimer.setInterval(std::max(IntervalMs, 50));
    connect(&FTimer, &QTimer::timeout, this, &TDriveWatcher::Poll);
}

void TDriveWatcher::Start()
{
    const QStringList now = RemovableDrives(FSource);
    FKnown = QSet<QString>(now.begin(), now.end());
    FTimer.start();
}

void TDriveWatcher::Stop() { FTimer.stop(); }

void TDriveWatcher::Poll()
{
    const QStringList now = RemovableDrives(FSource);
    const QSet<QString> current(now.begin(), now.end());
    QStringList gone, came;
    for (const QString& d : FKnown)
        if (!current.contains(d))
            gone << d;
    for (const QString& d : now)
        if (!FKnown.contains(d))
            came << d;
    std::sort(gone.begin(), gone.end());
    FKnown = current;
    // Removals first, so a stick swapped between two polls reads as out, in.
    for (const QString& d : gone)
        emit DriveRemoved(d);
    for (const QString& d : came)
        emit DriveArrived(d);
}

QStringList TDriveWatcher::Drives() const
{
    QStringList out(FKnown.begin(), FKnown.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace jx::platform
