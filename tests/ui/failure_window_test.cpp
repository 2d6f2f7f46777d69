#include "ui/failure_window.h"

#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "matchers/failure_log.h"
#include "ui/desktop_open.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

QString cell(const Terrorform& f, int row, int column) {
  return f.model()->index(row, column).data().toString();
}

TEST(FailureWindow, EmptyLogGivesAMessageInsteadOfTheWindow) {
  failureLog().clear();
  WindowDriver d;
  d.child<QToolButton>("seeError")->click();
  EXPECT_EQ(d.takeMessage(), QString::fromUtf8("恭喜你，上次操作全部成功，没有失败记录"));
  EXPECT_FALSE(d.window->failureWindow()->isVisible());
}

TEST(FailureWindow, EntriesAreSplitIntoTheirColumns) {
  struct Case {
    QString entry;
    std::array<QString, 3> parts;
  };
  const Case cases[] = {
      {"A|B|/x.doc", {"A", "B", "/x.doc"}},
      {QString::fromUtf8("处理文本失败。|读取失败|/a/b.txt"),
       {QString::fromUtf8("处理文本失败。"), QString::fromUtf8("读取失败"), "/a/b.txt"}},
      // The one entry without "|" fills only the message.
      {QString::fromUtf8("创建Word对象失败。reason\r\n/d.doc"),
       {QString::fromUtf8("创建Word对象失败。reason\r\n/d.doc"), "", ""}},
      {"A|B", {"A", "B", ""}},
      {"A||/p", {"A", "", "/p"}},
      {"M|\"quoted | reason\"|/q", {"M", "quoted | reason", "/q"}},
      // A reason holding "|": the file is still the last part.
      {"M|part one|part two|/r.xls", {"M", "part one|part two", "/r.xls"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitFailureEntry(c.entry), c.parts) << c.entry.toStdString();
}

TEST(FailureWindow, ShowsTheLogAndOpensAListedFile) {
  QStringList opened;
  setFileOpener([&](const QString& path) { opened.append(path); });
  WindowDriver d;
  Terrorform& form = *d.window->failureWindow();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("错误记录"));
  EXPECT_EQ(form.size(), QSize(800, 500));
  const char* headers[] = {"序号", "消息", "失败原因", "失败的文件"};
  const int widths[] = {40, 200, 120, 400};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(form.model()->headerData(c, Qt::Horizontal).toString(),
              QString::fromUtf8(headers[c]));
    EXPECT_EQ(form.grid()->columnWidth(c), widths[c]);
  }

  failureLog().clear();
  failureLog().add("A|B|/x.doc");
  failureLog().add("whole text");
  for (int showing = 0; showing < 2; ++showing) {
    d.child<QToolButton>("seeError")->click();
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isModal());
    ASSERT_EQ(form.model()->rowCount(), 2);
    EXPECT_EQ(cell(form, 0, 0), "1");
    EXPECT_EQ(cell(form, 0, 1), "A");
    EXPECT_EQ(cell(form, 0, 2), "B");
    EXPECT_EQ(cell(form, 0, 3), "/x.doc");
    EXPECT_EQ(cell(form, 1, 0), "2");
    EXPECT_EQ(cell(form, 1, 1), "whole text");
    EXPECT_EQ(cell(form, 1, 3), "");
    form.grid()->resizeRowsToContents();
    const QRect r = form.grid()->visualRect(form.model()->index(0, 1));
    QTest::mouseClick(form.grid()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {}, r.center());
    form.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_EQ(opened, (QStringList{"/x.doc", "/x.doc"}));

  // Every showing writes every cell afresh.
  failureLog().clear();
  failureLog().add("only a message");
  d.child<QToolButton>("seeError")->click();
  ASSERT_EQ(form.model()->rowCount(), 1);
  EXPECT_EQ(cell(form, 0, 1), "only a message");
  EXPECT_EQ(cell(form, 0, 2), "");
  EXPECT_EQ(cell(form, 0, 3), "");
  form.close();
  setFileOpener({});
  failureLog().clear();
}

}  // namespace
}  // namespace lorvane::testing
