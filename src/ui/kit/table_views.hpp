#pragma once
// Cell painters and the standard dense table. The painters read the record table model's extra
// roles (any model answering them will do) and take their colours from the active palette at
// paint time, so a theme switch recolours tables without rebuilding them. GUI thread only.

#include <QAbstractItemView>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTableView>
#include <optional>

#include "ui/kit/record_table_model.hpp"

namespace corvane::ui::kit {

// The palette entry named `name` ("ACCENT", "WARNING", "GOOD", …); ACCENT for any other name.
const QColor& palette_colour(const QString& name);
// The colour of a tone: GOOD, DANGER, WARNING, ACCENT; TEXT_MUTED for "neutral" and the rest.
const QColor& tone_colour(const QString& tone);

// The delegate of every standard table: no focus frame; rows whose MUTED_ROLE is true draw their
// text in TEXT_MUTED (alpha 170), also while selected. Tooltips show their text literally.
class RowToneDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Paints RATIO_ROLE as a bar growing leftwards from the cell's right edge, behind the text.
class BarDelegate : public RowToneDelegate {
  Q_OBJECT
 public:
  // `colour` names a palette entry, looked up at paint time.
  explicit BarDelegate(const QString& colour = QStringLiteral("ACCENT"), QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The bar for a cell rectangle and ratio; empty when no bar is drawn.
  static QRectF bar_rect(const QRect& cell, const QVariant& ratio);

 private:
  QString colour_;
};

// Paints a cell as bordered tokens: CHIPS_ROLE, else one chip of the text in TONE_ROLE.
class ChipDelegate : public RowToneDelegate {
  Q_OBJECT
 public:
  static constexpr int GAP = 4;
  using RowToneDelegate::RowToneDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The chips of a cell (empty texts dropped).
  static QList<Chip> chips_of(const QModelIndex& index);
  // Where each chip is drawn; chips starting at or beyond the limit are left out.
  static QList<QRect> chip_rects(const QRect& cell, const QFontMetrics& metrics, const QList<Chip>& chips);
};

// A table view that paints an explanation over its viewport while its model has no rows,
// unless it stands in a TableStack (property "stackedEmptyState"). Its flex column takes the
// spare width while there is any and its content's width when the others leave too little, so
// a table squeezed beside a side panel scrolls instead of shrinking that column to nothing.
class RecordTableView : public QTableView {
  Q_OBJECT
 public:
  explicit RecordTableView(const QString& empty_text = {}, QWidget* parent = nullptr);
  void set_empty_text(const QString& text);
  const QString& empty_text() const { return empty_text_; }
  void set_flex_column(std::optional<int> column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;

 private:
  void fit_flex_column();

  QString empty_text_;
  std::optional<int> flex_column_;
  bool fitting_ = false;
};

struct TableOptions {
  QAbstractItemView::SelectionMode selection_mode = QAbstractItemView::ExtendedSelection;
  bool context_actions = false;  // the context menu lists the table's actions
  QString empty_text;
  bool sortable = true;
  std::optional<int> flex_column;  // the one column that takes the spare width
  QString accessible_name;
};

// The standard dense, row-selecting table over `model` (not owned). With sorting on, the model
// is sorted at once by the header's indicator (first column, descending).
RecordTableView* make_table(QAbstractItemModel* model, const TableOptions& options = {});

// Fixes the table's height to its header and its rows, at least `fewest` and at most `most`
// rows (more scroll), so a table in a scrolling page never cuts a row in half.
void fit_to_rows(QTableView& table, int fewest, int most);

}  // namespace corvane::ui::kit
