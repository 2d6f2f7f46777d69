// The hit finders: for a file that the search lists, every place where its texts occur.
// Each kind of file has its own, beside its content matcher, reading the file with the
// matcher's reader and comparing as the matcher compares (decoding, case folding, what
// one unit is, PDFium's search), so that a file the matcher accepts has at least one
// hit and a file it refuses has none.
//
// Threading: any thread. PDF files take the process-wide exclusive reader lock for
// each page, so a running search and a preview take turns with PDFium.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "hits/hit.h"
#include "matchers/run_request.h"

namespace lorvane::cache {
class TextCache;
}

namespace lorvane::hits {

struct HitRequest {
  std::u16string texts;    // ","-separated, as the search takes them
  bool matchCase = false;  // the search's match-case flag
  bool allText = false;    // the search's all-text flag: stories beyond the main text too
  OcrSetting ocr;          // the search's: scans and pictures recognised
  // Called after each page recognised (a reader helper tells its parent, which renews
  // the file's time limit); may be empty.
  std::function<void()> onPageRecognised;
  HitLimits limits;
  // Set from any thread to stop early; the result then says cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // The text cache of the search: where it holds what the search read of a file, the
  // hits come from that instead of the file. May be empty.
  std::shared_ptr<cache::TextCache> cache;
  // Given each listed hit as soon as it is known (in document order), on the calling
  // thread, before findHits returns; the first one arrives long before a large file
  // has been read to its end.
  std::function<void(const Hit&)> onHit;
};

// Every hit in the file at path, by the hit finder its kind's registry row names (the
// kind the search reads it as). Never throws: a file that cannot be read gives a
// result with the reason in error.
HitResult findHits(const std::string& path, const HitRequest& request);

// Fills in the hit finder column of the registry of kinds (documentKinds()); findHits
// does so itself before its first file.
void registerHitFinders();

}  // namespace lorvane::hits
