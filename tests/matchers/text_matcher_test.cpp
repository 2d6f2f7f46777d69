#include "matchers/text_matcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

bool isutf8s(const std::string& s) {
  return isutf8(reinterpret_cast<const std::uint8_t*>(s.data()),
                static_cast<std::int64_t>(s.size()));
}

TEST(IsUtf8, LeadRangesAndContinuationBitsOnly) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain ascii", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},
      {"\xC0\x80", true},      // overlong passes
      {"\xED\xA0\x80", true},  // encoded surrogate passes
      {"ab\xE4\xB8", true},    // cut off at the end: accepted
      {"ab\xC4", true},
      {"\xF0\x9F\x98\x80", true},   // a well-formed four-byte sequence (an emoji)
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"ab\xF0\x9F\x98", true},     // cut off at the end: accepted
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte sequence
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF0\x9F\x41\x80", false},
      {"\x80", false},
      {"\xC4\xE3\xBA\xC3", false},  // GBK 你好
      {"\xC4\x41", false},
      {"\xE4\x41\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isutf8s(c.bytes), c.utf8) << c.bytes;
}

TEST(FindInBuffer, CaseRulesAndDegenerateTexts) {
  EXPECT_TRUE(findinbuffer(u"xxABCxx", u"abc", false));
  EXPECT_TRUE(findinbuffer(u"xxAbcxx", u"abc", false));
  EXPECT_FALSE(findinbuffer(u"xxABCxx", u"abc", true));
  EXPECT_TRUE(findinbuffer(u"xxabcxx", u"abc", true));
  EXPECT_TRUE(findinbuffer(u"ÉCOLE", u"école", false));
  EXPECT_FALSE(findinbuffer(u"STRASSE", u"straße", false));  // no expansions
  EXPECT_FALSE(findinbuffer(u"", u"a", false));
  EXPECT_FALSE(findinbuffer(u"abc", u"", false));
  EXPECT_FALSE(findinbuffer(u"ab", u"abc", false));
  EXPECT_TRUE(findinbuffer(u"合同 协议", u" 协议", true));
  EXPECT_FALSE(findinbuffer(u"合同协议", u" 协议", true));
  // Units must line up: the bytes of U+4141 occur in {U+4100, U+0041} only across a unit boundary.
  EXPECT_FALSE(findinbuffer(u"\x4100\x0041", u"\x4141", true));
  EXPECT_TRUE(findinbuffer(u"\x4100\x4141", u"\x4141", true));
}

struct EncodedFile {
  const char* name;
  std::string bytes;
  std::u16string content;  // what readtxtfile must give
};

TEST(ReadTxtFile, DecodesByMarkOrUtf8TestAndNormalisesLineEnds) {
  const std::vector<EncodedFile> files = {
      {"empty", "", u""},
      {"one byte", "x", u"x\r\n"},
      {"utf8", "中文\nline2", u"中文\r\nline2\r\n"},
      {"utf8 bom", "\xEF\xBB\xBF中文\r\n", u"中文\r\n"},
      {"broken bom",
       "\xEF\xBB"
       "ab",
       u"\uFFFDab\r\n"},
      {"utf16le bom",
       std::string("\xFF\xFE"
                   "A\0\x2D\x4E\r\0",
                   8),
       u"A中\r\n"},
      {"utf16be bom", std::string("\xFE\xFF\0A\x4E\x2D\0\n", 8), u"A中\r\n"},
      {"gbk", "\xC4\xE3\xBA\xC3\rGBK", u"你好\r\nGBK\r\n"},
      {"utf16le no bom", std::string("A\0B\0", 4), std::u16string(u"A\0B\0\r\n", 6)},
      {"emoji keeps utf8", "中\xF0\x9F\x98\x80", u"中\U0001F600\r\n"},
      {"ill-formed four bytes send utf8 to ansi", "中\xF0\x8F\xBF\xBF",
       decodeAnsi({reinterpret_cast<const std::uint8_t*>("中\xF0\x8F\xBF\xBF"), 7}) + u"\r\n"},
      {"mixed breaks", "a\r\rb\n\nc\r\n", u"a\r\n\r\nb\r\n\r\nc\r\n"},
  };
  TempDir dir;
  for (const EncodedFile& f : files) {
    std::string path = dir.write(f.name, f.bytes);
    EXPECT_EQ(readtxtfile(path), f.content) << f.name;
  }
  EXPECT_EQ(readtxtfile(dir / "missing"), u"");
}

class FindInTxt : public ::testing::Test {
 protected:
  void SetUp() override { failureLog().clear(); }
  bool find(const std::string& bytes, const std::u16string& texts, bool matchCase) {
    matchCaseFlag = matchCase;
    return findintxt(dir.write("f.txt", bytes), texts);
  }
  TempDir dir;
};

TEST_F(FindInTxt, FindsTextsInEveryEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string texts;
    bool matchCase;
    bool found;
  };
  const std::vector<Case> cases = {
      {"utf8", "报告 annual Report", u"Report", true, true},
      {"utf8 second text", "报告 annual Report", u"nope,报告", true, true},
      {"utf8 case", "annual Report", u"REPORT", true, false},
      {"utf8 no case", "annual Report", u"REPORT", false, true},
      {"utf8 bom", "\xEF\xBB\xBF合同", u"合同", true, true},
      {"utf16le", std::string("\xFF\xFE\x08T\x0C\x54", 6), u"合同", true, true},
      {"utf16be", std::string("\xFE\xFFT\x08T\x0C", 6), u"合同", true, true},
      {"gbk", "\xBA\xCF\xCD\xAC", u"合同", true, true},
      {"utf16 without bom keeps NULs", std::string("a\0b\0c\0", 6), u"abc", false, false},
      {"emoji keeps utf8", "合同\xF0\x9F\x98\x80", u"合同", true, true},
      {"emoji found", "合同\xF0\x9F\x98\x80", u"同\U0001F600", true, true},
      {"ill-formed four bytes turn utf8 into ansi", "合同\xF4\x90\x80\x80", u"合同", true, false},
      {"text across a line end", "one\ntwo", u"one\r\ntwo", true, true},
      {"lone CR normalised", "one\rtwo", u"one\r\ntwo", true, true},
      {"empty texts never match", "anything", u",,", true, false},
      {"leading blank counts", "合同协议", u"合同, 协议", true, true},
      {"leading blank only", "xx协议", u" 协议", true, false},
      {"quoted text with comma", "a,b", u"\"a,b\"", true, true},
      {"dotless i folds to I", "sır", u"SIR", false, true},
      {"replacement char in text", "\xC0\x80", u"\uFFFD", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.bytes, c.texts, c.matchCase), c.found) << c.what;
  EXPECT_EQ(failureLog().count(), 0u);
}

// A file that could not be opened or read was once answered "not found" without a
// word. Each way here makes open() itself fail (or find no regular file), for any user:
// the tests run as root, who reads files whatever their permissions.
TEST_F(FindInTxt, UnreadableFileGivesOneEntryWithTheSystemReason) {
  std::string loop = dir / "loop.txt";
  ASSERT_EQ(symlink("loop.txt", loop.c_str()), 0);
  struct Case {
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {dir / "missing.txt", ENOENT},
      {loop, ELOOP},
      {dir / (std::string(300, 'n') + ".txt"), ENAMETOOLONG},
      {dir.path(), EISDIR},
  };
  for (const Case& c : cases) {
    for (bool matchCase : {true, false}) {
      failureLog().clear();
      matchCaseFlag = matchCase;
      EXPECT_FALSE(findintxt(c.path, u"x"));
      std::vector<std::string> entries = failureLog().entries();
      ASSERT_EQ(entries.size(), 1u) << c.path;
      EXPECT_EQ(entries[0], "处理文本失败。|" + systemErrorText(c.error) + "|" + c.path);
    }
  }
  // readtxtfile keeps its contract: an unreadable file reads as empty.
  EXPECT_EQ(readtxtfile(loop), u"");
}

// The engine asks a candidate once, with no test of its own before: what vanished
// since collection or is no regular file is skipped silently, as before; a file that
// is there is searched as findintxt searches it.
TEST_F(FindInTxt, CandidateThatVanishedOrIsNoFileIsSkippedSilently) {
  std::string loop = dir / "loop.txt";
  ASSERT_EQ(symlink("loop.txt", loop.c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  for (const std::string& path : {dir / "missing.txt", loop, dir / "pipe.txt", dir.path(),
                                  dir / (std::string(300, 'n') + ".txt")}) {
    EXPECT_FALSE(findintxtInCandidate(path, RunRequest::forTexts(u"x", true))) << path;
  }
  EXPECT_EQ(failureLog().count(), 0u);
  std::string there = dir.write("there.txt", "Contract");
  EXPECT_TRUE(findintxtInCandidate(there, RunRequest::forTexts(u"contract", false)));
  EXPECT_FALSE(findintxtInCandidate(there, RunRequest::forTexts(u"contract", true)));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInTxt, FileWithoutReadPermissionGivesAnEntry) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, who may read any file";
  std::string path = dir.write("locked.txt", "x");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  matchCaseFlag = true;
  EXPECT_FALSE(findintxt(path, u"x"));
  EXPECT_FALSE(findintxtInCandidate(path, RunRequest::forTexts(u"x", true)))
      << "a file that is there is reported";
  std::vector<std::string> entries = failureLog().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "处理文本失败。|" + systemErrorText(EACCES) + "|" + path);
  EXPECT_EQ(entries[1], entries[0]);
}

// A file too large to hold whole is searched in pieces, read once to decide its
// encoding and once to search. The answers must not depend on where pieces end: a
// text, a character, a CR LF pair or a UTF-16 unit cut in two, and an encoding that
// only the last byte decides.
TEST_F(FindInTxt, AFileThatGrowsWhileReadIsReadToItsSizeWhenOpened) {
  // The file grows by 1 TB (sparse) as soon as its first piece has been read: the
  // reading ends at the size it had when opened.
  const std::string head = "start of a growing file\n";
  std::string path = dir.write("growing.txt", head);
  ASSERT_EQ(::truncate(path.c_str(), 4 << 20), 0);
  std::size_t decoded = 0;
  int pieces = 0;
  decodeTextFile(path, {1 << 20, 1 << 20}, [&](std::u16string_view piece, bool) {
    if (pieces++ == 0) {
      EXPECT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    }
    decoded += piece.size();
    return decoded < (std::size_t{8} << 20);  // reading on past the size at open fails below
  });
  // Every byte decodes to one unit; the one line end becomes CR LF, and the last line
  // gets one.
  EXPECT_EQ(decoded, (std::size_t{4} << 20) + 3);
  EXPECT_GE(pieces, 4);
  EXPECT_LE(pieces, 6);
  EXPECT_EQ(::truncate(path.c_str(), 0), 0);
}

TEST_F(FindInTxt, ReadingPastTheTimeLimitGivesOneTimedOutEntry) {
  std::string path = dir.write("slow.txt", std::string(100, 'x') + "needle");
  // Read in pieces with a limit already passed: given up at the first piece.
  TextFileLimits limits{16, 16, std::chrono::milliseconds(0)};
  EXPECT_FALSE(findintxtWithLimits(path, u"needle", false, limits));
  std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "处理文本失败。|timed out after 0 s|" + path);
  EXPECT_EQ(entries[0].kind, FailureKind::kTimedOut);
  // A file read whole, or within the limit, is searched as usual.
  failureLog().clear();
  EXPECT_TRUE(
      findintxtWithLimits(path, u"needle", false, {1 << 20, 16, std::chrono::milliseconds(0)}));
  EXPECT_TRUE(findintxtWithLimits(path, u"needle", false, {16, 16, std::chrono::seconds(60)}));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInTxt, PiecesGiveTheAnswersOfTheWholeFile) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
    bool matchCase;
    bool found;
  };
  const std::string gbkBody = "\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xBA\xCF\xCD\xAC\xD0\xAD\xD2\xE9";
  const std::vector<Case> cases = {
      {"utf8 text across pieces", "0123456789 合同协议 tail", u"合同协议", true, true},
      {"utf8 no case across pieces", "0123456789 Annual Report tail", u"annual report", false,
       true},
      {"caseless run across pieces", "0123456789 合同Ab协议 tail", u"合同aB协议", false, true},
      {"gbk pairs across pieces", gbkBody, u"合同协议", true, true},
      {"gbk no case", gbkBody, u"中的合同", false, true},
      {"last byte makes the file gbk", "0123456789 合同协议 tail\x80", u"合同协议", true, false},
      {"last byte makes the file gbk, no case", "0123456789 合同协议 tail\x80", u"合同协议", false,
       false},
      {"cr lf split", "abcdefg\r\nhij", u"g\r\nh", true, true},
      {"lone cr then lf later", "abcdefg\r\r\nhij", u"g\r\n\r\nh", true, true},
      {"cr lf not doubled", "abcdefg\r\nhij", u"g\r\n\r\nh", true, false},
      {"last line gets its end", "abcdefghij", u"j\r\n", true, true},
      {"utf16le across pieces", std::string("\xFF\xFEx\0y\0z\0\x08T\x0CT\x4FS", 14), u"合同协",
       true, true},
      {"utf16be odd length", std::string("\xFE\xFF\0x\0y\x54", 7), u"y\uFFFD", true, true},
      {"broken utf8 mark decodes as malformed",
       "\xEF\xBB"
       "abcdefgh 合同",
       u"\uFFFDabc", true, true},
      {"utf8 mark skipped",
       "\xEF\xBB\xBF"
       "abcdefgh 合同",
       u"\uFEFF", true, false},
      {"four-byte sequence across pieces", "abc \xF0\x9F\x98\x80 合同", u"合同", true, true},
      {"ill-formed four-byte sequence across pieces", "abc \xF0\x80\x98\x80 合同", u"合同", true,
       false},
  };
  for (const Case& c : cases) {
    std::string path = dir.write("p.txt", c.bytes);
    std::u16string content = readtxtfile(path);
    ASSERT_EQ(findinbuffer(content, c.text, c.matchCase), c.found) << c.what << " (reference)";
    for (std::size_t piece = 4; piece <= 13; ++piece) {
      EXPECT_EQ(findintxtWithLimits(path, c.text, c.matchCase, {0, piece}), c.found)
          << c.what << ", pieces of " << piece;
    }
  }
  EXPECT_EQ(failureLog().count(), 0u);
}

// The fast paths (raw UTF-8 bytes, skipped normalisation) must answer exactly as
// decoding, normalising and scanning would.
TEST_F(FindInTxt, FastPathsAgreeWithTheReferenceScan) {
  std::mt19937 rng(12345);
  const std::vector<std::string> alphabet = {
      "a",        "B",        "\r",       "\n",          "中", "\xC4", "\xE3", std::string(1, '\0'),
      "ı",        "\xEF\xBB", "\xFF\xFE", "\x80",        "Z",  "\xD6", "\xD0", "\xD6\xD0",
      "\xFE\xFF", "\xE4\xB8", "😀",        "\xEF\xBB\xBF"};
  const std::vector<std::u16string> texts = {u"a",      u"aB", u"AB",   u"中a", u"\r\na", u"B\r",
                                             u"\uFFFD", u"I",  u"a\nB", u"中",  u"a中B",  u"ZB1"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    int len = static_cast<int>(rng() % 16);
    for (int k = 0; k < len; ++k) bytes += alphabet[rng() % alphabet.size()];
    std::string path = dir.write("r.txt", bytes);
    std::u16string content = readtxtfile(path);
    // The piece-wise search too, with pieces small enough to cut everything somewhere.
    const TextFileLimits pieces{0, 4 + static_cast<std::size_t>(round % 5)};
    for (bool matchCase : {true, false}) {
      for (const auto& t : texts) {
        matchCaseFlag = matchCase;
        bool expected = findinbuffer(content, t, matchCase);
        ASSERT_EQ(findintxt(path, t), expected)
            << "round " << round << " text " << utf16ToUtf8(t) << " case " << matchCase;
        ASSERT_EQ(findintxtWithLimits(path, t, matchCase, pieces), expected)
            << "round " << round << " text " << utf16ToUtf8(t) << " case " << matchCase
            << " pieces of " << pieces.pieceBytes;
      }
    }
  }
}

}  // namespace
}  // namespace lorvane
