/*
 * Turns the byte amounts of an operation's tasks into labelled rows of bars drawn against a common
 * scale. show_activity collects the amounts, finds the highest done or planned figure, has
 * volume_scale round it up to an axis end, and hands that one scale to the bars and the axis, so
 * bar lengths compare directly. Row widgets are rebuilt only when the sequence of keys changes,
 * and amounts_ and rows_ must match index for index while values are filled in. The setters store
 * values and request a repaint; the paint methods derive their geometry from the present size.
 */
#include "ui/backup/overview/balance.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "domain/text/quantities.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::backup {

namespace theme = corvane::ui::theme;

namespace {

QString translated(const char* text) { return QCoreApplication::translate("DataBalance", text); }

QString bytes_text(int64_t bytes) { return QString::fromStdString(quantities::format_bytes(bytes)); }

// Used by both the bars and the axis, so the axis points line up with the ends of the tracks.
constexpr double INSET = 4;
constexpr double TRACK_HEIGHT = 12;
constexpr double MARKER_WIDTH = 2;
// In a bar 28 pixels high the track starts at 8 and the marker at 4, running 20 pixels to 24, so
// it stays inside the widget.
constexpr double MARKER_REACH = 4;
constexpr int NARROW = 400;

// The steps that check data rather than move it.
bool checking(const std::string& key) {
  static constexpr std::array<std::string_view, 5> KEYS = {"verify", "existing", "recovery_verify", "test_verify",
                                                           "cleanup_verify"};
  return std::find(KEYS.begin(), KEYS.end(), key) != KEYS.end();
}

// A scale of zero gives an empty share instead of a division by zero, and an amount beyond the
// scale stops at the track's end.
double share(double amount, double scale) { return scale > 0 ? std::clamp(amount / scale, 0.0, 1.0) : 0.0; }

// One decimal without trailing zeros when the value has a fraction, else the whole number.
QString axis_number(double value) {
  if (value == std::floor(value)) return QString::number(static_cast<int64_t>(value));
  // A value just under a whole number can round to "10.0"; the trimming stops at the point, so it
  // becomes "10" and not "1".
  QString text = QString::fromStdString(format_fixed(value, 1));
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

// A peak of 3,500,000,000 bytes is about 3.26 GB; the power is 1 and the step 0.5, so the axis
// ends at 3.5 GB. A value of 37 has the power 10 and the step 5, and ends at 40.
VolumeScale volume_scale(int64_t peak) {
  // Ordered from the largest unit down, because the loop stops at the first factor the peak
  // reaches. Below 1024 the defaults, factor 1 and "B", remain.
  static const std::array<std::pair<int64_t, const char*>, 4> UNITS = {
      {{1099511627776LL, "TB"}, {1073741824LL, "GB"}, {1048576LL, "MB"}, {1024LL, "KB"}}};
  VolumeScale result;
  for (const auto& [factor, unit] : UNITS) {
    if (peak >= factor) {
      result.factor = factor;
      result.unit = QString::fromLatin1(unit);
      break;
    }
  }
  // The floor of 1 keeps the scale above zero even for a peak of 0, which gives an axis end of 1
  // B.
  const double value = std::max(1.0, static_cast<double>(peak) / static_cast<double>(result.factor));
  double power = 1;
  while (power * 10 <= value) power *= 10;
  const double step = power / 2;
  // Exact: the factors are powers of two and the steps (halves of powers of ten from 1 on) are
  // representable, so a peak on a whole multiple divides to a whole number.
  const double rounded = std::ceil(value / step) * step;
  result.scale = rounded * static_cast<double>(result.factor);
  return result;
}

// ---- AmountBar ----

AmountBar::AmountBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(28);
}

void AmountBar::set_amount(int64_t done, std::optional<int64_t> planned, double scale, const QString& tone) {
  done_ = done;
  planned_ = planned;
  scale_ = scale;
  tone_ = tone;
  update();
}

QRectF AmountBar::track() const {
  // A widget narrower than its two insets gets a track of zero width, not a negative one.
  return QRectF(INSET, (height() - TRACK_HEIGHT) / 2.0, std::max(0.0, width() - 2 * INSET), TRACK_HEIGHT);
}

QRectF AmountBar::fill() const {
  QRectF part = track();
  // The empty rectangle tells paintEvent to draw no fill at all.
  if (done_ <= 0) return QRectF();
  part.setWidth(part.width() * share(static_cast<double>(done_), scale_));
  return part;
}

std::optional<QRectF> AmountBar::marker() const {
  if (!planned_) return std::nullopt;
  const QRectF bounds = track();
  // The marker is centred on its point but never leaves the track.
  const double at = bounds.left() + bounds.width() * share(static_cast<double>(*planned_), scale_);
  // A plan equal to the scale would centre the marker on the right edge, so it is moved left until
  // its full width fits. The inner max keeps the upper bound from falling below the lower one,
  // which std::clamp requires, when the track has no width.
  const double left = std::clamp(at - MARKER_WIDTH / 2, bounds.left(), std::max(bounds.left(), bounds.right() - MARKER_WIDTH));
  return QRectF(left, bounds.top() - MARKER_REACH, MARKER_WIDTH, TRACK_HEIGHT + 2 * MARKER_REACH);
}

QColor AmountBar::fill_colour() const {
  if (tone_ == QLatin1String("good")) return theme::GOOD;
  if (tone_ == QLatin1String("warning")) return theme::WARNING;
  // Any other tone, "accent" included, ends here.
  return theme::ACCENT;
}

void AmountBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::SURFACE_ALT);
  painter.drawRoundedRect(track(), 3, 3);
  if (const QRectF part = fill(); !part.isEmpty()) {
    painter.setBrush(fill_colour());
    painter.drawRoundedRect(part, 3, 3);
  }
  // Painted last so the marker stays visible on top of the fill.
  if (const auto line = marker()) painter.fillRect(*line, theme::TEXT_MUTED);
}

// ---- VolumeAxis ----

VolumeAxis::VolumeAxis(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

// Two lines of text: the title starts INSET below the labels, which leaves another 4 pixels under
// it.
QSize VolumeAxis::sizeHint() const { return QSize(240, 2 * fontMetrics().height() + 8); }

void VolumeAxis::set_scale(const VolumeScale& scale) {
  scale_ = scale;
  setFixedHeight(sizeHint().height());  // the style sheet may have changed the font since

  setAccessibleName(translated("Shared data-volume axis in {unit}").replace(QStringLiteral("{unit}"), scale.unit));
  update();
}

QStringList VolumeAxis::labels() const {
  const int divisions = width() < NARROW ? 2 : 3;
  QStringList out;
  for (int index = 0; index <= divisions; ++index) {
    // Dividing by the factor turns bytes back into units: a 4 GB scale with 3 divisions gives 0,
    // 1.3, 2.7 and 4.
    out << axis_number(scale_.scale / static_cast<double>(scale_.factor) * index / divisions);
  }
  return out;
}

QString VolumeAxis::title() const { return translated("Data volume ({unit})").replace(QStringLiteral("{unit}"), scale_.unit); }

void VolumeAxis::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(theme::TEXT_MUTED);
  const QFontMetrics metrics = fontMetrics();
  const int line = metrics.height();
  const QStringList texts = labels();
  const double span = std::max(0.0, width() - 2 * INSET);
  const int divisions = static_cast<int>(texts.size()) - 1;
  for (int index = 0; index <= divisions; ++index) {
    const int text_width = metrics.horizontalAdvance(texts[index]);
    const double point = INSET + span * index / divisions;
    // Labels are centred on their points, but the first and last would stick out, so they are
    // pushed inside the insets.
    const double left = std::clamp(point - text_width / 2.0, INSET, std::max(INSET, width() - INSET - text_width));
    painter.drawText(QRectF(left, 0, text_width + 1, line), Qt::AlignLeft | Qt::AlignVCenter, texts[index]);
  }
  const QString heading = title();
  const int heading_width = metrics.horizontalAdvance(heading);
  // Right-aligned; a title too wide for the widget starts at the left inset instead.
  const double left = std::max(INSET, width() - INSET - heading_width);
  painter.drawText(QRectF(left, line + INSET, heading_width + 1, line), Qt::AlignLeft | Qt::AlignVCenter, heading);
}

// ---- DataBalance ----

DataBalance::DataBalance(QWidget* parent) : QWidget(parent) {
  setAccessibleName(translated("Data balance: completed and planned amounts"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  heading = kit::label(translated("Data volume per task"), QStringLiteral("lead"));
  column->addWidget(heading);
  rows_layout_ = new QVBoxLayout;
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(theme::SPACE_MD);
  column->addLayout(rows_layout_);
  axis = new VolumeAxis(this);
  column->addWidget(axis);
  legend = kit::label(QString(), QStringLiteral("caption"));
  column->addWidget(legend);
  // Stays hidden until show_activity finds an amount above zero.
  hide();
}

void DataBalance::show_activity(const backup_activity::Activity& activity, const Texts& titles) {
  std::vector<Amount> found;
  for (const backup_activity::Task& task : activity.tasks) {
    // Tasks counted in other units cannot share a byte scale.
    if (task.unit != backup_activity::BYTES || task.status == backup_activity::SKIPPED) continue;
    const auto title = titles.find(task.key);
    found.push_back({QString::fromStdString(task.key),
                     title != titles.end() ? title->second : QString::fromStdString(task.key), task.done,
                     activity.planned_of(task.key),
                     checking(task.key) ? QStringLiteral("good") : QStringLiteral("accent")});
  }
  // Reuse is not a task of its own, so its row is added at the end. A recorded zero still makes a
  // row; a missing value does not.
  if (activity.reused_bytes) {
    found.push_back({QStringLiteral("reuse"), translated("Verified existing objects reused"), *activity.reused_bytes,
                     activity.reuse_total, QStringLiteral("warning")});
  }
  // A planned amount is enough, so the balance appears before the first byte is done.
  const bool anything = std::any_of(found.begin(), found.end(), [](const Amount& amount) {
    return amount.done > 0 || (amount.planned && *amount.planned > 0);
  });
  if (!anything) {
    reset();
    return;
  }
  // The four-iterator form also compares the lengths. It must run before amounts_ is overwritten;
  // equal keys in equal order let the existing widgets be refilled in place.
  const bool same_rows = std::equal(found.begin(), found.end(), amounts_.begin(), amounts_.end(),
                                    [](const Amount& a, const Amount& b) { return a.key == b.key; });
  amounts_ = std::move(found);
  if (!same_rows) rebuild();

  int64_t peak = 0;
  // Done amounts count too: with 120 done of 100 planned, the peak is 120 and the bar is not cut
  // off at the plan.
  for (const Amount& amount : amounts_) peak = std::max({peak, amount.done, amount.planned.value_or(0)});
  const VolumeScale scale = volume_scale(peak);
  bool all_planned = true;
  for (size_t index = 0; index < amounts_.size(); ++index) {
    const Amount& amount = amounts_[index];
    const Row& row = rows_[index];
    const QString value =
        amount.planned ? bytes_text(amount.done) + QStringLiteral(" / ") + bytes_text(*amount.planned) : bytes_text(amount.done);
    row.title->setText(amount.title);
    row.value->setText(value);
    row.bar->set_amount(amount.done, amount.planned, scale.scale, amount.tone);
    QString description = amount.title + QStringLiteral(": ") + value;
    // One row without a plan is enough to switch the legend to its "where recorded" wording.
    if (!amount.planned) {
      description += QStringLiteral(" · ") + translated("Planned amount was not recorded");
      all_planned = false;
    }
    row.bar->setAccessibleName(description);
    row.bar->setToolTip(kit::plain_tooltip(description));
  }
  axis->set_scale(scale);
  legend->setText(all_planned ? translated("Fill: completed · Marker: planned · Reuse saves copy work")
                              : translated("Fill: completed · Marker: planned where recorded"));
  show();
}

void DataBalance::rebuild() {
  // Deleting the box also deletes its labels and bar, which are its children, and takes it out of
  // the layout. The pointers left in rows_ are invalid from here until it is cleared.
  for (const Row& row : rows_) delete row.box;
  rows_.clear();
  for (size_t index = 0; index < amounts_.size(); ++index) {
    Row row{};
    row.box = new QWidget(this);
    auto* column = new QVBoxLayout(row.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::SPACE_XS);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(theme::SPACE_SM);
    row.title = kit::label(QString(), QStringLiteral("body"));
    row.value = kit::label(QString(), QStringLiteral("lead"));
    row.value->setWordWrap(false);
    line->addWidget(row.title, 1);
    line->addWidget(row.value, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(line);
    row.bar = new AmountBar(row.box);
    column->addWidget(row.bar);
    rows_layout_->addWidget(row.box);
    rows_.push_back(row);
  }
}

void DataBalance::reset() {
  // Clearing the amounts along with the rows makes the next show_activity see different keys and
  // build the rows again.
  amounts_.clear();
  for (const Row& row : rows_) delete row.box;
  rows_.clear();
  hide();
}

std::vector<AmountBar*> DataBalance::bars() const {
  std::vector<AmountBar*> out;
  // The bars remain owned by their row boxes, so these pointers hold only until the next rebuild
  // or reset.
  for (const Row& row : rows_) out.push_back(row.bar);
  return out;
}

QStringList DataBalance::values() const {
  QStringList out;
  for (const Row& row : rows_) out << row.value->text();
  return out;
}

}  // namespace corvane::ui::backup
