#include "ui/path_delegate.h"

namespace lorvane {

void PathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideMiddle;
  option->features &= ~QStyleOptionViewItem::WrapText;
}

}  // namespace lorvane
