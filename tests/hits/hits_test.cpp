// The hit finders against the matchers: a file a matcher accepts has at least one hit,
// a file it refuses has none, over the whole shared corpus and over generated files;
// the hits themselves against a plain reference (every occurrence, its line, its text).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_overrides.h"
#include "hits/hit_finder.h"
#include "matchers/document_kind.h"
#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "platform/text_codec.h"
#include "test_support.h"
#include "tests/hostile/hostile_documents.h"
#include "tests/pdf/pdf_writer.h"
#include "tests/xlsx/workbook_package.h"

namespace lorvane {
namespace {

using hits::HitResult;
using testing::TempDir;

// The matcher the search runs for a file, as the worker chooses it by extension.
bool matcherAnswer(const std::string& path, const std::u16string& texts, bool matchCase) {
  // The row's reader has to be given notes to fill; they are dropped here, because the tests
  // compare only its yes or no. The file's name alone picks the row, so a misnamed file goes to
  // the reader of its extension.
  ReadNotes notes;
  return documentKindRow(documentKindOf(path))
      .read(path, RunRequest::forTexts(texts, matchCase), notes);
}

HitResult hitsOf(const std::string& path, const std::u16string& texts, bool matchCase,
                 hits::HitLimits limits = {}) {
  hits::HitRequest request;
  request.texts = texts;
  request.matchCase = matchCase;
  // With no limits passed, these are the defaults of HitLimits; tests lower single fields to reach
  // the piece borders and the counting cap.
  request.limits = limits;
  return hits::findHits(path, request);
}

std::u16string upper(std::u16string s) {
  // Works on its own copy, so callers can fold a text for comparing and still print the original.
  upperCaseInPlace(s);
  return s;
}

// Each listed hit's context holds, at its start, the text that matched (compared as
// the file's kind compares; PDFium's folding is close enough to the upper-case one).
void expectHitsShowTheirText(const HitResult& r, bool matchCase, const std::string& where) {
  for (const hits::Hit& h : r.hits) {
    // Must come before substr, which throws when the start lies past the end of the context. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_LE(h.start + h.length, h.context.size()) << where;
    std::u16string shown = h.context.substr(h.start, h.length);
    if (matchCase) {
      // Compared as UTF-8 so that a failure prints readable text instead of UTF-16 code units.
      EXPECT_EQ(utf16ToUtf8(shown), utf16ToUtf8(h.text)) << where;
    } else {
      EXPECT_EQ(utf16ToUtf8(upper(shown)), utf16ToUtf8(upper(h.text))) << where;
    }
  }
}

class HitsEnvironment : public ::testing::Environment {
 public:
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HitsEnvironment);

// ---- the shared corpus ----------------------------------------------------------

struct CorpusFile {
  // The corpus root joined with the manifest's first column. expectOk is true only when the second
  // column is exactly "ok"; any other word marks a file that must give no hit.
  std::string path;
  bool expectOk = true;
  std::vector<std::string> mustFind, mustNotFind;
};

std::vector<std::string> splitTexts(const std::string& field) {
  std::vector<std::string> out;
  // The condition only keeps an empty field from yielding one empty text; the loop itself ends at
  // the break. For "a || b" the separator is at 1, the next start is 1 + 4 = 5, and the result is
  // "a" and "b".
  for (std::size_t start = 0; !field.empty();) {
    std::size_t sep = field.find(" || ", start);
    out.push_back(field.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 4;
  }
  return out;
}

std::vector<CorpusFile> readManifest(const std::string& root) {
  std::vector<CorpusFile> files;
  std::ifstream in(root + "/manifest.tsv");
  std::string line;
  // Drops the header row. A missing manifest fails here too and gives an empty list, which the
  // corpus test turns into a skip.
  if (!std::getline(in, line)) return files;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Overrides belong to the main corpus only, so a path of the other corpus with the same name
    // keeps its own row. Without an override the call returns a reference to line itself, and the
    // assignment changes nothing.
    if (root == LORVANE_CORPUS_DIR) line = testing::corpusLineWithOverride(line);
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    // Blank and incomplete rows are passed over; a row needs at least a path and a status.
    if (cols.size() < 2 || cols[0].empty()) continue;
    // Pads the row so that columns 3 and 4 can be read below. getline yields no field after a
    // final tab, so a row with empty last columns arrives shorter than the header.
    cols.resize(std::max<std::size_t>(cols.size(), 5));
    files.push_back(
        {root + "/" + cols[0], cols[1] == "ok", splitTexts(cols[3]), splitTexts(cols[4])});
  }
  return files;
}

// A text as the search takes it: one item, quoted when it holds a comma.
std::u16string asItem(const std::string& text) {
  std::u16string t = utf8ToUtf16(text);
  // An unquoted comma separates items, so "a,b" would be searched as two texts, "a" and "b", and
  // either one would count as found.
  if (t.find(u',') == std::u16string::npos) return t;
  return u"\"" + t + u"\"";
}

// Every kind of the registry has its hit finder: a kind added without one fails here.
TEST(HitFinders, EveryKindOfTheRegistryHasOne) {
  hits::registerHitFinders();
  for (const DocumentKindRow& row : documentKinds())
    EXPECT_NE(hitFinderOf(row.kind), nullptr) << row.name;
}

TEST(HitsAgreeWithMatchers, OverTheWholeCorpus) {
  // Both corpora go through the same checks. The test is skipped only when neither gives a row, so
  // having just one of them is enough to run it.
  std::vector<CorpusFile> files = readManifest(LORVANE_CORPUS_DIR);
  std::vector<CorpusFile> more = readManifest(LORVANE_CORPUS_NEW_KINDS_DIR);
  files.insert(files.end(), more.begin(), more.end());
  if (files.empty()) GTEST_SKIP() << "no corpus at " << LORVANE_CORPUS_DIR;
  // Texts most files hold somewhere, and some no file holds.
  const std::vector<std::string> common = {"e",  "The",   "a",    "1",      "0",
                                           "的", "Sheet", "TEST", "zqxjkv", "合同"};
  // Kept for the minimums at the end, without which a nearly empty manifest would pass by checking
  // next to nothing.
  int files_checked = 0, withHits = 0;
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.path);
    if (!f.expectOk) {
      // A file the search cannot read lists no hit, and says why.
      HitResult r = hitsOf(f.path, u"e", false);
      EXPECT_TRUE(r.hits.empty());
      EXPECT_FALSE(matcherAnswer(f.path, u"e", false));
      continue;
    }
    ++files_checked;
    // These texts must have a hit with case ignored. With case matched, the loop further down asks
    // only that matcher and finder agree, since a recorded text may be capitalised differently in
    // the file.
    for (const std::string& text : f.mustFind) {
      HitResult r = hitsOf(f.path, asItem(text), false);
      EXPECT_FALSE(r.hits.empty()) << "must-find text without a hit: " << text << " " << r.error;
      expectHitsShowTheirText(r, false, f.path + ": " + text);
    }
    // The must-not-find texts join the comparison as well, where the matcher's answer, not the
    // manifest, is the measure.
    std::vector<std::string> texts = f.mustFind;
    texts.insert(texts.end(), f.mustNotFind.begin(), f.mustNotFind.end());
    texts.insert(texts.end(), common.begin(), common.end());
    for (bool matchCase : {false, true}) {
      for (const std::string& text : texts) {
        // Emptied before each matcher run so that entries from earlier texts and files do not pile
        // up over the whole corpus.
        failureLog().clear();
        const bool found = matcherAnswer(f.path, asItem(text), matchCase);
        HitResult r = hitsOf(f.path, asItem(text), matchCase);
        // Checks both directions: a match without a hit fails, and so does a hit in a file the
        // matcher refuses.
        EXPECT_EQ(found, !r.hits.empty())
            << "text " << text << (matchCase ? " (match case)" : "") << " " << r.error;
        // Not an equality, because the list of hits is capped while the count runs on past it.
        EXPECT_GE(r.total, r.hits.size());
        expectHitsShowTheirText(r, matchCase, f.path + ": " + text);
        // Adds one for each combination of file, text and case rule that has a hit, so one file
        // can add many.
        withHits += !r.hits.empty();
      }
      // Several texts at once: hits of any of them.
      std::u16string joined;
      // Each item brings its own trailing comma, so the list stays valid when there are none. For
      // foo and a,b the result is foo,"a,b",zqxjkv,e and for an empty list it is zqxjkv,e.
      for (const std::string& text : f.mustNotFind) joined += asItem(text) + u",";
      joined += u"zqxjkv,e";
      EXPECT_EQ(matcherAnswer(f.path, joined, matchCase),
                !hitsOf(f.path, joined, matchCase).hits.empty());
    }
  }
  EXPECT_GT(files_checked, 50);
  EXPECT_GT(withHits, 100);
}

// ---- generated text files --------------------------------------------------------

std::string encode(const std::u16string& text, const std::string& encoding) {
  // The encoding names are matched exactly, and whatever is not named in these tests becomes
  // UTF-16 with a byte order mark: little-endian for "utf-16le", big-endian otherwise.
  if (encoding == "utf-8") return utf16ToUtf8(text);
  if (encoding == "utf-8-bom") return "\xEF\xBB\xBF" + utf16ToUtf8(text);
  if (encoding == "gbk") return testing::encodeCodePage(text, kAnsiCodePage);
  std::string out = encoding == "utf-16le" ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    // For 合, U+5408, lo is 08 and hi is 54, written as 08 54 in little-endian and 54 08 in
    // big-endian. A surrogate pair is written as its two units in order.
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    if (encoding == "utf-16le") {
      out += lo;
      out += hi;
    } else {
      out += hi;
      out += lo;
    }
  }
  return out;
}

// Every occurrence of every text in content (overlapping ones included), compared as
// the plain-text matcher compares.
std::uint64_t referenceCount(std::u16string content, const std::vector<std::u16string>& texts,
                             bool matchCase) {
  if (!matchCase) upperCaseInPlace(content);
  std::uint64_t n = 0;
  for (std::u16string t : texts) {
    // An empty text would be found at every position and spoil the count.
    if (t.empty()) continue;
    if (!matchCase) upperCaseInPlace(t);
    // Moving on by one unit instead of the text's length lets occurrences overlap: "aa" is counted
    // twice in "aaa". A text listed twice is also counted twice.
    for (std::size_t at = content.find(t); at != std::u16string::npos; at = content.find(t, at + 1))
      ++n;
  }
  return n;
}

std::vector<std::u16string> linesOf(const std::u16string& content) {
  // Only \r\n ends a line, and whatever follows the last pair is not returned: "a\r\nb" gives just
  // "a". Line numbers can be checked against this list only while the decoded text closes its last
  // line with \r\n.
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = content.find(u"\r\n", start)) != std::u16string::npos; start = at + 2)
    lines.push_back(content.substr(start, at - start));
  return lines;
}

TEST(HitsAgreeWithMatchers, OverGeneratedTextFiles) {
  TempDir dir;
  // The fixed seed makes every run build the same files. One more or one fewer rng() call anywhere
  // in the loop changes all later rounds.
  std::mt19937 rng(20240611);
  // Holds letters of both cases, blanks, single line-break characters that may or may not form a
  // pair, and letters of one, two and three bytes in UTF-8, Greek and accented ones included.
  const std::u16string alphabet = u"abAB xyz\r\n\t合同协议ÄäΣσ";
  const char* encodings[] = {"utf-8", "utf-8-bom", "utf-16le", "utf-16be", "gbk"};
  for (int round = 0; round < 150; ++round) {
    std::u16string content;
    // Up to 2999 units in every tenth round and up to 199 in the others; zero gives an empty file.
    // The encoding also follows the round, so the long files are the plain UTF-8 ones.
    const std::size_t length = rng() % (round % 10 == 0 ? 3000 : 200);
    for (std::size_t i = 0; i < length; ++i) content.push_back(alphabet[rng() % alphabet.size()]);
    const std::string encoding = encodings[round % 5];
    // GBK lacks some of the letters: use what survives its round trip.
    const std::string path =
        dir.write("f" + std::to_string(round) + ".txt", encode(content, encoding));
    const std::u16string decoded = readtxtfile(path);
    std::vector<std::u16string> texts;
    std::u16string joined;
    // The bound is drawn anew before each pass. The first pass is certain, the second happens in
    // two of three cases, the third in one of three after that, and a fourth cannot happen.
    for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
      std::u16string t;
      // About half of the texts are cut from the file so that hits do occur; such a text may hold
      // a line break and so span two lines. With 5 units, at is 0 or 1 and the cut ends at 4 at
      // the latest, inside the text.
      if (rng() % 2 && decoded.size() > 4) {
        std::size_t at = rng() % (decoded.size() - 3);
        t = decoded.substr(at, 1 + rng() % 3);
      } else {
        for (std::size_t i = 0, n = 1 + rng() % 3; i < n; ++i)
          t.push_back(alphabet[rng() % alphabet.size()]);
      }
      // A comma or a quote would be read as list syntax, and joined would then no longer mean the
      // same texts as the reference list.
      if (t.find(u',') != std::u16string::npos || t.find(u'"') != std::u16string::npos) continue;
      texts.push_back(t);
      joined += (joined.empty() ? u"" : u",") + t;
    }
    for (bool matchCase : {false, true}) {
      SCOPED_TRACE(encoding + " round " + std::to_string(round) + (matchCase ? " case" : ""));
      const bool found = findintxtWithLimits(path, joined, matchCase, {});
      const std::uint64_t expected = referenceCount(decoded, texts, matchCase);
      const std::vector<std::u16string> lines = linesOf(decoded);
      // The piece size must not change the result. The largest takes each of these files whole;
      // the small ones make texts and single letters cross piece borders. In UTF-8 协议 needs 6
      // bytes and cannot fit into a piece of 5.
      for (std::size_t piece : {std::size_t{1} << 20, std::size_t{5}, std::size_t{64}}) {
        hits::HitLimits limits;
        limits.textPieceBytes = piece;
        HitResult r = hitsOf(path, joined, matchCase, limits);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(found, !r.hits.empty());
        // Compares the full number, overlapping hits included, so a hit lost or counted twice at a
        // piece border shows up here.
        EXPECT_EQ(r.total, expected) << "piece " << piece;
        expectHitsShowTheirText(r, matchCase, path);
        for (const hits::Hit& h : r.hits) {
          // Line numbers start at 1. Both bounds are asserted first because the number, less one,
          // is used as an index into lines below.
          ASSERT_GE(h.place.number, 1);
          ASSERT_LE(static_cast<std::size_t>(h.place.number), lines.size());
          // A hit within one line shows that line's text (cut to the context).
          if (h.context.find(u'\r') == std::u16string::npos) {
            EXPECT_NE(lines[h.place.number - 1].find(h.context), std::u16string::npos)
                << "line " << h.place.number;
          }
        }
      }
    }
  }
}

TEST(TextHits, LargeFileListsTheFirstThousandAndCountsTheRest) {
  TempDir dir;
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "entry " + std::to_string(i) + " ERROR disk full\n";
  const std::string path = dir.write("big.log", body);
  hits::HitLimits limits;
  // Far smaller than the file, so line numbers and the count have to carry over many pieces.
  limits.textPieceBytes = 4096;
  HitResult r = hitsOf(path, u"error", false, limits);
  ASSERT_EQ(r.hits.size(), 1000u);
  EXPECT_EQ(r.total, 5000u);
  EXPECT_TRUE(r.totalExact);
  EXPECT_EQ(r.hits[999].place.number, 1000);
  EXPECT_EQ(utf16ToUtf8(r.hits[999].context), "entry 999 ERROR disk full");

  // Below the 5000 real occurrences: counting ends at the cap, and the total must then be marked
  // as not exact.
  limits.maxCounted = 2500;
  r = hitsOf(path, u"error", false, limits);
  EXPECT_EQ(r.total, 2500u);
  EXPECT_FALSE(r.totalExact);

  // Cancelled before it starts: nothing, and said so.
  std::atomic<bool> cancel{true};
  hits::HitRequest request;
  request.texts = u"error";
  // The request holds only the flag's address, so the flag has to outlive the findHits call.
  request.cancel = &cancel;
  r = hits::findHits(path, request);
  EXPECT_TRUE(r.cancelled);
  EXPECT_LE(r.hits.size(), 1u);
  EXPECT_FALSE(r.totalExact) << "a count cut by a stop was given as exact";
}

TEST(TextHits, LongLinesAreCutAroundTheHit) {
  TempDir dir;
  std::string line(500, 'x');
  // Leaves 300 letters before the text and 194 after it, so both cuts are expected only while
  // kContextRadius stays below 194.
  line.replace(300, 6, "NEEDLE");
  const std::string path = dir.write("long.txt", "first\n" + line + "\nlast\n");
  // The text begins at byte 306, after the 6 bytes of the first line. In pieces of 7 counted from
  // the file's start, one piece ends after "NE" and the next begins with "EDLE".
  for (std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
    hits::HitLimits limits;
    limits.textPieceBytes = piece;
    HitResult r = hitsOf(path, u"NEEDLE", true, limits);
    ASSERT_EQ(r.hits.size(), 1u);
    const hits::Hit& h = r.hits[0];
    EXPECT_EQ(h.place.number, 2);
    EXPECT_EQ(h.start, hits::kContextRadius);
    // The radius on each side plus the 6 letters of the text itself.
    EXPECT_EQ(h.context.size(), 2 * hits::kContextRadius + 6);
    EXPECT_TRUE(h.cutBefore);
    EXPECT_TRUE(h.cutAfter);
  }
}

TEST(TextHits, UnreadableFileGivesTheReason) {
  HitResult r = hitsOf("/nonexistent/lorvane/file.txt", u"a", false);
  EXPECT_TRUE(r.hits.empty());
  // Only the presence of a reason is checked; its wording is left open.
  EXPECT_FALSE(r.error.empty());
}

// ---- files under another kind's name ----------------------------------------------

TEST(HitsAgreeWithMatchers, FilesUnderAnotherKindsNameAreReadAsTheSearchReadThem) {
  TempDir dir;
  test::WorkbookPackage book;
  book.sheets.push_back({"S", test::worksheet("<row r=\"1\"><c r=\"B2\" t=\"inlineStr\"><is>"
                                              "<t>misnamed needle</t></is></c></row>")});
  const std::string odt = test::hostile::odfPackage(
      "text", "<office:text><text:p>misnamed needle</text:p></office:text>");
  struct Case {
    std::string name, bytes;
    hits::PlaceKind place;
  } cases[] = {
      {"book.pptx", book.build(), hits::PlaceKind::kCell},
      {"book.odt", book.build(), hits::PlaceKind::kCell},
      {"text.ods", odt, hits::PlaceKind::kParagraph},
      {"text.et", odt, hits::PlaceKind::kParagraph},
      {"text.ofd", odt, hits::PlaceKind::kParagraph},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(c.name, c.bytes);
    // The matcher has to accept the file first, or a missing hit below would say nothing about the
    // finder.
    ASSERT_TRUE(matcherAnswer(path, u"needle", true)) << c.name;
    HitResult r = hitsOf(path, u"needle", true);
    EXPECT_TRUE(r.error.empty()) << c.name << ": " << r.error;
    ASSERT_EQ(r.hits.size(), 1u) << c.name;
    // The kind of place shows which reader ran: a cell for the workbook named .pptx, a paragraph
    // for the text document named .ods.
    EXPECT_EQ(r.hits[0].place.kind, c.place) << c.name;
  }
}

// ---- generated workbooks -------------------------------------------------------

TEST(HitsAgreeWithMatchers, OverGeneratedWorkbooks) {
  TempDir dir;
  std::mt19937 rng(7);
  // No letter here has a meaning in XML, so the cell texts go into the markup unescaped; adding &
  // or < would break the packages.
  const std::string letters = "abcAB Σσ合1";
  for (int round = 0; round < 60; ++round) {
    test::WorkbookPackage pkg;
    std::vector<std::vector<std::string>> cellsBySheet;
    std::string sst;
    // Counts over all sheets of the workbook, since they share one string table.
    int sstCount = 0;
    for (int s = 0; s < 1 + static_cast<int>(rng() % 3); ++s) {
      std::string rows;
      std::vector<std::string> cells;
      // As with the sheets and columns, the bound is drawn again on every pass, so short tables
      // are more frequent than long ones.
      for (int row = 1; row <= 1 + static_cast<int>(rng() % 6); ++row) {
        rows += "<row r=\"" + std::to_string(row) + "\">";
        for (int col = 0; col < 1 + static_cast<int>(rng() % 4); ++col) {
          const std::string ref =
              std::string(1, static_cast<char>('A' + col)) + std::to_string(row);
          // A quarter of the cells hold plain integers from 0 to 1999, whose written digits serve
          // as the reference text.
          if (rng() % 4 == 0) {
            std::string v = std::to_string(rng() % 2000);
            rows += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
            cells.push_back(v);
            continue;
          }
          // Picked from UTF-16 so that one index takes a whole letter; in UTF-8 it could take part
          // of Σ or 合.
          std::u16string u = utf8ToUtf16(letters);
          std::u16string text;
          for (std::size_t i = 0, n = 1 + rng() % 6; i < n; ++i)
            text.push_back(u[rng() % u.size()]);
          const std::string t = utf16ToUtf8(text);
          if (rng() % 2) {
            rows += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + t +
                    "</t></is></c>";
          } else {
            // The entry is appended and its index used in the same step, which keeps cell and
            // table in line. Equal strings get separate entries.
            sst += "<si><t xml:space=\"preserve\">" + t + "</t></si>";
            rows += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(sstCount++) + "</v></c>";
          }
          cells.push_back(t);
        }
        rows += "</row>";
      }
      pkg.sheets.emplace_back("S" + std::to_string(s + 1), test::worksheet(rows));
      cellsBySheet.push_back(cells);
    }
    if (sstCount > 0) pkg.sst = test::sharedStrings(sst);
    const std::string path = dir.write("w" + std::to_string(round) + ".xlsx", pkg.build());
    // σ and Σ must not find each other even with case ignored, "b A" needs the preserved blank,
    // and "zz" cannot occur because no cell holds a z.
    for (const std::u16string text : {u"a", u"A", u"ab", u"σ", u"Σ", u"1", u"合", u"b A", u"zz"}) {
      for (bool matchCase : {false, true}) {
        SCOPED_TRACE("round " + std::to_string(round) + " " + utf16ToUtf8(text));
        const bool found = matcherAnswer(path, text, matchCase);
        HitResult r = hitsOf(path, text, matchCase);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(found, !r.hits.empty());
        // The reference: occurrences in each cell's text, only ASCII letters folded.
        auto fold = [&](std::u16string s) {
          if (!matchCase)
            for (char16_t& c : s)
              if (c >= u'a' && c <= u'z') c -= 32;
          return s;
        };
        // Each cell is counted by itself, so a text running from one cell into the next does not
        // count. With case ignored, "ab" in the cell "abAB" is found at 0 and 2.
        std::uint64_t expected = 0;
        for (const auto& cells : cellsBySheet)
          for (const std::string& c : cells) {
            std::u16string hay = fold(utf8ToUtf16(c)), needle = fold(text);
            for (std::size_t at = hay.find(needle); at != std::u16string::npos;
                 at = hay.find(needle, at + 1))
              ++expected;
          }
        EXPECT_EQ(r.total, expected);
        for (const hits::Hit& h : r.hits) {
          EXPECT_EQ(h.place.kind, hits::PlaceKind::kCell);
          // Uses the ASCII-only fold; the general upper-casing would accept a hit on Σ for σ.
          EXPECT_EQ(utf16ToUtf8(fold(h.context.substr(h.start, h.length))),
                    utf16ToUtf8(fold(text)));
        }
      }
    }
  }
}

// ---- generated PDFs --------------------------------------------------------------

TEST(HitsAgreeWithMatchers, OverGeneratedPdfs) {
  TempDir dir;
  std::mt19937 rng(99);
  // The words overlap on purpose of the search: "alphabet" also holds "alpha" and "alph", while
  // "omega" is in none of them.
  const std::vector<std::string> words = {"alpha", "Beta", "gamma", "ALPHA", "delta", "alphabet"};
  for (int round = 0; round < 12; ++round) {
    std::vector<std::vector<std::string>> pages(1 + rng() % 3);
    for (auto& page : pages)
      for (std::size_t l = 0, n = 1 + rng() % 4; l < n; ++l) {
        std::string line;
        for (std::size_t w = 0, m = 1 + rng() % 5; w < m; ++w)
          line += (w ? " " : "") + words[rng() % words.size()];
        page.push_back(line);
      }
    const std::string path =
        dir.write("p" + std::to_string(round) + ".pdf", testing::makePdf(pages));
    for (const std::u16string text :
         {u"alpha", u"beta", u"Beta", u"alph", u"gamma delta", u"omega"}) {
      for (bool matchCase : {false, true}) {
        SCOPED_TRACE("round " + std::to_string(round) + " " + utf16ToUtf8(text));
        failureLog().clear();
        const bool found = matcherAnswer(path, text, matchCase);
        HitResult r = hitsOf(path, text, matchCase);
        ASSERT_TRUE(r.error.empty()) << r.error;
        // Only the yes or no is compared for PDFs, with no reference count; the checks below cover
        // the place of each hit.
        EXPECT_EQ(found, !r.hits.empty());
        for (const hits::Hit& h : r.hits) {
          ASSERT_EQ(h.place.kind, hits::PlaceKind::kPage);
          ASSERT_GE(h.place.number, 1);
          ASSERT_LE(static_cast<std::size_t>(h.place.number), pages.size());
          // The page named holds the text (blanks removed, as the search removes them).
          std::string page;
          // Lines are joined with nothing between them, so "gamma" ending one line and "delta"
          // starting the next still count as "gamma delta".
          for (const std::string& line : pages[h.place.number - 1]) page += line;
          page.erase(std::remove(page.begin(), page.end(), ' '), page.end());
          std::u16string want = text;
          want.erase(std::remove(want.begin(), want.end(), u' '), want.end());
          // Folded under both case rules, so this confirms the page number only; the effect of
          // case is covered by the comparison with the matcher.
          EXPECT_NE(utf16ToUtf8(upper(utf8ToUtf16(page))).find(utf16ToUtf8(upper(want))),
                    std::string::npos);
        }
      }
    }
  }
}

// ---- Word: paragraphs and table cells ----------------------------------------------

std::string wordPackage(const std::string& body) {
  // Builds a package of three parts: the content types, the relationship that leads to
  // word/document.xml, and the document. The body goes in as it is, so it has to be well-formed
  // and use the w prefix bound here.
  const std::string ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  test::ZipWriter zip;
  zip.add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
  zip.add("word/document.xml",
          "<w:document xmlns:w=\"" + ns + "\"><w:body>" + body + "</w:body></w:document>");
  return zip.build();
}

TEST(WordHits, ParagraphsAndTableCellsAreNamed) {
  TempDir dir;
  // The text is not escaped, so it must hold no markup characters.
  auto p = [](const std::string& t) { return "<w:p><w:r><w:t>" + t + "</w:t></w:r></w:p>"; };
  const std::string path = dir.write(
      "d.docx", wordPackage(p("contract one") + p("nothing") + "<w:tbl><w:tr><w:tc>" +
                            p("cell contract") + "</w:tc></w:tr></w:tbl>" + p("last Contract")));
  HitResult r = hitsOf(path, u"contract", false);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.hits.size(), 3u);
  EXPECT_EQ(r.hits[0].place.kind, hits::PlaceKind::kParagraph);
  EXPECT_EQ(r.hits[0].place.number, 1);
  EXPECT_EQ(utf16ToUtf8(r.hits[0].context), "contract one");
  EXPECT_EQ(r.hits[1].place.kind, hits::PlaceKind::kTableCell);
  // Paragraphs in cells share the numbering of the body: "contract one" is 1, "nothing" is 2 and
  // the cell's paragraph is 3.
  EXPECT_EQ(r.hits[1].place.number, 3);
  EXPECT_EQ(utf16ToUtf8(r.hits[1].context), "cell contract");
  // "cell " takes the 5 units before the text.
  EXPECT_EQ(r.hits[1].start, 5u);
  EXPECT_EQ(r.hits[2].place.kind, hits::PlaceKind::kParagraph);
  EXPECT_EQ(utf16ToUtf8(r.hits[2].context), "last Contract");
  // With case matched, "last Contract" drops out and two hits remain.
  EXPECT_EQ(hitsOf(path, u"contract", true).hits.size(), 2u);
  // The text begins inside a word and crosses a blank; matcher and finder only have to give the
  // same answer.
  EXPECT_EQ(matcherAnswer(path, u"ontract o", false),
            !hitsOf(path, u"ontract o", false).hits.empty());
}

}  // namespace
}  // namespace lorvane
