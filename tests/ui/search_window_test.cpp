#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/grid_text.h"
#include "core/my_thread.h"
#include "core/search_criteria.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/date_time.h"
#include "ui/busy_spinner.h"
#include "ui/desktop_open.h"
#include "ui/list_files.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

const QString kMatch = QString::fromUtf8("合同");

// A set ignores the order of the rows and merges equal paths, so comparing its size with the row
// count also shows whether a file was listed twice.
QSet<QString> gridPaths(const WindowDriver& d) {
  QSet<QString> paths;
  for (int r = 0; r < d.grid().totalRows(); ++r) paths.insert(d.cell(r, kColumnFileName));
  return paths;
}

TEST(SearchWindow, StartsWithTheDesignedControlsAndValues) {
  WindowDriver d;
  TsearchForm& w = *d.window;
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("文档内容搜索"));
  EXPECT_EQ(d.child<QToolButton>("Gobtn")->toolTip(), QString::fromUtf8("执行"));
  EXPECT_FALSE(w.isRunning());
  EXPECT_TRUE(d.child<QCheckBox>("up_lower")->isChecked());
  EXPECT_FALSE(d.child<QCheckBox>("onlylist")->isChecked());
  // The main story only, unless asked for; the option's full text as tip and name, its
  // short one whole in the panel.
  auto* allText = d.child<QCheckBox>("all_text");
  EXPECT_FALSE(allText->isChecked());
  EXPECT_EQ(allText->toolTip(), QString::fromUtf8("包括页眉、页脚、脚注、批注和文本框"));
  EXPECT_EQ(allText->accessibleName(), allText->toolTip());
  EXPECT_LE(allText->sizeHint().width(), allText->parentWidget()->width());
  EXPECT_LE(allText->geometry().bottom(), allText->parentWidget()->height());
  EXPECT_TRUE(d.child<QRadioButton>("rb1")->isChecked());
  EXPECT_FALSE(d.child<QRadioButton>("rb2")->isChecked());
  // Without kept settings every type box starts unticked.
  for (const char* cb : {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"})
    EXPECT_FALSE(d.child<QCheckBox>(cb)->isChecked()) << cb;
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit1")->value(), 10);
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit2")->value(), 1000);
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit1")->maximum(), 300000);
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit2")->maximum(), 3000000);
  const QDate today = QDate::currentDate();
  for (const char* picker : {"DateEdit1", "DateEdit2", "createDateEdit1", "createDateEdit2"})
    EXPECT_EQ(d.child<QDateEdit>(picker)->date(), today) << picker;
  for (const char* count : {"Label5", "Label7", "Label9"}) EXPECT_TRUE(d.text(count).isEmpty());
  EXPECT_FALSE(d.child<BusySpinner>("Finding")->isVisible());
  EXPECT_EQ(d.child<QToolButton>("seeError")->text(), QString::fromUtf8("失败"));
  const QString customHint = QString::fromUtf8(
      "自定义文件扩展名。以下类型按各自的格式读取：\r\n"
      "演示文稿 pptx、ppsx、potx、ppt、pps、dps；\r\n"
      "OpenDocument odt、ods、odp、ott、ots、otp、fodt、fods、fodp；\r\n"
      "WPS表格 et、ett；RTF rtf；OFD ofd。\r\n"
      "其他扩展名按文本文件搜索。\r\n不用带星（*）号和点（.)，以逗号分隔");
  const std::pair<const char*, QString> hints[] = {
      {"selectdir", QString::fromUtf8("选择文件夹")},
      {"cb52", customHint},
      {"ext_Edit", customHint},
      {"loadlist", QString::fromUtf8("调入列表")},
      {"savelist", QString::fromUtf8("保存列表")},
  };
  for (const auto& [name, hint] : hints) EXPECT_EQ(d.child<QWidget>(name)->toolTip(), hint) << name;
  // The history hint first, then how texts are separated.
  EXPECT_TRUE(d.child<QWidget>("findtxtEdit")
                  ->toolTip()
                  .startsWith(QString::fromUtf8("双击可以删除记录\r\n")));
  EXPECT_TRUE(
      d.child<QWidget>("filenameEdit")
          ->toolTip()
          .startsWith(QString::fromUtf8("使用通配符（英文半角）\r\n*：代表0个或多个字符\r\n")));

  auto* sg1 = d.child<QTableView>("sg1");
  const int widths[] = {40, 550, -1, 160, 160};
  const char* headers[] = {"序号", "包含文本的文件（双击可以打开文件）", "文件大小", "修改时间",
                           "创建时间"};
  for (int c = 0; c < 5; ++c) {
    // The path column takes the room the others leave.
    if (c == kColumnFileName) {
      EXPECT_GE(sg1->columnWidth(c), widths[c]);
    } else if (widths[c] > 0) {
      EXPECT_EQ(sg1->columnWidth(c), widths[c]) << c;
    }
    EXPECT_EQ(sg1->model()->headerData(c, Qt::Horizontal).toString(),
              QString::fromUtf8(headers[c]));
  }
  EXPECT_TRUE(sg1->alternatingRowColors());
}

// A wider window gives its room to the boxes of the tool bar and the path column.
TEST(SearchWindow, TheBoxesAndThePathColumnTakeTheRoomTheWindowHas) {
  WindowDriver d;
  auto* sg1 = d.child<QTableView>("sg1");
  auto* texts = d.child<QComboBox>("findtxtEdit");
  auto* folders = d.child<QLineEdit>("pathedit");
  auto* mask = d.child<QLineEdit>("filenameEdit");
  auto fills = [&] {
    int sum = 0;
    for (int c = 0; c < kResultColumnCount; ++c) sum += sg1->columnWidth(c);
    return sum >= sg1->viewport()->width();
  };
  d.window->resize(1038, 623);
  QApplication::processEvents();
  const int textsNarrow = texts->width(), foldersNarrow = folders->width(),
            maskNarrow = mask->width(), pathNarrow = sg1->columnWidth(kColumnFileName);
  EXPECT_GE(textsNarrow, 150);
  EXPECT_TRUE(fills()) << "the columns leave a gap";
  d.window->resize(1700, 800);
  QApplication::processEvents();
  EXPECT_GE(texts->width(), textsNarrow + 200) << "the texts box did not grow";
  EXPECT_GT(folders->width(), foldersNarrow + 100) << "the folder box did not grow";
  EXPECT_GT(mask->width(), maskNarrow) << "the mask box did not grow";
  EXPECT_GE(sg1->columnWidth(kColumnFileName), pathNarrow + 600) << "the path column did not grow";
  EXPECT_TRUE(fills()) << "the columns leave a gap";
  // The tool bar has no empty gap: its last box ends near the window's right edge.
  QWidget* findPanel = d.child<QWidget>("查找文本Panel");
  EXPECT_GE(findPanel->mapTo(d.window.get(), QPoint(findPanel->width(), 0)).x(),
            d.window->width() - 4);
  d.window->resize(1038, 623);
  QApplication::processEvents();
  EXPECT_EQ(texts->width(), textsNarrow) << "the texts box did not give the room back";
  EXPECT_EQ(sg1->columnWidth(kColumnFileName), pathNarrow);
}

TEST(SearchWindow, SecondValueBoxShowsOnlyForBetween) {
  WindowDriver d;
  const std::pair<const char*, const char*> boxes[] = {
      {"sizeBox", "sizeedit2"}, {"createdateBox", "createDateEdit2"}, {"DateBox", "DateEdit2"}};
  for (auto [boxName, secondName] : boxes) {
    auto* box = d.child<QComboBox>(boxName);
    QWidget* second = d.child<QWidget>(secondName);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), "><");
    EXPECT_EQ(box->itemData(2, Qt::ToolTipRole).toString(), QString::fromUtf8("介于"));
    for (int index : {2, 1, 2, 0}) {
      box->setCurrentIndex(index);
      EXPECT_EQ(second->isVisible(), index == 2) << boxName << " " << index;
      EXPECT_EQ(box->toolTip(), QString::fromUtf8(index == 2   ? "介于"
                                                  : index == 1 ? "小于"
                                                               : "大于"));
    }
  }
}

TEST(SearchWindow, InputChecksStopTheStartWithTheirMessage) {
  FixtureTree tree;
  const QString folder = tree.path();
  struct Case {
    QString find, path;
    bool tickType;
    QString message;
  };
  const Case cases[] = {
      {"", folder, true, QString::fromUtf8("没有输入要查找的文本！")},
      {" \t\r\n", folder, true, QString::fromUtf8("没有输入要查找的文本！")},
      {kMatch, "", true, QString::fromUtf8("没有搜索路径！")},
      {kMatch, "  \t", false, QString::fromUtf8("没有搜索路径！")},
      {kMatch, folder + "/missing", true,
       QString::fromUtf8("目录不存在！\r\n") + folder + "/missing"},
      // Only the first missing folder is named.
      {kMatch, "/no/a;/no/b", true, QString::fromUtf8("目录不存在！\r\n/no/a")},
      // A trailing ";" leaves an empty last folder; a blank after ";" belongs to the folder.
      {kMatch, folder + ";", true, QString::fromUtf8("目录不存在！\r\n")},
      // The blank, which would look right, is shown.
      {kMatch, folder + "; " + folder, true, QString::fromUtf8("目录不存在！\r\n␣") + folder},
      {kMatch, folder + ";" + folder, false, QString::fromUtf8("没有勾选文件类型！")},
  };
  for (const Case& c : cases) {
    WindowDriver d;
    d.grid().appendRow({"1", "/kept", "1 B", "2024/1/2", "2024/1/2"});
    failureLog().add("old|entry|/x");
    d.setFindText(c.find);
    d.setEdit("pathedit", c.path);
    d.tick("cb51", c.tickType);
    d.tick("up_lower", false);
    d.pressRun();
    EXPECT_EQ(d.takeMessage(), c.message) << c.find.toStdString() << " / " << c.path.toStdString();
    EXPECT_FALSE(d.window->isRunning());
    EXPECT_EQ(d.grid().totalRows(), 1) << "the grid keeps its rows";
    // The first steps of a press have taken effect all the same.
    EXPECT_EQ(failureLog().count(), 0u);
    EXPECT_FALSE(matchCaseFlag.load());
    auto* find = d.child<QComboBox>("findtxtEdit");
    EXPECT_EQ(find->findText(c.find) >= 0, !c.find.trimmed().isEmpty());
    // Only folders that exist are remembered.
    const bool exist = c.path == folder || c.path == folder + ";" + folder;
    EXPECT_EQ(d.window->pathHistory().contains(c.path), exist) << c.path.toStdString();
  }
}

TEST(SearchWindow, HistoriesIgnoreLetterCaseAndBlankTexts) {
  WindowDriver d;
  d.window->addfindhistory("abc");
  d.window->addfindhistory("ABC");
  d.window->addfindhistory("  ");
  d.window->addfindhistory(" abc");
  auto* find = d.child<QComboBox>("findtxtEdit");
  // Of the four texts two are kept: "ABC" equals "abc" apart from case and "  " is blank, while
  // the leading blank makes " abc" a different text. New entries go to the end.
  ASSERT_EQ(find->count(), 2);
  EXPECT_EQ(find->itemText(1), " abc");
  EXPECT_TRUE(find->currentText().isEmpty()) << "offering a text does not change the box";
  d.window->addpathhistory("/Data");
  d.window->addpathhistory("/data");
  EXPECT_EQ(d.rememberedPaths(), QStringList{"/Data"});
}

// Ticked types come first in a fixed order and the custom ones follow in the order typed. In the
// custom text a comma ends an extension, while blanks, stars, dots and Chinese characters are
// dropped, so "a b,,c1" gives "ab", nothing and "c1". Empty parts add no entry, and an extension
// that is both ticked and typed appears twice.
TEST(SearchWindow, ExtensionListFollowsTicksAndCustomScanner) {
  struct Case {
    std::vector<const char*> ticks;
    QString custom;
    std::u16string expected;
  };
  const Case cases[] = {
      {{"cb1", "cb6", "cb52"}, "log, .ini,*.md", u"*.doc,*.pdf,*.log,*.ini,*.md"},
      {{"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51"},
       "",
       u"*.doc,*.docx,*.wps,*.xls,*.xlsx,*.pdf,*.txt"},
      {{"cb52"}, "", u""},
      {{"cb52"}, QString::fromUtf8("中文,.,* ,"), u""},
      {{"cb52"}, "a b,,c1", u"*.ab,*.c1"},
      {{"cb51"}, "log", u"*.txt"},  // the custom box unticked: its text is not read
      {{"cb51", "cb52"}, "txt", u"*.txt,*.txt"},
  };
  for (const Case& c : cases) {
    WindowDriver d;
    for (const char* t : c.ticks) d.tick(t);
    d.setEdit("ext_Edit", c.custom);
    EXPECT_EQ(d.window->buildExtensionList(), c.expected) << c.custom.toStdString();
  }
}

TEST(SearchWindow, StartWritesEveryFilterOfTheCriteria) {
  FixtureTree tree;
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  // The blanks and the tab around the mask must be trimmed, while the star stays: the criteria
  // hold "*报告".
  d.setEdit("filenameEdit", QString::fromUtf8(" \t*报告 "));
  d.tick("sizeCheck");
  d.child<QComboBox>("sizeBox")->setCurrentIndex(2);
  d.child<QDoubleSpinBox>("sizeedit1")->setValue(1.5);
  d.child<QDoubleSpinBox>("sizeedit2")->setValue(2.01);
  d.tick("DateCheck");
  // The index of a comparison box is written unchanged as the compare value, so the order of the
  // entries in the box is part of its meaning: 2 is "between", 1 and 0 are the single-value
  // comparisons.
  d.child<QComboBox>("DateBox")->setCurrentIndex(1);
  d.child<QDateEdit>("DateEdit1")->setDate(QDate(2023, 3, 5));
  // Hidden and unticked values are written too.
  d.child<QComboBox>("createdateBox")->setCurrentIndex(0);
  d.child<QDateEdit>("createDateEdit2")->setDate(QDate(2020, 1, 1));
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  // No message means that the start was not refused and the run did not end with an error, so the
  // criteria below belong to a completed run.
  EXPECT_TRUE(d.takeMessage().isEmpty());

  // One shared object that each start fills in, so it is read only once the window is idle.
  const SearchCriteria& c = searchCriteria();
  EXPECT_TRUE(c.filename.use);
  EXPECT_EQ(c.filename.filterstr, u"*报告");
  EXPECT_TRUE(c.size.use);
  EXPECT_EQ(c.size.compare, 2);
  // 1.5 times 1024 is exactly 1536, so no rounding is involved here, unlike in the second value.
  EXPECT_EQ(c.size.value1, 1536);
  EXPECT_EQ(c.size.value2, 2058);  // 2.01 KB = 2058.24 bytes, truncated
  EXPECT_TRUE(c.lastWriteDate.use);
  EXPECT_EQ(c.lastWriteDate.compare, 1);
  // Only year, month and day are given, so the value expected from a date box is the start of that
  // day.
  DateTimeFields march5{2023, 3, 5};
  EXPECT_EQ(c.lastWriteDate.value1, *encodeDateTime(march5));
  EXPECT_FALSE(c.createDate.use);
  EXPECT_EQ(c.createDate.compare, 0);
  DateTimeFields jan1{2020, 1, 1};
  EXPECT_EQ(c.createDate.value2, *encodeDateTime(jan1));

  // An empty mask is not used.
  d.setEdit("filenameEdit", " ");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  // The blank is trimmed away and leaves no mask, which switches the filter off although the box
  // was filled in.
  EXPECT_FALSE(searchCriteria().filename.use);
}

// A small tree: four files hold the text, one does not, one has an unticked type.
void writeFixture(FixtureTree& tree) {
  tree.write("a.txt", "first line\r\nhello 合同 world\r\n");
  tree.write("b.txt", "nothing here");
  tree.write("sub/c.txt", "合同");
  tree.write("sub/deeper/d.log", "log: 合同");
  tree.write("e.dat", "合同");
  tree.write("f.md", "# 合同");
  // Modified exactly at midnight: the grid shows the date alone.
  QFile a(tree.file("a.txt"));
  // ReadWrite keeps the contents written above, and the file has to be open for setFileTime to
  // work.
  EXPECT_TRUE(a.open(QIODevice::ReadWrite));
  EXPECT_TRUE(
      a.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QFileDevice::FileModificationTime));
}

TEST(SearchWindow, FullRunFillsTheGridAndTheCounts) {
  FixtureTree tree;
  writeFixture(tree);
  WindowDriver d;
  d.grid().appendRow({"1", "/old/row", "1 B", "2024/1/2", "2024/1/2"});
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.tick("cb52");
  d.setEdit("ext_Edit", "log, .ini,*.md");
  d.pressRun();

  // Running: the stop image, the rows disabled, the spinner turning, counts at 0.
  EXPECT_TRUE(d.window->isRunning());
  EXPECT_EQ(d.child<QToolButton>("Gobtn")->toolTip(), QString::fromUtf8("停止"));
  EXPECT_FALSE(d.child<QWidget>("第一行Panel")->isEnabled());
  for (const char* name : {"sizeCheck", "sizeBox", "DateCheck", "onlylist", "loadlist", "savelist"})
    EXPECT_FALSE(d.child<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(d.child<QWidget>("seeError")->isEnabled()) << "the entries so far can be seen";
  EXPECT_TRUE(d.child<QWidget>("Gobtn")->isEnabled());
  EXPECT_TRUE(d.child<BusySpinner>("Finding")->isVisible());
  EXPECT_TRUE(d.child<BusySpinner>("Finding")->isSpinning());
  EXPECT_EQ(d.text("Label5"), "0");
  EXPECT_EQ(d.grid().totalRows(), 0) << "the grid is emptied at the start";

  ASSERT_TRUE(d.waitIdle());
  EXPECT_TRUE(d.takeMessage().isEmpty());
  EXPECT_EQ(d.text("Label7"), "5");
  EXPECT_EQ(d.text("Label9"), "5");
  EXPECT_EQ(d.text("Label5"), "4");
  EXPECT_EQ(d.child<QToolButton>("Gobtn")->toolTip(), QString::fromUtf8("开始"));
  EXPECT_TRUE(d.child<QWidget>("第一行Panel")->isEnabled());
  for (const char* name : {"sizeCheck", "sizeBox", "DateCheck", "onlylist", "loadlist", "savelist"})
    EXPECT_TRUE(d.child<QWidget>(name)->isEnabled()) << name;
  EXPECT_FALSE(d.child<BusySpinner>("Finding")->isVisible());
  EXPECT_EQ(d.child<QToolButton>("seeError")->text(), QString::fromUtf8("失败 0"));

  ASSERT_EQ(d.grid().rowCount(), 4) << "every row reached the view";
  EXPECT_EQ(gridPaths(d), (QSet<QString>{tree.file("a.txt"), tree.file("sub/c.txt"),
                                         tree.file("sub/deeper/d.log"), tree.file("f.md")}));
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(d.cell(r, kColumnId), QString::number(r + 1));
    const QFileInfo info(d.cell(r, kColumnFileName));
    EXPECT_EQ(d.cell(r, kColumnFileSize).toStdString(), sizetostr(info.size()));
    // The date cells read back, and the modification time is the file's.
    const DateTime modified = strtodatetime(d.cell(r, kColumnLastWrite).toStdString());
    const QDateTime m = info.lastModified();
    DateTimeFields f{m.date().year(), m.date().month(),  m.date().day(),
                     m.time().hour(), m.time().minute(), m.time().second()};
    EXPECT_EQ(modified, *encodeDateTime(f));
    EXPECT_NO_THROW(strtodatetime(d.cell(r, kColumnCreate).toStdString()));
    if (info.fileName() == "a.txt") {
      EXPECT_EQ(d.cell(r, kColumnLastWrite), "2024/3/5");
    }
  }
  // The alignments of the columns.
  const QModelIndex first = d.grid().index(0, 0);
  EXPECT_EQ(first.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_TRUE(d.grid().index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  EXPECT_TRUE(d.grid().index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
  // Only the creation-time column edits.
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(bool(d.grid().flags(d.grid().index(0, c)) & Qt::ItemIsEditable), c == 4) << c;

  // A second run in a row starts afresh.
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.grid().rowCount(), 4);
  EXPECT_EQ(d.text("Label5"), "4");
}

TEST(SearchWindow, FailedFilesCountOnTheFailureButton) {
  FixtureTree tree;
  // The contents cannot be read as a PDF, so this file fails while ok.txt is still searched: one
  // bad file is counted and does not end the run.
  tree.write("broken.pdf", "this is no PDF document");
  tree.write("ok.txt", "合同");
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb6");
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.child<QToolButton>("seeError")->text(), QString::fromUtf8("失败 1"));
  EXPECT_EQ(d.text("Label5"), "1");
}

// Stop used to wait for the file in progress, which could take minutes. The window is
// idle at once now, showing what the run had delivered before the stop; the abandoned
// run ends in the background and nothing of it after the stop is seen. The stop keeps
// the run's failure entries.
TEST(SearchWindow, StopReturnsTheWindowToIdleAtOnce) {
  FixtureTree tree;
  for (int i = 0; i < 50; ++i) tree.write(QString("f%1.txt").arg(i), "合同");
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.window->isRunning());
  failureLog().add("written|during|the run");
  d.pressRun();
  EXPECT_TRUE(stopFlag.load());
  EXPECT_EQ(failureLog().count(), 1u) << "a stop press keeps the failure entries";
  EXPECT_FALSE(d.window->isRunning()) << "the window does not wait for the worker";
  EXPECT_EQ(d.child<QToolButton>("Gobtn")->toolTip(), QString::fromUtf8("开始"));
  EXPECT_TRUE(d.child<QWidget>("第一行Panel")->isEnabled());
  EXPECT_FALSE(d.child<BusySpinner>("Finding")->isVisible());
  const QString candidates = d.text("Label7"), searched = d.text("Label9"),
                found = d.text("Label5");
  const int rows = d.grid().totalRows();
  EXPECT_EQ(found, QString::number(rows));

  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000))
      << "the abandoned worker did not end by itself";
  QApplication::processEvents();
  EXPECT_EQ(d.text("Label7"), candidates) << "the abandoned run was heard from after the stop";
  EXPECT_EQ(d.text("Label9"), searched);
  EXPECT_EQ(d.text("Label5"), found);
  EXPECT_EQ(d.grid().totalRows(), rows);
  EXPECT_EQ(failureLog().count(), 1u);
  EXPECT_FALSE(d.window->isRunning());
  failureLog().clear();
}

// The next run may start while the abandoned one is still going: it shows its own
// counts and rows only.
TEST(SearchWindow, RunStartedRightAfterAStopShowsOnlyItsOwnResults) {
  FixtureTree tree;
  for (int i = 0; i < 50; ++i) tree.write(QString("f%1.txt").arg(i), "合同");
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  // Start, stop and start follow each other without a wait, so the first worker may still be busy
  // when the second run begins.
  d.pressRun();
  d.pressRun();  // stop
  ASSERT_FALSE(d.window->isRunning());
  d.pressRun();  // and again
  ASSERT_TRUE(d.window->isRunning());
  ASSERT_TRUE(d.waitIdle()) << "the second run did not end";
  // waitIdle() covers only the run the window knows about. The stopped one must have ended too
  // before the counts are read, or its late callbacks could arrive after the checks.
  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000))
      << "a worker did not end";
  QApplication::processEvents();
  // Callbacks let through from the first run would push the counts or the rows above 50.
  EXPECT_EQ(d.text("Label7"), "50");
  EXPECT_EQ(d.text("Label9"), "50");
  EXPECT_EQ(d.text("Label5"), "50");
  EXPECT_EQ(d.grid().rowCount(), 50);
  EXPECT_EQ(gridPaths(d).size(), 50) << "no row twice";
}

// A file name that is not UTF-8 became U+FFFD in the grid: once saved, loaded or
// searched again in list mode it no longer named its file.
TEST(SearchWindow, NameThatIsNotUtf8SurvivesTheGridAndItsList) {
  FixtureTree tree;
  // The byte E9 opens a three-byte sequence in UTF-8, but a dot follows it, so the name is
  // invalid. The dot also ends the hex escape. The name is built as a std::string because a
  // QString would not keep the byte.
  const std::string name = tree.path().toStdString() + "/caf\xE9.txt";
  std::ofstream(name, std::ios::binary) << "合同";
  // Qt cannot name this file to remove it with its folder.
  struct RemoveAtEnd {
    // Declared after the tree, so it is destroyed before it: the file is gone by the time the tree
    // removes its folder.
    std::string path;
    ~RemoveAtEnd() { std::remove(path.c_str()); }
  } removeAtEnd{name};
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  ASSERT_EQ(d.grid().totalRows(), 1);
  const QString cell = d.cell(0, kColumnFileName);
  // The cell holds a text form of the name that converts back to exactly the same bytes; saving,
  // loading and list mode all depend on this.
  EXPECT_EQ(gridTextToPath(cell.toStdU16String()), name);

  const QString list = tree.file("list.TXT");
  savegrid(d.grid(), list);
  // Emptied first, so that the row checked next can only have come from the list file.
  d.grid().clear();
  loadgrid(d.grid(), list);
  ASSERT_EQ(d.grid().totalRows(), 1);
  EXPECT_EQ(d.cell(0, kColumnFileName), cell);

  // With this ticked the run takes its files from the grid rows and not from the path, so the
  // saved list in the same folder is no candidate and the count stays at 1.
  d.tick("onlylist");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.text("Label5"), "1") << "list mode finds the file again";
  ASSERT_EQ(d.grid().totalRows(), 1);
  EXPECT_EQ(d.cell(0, kColumnFileName), cell);
}

TEST(SearchWindow, RunEndedByAnErrorSaysWhy) {
  FixtureTree tree;
  tree.write("a.txt", "合同");
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  // The start checks do not look at the mask, so the run begins and fails while it collects files.
  // The window must still return to idle and pass the reason on as a message.
  d.setEdit("filenameEdit", "[ab");  // a set that is never closed
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  const QString message = d.takeMessage();
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(d.text("Label7"), "0") << "no candidate count after a failed collection";
  EXPECT_EQ(d.grid().rowCount(), 0);
  EXPECT_EQ(d.child<QToolButton>("Gobtn")->toolTip(), QString::fromUtf8("开始"));
}

TEST(SearchWindow, ClosingDuringARunEndsTheWorkerCleanly) {
  FixtureTree tree;
  for (int i = 0; i < 100; ++i) tree.write(QString("d%1/f%2.txt").arg(i % 20).arg(i), "合同");
  {
    WindowDriver d;
    // A list run over 200,000 rows (the same hundred files over and over): far more
    // work than the matching threads can finish while this thread looks at the count.
    for (int i = 0; i < 200000; ++i) {
      // 20 divides 100, so i % 100 falls in the same folder as i: row 137 names d17/f37.txt, which
      // was written as file 37. Every row therefore names an existing file.
      const QString name = tree.file(QString("d%1/f%2.txt").arg(i % 20).arg(i % 100));
      d.grid().appendRow({QString::number(i + 1), name, "2 B", "2024/1/2", "2024/1/2"});
    }
    d.grid().flush();
    d.setFindText(kMatch);
    d.tick("onlylist");
    d.pressRun();
    // Close once the search has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.text("Label7") == "200000"; }, 60000))
        << "the run did not count its candidates within 60 s: " << d.text("Label7").toStdString();
    // close() is true only if the window accepts it, so a run in progress must not hold the close
    // back.
    EXPECT_TRUE(d.window->close());
    EXPECT_FALSE(d.window->isRunning());
    // Fewer files searched than counted shows that the close cut the run short and did not wait
    // for it to finish.
    EXPECT_LT(d.text("Label9").toInt(), 200000);
  }
  // No worker is left behind: the next window starts and finishes a run.
  WindowDriver d;
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path() + "/d0");
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  // Folder d0 received the files whose number is a multiple of 20: 0, 20, 40, 60 and 80.
  EXPECT_EQ(d.text("Label5"), "5");
}

TEST(SearchWindow, DoubleClickOpensTheRowsFile) {
  QStringList opened;
  // The opener keeps a reference to the local list, so it has to be reset before this test
  // returns.
  setFileOpener([&](const QString& path) { opened.append(path); });
  WindowDriver d;
  d.grid().appendRow({"1", "/first/one.txt", "1 B", "2024/1/2", "2024/1/2"});
  d.grid().appendRow({"2", "/second/two.txt", "1 B", "2024/1/2", "2024/1/2"});
  d.grid().flush();
  auto* sg1 = d.child<QTableView>("sg1");
  // The clicked column does not matter: a double click on the modification time opens the path in
  // the row's name column as well.
  for (int column : {3, 1}) {
    const QRect cell = sg1->visualRect(d.grid().index(1, column));
    QTest::mouseClick(sg1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(sg1->viewport(), Qt::LeftButton, {}, cell.center());
  }
  setFileOpener({});
  EXPECT_EQ(opened, (QStringList{"/second/two.txt", "/second/two.txt"}));
}

TEST(SearchWindow, ColumnHeadersArePaintedByTheProgram) {
  WindowDriver d;
  auto* header = d.child<QTableView>("sg1")->horizontalHeader();
  const QImage image = header->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Column 1 is wide: away from its centred caption the cell is the fill colour.
  const int x = header->sectionViewportPosition(1) + 20;
  EXPECT_EQ(image.pixelColor(x, image.height() / 2), QColor(0xAF, 0xBF, 0xE8));
  EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(x, header->height() - 1), QColor(Qt::black));
  // The caption is drawn in a dark red (pure red would not read on the fill).
  bool red = false;
  const int left = header->sectionViewportPosition(1);
  for (int px = left; px < left + header->sectionSize(1) && !red; ++px)
    for (int py = 0; py < image.height() && !red; ++py) {
      QColor c = image.pixelColor(px, py);
      red = c == QColor(0x99, 0x00, 0x00);
    }
  EXPECT_TRUE(red);
}

TEST(GridText, SizeTextForms) {
  // The unit changes at each power of 1024 and is chosen before rounding: 1048575 bytes are still
  // below 1 M, and 1023.999 K rounds to "1024.00 K". The 5 G value needs more than 32 bits.
  const std::pair<std::int64_t, std::string> toText[] = {
      {0, "0 B"},          {512, "512 B"},         {1023, "1023 B"},
      {1024, "1.00 K"},    {1536, "1.50 K"},       {1048575, "1024.00 K"},
      {1048576, "1.00 M"}, {1073741824, "1.00 G"}, {5LL * 1073741824, "5.00 G"},
  };
  for (auto [bytes, text] : toText) EXPECT_EQ(sizetostr(bytes), text) << bytes;
  // Fractions of a byte are cut off: 12.34 times 1024 is 12636.16 and gives 12636. An unknown unit
  // after a valid number gives 0 and does not throw.
  const std::pair<std::string, std::int64_t> back[] = {
      {"1.50 M", 1572864}, {"512 B", 512},           {"3.00 X", 0},
      {"1.00 K", 1024},    {"5.00 G", 5368709120LL}, {"12.34 K", 12636},
  };
  for (const auto& [text, bytes] : back) EXPECT_EQ(strtosize(text), bytes) << text;
  // A text without a readable number or without a unit part throws, and so does a number with two
  // points.
  for (const char* bad : {"abc K", "K", "", "1.5.0 M", "12"})
    EXPECT_THROW(strtosize(bad), ConversionError) << bad;
}

// Hands out prepared settings and keeps what is written apart from them, so a test can compare the
// two. The window gets a pointer to the store, so the store is declared before the driver and
// outlives it.
class RecordingStore : public SettingsStore {
 public:
  WindowSettings read() override { return kept; }
  void write(const WindowSettings& s) override {
    written = s;
    ++writes;
  }
  WindowSettings kept;
  WindowSettings written;
  int writes = 0;
};

TEST(SearchWindow, KeptSettingsAreReadAtStartAndWrittenAtClose) {
  RecordingStore store;
  store.kept.pathHistory = {"/srv/docs", "/home/me"};
  store.kept.findHistory = {"alpha", "beta"};
  // The ticks follow the order of the names array below: index 0 is cb1, 5 is cb6, 6 is cb51 and 7
  // is cb52.
  store.kept.typeTicks = {true, false, false, false, false, true, true, false};
  store.kept.workers = 3;
  WindowDriver d(&store);
  const char* names[] = {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(d.child<QCheckBox>(names[i])->isChecked(), store.kept.typeTicks[i]) << names[i];
  auto* find = d.child<QComboBox>("findtxtEdit");
  ASSERT_EQ(find->count(), 2);
  // The kept texts are only offered in the list; none of them may be filled in as the text to
  // find.
  EXPECT_TRUE(find->currentText().isEmpty());
  EXPECT_EQ(d.rememberedPaths(), store.kept.pathHistory);

  d.tick("cb52");
  d.window->addfindhistory("gamma");
  d.window->close();
  // Closing writes the settings exactly once; the checks after it rely on that single write.
  ASSERT_EQ(store.writes, 1);
  EXPECT_EQ(store.written.findHistory, (QStringList{"alpha", "beta", "gamma"}));
  // The written list begins with rootCount() entries that were not among the kept paths, so these
  // are skipped before the comparison.
  EXPECT_EQ(store.written.pathHistory.mid(d.rootCount()), store.kept.pathHistory);
  EXPECT_TRUE(store.written.typeTicks[7]);
  EXPECT_TRUE(store.written.typeTicks[0]);
  EXPECT_EQ(store.written.workers, 3) << "the option the window has no control for is kept";
}

// The window hears a run's callbacks in batches now; whatever the number of threads,
// it ends with the rows, in the order, and the counts that one thread gives.
TEST(SearchWindow, AnyNumberOfThreadsFillsTheGridAsOneDoes) {
  FixtureTree tree;
  // Every third file holds "other", which leaves 200 of the 300 with the text.
  for (int i = 0; i < 300; ++i)
    tree.write(QString("d%1/f%2.txt").arg(i % 6).arg(i), i % 3 ? "合同" : "other");
  // Joins the number and the path of each row, so the comparison covers both the numbering and the
  // order.
  auto gridColumn = [](WindowDriver& d) {
    QStringList rows;
    for (int r = 0; r < d.grid().totalRows(); ++r)
      rows.append(d.cell(r, kColumnId) + " " + d.cell(r, kColumnFileName));
    return rows;
  };
  QStringList first;
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    RecordingStore store;
    store.kept.workers = workers;
    WindowDriver d(&store);
    d.setFindText(kMatch);
    d.setEdit("pathedit", tree.path());
    d.tick("cb51");
    d.pressRun();
    ASSERT_TRUE(d.waitIdle());
    EXPECT_EQ(d.text("Label7"), "300");
    EXPECT_EQ(d.text("Label9"), "300");
    EXPECT_EQ(d.text("Label5"), "200");
    const QStringList rows = gridColumn(d);
    EXPECT_EQ(rows.size(), 200);
    // The pass with one thread comes first and sets the reference; the pass with four is compared
    // with it.
    if (first.isEmpty())
      first = rows;
    else
      EXPECT_EQ(rows, first);
  }
}

// Scans are recognised only when the box is ticked: a picture named under 自定义 is
// then read as a picture and a PDF of pictures for its recognised text, and the status
// bar says how many pages were recognised.
TEST(SearchWindow, RecognisesScansOnlyWhenAskedAndCountsThePages) {
  FixtureTree tree;
  for (const char* name : {"contract.png", "scan.pdf"}) {
    QFile in(QString(LORVANE_OCR_FIXTURES) + "/" + name);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << name;
    tree.write(name, in.readAll());
  }
  WindowDriver d;
  // A run that keeps the text in the cache recognises every page of a scan (the cache
  // keeps the whole text); without it, recognition stops at the page with the text.
  d.tick("textCache", false);
  auto* ocr = d.child<QCheckBox>("ocr");
  EXPECT_FALSE(ocr->isChecked());
  EXPECT_EQ(ocr->text(), QString::fromUtf8("识别扫描件中的文字（较慢）"));
  d.setFindText("HT-2026-0815");
  d.setEdit("pathedit", tree.path());
  d.tick("cb6");
  d.tick("cb52");
  d.setEdit("ext_Edit", "png");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.grid().totalRows(), 0);
  EXPECT_EQ(failureLog().count(), 1u) << "the scan's no-text-layer entry";
  EXPECT_FALSE(d.child<QLabel>("ocrState")->isVisible());

  d.tick("ocr");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(gridPaths(d), (QSet<QString>{tree.file("contract.png"), tree.file("scan.pdf")}));
  EXPECT_EQ(failureLog().count(), 0u);
  // One page of each, recognised until the text was found on it.
  EXPECT_TRUE(d.child<QLabel>("ocrState")->isVisible());
  EXPECT_EQ(d.text("ocrState"), QString::fromUtf8("已识别扫描页 2 页"));
  setOcrFlag({});
}

}  // namespace
}  // namespace lorvane::testing
