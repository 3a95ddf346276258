/*
 * Draws a check box in the middle of a table cell and toggles it through the model. Painting and
 * mouse handling both ask check_rect for the position, so the area that reacts is the area that is
 * drawn. The delegate keeps no state: it reads the check state from the model for each call and
 * writes the opposite back. Cells without a check state are left to the base class.
 */
#include "ui/settings/check_delegate.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace corvane::ui::settings {

namespace {

constexpr int FORM_INDICATOR = 16;

QStyle* style_of(const QStyleOptionViewItem& option) {
  return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

// The style's own indicator size wins only when it is above 16: a 13 pixel indicator becomes 16,
// one of 20 stays 20. In a cell of 100 by 30 at the origin, a 16 pixel box starts at x 42 and y 7.
QRect CentredCheckDelegate::check_rect(const QStyleOptionViewItem& option) {
  QStyle* style = style_of(option);
  // As large as the check boxes of forms, so the box reads as a box and not as a dot.
  const QSize size(std::max(FORM_INDICATOR, style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget)),
                   std::max(FORM_INDICATOR, style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)));
  return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void CentredCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QVariant state = index.data(Qt::CheckStateRole);
  if (!state.isValid()) {
    kit::RowToneDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem cell(option);
  initStyleOption(&cell, index);
  QStyle* style = style_of(cell);
  QStyleOptionViewItem background(cell);
  // The background is drawn without check box and text. Otherwise the style would place a second
  // box at its usual position beside the centred one.
  background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  background.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, cell.widget);

  QStyleOptionViewItem box(cell);
  box.rect = check_rect(cell);
  // The old on, off and undecided flags go first, so that exactly one of on and off is set below.
  // A partly checked state is therefore drawn as unchecked.
  box.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
  const bool checked = state.value<Qt::CheckState>() == Qt::Checked;
  box.state |= checked ? QStyle::State_On : QStyle::State_Off;
  // Saved and restored so that the reduced opacity does not carry over to whatever the view paints
  // next.
  painter->save();
  if (checked && !(index.flags() & Qt::ItemIsEnabled)) {
    // A fixed choice still has to read as checked: drawn as enabled, faded.
    box.state |= QStyle::State_Enabled;
    painter->setOpacity(0.45);
  }
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
  painter->restore();
}

bool CentredCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  const Qt::ItemFlags flags = model->flags(index);
  const QVariant state = index.data(Qt::CheckStateRole);
  if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !state.isValid()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      QStyleOptionViewItem cell(option);
      initStyleOption(&cell, index);
      // A click beside the box is not consumed, which leaves the view free to treat it as an
      // ordinary click on the cell.
      if (!check_rect(cell).contains(mouse->position().toPoint())) return false;
      // Press and double click are taken so the view does not act on them as well.
      if (event->type() != QEvent::MouseButtonRelease) return true;
      break;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      break;
    }
    default:
      return false;
  }
  const bool checked = state.value<Qt::CheckState>() == Qt::Checked;
  // Passes on the model's answer, so a refused change counts as not handled. A partly checked cell
  // becomes checked.
  return model->setData(index, static_cast<int>(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
}

}  // namespace corvane::ui::settings
