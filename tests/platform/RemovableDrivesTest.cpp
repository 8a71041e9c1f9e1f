#include "platform/RemovableDrives.h"

#include "platform/SystemInfo.h"
#include "platform/DebugOutput.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace jx::platform;
using jx::testsupport::TTempDir;

namespace {

// A small sysfs tree: class/block/<name> links to the device folder.
void AddDisk(const QString& sys, const QString& devPath, const QString& disk, const QByteArray& removable,
             const QStringList& partitions)
{
    const QString dir = sys + "/devices/" + devPath + "/block/" + disk;
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(dir + "/removable", removable));
    QDir().mkpath(sys + "/class/block");
    QDir().mkpath(sys + "/block");
    QFile::link(dir, sys + "/class/block/" + disk);
    QFile::link(dir, sys + "/block/" + disk);
    for (const QString& p : partitions) {
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(dir + "/" + p + "/partition", "1"));
        QFile::link(dir + "/" + p, sys + "/class/block/" + p);
    }
}

} // namespace

TEST(RemovableDrives, SysfsDecidesWhatIsRemovable)
{
    TTempDir tmp;
    const QString sys = tmp.Path() + "/sys";
    AddDisk(sys, "pci0000:00/0000:00:17.0/ata1/host0", "sda", "0", {"sda1", "sda2"});
    AddDisk(sys, "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6", "sdb", "0", {"sdb1"});
    AddDisk(sys, "pci0000:00/0000:00:1d.0/host7", "sdc", "1", {"sdc1"});
    struct {
        const char* device;
        bool removable;
    } cases[] = {{"/dev/sda1", false}, {"/dev/sda", false}, {"/dev/sdb1", true},  {"/dev/sdb", true},
                 {"/dev/sdc1", true},  {"/dev/sdz1", false}, {"tmpfs", false},     {"/dev/../etc", false}};
    for (auto& c : cases)
        EXPECT_EQ(IsRemovableDevice(c.device, sys), c.removable) << c.device;
}

TEST(RemovableDrives, WatcherReportsExactlyTheDriveThatCameOrWent)
{
    QList<TMountInfo> mounts = {{"/", "/dev/sda1", "ext4", false}};
    TDriveWatcher w([&] { return mounts; }, 1000);
    QSignalSpy arrived(&w, &TDriveWatcher::DriveArrived);
    QSignalSpy removed(&w, &TDriveWatcher::DriveRemoved);
    w.Start();
    EXPECT_TRUE(w.IsActive());
    EXPECT_TRUE(w.Drives().isEmpty());

    mounts.append({"/media/u/STICK1", "/dev/sdb1", "vfat", true});
    mounts.append({"/media/u/STICK2", "/dev/sdc1", "vfat", true});
    w.Poll();
    ASSERT_EQ(arrived.count(), 2);
    EXPECT_EQ(arrived[0][0].toString(), "/media/u/STICK1");
    EXPECT_EQ(arrived[1][0].toString(), "/media/u/STICK2");
    EXPECT_EQ(removed.count(), 0);

    w.Poll(); // nothing changed: nothing reported
    EXPECT_EQ(arrived.count(), 2);

    mounts.removeAt(1); // the first stick goes
    w.Poll();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][0].toString(), "/media/u/STICK1");
    EXPECT_EQ(w.Drives(), QStringList{"/media/u/STICK2"});
    EXPECT_EQ(arrived.count(), 2);
    w.Stop();
    EXPECT_FALSE(w.IsActive());
}

TEST(RemovableDrives, WatcherPollsOnItsTimer)
{
    QList<TMountInfo> mounts;
    TDriveWatcher w([&] { return mounts; }, 50);
    QSignalSpy arrived(&w, &TDriveWatcher::DriveArrived);
    w.Start();
    mounts.append({"/media/x", "/dev/sdb1", "vfat", true});
    EXPECT_TRUE(arrived.wait(20000));
    EXPECT_EQ(arrived[0][0].toString(), "/media/x");
}

TEST(RemovableDrives, SystemListDoesNotFail)
{
    // Whatever this machine has mounted: the call works and lists mount points.
    for (const QString& d : RemovableDrives())
        EXPECT_TRUE(d.startsWith('/'));
}

TEST(SystemInfo, FreeMemoryFromMeminfo)
{
    TTempDir tmp;
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(tmp.File("a"), "MemTotal: 16000 kB\nMemFree: 1000 kB\nMemAvailable: 8000 kB\n"));
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(tmp.File("b"), "MemTotal: 16000 kB\nMemFree: 1000 kB\n"));
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(tmp.File("c"), QByteArray(100000, '\xff')));
    EXPECT_EQ(FreePhysicalMemory(tmp.File("a")), 8000 * 1024);
    EXPECT_EQ(FreePhysicalMemory(tmp.File("b")), 1000 * 1024);
    EXPECT_EQ(FreePhysicalMemory(tmp.File("c")), -1);
    EXPECT_EQ(FreePhysicalMemory(tmp.File("missing")), -1);
    EXPECT_GT(FreePhysicalMemory(), 0);
}

TEST(DebugOutput, SinkCapturesAndIsRestored)
{
    QStringList outer, inner;
    TDebugSinkGuard a([&](const QString& t) { outer << t; });
    {
        TDebugSinkGuard b([&](const QString& t) { inner << t; });
        OutputDebugString("one");
    }
    OutputDebugString("two");
    EXPECT_EQ(inner, QStringList{"one"});
    EXPECT_EQ(outer, QStringList{"two"});
}
