/*
 * Walks a starting folder once against a whole list of name masks and appends a record for each
 * file that also passes the size and date filters. Collector::searchfile checks the folder and
 * builds the masks, then a Walker recurses through the tree. The first mask's records go straight
 * to the caller's list, while later masks' records wait in the Walker until deliver() appends
 * them. The Collector keeps the identities seen and the paths reported, so both carry over from
 * one starting folder to the next. The optional list of regular-file flags must grow in step with
 * the records.
 */
#include "core/file_collector.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/file_mask.h"
#include "matchers/failure_log.h"
#include "platform/date_time.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

// The space itself counts (0x20), but wider blanks such as U+00A0 or U+3000 do not, so a name made
// only of those is not treated as empty.
bool isBlankOrControl(char16_t c) {
  return c <= 0x20;
}

// A text of blanks alone moves b up to e and gives an empty string, which is what the checks below
// test for.
std::u16string trimmed(const std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(s[b])) ++b;
  while (e > b && isBlankOrControl(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Both bounds are inclusive. An unknown compare code lets the value pass, and a "between" with v1
// above v2 accepts nothing.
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
  // The limit counts UTF-8 bytes, not characters: 1,365 Chinese characters of 3 bytes each make
  // 4,095 and pass, one more makes 4,098 and is refused. Testing it before existence gives a long
  // path its own message.
  if (folder.size() >= kMaxPathBytes) throw CollectionError("搜索路径太长：" + folder);
  if (!directoryExists(folder)) throw CollectionError("目录不存在：" + folder);
}

// The wildcard characters "*", "?", "[" and "]" pass here. The syntax of a set is checked later,
// when FileMask compiles at the first name it is given.
void checkPattern(const std::u16string& pattern) {
  bool bad = trimmed(pattern).empty();
  for (char16_t c : pattern) {
    if (c < 0x20 || c == 0x7F || c == u'"' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
        c == u'\\' || c == u'|')
      bad = true;
  }
  if (bad) throw CollectionError("文件类型或文件名通配符无效：" + utf16ToUtf8(pattern));
}

// Whatever is neither a directory nor a link to one counts as a file, pipes and devices included;
// isRegular tells those apart later.
bool entryIsFile(const DirEntry& e) {
  return !e.isDirectory && !e.isLinkToDirectory;
}

std::string joined(const std::string& dir, const std::string& name) {
  std::string path = dir;
  // A folder that already ends in the separator, such as "/", gets no second one, so "/" and "etc"
  // give "/etc".
  if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
  return path += name;
}

}  // namespace

// The walk of one starting folder with every pattern at once. The first pattern's
// records go straight to the file list, each later pattern's to a list of its own, in
// walk order; those are appended one after the other at the end, so the result is
// what one walk per pattern gives.
class Collector::Walker {
 public:
  Walker(Collector& collector, std::vector<FileMask>& masks, const std::string& root)
      : c_(collector),
        opts_(collector.options_),
        masks_(masks),
        records_(masks.size()),
        regular_(masks.size()),
        rootSize_(root.size()),
        filtering_(!opts_.globs.empty() || !opts_.excludeFiles.empty() ||
                   !opts_.excludeFolders.empty()) {
    // One glob without "!" turns the globs into a list of what is allowed. With only "!" globs,
    // every file they do not match stays eligible.
    for (const std::string& g : opts_.globs)
      if (!g.starts_with('!')) onlyGlobs_ = true;
  }

  // dir is level levels below the starting folder.
  void walk(const std::string& dir, int level) {
    if (c_.cancelled_ && c_.cancelled_()) return;
    std::vector<DirEntry> entries;
    int error = 0;
    if (!listDirectory(dir, entries, &error)) {
      // A folder that vanished since its parent was listed holds nothing to search.
      if (error != ENOENT && error != ENOTDIR)
        c_.reportOnce(collection_messages::kFolderUnreadable, error, dir);
      return;
    }
    // Files in a folder at level 0 are at depth 1. With maxDepth 2, level 0 takes files and enters
    // folders (1 < 2), while level 1 takes files (2 <= 2) but enters nothing (2 < 2 fails).
    const bool takeFiles = opts_.maxDepth < 0 || level + 1 <= opts_.maxDepth;
    const bool enterFolders = opts_.maxDepth < 0 || level + 1 < opts_.maxDepth;
    for (const DirEntry& e : entries) {
      // A folder of many thousand files is not walked blind.
      if ((++entriesSeen_ & 1023) == 0 && c_.cancelled_ && c_.cancelled_()) return;
      if (entryIsFile(e)) {
        if (!takeFiles || (filtering_ && !takesFile(dir, e.name))) continue;
        nameBuf_.clear();
        appendUtf8AsUtf16(e.name, nameBuf_);
        // There is no break after a match: with "*.c*" and "*.cpp", the file "a.cpp" gets one
        // record under each pattern, as separate walks would give.
        for (std::size_t k = 0; k < masks_.size(); ++k) {
          if (!masks_[k].matches(nameBuf_)) continue;
          take(dir, e, k);
        }
      } else if ((e.isDirectory || (e.isLinkToDirectory && opts_.follow)) && enterFolders) {
        if (filtering_ && !entersFolder(dir, e.name)) continue;
        std::string sub = joined(dir, e.name);
        if (sub.size() >= kMaxPathBytes) {
          c_.reportOnce(collection_messages::kPathTooLong, ENAMETOOLONG, sub);
        } else if (!opts_.follow) {
          walk(sub, level + 1);  // the path limit bounds the depth of this recursion
        } else {
          // stat() looks through a link, so the identity is that of the folder it leads to, the
          // same by whatever path it is reached.
          struct stat st;
          if (::stat(sub.c_str(), &st) != 0) continue;  // vanished
          walkOnce(sub, st, level + 1);
        }
      }
      // Without follow, a link to a directory is neither entered nor a file.
    }
  }

  // The starting folder with follow: each folder below it is then entered once.
  void walkOnce(const std::string& dir, const struct stat& st, int level) {
    const Identity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      kFolder};
    // This test must come before the one on seen_, which holds the ancestors too: otherwise a link
    // in /a/b back to /a would pass as a mere repeat and loopFound would not be told.
    for (const Identity& a : ancestors_) {
      if (a == id) {
        if (opts_.loopFound) opts_.loopFound(dir);
        return;
      }
    }
    if (!c_.seen_.insert(id).second) return;  // walked already, by another way
    // Holds just the folders on the way down to dir, so it is popped after the walk. A folder
    // reached again from a sibling is a repeat, not a loop.
    ancestors_.push_back(id);
    walk(dir, level);
    ancestors_.pop_back();
  }

  // The records held for the patterns after the first, not yet appended.
  std::size_t held() const {
    std::size_t n = 0;
    // Starts at 1 because take() sends the first pattern's records to out_, where collectedSoFar()
    // already counts them.
    for (std::size_t k = 1; k < records_.size(); ++k) n += records_[k].size();
    return n;
  }

  // Appends every pattern's records, pattern after pattern.
  void deliver() {
    for (std::size_t k = 1; k < records_.size(); ++k) {
      for (Tfileinfo& info : records_[k]) c_.out_.push_back(std::move(info));
      // Flags are appended in the same pattern order as the records, so that flag i still belongs
      // to record i of this walk.
      if (c_.regular_)
        c_.regular_->insert(c_.regular_->end(), regular_[k].begin(), regular_[k].end());
    }
  }

  // A value no pattern index reaches, so folders and files can share seen_ without their keys
  // meeting.
  static constexpr std::uint64_t kFolder = ~std::uint64_t{0};

 private:
  // The file dir/name with pattern k's mask matched: filterfile records "dir/name"; a
  // path the system cannot open is reported instead (when the filters accept the
  // file), never searched.
  void take(const std::string& dir, const DirEntry& e, std::size_t k) {
    FileList& out = k == 0 ? c_.out_ : records_[k];
    if (dir.size() + 1 + e.name.size() >= kMaxPathBytes) {
      // The filter runs into a scratch list only to learn whether the file would have been
      // accepted; a file the size or date filter rejects is not reported.
      scratch_.clear();
      if (filterfile(dir, e, c_.criteria_, scratch_))
        c_.reportOnce(collection_messages::kPathTooLong, ENAMETOOLONG, scratch_[0].name);
      return;
    }
    if (!filterfile(dir, e, c_.criteria_, out)) return;
    if (opts_.follow) {
      struct stat st;
      // The file is marked as seen only after it has passed the filters, and per pattern, so a
      // second pattern can still record it. If stat() fails, the record stays.
      if (::stat(out.back().name.c_str(), &st) == 0 &&
          !c_.firstTimeSeen(static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino), k)) {
        out.pop_back();
        return;
      }
    }
    // Comes last, so that a rejected or repeated file leaves no flag without a record.
    if (c_.regular_) (k == 0 ? *c_.regular_ : regular_[k]).push_back(e.isRegular);
  }

  // The name, or with a "/" in the pattern the path below the starting folder.
  bool matchesAny(const std::vector<std::string>& patterns, const std::string& dir,
                  const std::string& name, bool negatedOnly) {
    // negatedOnly chooses which half of a list is tried: the patterns with "!" or those without.
    for (const std::string& pattern : patterns) {
      const bool negated = pattern.starts_with('!');
      if (negated != negatedOnly) continue;
      const char* p = pattern.c_str() + (negated ? 1 : 0);
      if (std::strchr(p, '/')) {
        std::string relative = dir.size() > rootSize_ ? dir.substr(rootSize_) : std::string();
        while (!relative.empty() && relative.front() == kPathSeparator) relative.erase(0, 1);
        relative = relative.empty() ? name : joined(relative, name);
        if (::fnmatch(p, relative.c_str(), 0) == 0) return true;
      } else if (::fnmatch(p, name.c_str(), 0) == 0) {
        return true;
      }
    }
    return false;
  }
  // Exclusions win over inclusions. With the globs "*.cpp" and "!test*", "main.cpp" is taken,
  // while "test1.cpp" and "notes.txt" are not.
  bool takesFile(const std::string& dir, const std::string& name) {
    if (matchesAny(opts_.excludeFiles, dir, name, false)) return false;
    if (matchesAny(opts_.globs, dir, name, true)) return false;
    return !onlyGlobs_ || matchesAny(opts_.globs, dir, name, false);
  }
  // Globs without "!" are not asked here: "*.cpp" would otherwise keep the walk out of a folder
  // named "src".
  bool entersFolder(const std::string& dir, const std::string& name) {
    return !matchesAny(opts_.excludeFolders, dir, name, false) &&
           !matchesAny(opts_.globs, dir, name, true);
  }

  Collector& c_;
  const WalkOptions& opts_;
  std::vector<FileMask>& masks_;
  std::vector<FileList> records_;
  std::vector<std::vector<bool>> regular_;
  std::size_t rootSize_;
  bool filtering_;
  bool onlyGlobs_ = false;
  std::vector<Identity> ancestors_;
  std::u16string nameBuf_;
  FileList scratch_;
  std::size_t entriesSeen_ = 0;
};

std::size_t Collector::collectedSoFar() const {
  return out_.size() + (walking_ ? walking_->held() : 0);
}

// Inserts and tests in one step, so asking is also marking: a second call with the same three
// values returns false.
bool Collector::firstTimeSeen(std::uint64_t device, std::uint64_t inode, std::size_t pattern) {
  return seen_.insert({device, inode, pattern}).second;
}

void Collector::reportOnce(const char* message, int errorNumber, const std::string& path) {
  // The path alone is the key, so a path keeps its first message even if it later fails for
  // another reason.
  if (!reported_.insert(path).second) return;
  failureLog().add(message, systemErrorText(errorNumber), path, FailureKind::kReadError);
}

DateTime filetimetodatetime(FileTime ft) {
  return localDateTimeFromFileTime(ft);
}

bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out) {
  std::string name;
  name.reserve(folder.size() + 1 + entry.name.size());
  // The separator is added without a test, so the name's length is exactly folder + 1 + entry
  // name, the sum that take() compares with the limit.
  name.append(folder).push_back(kPathSeparator);
  name += entry.name;
  return filterNamedFile(std::move(name), entry, criteria, out);
}

// On true the new record is the last one in out, which take() relies on when it reads or removes
// out.back(); on false out is unchanged. Dates are compared as local time.
bool filterNamedFile(std::string name, const DirEntry& entry, const SearchCriteria& criteria,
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
  info.name = std::move(name);
  info.size = entry.size;
  info.createdate = created;
  info.lastwritedate = written;
  out.push_back(std::move(info));
  return true;
}

void Collector::searchfile(const std::string& folder, const std::vector<std::u16string>& extlist) {
  if (extlist.empty()) return;
  std::vector<FileMask> masks;
  masks.reserve(extlist.size());
  checkFolder(folder);
  for (const std::u16string& ext : extlist) {
    std::u16string pattern = ext;
    if (criteria_.filename.use) {
      // The mask stands for the whole name before the final extension: "*.doc" with
      // the mask "*决定" becomes "*决定.doc".
      std::u16string merged;
      for (char16_t c : ext) {
        if (c == u'*')
          merged += criteria_.filename.filterstr;
        else
          merged.push_back(c);
      }
      pattern = std::move(merged);
    }
    checkPattern(pattern);
    masks.emplace_back(std::move(pattern));
  }
  Walker walker(*this, masks, folder);
  walking_ = &walker;
  // Clears the pointer when an exception leaves the walk, such as InvalidMaskError from a mask's
  // first use; the walker is a local and walking_ would otherwise outlive it.
  struct Done {
    const Walker*& walking;
    ~Done() { walking = nullptr; }
  } done{walking_};
  if (options_.follow) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) walker.walkOnce(folder, st, 0);
  } else {
    walker.walk(folder, 0);
  }
  // Cleared before deliver(), which moves the records out but leaves the lists at their size:
  // held() would count them a second time. A cancelled walk also delivers what it had gathered.
  walking_ = nullptr;
  walker.deliver();
}

bool Collector::addFile(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    throw std::system_error(errno, std::generic_category(), path);
  DirEntry entry;
  std::size_t slash = path.find_last_of(kPathSeparator);
  entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
  entry.isRegular = S_ISREG(st.stx_mode);
  entry.size = static_cast<std::int64_t>(st.stx_size);
  entry.lastWriteTime = fileTimeFromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  // Not every file system records a creation time. Without one the last write time stands in, and
  // the creation date filter then judges that.
  entry.creationTime = (st.stx_mask & STATX_BTIME)
                           ? fileTimeFromUnix(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                           : entry.lastWriteTime;
  if (options_.follow) {
    // statx() gives the device in two halves; makedev() joins them into the form of the st_dev
    // that the walk uses.
    const std::uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    if (!firstTimeSeen(device, st.stx_ino, Walker::kFolder - 1)) return false;
  }
  if (!filterNamedFile(path, entry, criteria_, out_)) return false;
  if (regular_) regular_->push_back(entry.isRegular);
  return true;
}

// Each call has a Collector of its own, so nothing seen or reported carries over. The flag is read
// through the pointer during the walk and must live until the call returns.
void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                const SearchCriteria& criteria, FileList& out, const std::atomic<bool>* cancel) {
  std::function<bool()> cancelled;
  if (cancel) cancelled = [cancel] { return cancel->load(); };
  Collector(criteria, out, std::move(cancelled)).searchfile(folder, extlist);
}

}  // namespace lorvane
