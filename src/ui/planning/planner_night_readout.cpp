// The selected night's read-out on the planner page: its texts and rules, and the page's members
// that compute the night and draw its window cards, chart and caption.

#include "ui/planning/planner_night_readout.hpp"

#include <QCoreApplication>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "domain/projects/capture_goals.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_context.hpp"
#include "ui/planning/planner_page.hpp"
#include "ui/planning/planner_time_readout.hpp"
#include "ui/planning/planner_widgets.hpp"
#include "ui/planning/scientific_provenance.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::planning {

// ---- Texts and rules ------------------------------------------------------------------------

namespace planner {

// Both ends of a segment go through `local_time` with the same zone. Only clock times are written,
// so a segment across midnight reads like "23:40–01:10" with no date. An empty list gives an empty
// string; `Row::span` tests for that case itself.
QString segments_text(const std::vector<night::Interval>& segments, const std::optional<std::string>& timezone) {
  QStringList parts;
  for (const night::Interval& segment : segments)
    parts << local_time(segment.start, timezone) + QStringLiteral("\u2013") + local_time(segment.end, timezone);
  return parts.join(QStringLiteral(", "));
}

QString Row::span() const { return segments.empty() ? QStringLiteral("-") : segments_text(segments, timezone); }

// Without an instant the zone is not looked at. Otherwise `display_zone` settles which zone
// applies before `clock_text` formats the moment.
QString local_time(std::optional<int64_t> instant_ms, const std::optional<std::string>& timezone) {
  if (!instant_ms) return DASH;
  return clock_text(*instant_ms, display_zone(timezone));
}

// Picks one focus row for the goal and builds the sentences from it. A missing focus row or one
// without minutes returns a single sentence early; otherwise the result is the offer sentence
// followed by the model caveat.
QStringList recommendation(const project_schedule::OpenGoal& goal, const std::vector<Row>& rows,
                           const QString& filter_text) {
  // The goal's label is normalized once, so the comparisons below do not depend on how it was
  // typed. The other side of each comparison has to be normalized or casefolded as well, or equal
  // names would miss each other.
  const std::string wanted = capture_goals::normalize_label(goal.label());
  const Row* focus = nullptr;
  if (goal.kind() == project_schedule::KIND_FILTER) {
    // A filter goal counts only when the chosen filter carries the goal's label. The row with the
    // fewest minutes then sets the limit, since every line of the filter has to be usable. The
    // strict comparison keeps the earlier row on a tie: with 120, 45 and 45 minutes the second row
    // wins.
    if (capture_goals::normalize_label(filter_text.toStdString()) == wanted)
      for (const Row& row : rows)
        if (!focus || row.minutes < focus->minutes) focus = &row;
  } else {
    // For other goals the first row in the given order wins, either by its exact key or by a label
    // that begins with the goal's label.
    for (const Row& row : rows)
      if (casefold(row.key) == wanted || casefold(row.label).starts_with(wanted)) {
        focus = &row;
        break;
      }
  }
  const QString goal_label = qtext(goal.label());
  // Reached when the filter label differs, when no row fits a line goal, or when `rows` is empty.
  if (!focus)
    return {window::fill(
        tx("The selected filter does not represent the open {goal} goal. Choose a matching described filter."),
        {{QStringLiteral("goal"), goal_label}})};
  const QString line = qtext(focus->label);
  // This return also protects the division by `focus->minutes` further down, which needs a value
  // above zero.
  if (focus->minutes <= 0.0)
    return {window::fill(tx("The {line} window does not open for this project on the selected night."),
                         {{QStringLiteral("line"), line}})};
  QStringList sentences;
  const QString minutes = whole(focus->minutes);
  if (goal.remaining_seconds() > 0.0) {
    // Seconds are divided by seconds and rounded up, because a started night counts as a whole
    // one. With 10800 s remaining and 50 minutes a night, 10800 / 3000 = 3.6 gives 4 nights. The
    // unrounded minutes are used here, not the rounded text shown in the sentence.
    const int nights = static_cast<int>(std::ceil(goal.remaining_seconds() / (focus->minutes * 60.0)));
    // The macro only marks the literals for extraction; the lookup happens in `translate` below,
    // under the same context. That call also puts the night count in for %n and picks the plural
    // form, so it must run on the untouched template before `window::fill` replaces the named
    // fields.
    const char* text = goal.kind() == project_schedule::KIND_FILTER
                           ? QT_TRANSLATE_NOOP("PlannerPage",
                                               "The limiting line for {filter} is {line}: {minutes} model minutes. "
                                               "The remaining {remaining} needs at least %n comparable nights.")
                           : QT_TRANSLATE_NOOP("PlannerPage",
                                               "{line} offers {minutes} model minutes. The remaining {remaining} "
                                               "needs at least %n comparable nights.");
    sentences << window::fill(QCoreApplication::translate(PLANNER_CONTEXT, text, nullptr, nights),
                              {{QStringLiteral("filter"), goal_label},
                               {QStringLiteral("line"), line},
                               {QStringLiteral("minutes"), minutes},
                               {QStringLiteral("remaining"), duration(goal.remaining_seconds())}});
  } else {
    // Without remaining seconds there is no exposure time to divide, so no number of nights is
    // given.
    sentences << window::fill(tx("{line} offers {minutes} model minutes; the remaining goal is frame count only."),
                              {{QStringLiteral("line"), line}, {QStringLiteral("minutes"), minutes}});
  }
  sentences << tx("Model minimum only: weather, setup time and frames rejected later are not included.");
  return sentences;
}

QStringList night_caption(const night_detail::NightDetail& detail, const NightContext& context) {
  QStringList sentences;
  sentences << window::fill(tx("{name}: peaks at {altitude}° at {transit} ({basis})."),
                            {{QStringLiteral("name"), qtext(context.target_name)},
                             {QStringLiteral("altitude"), whole(detail.target.transit_altitude)},
                             {QStringLiteral("transit"), local_time(detail.target.transit_ms, context.timezone)},
                             {QStringLiteral("basis"), time_basis(context.timezone)}});
  sentences << window::fill(tx("Moon {illum}% illuminated."),
                            {{QStringLiteral("illum"), whole(detail.night.moon_illumination)}});
  sentences << window::fill(tx("{minutes} min of astronomical night."),
                            {{QStringLiteral("minutes"), whole(detail.night.night_minutes)}});
  sentences << model_notice(context.timezone);
  // `best()` may hold nothing, so it is tested before use and the caption then says that no line
  // opens.
  if (const night_detail::WindowRef best = detail.best())
    sentences << window::fill(tx("Best line: {label}, {minutes} min."),
                              {{QStringLiteral("label"), qtext(best->band.label)},
                               {QStringLiteral("minutes"), whole(best->minutes)}});
  else
    sentences << tx("No line opens at all on this night.");
  return sentences;
}

}  // namespace planner

// ---- Drawing the night ----------------------------------------------------------------------

QList<QFrame*> PlannerPage::window_cards() const {
  // The layout itself is the list of cards, so the result follows the last `rebuild_window_cards`
  // without a second record. Items that hold no QFrame are skipped.
  QList<QFrame*> cards;
  for (int i = 0; i < window_card_layout_->count(); ++i)
    if (auto* card = qobject_cast<QFrame*>(window_card_layout_->itemAt(i)->widget())) cards << card;
  return cards;
}

// Reads the target, site and filter from their controls and evaluates the night for the chosen
// date. Incomplete input and an `Error` from the evaluation both end in `show_no_night`, so the
// previous night's figures do not stay on the page beside the new reason.
void PlannerPage::recompute() {
  const std::optional<planner::TargetChoice> target = entry_data<planner::TargetChoice>(matches_);
  const std::optional<planner::SiteChoice> site = entry_data<planner::SiteChoice>(site_);
  const std::optional<planner::FilterChoice> filter = entry_data<planner::FilterChoice>(filter_);
  if (!target || !site || !filter || filter->bands.empty()) {
    show_no_night(tx("Pick a target, a site with a known sky brightness and a described filter."));
    return;
  }
  const night::WindowSettings settings = *window_settings(*site);
  // The altitude limit is copied from the same settings that go into the request, so the chart is
  // given the limit the windows were computed with.
  const planner::NightContext context{
      .target_name = target->name, .timezone = site->timezone, .min_altitude_deg = settings.min_altitude_deg};
  std::optional<night_detail::NightDetail> detail;
  try {
    detail = evaluate_(night_detail::NightDetailRequest({.latitude = site->latitude,
                                                         .longitude = site->longitude,
                                                         .sqm = site->sqm,
                                                         .ra_deg = target->ra_deg,
                                                         .dec_deg = target->dec_deg,
                                                         .night_date = date_->date(),
                                                         .bands = filter->bands,
                                                         .timezone = site->timezone,
                                                         .settings = settings}));
  } catch (const Error& error) {
    show_no_night(qtext(error.message()));
    return;
  }
  draw_night(*detail, context);
}

void PlannerPage::draw_night(const night_detail::NightDetail& detail, const planner::NightContext& context) {
  // Without a reference window the comparison value is 0, so each row's gain equals its full
  // minutes.
  const double rgb_minutes = detail.reference ? detail.reference->minutes : 0.0;
  std::vector<planner::Row> rows;
  std::vector<ChartBand> bands;
  // `rows` and `bands` are filled in the order of `detail.rows`. The recommendation step below
  // relies on this, as it uses a position in `detail.rows` as an index into `rows`; skipping or
  // sorting entries here would pair windows with the wrong rows.
  for (const night_detail::WindowRef& window : detail.rows) {
    rows.push_back({.key = window->band.key,
                    .label = window->band.label,
                    .bandwidth_nm = window->band.bandwidth_nm,
                    .band = window->band,
                    .segments = window->segments,
                    .minutes = window->minutes,
                    .timezone = context.timezone,
                    .rgb_minutes = rgb_minutes,
                    .average_quality = window->average_quality,
                    .is_reference = window->is_reference});
    // The chart names the reference band "RGB reference", while the row built above keeps the
    // band's own label as its card's heading.
    ChartBand band{.key = qtext(window->band.key),
                   .label = window->is_reference ? tx("RGB reference") : qtext(window->band.label),
                   .segments = window->segments,
                   .minutes = window->minutes};
    bands.push_back(std::move(band));
  }

  // The members take the new night before `update_time_readout` is called, because that call is
  // handed nothing and could otherwise work from the previous night.
  current_night_ = detail.night;
  current_track_ = detail.target;
  current_sky_ = detail.sky;
  current_rows_ = rows;
  current_timezone_ = context.timezone;

  rebuild_window_cards(rows);
  chart_->show_night(detail.night, detail.target, detail.sky, std::move(bands), context.min_altitude_deg,
                     context.timezone);
  {
    // Setting the slider would emit its change signals and run whatever is connected to them. They
    // are held back for this block only, and the read-out is refreshed once, explicitly,
    // afterwards.
    const QSignalBlocker quiet(time_slider_);
    time_slider_->setValue(planner::midnight_minute(detail.night));
  }
  update_time_readout();

  QStringList caption = planner::night_caption(detail, context);
  if (project_plan_) {
    std::vector<planner::Row> chosen;
    for (const night_detail::WindowRef& window : detail.selected) {
      // Finds the selected window's position in `detail.rows` and takes the row at the same index:
      // a match at position 2 gives `rows[2]`. Windows without a match are left out, and `chosen`
      // keeps the order of `detail.selected`.
      const auto at = std::find(detail.rows.begin(), detail.rows.end(), window);
      if (at != detail.rows.end()) chosen.push_back(rows[static_cast<size_t>(at - detail.rows.begin())]);
    }
    caption << planner::recommendation(project_plan_->focus_goal(), chosen, filter_->currentText());
  }
  status_->setText(caption.join(QLatin1Char(' ')));
}

// Clears the chart, the stored night and the cards first, so that `update_time_readout` runs
// against the emptied state. The reason then replaces the caption in the status label.
void PlannerPage::show_no_night(const QString& reason) {
  chart_->show_night(std::nullopt, std::nullopt, std::nullopt, {});
  current_night_.reset();
  current_track_.reset();
  current_sky_.reset();
  current_rows_.clear();
  rebuild_window_cards({});
  update_time_readout();
  status_->setText(reason);
}

void PlannerPage::rebuild_window_cards(const std::vector<planner::Row>& rows) {
  // `takeAt` hands the layout item to the caller, who must delete it, and returns null once the
  // layout is empty, which ends the loop. The item does not own its widget, so the card needs its
  // own deletion.
  while (QLayoutItem* item = window_card_layout_->takeAt(0)) {
    if (QWidget* card = item->widget()) {
      // `deleteLater` waits for the event loop, so the old card is hidden at once; otherwise it
      // could still show among the new ones until then.
      card->hide();
      card->deleteLater();
    }
    delete item;
  }
  window_empty_->setVisible(rows.empty());
  // One column per row of data, held to 1 to 4. Six rows give 4 columns, and the card at index 5
  // lands in grid row 5 / 4 = 1, column 5 % 4 = 1.
  const int columns = std::min(4, std::max(1, static_cast<int>(rows.size())));
  // All four columns are set each time, because a stretch left from a wider night would keep an
  // empty column open. Two rows give stretches 1, 1, 0, 0.
  for (int c = 0; c < 4; ++c) window_card_layout_->setColumnStretch(c, c < columns ? 1 : 0);
  for (size_t i = 0; i < rows.size(); ++i)
    window_card_layout_->addWidget(window_card(rows[i]), static_cast<int>(i) / columns,
                                   static_cast<int>(i) % columns);
}

// The card is created without a parent; adding it to the layout in `rebuild_window_cards` gives it
// one.
QFrame* PlannerPage::window_card(const planner::Row& row) {
  auto* card = new kit::Card(QStringLiteral("true"), nullptr, theme::SPACE_MD, theme::SPACE_SM);
  card->setProperty("component", "planner-window-card");
  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(0, 0, 0, 0);
  heading->addWidget(styled(qtext(row.label), QStringLiteral("strong")), 1);
  heading->addWidget(styled(qtext(format_g(row.bandwidth_nm)) + QStringLiteral(" nm"), QStringLiteral("caption")));
  // The heading is a layout, while the card is filled with widgets, so a plain widget carries it.
  auto* heading_holder = new QWidget;
  heading_holder->setLayout(heading);
  card->add(heading_holder);
  QLabel* span = wrapping(row.span(), {});
  span->setProperty("component", "planner-window-span");
  card->add(span);
  card->add(styled(window::fill(tx("{duration} usable"), {{QStringLiteral("duration"), duration(row.minutes * 60.0)}}),
                   QStringLiteral("strong")));
  QString comparison;
  if (row.is_reference) {
    comparison = tx("RGB reference");
  } else {
    // The sign is chosen apart from the amount, which is formatted from its absolute value. For 80
    // minutes against 110 the sign is a minus and the amount 1800 s; equal minutes get a plus.
    const QString gain = row.minutes >= row.rgb_minutes ? QStringLiteral("+") : QStringLiteral("\u2212");
    comparison = window::fill(tx("{gain}{duration} compared with RGB"),
                              {{QStringLiteral("gain"), gain},
                               {QStringLiteral("duration"), duration(std::abs(row.gain_minutes()) * 60.0)}});
  }
  // Only a real gain is marked "good". A tie keeps its plus sign but stays muted, as does the
  // reference row.
  card->add(wrapping(comparison, {},
                     !row.is_reference && row.minutes > row.rgb_minutes ? QStringLiteral("good")
                                                                          : QStringLiteral("muted")));
  auto* quality = new QProgressBar;
  quality->setProperty("component", "planner-window-quality");
  quality->setRange(0, 100);
  // Halves go to the even number: 0.625 becomes 62.5 and then 62.
  const int percent = static_cast<int>(round_half_even(row.average_quality * 100.0));
  // QProgressBar ignores a value outside its range, so the percentage is clamped to 0 to 100
  // first.
  quality->setValue(std::clamp(percent, 0, 100));
  quality->setTextVisible(true);
  // The number is written into the format itself instead of a progress bar placeholder, so the
  // text must be set again if the value ever changes.
  quality->setFormat(window::fill(tx("Average quality {quality}%"), {{QStringLiteral("quality"), QString::number(percent)}}));
  card->add(quality);
  return card;
}

}  // namespace corvane::ui::planning
