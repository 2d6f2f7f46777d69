// Collection: walks folder trees once per extension pattern and appends every file
// that passes the name mask and the size and date filters to a file list.
// Runs on the worker thread, on the criteria and the list that the worker owns.
#pragma once

#include <atomic>
#include <cstddef>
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

// One collection: the walks of a run's folders and patterns.
class Collector {
 public:
  // cancelled, when given, is asked before each folder is listed; once it answers
  // true the walk ends at once. regular, when given, gets one flag per record
  // appended to out: whether the file was a regular file when it was listed (not a
  // pipe, socket or device), so that the search need not look again.
  Collector(const SearchCriteria& criteria, FileList& out,
            std::function<bool()> cancelled = nullptr, std::vector<bool>* regular = nullptr)
      : criteria_(criteria), out_(out), cancelled_(std::move(cancelled)), regular_(regular) {}

  // Appends the accepted files under folder for every pattern of extlist, in order.
  // Throws CollectionError (or InvalidMaskError) for a bad folder or pattern.
  // A folder below it that cannot be listed, and a folder or accepted file whose
  // path is too long, become one failure-log entry each for the whole collection
  // (however many patterns and folders lead to it), and the walk goes on.
  void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist);

 private:
  class Walker;
  void reportOnce(const char* message, int errorNumber, const std::string& path);

  const SearchCriteria& criteria_;
  FileList& out_;
  std::function<bool()> cancelled_;
  std::vector<bool>* regular_;
  std::unordered_set<std::string> reported_;
};

// One collection on the process-wide criteria. cancel, when given, abandons the walk
// as soon as it is set.
void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                FileList& out, const std::atomic<bool>* cancel = nullptr);

// The per-file test: appends a record to out when the entry passes all three filters.
bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out);

// A UTC file time as a local date-time.
DateTime filetimetodatetime(FileTime ft);

}  // namespace lorvane
