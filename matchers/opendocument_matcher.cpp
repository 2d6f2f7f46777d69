#include "matchers/opendocument_matcher.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "matchers/content_kind.h"
#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "matchers/text_unit_matcher.h"
#include "matchers/unit_search.h"
#include "opendocument/odf_package.h"
#include "opendocument/odf_text_reader.h"
#include "opendocument/ods_cells.h"
#include "opendocument/opendocument_messages.h"
#include "package/package_messages.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"
#include "spreadsheet/workbook.h"

namespace lorvane {
namespace {

// Puts the cells of an OpenDocument spreadsheet into the workbook model, one data
// worksheet per sheet; positions outside the model's sheet size are dropped, and the
// first sheet that loses cells so is remembered.
class WorkbookFiller : public opendocument::OdsCellSink {
 public:
  explicit WorkbookFiller(TXLSWorkbook& book) : book_(book) {}

  void sheet(std::u16string_view name) override {
    sheet_ = &book_.FManager.FWorksheets.Add();
    sheet_->FName.assign(name);
  }
  void cell(std::int64_t row, std::int64_t column, std::u16string_view text) override {
    if (!sheet_) return;
    if (row > kXLSMaxRow || column > kXLSMaxCol) {
      if (!cut_) cut_ = sheet_->FName;
      return;
    }
    sheet_->FCells.StoreString(static_cast<int>(column), static_cast<int>(row), 0, text);
  }
  const std::optional<std::u16string>& cut() const { return cut_; }

 private:
  TXLSWorkbook& book_;
  TXLSDataWorksheet* sheet_ = nullptr;
  std::optional<std::u16string> cut_;
};

constexpr const char* kOdsMediaType = "application/vnd.oasis.opendocument.spreadsheet";

}  // namespace

bool findinopendocument(const std::string& path, const std::u16string& texts) {
  return findinopendocument(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinopendocument(const std::string& path, const RunRequest& request) {
  const std::u16string& texts = request.texts;
  TextUnitMatcher matcher(texts, request.matchCase);
  if (matcher.nothingToFind() && !request.keep) return false;
  try {
    std::optional<opendocument::OdfDocument> doc =
        opendocument::OdfDocument::open(std::make_shared<FileSource>(path));
    if (!doc) throw opendocument::OdfError(opendocument_messages::kNotOpenDocument);
    std::unique_ptr<InputStream> content = doc->openContent();
    if (request.keep) request.keep->setComparison(UnitComparison::kText);
    auto sink = [&matcher, &request, place = std::uint64_t{0}](std::u16string_view unit) mutable {
      if (!request.keep) return matcher.matches(unit);
      request.keep->add(place++, unit);
      return false;
    };
    // The comments, headers and footers too when the run asks for them.
    opendocument::OdfStoryOptions stories;
    stories.comments = request.allText;
    stories.masterPages = stories.comments && doc->isFlat();
    if (opendocument::readOdfTextUnits(*content, sink, stories)) return true;
    if (!stories.comments) return false;
    std::unique_ptr<InputStream> styles = doc->openStyles();
    if (!styles) return false;
    stories.masterPages = true;
    return opendocument::readOdfTextUnits(*styles, sink, stories);
  } catch (const std::exception& e) {
    if (std::optional<bool> found = findAsItsContent(DocumentKind::kOpenDocument, path, request))
      return *found;
    failureLog().add(failure_messages::kOpenDocument, e, path);
    return false;
  }
}

bool loadOdsWorkbook(const std::string& path, TXLSWorkbook& book,
                     std::optional<std::u16string>* cutSheet) {
  std::optional<opendocument::OdfDocument> doc =
      opendocument::OdfDocument::open(std::make_shared<FileSource>(path));
  // A text document or presentation under a spreadsheet's name holds no cells.
  const std::string& type = doc ? doc->mimeType() : std::string();
  if (!doc || (!type.empty() && type.rfind(kOdsMediaType, 0) != 0)) return false;
  book.Clear(0);
  book.FManager.Filename = path;
  book.FManager.setVersion(xvExcelUnknown);
  book.FManager.BeforeRead();
  {
    WorkbookFiller filler(book);
    std::unique_ptr<InputStream> content = doc->openContent();
    opendocument::readOdsCells(*content, filler);
    if (cutSheet) *cutSheet = filler.cut();
  }
  book.AfterRead();
  book.FManager.AfterRead();
  return true;
}

bool findinods(const std::string& path, const std::u16string& texts) {
  return findinods(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinods(const std::string& path, const RunRequest& request) {
  try {
    // Loaded whole, then scanned once per text, as the spreadsheet matcher does.
    TXLSWorkbook book;
    std::optional<std::u16string> cut;
    if (loadOdsWorkbook(path, book, &cut)) {
      // Kept, the cells are handed over instead of searched.
      const std::vector<std::u16string> none;
      if (request.keep) keepCells(book, *request.keep);
      for (const std::u16string& text : request.keep ? none : request.textList) {
        book.BeginFindText();
        if (book.FindText(text, !request.matchCase)) return true;
      }
      // Not found in what the sheets could hold: the cells past their end were not
      // searched, which the user must learn.
      if (cut)
        failureLog().add(failure_messages::kExcel,
                         formatMessage(opendocument_messages::kSheetCut, utf16ToUtf8(*cut)), path,
                         FailureKind::kTooLarge);
      return false;
    }
  } catch (const std::bad_alloc&) {
    failureLog().add(failure_messages::kExcel, failure_messages::kWorkbookOutOfMemory, path,
                     FailureKind::kTooLarge);
    return false;
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kExcel, e, path);
    return false;
  }
  // No OpenDocument spreadsheet: another OpenDocument file is searched as what it is,
  // and anything else as a workbook (an Excel or WPS workbook under such a name).
  if (std::optional<bool> found = findAsItsContent(DocumentKind::kOpenDocumentSheet, path, request))
    return *found;
  return findinexcel(path, request);
}

}  // namespace lorvane
