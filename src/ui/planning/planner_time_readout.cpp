// The planner page's "Value at selected time" card: the slider, the clock of its moment and the
// figures of that moment, four of them in standard mode and all eight in expert mode.

#include "ui/planning/planner_time_readout.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/kit/details_pane.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_night_readout.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

namespace planner {

// Maps a slider position, counted in minutes from the night window's start, to the nearest
// calculated sample and shows that sample's figures. `build_time_readout` creates the slider and
// the value labels and registers the labels by key in `time_values_`; `update_time_readout` fills
// them from the current night, track and sky and moves the chart's cursor along. `set_expert_mode`
// shows or hides the second row of figures. Both of these need the card and `chart_` to exist
// already.
int midnight_minute(const night::NightResult& night) {
  // Milliseconds to minutes: a midnight 27,000,000 ms after the window's start gives 450.
  const double minutes = static_cast<double>(night.astro_midnight_ms - night.window_start_ms) / 60'000.0;
  // Clamped to the slider's range, so a midnight before the window's start gives 0 and one beyond
  // its end gives the last position.
  return static_cast<int>(std::clamp(round_half_even(minutes), 0.0, static_cast<double>(SLIDER_MINUTES)));
}

}  // namespace planner

QWidget* PlannerPage::build_time_readout() {
  auto* card = new kit::Card(QStringLiteral("true"), nullptr, 14, 10);
  auto* top = new QHBoxLayout;
  top->addWidget(styled(tx("Value at selected time"), QStringLiteral("lead")));
  // The clock takes the spare width, so it wraps only when the card is really narrow.
  cursor_time_ = wrapping(DASH, {});
  cursor_time_->setProperty("component", "planner-cursor-time");
  cursor_time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(cursor_time_, 1);
  details_ = new kit::DetailsToggle(QString::fromLatin1(EXPERT_MODE_KEY));
  details_->setObjectName(QStringLiteral("plannerDetailsToggle"));
  details_->setToolTip(tx("Show the Sun, the Moon, the separation and the airmass as well"));
  top->addWidget(details_, 0, Qt::AlignVCenter);
  connect(details_, &QToolButton::toggled, this, &PlannerPage::set_expert_mode);
  // The card is given widgets, so the row's layout gets a holder; its margins are zero to keep the
  // row flush with the card's other content.
  auto* top_holder = new QWidget;
  top->setContentsMargins(0, 0, 0, 0);
  top_holder->setLayout(top);
  card->add(top_holder);

  time_slider_ = new QSlider(Qt::Horizontal);
  // One position is one minute. The arrow keys move by two and the page keys by thirty, while
  // dragging can reach the minutes between.
  time_slider_->setRange(0, SLIDER_MINUTES);
  time_slider_->setSingleStep(2);
  time_slider_->setPageStep(30);
  // The slider carries no text of its own, so assistive tools are given the card's title.
  time_slider_->setAccessibleName(tx("Value at selected time"));
  card->add(time_slider_);
  connect(time_slider_, &QSlider::valueChanged, this, &PlannerPage::update_time_readout);

  auto* grid_holder = new QWidget;
  auto* grid = new QGridLayout(grid_holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(theme::SPACE_SM);
  grid->setVerticalSpacing(theme::SPACE_SM);
  // The order matters: the first four are the standard figures, the rest belong to expert mode.
  // The keys must match those `update_time_readout` looks up with `at`, which throws for one not
  // registered here.
  const std::vector<std::pair<QString, QString>> metrics = {
      {QStringLiteral("target"), tx("Target altitude")},
      {QStringLiteral("moon_light"), tx("Moon illumination")},
      {QStringLiteral("sky"), tx("Sky background")},
      {QStringLiteral("quality"), tx("Filter quality")},
      {QStringLiteral("sun"), tx("Sun altitude")},
      {QStringLiteral("moon"), tx("Moon altitude")},
      {QStringLiteral("separation"), tx("Moon–target separation")},
      {QStringLiteral("airmass"), tx("Airmass")},
  };
  for (size_t i = 0; i < metrics.size(); ++i) {
    auto* cell = new QFrame;
    cell->setProperty("component", "planner-time-metric");
    auto* cell_layout = new QVBoxLayout(cell);
    cell_layout->setContentsMargins(theme::SPACE_MD, theme::SPACE_SM, theme::SPACE_MD, theme::SPACE_SM);
    cell_layout->setSpacing(theme::SPACE_HAIR);
    cell_layout->addWidget(styled(metrics[i].second.toUpper(), QStringLiteral("eyebrow")));
    QLabel* value = wrapping(DASH, QStringLiteral("strong"));
    cell_layout->addWidget(value);
    time_values_[metrics[i].first] = value;
    // Four to a row: the sixth entry, `moon` with i = 5, lands in row 1, column 1. The expert
    // cells thus fill the second row, and hiding them leaves no gaps in the first. They are merely
    // collected here; `set_expert_mode` sets their visibility.
    grid->addWidget(cell, static_cast<int>(i / 4), static_cast<int>(i % 4));
    if (i >= 4) expert_time_cells_.push_back(cell);
  }
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
  card->add(grid_holder);
  return card;
}

void PlannerPage::set_expert_mode(bool expert) {
  expert_ = expert;
  // A click on the toggle arrives with its state already matching. When the mode is set from
  // elsewhere, the toggle is brought in line with its signals blocked, as `toggled` would call
  // this method again.
  if (details_ && details_->isChecked() != expert) {
    const QSignalBlocker quiet(details_);
    details_->setChecked(expert);
  }
  for (QWidget* cell : expert_time_cells_) cell->setVisible(expert);
  chart_->setProperty("plannerMode", expert ? QStringLiteral("expert") : QStringLiteral("standard"));
  update_time_readout();
}

void PlannerPage::update_time_readout() {
  // The lists must not be empty, because the index below is limited to size - 1, which would wrap
  // round for a size of zero. Without a complete night, the figures turn to dashes and the chart
  // loses its cursor.
  if (!current_night_ || !current_track_ || !current_sky_ || current_sky_->samples.empty() ||
      current_night_->times.empty() || current_track_->altitude.empty()) {
    cursor_time_->setText(DASH);
    for (auto& [key, value] : time_values_) value->setText(DASH);
    chart_->set_cursor(std::nullopt);
    return;
  }
  const night::NightResult& night = *current_night_;
  // Position 90 is 5,400,000 ms after the window's start.
  const int64_t moment = night.window_start_ms + int64_t{time_slider_->value()} * 60'000;
  // The first time not before the moment; the search relies on `times` being in ascending order.
  const auto after = std::lower_bound(night.times.begin(), night.times.end(), moment);
  size_t index = static_cast<size_t>(after - night.times.begin());
  // Steps back when the earlier neighbour is as near or nearer. With times at 0, 5 and 10 minutes,
  // minute 7 finds index 2, and 2 <= 3 takes it back to 1. Past the last time the first test steps
  // back at once, so `after` is not read there.
  if (index == night.times.size() || (index > 0 && moment - night.times[index - 1] <= *after - moment)) --index;
  // The samples and the altitudes may be shorter than `times`; the index must fit both, as they
  // are read unchecked below. The Sun's and Moon's lists are checked where they are used.
  index = std::min({index, current_sky_->samples.size() - 1, current_track_->altitude.size() - 1});
  const night::SkySample& sample = current_sky_->samples[index];
  const double altitude = current_track_->altitude[index];
  const auto degrees = [](double value, int decimals) { return qtext(format_fixed(value, decimals)) + "°"; };

  // The clock shows the sample's time, not the slider's exact moment, so it agrees with the
  // figures beside it.
  cursor_time_->setText(window::fill(tx("{time} ({basis})"),
                                     {{QStringLiteral("time"), planner::local_time(sample.t, current_timezone_)},
                                      {QStringLiteral("basis"), time_basis(current_timezone_)}}));
  time_values_.at(QStringLiteral("target"))->setText(degrees(altitude, 1));
  time_values_.at(QStringLiteral("sun"))
      ->setText(index < night.sun_altitude.size() ? degrees(night.sun_altitude[index], 1) : DASH);
  time_values_.at(QStringLiteral("moon"))
      ->setText(index < night.moon_altitude.size() ? degrees(night.moon_altitude[index], 1) : DASH);
  // One value for the whole night, already in percent; it does not change with the slider.
  time_values_.at(QStringLiteral("moon_light"))->setText(whole(night.moon_illumination) + "%");
  time_values_.at(QStringLiteral("separation"))
      ->setText(sample.moon_separation_deg ? degrees(*sample.moon_separation_deg, 0) : DASH);
  time_values_.at(QStringLiteral("sky"))
      ->setText(qtext(format_fixed(sample.magnitude, 2)) + QStringLiteral(" mag/arcsec²"));
  const double airmass = night::airmass(altitude);
  // An infinite airmass has no useful figure and shows as a dash.
  time_values_.at(QStringLiteral("airmass"))->setText(std::isinf(airmass) ? DASH : qtext(format_fixed(airmass, 2)));
  QStringList quality;
  // One entry per current row, its fraction turned into percent: 0.8 reads as 80%. Without rows
  // the figure is a dash.
  for (const planner::Row& row : current_rows_)
    quality << qtext(row.label) + QLatin1Char(' ') +
                   whole(night::relative_band_quality(sample, row.band, current_sky_->sqm_zenith) * 100.0) + "%";
  time_values_.at(QStringLiteral("quality"))->setText(quality.isEmpty() ? DASH : quality.join(QStringLiteral(" · ")));
  // The cursor stands on the sample's time too, so it can jump from sample to sample while the
  // slider moves by minutes.
  chart_->set_cursor(sample.t);
}

}  // namespace corvane::ui::planning
