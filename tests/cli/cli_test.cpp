// Runs the real lorvane-cli binary over trees built in the test and over the
// plain-text files of the shared corpus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

struct Result {
  int status = -1;
  std::string out, err;
  // Returns a set, so order and repeated lines are lost; tests that care about either compare the
  // raw out instead. A path that holds a line end would come back as two entries.
  std::set<std::string> lines() const {
    std::set<std::string> s;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) s.insert(line);
    return s;
  }
};

// Inside single quotes the shell expands nothing, so masks such as utf8* and a trailing semicolon
// reach the program untouched. A quote in the text closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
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

constexpr int kTimedOut = 124;  // timeout(1)'s status

// How a run is made besides its arguments.
struct Run {
  // Set before the program starts (NAME=VALUE); the language variables are cleared
  // first, and LANG is zh_CN.UTF-8 unless one of these sets it.
  std::vector<std::string> env;
  std::string cwd;                   // the folder it starts in (empty: this one's)
  std::optional<std::string> input;  // standard input (none: /dev/null)
  std::string out;                   // where standard output goes (empty: captured)
};

Result cli(const std::vector<std::string>& args, const Run& how = {}) {
  TempDir io;
  std::string cmd;
  if (!how.cwd.empty()) cmd += "cd " + quote(how.cwd) + " && ";
  // A run that hangs is ended after a minute and fails the test, not the whole run.
  cmd += "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u NO_COLOR LANG=zh_CN.UTF-8";
  for (const auto& e : how.env) cmd.append(" ").append(quote(e));
  cmd += " timeout -k 5 60 " + std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  for (const auto& a : args) cmd.append(" ").append(quote(a));
  cmd.append(" >").append(how.out.empty() ? io / "out" : how.out);
  cmd.append(" 2>").append(io / "err");
  if (how.input) {
    std::ofstream(io / "in", std::ios::binary) << *how.input;
    cmd.append(" <").append(io / "in");
  } else {
    cmd.append(" </dev/null");
  }
  Result r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (r.status == kTimedOut) ADD_FAILURE() << "lorvane-cli did not end within 60 s";
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

// Writes each unit low byte first, so 年 (U+5E74) becomes 74 5E. The mark FF FE is optional, so
// that a test can also plant a file that gives no sign of its encoding.
std::string utf16le(const std::u16string& s, bool bom) {
  std::string b = bom ? "\xFF\xFE" : "";
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}
// High byte first, 年 becoming 5E 74, and always with the mark FE FF.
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
    // Not valid UTF-8, since C4 would need a following byte from 80 to BF and EA comes instead;
    // there is no mark either, so the program has to tell GBK from the bytes alone.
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
  // The whole set is compared, so nomatch.txt must be absent, and so must notes.md, which holds
  // the phrase but is not of the type asked for.
  EXPECT_EQ(r.lines(),
            (std::set<std::string>{p("utf8.txt"), p("docs/utf8bom.txt"), p("docs/le.txt"),
                                   p("docs/deep/be.txt"), p("docs/gbk.txt")}));
  // Custom extensions are text; a UTF-16 file without a mark keeps its NULs.
  r = cli({"-e", "contract,年度合同", "-t", "md,txt", "-n", "*", dir.path()});
  // notes.md holds only the second text, so the comma in -e separates texts and one of them is
  // enough for a match.
  EXPECT_EQ(r.lines().count(p("notes.md")), 1u);
  EXPECT_EQ(r.lines().count(p("docs/le_without_bom.txt")), 0u);
}

TEST_F(Cli, MatchCaseUnlessIgnoreCase) {
  // Exit status 1 means that the search ran and matched nothing; 0 means at least one match and 2
  // means that the input was refused.
  EXPECT_EQ(cli({"-e", "CONTRACT", "-t", "txt", dir.path()}).status, 1);
  Result r = cli({"-e", "CONTRACT", "-i", "-t", "txt", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines(), std::set<std::string>{p("utf8.txt")});
}

TEST_F(Cli, MaskAndSizeAndDateFilters) {
  // The mask is combined with the type and applies at every depth: utf8* with txt leaves utf8.txt
  // at the top and utf8bom.txt in docs.
  Result r = cli({"-e", "年度合同", "-t", "txt", "-n", "utf8*", dir.path()});
  EXPECT_EQ(r.lines(), (std::set<std::string>{p("utf8.txt"), p("docs/utf8bom.txt")}));
  // Four characters of three bytes plus 20000 spaces make 20012 bytes, about 19.5 KB. The size
  // option counts in KB: were the 10 below taken as bytes, utf8.txt with its 22 bytes would pass
  // as well.
  dir.write("big.txt", "年度合同" + std::string(20000, ' '));
  r = cli({"-e", "年度合同", "-t", "txt", "--size", ">:10", dir.path()});
  EXPECT_EQ(r.lines(), std::set<std::string>{p("big.txt")});
  r = cli({"-e", "年度合同", "-t", "txt", "--size", "><:0:1", dir.path()});
  EXPECT_EQ(r.lines().count(p("big.txt")), 0u);
  // The five small files that hold the phrase all lie between 0 and 1 KB.
  EXPECT_EQ(r.lines().size(), 5u);
  // The planted files were written moments ago, so an upper bound in the year 2000 excludes them
  // all and the same day as a lower bound admits them.
  r = cli({"-e", "年度合同", "-t", "txt", "--modified", "<:2000-01-01", dir.path()});
  EXPECT_EQ(r.status, 1);
  r = cli({"-e", "年度合同", "-t", "txt", "--modified", ">:2000-01-01", dir.path()});
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, ListModeSearchesASavedListAgain) {
  Result first = cli({"-e", "年度合同", "-t", "txt", "-o", "list", dir.path()});
  ASSERT_EQ(first.status, 0);
  // A row starts with its number, a comma and the absolute path; size and two dates follow, as in
  // the row written by hand below.
  EXPECT_TRUE(first.out.starts_with("1,/"));
  std::string list = dir.write("saved/list.TXT", first.out);
  // No folder is given, so the candidates come from the list alone. It names the five files that
  // hold 年度合同, and of these just utf8.txt holds contract.
  Result again = cli({"-e", "contract", "-l", list});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.lines(), std::set<std::string>{p("utf8.txt")});
  // A size cell that does not convert stops the start, naming the text.
  std::string bad =
      dir.write("saved/bad.TXT", "1," + p("utf8.txt") + ",lots K,2024/1/1,2024/1/1\r\n");
  Result r = cli({"-e", "contract", "-l", bad});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("lots K"), std::string::npos);
}

TEST_F(Cli, InputErrorsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"-e", "  ", dir.path()}, "没有输入要查找的文本！"},
      {{dir.path()}, "没有输入要查找的文本！"},
      {{"-e", "x", " "}, "lorvane-cli:  : 没有那个文件或目录"},
      {{"-e", "x", dir.path() + "/missing"}, "missing: 没有那个文件或目录"},
      {{"-e", "x", "-t", ",", dir.path()}, "没有勾选文件类型！"},
      {{"-e", "x", "--size", "=:3", dir.path()}, "--size"},
      {{"-e", "x", "--modified", ">:2024-02-30", dir.path()}, "--modified"},
      {{"-e", "x", "-l", dir / "no-such-list.TXT"}, "no-such-list.TXT"},
      {{"-e", "x", "-j", "-1", dir.path()}, "--jobs"},
      {{"-e", "x", "--jobs", "65", dir.path()}, "--jobs"},
      {{"-e", "x", "-j", "2x", dir.path()}, "--jobs"},
      {{"-e", "x", "--file-memory", "63", dir.path()}, "--file-memory"},
      {{"-e", "x", "--file-memory", "1g", dir.path()}, "--file-memory"},
  };
  for (const Case& c : cases) {
    Result r = cli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(Cli, CollectionErrorIsReportedNotSilent) {
  // The set in the mask is never closed. Such a mask fails only once a file name is tested against
  // it, so this relies on the .txt files of the fixture; the result has to be 2 and not the 1 of
  // an empty search.
  Result r = cli({"-e", "x", "-t", "txt", "-n", "[ab", dir.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("[ab"), std::string::npos);
}

TEST_F(Cli, UnsupportedOrFailedFilesGoToStandardError) {
  dir.write("x/odd.pdf", "not really a pdf");
  // The type follows from the extension, so the file is picked as a PDF and fails when it is
  // opened. A failed file does not make the run an error: the status is 1 because nothing matched.
  Result r = cli({"-e", "年度合同", "-t", "pdf", dir / "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("处理pdf文件失败。|"), std::string::npos);
  EXPECT_NE(r.err.find(dir / "x/odd.pdf"), std::string::npos);
  EXPECT_EQ(r.err.find("处理pdf文件失败。|"), r.err.rfind("处理pdf文件失败。|"))
      << "each entry is printed once, as it happens, not again at the end";
}

// --failures kind puts the kind's name and a tab before each failure line, which is
// otherwise the line printed without it; --failures json prints one object per line.
TEST_F(Cli, FailuresCarryTheirKinds) {
  std::filesystem::create_directories(dir / "f");
  const std::string encrypted = dir / "f/locked.pdf";
  // This test needs the shared corpus: copy_file throws when the source is not there, and the test
  // then fails.
  std::filesystem::copy_file(std::string(LORVANE_CORPUS_DIR) + "/pdf/pypdf_r2-user-password.pdf",
                             encrypted);
  const std::string damaged = dir.write("f/odd.pdf", "not really a pdf");
  // The two leading bytes are enough for the reason expected below. The padding uses the count
  // constructor because a literal would end at its first NUL.
  const std::string old = dir.write("f/old.doc", "\xDB\xA5" + std::string(200, '\0'));
  const std::vector<std::string> search = {"-e", "年度合同", "-t", "pdf,doc", dir / "f"};
  // Does for standard error what Result::lines does for standard output. A set is used because the
  // order of files within a folder is not fixed.
  auto lines = [](const std::string& text) {
    std::set<std::string> s;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) s.insert(line);
    return s;
  };
  // Puts extra options in front of the common search arguments, so the plain, kind and JSON runs
  // differ in nothing else.
  auto with = [&search](std::vector<std::string> args) {
    args.insert(args.end(), search.begin(), search.end());
    return args;
  };

  Result plain = cli(search);
  Result kinds = cli(with({"--failures", "kind"}));
  EXPECT_EQ(kinds.status, 1) << kinds.err;
  const std::set<std::string> expected = {
      "encrypted\t处理pdf文件失败。|Password required or incorrect password|" + encrypted,
      "damaged\t处理pdf文件失败。|File not in PDF format or corrupted|" + damaged,
      "unsupported\t用Word打开文件失败。|The file is a Word for Windows 2.0 or older document; "
      "that format cannot be opened.|" +
          old,
  };
  // Equality of the whole set also means that nothing else, such as a summary, may appear on
  // standard error.
  EXPECT_EQ(lines(kinds.err), expected);
  std::set<std::string> withoutKinds;
  // Cuts up to and including the tab: for the damaged entry the tab is at 7, so the text from 8 on
  // is kept.
  for (const std::string& line : expected) withoutKinds.insert(line.substr(line.find('\t') + 1));
  EXPECT_EQ(lines(plain.err), withoutKinds) << "the default prints the entries as before";

  Result json = cli(with({"--failures", "json"}));
  // The line has to equal this object exactly, which fixes the order of its fields as well as
  // their values.
  EXPECT_EQ(lines(json.err).count("{\"kind\":\"encrypted\",\"message\":\"处理pdf文件失败。\","
                                  "\"reason\":\"Password required or incorrect password\","
                                  "\"path\":\"" +
                                  encrypted + "\"}"),
            1u)
      << json.err;
  EXPECT_EQ(lines(json.err).size(), 3u) << json.err;

  Result wrong = cli(with({"--failures", "xml"}));
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--failures"), std::string::npos) << wrong.err;
}

// Several files at a time print exactly what one at a time prints: the same paths,
// failure lines and order, in both output forms.
TEST_F(Cli, AnyNumberOfJobsPrintsWhatOneJobPrints) {
  TempDir tree;
  // Spreads 120 files over five folders: 18 damaged PDFs (multiples of 7), 9 damaged workbooks
  // (other multiples of 11) and 93 text files, of which the 31 whose number divides by 3 do not
  // match and 62 do. File 22, for example, becomes d2/f22.xlsx.
  for (int i = 0; i < 120; ++i) {
    const std::string name = std::string("d") + std::to_string(i % 5) + "/f" + std::to_string(i);
    if (i % 7 == 0)
      tree.write(name + ".pdf", "damaged " + std::to_string(i));
    else if (i % 11 == 0)
      tree.write(name + ".xlsx", "PK damaged " + std::to_string(i));
    else
      tree.write(name + ".txt", i % 3 ? "年度合同" : "nothing");
  }
  for (const char* output : {"paths", "list"}) {
    Result one = cli({"-j", "1", "-o", output, "-e", "年度合同", tree.path()});
    ASSERT_EQ(one.status, 0) << one.err;
    // Makes sure the reference run has failure lines, so that comparing standard error below is
    // not a comparison of two empty texts.
    ASSERT_NE(one.err.find("处理pdf文件失败。|"), std::string::npos);
    for (const char* jobs : {"2", "5", "0"}) {
      Result many = cli({"--jobs", jobs, "-o", output, "-e", "年度合同", tree.path()});
      EXPECT_EQ(many.status, 0);
      // The raw bytes are compared and not sets of lines, so a result delivered out of order fails
      // here. The value 0 is accepted too and must give the same output.
      EXPECT_EQ(many.out, one.out) << jobs;
      EXPECT_EQ(many.err, one.err) << jobs;
    }
  }
}

// Splits at each NUL: a, NUL, b, NUL gives a and b and leaves start at 4, the size. Text after the
// last NUL is not returned but fails the check at the end; empty output passes it and gives an
// empty set.
std::set<std::string> nulSeparated(const std::string& out) {
  std::set<std::string> items;
  std::size_t start = 0;
  for (std::size_t nul; (nul = out.find('\0', start)) != std::string::npos; start = nul + 1)
    items.insert(out.substr(start, nul - start));
  EXPECT_EQ(start, out.size()) << "every path ends in a NUL";
  return items;
}

// Names a Linux file may have.
const std::vector<std::string> kHostileNames = {
    "line\nend.txt", "carriage\rreturn.txt", "comma,name.txt", "\"quoted\".txt", "semi;colon.txt",
    "-dash.txt",     "caf\xE9.txt",          "合同.txt",
};

// "-o paths" wrote names raw, so a name holding a line end printed as two lines.
// -o hits: the same files as -o paths, in the same order, each followed by its hits;
// coloured only when asked (the output here is a file, not a terminal).
TEST_F(Cli, HitsOutputListsEachFileWithItsHits) {
  // Mixes both kinds of line end, and the last line has two matches once case is ignored.
  dir.write("docs/log.txt", "first contract\nnone\r\ncontract and CONTRACT\n");
  Result paths = cli({"-e", "contract", "-i", "-t", "txt", dir.path()});
  Result hits = cli({"-e", "contract", "-i", "-t", "txt", "-o", "hits", dir.path()});
  ASSERT_EQ(hits.status, 0) << hits.err;
  std::vector<std::string> listed, hitLines;
  std::istringstream in(hits.out);
  // rfind with position 0 looks only at the beginning of the line: hit lines are indented by two
  // spaces, and the others are paths.
  for (std::string line; std::getline(in, line);)
    (line.rfind("  ", 0) == 0 ? hitLines : listed).push_back(line);
  std::vector<std::string> expected;
  std::istringstream pin(paths.out);
  for (std::string line; std::getline(pin, line);) expected.push_back(line);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  const std::string log = p("docs/log.txt");
  // Searching for the path together with its line end finds the header line of this file, directly
  // above its hits.
  const std::size_t at = hits.out.find(log + "\n");
  ASSERT_NE(at, std::string::npos) << hits.out;
  const std::string expectedHits =
      "  line 1: first contract\n"
      "  line 3: contract and CONTRACT\n"
      "  line 3: contract and CONTRACT\n";
  // Skips the path and its line end, then compares just as many bytes as are expected, since the
  // blocks of other files may follow.
  EXPECT_EQ(hits.out.substr(at + log.size() + 1, expectedHits.size()), expectedHits);
  EXPECT_EQ(hits.out.find('\033'), std::string::npos);

  Result coloured = cli({"-e", "contract", "-t", "txt", "-o", "hits", "--color=always", p("docs")});
  // Bold red is switched on directly before the match and off directly after it, so the rest of
  // the line stays plain.
  EXPECT_NE(coloured.out.find("  line 1: first \033[01;31m\033[Kcontract\033[m\033[K\n"),
            std::string::npos)
      << coloured.out;
  EXPECT_EQ(cli({"-e", "x", "-o", "hits", "--color=sometimes", dir.path()}).status, 2);
}

// -o json: one object per matching file and line, with the place's own fields.
TEST_F(Cli, JsonOutputHasOneObjectPerFile) {
  // The size expected below is counted in bytes: 2 for the first line, 12 for 年度合同, 5 for the word
  // between with its spaces, 6 for 合同 and 1 for the line end, 26 in all.
  dir.write("j/a.txt", "x\n年度合同 and 合同\n");
  dir.write("j/b.txt", "合同");
  dir.write("j/c.txt", "nothing");
  Result r = cli({"-e", "合同", "-t", "txt", "-o", "json", p("j")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> objects;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) objects.push_back(line);
  ASSERT_EQ(objects.size(), 2u) << r.out;
  // Each object starts with its path, so sorting puts a.txt before b.txt whatever order they were
  // printed in.
  std::sort(objects.begin(), objects.end());
  // Only the beginning is compared, up to the modification time, which differs from run to run.
  EXPECT_EQ(objects[0].rfind("{\"path\":\"" + p("j/a.txt") + "\",\"size\":26,\"modified\":\"", 0),
            0u)
      << objects[0];
  // start and length count characters and not bytes: 合同 is at 2 in 年度合同, where a byte offset would
  // be 6.
  EXPECT_NE(objects[0].find("\"hits\":[{\"text\":\"合同\",\"place\":\"line 2\",\"line\":2,"
                            "\"context\":\"年度合同 and 合同\",\"start\":2,\"length\":2},"),
            std::string::npos)
      << objects[0];
  EXPECT_NE(objects[0].find("\"total\":2,\"total_exact\":true}"), std::string::npos);
  EXPECT_NE(objects[1].find("\"total\":1,"), std::string::npos) << objects[1];
}

TEST_F(Cli, NullOptionSeparatesPathsThatHoldLineEnds) {
  TempDir tree;
  std::set<std::string> expected;
  // write returns the full path, so the expected set holds the same bytes that the program has to
  // print, including the line end in one name and the lone E9 byte in another.
  for (const std::string& n : kHostileNames) expected.insert(tree.write(n, "年度合同"));
  tree.write("other.txt", "nothing");
  for (const char* option : {"-0", "--null"}) {
    Result r = cli({option, "-e", "年度合同", "-t", "txt", tree.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nulSeparated(r.out), expected) << option;
  }
  // The list form cannot be combined with NUL separators. The message names the long spelling even
  // when the short one was given.
  Result r = cli({"-0", "-o", "list", "-e", "x", tree.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--null"), std::string::npos) << r.err;
}

// A list saved with "-o list" must find the same files again whatever their names
// hold; only four of these eight came back.
TEST_F(Cli, SavedListOfHostileNamesFindsTheSameFiles) {
  TempDir tree;
  std::set<std::string> expected;
  for (const std::string& n : kHostileNames) expected.insert(tree.write(n, "年度合同"));
  Result first = cli({"-o", "list", "-e", "年度合同", "-t", "txt", tree.path()});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string list = dir.write("saved/hostile.TXT", first.out);
  // The second run prints with -0 because a name with a line end could not be compared reliably as
  // lines.
  Result again = cli({"-0", "-e", "年度合同", "-l", list});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(nulSeparated(again.out), expected);
}

// One name that was not UTF-8 made a whole list read as GBK: 合同.txt in it was lost
// and the run said "nothing matched".
TEST_F(Cli, ListWithOneNameThatIsNotUtf8KeepsTheOthers) {
  TempDir tree;
  const std::string latin = tree.write("caf\xE9.txt", "年度合同");
  const std::string chinese = tree.write("合同.txt", "年度合同");
  // The rows are written by hand, so the byte E9 stands raw in the list, whatever form -o list
  // would give that name. The size cell says 1 B although the files have 12 bytes; a cell has to
  // convert, not to be true.
  const std::string list =
      dir.write("saved/raw.TXT", "1," + latin + ",1 B,2024/1/1,2024/1/1\r\n2," + chinese +
                                     ",1 B,2024/1/1,2024/1/1\r\n");
  Result r = cli({"-0", "-e", "年度合同", "-l", list});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nulSeparated(r.out), (std::set<std::string>{latin, chinese}));
}

// A 1 GB list was read whole and took gigabytes; it is refused at once now.
TEST_F(Cli, AbsurdListIsRefusedWithAMessage) {
  // The first row is a valid one, so the refusal expected below comes from the size of the list
  // and not from its beginning.
  const std::string list = dir.write("saved/huge.TXT", "1,/a,1 B,2024/1/1,2024/1/1\r\n");
  std::filesystem::resize_file(list, 1u << 30);  // sparse
  Result r = cli({"-e", "x", "-l", list});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("64 MB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(list), std::string::npos) << r.err;
}

// Waits until done() holds, for at most 20 seconds.
bool waitFor(const std::function<bool()>& done) {
  // The steady clock is not moved by changes to the system time, so the limit holds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested first and never again once it has held. That matters for a condition
  // with an effect, such as the waitpid below, which can collect the child only once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The bytes of a file; what could be read when reading fails (a /proc file of a thread
// that has just ended).
std::string fileText(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
  close(fd);
  return text;
}

// Ctrl-C waits for the file in progress, which may take minutes; a second signal used
// to wait as well. It ends the program at once now, with 128 + the signal, and what
// was printed before it (the failure entry included) is all there.
TEST_F(Cli, SecondSignalEndsTheProgramAtOnce) {
  // A failing file, then more matches than the output pipe holds.
  std::string rows = "1," + p("bad.pdf") + ",1 B,2024/1/1,2024/1/1\r\n";
  for (int k = 2; k < 3000; ++k)
    rows += std::to_string(k) + "," + p("utf8.txt") + ",1 B,2024/1/1,2024/1/1\r\n";
  dir.write("bad.pdf", "no PDF at all");
  const std::string list = dir.write("saved/long.TXT", rows);
  const std::string cliPath = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempDir io;
    const std::string errPath = io / "err";
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
        _exit(126);
      unsetenv("LC_ALL");
      unsetenv("LC_MESSAGES");
      setenv("LANG", "zh_CN.UTF-8", 1);
      execl(cliPath.c_str(), cliPath.c_str(), "-e", "年度合同", "-l", list.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    const std::string entry = "处理pdf文件失败。|";
    // A thread of it blocked writing to the full pipe (the matching thread that
    // delivers): from now on the program cannot end by itself, so the first signal
    // cannot end it before the second arrives.
    const std::string writing = std::to_string(SYS_write) + " 0x1 ";
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    ASSERT_TRUE(waitFor([&] {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator(tasks, ec))
        if (fileText(task.path().string() + "/syscall").starts_with(writing)) return true;
      return false;
    })) << "lorvane-cli never blocked on its output";
    EXPECT_NE(fileText(errPath).find(entry), std::string::npos)
        << "the failure entry was not printed as it happened: " << fileText(errPath);
    kill(pid, signal);
    EXPECT_TRUE(waitFor([&] { return fileText(errPath).find("立即退出") != std::string::npos; }))
        << "the first signal was not noticed: " << fileText(errPath);
    kill(pid, signal);
    int status = 0;
    bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the second signal did not end the program";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);

    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
    close(out[0]);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n') << "only whole lines were printed";
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) ASSERT_EQ(line, p("utf8.txt"));
    const std::string err = fileText(errPath);
    EXPECT_EQ(err.find(entry), err.rfind(entry)) << err;
  }
}

// ---- Operands and exit status, as with grep ----

// Folder operands were joined with ";" and split again, so a folder named "a;b" failed,
// a file operand was refused, and one missing folder ended the run with no output.
TEST_F(Cli, OperandsAreFoldersOrFilesLikeGrep) {
  TempDir tree;
  const std::string semi = tree.write("a;b/in.txt", "年度合同");
  const std::string a = tree.write("a/x.txt", "年度合同");
  const std::string b = tree.write("b/y.txt", "年度合同");
  const std::string md = tree.write("notes.md", "年度合同");  // no chosen type: named itself
  tree.write("c/none.txt", "nothing");
  const std::string missing = "missing: 没有那个文件或目录";
  struct Case {
    std::vector<std::string> operands;
    std::set<std::string> found;
    int status;
    std::vector<std::string> messages;  // each on standard error exactly once
  };
  const std::vector<Case> cases = {
      {{tree / "a;b"}, {semi}, 0, {}},
      {{tree / "a" + ";" + tree / "b" + ";"}, {a, b}, 0, {}},  // the window's form
      {{tree / "a", tree / "b"}, {a, b}, 0, {}},
      {{md, tree / "a"}, {md, a}, 0, {}},
      {{tree / "missing", tree / "a", tree / "gone.txt"},
       {a},
       2,
       {missing, "gone.txt: 没有那个文件或目录"}},
      {{tree / "a;missing"}, {a}, 2, {missing}},
      {{tree / "c"}, {}, 1, {}},
      {{tree / "missing"}, {}, 2, {missing}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-e", "年度合同", "-t", "txt"};
    args.insert(args.end(), c.operands.begin(), c.operands.end());
    Result r = cli(args);
    SCOPED_TRACE(c.operands.front());
    EXPECT_EQ(r.lines(), c.found);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& m : c.messages) {
      EXPECT_NE(r.err.find("lorvane-cli: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(m), r.err.rfind(m)) << r.err;
    }
    if (c.messages.empty()) EXPECT_EQ(r.err, "");
  }
  // No operand: the current folder.
  Result here = cli({"-e", "年度合同", "-t", "txt"}, {.cwd = tree / "b"});
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(here.lines(), std::set<std::string>{"./y.txt"});
  if (geteuid() != 0) {  // root reads every folder
    TempDir locked;
    locked.write("in/z.txt", "年度合同");
    ASSERT_EQ(chmod((locked / "in").c_str(), 0), 0);
    Result r = cli({"-e", "年度合同", "-t", "txt", locked / "in", tree / "a"});
    chmod((locked / "in").c_str(), 0700);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.lines(), std::set<std::string>{a});
    EXPECT_NE(r.err.find("in: 权限不够"), std::string::npos) << r.err;
  }
}

// Writing to a full disk ended the run with status 0 and no word.
TEST_F(Cli, FailedWritesEndWithStatus2AndAMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {"-e", "年度合同", "-t", "txt", dir.path()},
      {"-e", "年度合同", "-t", "txt", "-o", "list", dir.path()},
      {"--help"},
      {"--version"},
  };
  for (const auto& args : cases) {
    Result r = cli(args, {.out = "/dev/full"});
    EXPECT_EQ(r.status, 2) << args.front() << ": " << r.err;
    EXPECT_NE(r.err.find("lorvane-cli: 写入标准输出失败：设备上没有空间"), std::string::npos)
        << r.err;
  }
  Result r = cli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("lorvane-cli ") && r.out.ends_with("\n") && r.out.size() > 14)
      << r.out;
}

// getopt's own message was printed, then the whole usage text, in both languages.
TEST(CliOptions, BadOptionPrintsOneLineAndWhereToLook) {
  struct Case {
    std::vector<std::string> args;
    const char* zh;
    const char* en;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "无法识别的选项 '--bogus'", "unrecognized option '--bogus'"},
      {{"-x"}, "无效的选项 -- 'x'", "invalid option -- 'x'"},
      {{"-e"}, "选项 '-e' 需要一个参数", "option '-e' requires an argument"},
      {{"-i", "--text"}, "选项 '--text' 需要一个参数", "option '--text' requires an argument"},
      {{"--follow=yes"},
       "选项 '--follow' 不接受参数",
       "option '--follow' doesn't allow an argument"},
  };
  for (const Case& c : cases) {
    Result zh = cli(c.args);
    EXPECT_EQ(zh.status, 2);
    EXPECT_EQ(zh.out, "");
    EXPECT_EQ(zh.err,
              std::string("lorvane-cli: ") + c.zh + "\n请用 'lorvane-cli --help' 查看更多信息。\n");
    Result en = cli(c.args, {.env = {"LANG=en_US.UTF-8"}});
    EXPECT_EQ(en.status, 2);
    EXPECT_EQ(en.err, std::string("lorvane-cli: ") + c.en +
                          "\nTry 'lorvane-cli --help' for more information.\n");
  }
}

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The usage text was in both languages at once and every message in Chinese.
TEST(CliLanguage, MessagesFollowTheLocale) {
  struct Case {
    std::vector<std::string> env;
    bool chinese;
  };
  const std::vector<Case> cases = {
      {{"LANG=zh_CN.UTF-8"}, true},
      {{"LANG=C.UTF-8"}, false},
      {{"LANG=en_GB.UTF-8"}, false},
      {{"LANG=zh_CN.UTF-8", "LC_ALL=C"}, false},
      {{"LANG=C", "LC_MESSAGES=zh_TW.UTF-8"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.back());
    Result help = cli({"--help"}, {.env = c.env});
    EXPECT_EQ(help.status, 0);
    if (c.chinese) {
      EXPECT_TRUE(help.out.starts_with("用法: lorvane-cli")) << help.out;
      EXPECT_EQ(help.out.find("Usage"), std::string::npos);
    } else {
      EXPECT_TRUE(help.out.starts_with("Usage: lorvane-cli")) << help.out;
      EXPECT_TRUE(isAscii(help.out));
    }
    Result missing = cli({"-e", "x", "/nonexistent-folder"}, {.env = c.env});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(c.chinese ? "没有那个文件或目录" : "No such file or directory"),
              std::string::npos)
        << missing.err;
    Result noText = cli({"-t", "txt", "/"}, {.env = c.env});
    EXPECT_EQ(noText.status, 2);
    EXPECT_NE(noText.err.find(c.chinese ? "没有输入要查找的文本！" : "no text to find"),
              std::string::npos)
        << noText.err;
    Result bad = cli({"-e", "x", "--size", "=:3", "/"}, {.env = c.env});
    EXPECT_EQ(isAscii(bad.err), !c.chinese) << bad.err;
  }
}

// ---- Texts and lists ----

// A second -e replaced the first; -f did not exist.
TEST_F(Cli, TextsAddUpFromOptionsFilesAndStandardInput) {
  TempDir tree;
  const std::string a = tree.write("a.txt", "alpha");
  const std::string b = tree.write("b.txt", "beta, gamma");
  tree.write("b2.txt", "beta only");
  const std::string q = tree.write("q.txt", "say \"quoted\"");
  const std::string d = tree.write("d.txt", "delta");
  const std::string texts = dir.write("p/texts.txt", "alpha\r\n\nbeta, gamma\n");
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::set<std::string> found;
  };
  const std::vector<Case> cases = {
      {{"-e", "alpha", "-e", "delta"}, {}, {a, d}},
      {{"-e", "alpha,delta"}, {}, {a, d}},
      {{"-f", texts}, {}, {a, b}},  // "beta, gamma" is one text, comma and all
      {{"-f", "-"}, "\"quoted\"\n", {q}},
      {{"-f", texts, "--text", "delta"}, {}, {a, b, d}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-t", "txt", tree.path()});
    Result r = cli(args, {.input = c.input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(), c.found) << c.args[1];
  }
  EXPECT_EQ(cli({"-f", dir.write("p/empty.txt", "\n\n"), tree.path()}).status, 2);
  EXPECT_EQ(cli({"-f", "-", "-l", "-"}, {.input = ""}).status, 2);
}

// "-l LIST" with bare paths searched nothing and said nothing; lists written under a
// locale with a decimal comma ("1,00 K") were refused elsewhere.
TEST_F(Cli, ListsFromStandardInputOfBarePathsAndEitherDecimalSeparator) {
  TempDir tree;
  const std::string a = tree.write("a.txt", "年度合同");
  const std::string commas = tree.write("sub/b,c,d,e,f.txt", "年度合同");
  const std::string none = tree.write("n.txt", "nothing");
  Result saved = cli({"-o", "list", "-e", "年度合同", "-t", "txt", tree.path()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string list1 = dir.write("l/one.TXT", "1," + a + ",\"1,00 K\",2024/1/1,2024/1/1\r\n");
  const std::string list2 = dir.write("l/two.TXT", commas + "\n");
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::set<std::string> found;
    int status;
    const char* message;
  };
  const std::string notInForm = "行既不是结果列表的行";
  const std::vector<Case> cases = {
      {{"-l", "-"}, saved.out, {a, commas}, 0, nullptr},
      {{"-l", "-"}, a + "\n" + commas + "\r\n" + none + "\n\n", {a, commas}, 0, nullptr},
      {{"-l", list1}, {}, {a}, 0, nullptr},
      {{"-l", list1 + ";" + list2}, {}, {a, commas}, 0, nullptr},
      {{"-l", list1, "-l", list2}, {}, {a, commas}, 0, nullptr},
      {{"-l", "-"}, "not a path\n" + a + "\n", {a}, 2, "1 行既不是结果列表的行"},
      {{"-l", "-"}, "garbage\n" + tree.path() + "\n", {}, 2, "2 行既不是结果列表的行"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-e", "年度合同"});
    Result r = cli(args, {.input = c.input});
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.lines(), c.found);
    if (c.message)
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find(notInForm), std::string::npos) << r.err;
  }
  // The sizes a program reads back use "." whatever LC_NUMERIC says: "1,95 K" was written
  // under a German locale, and refused when read back under another.
  const std::string big = tree.write("big.txt", "年度合同" + std::string(2000, ' '));
  TempDir locales;
  const std::string build = "localedef -i de_DE -f UTF-8 " + quote(locales / "de_DE.UTF-8") +
                            " >/dev/null 2>&1 </dev/null";
  if (std::system(build.c_str()) != 0) {
    GTEST_SKIP() << "no German locale can be made here (localedef, locales)";
  }
  const std::vector<std::string> listBig = {"-o", "list", "-e",       "年度合同",
                                            "-t", "txt",  tree.path()};
  Result plainC = cli(listBig);
  Result german = cli(listBig, {.env = {"LOCPATH=" + locales.path(), "LC_NUMERIC=de_DE.UTF-8"}});
  EXPECT_NE(plainC.out.find(",1.96 K,"), std::string::npos) << plainC.out;
  EXPECT_EQ(german.out, plainC.out);
}

// Runs lorvane-cli on a terminal (a pseudo-terminal's other side) and returns what it
// printed there, within 20 seconds.
std::string onTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  if (pid == 0) {
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "NO_COLOR"}) unsetenv(v);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TERM", "xterm", 1);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    const std::string path = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "lorvane-cli did not end on the terminal within 20 s";
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the other side is closed
    out.append(buf, n);
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// A bare --color meant "always"; NO_COLOR and TERM=dumb were not heeded.
TEST_F(Cli, ColourOnTerminalsUnlessTurnedOff) {
  dir.write("c/hit.txt", "a contract here");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> env;
    bool coloured;
  };
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{"--color"}, {}, true},
      {{"--colour=auto"}, {}, true},
      {{}, {"NO_COLOR=1"}, false},
      {{"--color"}, {"TERM=dumb"}, false},
      {{"--color=never"}, {}, false},
      {{"--color=always"}, {"NO_COLOR=1"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", "hits", "-e", "contract", "-t", "txt", dir / "c"});
    std::string out = onTerminal(args, c.env);
    EXPECT_NE(out.find("contract"), std::string::npos) << out;
    EXPECT_EQ(out.find("\033[01;31m") != std::string::npos, c.coloured)
        << ::testing::PrintToString(c.options) << ::testing::PrintToString(c.env);
  }
  // Not a terminal: a bare --color leaves the output plain.
  Result r = cli({"--color", "-o", "hits", "-e", "contract", "-t", "txt", dir / "c"});
  EXPECT_EQ(r.out.find('\033'), std::string::npos);
}

// ---- Walk controls, counts, files without a match ----

TEST_F(Cli, WalkControlsCountsAndFilesWithoutMatch) {
  TempDir tree;
  const std::string a = tree.write("a.txt", "年度合同 and 年度合同");
  const std::string b = tree.write("keep/b.txt", "年度合同");
  const std::string c = tree.write("skip/c.txt", "年度合同");
  const std::string d = tree.write("deep/1/2/d.txt", "年度合同");
  const std::string n = tree.write("n.txt", "nothing");
  tree.write("x.pdf", "not a PDF");
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"-g", "a*"}, {a}},
      {{"--glob", "keep/*", "-g", "a.*"}, {a, b}},
      {{"-g", "!skip"}, {a, b, d}},
      {{"--exclude", "a.*"}, {b, c, d}},
      {{"--exclude-dir", "skip", "--exclude-dir", "dee?"}, {a, b}},
      {{"--max-depth", "1"}, {a}},
      {{"--max-depth", "2"}, {a, b, c}},
      {{"-c"}, {a + ":2", b + ":1", c + ":1", d + ":1"}},
      {{"--count", "-g", "a*"}, {a + ":2"}},
      {{"-L"}, {n}},  // the damaged PDF was not searched: not listed
      {{"--files-without-match", "--exclude", "n.txt"}, {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = k.options;
    args.insert(args.end(), {"-e", "年度合同", "-t", "txt,pdf", tree.path()});
    Result r = cli(args);
    SCOPED_TRACE(::testing::PrintToString(k.options));
    EXPECT_EQ(r.lines(), k.lines);
    EXPECT_EQ(r.status, k.lines.empty() ? 1 : 0) << r.err;
  }
  Result nul = cli({"-L", "-0", "-e", "年度合同", "-t", "txt", tree.path()});
  EXPECT_EQ(nul.out, n + std::string(1, '\0'));
  EXPECT_EQ(cli({"-c", "-L", "-e", "x", tree.path()}).status, 2);
  EXPECT_EQ(cli({"-c", "-o", "list", "-e", "x", tree.path()}).status, 2);
  EXPECT_EQ(cli({"--max-depth", "-1", "-e", "x", tree.path()}).status, 2);

  // Links to folders: left alone without --follow; with it, a loop is named once and
  // entered never, and a folder reached twice gives its files once.
  ASSERT_EQ(symlink(tree.path().c_str(), (tree / "keep/up").c_str()), 0);
  ASSERT_EQ(symlink((tree / "deep").c_str(), (tree / "again").c_str()), 0);
  Result plain = cli({"-e", "年度合同", "-t", "txt", tree.path()});
  EXPECT_EQ(plain.lines(), (std::set<std::string>{a, b, c, d}));
  Result follow = cli({"--follow", "-e", "年度合同", "-t", "txt", tree.path()});
  EXPECT_EQ(follow.status, 0) << follow.err;
  std::vector<std::string> listed;
  std::istringstream in(follow.out);
  for (std::string line; std::getline(in, line);) listed.push_back(line);
  EXPECT_EQ(listed.size(), 4u) << follow.out;
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 4u) << follow.out;
  EXPECT_NE(follow.err.find(tree / "keep/up"), std::string::npos) << follow.err;
}

// One Ctrl-C ended the run with 0 or 1, as if nothing more had been there to find.
TEST_F(Cli, OneSignalEndsTheRunWith128PlusItAfterPrintingWhatItFound) {
  std::string rows;
  for (int k = 1; k < 3000; ++k)
    rows += std::to_string(k) + "," + p("utf8.txt") + ",1 B,2024/1/1,2024/1/1\r\n";
  const std::string list = dir.write("saved/long.TXT", rows);
  const std::string cliPath = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int err = open("/dev/null", O_WRONLY);
      if (in < 0 || err < 0 || dup2(out[1], 1) < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0)
        _exit(126);
      execl(cliPath.c_str(), cliPath.c_str(), "-j", "2", "-e", "年度合同", "-l", list.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Blocked on its full output: it cannot have ended before the signal.
    const std::string writing = std::to_string(SYS_write) + " 0x1 ";
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    ASSERT_TRUE(waitFor([&] {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator(tasks, ec))
        if (fileText(task.path().string() + "/syscall").starts_with(writing)) return true;
      return false;
    })) << "lorvane-cli never blocked on its output";
    kill(pid, signal);
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool open = true; open && std::chrono::steady_clock::now() < deadline;) {
      pollfd pf{out[0], POLLIN, 0};
      if (poll(&pf, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0)
        open = false;
      else
        printed.append(buf, n);
    }
    close(out[0]);
    int status = 0;
    bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "one signal did not end the run";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\n') << "only whole lines were printed";
    std::istringstream lines(printed);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) ASSERT_EQ(line, p("utf8.txt"));
    EXPECT_LT(count, 2999u) << "the run did not stop";
  }
}

// -j's default counted the online processors: "taskset -c 0-1" gave as many matching
// threads as the machine has. The threads of a run blocked on its output are counted
// with one and with two processors allowed: one thread more.
TEST_F(Cli, DefaultJobsFollowTheProcessorsThisProcessMayUse) {
  if (sysconf(_SC_NPROCESSORS_ONLN) < 2 || std::system("taskset -c 0-1 true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs two processors and taskset";
  // More files than the run holds outcomes for while one waits to be printed: no
  // matching thread can run out of files and end before it is counted.
  std::string rows;
  for (int k = 1; k < 10000; ++k)
    rows += std::to_string(k) + "," + p("utf8.txt") + ",1 B,2024/1/1,2024/1/1\r\n";
  const std::string list = dir.write("saved/long.TXT", rows);
  const std::string cliPath = std::string(LORVANE_BIN_DIR) + "/lorvane-cli";
  auto threadsWhenBlocked = [&](const char* cpus) -> int {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int err = open("/dev/null", O_WRONLY);
      if (in < 0 || err < 0 || dup2(out[1], 1) < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0)
        _exit(126);
      // taskset runs lorvane-cli in its own process: the pid stays the same.
      execlp("taskset", "taskset", "-c", cpus, cliPath.c_str(), "-e", "年度合同", "-l",
             list.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    const std::string writing = std::to_string(SYS_write) + " 0x1 ";
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    int threads = -1;
    bool blocked = waitFor([&] {
      std::error_code ec;
      bool onOutput = false;
      int n = 0;
      for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        ++n;
        if (fileText(task.path().string() + "/syscall").starts_with(writing)) onOutput = true;
      }
      threads = n;
      return onOutput;
    });
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return blocked ? threads : -1;
  };
  const int one = threadsWhenBlocked("0");
  const int two = threadsWhenBlocked("0-1");
  ASSERT_GT(one, 0) << "lorvane-cli never blocked on its output";
  ASSERT_GT(two, 0) << "lorvane-cli never blocked on its output";
  EXPECT_EQ(two - one, 1) << one << " threads with one processor, " << two << " with two";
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
    // Takes only rows with at least five columns whose path lies under txt/; the fourth column
    // holds the texts to find, the fifth those that must not be found.
    if (cols.size() < 5 || !cols[0].starts_with("txt/")) continue;
    ++files;
    // Every corpus file is searched alone in a folder of its own, so the exit status speaks for
    // that file.
    TempDir one;
    std::string src = std::string(LORVANE_CORPUS_DIR) + "/" + cols[0];
    std::string copy = one / "f.txt";
    std::ifstream in(src, std::ios::binary);
    // The temporary stream is closed at the end of this statement, so the copy is complete before
    // the program reads it.
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    // Splits at the four-character separator, so "a || b" gives a and b. An empty field gives no
    // texts, and the loops below then do nothing.
    auto texts = [](const std::string& field) {
      std::vector<std::string> out;
      std::size_t start = 0;
      while (!field.empty()) {
        std::size_t sep = field.find(" || ", start);
        out.push_back(
            field.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 4;
      }
      return out;
    };
    for (const std::string& t : texts(cols[3]))
      EXPECT_EQ(cli({"-e", t, "-t", "txt", one.path()}).status, 0) << cols[0] << ": " << t;
    // Ignoring case makes this the stricter check. Asking for exactly 1 also rejects a run that
    // ended with an input error.
    for (const std::string& t : texts(cols[4]))
      EXPECT_EQ(cli({"-e", t, "-i", "-t", "txt", one.path()}).status, 1) << cols[0] << ": " << t;
  }
  // A manifest without any text rows would otherwise pass without having tested anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lorvane

namespace lorvane {
namespace {

// --all-text: the stories beyond the main text of word-processor documents and the
// annotations of PDF pages are searched, and each hit names its story.
TEST(CliAllText, OtherStoriesAreSearchedOnlyWithTheOptionAndNamedInHits) {
  const std::string office = std::string(LORVANE_SOURCE_DIR) + "/tests/office/data";
  const std::string pdf = std::string(LORVANE_SOURCE_DIR) + "/tests/pdf/data";
  const std::string texts = "脚注文字,页眉文字,页脚文字,尾注文字,批注文字,Annotation";
  Result mainOnly = cli({"-e", texts, "-t", "doc,docx,rtf,pdf", office + ";" + pdf});
  EXPECT_EQ(mainOnly.status, 1) << mainOnly.out;
  EXPECT_EQ(mainOnly.out, "");
  // OpenDocument text reads its notes in the main text; comments, headers and footers
  // only with the option.
  Result odt = cli({"-o", "hits", "-e", texts, "-t", "odt", office});
  EXPECT_EQ(odt.out.find("comment"), std::string::npos) << odt.out;
  EXPECT_EQ(odt.out.find("header"), std::string::npos) << odt.out;

  Result hits = cli(
      {"--all-text", "-o", "hits", "-e", texts, "-t", "doc,docx,rtf,odt,pdf", office + ";" + pdf});
  ASSERT_EQ(hits.status, 0) << hits.err;
  // Per file, the places its hits name.
  std::map<std::string, std::set<std::string>> places;
  std::string file;
  std::istringstream in(hits.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) != 0) {
      file = line.substr(line.find_last_of('/') + 1);
      continue;
    }
    places[file].insert(line.substr(2, line.find(':') - 2));
  }
  const std::set<std::string> stories = {"header", "footer", "footnote 1", "endnote 1", "comment"};
  for (const char* name : {"stories.doc", "stories.docx", "stories.rtf", "stories.odt"})
    EXPECT_EQ(places[name], stories) << name << "\n" << hits.out;
  EXPECT_EQ(places["wide.pdf"], std::set<std::string>{"page 1 comment"}) << hits.out;

  Result json = cli({"--all-text", "-o", "json", "-e", "脚注文字", "-t", "docx,odt", office});
  for (const char* name : {"stories.docx", "stories.odt"}) {
    const std::size_t at = json.out.find(name);
    ASSERT_NE(at, std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"place\":\"footnote 1\",\"paragraph\":1,\"story\":\"footnote\","
                            "\"story_number\":1",
                            at),
              json.out.find("\"place\":", at))
        << name << ": " << json.out;
  }
}

// ---- The text cache ----

// The answers of a run: its paths and its failure entries with their kinds.
std::string answersOf(const Result& r) {
  return r.out + "\n--\n" + r.err;
}

std::string allKinds() {
  return "doc,docx,wps,xls,xlsx,pdf,txt,pptx,ppt,odt,ods,odp,et,rtf,ofd";
}

TEST(CliCache, SameAnswersColdWarmAndFromADamagedCache) {
  TempDir cacheDir;
  const std::string corpus = LORVANE_CORPUS_DIR;
  const std::string newKinds = std::string(LORVANE_SOURCE_DIR) + "/../shared/corpus-new-kinds";
  for (const std::string& tree : {corpus, newKinds}) {
    for (const char* texts : {"the,合同,Sheet", "a,数据"}) {
      const std::vector<std::string> search = {"-i",       "-e",         texts,  "-t",
                                               allKinds(), "--failures", "kind", tree};
      std::vector<std::string> none = search, cached = search;
      none.insert(none.begin(), "--no-cache");
      cached.insert(cached.begin(), {"--cache-dir", cacheDir.path()});
      const Result reference = cli(none);
      ASSERT_LE(reference.status, 1) << reference.err;
      EXPECT_EQ(answersOf(cli(cached)), answersOf(reference)) << "cold, " << tree;
      EXPECT_EQ(answersOf(cli(cached)), answersOf(reference)) << "warm, " << tree;
      // Match case too, from the same kept units.
      none.erase(std::find(none.begin(), none.end(), "-i"));
      cached.erase(std::find(cached.begin(), cached.end(), "-i"));
      EXPECT_EQ(answersOf(cli(cached)), answersOf(cli(none))) << "match case, " << tree;
    }
  }
  const std::string db = cacheDir / "text-cache.sqlite";
  ASSERT_TRUE(std::filesystem::exists(db)) << "nothing was kept";
  const std::vector<std::string> search = {"-i", "-e", "the,合同", "-t", allKinds(), corpus};
  std::vector<std::string> cached = search;
  cached.insert(cached.begin(), {"--cache-dir", cacheDir.path()});
  std::vector<std::string> none = search;
  none.insert(none.begin(), "--no-cache");
  const Result reference = cli(none);
  // Cut short, then garbage: the same answers (read again where an entry is gone).
  std::filesystem::resize_file(db, std::filesystem::file_size(db) / 3);
  std::filesystem::remove(db + "-wal");
  EXPECT_EQ(cli(cached).out, reference.out) << "truncated cache";
  std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(70000, '\x5a');
  std::filesystem::remove(db + "-wal");
  std::filesystem::remove(db + "-shm");
  EXPECT_EQ(cli(cached).out, reference.out) << "garbage cache";
  EXPECT_EQ(cli(cached).out, reference.out) << "cache made afresh";
  // --cache-clear alone empties it and searches nothing.
  Result cleared = cli({"--cache-dir", cacheDir.path(), "--cache-clear"});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "");
}

TEST(CliCache, TwoProcessesAtOnceAndAFullDisk) {
  TempDir cacheDir, io;
  const std::string corpus = LORVANE_CORPUS_DIR;
  const std::vector<std::string> args = {"-i", "-e", "the,合同", "-t", allKinds(), corpus};
  std::vector<std::string> none = args;
  none.insert(none.begin(), "--no-cache");
  const Result reference = cli(none);
  // Two runs filling one cache at the same time.
  std::string cmd;
  for (int k = 0; k < 2; ++k) {
    cmd += "timeout -k 5 60 " + std::string(LORVANE_BIN_DIR) + "/lorvane-cli --cache-dir " +
           quote(cacheDir.path());
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + io / ("out" + std::to_string(k)) + " 2>/dev/null </dev/null &\n";
  }
  cmd += "wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int k = 0; k < 2; ++k) {
    std::ifstream in(io / ("out" + std::to_string(k)));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), reference.out) << "run " << k;
  }
  // A disk that is full (a file-size limit stands in for it): one line says the cache
  // is off, and the answers are the same.
  TempDir fullDir;
  std::vector<std::string> full = {"prlimit",     "--fsize=300000",
                                   "--",          std::string(LORVANE_BIN_DIR) + "/lorvane-cli",
                                   "--cache-dir", fullDir.path()};
  full.insert(full.end(), args.begin(), args.end());
  std::string fullCmd = "ulimit -S -c 0; LANG=zh_CN.UTF-8 timeout -k 5 60";
  for (const auto& a : full) fullCmd += " " + quote(a);
  fullCmd += " >" + io / "full.out" + " 2>" + io / "full.err" + " </dev/null";
  std::system(fullCmd.c_str());
  std::ifstream out(io / "full.out"), err(io / "full.err");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), reference.out);
  const std::string errText(std::istreambuf_iterator<char>(err), {});
  EXPECT_NE(errText.find("文本缓存已关闭"), std::string::npos) << errText;
}

TEST(CliCache, AChangedFileIsReadAgain) {
  TempDir dir, cacheDir;
  const std::string rtf = "{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 ";
  const auto doc = [&rtf](const std::string& word) { return rtf + word + "\\par}"; };
  // Same sizes throughout: only the times, the inode or the name tell the change.
  const std::string kept = dir.write("kept.rtf", doc("alpha"));
  const std::string timed = dir.write("timed.rtf", doc("alpha"));
  const std::string sameSecond = dir.write("same.rtf", doc("alpha"));
  const std::string renamed = dir.write("renamed.rtf", doc("alpha"));
  const std::string replaced = dir.write("replaced.rtf", doc("alpha"));
  // Written long ago, as far as their modification times go.
  for (const std::string& f : {kept, timed, sameSecond, renamed, replaced}) {
    const struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, f.c_str(), old, 0);
  }
  // A file changed within a couple of seconds of being read is never answered from the
  // cache; past that window (their change times) these are kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const auto run = [&](const std::string& text) {
    return cli({"--cache-dir", cacheDir.path(), "-e", text, "-t", "rtf", dir.path()}).lines();
  };
  EXPECT_EQ(run("alpha").size(), 5u);
  // Rewritten with the same size, keeping the time or not; renamed; replaced by
  // another file of the same size and time.
  std::ofstream(timed, std::ios::binary | std::ios::trunc) << doc("omega");
  std::ofstream(sameSecond, std::ios::binary | std::ios::trunc) << doc("omega");
  const struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
  ::utimensat(AT_FDCWD, sameSecond.c_str(), old, 0);
  std::filesystem::rename(renamed, dir / "moved.rtf");
  const std::string other = dir.write("other.tmp", doc("omega"));
  ::utimensat(AT_FDCWD, other.c_str(), old, 0);
  std::filesystem::rename(other, replaced);
  EXPECT_EQ(run("omega"), (std::set<std::string>{timed, sameSecond, replaced}));
  EXPECT_EQ(run("alpha"), (std::set<std::string>{kept, dir / "moved.rtf"}));
}

}  // namespace
}  // namespace lorvane
