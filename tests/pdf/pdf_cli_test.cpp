// lorvane-cli over PDFs: the corpus answers, and a program copied away from its
// libpdfium.so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_fixture.h"

namespace lorvane {
namespace {

using lorvane::testing::makePdf;
using lorvane::testing::makeSystemFontPdf;
using lorvane::testing::ScratchDir;

// The status stays -1 when the program could not be started or did not exit normally, so it cannot
// be mistaken for an exit code, which is 0 to 255.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text. A quote cannot be escaped inside single quotes, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program through the shell and collects its exit code and both streams. The args go in
// as they are, so callers quote their own paths and texts. popen gives only standard output;
// standard error goes to a file in scratch and is read once the program has ended.
CliResult runCli(const std::string& program, const std::string& args, const ScratchDir& scratch) {
  CliResult r;
  std::string errFile = scratch.path() + "/.stderr";
  // A run that hangs is ended after a minute and fails the test, not the whole run.
  std::string cmd =
      "timeout -k 5 60 " + shellQuoted(program) + " " + args + " 2>" + shellQuoted(errFile);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 124 is the exit code with which timeout reports that the time ran out.
  if (r.status == 124) ADD_FAILURE() << program << " did not end within 60 s";
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

// Empty parts are kept, so columns hold their positions: "a", tab, tab, "b" gives three parts, and
// an empty string gives one empty part. The separator must not be empty, or start would never
// advance.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  return parts;
}

// Empty lines are dropped, so the newline that ends the output does not count as a further line.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  for (std::string& l : split(s, "\n"))
    if (!l.empty()) out.push_back(std::move(l));
  return out;
}

struct ManifestRow {
  std::string path;
  bool expectOk = false;
  std::vector<std::string> mustFind, mustNotFind;
};

// Reads the manifest rows whose path starts with "pdf/". Column 0 is the path, column 1 is "ok"
// for a readable file, and columns 3 and 4 list texts joined by " || "; column 2 is not used. Rows
// with fewer than five columns are skipped.
std::vector<ManifestRow> pdfRows() {
  std::vector<ManifestRow> rows;
  std::ifstream in(std::string(LORVANE_CORPUS_DIR) + "/manifest.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    auto cells = split(line, "\t");
    if (cells.size() < 5 || !cells[0].starts_with("pdf/")) continue;
    ManifestRow row;
    row.path = std::string(LORVANE_CORPUS_DIR) + "/" + cells[0];
    row.expectOk = cells[1] == "ok";
    // Splitting an empty cell would give one empty text, which would then be searched for; the
    // list stays empty instead.
    if (!cells[3].empty()) row.mustFind = split(cells[3], " || ");
    if (!cells[4].empty()) row.mustNotFind = split(cells[4], " || ");
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::string kCli = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";

TEST(PdfCli, CorpusPdfsAnswerEveryMustFindAndNoMustNotFindText) {
  auto rows = pdfRows();
  // A missing or nearly empty manifest would let the loop below pass with hardly anything checked.
  ASSERT_GE(rows.size(), 10u);
  for (const ManifestRow& row : rows) {
    ScratchDir dir;  // the file alone, so that each answer is about it
    std::string copy = dir.copy(row.path, std::filesystem::path(row.path).filename().string());
    for (const std::string& text : row.mustFind) {
      CliResult r =
          runCli(kCli, "-t pdf -e " + shellQuoted(text) + " " + shellQuoted(dir.path()), dir);
      EXPECT_EQ(r.status, 0) << row.path << " must find " << text << "\n" << r.err;
      // The output must be the path of the copy and nothing else, which also shows that a matching
      // file is listed once.
      EXPECT_EQ(r.out, copy + "\n") << row.path << " must find " << text;
    }
    for (const std::string& text : row.mustNotFind) {
      CliResult r =
          runCli(kCli, "-t pdf -e " + shellQuoted(text) + " " + shellQuoted(dir.path()), dir);
      // Status 1 is expected both for a readable file without the text and for a file that could
      // not be read; only the error output tells them apart.
      EXPECT_EQ(r.status, 1) << row.path << " must not find " << text;
      EXPECT_EQ(r.out, "") << row.path << " must not find " << text;
      // A file that cannot be read says so, once.
      EXPECT_EQ(lines(r.err).size(), row.expectOk ? 0u : 1u) << row.path << "\n" << r.err;
    }
  }
}

TEST(PdfCli, PasswordProtectedPdfGivesExactlyOneEntry) {
  ScratchDir dir;
  std::string copy =
      dir.copy(std::string(LORVANE_CORPUS_DIR) + "/pdf/pypdf_r2-user-password.pdf", "locked.pdf");
  CliResult r = runCli(kCli, "-t pdf -e encryption,test " + shellQuoted(dir.path()), dir);
  EXPECT_EQ(r.status, 1);
  // An entry has three fields parted by "|": what failed, the reason and the full path.
  EXPECT_EQ(lines(r.err), std::vector<std::string>{
                              "处理pdf文件失败。|Password required or incorrect password|" + copy});
}

TEST(PdfCli, ProgramWithoutItsLibraryGivesOneEntryPerPdf) {
  ScratchDir bin, docs;
  // A copy of the program and its reader helper in a folder without libpdfium.so; the
  // system has none either.
  std::string program = bin.copy(kCli, "lorvane-cli");
  std::string reader = bin.copy(std::string(LORVANE_BIN_DIR) + "/lorvane-reader", "lorvane-reader");
  for (const std::string& p : {program, reader})
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  const std::string pdf = makePdf({{"Alpha"}});
  std::vector<std::string> paths;
  // The upper-case extension checks that two.PDF is taken as a PDF too: three entries are expected
  // below.
  for (const char* name : {"one.pdf", "two.PDF", "three.pdf"})
    paths.push_back(docs.write(name, pdf));
  // The text file must still be found, so the missing library costs the PDF answers and not the
  // run.
  docs.write("note.txt", "Alpha");
  CliResult r = runCli(program, "-t pdf,txt -e Alpha " + shellQuoted(docs.path()), docs);
  EXPECT_EQ(r.out, docs.path() + "/note.txt\n");
  auto entries = lines(r.err);
  ASSERT_EQ(entries.size(), paths.size()) << r.err;
  // The entries may come in any order, so each path is looked up among the written ones rather
  // than compared by position.
  for (const std::string& e : entries) {
    auto fields = split(e, "|");
    ASSERT_EQ(fields.size(), 3u) << e;
    EXPECT_EQ(fields[0], "处理pdf文件失败。");
    EXPECT_TRUE(fields[1].ends_with(": libpdfium.so")) << e;
    // Something must stand before ": libpdfium.so"; the suffix alone would satisfy the check
    // above.
    EXPECT_GT(fields[1].size(), std::string(": libpdfium.so").size()) << e;
    EXPECT_NE(std::find(paths.begin(), paths.end(), fields[2]), paths.end()) << e;
  }
}

// Installed: the program in bin/, its reader helper and PDFium in libexec/lorvane/,
// where no PATH and no library search of the system reaches.
TEST(PdfCli, InstalledProgramFindsItsHelperAndLibraryInItsPrivateFolder) {
  ScratchDir prefix, docs;
  std::filesystem::create_directories(prefix.path() + "/bin");
  std::filesystem::create_directories(prefix.path() + "/libexec/lorvane");
  std::string program = prefix.copy(kCli, "bin/lorvane-cli");
  std::string reader = prefix.copy(std::string(LORVANE_BIN_DIR) + "/lorvane-reader",
                                   "libexec/lorvane/lorvane-reader");
  for (const std::string& p : {program, reader})
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  prefix.copy(std::string(LORVANE_BIN_DIR) + "/libpdfium.so", "libexec/lorvane/libpdfium.so");
  const std::string pdf = docs.write("a.pdf", makePdf({{"Alpha"}}));
  const std::string note = docs.write("b.txt", "Alpha");
  CliResult r = runCli(program, "-j 1 -t pdf,txt -e Alpha " + shellQuoted(docs.path()), docs);
  EXPECT_EQ(r.err, "");
  auto found = lines(r.out);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{pdf, note}));
  EXPECT_EQ(r.status, 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVANE_SANITIZED_TEST 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVANE_SANITIZED_TEST 1
#endif
#endif

// PDFium carries its own FreeType. With the system's FreeType already in the process
// (as the window has it, through Qt), PDFium's calls must still reach its own copy:
// the dynamic loader's binding log of the reader helper shows where each call went.
TEST(PdfCli, PdfiumKeepsToItsOwnFreeTypeWhenTheSystemsIsLoaded) {
#ifdef LORVANE_SANITIZED_TEST
  GTEST_SKIP() << "the sanitizer runtimes do not allow deep binding or a preloaded library";
#else
  if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/libfreetype.so.6"))
    GTEST_SKIP() << "no system FreeType here";
  ScratchDir docs, log;
  const std::string pdf = docs.write("a.pdf", makePdf({{"Alpha"}}));
  const std::string args =
      "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libfreetype.so.6 LD_DEBUG=bindings "
      "LD_DEBUG_OUTPUT=" +
      shellQuoted(log.path() + "/ld") + " " + shellQuoted(kCli) + " -j 1 -t pdf -e Alpha " +
      shellQuoted(docs.path());
  CliResult r = runCli("env", args, docs);
  EXPECT_EQ(r.out, pdf + "\n");
  std::size_t own = 0, system = 0;
  for (const auto& e : std::filesystem::directory_iterator(log.path())) {
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find("libpdfium.so [0] to ") == std::string::npos ||
          line.find("symbol `FT_") == std::string::npos)
        continue;
      if (line.find(" to /usr/lib/x86_64-linux-gnu/libfreetype.so.6") != std::string::npos)
        ++system;
      else if (line.find("libpdfium.so [0]: normal symbol") != std::string::npos)
        ++own;
    }
  }
  EXPECT_GT(own, 0u) << "no FreeType call of PDFium's in the binding log";
  EXPECT_EQ(system, 0u) << "PDFium's FreeType calls went to the system's FreeType";
#endif
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A glyph-box font made by one run is kept on disk and read by the next, which does
// not make it again; a damaged one is made and kept anew. The answers stay the same.
TEST(PdfCli, GlyphBoxFontMadeByOneRunServesTheNext) {
  ScratchDir docs, cache;
  // Two documents in a non-embedded Chinese font: the second makes the box font.
  const std::string both = docs.write("a.pdf", makeSystemFontPdf("5408540C7F1653F7"));  // 合同编号
  docs.write("b.pdf", makeSystemFontPdf("5408540C"));                                   // 合同
  const std::string folder = cache.path() + "/lorvane/fonts";
  // Without the text cache: a run that comes 2 s or more after the documents were
  // written (a busy machine) would keep their texts, and the next run would answer
  // from them without opening a document, so the box font would never be read.
  const std::string args = "XDG_CACHE_HOME=" + shellQuoted(cache.path()) + " " + shellQuoted(kCli) +
                           " --no-cache -j 1 -t pdf -e 合同编号 " + shellQuoted(docs.path());
  auto kept = [&] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.path().extension() == ".box") out.push_back(e.path().string());
    return out;
  };

  CliResult first = runCli("env", args, docs);
  EXPECT_EQ(first.out, both + "\n");
  EXPECT_EQ(first.err, "");
  if (kept().empty()) GTEST_SKIP() << "no CFF system font stands in for STSong-Light here";
  ASSERT_EQ(kept().size(), 1u);
  const std::string entry = kept()[0];
  const std::vector<std::uint8_t> made = fileBytes(entry);
  struct stat before {};
  ASSERT_EQ(::stat(entry.c_str(), &before), 0);

  CliResult second = runCli("env", args, docs);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
  struct stat after {};
  ASSERT_EQ(::stat(entry.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the box font was made again, not read";

  std::vector<std::uint8_t> damaged = made;
  damaged[damaged.size() - 10] ^= 0x40;
  std::ofstream(entry, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(damaged.data()),
             static_cast<std::streamsize>(damaged.size()));
  CliResult third = runCli("env", args, docs);
  EXPECT_EQ(third.out, first.out);
  EXPECT_EQ(third.err, first.err);
  EXPECT_EQ(kept(), std::vector<std::string>{entry});
  EXPECT_EQ(fileBytes(entry), made) << "the damaged box font was not made and kept anew";
}

}  // namespace
}  // namespace lorvane
