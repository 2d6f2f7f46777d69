// Every file of the shared corpus, of the corpus of further kinds (presentations,
// OpenDocument, WPS spreadsheets, RTF, OFD) and of the repository's own files of older
// and Strict formats (tests/data/formats) through the real lorvane-cli, checked against
// each corpus's manifest: a file expected to open yields each of its must-find texts and none
// of its must-not-find texts (compared without regard to case) and leaves no failure
// entry; a file expected to fail leaves exactly one failure entry, of the kind the
// manifest names, and reports none of its texts. Each run of the program has a time limit
// (LORVANE_CORPUS_TIMEOUT seconds, 60 by default), so a reader that hangs fails the test instead of
// stalling it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_overrides.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

constexpr int kTimedOut = 124;  // timeout(1)'s status

struct CorpusFile {
  std::string root;  // the corpus folder
  std::string path;  // relative to the corpus folder
  bool expectOk = true;
  std::string failKind;
  std::vector<std::string> mustFind, mustNotFind;
};

// Test names already say which file; gtest need not dump the parameter's bytes.
void PrintTo(const CorpusFile& f, std::ostream* os) {
  *os << f.path;
}

std::vector<std::string> splitTexts(const std::string& field) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (!field.empty()) {
    std::size_t sep = field.find(" || ", start);
    out.push_back(field.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 4;
  }
  return out;
}

std::vector<CorpusFile> readManifest(const std::string& root, std::vector<CorpusFile> files) {
  std::ifstream in(root + "/manifest.tsv");
  std::string line;
  if (!std::getline(in, line)) return files;  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (root == LORVANE_CORPUS_DIR) line = testing::corpusLineWithOverride(line);
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 2 || cols[0].empty()) continue;
    cols.resize(std::max<std::size_t>(cols.size(), 5));
    files.push_back(
        {root, cols[0], cols[1] == "ok", cols[2], splitTexts(cols[3]), splitTexts(cols[4])});
  }
  return files;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int timeLimitSeconds() {
  const char* v = std::getenv("LORVANE_CORPUS_TIMEOUT");
  int s = v ? std::atoi(v) : 0;
  return s > 0 ? s : 60;
}

struct CliRun {
  int status = -1;
  std::string out;
  std::vector<std::string> failures;  // failure-log lines naming the file, "kind<TAB>entry"
};

// The kind lorvane-cli gives for a manifest's fail_kind; empty for a value it does not
// know (a new one must be mapped here).
std::string expectedKind(const std::string& failKind) {
  if (failKind == "user-password" || failKind == "xor" || failKind == "rc4-cryptoapi" ||
      failKind == "ooxml-encrypted")
    return "encrypted";
  if (failKind == "damaged") return "damaged";
  if (failKind == "unsupported-format") return "unsupported";
  return {};
}

// One search of the folder holding only the file, for the given texts.
CliRun search(const std::string& folder, const std::string& file, const std::string& ext,
              const std::string& texts, bool ignoreCase) {
  TempDir io;
  std::string cmd = "timeout -k 5 " + std::to_string(timeLimitSeconds()) + " " +
                    quote(std::string(LORVANE_BIN_DIR) + "/lorvane-cli") + " -e " + quote(texts) +
                    " --failures kind -t " + quote(ext) + (ignoreCase ? " -i " : " ") +
                    quote(folder) + " >" + quote(io / "out") + " 2>" + quote(io / "err") +
                    " </dev/null";
  int raw = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(io / "out");
  std::istringstream err(slurp(io / "err"));
  for (std::string line; std::getline(err, line);) {
    if (line.find(file) == std::string::npos) continue;
    r.failures.push_back(line);
  }
  return r;
}

std::string describe(const CliRun& r) {
  std::string s = "status " + std::to_string(r.status);
  if (r.status == kTimedOut) s += " (time limit of " + std::to_string(timeLimitSeconds()) + " s)";
  for (const auto& f : r.failures) s += "\n  failure: " + f;
  return s;
}

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, FileYieldsItsTextsOrFailsOnce) {
  const CorpusFile& f = GetParam();
  std::string src = f.root + "/" + f.path;
  ASSERT_TRUE(std::filesystem::is_regular_file(src)) << src;
  // The file alone in a folder, under its own name: the extension picks the matcher.
  TempDir dir;
  std::string name = std::filesystem::path(f.path).filename().string();
  std::string copy = dir / name;
  std::filesystem::copy_file(src, copy);
  std::string ext = std::filesystem::path(name).extension().string();
  if (!ext.empty()) ext.erase(0, 1);

  if (!f.expectOk) {
    std::string texts;
    for (const auto& t : f.mustNotFind) texts += (texts.empty() ? "" : ",") + t;
    if (texts.empty()) texts = "lorvane corpus probe";
    CliRun r = search(dir.path(), copy, ext, texts, true);
    EXPECT_EQ(r.status, 1) << f.path << " (" << f.failKind << "): " << describe(r);
    EXPECT_EQ(r.out, "") << f.path << " reported as a match";
    EXPECT_EQ(r.failures.size(), 1u) << f.path << " (" << f.failKind << "): " << describe(r);
    if (!f.failKind.empty() && r.failures.size() == 1) {
      const std::string kind = expectedKind(f.failKind);
      EXPECT_FALSE(kind.empty()) << f.path << ": no kind for the manifest's \"" << f.failKind
                                 << "\"";
      EXPECT_EQ(r.failures[0].substr(0, r.failures[0].find('\t')), kind)
          << f.path << " (" << f.failKind << "): " << describe(r);
    }
    return;
  }

  for (const std::string& text : f.mustFind) {
    CliRun r = search(dir.path(), copy, ext, text, false);
    EXPECT_EQ(r.status, 0) << f.path << " must yield \"" << text << "\": " << describe(r);
    EXPECT_TRUE(r.failures.empty()) << f.path << ": " << describe(r);
  }
  for (const std::string& text : f.mustNotFind) {
    CliRun r = search(dir.path(), copy, ext, text, true);
    EXPECT_EQ(r.status, 1) << f.path << " must not yield \"" << text << "\": " << describe(r);
    EXPECT_TRUE(r.failures.empty()) << f.path << ": " << describe(r);
  }
}

std::string testName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string n;
  for (char c : info.param.path) n.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(
    Manifest, Corpus,
    ::testing::ValuesIn(readManifest(LORVANE_FORMAT_FIXTURES_DIR,
                                     readManifest(LORVANE_CORPUS_NEW_KINDS_DIR,
                                                  readManifest(LORVANE_CORPUS_DIR, {})))),
    testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

}  // namespace
}  // namespace lorvane
