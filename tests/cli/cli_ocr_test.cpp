// lorvane-cli with --ocr over the scans of tests/data/ocr (drawn at 300 dpi from known
// text, some turned and with noise) and over pictures and PDF files that must fail;
// and without it, as before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tests/ocr/hostile_pictures.h"

namespace lorvane {
namespace {

using lorvane::testing::pngHeaderOnly;
using lorvane::testing::putU32Be;
using lorvane::testing::tiffOfPages;

using testing::TempDir;

const std::string kScans = LORVANE_OCR_FIXTURES;
const std::string kPictureTypes = "pdf,png,jpg,tif,bmp";

struct Result {
  int status = -1;
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result cli(const std::vector<std::string>& args) {
  TempDir io;
  // A run that hangs is ended after two minutes and fails the test.
  std::string cmd = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C.UTF-8 timeout -k 5 120 " +
                    std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + io / "out" + " 2>" + io / "err" + " </dev/null";
  Result r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (r.status == 124) ADD_FAILURE() << "lorvane-cli did not end within 120 s";
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// -o json: for each file listed, the texts of its hits, and whether every hit was
// on a recognised page.
struct FileHits {
  std::set<std::string> texts;
  bool allRecognised = true;
  int hits = 0;
};

// The JSON string after key at or after from (the texts here hold no escapes).
std::string stringAfter(const std::string& line, const std::string& key, std::size_t& from) {
  const std::size_t at = line.find("\"" + key + "\":\"", from);
  if (at == std::string::npos) {
    from = std::string::npos;
    return {};
  }
  const std::size_t start = at + key.size() + 4;
  const std::size_t end = line.find('"', start);
  from = end;
  return line.substr(start, end - start);
}

std::map<std::string, FileHits> hitsByFile(const std::string& out) {
  std::map<std::string, FileHits> files;
  for (const std::string& line : linesOf(out)) {
    std::size_t from = 0;
    FileHits& f = files[stringAfter(line, "path", from)];
    for (;;) {
      const std::string text = stringAfter(line, "text", from);
      if (from == std::string::npos) break;
      ++f.hits;
      f.texts.insert(text);
      const std::size_t next = line.find("{\"text\"", from);
      const std::size_t mark = line.find("\"recognised\":true", from);
      f.allRecognised = f.allRecognised && mark != std::string::npos && mark < next;
    }
  }
  return files;
}

// The words of a drawn text (blanks apart, punctuation of two or more characters
// kept): what a search for each of them should find.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string spaced = text;
  for (const std::string mark : {"：", "，", "。", "、"})
    for (std::size_t at; (at = spaced.find(mark)) != std::string::npos;)
      spaced.replace(at, mark.size(), " ");
  std::istringstream in(spaced);
  for (std::string w; in >> w;) {
    while (!w.empty() && (w.back() == ',' || w.back() == '.' || w.back() == ':')) w.pop_back();
    if (w.size() >= 2 && w.find(',') == std::string::npos) words.push_back(w);
  }
  return words;
}

TEST(CliOcr, ScansAndPicturesAreSearchedAndTheirHitsNamedAsRecognised) {
  struct Scan {
    std::string file;
    std::vector<std::string> drawn;
    std::vector<std::string> mustFind;
  };
  const std::vector<Scan> scans = {
      {"contract.png", {"contract.txt"}, {"HT-2026-0815", "上海明远科技有限公司", "采购合同"}},
      {"invoice.jpg", {"invoice.txt"}, {"广州南方电子有限公司", "12500.00", "金额合计"}},
      {"letter.tif", {"letter.txt", "english.txt"}, {"年度工作会议", "办公室", "Mueller"}},
      {"notice.bmp", {"english.txt"}, {"PO-48213", "Logistics"}},
      {"scan.pdf", {"contract.txt", "invoice.txt"}, {"HT-2026-0815", "采购合同", "12500.00"}},
  };
  // Every word drawn, and the must-find texts: found by the search where recognised.
  std::set<std::string> all;
  for (const Scan& s : scans) {
    all.insert(s.mustFind.begin(), s.mustFind.end());
    for (const std::string& d : s.drawn)
      for (const std::string& w : wordsOf(slurp(kScans + "/" + d))) all.insert(w);
  }
  std::string texts;
  for (const std::string& t : all) texts += (texts.empty() ? "" : ",") + t;

  const Result r = cli({"--ocr", "-o", "json", "-e", texts, "-t", kPictureTypes, kScans});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "the scans read without failures";
  const std::map<std::string, FileHits> files = hitsByFile(r.out);
  std::size_t drawnWords = 0, foundWords = 0;
  for (const Scan& s : scans) {
    const auto f = files.find(kScans + "/" + s.file);
    ASSERT_NE(f, files.end()) << s.file << " not listed in\n" << r.out;
    EXPECT_TRUE(f->second.allRecognised) << s.file << "\n" << r.out;
    for (const std::string& t : s.mustFind)
      EXPECT_EQ(f->second.texts.count(t), 1u) << s.file << ": " << t << " not found in\n" << r.out;
    std::set<std::string> words;
    for (const std::string& d : s.drawn)
      for (const std::string& w : wordsOf(slurp(kScans + "/" + d))) words.insert(w);
    drawnWords += words.size();
    for (const std::string& w : words) foundWords += f->second.texts.count(w);
  }
  const double percent = 100.0 * foundWords / drawnWords;
  std::printf("words of the scans found by the search: %zu of %zu (%.1f%%)\n", foundWords,
              drawnWords, percent);
  ::testing::Test::RecordProperty("words_found_percent", std::to_string(percent));
  EXPECT_GE(percent, 80.0);
  // Nothing else in the folder (the drawn texts are .txt, not asked for) is listed.
  EXPECT_EQ(files.size(), scans.size()) << r.out;
}

TEST(CliOcr, OffByDefaultScansKeepTheirEntryAndPicturesAreText) {
  const Result r =
      cli({"--failures", "kind", "-e", "HT-2026-0815,12500.00", "-t", kPictureTypes, kScans});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no-text-layer\t处理pdf文件失败。|没有文字层（可能是扫描件）|" + kScans +
                       "/scan.pdf\n");
}

// A zlib stream of zeros that inflates to chunks x 16 MiB: one chunk compressed with a
// full flush (which forgets what came before) repeated, so the file is made in a blink.
std::string zerosBomb(int chunks) {
  const std::string zeros(16u << 20, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string block(deflateBound(&z, zeros.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  deflate(&z, Z_FULL_FLUSH);
  block.resize(block.size() - z.avail_out);
  deflateEnd(&z);
  std::string out = "\x78\x01";
  for (int i = 0; i < chunks; ++i) out += block;
  out += std::string("\x03\x00", 2);  // the last block, empty
  const std::uint64_t n = static_cast<std::uint64_t>(chunks) * zeros.size();
  putU32Be(out, static_cast<std::uint32_t>(((n % 65521) << 16) | 1));  // Adler-32 of zeros
  return out;
}

// A one-page PDF that draws one gray picture of side x side pixels from stream.
std::string pdfWithPicture(int side, const std::string& stream) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 4 0 "
      "R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
          std::to_string(side) +
          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
          std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Length 30 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(CliOcr, HostilePicturesAndScansGiveOneEntryEach) {
  TempDir dir;
  const std::string jpeg = slurp(kScans + "/invoice.jpg");
  struct Case {
    std::string path, kind, says;
  };
  const std::vector<Case> cases = {
      {dir.write("huge.png", pngHeaderOnly(50000, 50000)), "too-large", "50000 x 50000 pixels"},
      {dir.write("pages.tif", tiffOfPages(10000)), "too-large", "more than 500 pages"},
      {dir.write("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), "damaged", "cut short"},
      // 50,000 x 50,000 gray pixels: 2.4 GB of zeros behind a 2.5 MB stream.
      {dir.write("bomb.pdf", pdfWithPicture(50000, zerosBomb(150))), "too-large",
       "2500 million pixels"},
  };
  const Result r =
      cli({"--ocr", "--failures", "kind", "-e", "合同", "-t", kPictureTypes, dir.path()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> entries = linesOf(r.err);
  EXPECT_EQ(entries.size(), cases.size()) << r.err;
  for (const Case& c : cases) {
    int seen = 0;
    for (const std::string& e : entries) {
      if (e.size() < c.path.size() || e.compare(e.size() - c.path.size(), c.path.size(), c.path))
        continue;
      ++seen;
      EXPECT_EQ(e.substr(0, e.find('\t')), c.kind) << e;
      EXPECT_NE(e.find(c.says), std::string::npos) << e;
    }
    EXPECT_EQ(seen, 1) << c.path << " in\n" << r.err;
  }
}

TEST(CliOcr, LanguagesAreNamesNotPaths) {
  for (const char* bad : {"../../tmp/x", "chi_sim+", "", "eng;rm"}) {
    const Result r = cli({"--ocr", "--ocr-lang", bad, "-e", "x", kScans});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("languages"), std::string::npos) << r.err;
  }
  // Languages without data: each scan says so once, and the run goes on.
  const Result r =
      cli({"--ocr", "--ocr-lang", "xx_none", "--failures", "kind", "-e", "x", "-t", "bmp", kScans});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("xx_none"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace lorvane
