// Writes the full-size crafted workbooks and packages of hostile_files.h, each in a
// folder of its own beside a small sound workbook holding the same text, so that a
// search of each folder shows what the crafted file gives and that its neighbour is
// still searched:
//
//   make_hostile_files OUT_DIR [NAME...]
//   /usr/bin/time -v build/bin/lorvane-cli -t xls,xlsx,docx -e HOSTILE_NEEDLE OUT_DIR/NAME
//
// Without names, every file is written (the bombs take a minute to deflate).
//
//   make_hostile_files --seeds FUZZ_DIR
//
// writes the small versions that the fuzz targets replay, as fuzz/<reader>/regress_*.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/hostile/hostile_documents.h"
#include "tests/hostile/hostile_files.h"

namespace {

using namespace lorvane::test;
using namespace lorvane::test::hostile;

// The example command in the header searches for this same word, so the two must change together.
constexpr const char* kNeedle = "HOSTILE_NEEDLE";

// Ends the program with status 1 on failure, so callers have no result to check, and files written
// earlier stay on disk. The folder must already exist, because opening a stream creates no
// directories.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // A failed open leaves the stream in a failed state and the insertion then does nothing, so this
  // one test also catches a missing folder.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // Dividing by 1024.0 keeps the fraction: 1536 bytes print as 1.5 KB.
  std::printf("%s: %.1f KB\n", path.c_str(), bytes.size() / 1024.0);
}

}  // namespace

// Small versions of the files, in the input form of each fuzz target.
void writeSeeds(const std::string& fuzz) {
  const std::string needle = kNeedle;
  auto biff = [](const std::vector<std::uint8_t>& stream) {
    return std::string(1, '\0') + std::string(stream.begin(), stream.end());
  };
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"biff/regress_sst_empty_continue", biff(sstWithEmptyContinues(40, 7, needle))},
      {"biff/regress_sst_empty_continue_at_end",
       biff(sstWithEmptyContinues(20, 100, needle, true))},
      {"xml/regress_utf16_le_mark",
       "\x01" + toUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><sst><si><t>\xE4\xB8\xAD</t>"
                        "</si></sst>",
                        false, true)},
      {"xml/regress_utf16_be_declared",
       std::string(1, '\0') +
           toUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"c\">d</a>", true, false)},
      {"biff/regress_sst_past_the_end", biff(sstPastTheEnd(20, 8224, needle))},
      {"xml/regress_doctype_comment_with_quote",
       "\x01<!DOCTYPE r [<!-- it's only a comment -->]><r><t>" + needle + "</t></r>"},
      {"opendocument/regress_rows_past_the_last_row", odsRowsPastTheLastRow(needle)},
      {"ofd/regress_shared_document", ofdSharedDocument(4, 50, needle)},
      {"pptx/regress_dangling_slide_ids", pptxDanglingSlideIds(50, 60, needle)},
      {"ppt/regress_unmatched_notes", pptUnmatchedNotes(20, 20, needle)},
      {"zip/regress_overlapping_members", overlappingMembers(3, 2000)},
      {"zip/regress_relationship_diamond", relationshipDiamond(6, 64, needle)},
      {"zip/regress_utf16_parts", utf16Workbook(needle, false, true, true)},
      {"spreadsheetml/regress_utf16_parts.xlsx", utf16Workbook(needle, true, false, true)},
      {"spreadsheetml/regress_empty_shared_string_formula.xlsx",
       emptySharedStringFormula(needle).build()},
      {"spreadsheetml/regress_array_areas_in_one_row.xlsx",
       arrayAreasInOneRow(2000, needle).build()},
      {"spreadsheetml/regress_sheets_sharing_one_part.xlsx",
       sheetsSharingOnePart(200, 2000, needle)},
      {"docx/regress_utf16_document", utf16Document(needle, false)},
  };
  for (const auto& [name, bytes] : seeds) {
    if (bytes.size() >= 65536) {
      std::fprintf(stderr, "%s: %zu bytes, too large for a seed\n", name.c_str(), bytes.size());
      std::exit(1);
    }
    write(fuzz + "/" + name, bytes);
  }
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    writeSeeds(argv[2]);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_hostile_files OUT_DIR [NAME...]\n");
    return 2;
  }
  const std::string needle = kNeedle;
  // Name -> file name and builder.
  const std::map<std::string, std::pair<std::string, std::function<std::string()>>> files = {
      {"sst_empty_continue",
       {"sst_empty_continue.xls",
        [&] { return compoundWorkbook(sstWithEmptyContinues(400000, 997, needle)); }}},
      {"sst_empty_continue_at_end",
       {"sst_empty_continue_at_end.xls",
        [&] { return compoundWorkbook(sstWithEmptyContinues(500000, 997, needle, true)); }}},
      {"utf16_workbook_parts",
       {"utf16_workbook_parts.xlsx",
        [&] { return utf16Workbook(needle, false, true, true, false); }}},
      {"utf16_le_bom",
       {"utf16_le_bom.xlsx", [&] { return utf16Workbook(needle, false, true, true); }}},
      {"utf16_be_bom",
       {"utf16_be_bom.xlsx", [&] { return utf16Workbook(needle, true, true, false); }}},
      {"utf16_le_declared",
       {"utf16_le_declared.xlsx", [&] { return utf16Workbook(needle, false, false, true); }}},
      {"utf16_document", {"utf16_document.docx", [&] { return utf16Document(needle, false); }}},
      {"shared_string_bomb",
       {"shared_string_bomb.xlsx", [&] { return sharedStringBomb(4000000000ull); }}},
      {"worksheet_bomb", {"worksheet_bomb.xlsx", [&] { return worksheetBomb(4000000000ull); }}},
      {"overlapping_members",
       {"overlapping_members.xlsx", [&] { return overlappingMembers(2000, 200u << 20); }}},
      {"sheets_sharing_one_part",
       {"sheets_sharing_one_part.xlsx",
        [&] { return sheetsSharingOnePart(20000, 1u << 20, needle); }}},
      {"relationship_diamond",
       {"relationship_diamond.xlsx", [&] { return relationshipDiamond(16, 256u << 10, needle); }}},
      {"content_type_overrides",
       {"content_type_overrides.xlsx", [&] { return manyContentTypeOverrides(249000, needle); }}},
      {"empty_shared_string_formula",
       {"empty_shared_string_formula.xlsx",
        [&] { return emptySharedStringFormula(needle).build(); }}},
      {"array_areas_in_one_row",
       {"array_areas_in_one_row.xlsx", [&] { return arrayAreasInOneRow(2000, needle).build(); }}},
      {"sst_past_the_end",
       {"sst_past_the_end.xls",
        [&] { return compoundWorkbook(sstPastTheEnd(200, 8224, needle)); }}},
      {"pptx_dangling_slide_ids",
       {"dangling_slide_ids.pptx", [&] { return pptxDanglingSlideIds(99999, 250000, needle); }}},
      {"ppt_shared_persist_directory",
       {"shared_persist_directory.ppt",
        [&] { return pptSharedPersistDirectory(4095, 1000000, needle); }}},
      {"ppt_sixteen_persist_directories",
       {"sixteen_persist_directories.ppt",
        [&] { return pptSharedPersistDirectory(4095, 1000000, needle, 16); }}},
      {"ppt_unmatched_notes",
       {"unmatched_notes.ppt", [&] { return pptUnmatchedNotes(100000, 100000, needle); }}},
      {"ofd_shared_document",
       {"shared_document.ofd", [&] { return ofdSharedDocument(255, 99999, needle); }}},
      {"odt_long_run", {"long_run.odt", [&] { return odtLongRun(1536 * 1024, needle); }}},
      {"ods_rows_past_the_last_row",
       {"rows_past_the_last_row.ods", [&] { return odsRowsPastTheLastRow(needle); }}},
  };
  const std::string out = argv[1];
  ::mkdir(out.c_str(), 0755);
  WorkbookPackage beside;
  beside.sheets.push_back(
      {"S", worksheet("<row r=\"1\">" + inlineTextCell("A1", needle) + "</row>")});
  for (const auto& [name, file] : files) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
    if (!wanted) continue;
    const std::string dir = out + "/" + name;
    ::mkdir(dir.c_str(), 0755);
    write(dir + "/" + file.first, file.second());
    write(dir + "/beside.xlsx", beside.build());
    write(dir + "/beside.txt", needle);
  }
  return 0;
}
