// The folder box takes folders as a user hands them over: dropped from a file manager,
// typed as file URLs or with "~"; blanks at the ends are shown; a folder that does not
// exist stays out of the history; the folder picker opens at the typed folder.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "modal_helper.h"
#include "ui/input_notes.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

QString u8(const char* s) {
  return QString::fromUtf8(s);
}

// Drops the URLs on a widget as a file manager does: enter, then drop.
bool dropUrls(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST(FolderBox, DroppedFoldersAndFileUrlsAreTakenAsFolders) {
  FixtureTree a, b;
  a.write("x.txt", u8("合同").toUtf8());
  b.write("sub/y.txt", u8("合同").toUtf8());
  WindowDriver d;
  auto* edit = d.child<QLineEdit>("pathedit");
  ASSERT_TRUE(
      dropUrls(edit, {QUrl::fromLocalFile(a.path()), QUrl::fromLocalFile(b.file("sub/y.txt"))}))
      << "the drop was refused";
  EXPECT_EQ(edit->text(), a.path() + ";" + b.file("sub")) << "a dropped file stands for its folder";

  // A URL typed or pasted as text is searched as the folder it names.
  edit->setText(QUrl::fromLocalFile(a.path()).toString());
  d.tick("cb51");
  d.setFindText(u8("合同"));
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  EXPECT_TRUE(d.takeMessage().isEmpty()) << "the URL was not taken as a folder";
  EXPECT_EQ(edit->text(), a.path());
  EXPECT_EQ(d.grid().totalRows(), 1);
  EXPECT_TRUE(d.rememberedPaths().contains(a.path()));
}

TEST(FolderBox, HomeIsExpandedAndMissingFoldersStayOutOfTheHistory) {
  EXPECT_EQ(normalizedFolders("~", "/home/u"), "/home/u");
  EXPECT_EQ(normalizedFolders("~/docs;/srv;file:///tmp/a%20b", "/home/u"),
            "/home/u/docs;/srv;/tmp/a b");
  EXPECT_EQ(normalizedFolders("~other/x", "/home/u"), "~other/x");

  FixtureTree tree;
  WindowDriver d;
  d.tick("cb51");
  d.setFindText("x");
  d.setEdit("pathedit", tree.path() + " ");
  d.pressRun();
  // The blank that would look right is shown in the message.
  EXPECT_EQ(d.takeMessage(), u8("目录不存在！\r\n") + tree.path() + u8("␣"));
  d.setEdit("pathedit", tree.path() + "/missing");
  d.pressRun();
  EXPECT_EQ(d.takeMessage(), u8("目录不存在！\r\n") + tree.path() + "/missing");
  EXPECT_TRUE(d.rememberedPaths().isEmpty()) << d.rememberedPaths().join(";").toStdString();
}

TEST(FolderBox, ThePickerOpensAtTheTypedFolder) {
  FixtureTree tree;
  tree.write("inner/x.txt", "x");
  WindowDriver d;
  d.setEdit("pathedit", tree.file("inner"));
  answerModal<QFileDialog>([&] { d.child<QToolButton>("selectdir")->click(); },
                           [&](QFileDialog* dialog) {
                             EXPECT_EQ(dialog->directory().absolutePath(), tree.file("inner"));
                             dialog->reject();
                           });
}

}  // namespace
}  // namespace lorvane::testing
