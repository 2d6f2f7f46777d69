// The .xls files of the shared corpus: each one expected to open yields every text it
// must and none it must not; each one expected to fail fails with its reason.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "tests/biff/biff_test_support.h"

namespace lorvane {
namespace {

using testing::finds;
using testing::loadInto;

// Only the value "fail" in expect is compared; whatever else stands there means the workbook must
// open. failKind is used for failing rows, the two text lists for opening ones.
struct ManifestRow {
  std::string path, expect, failKind;
  std::vector<std::string> mustFind, mustNotFind;
};

std::vector<std::string> splitTexts(const std::string& field) {
  std::vector<std::string> out;
  // Without this return an empty field would give one empty text instead of no texts.
  if (field.empty()) return out;
  std::size_t at = 0;
  for (;;) {
    std::size_t bar = field.find(" || ", at);
    // For "a || b" the first pass finds bar at 1 and takes "a", then at becomes 5. The second pass
    // finds no bar, and substr clips the huge length to the rest, "b".
    out.push_back(field.substr(at, bar - at));
    if (bar == std::string::npos) return out;
    at = bar + 4;
  }
}

std::vector<ManifestRow> xlsRows() {
  std::ifstream in(std::string(LORVANE_CORPUS_DIR) + "/manifest.tsv");
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    // rfind with position 0 is a starts-with test, so "xls/" further along a path does not count.
    if (f.size() < 5 || f[0].rfind("xls/", 0) != 0) continue;
    rows.push_back({f[0], f[1], f[2], splitTexts(f[3]), splitTexts(f[4])});
  }
  return rows;
}

// The reason each kind of expected failure must give.
std::string expectedReason(const std::string& failKind) {
  if (failKind == "xor") return "E1002: Unknown type of encryption";
  if (failKind == "user-password" || failKind == "rc4-cryptoapi") {
    return "E1003: File is encrypted, password missing.";
  }
  // An unlisted kind gives an empty reason, so the caller then checks only that a carriage return
  // is in the error.
  return "";
}

TEST(BiffCorpus, EveryWorkbookYieldsItsTextsOrFailsWithItsReason) {
  std::vector<ManifestRow> rows = xlsRows();
  // A manifest that cannot be opened also ends here, since xlsRows then returns no rows.
  ASSERT_FALSE(rows.empty()) << "no .xls rows in the manifest under " << LORVANE_CORPUS_DIR;
  int opened = 0;
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.path);
    std::string path = std::string(LORVANE_CORPUS_DIR) + "/" + row.path;
    std::ifstream probe(path, std::ios::binary);
    // Zeroed so that a file too short to fill it is not judged on stray bytes.
    char sig[8] = {};
    probe.read(sig, 8);
    if (!CompoundFile::hasSignature({reinterpret_cast<std::uint8_t*>(sig), 8})) {
      // Not a compound file: the loading door never hands it to this reader.
      EXPECT_EQ(row.expect, "fail");
      continue;
    }
    // A new workbook for each row keeps the texts of one file from satisfying the next.
    TXLSWorkbook wb;
    std::string error;
    try {
      loadInto(wb, [&] { loadBiffWorkbook(path, wb); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (row.expect == "fail") {
      // ASSERT leaves the whole test, so the rows after this one are not run.
      ASSERT_FALSE(error.empty()) << "opened although it should fail (" << row.failKind << ")";
      EXPECT_EQ(error.rfind("Error on reading record # ", 0), 0u) << error;
      std::string reason = "\r";
      reason += expectedReason(row.failKind);
      EXPECT_NE(error.find(reason), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(error.empty()) << error;
    ++opened;
    for (const std::string& text : row.mustFind) {
      EXPECT_TRUE(finds(wb, text)) << "must find: " << text;
    }
    for (const std::string& text : row.mustNotFind) {
      // Ignoring case makes this check stricter: a forbidden text may not turn up in another
      // spelling either.
      EXPECT_FALSE(finds(wb, text, true)) << "must not find: " << text;
    }
  }
  // Keeps the test from passing when nearly all rows are expected to fail.
  EXPECT_GT(opened, 10);
}

}  // namespace
}  // namespace lorvane
