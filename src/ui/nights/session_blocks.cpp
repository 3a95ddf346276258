/*
 * Turns the summaries and dossiers of capture blocks into a painted timeline and into the card of
 * a block. Free functions derive positions, tones and texts from a summary and, where assignments
 * matter, its dossier; the two widgets lay out or paint the results. The timeline works out its
 * geometry anew for each paint and each tooltip, so both must use the same row arithmetic. A card
 * keeps the record and dossier it was last given and reports clicks and choices as signals
 * carrying the session id; refreshing it emits none of them.
 */
#include "ui/nights/session_blocks.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimeZone>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/reference/capture_times.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::nights {

using window::fill;

namespace {

QString timeline_text(const char* source) { return QCoreApplication::translate("NightCaptureTimeline", source); }
QString card_text(const char* source) { return QCoreApplication::translate("SessionBlock", source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// Absent and empty count as the same thing throughout, so an empty name is treated as a missing
// assignment.
bool has_text(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string zone_of(const NightSummary& record) { return record.timezone.value_or(std::string()); }

// Prefers the end of the block and falls back to its last capture time. The result refers into
// `record`, so it must not outlive it.
const std::optional<std::string>& end_stamp(const NightSummary& record) {
  return record.ended_at ? record.ended_at : record.last_captured_at;
}

// Qt does not re-evaluate style sheet rules that select on a dynamic property when the property
// changes. Unpolishing and polishing again makes the new value show.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// Sets the chooser to the item holding `id`, or to "Not assigned".
void choose(QComboBox* chooser, const std::optional<int64_t>& id) {
  // findData gives -1 for an id that is not among the items, and the clamp below turns that into
  // item 0, so an unknown id reads as "Not assigned" instead of leaving the chooser blank.
  const int index = id ? chooser->findData(QVariant::fromValue<qlonglong>(*id)) : -1;
  chooser->setCurrentIndex(std::max(index, 0));
}

// The inverse of `choose`: item 0 was added without data, so its QVariant is invalid and becomes
// no id.
std::optional<qint64> chosen(const QComboBox* chooser) {
  const QVariant data = chooser->currentData();
  if (!data.isValid()) return std::nullopt;
  return data.toLongLong();
}

// "Not assigned" has to stay first and without data, since `choose` falls back to index 0 and
// `chosen` recognises it by the missing data. Ids are stored as qlonglong, the same type `choose`
// searches for.
QComboBox* make_chooser(const Choices& choices, QWidget* parent) {
  auto* chooser = new QComboBox(parent);
  chooser->addItem(card_text("Not assigned"));
  for (const auto& [id, name] : choices) chooser->addItem(name, QVariant::fromValue<qlonglong>(id));
  return chooser;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool known_zone(const std::optional<std::string>& timezone) {
  return has_text(timezone) && QTimeZone(QByteArray::fromStdString(*timezone)).isValid();
}

// Seconds from local noon to the clock time of the stamp; the date is dropped. Times before noon
// are moved a day on, so a night runs unbroken across midnight. With a NIGHT_SECONDS of 86400,
// 22:00 is 79200 and gives 36000, while 02:00 is 7200, becomes 93600 and gives 50400. Noon itself
// gives 0.
std::optional<int> night_position(const std::optional<std::string>& stamp, const std::optional<std::string>& timezone) {
  const std::optional<QDateTime> local = capture_times::local_datetime(stamp, timezone.value_or(std::string()));
  if (!local || !local->isValid()) return std::nullopt;
  const QTime clock = local->time();
  int seconds = 3600 * clock.hour() + 60 * clock.minute() + clock.second();
  if (seconds < NIGHT_SECONDS / 2) seconds += NIGHT_SECONDS;
  return seconds - NIGHT_SECONDS / 2;
}

// Rows start at y 42 and are 30 apart. Two blocks give 118: the second row's text box ends at 72 +
// 16 = 88, which leaves 30 below it.
int timeline_height(int blocks) { return 58 + 30 * blocks; }

// Never below 1, so a widget narrower than its two margins still gives the bar arithmetic a
// positive width.
double plot_width(int widget_width) { return std::max(widget_width - TIMELINE_LEFT - TIMELINE_RIGHT, 1); }

// The start comes from the clock, the end from the time elapsed since then. With a 86400 second
// axis, a block from 22:00 to 01:00 starts at 36000, ran 10800 and ends at 46800. One from 10:00
// to 13:00 starts at 79200 and would end at 90000, so it is cut at 86400.
std::optional<Span> block_span(const NightSummary& record) {
  const std::optional<int> start = night_position(record.first_captured_at, record.timezone);
  const std::optional<QDateTime> first = capture_times::local_datetime(record.first_captured_at, zone_of(record));
  const std::optional<QDateTime> last = capture_times::local_datetime(end_stamp(record), zone_of(record));
  // `start` already stands for a valid first time, so only the last one needs its own validity
  // check. A block lacking either time has no span.
  if (!start || !first || !last || !last->isValid()) return std::nullopt;
  // The clock alone would put an end after the next noon before the start, and fold days into
  // one; the time the block really ran does neither.
  const int64_t ran = std::max<int64_t>(first->secsTo(*last), 0);
  const int from = std::clamp(*start, 0, NIGHT_SECONDS);
  return Span{from, static_cast<int>(std::min<int64_t>(from + ran, NIGHT_SECONDS))};
}

// Scales a span to pixels. At width 480 and a 86400 second axis, the span 36000 to 46800 lies 200
// from the left end and is 60 long.
QRectF bar_rect(const Span& span, double width, int y) {
  const double axis_end = TIMELINE_LEFT + width;
  // A very short block is widened to TIMELINE_MIN_BAR so that it stays visible, but never beyond
  // the plot itself.
  const double length =
      std::min(std::max(width * (span.end - span.start) / NIGHT_SECONDS, double(TIMELINE_MIN_BAR)), width);
  // A bar widened near the end of the axis would stick out past it, so it is moved left until its
  // right edge meets the axis end.
  const double left = std::min(TIMELINE_LEFT + width * span.start / NIGHT_SECONDS, axis_end - length);
  return QRectF(left, y, length, 12);
}

// The box for the clock times to the right of a bar, or none when too little of the plot is left
// there. It is 20 high and starts 4 above the 12 high bar, which centres the text on it.
std::optional<QRectF> times_box(const QRectF& bar, double width) {
  const double room = TIMELINE_LEFT + width - bar.right();
  if (room < TIMELINE_MIN_TIMES_ROOM) return std::nullopt;
  return QRectF(bar.right() + 6, bar.top() - 4, room - 6, 20);
}

// QColor also accepts colour names and other notations; the pattern lets through only "#" and six
// hex digits. Anything else counts as having no colour.
std::optional<QColor> setup_colour(const SessionDossier& dossier) {
  static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (!dossier.setup_color) return std::nullopt;
  const QString text = q(*dossier.setup_color);
  if (!hex.match(text).hasMatch()) return std::nullopt;
  return QColor(text);
}

// The order decides: an auxiliary block is muted even with nothing assigned, and a missing
// dossier, target, setup or site outranks the setup's colour. SETUP is returned only when
// `setup_colour` has a value, which paintEvent relies on when it dereferences both the dossier and
// the colour.
BarTone bar_tone(const NightSummary& record, const SessionDossier* dossier) {
  if (record.is_auxiliary()) return BarTone::MUTED;
  if (!dossier || !has_text(dossier->project_name) || !dossier->setup_id || !dossier->site_id) return BarTone::DANGER;
  return setup_colour(*dossier) ? BarTone::SETUP : BarTone::ACCENT;
}

QString target_text(const NightSummary& record) {
  if (record.is_auxiliary()) return card_text("Auxiliary exposures");
  if (has_text(record.project_name)) return q(*record.project_name);
  return card_text("Unassigned");
}

QString metadata_text(const NightSummary& record) {
  QString filters = record.filters.empty() ? card_text("No filter data") : q(record.filters);
  // The note is added even to "No filter data", so a statement by hand that names no filter can
  // still be told from a silent header.
  if (record.filter_source() == night_summaries::SOURCE_MANUAL) {
    filters = fill(card_text("{filters} (set by hand)"), {{"filters", filters}});
  }
  QStringList parts;
  if (has_text(record.instrument)) parts << q(*record.instrument);
  parts << filters;
  return parts.join(QStringLiteral(" · "));
}

QString clock_span(const NightSummary& record) {
  const std::string zone = zone_of(record);
  return q(capture_times::clock_text(record.first_captured_at, zone)) + QStringLiteral("–") +
         q(capture_times::clock_text(end_stamp(record), zone));
}

QString time_text(const NightSummary& record) {
  // A zone the database does not hold is shown in UTC, so it is labelled UTC too.
  const char* text = known_zone(record.timezone) ? "{span} local time" : "{span} UTC";
  return fill(card_text(text), {{"span", clock_span(record)}});
}

// Gives full dates because a block may cross midnight or run for days. Without both times only the
// target is shown, and an end before the start counts as a duration of zero, as it does for the
// bar.
QString span_tooltip(const NightSummary& record) {
  const std::string zone = zone_of(record);
  const std::optional<QDateTime> first = capture_times::local_datetime(record.first_captured_at, zone);
  const std::optional<QDateTime> last = capture_times::local_datetime(end_stamp(record), zone);
  if (!first || !last || !first->isValid() || !last->isValid()) return target_text(record);
  const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
  const char* text = known_zone(record.timezone) ? "{start} – {end} local time" : "{start} – {end} UTC";
  const QString range = fill(timeline_text(text), {{"start", first->toString(format)}, {"end", last->toString(format)}});
  const auto ran = static_cast<double>(std::max<int64_t>(first->secsTo(*last), 0));
  return target_text(record) + QLatin1Char('\n') + range + QLatin1Char('\n') + q(quantities::format_duration(ran));
}

// Must agree with `status_text`: a block that is not auxiliary is complete exactly when that
// function finds nothing missing. The card uses this for its styling and the other for its
// wording.
bool is_complete(const NightSummary& record, const SessionDossier& dossier) {
  return record.is_auxiliary() || (has_text(dossier.project_name) && dossier.setup_id && dossier.site_id);
}

QString status_text(const NightSummary& record, const SessionDossier& dossier) {
  if (record.is_auxiliary()) return card_text("Auxiliary");
  QStringList missing;
  if (!has_text(dossier.project_name)) missing << card_text("target");
  if (!dossier.setup_id) missing << card_text("setup");
  if (!dossier.site_id) missing << card_text("site");
  if (missing.isEmpty()) return card_text("Ready");
  return fill(card_text("Missing: {items}"), {{"items", missing.join(QStringLiteral(", "))}});
}

QString assignments_value(const SessionDossier& dossier) {
  const QString setup = has_text(dossier.setup_name) ? q(*dossier.setup_name) : card_text("No setup");
  const QString site = has_text(dossier.site_name) ? q(*dossier.site_name) : card_text("No site");
  return setup + QLatin1Char('\n') + site;
}

// A filter set by hand is shown beside what the header said, so a disagreement between them stays
// visible; an absent or empty header filter reads "none".
QString capture_value(const SessionDossier& dossier) {
  QStringList names;
  for (const auto& filter : dossier.filters) names << q(filter.name);
  QString filters = names.isEmpty() ? card_text("No filter data") : names.join(QStringLiteral(", "));
  if (dossier.filter_source() == night_summaries::SOURCE_MANUAL) {
    const QString header = has_text(dossier.header_filter) ? q(*dossier.header_filter) : card_text("none");
    filters = fill(card_text("{filters} (set by hand; header: {header})"), {{"filters", filters}, {"header", header}});
  }
  return fill(card_text("{lights} · {integration}\n{filters}"),
              {{"lights", q(plurals::lights(dossier.lights))},
               {"integration", q(quantities::format_duration(dossier.integration_seconds))},
               {"filters", filters}});
}

QString quality_value(const SessionDossier& dossier) {
  // The share is by exposure time, not by number of lights: 2700 usable seconds of 3600 give 75. A
  // block without integration time shows 0 instead of dividing by zero.
  const double usable =
      dossier.integration_seconds > 0 ? 100.0 * dossier.usable_seconds / dossier.integration_seconds : 0.0;
  return fill(card_text("{usable}% usable · {reviewed} reviewed\n{excluded} excluded"),
              {{"usable", q(format_fixed(usable, 0))},
               {"reviewed", QString::number(dossier.reviewed_lights)},
               {"excluded", QString::number(dossier.excluded_lights)}});
}

// ---------------------------------------------------------------------------------------------

NightCaptureTimeline::NightCaptureTimeline(QWidget* parent) : QWidget(parent) {
  setProperty("component", "night-capture-timeline");
  // A plain QWidget subclass does not draw a style sheet background unless this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  setMinimumWidth(420);
  setFixedHeight(timeline_height(0));
}

void NightCaptureTimeline::set_records(const std::vector<NightSummary>& records,
                                       const std::map<int64_t, SessionDossier>& dossiers) {
  records_ = records;
  dossiers_ = dossiers;
  setFixedHeight(timeline_height(static_cast<int>(records_.size())));
  // Needed besides the new height: another night with the same number of blocks leaves the height
  // as it was, and nothing else here would ask for a repaint.
  update();
}

QString NightCaptureTimeline::tooltip_at(const QPoint& pos) const {
  const double plot = plot_width(width());
  for (size_t i = 0; i < records_.size(); ++i) {
    const std::optional<Span> span = block_span(records_[i]);
    if (!span) continue;
    // A margin around the bar, so a narrow one is easy to point at.
    const QRectF bar = bar_rect(*span, plot, 42 + 30 * static_cast<int>(i));
    // The margins of neighbouring rows do not meet: the first bar answers from y 34 to 62 and the
    // second from 64. Rows at another distance than 30 would need these margins checked again.
    if (bar.adjusted(-4, -8, 4, 8).contains(pos)) return span_tooltip(records_[i]);
  }
  return {};
}

bool NightCaptureTimeline::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = tooltip_at(help->pos());
  if (text.isEmpty()) {
    // Hides a tip left over from a bar the pointer has moved away from. Ignoring the event lets Qt
    // offer it to the parent widget.
    QToolTip::hideText();
    event->ignore();
  } else {
    // QToolTip treats text that looks like markup as rich text, and the tip contains a project
    // name from the catalogue, hence the conversion.
    QToolTip::showText(help->globalPos(), kit::plain_tooltip(text), this);
  }
  return true;
}

void NightCaptureTimeline::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double plot = plot_width(width());
  const int left = TIMELINE_LEFT;

  painter.setPen(QPen(theme::BORDER, 1));
  painter.drawLine(left, TIMELINE_AXIS_Y, static_cast<int>(left + plot), TIMELINE_AXIS_Y);
  painter.setPen(QPen(theme::TEXT_MUTED, 1));
  // Nine ticks, three hours apart, from noon to noon: h = 0 reads 12:00, h = 12 reads 00:00 and h
  // = 15 gives 27 % 24, so 03:00.
  for (int h = 0; h <= 24; h += 3) {
    const int x = static_cast<int>(left + plot * h / 24.0);
    painter.drawLine(x, 23, x, 29);
    const QString label = QStringLiteral("%1:00").arg((12 + h) % 24, 2, 10, QLatin1Char('0'));
    // The last label's box would reach past the right margin: kept inside the widget.
    QRect box(x - 24, 1, 48, 18);
    if (box.right() > width() - 1) box.moveRight(width() - 1);
    painter.drawText(box, Qt::AlignCenter, label);
  }

  for (size_t i = 0; i < records_.size(); ++i) {
    const NightSummary& record = records_[i];
    // The same row position as in `tooltip_at`; changing one alone would make tips appear beside
    // their bars. `timeline_height` depends on it too.
    const int y = 42 + 30 * static_cast<int>(i);
    // Set again for each row, because drawing the previous bar left the painter without a pen and
    // the label would not be drawn.
    painter.setPen(theme::TEXT_MUTED);
    painter.drawText(QRect(0, y - 4, left - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                     fill(timeline_text("Block {number}"), {{"number", QString::number(i + 1)}}));
    const std::optional<Span> span = block_span(record);
    // The row keeps its place and number even without times, so later blocks stay level with their
    // labels.
    if (!span) {
      painter.drawText(QRectF(left, y - 4, plot, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       timeline_text("No capture times"));
      continue;
    }
    const QRectF bar = bar_rect(*span, plot, y);
    const auto found = dossiers_.find(record.session_id);
    // A block without a dossier is still drawn; `bar_tone` gives it the danger colour.
    const SessionDossier* dossier = found == dossiers_.end() ? nullptr : &found->second;
    QColor colour = theme::ACCENT;
    switch (bar_tone(record, dossier)) {
      case BarTone::MUTED:
        colour = theme::TEXT_MUTED;
        break;
      case BarTone::DANGER:
        colour = theme::DANGER;
        break;
      case BarTone::SETUP:
        colour = *setup_colour(*dossier);
        break;
      case BarTone::ACCENT:
        break;
    }
    // Without this the bar would get an outline in the label's colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(bar, 4, 4);
    painter.setBrush(Qt::NoBrush);
    if (const std::optional<QRectF> box = times_box(bar, plot)) {
      painter.setPen(theme::TEXT_MUTED);
      painter.drawText(*box, Qt::AlignLeft | Qt::AlignVCenter, clock_span(record));
    }
  }
}

// ---------------------------------------------------------------------------------------------

SessionBlock::SessionBlock(int number, const NightSummary& record, const SessionDossier& dossier,
                           const Choices& setup_choices, const Choices& site_choices, QWidget* parent, bool talix)
    : QFrame(parent), record_(record), dossier_(dossier), talix_(talix) {
  setProperty("component", "session-block");
  setProperty("selected", false);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);

  // Labels otherwise guess the format from the text; with PlainText a name containing tags appears
  // as written.
  const auto plain = [this](const QString& text = {}) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    return label;
  };

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  auto* names = new QVBoxLayout;
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(2);
  eyebrow_ = plain(fill(card_text("CAPTURE BLOCK {number}"), {{"number", QString::number(number)}}));
  eyebrow_->setProperty("role", "eyebrow");
  eyebrow_->setProperty("tone", "accent");
  target_ = plain();
  target_->setProperty("component", "session-block-target");
  target_->setWordWrap(true);
  metadata_ = plain();
  metadata_->setProperty("tone", "muted");
  metadata_->setWordWrap(true);
  names->addWidget(eyebrow_);
  names->addWidget(target_);
  names->addWidget(metadata_);
  header->addLayout(names, 1);
  auto* state = new QVBoxLayout;
  state->setContentsMargins(0, 0, 0, 0);
  state->setSpacing(2);
  time_ = plain();
  time_->setProperty("component", "session-block-time");
  time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status_ = plain();
  status_->setProperty("component", "session-status");
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  state->addWidget(time_, 0, Qt::AlignRight);
  state->addWidget(status_, 0, Qt::AlignRight);
  state->addStretch(1);
  header->addLayout(state);
  column->addLayout(header);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(8);
  actions->addStretch(1);
  assign_ = new QPushButton(card_text("Assign target…"), this);
  assign_->setProperty("component", "primary-action");
  purpose_ = new QPushButton(this);
  actions->addWidget(assign_);
  actions->addWidget(purpose_);
  column->addLayout(actions);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  setups_ = make_chooser(setup_choices, this);
  sites_ = make_chooser(site_choices, this);
  setups_->setAccessibleName(card_text("Setup"));
  sites_->setAccessibleName(card_text("Site"));
  auto* setup_caption = plain(card_text("Setup"));
  auto* site_caption = plain(card_text("Site"));
  setup_caption->setBuddy(setups_);
  site_caption->setBuddy(sites_);
  grid->addWidget(setup_caption, 0, 0);
  grid->addWidget(site_caption, 0, 1);
  grid->addWidget(setups_, 1, 0);
  grid->addWidget(sites_, 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);

  auto* panels = new QHBoxLayout;
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(8);
  add_panel(panels, QStringLiteral("assignments"), card_text("Assignments"));
  add_panel(panels, QStringLiteral("capture"), card_text("Capture"));
  // Without this panel `panel_value` returns null for "quality", which is why `show_models` tests
  // each lookup before setting a text.
  if (talix_) add_panel(panels, QStringLiteral("quality"), card_text("Quality"));
  column->addLayout(panels);

  // Filled before the choosers are connected, so building a card emits nothing.
  show_models();
  // The id is read from `record_` when the signal fires, not when it is connected, so it follows
  // whatever record `refresh` last stored.
  connect(assign_, &QPushButton::clicked, this, [this] { emit target_requested(record_.session_id); });
  connect(purpose_, &QPushButton::clicked, this, [this] { emit purpose_requested(record_.session_id); });
  connect(setups_, &QComboBox::currentIndexChanged, this,
          [this] { emit setup_changed(record_.session_id, chosen(setups_)); });
  connect(sites_, &QComboBox::currentIndexChanged, this,
          [this] { emit site_changed(record_.session_id, chosen(sites_)); });
}

// Builds one titled panel and files its value label under `key`. The object names are shared by
// all panels, so the key is the only way to tell the labels apart. Equal stretch gives the panels
// of a row equal shares of the width.
void SessionBlock::add_panel(QHBoxLayout* row, const QString& key, const QString& title) {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("sessionDossierPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(4);
  auto* heading = new QLabel(title, panel);
  heading->setTextFormat(Qt::PlainText);
  heading->setProperty("tone", "muted");
  auto* value = new QLabel(panel);
  value->setObjectName(QStringLiteral("sessionDossierValue"));
  value->setTextFormat(Qt::PlainText);
  value->setWordWrap(true);
  column->addWidget(heading);
  column->addWidget(value);
  column->addStretch(1);
  row->addWidget(panel, 1);
  panels_[key] = value;
}

QLabel* SessionBlock::panel_value(const QString& key) const {
  const auto found = panels_.find(key);
  return found == panels_.end() ? nullptr : found->second;
}

// Takes over new values for the same card. The block number and the lists in the choosers stay as
// they were built, so an id those lists lack shows as "Not assigned".
void SessionBlock::refresh(const NightSummary& record, const SessionDossier& dossier) {
  record_ = record;
  dossier_ = dossier;
  show_models();
}

// Brings every changeable part of the card in line with `record_` and `dossier_`. It needs the
// labels, choosers and panels to exist, so the constructor calls it only after building them.
void SessionBlock::show_models() {
  target_->setText(target_text(record_));
  metadata_->setText(metadata_text(record_));
  time_->setText(time_text(record_));
  status_->setText(status_text(record_, dossier_));
  const bool done = is_complete(record_, dossier_);
  // The property is unset on the first call and so differs from either value, which means a new
  // card always gets its styling. Later calls restyle only when the state flips.
  if (property("complete") != QVariant(done)) {
    status_->setProperty("complete", done);
    setProperty("complete", done);
    repolish(status_);
    repolish(this);
  }
  assign_->setVisible(!has_text(record_.project_name) && !record_.is_auxiliary());
  purpose_->setText(record_.is_auxiliary() ? card_text("Treat as project exposures") : card_text("Treat as auxiliary"));
  // Either kind of light is enough, since the button switches in both directions; a block with no
  // light of either kind has nothing to treat differently.
  purpose_->setVisible(record_.lights + record_.auxiliary_lights >= 1);
  if (QLabel* value = panel_value(QStringLiteral("assignments"))) value->setText(assignments_value(dossier_));
  if (QLabel* value = panel_value(QStringLiteral("capture"))) value->setText(capture_value(dossier_));
  if (QLabel* value = panel_value(QStringLiteral("quality"))) value->setText(quality_value(dossier_));
  // Both blockers hold until the function returns. Without them, setting a chooser to a stored
  // value would emit setup_changed or site_changed as if the user had picked it.
  const QSignalBlocker hold_setups(setups_);
  const QSignalBlocker hold_sites(sites_);
  choose(setups_, dossier_.setup_id);
  choose(sites_, dossier_.site_id);
}

// Changes only the look of this card; clearing the mark on another card is up to the caller.
void SessionBlock::set_selected(bool selected) {
  setProperty("selected", selected);
  repolish(this);
}

// Buttons and choosers handle their own presses, while a press on a plain label is passed on to
// the card and activates it too.
void SessionBlock::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit activated(record_.session_id);
  QFrame::mousePressEvent(event);
}

}  // namespace corvane::ui::nights
