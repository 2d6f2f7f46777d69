/*
 * Tests that workbooks are recognised by content, that loading replaces a document's sheets, and
 * that searching reports hits, misses and failures correctly. Small packages are built in memory
 * and written to a temporary directory where a path is needed; the last test instead walks a
 * corpus on disk. The case flag and the failure log are shared by the whole process, so the search
 * tests set both before relying on them and reset them at the end.
 */
#include "spreadsheet/xls_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/text_codec.h"
#include "tests/test_support.h"
#include "tests/xlsx/workbook_package.h"

namespace lorvane {
namespace {

using test::WorkbookPackage;
using test::worksheet;

// Turns the outcome of a load into text that a table can compare. Success has its own marker
// because an empty message has another meaning in the table below.
std::string loadError(const std::string& path) {
  try {
    TXLSDocument doc;
    doc.LoadFromFile(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string twoCellBook() {
  // The cells carry their text inline (t="str"), so the package needs no shared strings part.
  WorkbookPackage pkg;
  pkg.sheets.push_back({"S", worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>ABC</v></c>"
                                       "<c r=\"B1\" t=\"str\"><v>second text</v></c></row>")});
  return pkg.build();
}

TEST(XlsDocument, FormatDetectionByFirstBytes) {
  testing::TempDir dir;
  // File names disagree with the contents on purpose: a package named .xls must load, and
  // compound-file bytes named .xlsx must not be treated as a package. An empty message means that
  // some error is expected, but not the XLSX one.
  struct Case {
    const char* label;
    std::string name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "empty.xlsx", "", "XLSX File read error."},
      {"one byte", "one.xls", "P", "XLSX File read error."},
      {"text named .xls", "text.xls", "a,b,c\n1,2,3\n", "XLSX File read error."},
      {"RTF named .xls", "doc.xls", "{\\rtf1\\ansi hello}", "XLSX File read error."},
      {"data before the first local header", "sfx.xlsx", "MZ" + twoCellBook(),
       "XLSX File read error."},
      {"package named .xls", "package.xls", twoCellBook(), "(no error)"},
      {"compound file", "old.xlsx",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), ""},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(c.name, c.bytes);
    std::string error = loadError(path);
    if (c.message.empty()) {
      EXPECT_NE(error, "(no error)") << c.label;  // goes to the compound-file reader
      EXPECT_NE(error, "XLSX File read error.") << c.label;
    } else {
      EXPECT_EQ(error, c.message) << c.label;
    }
  }
  // This name is never written to the directory, so opening it must fail with the system's own
  // reason.
  std::string missing = dir / "gone.xlsx";
  EXPECT_EQ(loadError(missing), "Cannot open file \"" + missing + "\". No such file or directory");
}

TEST(XlsDocument, LoadReplacesTheDefaultSheet) {
  TXLSDocument doc;
  // A new document already holds one sheet. Loading three must give 3, not 4, which shows that the
  // first one is dropped.
  EXPECT_EQ(doc.FManager.FWorksheets.Count(), 1);
  WorkbookPackage pkg;
  for (const char* name : {"a", "b", "c"})
    pkg.sheets.push_back({name, worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
  doc.LoadFromStream(std::make_shared<MemorySource>(pkg.build()));
  ASSERT_EQ(doc.Count(), 3);
  EXPECT_EQ(doc.FManager.FWorksheets[2].FName, u"c");
}

TEST(ExcelMatcher, FindsTextsAndLogsFailures) {
  testing::TempDir dir;
  std::string book = dir.write("book.xlsx", twoCellBook());
  std::string text = dir.write("fake.xls", "not a workbook");
  failureLog().clear();
  matchCaseFlag = true;
  // The search list is split at commas and one hit is enough: "missing" is in no cell, "second" is
  // part of B1.
  EXPECT_TRUE(findinexcel(book, u"missing,second"));
  EXPECT_FALSE(findinexcel(book, u"abc"));
  EXPECT_FALSE(findinexcel(book, u"zzz,"));  // the empty last text finds nothing
  matchCaseFlag = false;
  EXPECT_TRUE(findinexcel(book, u"abc"));
  EXPECT_FALSE(findinexcel(book, u"ABC second"));  // no match across cells
  // A text that is not found is no failure, so the searches so far leave the log empty.
  EXPECT_EQ(failureLog().count(), 0u);
  EXPECT_FALSE(findinexcel(text, u"x"));
  ASSERT_EQ(failureLog().count(), 1u);
  // An unreadable file yields false and one entry of three parts joined by "|": heading, error
  // message and path.
  EXPECT_EQ(failureLog().entries()[0], "处理excel文件失败。|XLSX File read error.|" + text);
  matchCaseFlag = false;
  failureLog().clear();
}

// An empty field gives no texts at all. For "a || bc" the first pass takes "a" and moves start to
// 5, past the four-character separator; the second finds no separator, takes the rest, "bc", and
// ends the loop.
std::vector<std::string> splitTexts(const std::string& field) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (!field.empty()) {
    std::size_t sep = field.find(" || ", start);
    out.push_back(field.substr(start, sep - start));
    if (sep == std::string::npos) break;
    start = sep + 4;
  }
  return out;
}

// Every ".xlsx" of the corpus: the texts it must contain are found, those it must not
// are not (in any case), and a file expected to fail gives exactly one failure entry.
TEST(ExcelMatcher, Corpus) {
  std::ifstream manifest(std::string(LORVANE_CORPUS_DIR) + "/manifest.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << LORVANE_CORPUS_DIR;
  std::string line;
  int files = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // Column 0 is the path, 1 the expected outcome, 3 the texts that must be found and 4 those
    // that must not. Shorter lines and other file types are passed over.
    if (f.size() < 5 || f[0].rfind("xlsx/", 0) != 0) continue;
    ++files;
    const std::string path = std::string(LORVANE_CORPUS_DIR) + "/" + f[0];
    failureLog().clear();
    if (f[1] == "fail") {
      matchCaseFlag = false;
      for (const std::string& t : splitTexts(f[4]))
        EXPECT_FALSE(findinexcel(path, utf8ToUtf16(t))) << f[0] << ": " << t;
      // Each search opens the file anew and logs its own failure, so two texts mean two entries.
      EXPECT_EQ(failureLog().count(), splitTexts(f[4]).size()) << f[0];
      continue;
    }
    // Wanted texts are searched with case respected and unwanted ones without, the harder
    // condition in both directions.
    matchCaseFlag = true;
    for (const std::string& t : splitTexts(f[3]))
      EXPECT_TRUE(findinexcel(path, utf8ToUtf16(t))) << f[0] << ": " << t;
    matchCaseFlag = false;
    for (const std::string& t : splitTexts(f[4]))
      EXPECT_FALSE(findinexcel(path, utf8ToUtf16(t))) << f[0] << ": " << t;
    EXPECT_EQ(failureLog().count(), 0u)
        << f[0] << ": " << (failureLog().count() ? failureLog().entries()[0] : "");
  }
  // Without this a manifest that lists no ".xlsx" file would pass without testing anything.
  EXPECT_GT(files, 0);
  failureLog().clear();
  matchCaseFlag = false;
}

}  // namespace
}  // namespace lorvane
