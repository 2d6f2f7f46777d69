/*
 * Checks which entries of a mount table count as local volumes and how they are joined to the
 * fixed roots. The same table goes to localVolumeMounts as text and to driveRoots through a file,
 * and the last check asks the running machine.
 */
#include "core/drive_roots.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

const char* kMountTable =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "proc /proc proc rw 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
    "/dev/nvme0n1p3 /home ext4 rw 0 0\n"
    "tmpfs /run/user/1000 tmpfs rw 0 0\n"
    "/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n"
    "/dev/sr0 /media/u/CDROM iso9660 ro 0 0\n"
    "/dev/loop3 /mnt/image squashfs ro 0 0\n"
    "server:/export /mnt/nfs nfs4 rw 0 0\n"
    "//server/share /mnt/smb cifs rw 0 0\n"
    "user@host: /mnt/ssh fuse.sshfs rw 0 0\n"
    "tmpfs /mnt/ram tmpfs rw 0 0\n"
    "/dev/sdc1 /run/media/u/Backup ext4 rw 0 0\n"
    "/dev/sdd1 /mnt ext4 rw 0 0\n"
    "/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n"  // mounted twice
    "/dev/mapper/crypt /media/u/Safe ext4 rw 0 0\n"
    "/dev/sde1 /srv/data ext4 rw 0 0\n"  // outside the volume folders
    "/dev/sdf1 /mediax/thing ext4 rw 0 0\n"
    "broken line\n";

TEST(DriveRoots, LocalVolumesFromTheMountTable) {
  // The order of the table is kept and the volume mounted twice appears once. \040 is the octal
  // code of a space. /mediax is left out, so a folder name must match whole and not just by its
  // beginning.
  EXPECT_EQ(localVolumeMounts(kMountTable),
            (std::vector<std::string>{"/media/u/USB STICK", "/run/media/u/Backup", "/mnt",
                                      "/media/u/Safe"}));
}

TEST(DriveRoots, RootsComeFirst) {
  TempDir dir;
  std::string mounts = dir.write("mounts", kMountTable);
  auto roots = driveRoots(mounts, "/home/u");
  // "/", the home folder and the four volumes.
  ASSERT_EQ(roots.size(), 6u);
  EXPECT_EQ(roots[0], "/");
  EXPECT_EQ(roots[1], "/home/u");
  EXPECT_EQ(roots[2], "/media/u/USB STICK");
  // Without a readable mount table, and with the home folder at "/".
  EXPECT_EQ(driveRoots(dir / "missing", "/"), std::vector<std::string>{"/"});
  // This machine: at least "/".
  auto here = listDriveRoots();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here[0], "/");
}

}  // namespace
}  // namespace lorvane
