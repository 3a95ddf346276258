#pragma once
// The capture blocks of one observing night: a painted noon-to-noon timeline with one bar per
// block, each on its own site's clock, and the card of one block with its texts, fact panels,
// purpose and target buttons and its setup and site choosers. Neither reads nor writes the
// catalogue: the owner hands them read models, listens to the card's requests, writes the
// change itself and hands the card the re-read models through `refresh`. Positions, bars and
// texts are pure functions. GUI thread only. Texts in contexts "NightCaptureTimeline" and
// "SessionBlock"; target, setup, site, filter and camera names are shown as plain text.

#include <QColor>
#include <QFrame>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "domain/projects/night_summaries.hpp"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace corvane::ui::nights {

using night_summaries::NightSummary;
using night_summaries::SessionDossier;

// (id, name) pairs offered by a chooser, in the order given.
using Choices = std::vector<std::pair<int64_t, QString>>;

inline constexpr int NIGHT_SECONDS = 86400;
inline constexpr int TIMELINE_LEFT = 62;
inline constexpr int TIMELINE_RIGHT = 16;
inline constexpr int TIMELINE_AXIS_Y = 26;
inline constexpr int TIMELINE_MIN_BAR = 8;
inline constexpr int TIMELINE_MIN_TIMES_ROOM = 72;

// Seconds after local noon of a stored time in `timezone` (UTC without a valid zone): noon 0,
// midnight 43,200, one second before the next noon 86,399. Only the clock counts, never the
// date. Absent for a missing or unreadable time.
std::optional<int> night_position(const std::optional<std::string>& stamp, const std::optional<std::string>& timezone);
// Whether `timezone` names a zone the time-zone database holds.
bool known_zone(const std::optional<std::string>& timezone);

// The timeline's height for `blocks` rows.
int timeline_height(int blocks);
// The plot width of a timeline `widget_width` wide.
double plot_width(int widget_width);

// Where a block lies on the plot: its start on the block's own clock, and its end that many
// seconds later as the block really ran (the end of the last exposure, else the last capture),
// so a block that crosses the next noon or runs for days reaches the axis end instead of
// collapsing at its start; absent without both.
struct Span {
  int start = 0;
  int end = 0;
  bool operator==(const Span&) const = default;
};
std::optional<Span> block_span(const NightSummary& record);
// The bar of `span` at row top `y` on a plot of width `width`: clamped into the night, always
// at least TIMELINE_MIN_BAR wide (moved left from the axis end where it would pass it).
QRectF bar_rect(const Span& span, double width, int y);
// Where a bar's times are written: from 6 px right of it to the axis end; absent when less than
// TIMELINE_MIN_TIMES_ROOM px remain after the bar.
std::optional<QRectF> times_box(const QRectF& bar, double width);

// Which colour a block's bar takes.
enum class BarTone { MUTED, DANGER, SETUP, ACCENT };
BarTone bar_tone(const NightSummary& record, const SessionDossier* dossier);
// "#rrggbb" setup colours only; anything else counts as none.
std::optional<QColor> setup_colour(const SessionDossier& dossier);

// Card texts.
QString target_text(const NightSummary& record);
QString metadata_text(const NightSummary& record);
// "HH:MM–HH:MM local time", or "… UTC" when the block's zone is absent or unknown.
QString time_text(const NightSummary& record);
// A bar's tooltip: the block's target, then its whole time range with dates ("2025-01-10 21:30 –
// 2025-01-12 04:10 local time"), then how long it ran.
QString span_tooltip(const NightSummary& record);
QString clock_span(const NightSummary& record);
QString status_text(const NightSummary& record, const SessionDossier& dossier);
bool is_complete(const NightSummary& record, const SessionDossier& dossier);
QString assignments_value(const SessionDossier& dossier);
QString capture_value(const SessionDossier& dossier);
QString quality_value(const SessionDossier& dossier);

// One bar per capture block on a noon-to-noon axis.
class NightCaptureTimeline : public QWidget {
  Q_OBJECT
 public:
  explicit NightCaptureTimeline(QWidget* parent = nullptr);
  // Blocks in the order the page shows them, and their dossiers by session id.
  void set_records(const std::vector<NightSummary>& records, const std::map<int64_t, SessionDossier>& dossiers);
  const std::vector<NightSummary>& records() const { return records_; }
  // The tooltip at `pos`: the span of the bar under it, none elsewhere.
  QString tooltip_at(const QPoint& pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::vector<NightSummary> records_;
  std::map<int64_t, SessionDossier> dossiers_;
};

// The card of one capture block.
class SessionBlock : public QFrame {
  Q_OBJECT
 public:
  // `number` is the block's 1-based place in its night; `talix` builds the quality panel.
  SessionBlock(int number, const NightSummary& record, const SessionDossier& dossier, const Choices& setup_choices,
               const Choices& site_choices, QWidget* parent = nullptr, bool talix = true);

  // Shows re-read models in place; never emits a chooser's change.
  void refresh(const NightSummary& record, const SessionDossier& dossier);
  void set_selected(bool selected);

  const NightSummary& record() const { return record_; }
  const SessionDossier& dossier() const { return dossier_; }
  int64_t session_id() const { return record_.session_id; }
  bool complete() const { return property("complete").toBool(); }

  QLabel* eyebrow() const { return eyebrow_; }
  QLabel* target_label() const { return target_; }
  QLabel* metadata_label() const { return metadata_; }
  QLabel* time_label() const { return time_; }
  QLabel* status_label() const { return status_; }
  QPushButton* target_button() const { return assign_; }
  QPushButton* purpose_button() const { return purpose_; }
  QComboBox* setup_chooser() const { return setups_; }
  QComboBox* site_chooser() const { return sites_; }
  // The value label of a fact panel ("assignments", "capture", "quality"), or none.
  QLabel* panel_value(const QString& key) const;

 signals:
  void activated(qint64 session_id);
  void target_requested(qint64 session_id);
  void purpose_requested(qint64 session_id);
  void setup_changed(qint64 session_id, std::optional<qint64> setup_id);
  void site_changed(qint64 session_id, std::optional<qint64> site_id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void show_models();
  void add_panel(QHBoxLayout* row, const QString& key, const QString& title);

  NightSummary record_;
  SessionDossier dossier_;
  bool talix_;
  QLabel* eyebrow_;
  QLabel* target_;
  QLabel* metadata_;
  QLabel* time_;
  QLabel* status_;
  QPushButton* assign_;
  QPushButton* purpose_;
  QComboBox* setups_;
  QComboBox* sites_;
  std::map<QString, QLabel*> panels_;
};

}  // namespace corvane::ui::nights
