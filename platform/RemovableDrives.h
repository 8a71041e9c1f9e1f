#pragma once
// Removable volumes (USB sticks, card readers): a "drive" is the mount path
// of such a volume. TDriveWatcher polls the mounted volumes and reports the
// drive that came or went.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace jx::platform {

struct TMountInfo {
    QString MountPoint;
    QString Device; // block device, e.g. "/dev/sdb1"
    QString FsType;
    bool Removable = false;
};

// True when the block device is removable: its disk has
// <sys>/block/<disk>/removable = 1, or it hangs below a USB controller in
// sysfs. SysRoot is for tests.
bool IsRemovableDevice(const QString& Device, const QString& SysRoot = QStringLiteral("/sys"));

// The mounted volumes, from QStorageInfo, with Removable filled in.
QList<TMountInfo> SystemMounts();

// Source of the mount list: the system's by default, a fake one in tests.
using TMountSource = std::function<QList<TMountInfo>()>;

// Mount points of the removable volumes, sorted.
QStringList RemovableDrives(const TMountSource& Source = SystemMounts);

class TDriveWatcher : public QObject {
    Q_OBJECT
public:
    explicit TDriveWatcher(TMountSource Source = SystemMounts, int IntervalMs = 1000, QObject* Parent = nullptr);

    // Takes the current list as known (without signals) and starts polling.
    void Start();
    void Stop();
    bool IsActive() const { return FTimer.isActive(); }
    // One poll: signals for every drive that came or went since the last one.
    void Poll();
    // Removable drives known after the last poll, sorted.
    QStringList Drives() const;

signals:
    void DriveArrived(const QString& Path);
    void DriveRemoved(const QString& Path);

private:
    TMountSource FSource;
    QTimer FTimer;
    QSet<QString> FKnown;
};

} // namespace jx::platform
