#include "hits/hit_finder.h"

#include <exception>
#include <new>

#include "hits/text_hits.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane::hits {
namespace {

struct KindEntry {
  const char16_t* extension;
  FileKind kind;
};

// The extensions as the search maps them to its matchers; every other one is text.
constexpr KindEntry kKinds[] = {
    {u".DOC", FileKind::kWord},         {u".DOCX", FileKind::kWord},
    {u".WPS", FileKind::kWord},         {u".XLS", FileKind::kSpreadsheet},
    {u".XLSX", FileKind::kSpreadsheet}, {u".ET", FileKind::kSpreadsheet},
    {u".ETT", FileKind::kSpreadsheet},  {u".PDF", FileKind::kPdf},
    {u".TXT", FileKind::kText},         {u".PPTX", FileKind::kSlides},
    {u".PPSX", FileKind::kSlides},      {u".POTX", FileKind::kSlides},
    {u".PPT", FileKind::kSlides},       {u".PPS", FileKind::kSlides},
    {u".DPS", FileKind::kSlides},       {u".ODT", FileKind::kOdfText},
    {u".ODP", FileKind::kOdfText},      {u".OTT", FileKind::kOdfText},
    {u".OTP", FileKind::kOdfText},      {u".FODT", FileKind::kOdfText},
    {u".FODP", FileKind::kOdfText},     {u".ODS", FileKind::kOdfSheet},
    {u".OTS", FileKind::kOdfSheet},     {u".FODS", FileKind::kOdfSheet},
    {u".RTF", FileKind::kRtf},          {u".OFD", FileKind::kOfd},
};

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

FileKind fileKindOf(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return FileKind::kText;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const KindEntry& e : kKinds)
    if (ext == e.extension) return e.kind;
  return FileKind::kText;
}

void cutContext(std::u16string_view text, std::size_t unitBegin, std::size_t unitEnd,
                std::size_t at, std::size_t length, Hit& hit) {
  unitEnd = std::min(unitEnd, text.size());
  unitBegin = std::min(unitBegin, at);
  std::size_t begin = at - unitBegin > kContextRadius ? at - kContextRadius : unitBegin;
  std::size_t end = std::min(unitEnd, at + length + kContextRadius);
  end = std::max(end, std::min(at + length, text.size()));
  if (begin > unitBegin && isLowSurrogate(text[begin]) && begin < at) ++begin;
  if (end < unitEnd && end > at + length && isHighSurrogate(text[end - 1])) --end;
  hit.context.assign(text.substr(begin, end - begin));
  hit.start = at - begin;
  hit.length = std::min(length, hit.context.size() - hit.start);
  hit.cutBefore = begin > unitBegin;
  hit.cutAfter = end < unitEnd;
}

HitResult findHits(const std::string& path, const HitRequest& request) {
  HitCollector out(request);
  try {
    const FileKind kind = fileKindOf(path);
    switch (kind) {
      case FileKind::kText:
        findTextHits(path, request, out);
        break;
      case FileKind::kWord:
        findWordHits(path, request, out);
        break;
      case FileKind::kSpreadsheet:
      case FileKind::kOdfSheet:
        findSheetHits(path, request, kind == FileKind::kOdfSheet, out);
        break;
      case FileKind::kPdf:
        findPdfHits(path, request, out);
        break;
      case FileKind::kRtf:
        findRtfHits(path, request, out);
        break;
      case FileKind::kSlides:
      case FileKind::kOdfText:
      case FileKind::kOfd:
        findUnitHits(path, request, kind, out);
        break;
    }
  } catch (const std::bad_alloc&) {
    return out.fail("out of memory", FailureKind::kTooLarge);
  } catch (const std::exception& e) {
    return out.fail(e.what(), failureKindOf(e, {}));
  } catch (...) {
    return out.fail("unknown error", FailureKind::kOther);
  }
  return out.finish();
}

}  // namespace lorvane::hits
