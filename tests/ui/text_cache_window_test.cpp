// The text cache in the window: its check box decides whether the runs get a cache,
// its size is shown and "清空缓存" empties it after asking, a cache that turned itself
// off says so on the status bar, and the setting survives a restart.
#include <QCheckBox>
#include <QMessageBox>
#include <QToolButton>

#include "cache/text_cache.h"
#include "modal_helper.h"
#include "ui/ini_settings_store.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// XDG_CACHE_HOME points into a folder of the test while it lives, so that each test
// sees only its own cache.
class ScopedCacheHome {
 public:
  ScopedCacheHome() : saved_(qgetenv("XDG_CACHE_HOME")) {
    EXPECT_TRUE(dir_.isValid());
    qputenv("XDG_CACHE_HOME", dir_.path().toLocal8Bit());
  }
  ~ScopedCacheHome() { qputenv("XDG_CACHE_HOME", saved_); }
  QString path() const { return dir_.path(); }
  QString cacheFolder() const { return dir_.path() + "/lorvane"; }

 private:
  QByteArray saved_;
  QTemporaryDir dir_;
};

// A document read by a reader helper (plain text is never cached), in the
// repository's own fixtures.
const QString kDocxFolder = QStringLiteral(LORVANE_SOURCE_DIR "/tests/data/formats/docx");
const QString kDocxText = QStringLiteral("Strict Word paragraph");

// Searches the fixture folder for its text; the run must find the one document.
void searchTheDocument(WindowDriver& d) {
  d.setEdit("pathedit", kDocxFolder);
  for (const char* box : {"cb1", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"}) d.tick(box, false);
  d.tick("cb2");
  d.setFindText(kDocxText);
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.takeMessage(), QString());
  d.grid().flush();
  ASSERT_EQ(d.grid().totalRows(), 1);
  EXPECT_TRUE(d.cell(0, kColumnFileName).endsWith("strict_document.docx"));
}

QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(TextCacheWindow, SizeReadsInKilobytesBelowOneMegabyte) {
  const struct {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {{0, "0 KB"},
               {1, "1 KB"},
               {70048, "69 KB"},
               {(1u << 20) - 1, "1024 KB"},
               {1u << 20, "1.0 MB"},
               {12'900'000, "12.3 MB"},
               {1ull << 30, "1024.0 MB"}};
  for (const auto& c : cases) EXPECT_EQ(textCacheSizeText(c.bytes), QString(c.shown)) << c.bytes;
}

TEST(TextCacheWindow, TurnedOffInTheSettingsNoCacheIsOpenedAndSearchesStillWork) {
  ScopedCacheHome home;
  FixtureTree dir;
  dir.write("lorvane.ini", "[LORVANE]\ntext_cache=0\n");
  IniSettingsStore store(dir.file("lorvane.ini"));
  WindowDriver d(&store);
  EXPECT_FALSE(d.child<QCheckBox>("textCache")->isChecked());
  EXPECT_EQ(d.window->textCache(), nullptr);
  EXPECT_FALSE(d.child<QLabel>("textCacheSize")->isVisibleTo(d.window.get()));
  searchTheDocument(d);
  // Nothing was handed over, so nothing was written: not even the cache's folder.
  EXPECT_FALSE(QFileInfo::exists(home.cacheFolder()));

  // Ticked: the cache opens in the user's cache folder, with the default limit.
  d.tick("textCache");
  ASSERT_NE(d.window->textCache(), nullptr);
  EXPECT_TRUE(d.window->textCache()->enabled()) << d.window->textCache()->reason();
  EXPECT_EQ(d.window->textCache()->folder(), home.cacheFolder().toStdString());
  EXPECT_EQ(d.window->textCache()->limitBytes(), cache::kDefaultLimitBytes);
  // Unticked during the session: the next run gets none again.
  d.tick("textCache", false);
  EXPECT_EQ(d.window->textCache(), nullptr);
  searchTheDocument(d);
}

TEST(TextCacheWindow, SizeIsShownAndClearEmptiesTheCacheOnceAgreed) {
  ScopedCacheHome home;
  WindowDriver d;
  ASSERT_TRUE(d.child<QCheckBox>("textCache")->isChecked());
  const std::shared_ptr<cache::TextCache> textCache = d.window->textCache();
  ASSERT_NE(textCache, nullptr);
  ASSERT_TRUE(textCache->enabled()) << textCache->reason();
  const std::uint64_t empty = textCache->sizeBytes();
  auto shownSize = [&] { return textCacheSizeText(textCache->sizeBytes()); };
  EXPECT_EQ(d.text("textCacheSize"), shownSize());

  searchTheDocument(d);
  const std::uint64_t filled = textCache->sizeBytes();
  EXPECT_GT(filled, empty) << "the document's text was not kept";
  EXPECT_EQ(d.text("textCacheSize"), shownSize()) << "the size was not redrawn after the run";
  // The second search answers from the cache with the same row.
  searchTheDocument(d);
  EXPECT_TRUE(textCache->enabled()) << textCache->reason();

  // Refused: the cache stays as it is.
  QString asked;
  answerModal<QMessageBox>([&] { d.child<QToolButton>("textCacheClear")->click(); },
                           [&](QMessageBox* box) {
                             asked = box->text();
                             box->button(QMessageBox::No)->click();
                           });
  EXPECT_TRUE(asked.startsWith(QString::fromUtf8("清空文本缓存（"))) << asked.toStdString();
  EXPECT_EQ(textCache->sizeBytes(), filled);

  answerModal<QMessageBox>([&] { d.child<QToolButton>("textCacheClear")->click(); },
                           [&](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  EXPECT_LT(textCache->sizeBytes(), filled);
  EXPECT_LE(textCache->sizeBytes(), empty) << "the entries are still there";
  EXPECT_EQ(d.text("textCacheSize"), shownSize());
  // The cleared cache still works: the search reads the document again and keeps it.
  const std::uint64_t cleared = textCache->sizeBytes();
  searchTheDocument(d);
  EXPECT_GT(textCache->sizeBytes(), cleared);
  EXPECT_FALSE(d.child<QLabel>("textCacheNote")->isVisibleTo(d.window.get()));
}

TEST(TextCacheWindow, ACacheThatCannotBeOpenedSaysSoOnTheStatusBarAndSearchesGoOn) {
  ScopedCacheHome home;
  {
    QFile blocker(home.cacheFolder());  // a file where the cache's folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  WindowDriver d;
  ASSERT_NE(d.window->textCache(), nullptr);
  EXPECT_FALSE(d.window->textCache()->enabled());
  const QString said = QString::fromUtf8("文本缓存已关闭：") +
                       QString::fromStdString(d.window->textCache()->reason());
  EXPECT_TRUE(d.child<QLabel>("textCacheNote")->isVisibleTo(d.window.get()));
  EXPECT_EQ(d.text("textCacheNote"), said);
  EXPECT_EQ(d.takeMessage(), QString()) << "the status bar says it, no message box";
  searchTheDocument(d);
  EXPECT_EQ(d.text("textCacheNote"), said);
  EXPECT_TRUE(QFileInfo(home.cacheFolder()).isFile());
}

TEST(TextCacheWindow, TheSettingAndTheLimitSurviveARestart) {
  ScopedCacheHome home;
  FixtureTree dir;
  dir.write("lorvane.ini", "[LORVANE]\ncache_limit_mb=5\n");
  {
    IniSettingsStore store(dir.file("lorvane.ini"));
    WindowDriver d(&store);
    ASSERT_NE(d.window->textCache(), nullptr);
    EXPECT_EQ(d.window->textCache()->limitBytes(), 5u << 20);
    d.tick("textCache", false);
    d.window->close();
  }
  const QString written = fileText(dir.file("lorvane.ini"));
  EXPECT_TRUE(written.contains("text_cache=0")) << written.toStdString();
  EXPECT_TRUE(written.contains("cache_limit_mb=5")) << written.toStdString();
  {
    IniSettingsStore store(dir.file("lorvane.ini"));
    WindowDriver d(&store);
    EXPECT_FALSE(d.child<QCheckBox>("textCache")->isChecked());
    EXPECT_EQ(d.window->textCache(), nullptr);
    d.tick("textCache");
    ASSERT_NE(d.window->textCache(), nullptr);
    EXPECT_EQ(d.window->textCache()->limitBytes(), 5u << 20);
    d.window->close();
  }
  {
    IniSettingsStore store(dir.file("lorvane.ini"));
    WindowDriver d(&store);
    EXPECT_TRUE(d.child<QCheckBox>("textCache")->isChecked());
    EXPECT_NE(d.window->textCache(), nullptr);
  }
  EXPECT_FALSE(fileText(dir.file("lorvane.ini")).contains("text_cache="));
}

}  // namespace
}  // namespace lorvane::testing
