// Saving the result grid to a list file and loading it back, and the file dialog
// that both buttons use.
#pragma once

#include <QFileDialog>
#include <QString>

namespace lorvane {

class ResultModel;

// Writes every row of the grid, replacing the file. Throws ResultListError; the
// grid is not changed either way. File-name cells are paths in the grid's form
// (pathToGridText), so a name that is not UTF-8 is written and read back as the
// same bytes.
void savegrid(const ResultModel& grid, const QString& fileName);
// Replaces the grid's rows by those of the file, numbered 1, 2, 3 ... The whole file
// is read first: when it cannot be read, ResultListError is thrown and the grid
// keeps its rows.
void loadgrid(ResultModel& grid, const QString& fileName);

// The Qt name filters of the two list file types, ".TXT" first.
QStringList listFileNameFilters();
// A save or open dialog with the list file types, the first one selected, and
// ".TXT" as the default extension. Qt's own dialog, so that the save dialog can
// rename the proposed file when its type changes.
QFileDialog* makeListDialog(QWidget* parent, QFileDialog::AcceptMode mode);
// The save dialog's type changed: the file name gets the new type's extension.
void savetypechange(QFileDialog* dialog, const QString& nameFilter);

}  // namespace lorvane
