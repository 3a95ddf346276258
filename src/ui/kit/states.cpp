/*
 * Small widgets that tell the user what state something is in: a toned chip, a glyph, an empty
 * page and a blocked button. TableStack listens to the model of its table and shows the EmptyState
 * page whenever there are no rows. BlockedAction disables its button and shows the reason beside
 * it in one call. Looks come from the style sheet through object names and dynamic properties, so
 * a property that changes later needs a fresh polish.
 */
#include "ui/kit/states.hpp"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/page_widgets.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

namespace {

// The blocking reason asks for the width of its text on one line (up to a cap), so that it
// only wraps when the row is really short of room.
class ReasonLabel : public WrappingLabel {
 public:
  using WrappingLabel::WrappingLabel;
  // A text 200 pixels wide without margins asks for 201; one of 500 is held to 360, and
  // heightForWidth then supplies the height of its wrapped lines.
  QSize sizeHint() const override {
    static constexpr int CAP = 360;
    const QMargins m = contentsMargins();
    const int width = std::min(CAP, fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1);
    return QSize(width, heightForWidth(width));
  }
};

}  // namespace

StatusChip::StatusChip(const QString& text, const QString& tone, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  set_tone(tone);
}

// A tone outside TONES falls back to neutral. The constructor comes through here too, so the
// property is set from the start.
void StatusChip::set_tone(const QString& tone) {
  setProperty("chip", TONES.contains(tone) ? tone : QStringLiteral("neutral"));
  // Style sheet rules that select on a property are evaluated when a widget is polished; without
  // these two calls the chip would keep its former look.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

// ---------------------------------------------------------------------------------------------

GlyphLabel::GlyphLabel(const QString& glyph, QWidget* parent) : QLabel(glyph, parent) {
  setTextFormat(Qt::PlainText);
}

// A font sized in points reports a pixel size of -1, and the ascent stands in for it. The result
// is at least 1.
int GlyphLabel::symbol_size() const {
  // The font's pixel size is what the style sheet sets; the line height adds the leading.
  const int pixels = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().ascent();
  return std::max(pixels, 1);
}

// A drawn symbol is as wide as the font size but as tall as a full text line, so it takes the same
// height as a label beside it.
QSize GlyphLabel::sizeHint() const {
  if (!icons::has_symbol(text())) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  return QSize(symbol_size() + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom());
}

// For a symbol the minimum equals the hint, so a layout that respects minimum sizes does not
// squeeze it.
QSize GlyphLabel::minimumSizeHint() const { return icons::has_symbol(text()) ? sizeHint() : QLabel::minimumSizeHint(); }

void GlyphLabel::paintEvent(QPaintEvent* event) {
  if (!icons::has_symbol(text())) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect area = contentsRect();
  // The smallest of the three keeps the symbol square and inside the margins: size 16 in an area
  // of 20 by 12 is drawn at 12.
  const int side = std::min({symbol_size(), area.width(), area.height()});
  // Takes the layout direction into account, so left and right alignment swap in right-to-left
  // layouts.
  const QRect box = QStyle::alignedRect(layoutDirection(), alignment(), QSize(side, side), area);
  QPainter painter(this);
  icons::paint_symbol(painter, text(), box, palette().color(foregroundRole()));
}

EmptyState::EmptyState(const QString& title, const QString& body, QWidget* parent, const QString& glyph)
    : QWidget(parent) {
  setObjectName(QStringLiteral("emptyState"));
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes it
  // do so.
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_XL, theme::SPACE_XL, theme::SPACE_XL, theme::SPACE_XL);
  column->setSpacing(theme::SPACE_SM);
  // Together with the equal stretch at the end, this centres the block vertically.
  column->addStretch(1);

  glyph_ = new GlyphLabel(glyph, this);
  glyph_->setObjectName(QStringLiteral("emptyStateGlyph"));
  glyph_->setAlignment(Qt::AlignCenter);
  // A hidden widget takes no room in the layout, so an empty glyph leaves no gap above the title.
  glyph_->setVisible(!glyph.isEmpty());
  column->addWidget(glyph_);

  title_ = new WrappingLabel({}, this);
  title_->setObjectName(QStringLiteral("emptyStateTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  body_ = new WrappingLabel({}, this);
  body_->setObjectName(QStringLiteral("emptyStateBody"));
  body_->setAlignment(Qt::AlignCenter);
  column->addWidget(body_);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, theme::SPACE_XS, 0, 0);
  actions->addStretch();
  button_ = new QPushButton(this);
  // Stays hidden until set_action supplies both a text and a handler.
  button_->hide();
  actions->addWidget(button_);
  actions->addStretch();
  column->addLayout(actions);
  column->addStretch(1);

  set_text(title, body);
}

// An empty title or body is hidden as well as cleared, so that the layout closes up around it.
void EmptyState::set_text(const QString& title, const QString& body) {
  title_->setText(title);
  title_->setVisible(!title.isEmpty());
  body_->setText(body);
  body_->setVisible(!body.isEmpty());
}

// Replaces the previous action. An empty text or an empty handler hides the button, which remains
// a child of this widget in either case.
QPushButton* EmptyState::set_action(const QString& text, std::function<void()> handler) {
  // The connected lambda calls whatever handler_ holds at the time of the click, so a leftover
  // connection would run the new handler twice.
  if (connection_) disconnect(connection_);
  connection_ = {};
  handler_ = std::move(handler);
  button_->setText(text);
  button_->setVisible(!text.isEmpty() && handler_ != nullptr);
  if (handler_) connection_ = connect(button_, &QPushButton::clicked, this, [this] { handler_(); });
  return button_;
}

// ---------------------------------------------------------------------------------------------

TableStack::TableStack(QAbstractItemView* table_view, EmptyState* empty_state, QWidget* parent)
    : QStackedWidget(parent), table(table_view), empty(empty_state ? empty_state : new EmptyState) {
  // Adding a widget to the stack makes the stack its parent, so both pages are destroyed with it.
  addWidget(table);
  addWidget(empty);
  // The view should have its model before it is wrapped, because the signals are connected only
  // here. Without one the empty page shows until sync is called.
  if (QAbstractItemModel* model = table->model()) {
    // RecordTableModel::set_records arrives through this signal, as it replaces rows by a reset.
    connect(model, &QAbstractItemModel::modelReset, this, &TableStack::sync);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TableStack::sync);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TableStack::sync);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TableStack::sync);
    sync();
  } else {
    setCurrentWidget(empty);
  }
  table->setProperty("stackedEmptyState", true);
}

void TableStack::sync() {
  QAbstractItemModel* model = table->model();
  // Only top-level rows count. The cast gives both branches one pointer type, which the
  // conditional operator needs.
  setCurrentWidget(model && model->rowCount() > 0 ? static_cast<QWidget*>(table) : empty);
}

// ---------------------------------------------------------------------------------------------

BlockedAction::BlockedAction(QAbstractButton* action_button, QWidget* parent)
    : QWidget(parent), button(action_button) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  // The stretch takes the spare width, which keeps the reason and the button together at the
  // trailing end.
  row->insertStretch(0, 1);
  reason_ = new ReasonLabel({}, this);
  reason_->setProperty("role", "blocker");
  reason_->hide();
  row->insertWidget(1, reason_);
  row->insertWidget(2, button);
}

// An empty reason unblocks. Each call overwrites the button's enabled state, so a setEnabled made
// elsewhere lasts only until the next one.
void BlockedAction::set_blocked(const QString& reason) {
  button->setEnabled(reason.isEmpty());
  reason_->setText(reason);
  reason_->setVisible(!reason.isEmpty());
  // The hint of ReasonLabel depends on its text, so the row has to measure it again.
  reason_->updateGeometry();
}

// ---------------------------------------------------------------------------------------------

QSize tree_row_hint(QWidget* row) {
  // Fonts and padding from the style sheet take effect on polishing; a row that has not been shown
  // yet would otherwise be measured without them.
  row->ensurePolished();
  for (QWidget* child : row->findChildren<QWidget*>()) child->ensurePolished();
  // The width of 0 leaves the width to the view; only the height matters, with room added above
  // and below the row's own hint.
  return QSize(0, row->sizeHint().height() + 2 * theme::SPACE_XS + 2 * theme::SPACE_HAIR);
}

}  // namespace corvane::ui::kit
