/*
 * Moves the result grid's rows to and from a list file and sets up the file dialog for choosing
 * that file. Both directions go through rows of four text fields, with file names converted
 * between the grid's form and the path's bytes. The dialog's filters and the extension change on
 * saving are derived from the same filter text, so the position of a type has to agree in both.
 */
#include "ui/list_files.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

#include "core/grid_text.h"
#include "core/list_file_names.h"
#include "core/result_list.h"
#include "ui/result_model.h"

namespace lorvane {

namespace {

// The dialog names each file's type. Qt's own provider looks into the file's content
// for that, which blocks on a named pipe or a device in the folder shown and freezes
// the window; the name alone is enough here.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    // Folders need no look into file content, so Qt's own wording is kept for them.
    if (info.isDir()) return QFileIconProvider::type(info);
    return mime_.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
  }

 private:
  QMimeDatabase mime_;
};

}  // namespace

void savegrid(const ResultModel& grid, const QString& fileName) {
  std::vector<ResultRow> rows;
  rows.reserve(static_cast<std::size_t>(grid.totalRows()));
  for (int r = 0; r < grid.totalRows(); ++r) {
    const ResultCells& cells = grid.row(r);
    rows.push_back({gridTextToPath(cells[kColumnFileName].toStdU16String()),
                    cells[kColumnFileSize].toStdString(), cells[kColumnLastWrite].toStdString(),
                    cells[kColumnCreate].toStdString()});
  }
  writeResultList(fileName.toStdString(), rows);
}

void loadgrid(ResultModel& grid, const QString& fileName) {
  const std::vector<ResultRow> rows = readResultList(fileName.toStdString());
  grid.clear();
  int number = 0;
  for (const ResultRow& row : rows) {
    ResultCells cells;
    // The ID is not among the four fields that savegrid passes on, so it is counted afresh here.
    cells[kColumnId] = QString::number(++number);
    cells[kColumnFileName] = QString::fromStdU16String(pathToGridText(row[0]));
    cells[kColumnFileSize] = QString::fromStdString(row[1]);
    cells[kColumnLastWrite] = QString::fromStdString(row[2]);
    cells[kColumnCreate] = QString::fromStdString(row[3]);
    grid.appendRow(cells);
  }
  grid.flush();  // one insertion, one redraw
}

QStringList listFileNameFilters() {
  const QStringList parts = QString::fromUtf8(kListFileFilter).split('|');
  QStringList filters;
  // The filter text alternates labels and patterns: "A|*.a|B|*.b" becomes "A (*.a)" and "B (*.b)".
  // The bound i + 1 leaves out a last label that has no pattern.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters.append(parts[i] + " (" + parts[i + 1] + ")");
  return filters;
}

QFileDialog* makeListDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(mode == QFileDialog::AcceptSave ? "saveDialog" : "openDialog");
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  auto* icons = new NameOnlyIconProvider;
  dialog->setIconProvider(icons);
  // The dialog does not take ownership of its icon provider, so the provider's life is tied to the
  // dialog's here.
  QObject::connect(dialog, &QObject::destroyed, [icons] { delete icons; });
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
  dialog->setNameFilters(listFileNameFilters());
  dialog->selectNameFilter(dialog->nameFilters().value(0));
  dialog->setDefaultSuffix(QString::fromUtf8(kListFileDefaultExtension));
  return dialog;
}

void savetypechange(QFileDialog* dialog, const QString& nameFilter) {
  // Types count from 1. An unknown filter gives -1 + 1 = 0 and is turned away by the check below,
  // as is a dialog without a selected file.
  const qsizetype type = dialog->nameFilters().indexOf(nameFilter) + 1;
  const QString current = dialog->selectedFiles().value(0);
  if (type < 1 || current.isEmpty()) return;
  dialog->selectFile(QString::fromStdString(
      listFileNameForType(kListFileFilter, static_cast<int>(type), current.toStdString())));
}

}  // namespace lorvane
