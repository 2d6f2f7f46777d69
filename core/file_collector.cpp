/*
 * Walks a starting folder depth first for one pattern at a time and appends the files that pass
 * the name mask, then the size and date filters. The folder and the pattern are checked before
 * each walk, and one mask object then serves that whole walk. The walker writes through its
 * collector, which holds the output list, the regular-file flags and the set of paths already
 * reported, so these carry over from pattern to pattern. Each pattern starts a new walk, so a file
 * that matches two patterns is appended twice.
 */
#include "core/file_collector.h"

#include <cerrno>

#include "core/file_mask.h"
#include "matchers/failure_log.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

bool isBlankOrControl(char16_t c) {
  return c <= 0x20;
}

std::u16string trimmed(const std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(s[b])) ++b;
  while (e > b && isBlankOrControl(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Both bounds are inclusive, and an unknown comparison code lets every value pass. A range whose
// lower bound exceeds its upper one accepts nothing.
bool passes(std::uint8_t compare, double value, double v1, double v2) {
  switch (compare) {
    case kCompareAtLeast:
      return value >= v1;
    case kCompareAtMost:
      return value <= v1;
    case kCompareBetween:
      return v1 <= value && value <= v2;
    default:
      return true;
  }
}

void checkFolder(const std::string& folder) {
  std::u16string wide = utf8ToUtf16(folder);
  if (trimmed(wide).empty()) throw CollectionError("搜索路径为空");
  if (folder.size() >= kMaxPathBytes) throw CollectionError("搜索路径太长：" + folder);
  if (!directoryExists(folder)) throw CollectionError("目录不存在：" + folder);
}

// Wildcards, including "[", pass this check; a malformed set is found only when the mask is
// compiled for the first name tested.
void checkPattern(const std::u16string& pattern) {
  bool bad = trimmed(pattern).empty();
  for (char16_t c : pattern) {
    if (c < 0x20 || c == 0x7F || c == u'"' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
        c == u'\\' || c == u'|')
      bad = true;
  }
  if (bad) throw CollectionError("文件类型或文件名通配符无效：" + utf16ToUtf8(pattern));
}

// Pipes, sockets and devices count as files here too; the regular flag is what tells them apart
// later.
bool entryIsFile(const DirEntry& e) {
  return !e.isDirectory && !e.isLinkToDirectory;
}

std::string joined(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
  return path += name;
}

}  // namespace

// The walk of one starting folder with one pattern.
class Collector::Walker {
 public:
  Walker(Collector& collector, FileMask& mask) : c_(collector), mask_(mask) {}

  void walk(const std::string& dir) {
    // Asked once per folder: after a cancel, the entries of folders already listed are still gone
    // through, but each further subfolder returns here.
    if (c_.cancelled_ && c_.cancelled_()) return;
    std::vector<DirEntry> entries;
    int error = 0;
    if (!listDirectory(dir, entries, &error)) {
      // A folder that vanished since its parent was listed holds nothing to search.
      if (error != ENOENT && error != ENOTDIR)
        c_.reportOnce(collection_messages::kFolderUnreadable, error, dir);
      return;
    }
    for (const DirEntry& e : entries) {
      if (entryIsFile(e)) {
        // The buffer is emptied first because the conversion appends. Recursive calls share it,
        // which works because the name is finished with before the walk descends.
        nameBuf_.clear();
        appendUtf8AsUtf16(e.name, nameBuf_);
        if (!mask_.matches(nameBuf_)) continue;
        // filterfile records "dir/name"; a path the system cannot open is reported
        // instead (when the filters accept the file), never searched.
        if (dir.size() + 1 + e.name.size() < kMaxPathBytes) {
          // The flag is pushed only after a record was appended, which keeps both lists in step,
          // index by index.
          if (filterfile(dir, e, c_.criteria_, c_.out_) && c_.regular_)
            c_.regular_->push_back(e.isRegular);
        } else {
          // The filters run into a scratch list, so an overlong file that they reject is not
          // reported; an accepted one leaves its full path in the first record.
          scratch_.clear();
          if (filterfile(dir, e, c_.criteria_, scratch_))
            c_.reportOnce(collection_messages::kPathTooLong, ENAMETOOLONG, scratch_[0].name);
        }
      } else if (e.isDirectory) {
        std::string sub = joined(dir, e.name);
        if (sub.size() >= kMaxPathBytes)
          c_.reportOnce(collection_messages::kPathTooLong, ENAMETOOLONG, sub);
        else
          walk(sub);  // the path limit bounds the depth of this recursion
      }
      // A link to a directory is neither entered (a link cycle would never end) nor a file.
    }
  }

 private:
  Collector& c_;
  FileMask& mask_;
  std::u16string nameBuf_;
  FileList scratch_;
};

void Collector::reportOnce(const char* message, int errorNumber, const std::string& path) {
  // The path alone is the key, so a second failure of the same path is dropped even when its
  // message differs.
  if (!reported_.insert(path).second) return;
  failureLog().add(message, systemErrorText(errorNumber), path, FailureKind::kReadError);
}

DateTime filetimetodatetime(FileTime ft) {
  return localDateTimeFromFileTime(ft);
}

// The dates are converted to local time once, and the same values are compared with the bounds and
// stored in the record. A rejected entry leaves the list untouched.
bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out) {
  const TFilter_size& sf = criteria.size;
  bool sizeOk = true;
  if (sf.use) {
    // 64-bit counts compared exactly, not as doubles.
    switch (sf.compare) {
      case kCompareAtLeast:
        sizeOk = entry.size >= sf.value1;
        break;
      case kCompareAtMost:
        sizeOk = entry.size <= sf.value1;
        break;
      case kCompareBetween:
        sizeOk = sf.value1 <= entry.size && entry.size <= sf.value2;
        break;
      default:
        break;
    }
  }
  DateTime created = filetimetodatetime(entry.creationTime);
  const TFilter_date& cf = criteria.createDate;
  bool createOk = !cf.use || passes(cf.compare, created, cf.value1, cf.value2);
  DateTime written = filetimetodatetime(entry.lastWriteTime);
  const TFilter_date& wf = criteria.lastWriteDate;
  bool writeOk = !wf.use || passes(wf.compare, written, wf.value1, wf.value2);
  if (!(sizeOk && createOk && writeOk)) return false;
  Tfileinfo info;
  info.name.reserve(folder.size() + 1 + entry.name.size());
  info.name.append(folder).push_back(kPathSeparator);
  info.name += entry.name;
  info.size = entry.size;
  info.createdate = created;
  info.lastwritedate = written;
  out.push_back(std::move(info));
  return true;
}

void Collector::searchfile(const std::string& folder, const std::vector<std::u16string>& extlist) {
  for (const std::u16string& ext : extlist) {
    std::u16string pattern = ext;
    if (criteria_.filename.use) {
      // The mask stands for the whole name before the final extension: "*.doc" with
      // the mask "*决定" becomes "*决定.doc".
      std::u16string merged;
      // Every "*" of the extension pattern is replaced, so "*.tar.*" with the mask "a*" gives
      // "a*.tar.a*". The loop reads the original pattern, so stars brought in by the mask are not
      // expanded again.
      for (char16_t c : ext) {
        if (c == u'*')
          merged += criteria_.filename.filterstr;
        else
          merged.push_back(c);
      }
      pattern = std::move(merged);
    }
    // Checked inside the loop: when a later pattern is bad, the files found for earlier ones are
    // already in the list.
    checkFolder(folder);
    checkPattern(pattern);
    FileMask mask(pattern);
    Walker(*this, mask).walk(folder);
  }
}

void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                const SearchCriteria& criteria, FileList& out, const std::atomic<bool>* cancel) {
  std::function<bool()> cancelled;
  // Without a flag the function stays empty, which the walk tests for before calling it.
  if (cancel) cancelled = [cancel] { return cancel->load(); };
  Collector(criteria, out, std::move(cancelled)).searchfile(folder, extlist);
}

}  // namespace lorvane
