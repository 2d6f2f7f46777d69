// Collection: walks folder trees once per extension pattern and appends every file
// that passes the name mask and the size and date filters to the file list.
// Runs on the worker thread; reads the process-wide criteria.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/search_criteria.h"
#include "platform/file_system.h"

namespace lorvane {

// A folder or pattern that cannot be walked. It ends the run; its message tells the user why.
class CollectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends the accepted files under folder for every pattern of extlist, in order.
// Throws CollectionError (or InvalidMaskError) for a bad folder or pattern.
// cancel, when given, abandons the walk as soon as it is set.
void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                FileList& out, const std::atomic<bool>* cancel = nullptr);

// The per-file test: appends a record to out when the entry passes all three filters.
bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out);

// A UTC file time as a local date-time.
DateTime filetimetodatetime(FileTime ft);

}  // namespace lorvane
