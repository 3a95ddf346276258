/*
 * Works out how long, and how well on average, each requested band can be used on one night.
 * `evaluate` models the night once, and `band_window` derives the segments, minutes and quality of
 * a band from that shared sky. The broadband reference is the first of `rows`; `selected` follows
 * the order of the request and shares its windows with `rows`.
 */
#include "domain/planning/night_detail.hpp"

#include "util/error.hpp"

namespace corvane::night_detail {

using night::EvalFilter;
using night::Interval;

NightDetailRequest::NightDetailRequest(NightDetailFields fields)
    : PlaceMembers(planning_model::place_of(fields)),
      night_date_(fields.night_date),
      bands_(std::move(fields.bands)),
      settings_(fields.settings) {
  // Tests the member, because `fields.bands` has already been moved from.
  if (bands_.empty()) throw ValueError("a night read-out needs at least one described band");
  if (!night_date_.isValid()) throw ValueError("night_date must be a date");
}

// Equal lengths keep the earlier band: 90, 120, 120 minutes gives the second. Null when nothing is
// selected or no window has any minutes.
WindowRef NightDetail::best() const {
  WindowRef out;
  for (const WindowRef& window : selected)
    if (!out || window->minutes > out->minutes) out = window;
  return out && out->minutes > 0.0 ? out : nullptr;
}

namespace {

WindowRef band_window(const EvalFilter& band, const planning_model::ModelledNight& modelled,
                      const NightDetailRequest& request, const planning_model::NightModel& model, bool reference) {
  auto window = std::make_shared<BandWindow>();
  window->band = band;
  window->is_reference = reference;
  window->segments = model.window(modelled.sky, band, request.settings());
  window->minutes = night::duration_minutes(window->segments);
  // Samples and segments are both in time order: one walk over each, edges included.
  double sum = 0.0;
  // For segments 1-3 and 5-6 and samples at 0 to 6, the samples 1, 2, 3, 5 and 6 count.
  size_t inside = 0;
  auto segment = window->segments.begin();
  for (const night::SkySample& sample : modelled.sky.samples) {
    while (segment != window->segments.end() && segment->end < sample.t) ++segment;
    if (segment == window->segments.end()) break;
    if (segment->start <= sample.t) {
      sum += night::relative_band_quality(sample, band, request.sqm());
      ++inside;
    }
  }
  // A segment lying between two samples has minutes but no sample, and then the quality is 0.
  window->average_quality = inside > 0 ? sum / static_cast<double>(inside) : 0.0;
  return window;
}

}  // namespace

NightDetail evaluate(const NightDetailRequest& request, const planning_model::NightModel& model) {
  planning_model::ModelledNight modelled = planning_model::model_night(model, request.place(), request.night_date());
  const EvalFilter reference_band = night::broadband_filter();
  NightDetail detail;
  detail.reference = band_window(reference_band, modelled, request, model, true);
  detail.rows.push_back(detail.reference);
  for (const EvalFilter& band : request.bands()) {
    // A requested band equal to the reference reuses its window, so it appears only once in
    // `rows`.
    const bool is_reference =
        band.broadband && band.key == reference_band.key && band.bandwidth_nm == reference_band.bandwidth_nm;
    if (is_reference) {
      detail.selected.push_back(detail.reference);
      continue;
    }
    WindowRef window = band_window(band, modelled, request, model, false);
    detail.rows.push_back(window);
    detail.selected.push_back(std::move(window));
  }
  // Moved only now, since `band_window` reads the sky for every band.
  detail.night = std::move(modelled.night);
  detail.target = std::move(modelled.target);
  detail.sky = std::move(modelled.sky);
  return detail;
}

}  // namespace corvane::night_detail
