#pragma once
// One night for one site, one target and one described filter, in the pieces the planner draws
// it from: the modelled Sun and Moon, the target's track, the sky towards it, and per band its
// worthwhile window and the sky's quality inside it. The broadband reference window always comes
// with it, so every line is judged against broadband under the same sky and altitude limit.
// The same night model as the ranking and the roadmap; pure, any thread (the planner calls it on
// the interface thread).

#include <QDate>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/planning/planning_model.hpp"
#include "domain/sky/night.hpp"

namespace corvane::night_detail {

struct NightDetailFields {
  double latitude = 0.0;
  double longitude = 0.0;
  double sqm = 0.0;  // the sky model's zenith brightness, and the optimum of the quality figure
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  QDate night_date;  // the date of the night's evening
  std::vector<night::EvalFilter> bands;
  std::optional<std::string> timezone;
  night::WindowSettings settings = night::DEFAULT_SETTINGS;
};

// An immutable, checked read-out request. ValueError "a night read-out needs at least one
// described band" for no band, "night_date must be a date" for an invalid date.
class NightDetailRequest : public planning_model::PlaceMembers {
 public:
  explicit NightDetailRequest(NightDetailFields fields);
  QDate night_date() const { return night_date_; }
  const std::vector<night::EvalFilter>& bands() const { return bands_; }
  const night::WindowSettings& settings() const { return settings_; }

 private:
  QDate night_date_;
  std::vector<night::EvalFilter> bands_;
  night::WindowSettings settings_;
};

// One band's worthwhile window on the night and the sky's quality inside it.
struct BandWindow {
  night::EvalFilter band;
  std::vector<night::Interval> segments;
  double minutes = 0.0;
  double average_quality = 0.0;  // mean relative band quality of the samples inside; 0 without any
  bool is_reference = false;     // the broadband reference window only
  bool operator==(const BandWindow&) const = default;
};
using WindowRef = std::shared_ptr<const BandWindow>;

struct NightDetail {
  night::NightResult night;
  night::TargetResult target;
  night::SkyResult sky;
  WindowRef reference;
  // The reference first, then one window per requested band that is not the reference.
  std::vector<WindowRef> rows;
  // One window per requested band, in request order: the very objects of `rows` (a band equal to
  // the reference is the reference window itself), so a reader maps them by identity.
  std::vector<WindowRef> selected;

  // The selected window with the most minutes (the earliest among equals) when it opens at all.
  WindowRef best() const;
};

// The read-out of the request's night: the night, the track and the sky once each, one window
// per row. The night model's errors reach the caller unchanged.
NightDetail evaluate(const NightDetailRequest& request,
                     const planning_model::NightModel& model = planning_model::standard_model());

}  // namespace corvane::night_detail
