// Text in scans, for the search: picture files read as their recognised pages, and a
// PDF page without text recognised from its drawing. Used only when the run asks for
// it (RunRequest::ocr); each page recognised tells the run (onPageRecognised).
//
// Threading: each thread keeps its own recognition engine, started on first use.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "matchers/failure_kind.h"

namespace lorvane {

struct RunRequest;
class TPdfDocument;
namespace ocr {
class Recognizer;
}

// The calling thread's recognition engine for languages (started on first use, again
// when the languages change). Throws ocr::OcrError (kNoLanguageData) for languages
// that are not a list of names (ocrLanguagesValid).
ocr::Recognizer& threadRecognizer(const std::string& languages);

// The picture files read with the option on: .JPG, .JPEG, .PNG, .TIF, .TIFF, .BMP.
bool isPictureFile(const std::string& path);

// True for a list of languages as Tesseract names them: names of letters, digits and
// "_" joined by "+" ("chi_sim+eng"). Anything else (a path, say) is refused before
// Tesseract looks for files by it.
bool ocrLanguagesValid(std::string_view languages);

// True when one of the request's texts is on a recognised page, by the rules of a
// PDF page (matchers/unit_search.h, UnitComparison::kPdfPage).
bool recognisedPageHolds(const std::u16string& page, const RunRequest& request);

// The largest picture a scanned PDF page may declare: an A3 sheet scanned at 1200 dpi.
inline constexpr std::uint64_t kMaxPdfPicturePixels = 300'000'000;

// The text of the current page of pdf, drawn at about 300 dpi (bounded in pixels) and
// recognised. Throws ocr::OcrError or the drawing's own errors.
std::u16string recognisePdfPage(TPdfDocument& pdf, const RunRequest& request);

// The content matcher of picture files: every page recognised and searched as a PDF
// page is (kept: handed to the sink with the recognised mark).
bool findinimage(const std::string& path, const RunRequest& request);

// The kind of a failure to recognise (an ocr::OcrError's kind; kOther for any other
// error).
FailureKind ocrFailureKind(const std::exception& e);

}  // namespace lorvane
