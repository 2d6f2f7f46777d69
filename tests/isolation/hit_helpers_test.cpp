// Hit finding through the reader helpers: the hits that come back are the ones the
// finder gives in this process, batch after batch; a finder that crashes, hangs or
// exhausts memory costs its file's hits and gives one reason, and the next file is
// served by a fresh helper; a stop ends even a finder that does not listen for it.
#include "isolation/hit_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "isolation/hit_protocol.h"
#include "isolation/reader_helpers.h"
#include "isolation/reader_protocol.h"
#include "matchers/document_kind.h"
#include "test_support.h"
#include "tests/pdf/pdf_writer.h"

namespace lorvane {
namespace {

using testing::TempDir;

using testing::kSanitized;

bool sameHit(const hits::Hit& a, const hits::Hit& b) {
  return a.text == b.text && a.place.kind == b.place.kind && a.place.number == b.place.number &&
         a.place.sheet == b.place.sheet && a.place.row == b.place.row &&
         a.place.column == b.place.column && a.context == b.context && a.start == b.start &&
         a.length == b.length && a.cutBefore == b.cutBefore && a.cutAfter == b.cutAfter &&
         a.place.recognised == b.place.recognised;
}

class HitHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ReaderHelperSettings s;
    s.program = LORVANE_MISBEHAVING_READER;
    s.timeoutSeconds = 2;
    s.memoryLimitBytes = 256ull << 20;
    setReaderHelperSettings(s);
    report_ = dir_.write("report.pdf", testing::makePdf({{"Annual report", "annual Annual"}}));
  }
  void TearDown() override {
    endIdleHitHelpers();
    setReaderHelperSettings(ReaderHelperSettings{});
  }

  hits::HitResult find(const std::string& path, const std::atomic<bool>* cancel = nullptr) {
    hits::HitRequest request;
    request.texts = u"Annual";
    request.cancel = cancel;
    return findHitsInHelper(path, request);
  }
  // The file after a failed one is served again, with its hits.
  void expectNextFileServed(const std::string& after) {
    hits::HitResult r = find(report_);
    EXPECT_TRUE(r.error.empty()) << "after " << after << ": " << r.error;
    EXPECT_EQ(r.hits.size(), 3u) << "after " << after;
  }

  TempDir dir_;
  std::string report_;
};

// More hits than a batch holds and than are listed: each arrives once, in order, as
// the finder gives it in this process, and the count beyond the listed ones is exact.
TEST_F(HitHelpers, HitsComeBackAsTheFinderGivesThem) {
  std::vector<std::vector<std::string>> pages(70);
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (int line = 0; line < 25; ++line)
      pages[p].push_back("Annual line " + std::to_string(line) + " of page " + std::to_string(p));
  const std::string many = dir_.write("many.pdf", testing::makePdf(pages));

  hits::HitRequest request;
  request.texts = u"Annual,page 7";
  std::vector<hits::Hit> handed;
  request.onHit = [&](const hits::Hit& hit) { handed.push_back(hit); };
  hits::HitResult there = findHitsInHelper(many, request);
  request.onHit = nullptr;
  hits::HitResult here = hits::findHits(many, request);

  ASSERT_TRUE(there.error.empty()) << there.error;
  EXPECT_EQ(there.total, here.total);
  EXPECT_GE(there.total, 1750u);
  EXPECT_TRUE(there.totalExact);
  EXPECT_FALSE(there.cancelled);
  ASSERT_EQ(there.hits.size(), 1000u);
  ASSERT_EQ(here.hits.size(), 1000u);
  ASSERT_EQ(handed.size(), 1000u);
  for (std::size_t i = 0; i < here.hits.size(); ++i) {
    ASSERT_TRUE(sameHit(there.hits[i], here.hits[i])) << "hit " << i;
    ASSERT_TRUE(sameHit(handed[i], here.hits[i])) << "hit " << i;
  }

  // A file the finder cannot read: its reason, as in this process.
  const std::string broken = dir_.write("broken.pdf", "no PDF at all");
  hits::HitResult bad = find(broken);
  EXPECT_FALSE(bad.error.empty());
  EXPECT_EQ(bad.error, hits::findHits(broken, request).error);
}

// Every document of both shared corpora: its hits through the helper are the hits in
// this process, listed and counted alike, and so are its failures.
TEST_F(HitHelpers, AgreeWithThisProcessOverTheCorpora) {
  std::vector<std::string> files;
  for (const char* root : {LORVANE_CORPUS_DIR, LORVANE_CORPUS_NEW_KINDS_DIR}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec))
      if (e.is_regular_file() && e.path().extension() != ".md" && e.path().extension() != ".tsv")
        files.push_back(e.path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no corpus at " << LORVANE_CORPUS_DIR;
  ReaderHelperSettings s = readerHelperSettings();
  s.timeoutSeconds = 60;
  s.memoryLimitBytes = 1ull << 30;
  setReaderHelperSettings(s);
  hits::HitRequest request;
  request.texts = u"的,Sheet,TEST,合同,the,e";
  int compared = 0;
  for (const std::string& file : files) {
    if (documentKindOf(file) == DocumentKind::kText) continue;  // not sent to a helper
    SCOPED_TRACE(file);
    hits::HitResult there = findHitsInHelper(file, request);
    hits::HitResult here = hits::findHits(file, request);
    ++compared;
    EXPECT_EQ(there.error, here.error);
    EXPECT_EQ(there.errorKind, here.errorKind);
    EXPECT_EQ(there.total, here.total);
    EXPECT_EQ(there.totalExact, here.totalExact);
    ASSERT_EQ(there.hits.size(), here.hits.size());
    for (std::size_t i = 0; i < here.hits.size(); ++i)
      ASSERT_TRUE(sameHit(there.hits[i], here.hits[i])) << "hit " << i;
  }
  EXPECT_GT(compared, 50);
}

TEST_F(HitHelpers, MisbehavingFinderCostsItsFileOneReason) {
  struct Case {
    const char* name;
    std::string reason;
    FailureKind kind;
  };
  std::vector<Case> cases = {
      {"a.hitcrash.pdf", "reader crashed (signal 11)", FailureKind::kOther},
      {"b.hithang.pdf", "timed out after 2 s", FailureKind::kTimedOut},
  };
  if (!kSanitized) cases.push_back({"c.hithog.pdf", "out of memory", FailureKind::kTooLarge});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hits::HitResult r = find(dir_.write(c.name, testing::makePdf({{"Annual report"}})));
    EXPECT_EQ(r.error, c.reason);
    EXPECT_EQ(r.errorKind, c.kind);
    EXPECT_TRUE(r.hits.empty());
    EXPECT_FALSE(r.totalExact);
    expectNextFileServed(c.name);
  }
}

// With OCR the time limit counts per recognised page: a finder that goes on past the
// limit but reports a page within each ends as usual.
TEST_F(HitHelpers, RecognisedPagesRenewTheTimeLimit) {
  hits::HitResult r = find(dir_.write("a.hitslowscan.pdf", ""));
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.totalExact);
  expectNextFileServed("a.hitslowscan.pdf");
}

// A stop asked for while the helper works: a finder that listens ends early, one that
// does not is ended; neither result is a failure, and neither count is exact.
TEST_F(HitHelpers, StopEndsTheFindingWithoutAFailure) {
  std::atomic<bool> cancel{true};
  for (const char* name : {"a.hitwaitstop.pdf", "b.hithang.pdf"}) {
    SCOPED_TRACE(name);
    hits::HitResult r = find(dir_.write(name, ""), &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.totalExact);
    expectNextFileServed(name);
  }
}

// The messages: what goes out comes back; bytes that break a bound or a rule are no
// message, never read past.
TEST(HitProtocol, RoundTripAndMalformedMessages) {
  HitFindRequest request;
  request.number = 0x01020304;
  request.path = "/a/caf\xE9.pdf";
  request.texts = u"合同,x";
  request.matchCase = false;
  request.ocr = true;
  request.ocrLanguages = "chi_sim";
  request.limits.maxListed = 7;
  request.limits.maxCounted = 1u << 20;
  std::string payload = encodeHitRequest(request);
  ASSERT_TRUE(isHitRequest(payload));
  ReaderRequest match;
  EXPECT_FALSE(isHitRequest(encodeRequest(match)));
  std::optional<HitFindRequest> back = decodeHitRequest(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->number, request.number);
  EXPECT_EQ(back->path, request.path);
  EXPECT_EQ(back->texts, request.texts);
  EXPECT_FALSE(back->matchCase);
  EXPECT_TRUE(back->ocr);
  EXPECT_EQ(back->ocrLanguages, "chi_sim");
  EXPECT_EQ(back->limits.maxListed, 7u);
  EXPECT_EQ(back->limits.maxCounted, 1u << 20);
  EXPECT_FALSE(decodeHitRequest(payload + "x"));
  EXPECT_FALSE(decodeHitRequest(payload.substr(0, payload.size() - 1)));

  hits::Hit hit;
  hit.text = u"合同";
  hit.place = {hits::PlaceKind::kCell, 0, u"Q1 sales", 16, 2};
  hit.context = u"年度合同书";
  hit.start = 2;
  hit.length = 2;
  hit.cutAfter = true;
  HitBatchWriter batch;
  batch.add(hit);
  hits::Hit onScan = hit;
  onScan.place = {hits::PlaceKind::kPage, 2};
  onScan.place.recognised = true;
  batch.add(onScan);
  const std::string good = batch.take();
  EXPECT_TRUE(batch.empty());
  std::optional<HitReplyMessage> m = decodeHitReply(good);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->end);
  ASSERT_EQ(m->hits.size(), 2u);
  EXPECT_TRUE(sameHit(m->hits[0], hit));
  EXPECT_TRUE(sameHit(m->hits[1], onScan));

  hits::Hit outside = hit;
  outside.start = 4;  // the hit would reach past its context
  batch.add(outside);
  hits::Hit badPlace = hit;
  badPlace.place.kind = static_cast<hits::PlaceKind>(9);
  HitBatchWriter badKind;
  badKind.add(badPlace);
  std::string tooMany(1, '\x01');
  tooMany += std::string("\xFF\xFF\x00\x00", 4);  // 65535 hits announced
  const std::vector<std::pair<const char*, std::string>> malformed = {
      {"hit outside its context", batch.take()},
      {"unknown place kind", badKind.take()},
      {"more hits than a batch holds", tooMany},
      {"unknown message", std::string("\x07", 1)},
      {"trailing bytes", good + "x"},
      {"cut short", good.substr(0, good.size() - 3)},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : malformed) EXPECT_FALSE(decodeHitReply(bytes)) << what;

  // The end: its reason cut to the bound at a character, never inside one.
  HitReplyMessage end;
  end.end = true;
  end.total = 12;
  end.error = std::string(kMaxReplyEntryBytes - 1, 'x') + "合";
  end.errorKind = FailureKind::kTooLarge;
  std::optional<HitReplyMessage> e = decodeHitReply(encodeHitEnd(end));
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->end);
  EXPECT_EQ(e->total, 12u);
  EXPECT_EQ(e->error, std::string(kMaxReplyEntryBytes - 1, 'x'));
  EXPECT_EQ(e->errorKind, FailureKind::kTooLarge);
}

}  // namespace
}  // namespace lorvane
