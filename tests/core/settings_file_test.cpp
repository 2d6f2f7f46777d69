#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string,
// not an error.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

SettingsToWrite sample() {
  SettingsToWrite s;
  // Entries flagged true are shown but not written, so of these six only the ones at positions 3
  // and 5 reach the file.
  s.pathHistory = {{"/", true},
                   {"/home/someone", true},
                   {"/media/someone/USB", true},
                   {"/srv/docs;/home/someone/工作", false},
                   {"/ab", false},  // 3 characters: shown, never written
                   {"/srv/报告", false}};
  // The texts are chosen for the quoting rule: outer blanks or a matching pair of outer quotes
  // would be lost on reading unless one more pair is put around them. A single quote mark in the
  // middle, as in x"y, needs none.
  s.findHistory = {"合同", "  leading and trailing  ", "\"a,b\"", "'single'", "x\"y"};
  // The ticks are positional, in the order doc, docx, wps, xls, xlsx, pdf, txt, pas. A changed
  // order would tick other types.
  s.typeTicks = {true, false, true, false, false, true, false, true};
  s.workers = 3;
  return s;
}

TEST(SettingsFile, WrittenLayout) {
  // The number in a key is the entry's position in the whole list, counting the entries left out;
  // hence path3 is followed by path5. The sample sets no timeout, so 120 is the default.
  EXPECT_EQ(formatSettings(sample()),
            "[PATH_HISTORY]\n"
            "path3=/srv/docs;/home/someone/工作\n"
            "path5=/srv/报告\n"
            "\n"
            "[FIND_HISTORY]\n"
            "find0=合同\n"
            "find1=\"  leading and trailing  \"\n"
            "find2=\"\"a,b\"\"\n"
            "find3=\"'single'\"\n"
            "find4=x\"y\n"
            "\n"
            "[DEFAULT_FILETYPE]\n"
            "doc=1\ndocx=0\nwps=1\nxls=0\nxlsx=0\npdf=1\ntxt=0\npas=1\n"
            "\n"
            "[LORVANE]\n"
            "workers=3\n"
            "file_timeout=120\n");

  // Sections without keys are left out; the type and option sections are always there.
  SettingsToWrite bare;
  // Two entries are flagged and "/x" is too short, so no path is left to write and the section
  // heading goes too.
  bare.pathHistory = {{"/", true}, {"/home/someone", true}, {"/x", false}};
  bare.fileTimeoutSeconds = 30;
  EXPECT_EQ(formatSettings(bare),
            "[DEFAULT_FILETYPE]\n"
            "doc=0\ndocx=0\nwps=0\nxls=0\nxlsx=0\npdf=0\ntxt=0\npas=0\n"
            "\n"
            "[LORVANE]\n"
            "workers=0\n"
            "file_timeout=30\n");
}

// Here 0 stands for "no usable value": zero, negative numbers, words and numbers too large for an
// int give it, as does a missing key. Section and key names match in either case, and quotes are
// taken off before the number is read.
TEST(SettingsFile, FileTimeoutReadsBackOnlyAsAPositiveNumber) {
  struct Case {
    const char* text;
    int seconds;
  };
  const Case cases[] = {
      {"[LORVANE]\nfile_timeout=30\n", 30}, {"[lorvane]\nFILE_TIMEOUT = \"7\"\n", 7},
      {"[LORVANE]\nfile_timeout=0\n", 0},   {"[LORVANE]\nfile_timeout=-5\n", 0},
      {"[LORVANE]\nfile_timeout=ten\n", 0}, {"[LORVANE]\nfile_timeout=99999999999\n", 0},
      {"[OTHER]\nfile_timeout=30\n", 0},    {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseSettings(c.text).fileTimeoutSeconds, c.seconds) << c.text;
}

// The memory a document's reader may take: written only when set, read back as the
// timeout is.
TEST(SettingsFile, FileMemoryIsWrittenWhenSetAndReadsBackAsAPositiveNumber) {
  SettingsToWrite s;
  EXPECT_EQ(formatSettings(s).find("file_memory"), std::string::npos);
  s.fileMemoryMegabytes = 512;
  EXPECT_NE(formatSettings(s).find("[LORVANE]\nworkers=0\nfile_timeout=120\nfile_memory=512\n"),
            std::string::npos)
      << formatSettings(s);
  EXPECT_EQ(parseSettings(formatSettings(s)).fileMemoryMegabytes, 512);
  EXPECT_EQ(parseSettings("[LORVANE]\nfile_memory=-3\n").fileMemoryMegabytes, 0);
  EXPECT_EQ(parseSettings("[LORVANE]\n").fileMemoryMegabytes, 0);
}

TEST(SettingsFile, RoundTripThroughTheFile) {
  TempDir dir;
  std::string path = dir / "sub/folder/lorvane.ini";  // the folder is created
  SettingsToWrite s = sample();
  writeSettingsFile(path, s);
  SettingsRead r = readSettingsFile(path);
  // Only the two paths that were written come back, unlike the find texts and ticks below, which
  // return in full.
  EXPECT_EQ(r.pathHistory, (std::vector<std::string>{"/srv/docs;/home/someone/工作", "/srv/报告"}));
  EXPECT_EQ(r.findHistory, s.findHistory);
  EXPECT_EQ(r.typeTicks, s.typeTicks);
  EXPECT_EQ(r.workers, 3);
}

// workers: a count of threads; anything but a positive number reads as automatic.
TEST(SettingsFile, WorkersOption) {
  struct Case {
    const char* text;
    int workers;
  } cases[] = {
      {"[LORVANE]\nworkers=2\n", 2},
      {"[lorvane]\nWORKERS = \"12\"\n", 12},
      {"[LORVANE]\nworkers=0\n", 0},
      {"[LORVANE]\nworkers=-3\n", 0},
      {"[LORVANE]\nworkers=two\n", 0},
      {"[LORVANE]\nworkers=99999999999\n", 0},
      {"[LORVANE]\nworkers=4\nworkers=5\n", 4},  // the first key counts
      {"[DEFAULT_FILETYPE]\nworkers=4\n", 0},    // another section's key
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSettings(c.text).workers, c.workers) << c.text;
}

// The window's working state has a section of its own after the others, which stay
// as they were.
TEST(SettingsFile, WindowSectionFollowsTheOthers) {
  SettingsToWrite s = sample();
  // The sample has no window state, so this text has no [WINDOW] section. Comparing against it
  // shows that the new section is only appended and changes nothing before it.
  const std::string before = formatSettings(s);
  s.windowState = {{"look", "light"}, {"custom_types", " log, md"}, {"name_mask", "*报告"}};
  EXPECT_EQ(formatSettings(s), before +
                                   "\n[WINDOW]\n"
                                   "look=light\n"
                                   "custom_types=\" log, md\"\n"
                                   "name_mask=*报告\n");
  const SettingsRead r = parseSettings(formatSettings(s));
  EXPECT_EQ(r.windowState, s.windowState);
  EXPECT_EQ(r.findHistory, s.findHistory);
  EXPECT_EQ(r.typeTicks, s.typeTicks);
  // Keys of another section stay there.
  EXPECT_TRUE(parseSettings("[OTHER]\nlook=dark\n").windowState.empty());
}

TEST(SettingsFile, ClosingReplacesTheOldEntriesAndKeepsWhatItDoesNotWrite) {
  TempDir dir;
  std::string path = dir.write("lorvane.ini",
                               "; kept by hand\n[PATH_HISTORY]\npath9=/old/path\n"
                               "[LORVANE]\n# how many at a time\nworkers=2\nfuture_option=on\n"
                               "text_cache=0\ncache_limit_mb=5\n[OTHER]\nkey=value\n; its note\n");
  SettingsToWrite s;
  s.findHistory = {"new"};
  writeSettingsFile(path, s);
  std::string text = readBytes(path);
  EXPECT_EQ(text.find("/old/path"), std::string::npos) << "an old history entry survived";
  // Comments, a key of a later version and another program's section survive.
  EXPECT_TRUE(text.starts_with("; kept by hand\n")) << text;
  EXPECT_NE(text.find("[LORVANE]\n# how many at a time\nworkers=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nfuture_option=on\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("workers=2"), std::string::npos) << "a key written twice";
  // The cache options back at their defaults are not kept from the old file.
  EXPECT_EQ(text.find("text_cache"), std::string::npos) << text;
  EXPECT_EQ(text.find("cache_limit_mb"), std::string::npos) << text;
  EXPECT_NE(text.find("[OTHER]\nkey=value\n; its note\n"), std::string::npos) << text;
  // Saving again changes nothing.
  writeSettingsFile(path, s);
  EXPECT_EQ(readBytes(path), text);
  EXPECT_EQ(readSettingsFile(path).findHistory, std::vector<std::string>{"new"});
  // Nothing is left behind beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Two windows open at once: each keeps, at its close, the entries the other saved
// meanwhile; what one deleted stays deleted.
TEST(SettingsFile, TwoWindowsMergeTheirHistories) {
  TempDir dir;
  std::string path = dir.write("lorvane.ini",
                               "[PATH_HISTORY]\npath1=/shared\npath2=/gone\n"
                               "[FIND_HISTORY]\nfind0=both\nfind1=dropped\n");
  const SettingsRead startA = readSettingsFile(path), startB = readSettingsFile(path);
  ASSERT_TRUE(startA.fileFound);
  SettingsToWrite a;
  a.pathHistory = {{"/", true}, {"/shared", false}, {"/gone", false}, {"/from/a", false}};
  a.findHistory = {"both", "dropped", "only a"};
  writeSettingsFile(path, a, &startA);
  SettingsToWrite b;  // deleted "/gone" and "dropped", added its own
  b.pathHistory = {{"/", true}, {"/shared", false}, {"/from/b", false}};
  b.findHistory = {"both", "ONLY A", "only b"};
  writeSettingsFile(path, b, &startB);
  const SettingsRead r = readSettingsFile(path);
  EXPECT_EQ(r.pathHistory, (std::vector<std::string>{"/shared", "/from/b", "/from/a"}));
  // "only a" is there already in other letters (the history ignores letter case).
  EXPECT_EQ(r.findHistory, (std::vector<std::string>{"both", "ONLY A", "only b"}));
  // Nothing is left behind beside the file (the lock is the folder's).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SettingsFile, AFileThatCannotBeWrittenIsAnErrorAndKeepsTheOldOne) {
  TempDir dir;
  // The settings path is taken by a folder: the file cannot take its place.
  std::filesystem::create_directories(dir / "lorvane.ini");
  try {
    writeSettingsFile(dir / "lorvane.ini", sample());
    FAIL() << "no error";
  } catch (const SettingsFileError& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "lorvane.ini"), std::string::npos) << e.what();
  }
  // The one entry is the folder standing at the settings path. A second one would be a leftover of
  // the failed write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A folder that cannot be created (a file stands in its way).
  std::string blocker = dir.write("file", "x");
  // The parent of this path is a regular file, so the failure comes from the folder and not from
  // the settings file itself.
  EXPECT_THROW(writeSettingsFile(blocker + "/lorvane.ini", sample()), SettingsFileError);
  EXPECT_EQ(readBytes(blocker), "x");
}

TEST(SettingsFile, MissingFileReadsAsEmpty) {
  TempDir dir;
  SettingsRead r = readSettingsFile(dir / "nothing.ini");
  EXPECT_TRUE(r.pathHistory.empty());
  EXPECT_TRUE(r.findHistory.empty());
  EXPECT_EQ(r.typeTicks, (std::array<bool, kFileTypeCount>{}));
  EXPECT_FALSE(r.fileFound) << "a first start is told apart";
}

TEST(SettingsFile, ValueReadingRules) {
  // At most 2047 UTF-16 units of a value are kept, so 3000 letters shrink to 2047. In the next
  // value 2046 letters leave room for one unit, but the emoji needs two; it is dropped whole and
  // 2046 letters remain.
  std::string longValue(3000, 'a');
  // A character outside the basic plane counts two, and is never cut in half.
  std::string atTheCut = std::string(2046, 'b') + "\xF0\x9F\x98\x80" + "c";
  struct Case {
    std::string raw, expected;
  } cases[] = {
      {"  abc \t", "abc"},
      {"\"abc\"", "abc"},
      {" \" abc \" ", " abc "},
      {"\"\"abc\"\"", "\"abc\""},  // one pair only
      {"'abc'", "abc"},
      {"\"abc'", "\"abc'"},
      {"\"abc", "\"abc"},
      {"\"", "\""},
      {"a\"b\"", "a\"b\""},
      {"", ""},
      {longValue, std::string(2047, 'a')},
      {atTheCut, std::string(2046, 'b')},
  };
  for (const Case& c : cases) EXPECT_EQ(settingsValueAsRead(c.raw), c.expected) << c.raw;
}

TEST(SettingsFile, ReadingSectionsAndKeys) {
  std::string text =
      "; a comment line\r\n"
      "stray=before any section\r\n"
      "[path_history]\r\n"
      "  path0 =  /first  \r\n"
      "anything=/second\r\n"  // key names are not looked at
      "path7=/second\r\n"     // the same value twice shows twice
      "no equals sign here\r\n"
      "=no key\r\n"
      "[FIND_HISTORY]\n"
      "find0=\"quoted\"\n"
      "[DEFAULT_FILETYPE]\r"
      "DOC=1\r"
      "docx=abc\r"
      "wps= -2 \r"
      "xls=0\r"
      "xlsx=99999999999\r"
      "pdf=1.0\r"
      "txt=\"1\"\r"
      "[PATH_HISTORY]\n"  // a repeated section does not count
      "path1=/ignored\n";
  // The text mixes CRLF, LF and CR, each of which ends a line. Lines before the first section,
  // without "=" or with an empty key are skipped.
  SettingsRead r = parseSettings(text);
  EXPECT_EQ(r.pathHistory, (std::vector<std::string>{"/first", "/second", "/second"}));
  // A tick is a whole number other than 0, so -2 ticks wps. "abc", "1.0" and a number too large
  // for an int leave their types unticked.
  EXPECT_EQ(r.findHistory, std::vector<std::string>{"quoted"});
  // pas is missing: unticked.
  EXPECT_EQ(r.typeTicks, (std::array<bool, kFileTypeCount>{true, false, true, false, false, false,
                                                           true, false}));
}

// Builds the bytes of a UTF-16 file: the mark FF FE, then each unit with its low byte first. For
// example, U+62A5 becomes A5 62.
std::string utf16Le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The GBK case carries no mark. Its first name byte, B1, cannot start a UTF-8 character, so the
// encoding has to be told from the bytes alone.
TEST(SettingsFile, Encodings) {
  const std::string expected = "报告";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", "[FIND_HISTORY]\nfind0=\xE6\x8A\xA5\xE5\x91\x8A\n"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[FIND_HISTORY]\nfind0=\xE6\x8A\xA5\xE5\x91\x8A\n"},
      {"GBK", "[FIND_HISTORY]\nfind0=\xB1\xA8\xB8\xE6\n"},
      {"UTF-16 LE", utf16Le(u"[FIND_HISTORY]\r\nfind0=报告\r\n")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseSettings(c.bytes).findHistory, std::vector<std::string>{expected}) << c.name;
}

TEST(SettingsFile, LineBreaksInAValueCannotAddKeys) {
  SettingsToWrite s;
  // Written as it is, this text would open a section of its own and tick doc. Each line break
  // becomes a blank instead, so the value stays on one line.
  s.findHistory = {"one\n[DEFAULT_FILETYPE]\ndoc=1"};
  SettingsRead r = parseSettings(formatSettings(s));
  EXPECT_EQ(r.findHistory, std::vector<std::string>{"one [DEFAULT_FILETYPE] doc=1"});
  EXPECT_FALSE(r.typeTicks[0]);
}

TEST(SettingsFile, Location) {
  // With a writable program folder the file sits beside the program, and the program's last
  // extension gives way to .ini; the dot in the folder "lv.d" is left alone.
  EXPECT_EQ(settingsFileLocation("/opt/lorvane/lorvane", true, "", "/home/u"),
            "/opt/lorvane/lorvane.ini");
  EXPECT_EQ(settingsFileLocation("/opt/lv.d/lorvane.bin", true, "", "/home/u"),
            "/opt/lv.d/lorvane.ini");
  // Otherwise the configuration folder is used if it is an absolute path. An empty or relative one
  // falls back to .config in the home folder.
  EXPECT_EQ(settingsFileLocation("/usr/bin/lorvane", false, "/home/u/cfg", "/home/u"),
            "/home/u/cfg/lorvane/lorvane.ini");
  EXPECT_EQ(settingsFileLocation("/usr/bin/lorvane", false, "", "/home/u"),
            "/home/u/.config/lorvane/lorvane.ini");
  EXPECT_EQ(settingsFileLocation("/usr/bin/lorvane", false, "relative/cfg", "/home/u"),
            "/home/u/.config/lorvane/lorvane.ini");
  EXPECT_TRUE(settingsFilePath().ends_with(".ini"));
}

// Root may write to /usr/bin: only the installed layout keeps the file out of there.
TEST(SettingsFile, AnInstalledProgramsFolderDoesNotCountAsWritable) {
  TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  EXPECT_TRUE(executableFolderWritable(prefix / "bin")) << "a build or portable folder";
  EXPECT_FALSE(executableFolderWritable(prefix / "missing"));
  std::filesystem::create_directories(prefix / "libexec/lorvane");
  EXPECT_FALSE(executableFolderWritable(prefix / "bin")) << "installed under " << prefix.path();
}

}  // namespace
}  // namespace lorvane
