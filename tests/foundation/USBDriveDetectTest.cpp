// USB stick detection over a scripted mount list.
#include "foundation/USBDriveDetect.h"

#include <gtest/gtest.h>

using namespace jx::foundation;
using jx::platform::TMountInfo;

namespace {

class USBDriveDetectTest : public ::testing::Test {
protected:
    QList<TMountInfo> Mounts{{"/", "/dev/sda1", "ext4", false}, {"/home", "/dev/sda2", "ext4", false}};
    jx::platform::TMountSource Source = [this] { return Mounts; };
    void Plug(const QString& Path, const QString& Dev) { Mounts.append({Path, Dev, "vfat", true}); }
    void Unplug(const QString& Path)
    {
        Mounts.removeIf([&](const TMountInfo& M) { return M.MountPoint == Path; });
    }
};

TEST_F(USBDriveDetectTest, FindsStickOnAnyMount)
{
    Plug("/media/op/STICK", "/dev/sdb1");
    TUSBDriveDetect D(nullptr, Source, 60000);
    EXPECT_EQ(D.Drive(), "/media/op/STICK");
    EXPECT_EQ(D.LastFixedDrive(), "/media/op/STICK");
    EXPECT_FALSE(D.Arrived);

    // a removable volume at the front of the list is found too
    Mounts.prepend({"/mnt/a", "/dev/sdc1", "vfat", true});
    EXPECT_EQ(D.FindUSBDrive(), "/media/op/STICK");  // sorted: "/media" before "/mnt"
    Mounts.clear();
    Mounts.append({"/mnt/a", "/dev/sdc1", "vfat", true});
    EXPECT_EQ(D.FindUSBDrive(), "/mnt/a");
}

TEST_F(USBDriveDetectTest, ArrivalAndRemovalEvents)
{
    TUSBDriveDetect D(nullptr, Source, 60000);
    EXPECT_EQ(D.Drive(), "");
    int Arrivals = 0, Removals = 0;
    D.SetOnUSBArrival([&](TUSBDriveDetect* S) {
        EXPECT_EQ(S, &D);
        ++Arrivals;
    });
    D.SetOnUSBRemove([&](TUSBDriveDetect*) { ++Removals; });

    Plug("/run/media/op/A", "/dev/sdb1");
    D.Poll();
    EXPECT_EQ(Arrivals, 1);
    EXPECT_TRUE(D.Arrived);
    EXPECT_EQ(D.Drive(), "/run/media/op/A");

    Plug("/run/media/op/B", "/dev/sdc1");
    D.Poll();
    EXPECT_EQ(Arrivals, 2);
    EXPECT_EQ(D.Drive(), "/run/media/op/B");

    // the other stick goes: Drive stays
    Unplug("/run/media/op/A");
    D.Poll();
    EXPECT_EQ(Removals, 1);
    EXPECT_FALSE(D.Arrived);
    EXPECT_EQ(D.Drive(), "/run/media/op/B");

    // the current one goes while another is there: Drive moves to it
    Plug("/run/media/op/A", "/dev/sdb1");
    D.Poll();
    Unplug("/run/media/op/A");
    Plug("/run/media/op/C", "/dev/sdd1");
    Unplug("/run/media/op/B");
    D.Poll();
    EXPECT_EQ(D.Drive(), "/run/media/op/C");

    Unplug("/run/media/op/C");
    D.Poll();
    EXPECT_EQ(D.Drive(), "");
}

} // namespace
