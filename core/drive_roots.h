// The root entries at the top of the path history: the file system root, the
// user's home folder, then the mounted local volumes (fixed or removable disks
// under /media, /mnt and /run/media). Pseudo file systems, network shares, optical
// discs, loop images and RAM disks are left out.
#pragma once

#include <string>
#include <vector>

namespace lorvane {

// The mount points of local disk volumes under /media, /mnt and /run/media, in the
// order of a mount table in the /proc/mounts format (one "device mount-point type
// options ..." line per mount, blanks in names escaped as \040).
std::vector<std::string> localVolumeMounts(const std::string& mountTable);

// "/", the home folder (when it is not "/"), then the local volumes of the mount
// table read from mountsPath (none when it cannot be read), without repeats.
std::vector<std::string> driveRoots(const std::string& mountsPath, const std::string& home);

// The roots of this machine, from /proc/self/mounts (or /proc/mounts) and $HOME.
std::vector<std::string> listDriveRoots();

}  // namespace lorvane
