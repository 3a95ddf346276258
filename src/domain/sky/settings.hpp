#pragma once
// The tunables of the window assessment: one immutable, validated record kept in the catalogue
// as the app_setting row "assessment", its projection onto the night model's window settings,
// the record every verdict carries, and the thresholds made absolute for one site. Values only;
// `load` and `save` work inside the caller's unit of work and never commit.

#include <optional>
#include <string>
#include <string_view>

#include "db/session.hpp"
#include "domain/sky/night.hpp"
#include "util/json.hpp"

namespace corvane::settings {

inline constexpr std::string_view SETTINGS_KEY = "assessment";
inline constexpr std::string_view AGGREGATE_ANY = "any_line";
inline constexpr std::string_view AGGREGATE_ALL = "all_lines";
// The zenith brightness at which the default offsets give exactly the default absolute pair.
inline constexpr double RELATIVE_REFERENCE_SQM = 21.3;

// The members of the record, in their stored order, with their defaults. Fill one and hand it
// to AssessmentSettings, which checks it.
struct AssessmentFields {
  double threshold_broadband = 20.6;   // in-band mag/arcsec²
  double threshold_narrowband = 23.1;
  double min_altitude_deg = 20.0;
  double gap_minutes = 12.0;
  double min_coverage = 1.0;  // 0 < x ≤ 1
  std::string aggregate = std::string(AGGREGATE_ANY);
  std::optional<double> max_background_z;  // absent: no background test; present: > 0
  bool use_measured_sky = true;
  bool relative_thresholds = true;
  double relative_broadband = -0.7;  // added to a site's zenith brightness
  double relative_narrowband = 1.8;
  bool operator==(const AssessmentFields&) const = default;
};

// Immutable and always valid: construction refuses a bad value with ValueError ("unknown
// aggregate 'x'", "min_coverage has to be in (0, 1]", "max_background_z has to be positive,
// or unset", checked in that order). A changed copy is made from `fields()`.
class AssessmentSettings {
 public:
  AssessmentSettings() = default;
  explicit AssessmentSettings(AssessmentFields fields);

  const AssessmentFields& fields() const { return f_; }
  double threshold_broadband() const { return f_.threshold_broadband; }
  double threshold_narrowband() const { return f_.threshold_narrowband; }
  double min_altitude_deg() const { return f_.min_altitude_deg; }
  double gap_minutes() const { return f_.gap_minutes; }
  double min_coverage() const { return f_.min_coverage; }
  const std::string& aggregate() const { return f_.aggregate; }
  const std::optional<double>& max_background_z() const { return f_.max_background_z; }
  bool use_measured_sky() const { return f_.use_measured_sky; }
  bool relative_thresholds() const { return f_.relative_thresholds; }
  double relative_broadband() const { return f_.relative_broadband; }
  double relative_narrowband() const { return f_.relative_narrowband; }

  // The night model's share: both thresholds, the minimum altitude and the gap.
  night::WindowSettings window() const;
  // The record a verdict carries under "settings": t_bb, t_nb, min_alt, gap_min, min_coverage,
  // aggregate, max_background_z (null when absent), use_measured_sky, relative_thresholds. The
  // offsets are left out: the thresholds in it are the ones actually used.
  Json as_record() const;
  // The stored row's value: all eleven members under their names, in order.
  Json stored_record() const;
  // The settings with absolute thresholds for a site of zenith brightness `sqm`. In relative
  // mode the pair follows the sky (sqm + offset); a site's own threshold wins over both. A pair
  // equal to the absolute one returns these settings unchanged, anything else a copy with both
  // thresholds rounded to 3 decimals.
  AssessmentSettings for_site(double sqm, std::optional<double> threshold_broadband = std::nullopt,
                              std::optional<double> threshold_narrowband = std::nullopt) const;

  bool operator==(const AssessmentSettings&) const = default;

 private:
  AssessmentFields f_;
};

inline const AssessmentSettings DEFAULTS{};

// The stored settings: no row, or a value that is not a JSON object, gives DEFAULTS; each
// member present replaces its default, unknown keys are ignored. A member of the wrong JSON type
// or a value that breaks a rule raises ValueError; the row is never repaired.
AssessmentSettings load(db::Session& session);
// Writes all members into the row (created when missing) and returns the settings passed in.
AssessmentSettings save(db::Session& session, const AssessmentSettings& settings);

}  // namespace corvane::settings
