/*
 * Builds the list of root folders in two stages: the environment or the user database gives the
 * home folder, and the mount table's text gives the volumes. Each table line is cut into fields
 * first and unescaped afterwards, so an escaped blank can't split a name. A mount is kept only
 * when both its place and its device pass, and every addition goes through one duplicate check, so
 * the first occurrence sets the order.
 */
#include "core/drive_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/file_system.h"

namespace lorvane {
namespace {

// Mount table fields escape blank, tab, line feed and backslash as \ and three
// octal digits.
std::string unescapeMountField(std::string_view s) {
  // For example, \040 gives 0, 4 and 0, so (0 << 6) | (4 << 3) | 0 = 32, a blank. A backslash
  // without three octal digits after it is copied as it stands.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      std::string_view d = s.substr(i + 1, 3);
      if (std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>(((d[0] - '0') << 6) | ((d[1] - '0') << 3) | (d[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool underVolumeFolder(const std::string& mountPoint) {
  for (std::string_view base : {"/media", "/mnt", "/run/media"}) {
    // The slash after the base is required, so /mnt/data passes but /mnt2 doesn't.
    if (mountPoint.size() > base.size() && startsWith(mountPoint, base) &&
        mountPoint[base.size()] == '/')
      return true;
    if (mountPoint == base) return true;
  }
  return false;
}

// A disk of its own: a block device node, but not an optical drive, a loop
// image, a RAM disk or a network block device.
bool isLocalDisk(const std::string& device, const std::string& type) {
  if (!startsWith(device, "/dev/")) return false;
  // These are prefixes, so /dev/sr also covers /dev/sr0.
  static constexpr std::array<std::string_view, 6> kSkippedDevices = {
      "/dev/loop", "/dev/sr", "/dev/ram", "/dev/zram", "/dev/nbd", "/dev/cdrom"};
  for (std::string_view d : kSkippedDevices)
    if (startsWith(device, d)) return false;
  return type != "iso9660" && type != "udf";
}

std::vector<std::string_view> fields(std::string_view line) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

void addOnce(std::vector<std::string>& list, const std::string& item) {
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(item);
}

}  // namespace

std::vector<std::string> localVolumeMounts(const std::string& mountTable) {
  std::vector<std::string> mounts;
  std::size_t i = 0;
  while (i < mountTable.size()) {
    std::size_t e = mountTable.find('\n', i);
    if (e == std::string::npos) e = mountTable.size();
    auto f = fields(std::string_view(mountTable).substr(i, e - i));
    // After a last line without a line feed this is one past the size, which ends the loop.
    i = e + 1;
    if (f.size() < 3) continue;
    std::string device = unescapeMountField(f[0]);
    std::string mountPoint = unescapeMountField(f[1]);
    std::string type(f[2]);
    if (underVolumeFolder(mountPoint) && isLocalDisk(device, type)) addOnce(mounts, mountPoint);
  }
  return mounts;
}

std::vector<std::string> driveRoots(const std::string& mountsPath, const std::string& home) {
  std::vector<std::string> roots{"/"};
  // A home of "/" is already listed and an empty one is dropped, so neither adds an entry.
  addOnce(roots, home);
  std::string table;
  if (readWholeFile(mountsPath, table))
    for (const std::string& m : localVolumeMounts(table)) addOnce(roots, m);
  return roots;
}

std::vector<std::string> listDriveRoots() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    // Reached when HOME is unset or empty. The path is copied because getpwuid's storage may be
    // overwritten by a later call.
    home = pw->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  const char* mounts =
      access("/proc/self/mounts", R_OK) == 0 ? "/proc/self/mounts" : "/proc/mounts";
  return driveRoots(mounts, home);
}

}  // namespace lorvane
