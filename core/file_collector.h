// Collection: walks folder trees and appends every file that passes the name mask and
// the size and date filters to a file list. Each tree is walked once for all the
// extension patterns; the list still receives, per starting folder, the files of the
// first pattern in walk order, then those of the second, and so on, as one walk per
// pattern would give them.
// Runs on the worker thread, on the criteria and the list that the worker owns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/search_criteria.h"
#include "platform/file_system.h"

namespace lorvane {

// A folder or pattern that cannot be walked. It ends the run; its message tells the user why.
class CollectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path of this many bytes or more is beyond the system's limit (PATH_MAX, whose
// count includes the terminating NUL): it can be neither listed nor opened.
inline constexpr std::size_t kMaxPathBytes = 4096;

// The failure-log texts of collection: a folder below a starting folder that cannot
// be listed, and a folder or file whose path is longer than the system allows.
// Each entry is the text, the system's reason, "|" and the path.
namespace collection_messages {
inline constexpr const char* kFolderUnreadable = "无法读取文件夹，其中的文件没有被搜索。|";
inline constexpr const char* kPathTooLong = "路径超过系统允许的长度（4096 字节），没有被搜索。|";
}  // namespace collection_messages

// What the command line adds to a walk; the defaults leave it as the window's.
// Name patterns are shell wildcards (fnmatch(3)) tested against an entry's name, or,
// when a pattern holds a "/", against its path below the starting folder.
struct WalkOptions {
  // A file is taken only when it matches one of these (none: every file); a pattern
  // that starts with "!" instead leaves out the files and folders it matches.
  std::vector<std::string> globs;
  std::vector<std::string> excludeFiles;    // files left out
  std::vector<std::string> excludeFolders;  // folders neither entered nor searched
  // Levels below a starting folder: 1 takes only the files directly in it; -1 has no limit.
  int maxDepth = -1;
  // Enters symbolic links to folders. Every folder is then walked once however many
  // links lead to it, a link back to a folder on its own way is a loop and is not
  // entered, and a file reached twice (through links or hard links) is taken once.
  bool follow = false;
  // Told of each link that leads into a loop (follow only).
  std::function<void(const std::string& path)> loopFound;
};

// One collection: the walks of a run's folders and patterns.
class Collector {
 public:
  // cancelled, when given, is asked before each folder is listed and after every
  // 1,024 entries of a large folder; once it answers true the walk ends at once. regular, when
  // given, gets one flag per record appended to out: whether the file was a regular file when it
  // was listed (not a pipe, socket or device), so that the search need not look again.
  Collector(const SearchCriteria& criteria, FileList& out,
            std::function<bool()> cancelled = nullptr, std::vector<bool>* regular = nullptr)
      : criteria_(criteria), out_(out), cancelled_(std::move(cancelled)), regular_(regular) {}

  // Appends the accepted files under folder for every pattern of extlist, in order.
  // Throws CollectionError (or InvalidMaskError) for a bad folder or pattern.
  // A folder below it that cannot be listed, and a folder or accepted file whose
  // path is too long, become one failure-log entry each for the whole collection
  // (however many patterns and folders lead to it), and the walk goes on.
  void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist);

  // The files accepted so far, those of the walk in progress included (for a count
  // shown while the folders are walked; ask it from cancelled).
  std::size_t collectedSoFar() const;

  // The command line's walk controls, for the walks from now on.
  void setWalkOptions(WalkOptions options) { options_ = std::move(options); }

  // Appends one file named on its own (not found by a walk), whatever its name, when it
  // passes the size and date filters; its record is named path exactly. False when it
  // does not pass; throws std::system_error when it cannot be looked at. With follow,
  // a file taken before is not taken again.
  bool addFile(const std::string& path);

 private:
  class Walker;
  void reportOnce(const char* message, int errorNumber, const std::string& path);
  bool firstTimeSeen(std::uint64_t device, std::uint64_t inode, std::size_t pattern);

  const SearchCriteria& criteria_;
  FileList& out_;
  const Walker* walking_ = nullptr;  // the walk in progress
  std::function<bool()> cancelled_;
  std::vector<bool>* regular_;
  std::unordered_set<std::string> reported_;
  WalkOptions options_;
  // With follow: the folders entered and the files taken (per pattern), by device and inode.
  struct Identity {
    std::uint64_t device, inode, pattern;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& i) const {
      return std::hash<std::uint64_t>()(i.inode * 31 + i.device * 17 + i.pattern);
    }
  };
  std::unordered_set<Identity, IdentityHash> seen_;
};

// One collection on the given criteria. cancel, when given, abandons the walk as soon
// as it is set.
void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                const SearchCriteria& criteria, FileList& out,
                const std::atomic<bool>* cancel = nullptr);

// The per-file test: appends a record to out when the entry passes all three filters.
bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out);
// The same test for a record named name.
bool filterNamedFile(std::string name, const DirEntry& entry, const SearchCriteria& criteria,
                     FileList& out);

// A UTC file time as a local date-time.
DateTime filetimetodatetime(FileTime ft);

}  // namespace lorvane
