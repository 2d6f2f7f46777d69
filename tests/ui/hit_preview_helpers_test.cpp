// The preview pane with its hits found by the reader helpers: a file whose hit finding
// crashes, hangs or exhausts memory gives one line in the pane, and the window lives on
// to list the hits of the next file chosen. PDFium never comes into the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QTableView>
#include <QtTest/QtTest>
#include <string>

#include "cache/text_cache.h"
#include "isolation/hit_helpers.h"
#include "isolation/reader_helpers.h"
#include "tests/pdf/pdf_writer.h"
#include "tests/test_support.h"
#include "ui/hit_preview.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

constexpr int kDeadlineMs = 30000;

using testing::kSanitized;

bool pdfiumInThisProcess() {
  QFile maps("/proc/self/maps");
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libpdfium");
}

// Searches the PDF files of tree for "Annual", with the text cache on or off; false when
// the search did not end in time.
bool searchPdfs(WindowDriver& d, const FixtureTree& tree, bool textCache) {
  d.tick("textCache", textCache);
  d.setFindText("Annual");
  d.setEdit("pathedit", tree.path());
  d.tick("cb6");
  d.pressRun();
  if (!d.waitIdle()) return false;
  d.grid().flush();
  return true;
}

TEST(HitPreviewHelpers, MisbehavingHitFinderCostsOneLineAndTheWindowLivesOn) {
  FixtureTree tree;
  const QByteArray pdf = QByteArray::fromStdString(makePdf({{"Annual report"}}));
  struct Case {
    const char* name;
    const char* line;
  };
  std::vector<Case> cases = {
      {"a.hitcrash.pdf", "无法列出命中位置：reader crashed (signal 11)"},
      {"b.hithang.pdf", "无法列出命中位置：timed out after 2 s"},
  };
  if (!kSanitized) cases.push_back({"c.hithog.pdf", "无法列出命中位置：out of memory"});
  for (const Case& c : cases) tree.write(c.name, pdf);
  tree.write("good.pdf", pdf);

  WindowDriver d;
  ReaderHelperSettings helpers;
  helpers.program = LORVANE_MISBEHAVING_READER;
  helpers.timeoutSeconds = 2;
  helpers.memoryLimitBytes = 256ull << 20;
  setReaderHelperSettings(helpers);
  auto* preview = d.child<HitPreview>("hitPreview");
  // The helpers' own hits (the cache would answer for them).
  ASSERT_TRUE(searchPdfs(d, tree, false));
  ASSERT_EQ(d.grid().totalRows(), static_cast<int>(cases.size()) + 1);

  auto choose = [&](const QString& name) {
    auto* sg1 = d.child<QTableView>("sg1");
    for (int r = 0; r < d.grid().totalRows(); ++r) {
      if (d.cell(r, kColumnFileName).endsWith(name)) {
        sg1->setCurrentIndex(d.grid().index(r, kColumnFileName));
        return QTest::qWaitFor([&] { return !preview->busy(); }, kDeadlineMs);
      }
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(choose(c.name)) << "no row, or still busy: " << preview->statusText().toStdString();
    EXPECT_EQ(preview->statusText(), QString::fromUtf8(c.line));
    EXPECT_EQ(preview->listedHits(), 0);
    // The next file's hits, from a fresh helper.
    ASSERT_TRUE(choose("good.pdf")) << preview->statusText().toStdString();
    EXPECT_EQ(preview->statusText(), QString::fromUtf8("命中 1 处"));
    ASSERT_EQ(preview->listedHits(), 1);
    EXPECT_EQ(preview->list()->model()->index(0, 0).data().toString(),
              QString::fromUtf8("第 1 页: Annual report"));
  }
  EXPECT_FALSE(pdfiumInThisProcess()) << "PDFium was loaded into the window";
  endIdleHitHelpers();
  setReaderHelperSettings(ReaderHelperSettings{});
}

// A file the search has just read shows its hits from the text cache, without a helper:
// here the helper would crash finding them.
TEST(HitPreviewHelpers, HitsOfAFileTheSearchKeptComeFromTheCache) {
  FixtureTree tree;
  tree.write("a.hitcrash.pdf", QByteArray::fromStdString(makePdf({{"Annual report"}})));
  // The cache answers only for a file whose times lie clear of the moment it was kept.
  ASSERT_TRUE(
      waitUntilOlderThan((tree.path() + "/a.hitcrash.pdf").toStdString(), cache::kFreshSeconds + 1))
      << "the file's times never fell behind the clock";
  WindowDriver d;
  ReaderHelperSettings helpers;
  helpers.program = LORVANE_MISBEHAVING_READER;
  helpers.timeoutSeconds = 10;
  setReaderHelperSettings(helpers);
  auto* preview = d.child<HitPreview>("hitPreview");
  ASSERT_TRUE(searchPdfs(d, tree, true));
  ASSERT_EQ(d.grid().totalRows(), 1);
  d.child<QTableView>("sg1")->setCurrentIndex(d.grid().index(0, kColumnFileName));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->busy(); }, kDeadlineMs))
      << preview->statusText().toStdString();
  EXPECT_EQ(preview->statusText(), QString::fromUtf8("命中 1 处"));
  ASSERT_EQ(preview->listedHits(), 1);
  EXPECT_EQ(preview->list()->model()->index(0, 0).data().toString(),
            QString::fromUtf8("第 1 页: Annual report"));
  endIdleHitHelpers();
  setReaderHelperSettings(ReaderHelperSettings{});
}

}  // namespace
}  // namespace lorvane::testing
