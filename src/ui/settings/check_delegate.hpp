#pragma once
// A cell painter for columns that hold only a check box: the box sits in the middle of the
// cell and toggles on a click inside it or on the space key. GUI thread only.

#include "ui/kit/table_views.hpp"

namespace corvane::ui::settings {

class CentredCheckDelegate : public kit::RowToneDelegate {
  Q_OBJECT
 public:
  using kit::RowToneDelegate::RowToneDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where the box of a cell is drawn.
  static QRect check_rect(const QStyleOptionViewItem& option);
};

}  // namespace corvane::ui::settings
