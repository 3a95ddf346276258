/*
 * Builds the structural widgets of a page and keeps their sizes in step with their text.
 * WrappingLabel reports the height its lines need at its current width; headers, metric cells and
 * workflow steps are made of it, and Card turns the resulting layout height into its own minimum.
 * ElidedLabel goes the other way and fits the text to the width, keeping the full string aside.
 * FormLayout lets the toolkit place each row and then evens out the label height. StarRating and
 * ColorButton emit a signal on a user's choice, while their setters stay silent.
 */
#include "ui/kit/page_widgets.hpp"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

// ---------------------------------------------------------------------------------------------

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  // A newly built policy has no height-for-width flag, so it is set before this policy replaces
  // the label's own. Vertical Minimum makes the size hint a floor while still letting the label
  // grow.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(text);
}

QSize WrappingLabel::minimumSizeHint() const {
  // Without a positive width there is nothing to wrap against, so the base hint stands in.
  // Otherwise the zero width leaves the layout free to narrow the label, while the height follows
  // the width it has now.
  if (width() <= 0) return QLabel::minimumSizeHint();
  return QSize(0, heightForWidth(width()));
}

// ---------------------------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // During construction the virtual shorten() resolves to this class's version, so an override in
  // a subclass does not take part in this first call.
  setText(text);
}

void ElidedLabel::setText(const QString& text) {
  // Stored first because sizeHint() and shorten() below both read it. The full text is then given
  // to the base as well, which is what clears the label for an empty string, since shorten()
  // returns early in that case.
  full_text_ = text;
  setToolTip(plain_tooltip(text));
  QLabel::setText(text);
  updateGeometry();
  shorten();
}

QSize ElidedLabel::sizeHint() const {
  // Measured on the full text: a hint taken from the elided one would keep the label short even
  // when more room became available.
  return QSize(fontMetrics().horizontalAdvance(full_text_) + 2, QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(MINIMUM_WIDTH, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  shorten();
}

void ElidedLabel::shorten() {
  if (full_text_.isEmpty()) return;
  // Elides from the full text each time, so widening the label brings back letters that a narrower
  // width had cut.
  const QString shown = fontMetrics().elidedText(full_text_, Qt::ElideRight, width());
  // The qualified call matters: this class's own setText would store the shortened text as the
  // full one and call shorten() again. The comparison spares a repaint and a new layout pass when
  // nothing changed.
  if (shown != text()) QLabel::setText(shown);
}

// ---------------------------------------------------------------------------------------------

PageHeader::PageHeader(const QString& title_text, const QString& description_text, QWidget* parent,
                       const QString& context_text)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pageHeader"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_XS);

  context = new QLabel(context_text.toUpper(), this);
  context->setObjectName(QStringLiteral("pageContext"));
  context->setTextFormat(Qt::PlainText);
  // A hidden label takes neither height nor spacing in the column, so a header without context
  // starts directly at the title.
  context->setVisible(!context_text.isEmpty());
  column->addWidget(context);

  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(theme::SPACE_SM);
  title = new QLabel(title_text, this);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setTextFormat(Qt::PlainText);
  QFont font = title->font();
  font.setPixelSize(16);
  font.setBold(true);
  title->setFont(font);
  line->addWidget(title);
  accessories_ = new QHBoxLayout;
  accessories_->setContentsMargins(0, 0, 0, 0);
  accessories_->setSpacing(theme::SPACE_XS);
  // Placed before the stretch, so widgets added later stay next to the title and the free width
  // collects at the right edge.
  line->addLayout(accessories_);
  line->addStretch(1);
  column->addLayout(line);

  description = new WrappingLabel(description_text, this);
  // Disabling the label is what draws it in the greyed text colour.
  description->setEnabled(false);
  description->setVisible(!description_text.isEmpty());
  column->addWidget(description);
}

// The layout belongs to this header, so adding the widget also makes the header its parent and
// owner.
void PageHeader::add_title_widget(QWidget* widget) { accessories_->addWidget(widget, 0, Qt::AlignVCenter); }

// ---------------------------------------------------------------------------------------------

SectionHeader::SectionHeader(const QString& text, QWidget* parent, const QString& description_text,
                             const QString& level)
    : QWidget(parent) {
  // Every level other than the exact text "section" gets the smaller top margin, the strong role
  // and a hidden rule.
  const bool section = level == QLatin1String("section");
  setProperty("component", "section-header");
  setProperty("level", level);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, section ? theme::SPACE_MD : theme::SPACE_SM, 0, 0);
  column->setSpacing(theme::SPACE_XS);

  label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", section ? "title" : "strong");
  column->addWidget(label);

  description = new WrappingLabel(description_text, this);
  description->setProperty("role", "caption");
  description->setVisible(!description_text.isEmpty());
  column->addWidget(description);

  auto* rule = new QFrame(this);
  rule->setObjectName(QStringLiteral("sectionRule"));
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  rule->setVisible(section);
  column->addWidget(rule);
}

// ---------------------------------------------------------------------------------------------

QString glossary(const QString& term) {
  // The macro only marks the texts for extraction; translation happens at lookup, so the result
  // follows the translators installed at that moment. The context "Glossary" must be the same here
  // and in the translate call, or no translation is found.
  static const char* const ENTRIES[][2] = {
      {"SQM",
       QT_TRANSLATE_NOOP("Glossary",
                         "Sky Quality Meter: the zenith sky brightness of the site in mag/arcsec², higher meaning "
                         "darker. About 21.5 is a genuinely dark site, 18 a town centre.")},
      {"TALIX",
       QT_TRANSLATE_NOOP("Glossary",
                         "TALIX is the exposure model behind the window assessment: it tells for each filter line "
                         "when the sky is dark enough to collect useful signal. CORVANE plans and judges with the "
                         "same model offline, knowing where the sun, the moon and the target are and nothing about "
                         "the weather.")},
      {"Bortle",
       QT_TRANSLATE_NOOP("Glossary",
                         "A one-to-nine scale of light pollution, 1 being the darkest. Coarser than an SQM reading "
                         "and used only when none exists.")},
      {"Ha", QT_TRANSLATE_NOOP("Glossary",
                               "H-alpha at 656 nm: the robust hydrogen line, the least affected by moonlight.")},
      {"OIII",
       QT_TRANSLATE_NOOP("Glossary",
                         "O III at 500 nm. Blue enough that scattered moonlight hits it about three times as hard as "
                         "H-alpha, so it is usually the limiting line.")},
      {"SII", QT_TRANSLATE_NOOP("Glossary", "S II at 672 nm: the faintest of the three lines.")},
      {"Hb",
       QT_TRANSLATE_NOOP("Glossary",
                         "H-beta at 486 nm: the bluest of the four lines, so the one scattered moonlight reaches "
                         "hardest of all.")},
      {"RGB", QT_TRANSLATE_NOOP("Glossary", "The broadband channel, measured against the width of the V band.")},
  };
  for (const auto& entry : ENTRIES) {
    // The comparison is case-sensitive: "Ha" finds its entry, "ha" falls through to the empty
    // result, which HelpDot takes as its sign to hide.
    if (term == QLatin1String(entry[0])) return QCoreApplication::translate("Glossary", entry[1]);
  }
  return {};
}

HelpDot::HelpDot(const QString& term, QWidget* parent) : QLabel(QStringLiteral("?"), parent) {
  setAlignment(Qt::AlignCenter);
  setProperty("role", "help");
  setFixedSize(theme::SPACES[5], theme::SPACES[5]);
  setCursor(Qt::WhatsThisCursor);
  const QString text = glossary(term);
  setToolTip(text);
  setAccessibleDescription(text);
  setAccessibleName(term);
  // An explicit hide outlasts the showing of the parent. The other case is left alone, because
  // showing a marker that has no parent yet would open it as a window.
  if (text.isEmpty()) setVisible(false);
}

// ---------------------------------------------------------------------------------------------

Card::Card(const QString& variant, QWidget* parent, int padding, int spacing) : QFrame(parent) {
  setProperty("card", variant);
  body = new QVBoxLayout(this);
  body->setContentsMargins(padding, padding, padding, padding);
  body->setSpacing(spacing);
}

void Card::add_widget(QWidget* widget, int stretch) { body->addWidget(widget, stretch); }

void Card::resizeEvent(QResizeEvent* event) {
  // Uses the width from the event, so the minimum height already matches the new width when the
  // base handles the resize.
  keep_room(event->size().width());
  QFrame::resizeEvent(event);
}

void Card::showEvent(QShowEvent* event) {
  // Requests that arrive while the card is hidden are skipped in event(), so the height is caught
  // up here.
  keep_room(width());
  QFrame::showEvent(event);
  // A card filled while its page was hidden was laid out at the page's stale size; without a fresh
  // pass its rows stay squeezed into that height and the card looks blank until a reload.
  if (layout()) layout()->invalidate();
}

bool Card::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  // Measured after the base has handled the event. Changed content posts a LayoutRequest without
  // necessarily resizing the card, so resizeEvent alone would miss it.
  if (event->type() == QEvent::LayoutRequest && isVisible()) keep_room(width());
  return handled;
}

void Card::keep_room(int width) {
  // Setting the minimum height can resize the card at once and lead back here through resizeEvent;
  // the flag ends that inner call.
  if (fitting_ || !layout()) return;
  // The destructor clears the flag on each way out, including the early return below; a flag left
  // set would stop the card from adjusting again.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(fitting_);
  if (!layout()->hasHeightForWidth()) return;
  // Asks for at least one pixel of width, since a card may be measured while it still has none.
  const int needed = layout()->totalMinimumHeightForWidth(std::max(1, width));
  // Testing for a difference rather than for growth lets the card shrink too: with a minimum of
  // 90, a need of 60 after widening lowers it to 60. An equal value changes nothing, which ends
  // the chain of layout requests that updateGeometry() starts.
  if (needed > 0 && needed != minimumHeight()) {
    setMinimumHeight(needed);
    updateGeometry();
  }
}

// ---------------------------------------------------------------------------------------------

MetricStrip::MetricStrip(QWidget* parent, bool prominent)
    : QWidget(parent), value_role_(prominent ? QStringLiteral("title") : QStringLiteral("lead")) {
  setObjectName(QStringLiteral("metricStrip"));
  // A QWidget subclass paints a style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
}

namespace {

// A cell is never narrower than the longest word of its name and its value: a name may wrap
// between words, but a word is never cut.
void keep_words_whole(QWidget* cell, QLabel* name, QLabel* value) {
  // Polishing applies the style sheet's font first; measured earlier, the widths could belong to
  // another font.
  name->ensurePolished();
  value->ensurePolished();
  // The value counts as one piece because its label does not wrap. With a value 40 pixels wide,
  // name words of 50 and 70 and side margins of 12 each, the cell gets 70 + 24 + 1 = 95.
  int widest = value->fontMetrics().horizontalAdvance(value->text());
  for (const QString& word : name->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, name->fontMetrics().horizontalAdvance(word));
  const QMargins m = cell->layout()->contentsMargins();
  // One pixel of slack: the advance is rounded, and a label one pixel short wraps or clips.
  cell->setMinimumWidth(widest + m.left() + m.right() + 1);
}

}  // namespace

void MetricStrip::set_metrics(const std::vector<std::pair<QString, QString>>& metrics) {
  // Only the counts are compared. Reusing the cells avoids rebuilding on a plain refresh, but the
  // minimum widths are computed again because the new texts may be longer or shorter.
  if (metrics.size() == cells_.size()) {
    for (size_t i = 0; i < metrics.size(); ++i) {
      cells_[i].name->setText(metrics[i].first.toUpper());
      cells_[i].value->setText(metrics[i].second);
      keep_words_whole(cells_[i].widget, cells_[i].name, cells_[i].value);
    }
    return;
  }
  for (const Cell& cell : cells_) {
    row_->removeWidget(cell.widget);
    // deleteLater() leaves the old cell alive until control returns to the event loop; hiding it
    // keeps it from showing beneath the new cells meanwhile.
    cell.widget->hide();
    cell.widget->deleteLater();
  }
  cells_.clear();
  for (size_t i = 0; i < metrics.size(); ++i) {
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("metricCell"));
    widget->setAttribute(Qt::WA_StyledBackground);
    // Set from the second cell on, so three metrics get two dividers and none stands before the
    // first.
    if (i > 0) widget->setProperty("divided", true);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    auto* name = new WrappingLabel(metrics[i].first.toUpper(), widget);
    name->setObjectName(QStringLiteral("metricLabel"));
    auto* value = new QLabel(metrics[i].second, widget);
    value->setTextFormat(Qt::PlainText);
    value->setProperty("role", value_role_);
    column->addWidget(name);
    column->addWidget(value);
    // Equal stretch shares the width evenly, as far as the minimum widths set by keep_words_whole
    // allow.
    row_->addWidget(widget, 1);
    cells_.push_back({widget, name, value});
    // Comes after the object name and role are set, since both can decide the font that is
    // measured.
    keep_words_whole(widget, name, value);
  }
}

// ---------------------------------------------------------------------------------------------

WorkflowRail::WorkflowRail(int active, const std::vector<std::pair<QString, QString>>& steps, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("workflowRail"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    // With three steps and active 1 the states are done, active, next, and the markers read ✓, 2,
    // 3. An active value equal to the number of steps marks all of them done; a negative one marks
    // all as next.
    const char* state = i < active ? "done" : (i == active ? "active" : "next");
    auto* step = new QWidget(this);
    step->setObjectName(QStringLiteral("workflowStep"));
    step->setAttribute(Qt::WA_StyledBackground);
    step->setProperty("state", state);
    auto* line = new QHBoxLayout(step);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    auto* number = new QLabel(i < active ? QStringLiteral("✓") : QString::number(i + 1), step);
    number->setObjectName(QStringLiteral("workflowNumber"));
    number->setAlignment(Qt::AlignCenter);
    // Top alignment keeps the marker beside the first line when the title or detail wraps.
    line->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new WrappingLabel(steps[static_cast<size_t>(i)].first, step);
    title->setObjectName(QStringLiteral("workflowTitle"));
    auto* detail = new WrappingLabel(steps[static_cast<size_t>(i)].second, step);
    detail->setProperty("role", "caption");
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    row->addWidget(step, 1);
  }
}

// ---------------------------------------------------------------------------------------------

void FormLayout::addRow(QWidget* label, QWidget* field) {
  // The base appends the row, so rowCount() - 1 is its index only after this call; the other
  // addRow overloads rely on the same order.
  QFormLayout::addRow(label, field);
  level_row(rowCount() - 1);
}
void FormLayout::addRow(QWidget* label, QLayout* field) {
  QFormLayout::addRow(label, field);
  level_row(rowCount() - 1);
}
void FormLayout::addRow(const QString& label, QWidget* field) {
  QFormLayout::addRow(label, field);
  level_row(rowCount() - 1);
}
void FormLayout::addRow(const QString& label, QLayout* field) {
  QFormLayout::addRow(label, field);
  level_row(rowCount() - 1);
}
void FormLayout::addRow(QWidget* widget) {
  // A spanning row has no label item, so level_row finds nothing to adjust and returns.
  QFormLayout::addRow(widget);
  level_row(rowCount() - 1);
}
void FormLayout::addRow(QLayout* layout) {
  QFormLayout::addRow(layout);
  level_row(rowCount() - 1);
}
void FormLayout::insertRow(int row, QWidget* label, QWidget* field) {
  // Levelling must follow the insertion, because before it the index still refers to the row that
  // is about to move down.
  QFormLayout::insertRow(row, label, field);
  level_inserted(row);
}
void FormLayout::insertRow(int row, QWidget* label, QLayout* field) {
  QFormLayout::insertRow(row, label, field);
  level_inserted(row);
}
void FormLayout::insertRow(int row, const QString& label, QWidget* field) {
  QFormLayout::insertRow(row, label, field);
  level_inserted(row);
}
void FormLayout::insertRow(int row, const QString& label, QLayout* field) {
  QFormLayout::insertRow(row, label, field);
  level_inserted(row);
}
void FormLayout::insertRow(int row, QWidget* widget) {
  QFormLayout::insertRow(row, widget);
  level_inserted(row);
}
void FormLayout::insertRow(int row, QLayout* layout) {
  QFormLayout::insertRow(row, layout);
  level_inserted(row);
}

// With three rows, insertRow(9, ...) puts the new row at index 3 and rowCount() becomes 4; 9 lies
// outside, so row 3 is levelled. A negative position ends at the last row in the same way.
void FormLayout::level_inserted(int row) {
  // The toolkit appends a row whose position lies outside the rows.
  level_row(row >= 0 && row <= rowCount() - 1 ? row : rowCount() - 1);
}

void FormLayout::level_row(int row) {
  // rowCount() - 1 is -1 for a form without rows.
  if (row < 0) return;
  QLayoutItem* label_item = itemAt(row, QFormLayout::LabelRole);
  QLayoutItem* field_item = itemAt(row, QFormLayout::FieldRole);
  QWidget* label = label_item ? label_item->widget() : nullptr;
  QWidget* field = field_item ? field_item->widget() : nullptr;
  // A field that is itself a layout has no widget here, so its label keeps its natural height.
  if (!label || !field) return;
  // The height of a wrapping field depends on its width, so one size hint would be a poor measure
  // for the label.
  if (auto* wrapped = qobject_cast<QLabel*>(field); wrapped && wrapped->wordWrap()) return;
  // Under this policy labels stand above their fields, and there is no common line to level.
  if (rowWrapPolicy() == QFormLayout::WrapAllRows) return;
  // Style sheet padding and font enter the size hint only once the field is polished.
  field->ensurePolished();
  // A QLabel centres its text vertically by default, so at the field's height the two texts line
  // up. The height is taken once; a field whose hint changes later does not update its label.
  label->setMinimumHeight(field->sizeHint().height());
}

// ---------------------------------------------------------------------------------------------

StarRating::StarRating(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int value = 1; value <= 5; ++value) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("starRatingButton"));
    button->setText(QStringLiteral("☆"));
    // The number is filled in after translation, so one translatable text serves all five buttons
    // and a translation may move the marker; it must keep "{value}" intact.
    button->setToolTip(QCoreApplication::translate("StarRating", "{value} of 5 stars")
                           .replace(QStringLiteral("{value}"), QString::number(value)));
    // The star number is captured by value, as the loop variable is gone by the time of a click.
    connect(button, &QToolButton::clicked, this, [this, value] { emit changed(value); });
    row->addWidget(button);
    buttons_.push_back(button);
  }
}

void StarRating::set_value(std::optional<int> value) {
  // Star n sits at index n - 1, so a value of 3 fills indices 0 to 2. Values above 5 fill all five
  // stars, and zero or less leaves them empty.
  const int stars = value.value_or(0);
  for (int i = 0; i < 5; ++i)
    buttons_[static_cast<size_t>(i)]->setText(i < stars ? QStringLiteral("★") : QStringLiteral("☆"));
}

// ---------------------------------------------------------------------------------------------

ColorButton::ColorButton(const QString& color, QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, &ColorButton::on_clicked);
  set_color(color);
}

void ColorButton::set_color(const QString& color) {
  const QColor parsed = QColor::fromString(color);
  if (!parsed.isValid()) return;
  // Reduces each accepted spelling to one form: "red" is stored as "#ff0000" and shown as
  // "#FF0000". HexRgb leaves out any alpha.
  color_ = parsed.name(QColor::HexRgb).toLower();
  QPixmap swatch(18, 18);
  swatch.fill(parsed);
  setIcon(QIcon(swatch));
  setText(color_.toUpper());
}

std::optional<QColor> ColorButton::choose(const QColor& current) {
  const QColor chosen =
      QColorDialog::getColor(current, this, QCoreApplication::translate("ColorButton", "Choose colour"));
  // The dialog reports a cancel as an invalid colour, which becomes an absent value here so that
  // on_clicked can stop.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

void ColorButton::on_clicked() {
  const std::optional<QColor> chosen = choose(QColor::fromString(color_));
  if (!chosen) return;
  // The colour is stored before the signal, so a slot that calls color() sees the new one, and the
  // signal carries the normalised text. Choosing the current colour again also emits.
  set_color(chosen->name(QColor::HexRgb));
  emit color_changed(color_);
}

}  // namespace corvane::ui::kit
