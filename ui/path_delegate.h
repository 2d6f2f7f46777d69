// Draws a column of paths on one line, cut in the middle ("/home/…/报告.docx") so that
// the file name stays in sight; the whole path is the cell's tooltip (the model's).
#pragma once

#include <QStyledItemDelegate>

namespace lorvane {

class PathDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace lorvane
