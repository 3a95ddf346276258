#pragma once
// The review of one past observing night (one capture block): what the night model said each
// filter line could have used, beside the subframes actually recorded and the per-line verdicts
// stored for them. The embedding page computes the `NightRetrospect` and hands it over; the
// panel reads nothing, changes nothing and never moves files. Its only outputs are the two
// request signals. The texts are pure functions below. GUI thread only; texts in context
// "NightReviewPanel"; names, stored reasons and skip reasons are shown as plain text.

#include <QFrame>
#include <QStringList>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/assessment/hindsight.hpp"
#include "ui/planning/night_chart.hpp"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace corvane::ui::kit {
class MetricStrip;
}

namespace corvane::ui::planning {

// Panel states beyond the retrospect's analysis states.
inline constexpr const char* STATE_RUNNING = "running";
inline constexpr const char* STATE_UNAVAILABLE = "unavailable";
// Modelled, with lights, but no filter of the night has a described pass band to judge by.
inline constexpr const char* STATE_UNDESCRIBED = "undescribed";
inline constexpr const char* STATE_INCLUDED = "included";
inline constexpr const char* STATE_EXCLUDED = "excluded";

// What the status frame shows for a state.
struct ReviewStatus {
  QString state;   // "unavailable", "undescribed", "pending", "partial", "complete", "empty" or "running"
  QString title;
  QString detail;
  QString action;  // the assess button's wording; empty where the buttons are hidden
  bool buttons = true;
  bool operator==(const ReviewStatus&) const = default;
};
// The filters of the subframes still waiting for a verdict when none of those filters has a
// described line in the night (in first-seen order), else empty: assessing could judge none of them.
QStringList undescribed_filters(const retrospect::NightRetrospect& night);
ReviewStatus review_status(const retrospect::NightRetrospect& night);
ReviewStatus running_status();
// The `tone` of the status dot and of a subframe verdict.
QString status_tone(const QString& state);
QString verdict_tone(const QString& state);

// "{target} · {night}", or the target alone without a night date.
QString review_title(const retrospect::NightRetrospect& night);
// The line under the title for a night on show.
QString review_detail(const retrospect::NightRetrospect& night);
// The four figures (names as written, the strip upper-cases them).
std::vector<std::pair<QString, QString>> review_metrics(const retrospect::NightRetrospect& night);
std::vector<std::pair<QString, QString>> empty_metrics();
// The word for a sky source or a stored verdict source.
QString source_word(const std::optional<std::string>& source);
// "21:40–23:05  ·  01:10–03:00" in `zone`, or "No suitable window".
QString window_span_text(const std::vector<night::Interval>& window, const QTimeZone& zone);

// The texts of one window card.
struct WindowCardText {
  QString line;
  QString mode;
  QString band;
  QString time;
  QString comparison;
  std::optional<int> progress;  // absent: the bar is hidden
  QString progress_tooltip;
  QString verdict;
  bool operator==(const WindowCardText&) const = default;
};
WindowCardText window_card_text(const retrospect::LineRetrospect& line, const QTimeZone& zone);

// The measured sky of the night beside the model, one line per filter line whose lights carry a
// measured sky, then `reasons` (why the sky of the night's other measured lights could not be
// calibrated); empty when there is neither.
QString measured_sky_text(const retrospect::NightRetrospect& night, const QStringList& reasons = {});
// The provenance paragraph of a modelled night.
QString provenance_text(const retrospect::NightRetrospect& night);
// One chart lane per line, in the retrospect's order, with the subframes of the line's filter.
std::vector<ChartBand> review_bands(const retrospect::NightRetrospect& night);

// The subframe detail of a subframe picked in the lane of `line`.
struct FrameDetailText {
  QString title;
  QString capture;
  QString quality;  // with the measured sky's excess over the model when the frame has one
  QString verdict;
  QString reason;  // "Reason: …"
  QString state;   // "pending", "included" or "excluded"
  bool operator==(const FrameDetailText&) const = default;
};
FrameDetailText frame_detail_text(const retrospect::NightRetrospect& night, const retrospect::FrameRetrospect& frame,
                                  const QString& line);

class NightReviewPanel : public QWidget {
  Q_OBJECT
 public:
  explicit NightReviewPanel(QWidget* parent = nullptr);

  // Nothing on show: "Select an observing night" with `reason` (or the default invitation).
  void clear(const QString& reason = {});
  // Shows one night; the chart draws the altitude limit `min_altitude`.
  void set_result(const retrospect::NightRetrospect& night, double min_altitude);
  // Why the sky of this night's measured lights could not be calibrated (translated, one a
  // reason), shown under the measured sky; `set_result` and `clear` forget them.
  void set_sky_reasons(const QStringList& reasons);
  // Ignored while nothing is on show. True: the running wording, both buttons disabled; false:
  // the status of the night on show again.
  void set_assessing(bool running);
  // Shows the detail of a subframe picked in the lane of `line` (the chart's frame_activated).
  void show_frame(const retrospect::FrameRetrospect& frame, const QString& line);

  const std::optional<retrospect::NightRetrospect>& result() const { return result_; }
  // For the embedding page: the chart, and the configuration button it may hide.
  NightChart* chart() const { return chart_; }
  QPushButton* configuration_button() const { return configure_; }
  QPushButton* assessment_button() const { return assess_; }
  // For tests and the gallery.
  QLabel* title_label() const { return title_; }
  QLabel* detail_label() const { return detail_; }
  QFrame* status_frame() const { return status_; }
  QLabel* status_dot() const { return dot_; }
  QLabel* status_title() const { return status_title_; }
  QLabel* status_detail() const { return status_detail_; }
  kit::MetricStrip* metrics() const { return metrics_; }
  const std::vector<QFrame*>& window_cards() const { return cards_; }
  QLabel* windows_note() const { return note_; }
  QLabel* measured_sky() const { return sky_; }
  QFrame* frame_detail() const { return frame_detail_; }
  QLabel* frame_title() const { return frame_title_; }
  QLabel* frame_capture() const { return frame_capture_; }
  QLabel* frame_quality() const { return frame_quality_; }
  QLabel* frame_verdict() const { return frame_verdict_; }
  QLabel* frame_reason() const { return frame_reason_; }
  QLabel* provenance() const { return provenance_; }

 signals:
  void assessment_requested(qint64 session_id);
  void configuration_requested(qint64 session_id);
  // The action of a night whose filters are not described: the page where filters are described.
  void filters_requested();

 private:
  void apply_status(const ReviewStatus& status);
  void clear_cards();
  void add_card(const retrospect::LineRetrospect& line, const QTimeZone& zone);

  std::optional<retrospect::NightRetrospect> result_;
  QString state_;  // the state the status frame shows
  QLabel* title_;
  QLabel* detail_;
  QFrame* status_;
  QLabel* dot_;
  QLabel* status_title_;
  QLabel* status_detail_;
  QPushButton* configure_;
  QPushButton* assess_;
  kit::MetricStrip* metrics_;
  QScrollArea* scroll_;
  QHBoxLayout* row_;
  std::vector<QFrame*> cards_;
  QLabel* note_ = nullptr;
  QLabel* sky_;
  NightChart* chart_;
  QFrame* frame_detail_;
  QLabel* frame_title_;
  QLabel* frame_capture_;
  QLabel* frame_quality_;
  QLabel* frame_verdict_;
  QLabel* frame_reason_;
  QToolButton* frame_close_;
  QLabel* provenance_;
};

}  // namespace corvane::ui::planning
