// Runs the real lorvane-cli binary over trees built in the test and over the
// plain-text files of the shared corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

struct Result {
  int status = -1;
  std::string out, err;
  std::set<std::string> lines() const {
    std::set<std::string> s;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) s.insert(line);
    return s;
  }
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

Result cli(const std::vector<std::string>& args) {
  TempDir io;
  std::string cmd = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  for (const auto& a : args) cmd.append(" ").append(quote(a));
  cmd.append(" >").append(io / "out").append(" 2>").append(io / "err").append(" </dev/null");
  Result r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

std::string utf16le(const std::u16string& s, bool bom) {
  std::string b = bom ? "\xFF\xFE" : "";
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}
std::string utf16be(const std::u16string& s) {
  std::string b = "\xFE\xFF";
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c >> 8));
    b.push_back(static_cast<char>(c & 0xFF));
  }
  return b;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("utf8.txt", "年度合同 contract\n");
    dir.write("docs/utf8bom.txt", "\xEF\xBB\xBF年度合同\r\n");
    dir.write("docs/le.txt", utf16le(u"年度合同\r\n", true));
    dir.write("docs/deep/be.txt", utf16be(u"年度合同"));
    dir.write("docs/gbk.txt", "\xC4\xEA\xB6\xC8\xBA\xCF\xCD\xAC");  // 年度合同 in GBK
    dir.write("docs/nomatch.txt", "nothing");
    dir.write("docs/le_without_bom.txt", utf16le(u"contract", false));
    dir.write("notes.md", "年度合同");
  }
  std::string p(const std::string& rel) { return dir / rel; }
  TempDir dir;
};

TEST_F(Cli, FindsPlantedTextsInEveryEncoding) {
  Result r = cli({"-e", "年度合同", "-t", "txt", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.lines(), (std::set<std::string>{p("utf8.txt"), p("docs/utf8bom.txt"),
                                               p("docs/le.txt"), p("docs/deep/be.txt"),
                                               p("docs/gbk.txt")}));
  // Custom extensions are text; a UTF-16 file without a mark keeps its NULs.
  r = cli({"-e", "contract,年度合同", "-t", "md,txt", "-n", "*", dir.path()});
  EXPECT_EQ(r.lines().count(p("notes.md")), 1u);
  EXPECT_EQ(r.lines().count(p("docs/le_without_bom.txt")), 0u);
}

TEST_F(Cli, MatchCaseUnlessIgnoreCase) {
  EXPECT_EQ(cli({"-e", "CONTRACT", "-t", "txt", dir.path()}).status, 1);
  Result r = cli({"-e", "CONTRACT", "-i", "-t", "txt", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines(), std::set<std::string>{p("utf8.txt")});
}

TEST_F(Cli, MaskAndSizeAndDateFilters) {
  Result r = cli({"-e", "年度合同", "-t", "txt", "-n", "utf8*", dir.path()});
  EXPECT_EQ(r.lines(), (std::set<std::string>{p("utf8.txt"), p("docs/utf8bom.txt")}));
  dir.write("big.txt", "年度合同" + std::string(20000, ' '));
  r = cli({"-e", "年度合同", "-t", "txt", "--size", ">:10", dir.path()});
  EXPECT_EQ(r.lines(), std::set<std::string>{p("big.txt")});
  r = cli({"-e", "年度合同", "-t", "txt", "--size", "><:0:1", dir.path()});
  EXPECT_EQ(r.lines().count(p("big.txt")), 0u);
  EXPECT_EQ(r.lines().size(), 5u);
  r = cli({"-e", "年度合同", "-t", "txt", "--modified", "<:2000-01-01", dir.path()});
  EXPECT_EQ(r.status, 1);
  r = cli({"-e", "年度合同", "-t", "txt", "--modified", ">:2000-01-01", dir.path()});
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, ListModeSearchesASavedListAgain) {
  Result first = cli({"-e", "年度合同", "-t", "txt", "-o", "list", dir.path()});
  ASSERT_EQ(first.status, 0);
  EXPECT_TRUE(first.out.starts_with("1,/"));
  std::string list = dir.write("saved/list.TXT", first.out);
  Result again = cli({"-e", "contract", "-l", list});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.lines(), std::set<std::string>{p("utf8.txt")});
  // A size cell that does not convert stops the start, naming the text.
  std::string bad = dir.write("saved/bad.TXT", "1," + p("utf8.txt") + ",lots K,2024/1/1,2024/1/1\r\n");
  Result r = cli({"-e", "contract", "-l", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("lots K"), std::string::npos);
}

TEST_F(Cli, InputErrorsUseTheWindowsMessages) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"-e", "  ", dir.path()}, "没有输入要查找的文本！"},
      {{dir.path()}, "没有输入要查找的文本！"},
      {{"-e", "x", " "}, "没有搜索路径！"},
      {{"-e", "x", dir.path() + ";"}, "目录不存在！"},
      {{"-e", "x", dir.path() + "/missing"}, "目录不存在！"},
      {{"-e", "x", "-t", ",", dir.path()}, "没有勾选文件类型！"},
      {{"-e", "x", "--size", "=:3", dir.path()}, "--size"},
      {{"-e", "x", "--modified", ">:2024-02-30", dir.path()}, "--modified"},
      {{"-e", "x", "-l", dir / "no-such-list.TXT"}, "no-such-list.TXT"},
  };
  for (const Case& c : cases) {
    Result r = cli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(Cli, CollectionErrorIsReportedNotSilent) {
  Result r = cli({"-e", "x", "-t", "txt", "-n", "[ab", dir.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("[ab"), std::string::npos);
}

TEST_F(Cli, UnsupportedOrFailedFilesGoToStandardError) {
  dir.write("x/odd.pdf", "not really a pdf");
  Result r = cli({"-e", "年度合同", "-t", "pdf", dir / "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("处理pdf文件失败。|"), std::string::npos);
  EXPECT_NE(r.err.find(dir / "x/odd.pdf"), std::string::npos);
}

// The plain-text files of the shared corpus: every must-find text is found, no
// must-not-find text is.
TEST(CliCorpus, PlainTextFilesYieldTheirTexts) {
  std::ifstream manifest(std::string(LORVANE_CORPUS_DIR) + "/manifest.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << LORVANE_CORPUS_DIR;
  std::string line;
  std::getline(manifest, line);  // header
  int files = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 5 || !cols[0].starts_with("txt/")) continue;
    ++files;
    TempDir one;
    std::string src = std::string(LORVANE_CORPUS_DIR) + "/" + cols[0];
    std::string copy = one / "f.txt";
    std::ifstream in(src, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    auto texts = [](const std::string& field) {
      std::vector<std::string> out;
      std::size_t start = 0;
      while (!field.empty()) {
        std::size_t sep = field.find(" || ", start);
        out.push_back(field.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 4;
      }
      return out;
    };
    for (const std::string& t : texts(cols[3]))
      EXPECT_EQ(cli({"-e", t, "-t", "txt", one.path()}).status, 0) << cols[0] << ": " << t;
    for (const std::string& t : texts(cols[4]))
      EXPECT_EQ(cli({"-e", t, "-i", "-t", "txt", one.path()}).status, 1) << cols[0] << ": " << t;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lorvane
