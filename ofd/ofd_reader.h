// OFD documents (GB/T 33190, the fixed-layout format of Chinese e-invoices and official
// papers): a ZIP package whose entry file OFD.xml names each document's root
// (DocBody/DocRoot); a document (Document.xml) lists its pages (Pages/Page@BaseLoc) and
// the template pages they draw on (CommonData/TemplatePage); a page's content file draws
// its layers, whose text objects (TextObject) hold text codes (TextCode).
//
// The units are the text objects, each with the text of all its text codes, page by
// page in the order of the page list and in drawing order: a page's background
// templates, its own content, its foreground templates. A template page is read the
// first time a page draws on it. Pages the document does not list are not read.
// Locations (ST_Loc) are resolved against the file that holds them, or against the
// package root when they begin with "/".
//
// Threading: one reading per thread.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "package/byte_stream.h"
#include "platform/text_units.h"

namespace lorvane::ofd {

class OfdError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit OfdError(const std::string& message,
                    std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// Bounds on what a file can make the reader follow.
inline constexpr int kMaxDocuments = 256;
inline constexpr int kMaxPages = 100000;     // per document
inline constexpr int kMaxTemplates = 10000;  // per document
inline constexpr int kMaxTemplatesPerPage = 64;
inline constexpr std::int64_t kMaxTextObjects = 10'000'000;  // per file

// True when the sink asked to stop. Throws OfdError with a reason (not an OFD package,
// encrypted, damaged).
bool readOfdUnits(std::shared_ptr<const RandomAccessSource> source, const TextUnitSink& sink);
bool readOfdFile(const std::string& path, const TextUnitSink& sink);

// The part a location names, as an archive member name: base is the folder of the file
// that holds the location ("" for the package root). Empty when the location leaves the
// package ("../" past the root). Exposed for the tests.
std::string resolveLocation(std::string_view base, std::string_view location);

}  // namespace lorvane::ofd
