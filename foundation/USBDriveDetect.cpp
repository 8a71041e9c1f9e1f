#include "foundation/USBDriveDetect.h"

namespace jx::foundation {

TUSBDriveDetect::TUSBDriveDetect(QObject* AOwner, jx::platform::TMountSource Source, int IntervalMs)
    : QObject(AOwner), FSource(Source), FWatcher(Source, IntervalMs, this)
{
    connect(&FWatcher, &jx::platform::TDriveWatcher::DriveArrived, this, &TUSBDriveDetect::DriveArrived);
    connect(&FWatcher, &jx::platform::TDriveWatcher::DriveRemoved, this, &TUSBDriveDetect::DriveRemoved);
    FWatcher.Start();
    FDrive = FindUSBDrive();
}

QString TUSBDriveDetect::FindUSBDrive()
{
    const QList<jx::platform::TMountInfo> Mounts = FSource ? FSource() : QList<jx::platform::TMountInfo>();
    if (!Mounts.isEmpty())
        FLastFixedDrive = Mounts.last().MountPoint;
    // Any removable volume counts, whatever its place in the mount list.
    const QStringList Drives = jx::platform::RemovableDrives(FSource);
    return Drives.isEmpty() ? QString() : Drives.first();
}

void TUSBDriveDetect::DriveArrived(const QString& Path)
{
    FDrive = Path;
    Arrived = true;
    if (FOnUSBArrival)
        FOnUSBArrival(this);
}

void TUSBDriveDetect::DriveRemoved(const QString& Path)
{
    if (FDrive == Path)
        FDrive = FindUSBDrive();
    if (FOnUSBRemove) {
        Arrived = false;
        FOnUSBRemove(this);
    }
}

} // namespace jx::foundation
