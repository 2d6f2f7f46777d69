#include "matchers/ocr_matcher.h"

#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/run_request.h"
#include "matchers/unit_search.h"
#include "ocr/recognizer.h"
#include "pdf/pdf_document.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

constexpr const char16_t* kPictureExtensions[] = {u".JPG", u".JPEG", u".PNG",
                                                  u".TIF", u".TIFF", u".BMP"};

}  // namespace

ocr::Recognizer& threadRecognizer(const std::string& languages) {
  thread_local std::unique_ptr<ocr::Recognizer> recognizer;
  thread_local std::string started;
  if (!recognizer || started != languages) {
    recognizer.reset();
    if (!ocrLanguagesValid(languages)) {
      throw ocr::OcrError(ocr::OcrError::Kind::kNoLanguageData,
                          "Not a list of recognition languages: " + languages);
    }
    recognizer = std::make_unique<ocr::Recognizer>(languages);
    started = languages;
  }
  return *recognizer;
}

bool isPictureFile(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const char16_t* e : kPictureExtensions)
    if (ext == e) return true;
  return false;
}

bool ocrLanguagesValid(std::string_view languages) {
  if (languages.empty() || languages.size() > 200) return false;
  bool atStart = true;
  for (char c : languages) {
    if (c == '+') {
      if (atStart) return false;
      atStart = true;
      continue;
    }
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
    atStart = false;
  }
  return !atStart;
}

bool recognisedPageHolds(const std::u16string& page, const RunRequest& request) {
  cache::Document units;
  units.add(1, page);
  return firstUnitHolding(units, UnitComparison::kPdfPage, request.texts, request.matchCase) == 0;
}

std::u16string recognisePdfPage(TPdfDocument& pdf, const RunRequest& request) {
  ocr::Recognizer& recognizer = threadRecognizer(request.ocr.languages);
  // Drawing a picture inflates all its pixels, however small it is drawn: a picture
  // that declares more than a large scan has is refused before.
  const std::uint64_t declared = pdf.PageLargestImagePixels();
  if (declared > kMaxPdfPicturePixels) {
    throw ocr::OcrError(ocr::OcrError::Kind::kTooLarge,
                        "its picture is too large to recognise (" +
                            std::to_string(declared / 1'000'000) + " million pixels, at most " +
                            std::to_string(kMaxPdfPicturePixels / 1'000'000) + " million)");
  }
  const TPdfDocument::GrayPage page = pdf.RenderPageGray(ocr::kDpi, ocr::kMaxPixels);
  if (page.pixels.empty()) return {};
  return recognizer.recognizeGray(page.pixels.data(), page.width, page.height, page.width,
                                  page.dpi);
}

FailureKind ocrFailureKind(const std::exception& e) {
  const auto* error = dynamic_cast<const ocr::OcrError*>(&e);
  if (!error)
    return dynamic_cast<const std::bad_alloc*>(&e) ? FailureKind::kTooLarge
                                                   : FailureKind::kReadError;
  switch (error->kind()) {
    case ocr::OcrError::Kind::kTooLarge:
      return FailureKind::kTooLarge;
    case ocr::OcrError::Kind::kDamaged:
      return FailureKind::kDamaged;
    case ocr::OcrError::Kind::kUnsupported:
      return FailureKind::kUnsupported;
    case ocr::OcrError::Kind::kTimeOut:
      return FailureKind::kTimedOut;
    case ocr::OcrError::Kind::kNoLanguageData:
      return FailureKind::kOther;
  }
  return FailureKind::kOther;
}

bool findinimage(const std::string& path, const RunRequest& request) {
  if (request.keep) request.keep->setComparison(UnitComparison::kPdfPage);
  bool found = false;
  try {
    threadRecognizer(request.ocr.languages)
        .recognizeFile(path, [&](int page, std::u16string_view text) {
          if (request.onPageRecognised) request.onPageRecognised();
          const std::uint64_t place = kRecognisedPlace | static_cast<std::uint64_t>(page + 1);
          if (request.keep) {
            request.keep->add(place, text);
            return true;
          }
          found = recognisedPageHolds(std::u16string(text), request);
          return !found;
        });
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kImage, e.what(), path, ocrFailureKind(e));
  }
  return found;
}

}  // namespace lorvane
