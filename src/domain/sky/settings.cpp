/*
 * Checks the assessment tunables, turns them into JSON and back, and adapts the two thresholds to
 * a site's sky. The rules on values sit in the AssessmentSettings constructor, and both load and
 * for_site build their changed results through it. window and as_record report whatever thresholds
 * the object holds, so for_site has to come first when a site's own values are wanted.
 */
#include "domain/sky/settings.hpp"

#include "db/crud.hpp"
#include "db/records.hpp"
#include "util/error.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"

namespace corvane::settings {

AssessmentSettings::AssessmentSettings(AssessmentFields fields) : f_(std::move(fields)) {
  if (f_.aggregate != AGGREGATE_ANY && f_.aggregate != AGGREGATE_ALL)
    throw ValueError(cat("unknown aggregate '", f_.aggregate, "'"));
  // Written so that NaN fails too.
  if (!(f_.min_coverage > 0.0 && f_.min_coverage <= 1.0))
    throw ValueError("min_coverage has to be in (0, 1]");
  if (f_.max_background_z && !(*f_.max_background_z > 0.0))
    throw ValueError("max_background_z has to be positive, or unset");
}

night::WindowSettings AssessmentSettings::window() const {
  // Filled by position, and all four are doubles: reordering the members of WindowSettings would
  // still compile but swap the values silently.
  return {f_.threshold_broadband, f_.threshold_narrowband, f_.min_altitude_deg, f_.gap_minutes};
}

Json AssessmentSettings::as_record() const {
  Json out = Json::object();
  out["t_bb"] = f_.threshold_broadband;
  out["t_nb"] = f_.threshold_narrowband;
  out["min_alt"] = f_.min_altitude_deg;
  out["gap_min"] = f_.gap_minutes;
  out["min_coverage"] = f_.min_coverage;
  out["aggregate"] = f_.aggregate;
  out["max_background_z"] = json_or_null(f_.max_background_z);
  out["use_measured_sky"] = f_.use_measured_sky;
  out["relative_thresholds"] = f_.relative_thresholds;
  return out;
}

// Each key has to match the one load looks up. load keeps the default for a missing key, so a
// misspelt one would lose the saved value without an error.
Json AssessmentSettings::stored_record() const {
  Json out = Json::object();
  out["threshold_broadband"] = f_.threshold_broadband;
  out["threshold_narrowband"] = f_.threshold_narrowband;
  out["min_altitude_deg"] = f_.min_altitude_deg;
  out["gap_minutes"] = f_.gap_minutes;
  out["min_coverage"] = f_.min_coverage;
  out["aggregate"] = f_.aggregate;
  out["max_background_z"] = json_or_null(f_.max_background_z);
  out["use_measured_sky"] = f_.use_measured_sky;
  out["relative_thresholds"] = f_.relative_thresholds;
  out["relative_broadband"] = f_.relative_broadband;
  out["relative_narrowband"] = f_.relative_narrowband;
  return out;
}

AssessmentSettings AssessmentSettings::for_site(double sqm, std::optional<double> threshold_broadband,
                                                std::optional<double> threshold_narrowband) const {
  double broadband = f_.threshold_broadband;
  double narrowband = f_.threshold_narrowband;
  if (f_.relative_thresholds) {
    // With the default offsets a site of 20.8 gets 20.8 - 0.7 = 20.1 for broadband and 20.8 + 1.8
    // = 22.6 for narrowband.
    broadband = sqm + f_.relative_broadband;
    narrowband = sqm + f_.relative_narrowband;
  }
  // Comes after the relative step so that a site's own value wins. Each threshold is replaced
  // separately: one can be fixed while the other follows the sky.
  if (threshold_broadband) broadband = *threshold_broadband;
  if (threshold_narrowband) narrowband = *threshold_narrowband;
  // Exact comparison on purpose: the reference sky must give back the very same settings.
  if (broadband == f_.threshold_broadband && narrowband == f_.threshold_narrowband) return *this;
  // The copy keeps the relative flag and the offsets, so in relative mode another for_site call on
  // it starts from the new sqm and does not shift the adjusted pair again.
  AssessmentFields copy = f_;
  copy.threshold_broadband = round_half_even(broadband, 3);
  copy.threshold_narrowband = round_half_even(narrowband, 3);
  return AssessmentSettings(std::move(copy));
}

namespace {

[[noreturn]] void malformed(std::string_view key, std::string_view wanted) {
  throw ValueError(cat("malformed assessment settings: '", key, "' has to be ", wanted));
}

void read_number(const Json& row, std::string_view key, double& out) {
  const auto it = row.find(std::string(key));
  if (it == row.end()) return;
  if (!it->is_number()) malformed(key, "a number");
  out = it->get<double>();
}

}  // namespace

AssessmentSettings load(db::Session& session) {
  const auto row = db::get<db::AppSetting>(session, db::Params{std::string(SETTINGS_KEY)});
  if (!row || !row->value || !row->value->is_object()) return DEFAULTS;
  const Json& v = *row->value;
  AssessmentFields f;
  read_number(v, "threshold_broadband", f.threshold_broadband);
  read_number(v, "threshold_narrowband", f.threshold_narrowband);
  read_number(v, "min_altitude_deg", f.min_altitude_deg);
  read_number(v, "gap_minutes", f.gap_minutes);
  read_number(v, "min_coverage", f.min_coverage);
  if (const auto it = v.find("aggregate"); it != v.end()) {
    if (!it->is_string()) malformed("aggregate", "text");
    f.aggregate = it->get<std::string>();
  }
  if (const auto it = v.find("max_background_z"); it != v.end()) {
    // stored_record writes null for an absent limit, so null has to read back as no test and not
    // as a wrong type.
    if (it->is_null()) {
      f.max_background_z.reset();
    } else if (it->is_number()) {
      f.max_background_z = it->get<double>();
    } else {
      malformed("max_background_z", "a number or null");
    }
  }
  if (const auto it = v.find("use_measured_sky"); it != v.end()) f.use_measured_sky = truthy(*it);
  if (const auto it = v.find("relative_thresholds"); it != v.end()) f.relative_thresholds = truthy(*it);
  read_number(v, "relative_broadband", f.relative_broadband);
  read_number(v, "relative_narrowband", f.relative_narrowband);
  // The steps above look at JSON types; the values are judged here, so a stored min_coverage of 0
  // raises ValueError at this point.
  return AssessmentSettings(std::move(f));
}

AssessmentSettings save(db::Session& session, const AssessmentSettings& settings) {
  db::AppSetting row{std::string(SETTINGS_KEY), settings.stored_record()};
  // An update that touches no row means there is none yet, so the first save inserts.
  if (db::update(session, row) == 0) db::insert(session, row);
  return settings;
}

}  // namespace corvane::settings
