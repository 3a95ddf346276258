/*
 * Draws the cells of record tables and builds the tables themselves. The delegates read the
 * index's roles at paint time: RowToneDelegate adjusts the style option, and the bar and chip
 * delegates extend it, each with a static geometry function that its paint follows. The view
 * re-checks on resize and geometry updates whether its flex column should stretch or keep its
 * content's width. make_table configures all this in an order that matters, since sorting and
 * column modes need the model in place. fit_to_rows measures once, so it must be called again when
 * the row count changes.
 */
#include "ui/kit/table_views.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

// How far an empty table's note keeps from the viewport's edges.
constexpr int EMPTY_TEXT_INSET = 24;

const QColor& palette_colour(const QString& name) {
  // Holds addresses, not copies, so the list is built once yet yields whatever colour a theme
  // switch has put there. Matching is case-sensitive: "accent" finds no entry and gets the
  // fallback.
  static const std::pair<const char*, const QColor*> ENTRIES[] = {
      {"BACKGROUND", &theme::BACKGROUND}, {"SURFACE", &theme::SURFACE},
      {"SURFACE_ALT", &theme::SURFACE_ALT}, {"BORDER", &theme::BORDER},
      {"TEXT", &theme::TEXT},             {"TEXT_MUTED", &theme::TEXT_MUTED},
      {"ACCENT", &theme::ACCENT},         {"ACCENT_SOFT", &theme::ACCENT_SOFT},
      {"WARNING", &theme::WARNING},       {"GOOD", &theme::GOOD},
      {"DANGER", &theme::DANGER},         {"MARK_ON_ACCENT", &theme::MARK_ON_ACCENT}};
  for (const auto& [entry, colour] : ENTRIES) {
    if (name == QLatin1String(entry)) return *colour;
  }
  return theme::ACCENT;
}

const QColor& tone_colour(const QString& tone) {
  if (tone == QLatin1String("good")) return theme::GOOD;
  if (tone == QLatin1String("danger")) return theme::DANGER;
  if (tone == QLatin1String("warning")) return theme::WARNING;
  if (tone == QLatin1String("accent")) return theme::ACCENT;
  return theme::TEXT_MUTED;
}

// ---------------------------------------------------------------------------------------------

void RowToneDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->state &= ~QStyle::State_HasFocus;
  if (index.data(MUTED_ROLE).toBool()) {
    QColor muted = theme::TEXT_MUTED;
    muted.setAlpha(170);
    // The view picks the colour group by window and widget state, so all three are set; otherwise
    // muted rows would change colour when the window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      option->palette.setColor(group, QPalette::Text, muted);
      option->palette.setColor(group, QPalette::HighlightedText, muted);
    }
  }
}

bool RowToneDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  // Tooltips carry outside text (names, paths): shown literally, never as markup.
  if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
    const QString tip = index.data(Qt::ToolTipRole).toString();
    // An empty tip hides one still showing from another cell. Passing option.rect lets Qt drop the
    // tip once the cursor leaves this cell.
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(event->globalPos(), plain_tooltip(tip), view->viewport(), option.rect);
    }
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------------------------------------

BarDelegate::BarDelegate(const QString& colour, QObject* parent) : RowToneDelegate(parent), colour_(colour) {}

QRectF BarDelegate::bar_rect(const QRect& cell, const QVariant& ratio) {
  bool ok = false;
  const double share = ratio.isValid() && ratio.typeId() != QMetaType::QString ? ratio.toDouble(&ok) : 0.0;
  // A missing ratio, a string (even one that reads as a number) or a failed conversion leaves ok
  // false. The negated comparison also rejects NaN, which "share <= 0" would let through.
  if (!ok || !(share > 0)) return {};
  const QRect inset = cell.adjusted(2, 5, -2, -5);
  // For a cell at x 0 and 100 px wide, the inset is 96 wide; a ratio of 0.25 gives a 24 px bar
  // from x 74 to 98. Ratios above 1 fill the inset, while 0.01 gives 0.96, cut to 0, so no bar.
  const int width = static_cast<int>(inset.width() * std::clamp(share, 0.0, 1.0));
  if (width <= 0) return {};
  return QRectF(inset.x() + inset.width() - width, inset.y(), width, inset.height());
}

void BarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRectF bar = bar_rect(option.rect, index.data(RATIO_ROLE));
  if (!bar.isEmpty()) {
    QColor colour = palette_colour(colour_);
    colour.setAlpha(index.data(MUTED_ROLE).toBool() ? 22 : 55);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(bar, 3, 3);
    painter->restore();
  }
  // Runs after the bar so the text lands on top, and after restore() so it gets the painter
  // without the bar's brush, pen or antialiasing.
  RowToneDelegate::paint(painter, option, index);
}

// ---------------------------------------------------------------------------------------------

QList<Chip> ChipDelegate::chips_of(const QModelIndex& index) {
  QList<Chip> out;
  const QVariant chips = index.data(CHIPS_ROLE);
  if (chips.isValid()) {
    for (const Chip& chip : chips.value<QList<Chip>>()) {
      if (!chip.text.isEmpty()) out.append(chip);
    }
    // A list whose texts are all empty counts as no list: the cell falls back to its tone and
    // display text. If either of those is empty too, the result is empty and paint() leaves the
    // cell to the base class.
    if (!out.isEmpty()) return out;
  }
  const QString tone = index.data(TONE_ROLE).toString();
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!tone.isEmpty() && !text.isEmpty()) out.append(Chip{text, tone});
  return out;
}

QList<QRect> ChipDelegate::chip_rects(const QRect& cell, const QFontMetrics& metrics, const QList<Chip>& chips) {
  QList<QRect> out;
  int left = cell.left() + theme::SPACE_XS;
  const int limit = cell.right() - theme::SPACE_XS;
  for (const Chip& chip : chips) {
    // Stops instead of skipping, so rects[i] keeps belonging to chips[i]; paint() relies on that.
    // The last chip placed may be narrowed to end at the limit.
    if (left >= limit) break;
    const int width = std::min(metrics.horizontalAdvance(chip.text) + 2 * theme::SPACE_SM, limit - left);
    const QRect rect(left, cell.top() + theme::SPACE_XS, width, cell.height() - 2 * theme::SPACE_XS);
    out.append(rect);
    // QRect::right() is left + width - 1: a chip at 10 with width 20 ends at 29 and the next
    // starts at 33, leaving three clear pixels.
    left = rect.right() + GAP;
  }
  return out;
}

QSize ChipDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QList<Chip> chips = chips_of(index);
  const QSize ordinary = RowToneDelegate::sizeHint(option, index);
  if (chips.size() < 2) return ordinary;
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QFontMetrics metrics(opt.font);
  // Two chips with texts 30 and 40 px wide ask for 4 + 70 px plus six times SPACE_SM: one on each
  // side of each text and two for the cell. The font comes from the initialised option, as in
  // paint().
  int width = GAP * (int(chips.size()) - 1) + 2 * theme::SPACE_SM;
  for (const Chip& chip : chips) width += metrics.horizontalAdvance(chip.text) + 2 * theme::SPACE_SM;
  return QSize(width, ordinary.height());
}

void ChipDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QList<Chip> chips = chips_of(index);
  if (chips.isEmpty()) {
    RowToneDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setFont(opt.font);
  const QList<QRect> rects = chip_rects(opt.rect, QFontMetrics(opt.font), chips);
  // Runs over the rectangles, not the chips, because a narrow cell can have fewer rectangles.
  for (int i = 0; i < rects.size(); ++i) {
    const QColor& colour = tone_colour(chips[i].tone);
    QColor fill = colour;
    fill.setAlpha(34);
    // The half-pixel inset centres the 1 px border on whole pixels; on the integer edge,
    // antialiasing would smear it over two.
    const QRectF rect = QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(colour, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, theme::RADIUS_SM, theme::RADIUS_SM);
    painter->drawText(rects[i], Qt::AlignCenter, chips[i].text);
  }
  painter->restore();
}

// ---------------------------------------------------------------------------------------------

RecordTableView::RecordTableView(const QString& empty_text, QWidget* parent)
    : QTableView(parent), empty_text_(empty_text) {}

void RecordTableView::set_empty_text(const QString& text) {
  empty_text_ = text;
  // The note is painted on the viewport, so that is the widget to repaint.
  viewport()->update();
}

void RecordTableView::set_flex_column(std::optional<int> column) {
  flex_column_ = column;
  // Applied directly because the fit below does nothing while the table is hidden. The column must
  // already exist in the header.
  if (column) horizontalHeader()->setSectionResizeMode(*column, QHeaderView::Stretch);
  fit_flex_column();
}

void RecordTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  fit_flex_column();
}

void RecordTableView::updateGeometries() {
  QTableView::updateGeometries();
  fit_flex_column();
}

void RecordTableView::fit_flex_column() {
  if (!flex_column_ || fitting_ || !isVisible() || !model()) return;
  QHeaderView* header = horizontalHeader();
  const int flex = *flex_column_;
  if (flex < 0 || flex >= header->count() || header->isSectionHidden(flex)) return;
  int others = 0;
  for (int c = 0; c < header->count(); ++c)
    if (c != flex && !header->isSectionHidden(c)) others += header->sectionSize(c);
  const int content = std::max(header->sectionSizeHint(flex), sizeHintForColumn(flex));
  // With a 600 px viewport, 450 px of other visible columns and 120 px of content, 150 px are left
  // and the column stretches. With 500 px of others only 100 are left, so it takes its 120 and the
  // table scrolls sideways.
  const auto mode = viewport()->width() - others >= content ? QHeaderView::Stretch : QHeaderView::ResizeToContents;
  if (header->sectionResizeMode(flex) == mode) return;
  // Changing the mode can lead back here through updateGeometries(); the flag makes that inner
  // call return at once.
  fitting_ = true;
  header->setSectionResizeMode(flex, mode);
  fitting_ = false;
}

void RecordTableView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (empty_text_.isEmpty() || !model() || model()->rowCount() > 0 || property("stackedEmptyState").toBool())
    return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  const QRect area =
      viewport()->rect().adjusted(EMPTY_TEXT_INSET, EMPTY_TEXT_INSET, -EMPTY_TEXT_INSET, -EMPTY_TEXT_INSET);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, empty_text_);
}

// ---------------------------------------------------------------------------------------------

RecordTableView* make_table(QAbstractItemModel* model, const TableOptions& options) {
  // Created without a parent, so the caller must give it one or delete it.
  auto* table = new RecordTableView(options.empty_text);
  if (!options.accessible_name.isEmpty()) table->setAccessibleName(options.accessible_name);
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(options.selection_mode);
  table->setAlternatingRowColors(true);
  table->setShowGrid(false);
  table->setSortingEnabled(options.sortable);
  // A view does not take ownership of its delegate; having the table as parent gets it deleted.
  table->setItemDelegate(new RowToneDelegate(table));
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* rows = table->verticalHeader();
  rows->hide();
  const int row_height = theme::text_height(theme::FONT_BODY) + theme::SPACE_MD;
  // Lowered first where the style's minimum exceeds the row height, so that minimum cannot force
  // taller rows.
  rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), row_height));
  rows->setDefaultSectionSize(row_height);
  QHeaderView* header = table->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setStretchLastSection(false);
  // Must follow the header-wide mode above, which would overwrite the flex column's own mode.
  table->set_flex_column(options.flex_column);
  if (options.context_actions) table->setContextMenuPolicy(Qt::ActionsContextMenu);
  return table;
}

void fit_to_rows(QTableView& table, int fewest, int most) {
  const int rows = table.model() ? table.model()->rowCount() : 0;
  int row_height = rows > 0 ? table.rowHeight(0) : 0;
  // Covers an empty table and a first row that reports no height, such as a hidden one.
  if (row_height <= 0) row_height = table.verticalHeader()->defaultSectionSize();
  // The first row's height stands for all rows. With limits 3 and 10 and 28 px rows, 25 rows give
  // 280 px and one row gives 84. `fewest` must not exceed `most`, as std::clamp requires.
  int body = std::clamp(rows, fewest, most) * row_height;
  // An empty table paints its note inset by EMPTY_TEXT_INSET on every side: room for two lines of it.
  if (rows == 0) body = std::max(body, 2 * EMPTY_TEXT_INSET + 2 * table.fontMetrics().lineSpacing());
  table.setFixedHeight(table.horizontalHeader()->sizeHint().height() + body + 2 * theme::SPACE_HAIR);
}

}  // namespace corvane::ui::kit
