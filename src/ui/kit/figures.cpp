/*
 * Paints a ring and a bar for how many files have copies, and a bar for how full a storage is.
 * Callers pass finished numbers, which feed both the painting and the texts for tool tip and
 * accessibility. The ring can be updated: set_counts stores the numbers and asks for a repaint,
 * and paintEvent draws what segments and figure derive from them. The bars take theirs once, in
 * the constructor. Independent copies count as part of the copied files, and those as part of the
 * total, so the shares come out right only in that order of size.
 */
#include "ui/kit/figures.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "ui/theme/palette.hpp"
#include "util/text.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

namespace {

QString translated(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

QString files_text(int64_t count) { return QString::fromStdString(plurals::files(count)); }

// The radius of 4 is half the bars' height of 8, which rounds their ends fully. The painter's pen
// is used as it stands, so callers switch it off first to avoid an outline.
void fill_rounded(QPainter& painter, const QRectF& rect, const QColor& colour) {
  painter.setBrush(colour);
  painter.drawRoundedRect(rect, 4, 4);
}

}  // namespace

CoverageRing::CoverageRing(QWidget* parent) : QWidget(parent) {
  setMinimumSize(190, 190);
  setAccessibleName(translated("CoverageRing", "Backup coverage"));
}

void CoverageRing::set_counts(int64_t total, int64_t copied, int64_t independent, bool checked) {
  total_ = total;
  copied_ = copied;
  independent_ = independent;
  checked_ = checked;
  // Without a check the passed counts stay out of the text, just as segments and figure ignore
  // them.
  const QString description =
      checked ? translated("CoverageRing", "{copied} of {total} with copy evidence; {independent} on another volume.")
                    .replace(QStringLiteral("{copied}"), QString::number(copied))
                    .replace(QStringLiteral("{total}"), files_text(total))
                    .replace(QStringLiteral("{independent}"), QString::number(independent))
              : translated("CoverageRing", "Copy coverage has not been checked.");
  setAccessibleDescription(description);
  setToolTip(description);
  update();
}

std::vector<CoverageRing::Segment> CoverageRing::segments() const {
  std::vector<Segment> out;
  if (total_ <= 0 || !checked_) return out;
  // The subtractions turn nested counts into separate parts that add up to the total: 200 files,
  // 150 copied and 50 independent give 50, 100 and 50, or sweeps of 90°, 180° and 90°.
  const std::pair<int64_t, const QColor*> parts[] = {
      {independent_, &theme::GOOD}, {copied_ - independent_, &theme::ACCENT}, {total_ - copied_, &theme::WARNING}};
  // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so 90 is the
  // top and a negative span runs clockwise. A first sweep of 90° becomes start 1424 and span
  // -1408.
  double offset = 90;
  for (const auto& [count, colour] : parts) {
    const double sweep = 360.0 * static_cast<double>(count) / static_cast<double>(total_);
    // An empty part gets no arc at all. A sweep below 2° is held at span 0 below, since a negative
    // remainder would turn the arc the other way.
    if (sweep == 0) continue;
    // Each segment stops 1° short at either end so that the round caps leave a gap.
    out.push_back({*colour, static_cast<int>((offset - 1) * 16), -static_cast<int>(std::max(0.0, sweep - 2) * 16)});
    // Moves on by the full sweep, not the shortened one, so the gaps do not add up along the ring.
    offset -= sweep;
  }
  return out;
}

QString CoverageRing::figure() const {
  if (total_ <= 0 || !checked_) return QStringLiteral("—");
  return QString::number(quantities::whole_percent(copied_, total_)) + QLatin1Char('%');
}

void CoverageRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves 16 pixels on each side; the 12 pixel pen reaches 6 beyond the ring's line, so 10 stay
  // free. At the minimum size of 190 the diameter is 158.
  const int diameter = std::min(width(), height()) - 32;
  const QRectF ring((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme::BORDER, 12));
  // The full track comes first, and is all that shows when segments returns nothing.
  painter.drawEllipse(ring);
  for (const Segment& segment : segments()) {
    painter.setPen(QPen(segment.colour, 12, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, segment.start, segment.span);
  }
  const QPointF centre = ring.center();
  QFont font = this->font();
  font.setPixelSize(theme::FONT_DISPLAY);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(theme::TEXT);
  // This box ends 12 below the centre, where the caption's box begins, so the two lines cannot
  // overlap.
  painter.drawText(QRectF(ring.left(), centre.y() - 28, ring.width(), 40), Qt::AlignCenter, figure());
  font.setPixelSize(theme::FONT_LABEL);
  font.setBold(false);
  painter.setFont(font);
  painter.setPen(theme::TEXT_MUTED);
  painter.drawText(QRectF(ring.left(), centre.y() + 12, ring.width(), 28), Qt::AlignCenter,
                   checked_ ? translated("CoverageRing", "with a copy") : translated("CoverageRing", "not checked"));
}

// ---------------------------------------------------------------------------------------------

UsageBar::UsageBar(int64_t total_bytes, int64_t free_bytes, QWidget* parent) : QWidget(parent) {
  // A total of 0 counts as unused instead of dividing by zero. With 1000 bytes and 250 free the
  // share is 0.75.
  share_ = total_bytes != 0 ? static_cast<double>(total_bytes - free_bytes) / static_cast<double>(total_bytes) : 0.0;
  setFixedHeight(8);
  const double percent = round_half_even(share_ * 100.0);
  const QString name = translated("UsageBar", "Destination storage: {percent}% used")
                           .replace(QStringLiteral("{percent}"), QString::number(static_cast<int64_t>(percent)));
  setAccessibleName(name);
  setToolTip(name);
}

// Compares the exact share, not the rounded percentage: 0.896 reads as 90% in the tool tip but
// keeps the accent colour, while 0.9 itself turns to the warning colour.
const QColor& UsageBar::fill_colour() const { return share_ >= 0.9 ? theme::WARNING : theme::ACCENT; }

void UsageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  fill_rounded(painter, rect(), theme::BORDER);
  // The cap keeps the fill inside the track should the share exceed 1.
  if (share_ != 0) fill_rounded(painter, QRectF(0, 0, std::min(1.0, share_) * width(), 8), fill_colour());
}

// ---------------------------------------------------------------------------------------------

CoverageBar::CoverageBar(int64_t copied, int64_t independent, int64_t total, QWidget* parent, bool checked)
    : QWidget(parent), copied_(copied), independent_(independent), total_(total), checked_(checked) {
  setFixedHeight(8);
  const QString name = checked ? translated("CoverageBar", "{copied} of {total} with copy evidence")
                                     .replace(QStringLiteral("{copied}"), QString::number(copied))
                                     .replace(QStringLiteral("{total}"), files_text(total))
                               : translated("CoverageBar", "Copy coverage has not been checked.");
  setAccessibleName(name);
  setToolTip(name);
}

void CoverageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  fill_rounded(painter, rect(), theme::BORDER);
  // Leaves the bare track, and keeps the divisions below from meeting a total of 0.
  if (total_ <= 0 || !checked_) return;
  const double total = static_cast<double>(total_);
  // Both fills start at the left edge, so the larger must be drawn first. At 200 pixels, with 60
  // of 100 copied and 25 independent, this one covers 0 to 120 and the next paints over 0 to 50;
  // in reverse order the independent share would vanish.
  fill_rounded(painter, QRectF(0, 0, static_cast<double>(copied_) / total * width(), 8), theme::ACCENT);
  fill_rounded(painter, QRectF(0, 0, static_cast<double>(independent_) / total * width(), 8), theme::GOOD);
}

}  // namespace corvane::ui::kit
