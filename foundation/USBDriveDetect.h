#pragma once
// USB stick detection of the file manager, on top of the platform's drive
// watcher: a "drive" is the mount path of a removable volume, wherever it is
// mounted. OnUSBArrival fires when a stick was mounted (Drive then holds
// it); OnUSBRemove when one went away. A removal changes Drive only when
// Drive was the volume that went; Drive then moves to another stick that is
// still there, or becomes empty. Main thread only.
#include "platform/RemovableDrives.h"

#include <QObject>
#include <QString>
#include <functional>

namespace jx::foundation {

class TUSBDriveDetect : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TUSBDriveDetect* Sender)>;

    explicit TUSBDriveDetect(QObject* AOwner = nullptr,
                             jx::platform::TMountSource Source = jx::platform::SystemMounts,
                             int IntervalMs = 1000);

    // The first removable drive, "" when none.
    QString FindUSBDrive();
    QString Drive() const { return FDrive; }
    // The last removable or fixed volume seen by FindUSBDrive.
    QString LastFixedDrive() const { return FLastFixedDrive; }
    // A stick has arrived since the last removal was handled.
    bool Arrived = false;

    void SetOnUSBArrival(TNotifyEvent E) { FOnUSBArrival = std::move(E); }
    void SetOnUSBRemove(TNotifyEvent E) { FOnUSBRemove = std::move(E); }

    // Checks the mounts at once (the watcher also does so on its timer).
    void Poll() { FWatcher.Poll(); }

private:
    void DriveArrived(const QString& Path);
    void DriveRemoved(const QString& Path);

    jx::platform::TMountSource FSource;
    jx::platform::TDriveWatcher FWatcher;
    QString FDrive;
    QString FLastFixedDrive;
    TNotifyEvent FOnUSBArrival;
    TNotifyEvent FOnUSBRemove;
};

} // namespace jx::foundation
