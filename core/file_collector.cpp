#include "core/file_collector.h"

#include "core/file_mask.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

constexpr std::size_t kMaxPathBytes = 4096;

bool isBlankOrControl(char16_t c) { return c <= 0x20; }

std::u16string trimmed(const std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(s[b])) ++b;
  while (e > b && isBlankOrControl(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool passes(std::uint8_t compare, double value, double v1, double v2) {
  switch (compare) {
    case kCompareAtLeast: return value >= v1;
    case kCompareAtMost: return value <= v1;
    case kCompareBetween: return v1 <= value && value <= v2;
    default: return true;
  }
}

void checkFolder(const std::string& folder) {
  std::u16string wide = utf8ToUtf16(folder);
  if (trimmed(wide).empty()) throw CollectionError("搜索路径为空");
  if (folder.size() >= kMaxPathBytes) throw CollectionError("搜索路径太长：" + folder);
  if (!directoryExists(folder)) throw CollectionError("目录不存在：" + folder);
}

void checkPattern(const std::u16string& pattern) {
  bool bad = trimmed(pattern).empty();
  for (char16_t c : pattern) {
    if (c < 0x20 || c == 0x7F || c == u'"' || c == u'/' || c == u':' || c == u'<' ||
        c == u'>' || c == u'\\' || c == u'|')
      bad = true;
  }
  if (bad) throw CollectionError("文件类型或文件名通配符无效：" + utf16ToUtf8(pattern));
}

class Walker {
 public:
  Walker(FileMask& mask, const SearchCriteria& criteria, FileList& out,
         const std::atomic<bool>* cancel)
      : mask_(mask), criteria_(criteria), out_(out), cancel_(cancel) {}

  void walk(const std::string& dir) {
    if (cancel_ && cancel_->load()) return;
    std::vector<DirEntry> entries;
    if (!listDirectory(dir, entries)) return;  // unreadable or vanished: skipped
    for (const DirEntry& e : entries) {
      if (!e.isDirectory && !e.isLinkToDirectory) {
        nameBuf_.clear();
        appendUtf8AsUtf16(e.name, nameBuf_);
        if (mask_.matches(nameBuf_)) filterfile(dir, e, criteria_, out_);
      } else if (e.isDirectory) {
        std::string sub = dir;
        if (sub.empty() || sub.back() != kPathSeparator) sub.push_back(kPathSeparator);
        sub += e.name;
        walk(sub);
      }
      // A link to a directory is neither entered (a link cycle would never end) nor a file.
    }
  }

 private:
  FileMask& mask_;
  const SearchCriteria& criteria_;
  FileList& out_;
  const std::atomic<bool>* cancel_;
  std::u16string nameBuf_;
};

}  // namespace

DateTime filetimetodatetime(FileTime ft) { return localDateTimeFromFileTime(ft); }

bool filterfile(const std::string& folder, const DirEntry& entry, const SearchCriteria& criteria,
                FileList& out) {
  const TFilter_size& sf = criteria.size;
  bool sizeOk = true;
  if (sf.use) {
    // 64-bit counts compared exactly, not as doubles.
    switch (sf.compare) {
      case kCompareAtLeast: sizeOk = entry.size >= sf.value1; break;
      case kCompareAtMost: sizeOk = entry.size <= sf.value1; break;
      case kCompareBetween: sizeOk = sf.value1 <= entry.size && entry.size <= sf.value2; break;
      default: break;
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

void searchfile(const std::string& folder, const std::vector<std::u16string>& extlist,
                FileList& out, const std::atomic<bool>* cancel) {
  const SearchCriteria& criteria = searchCriteria();
  for (const std::u16string& ext : extlist) {
    std::u16string pattern = ext;
    if (criteria.filename.use) {
      // The mask stands for the whole name before the final extension: "*.doc" with
      // the mask "*决定" becomes "*决定.doc".
      std::u16string merged;
      for (char16_t c : ext) {
        if (c == u'*')
          merged += criteria.filename.filterstr;
        else
          merged.push_back(c);
      }
      pattern = std::move(merged);
    }
    checkFolder(folder);
    checkPattern(pattern);
    FileMask mask(pattern);
    Walker(mask, criteria, out, cancel).walk(folder);
  }
}

}  // namespace lorvane
