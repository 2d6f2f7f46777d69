// What one search run asks of every reader: built once when the run starts, from
// the front end's texts and settings, and handed to the engine, every content
// matcher and every hit finder. Nothing a reader needs during a run is read from a
// process-wide flag: two runs (or a run and a preview) never see each other's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class UnitSink;
namespace cache {
class TextCache;
}

inline constexpr int kDefaultFileTimeoutSeconds = 120;
inline constexpr std::uint64_t kDefaultReaderMemoryLimit = 1ull << 30;  // 1 GB

// The bounds a document is read under, in its reader helper.
struct ReadLimits {
  int fileTimeoutSeconds = kDefaultFileTimeoutSeconds;         // per file, at least 1
  std::uint64_t memoryLimitBytes = kDefaultReaderMemoryLimit;  // per helper; 0: no limit
};

inline constexpr const char* kDefaultOcrLanguages = "chi_sim+eng";

// Text in scans: PDF pages that show pictures but carry no text, and picture files
// (.jpg, .jpeg, .png, .tif, .tiff, .bmp, when the run reads them), recognised with
// Tesseract. Off unless the user asks: it is slow.
struct OcrSetting {
  bool enabled = false;
  std::string languages = kDefaultOcrLanguages;  // Tesseract's form: "chi_sim+eng"
};

struct RunRequest {
  // The texts as given: ","-separated (the form the helpers' messages carry).
  std::u16string texts;
  // The same split at "," once, in order, no trimming; empty items stay (they match
  // nothing).
  std::vector<std::u16string> textList;
  // True when letters must match in case.
  bool matchCase = false;
  // True when the texts are also looked for outside a document's main story: the
  // headers, footers, footnotes, endnotes, comments and text boxes of word-processor
  // documents and the annotations of PDF pages ("包括页眉、页脚、脚注、批注和文本框").
  bool allText = false;
  ReadLimits limits;
  OcrSetting ocr;
  // Called after each page recognised (in the process that recognises it): a reader
  // helper tells its parent, which counts the page and renews the file's time limit.
  std::function<void()> onPageRecognised;
  // Set on the request a reader helper hands a matcher when the document is to be
  // kept in the text cache: the matcher then reads the whole document and hands every
  // unit it searches to the sink instead of answering (matchers/unit_search.h).
  UnitSink* keep = nullptr;
  // The text cache of the run (nullptr: none): documents whose kept units are valid are
  // answered from them; the others are read and kept by the reader helpers, which open
  // the same cache folder themselves.
  std::shared_ptr<cache::TextCache> cache;
  // The front end asks for the hits of each file found (the window's hits pane,
  // lorvane-cli -o hits): a found document's units are written to the cache before its
  // answer comes, so that its hits come from them. Otherwise they are written beside
  // the reading, a moment later.
  bool hitsFollow = false;

  // A request for texts; textList follows from them.
  static RunRequest forTexts(std::u16string texts, bool matchCase, ReadLimits limits = {});
};

}  // namespace lorvane
