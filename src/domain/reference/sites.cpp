/*
 * Keeps the hand-described observing sites and decides which one a capture block is judged at.
 * `resolve_site` takes the site attached through `session.site_id`, or otherwise matches the
 * header position by distance, then derives the sky brightness from the SQM or Bortle class.
 * `coverage` applies the same choice to whole groups of blocks, but also reports sites that have
 * no brightness. The remaining functions edit the site rows and the attachments, and those edits
 * change what later resolutions return. Site lists are read from the session on request and not
 * cached here.
 */
#include "domain/reference/sites.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "db/crud.hpp"
#include "domain/archive/raw_data.hpp"
#include "util/error.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"

namespace corvane::sites {

namespace {

constexpr double DEG = M_PI / 180.0;

}  // namespace

// Only the copies in the record are rounded; the site keeps its full coordinates for calculation.
// An absent id or timezone is written as null, so the keys are the same for every site.
Json ResolvedSite::as_record() const {
  Json record = Json::object();
  record["id"] = site_id ? Json(*site_id) : Json(nullptr);
  record["name"] = name;
  record["lat"] = round_half_even(latitude, 5);
  record["lon"] = round_half_even(longitude, 5);
  record["sqm"] = sqm;
  record["timezone"] = json_or_null(timezone);
  record["source"] = source;
  return record;
}

settings::AssessmentSettings ResolvedSite::thresholds_for(const settings::AssessmentSettings& settings) const {
  return settings.for_site(sqm, threshold_broadband, threshold_narrowband);
}

// Class 4.5 lies between 21.09 (class 4) and 20.0 (class 5): 21.09 + (20.0 - 21.09) * 0.5 =
// 20.545. Values fall as the class rises, so the slope is negative.
double sqm_from_bortle(double bortle_class) {
  // NaN passes through clamp unchanged, and converting it to int below would be undefined.
  if (std::isnan(bortle_class)) return bortle_class;
  const double c = std::clamp(bortle_class, 1.0, 9.0);
  const int below = static_cast<int>(std::floor(c));
  // Class 9 has no class above it; without the limit the index would run past the table's nine
  // entries.
  const int above = std::min(below + 1, 9);
  const double low = BORTLE_SQM[static_cast<size_t>(below - 1)];
  const double high = BORTLE_SQM[static_cast<size_t>(above - 1)];
  if (c == below) return low;
  return low + (high - low) * (c - below);
}

std::optional<double> sky_brightness(const db::ObservingSite& site) {
  if (site.sqm) return *site.sqm;
  if (site.bortle) return sqm_from_bortle(*site.bortle);
  return std::nullopt;
}

double distance_km(double latitude_a, double longitude_a, double latitude_b, double longitude_b) {
  const double phi_a = latitude_a * DEG, phi_b = latitude_b * DEG;
  const double dphi = (latitude_b - latitude_a) * DEG, dlambda = (longitude_b - longitude_a) * DEG;
  const double h = std::pow(std::sin(dphi / 2), 2) + std::cos(phi_a) * std::cos(phi_b) * std::pow(std::sin(dlambda / 2), 2);
  // Rounding can lift h slightly above 1 for nearly opposite points, where asin would return NaN.
  return 2 * EARTH_RADIUS_KM * std::asin(std::min(1.0, std::sqrt(h)));
}

std::optional<db::ObservingSite> match_site(const std::vector<db::ObservingSite>& sites,
                                            std::optional<double> latitude, std::optional<double> longitude,
                                            double radius_km) {
  if (!latitude || !longitude) return std::nullopt;
  // Starting at the radius makes one comparison serve as both the range limit and the search for
  // the nearest. Because it is `<=`, a site exactly at the radius counts and a later site at the
  // same distance replaces the earlier one.
  double best = radius_km;
  const db::ObservingSite* match = nullptr;
  for (const auto& site : sites) {
    const double d = distance_km(*latitude, *longitude, site.latitude, site.longitude);
    if (d <= best) {
      best = d;
      match = &site;
    }
  }
  if (!match) return std::nullopt;
  return *match;
}

std::optional<ResolvedSite> resolve_site(const db::ObservingSession& block, const std::vector<db::ObservingSite>& sites) {
  std::optional<db::ObservingSite> site;
  std::string_view source;
  // An attachment by hand is final: if its id is not in `sites`, the block stays unresolved and
  // its header position is not tried. Passing a filtered list would therefore lose attached
  // blocks.
  if (block.site_id) {
    const auto it = std::find_if(sites.begin(), sites.end(), [&](const auto& s) { return s.id == *block.site_id; });
    if (it != sites.end()) site = *it;
    source = SOURCE_ASSIGNED;
  } else {
    site = match_site(sites, block.site_lat, block.site_lon);
    source = SOURCE_MATCHED;
  }
  if (!site) return std::nullopt;
  // A site without a sky brightness leaves the block unjudged; no nearby site stands in.
  const auto sqm = sky_brightness(*site);
  if (!sqm) return std::nullopt;
  return ResolvedSite{.site_id = site->id,
                      .name = site->name,
                      .latitude = site->latitude,
                      .longitude = site->longitude,
                      .sqm = *sqm,
                      .timezone = site->timezone,
                      .source = std::string(source),
                      .threshold_broadband = site->threshold_broadband,
                      .threshold_narrowband = site->threshold_narrowband};
}

std::vector<db::ObservingSite> all_sites(db::Session& db) {
  return db::select<db::ObservingSite>(db, "ORDER BY id");
}

std::vector<SiteCoverage> coverage(db::Session& db) {
  const auto sites = all_sites(db);
  std::map<int64_t, const db::ObservingSite*> by_id;
  // The map points into `sites`, which must stay alive and unchanged until the query below has
  // been read.
  for (const auto& s : sites) by_id[s.id] = &s;

  // The join repeats a block once per raw light, hence the DISTINCT: two blocks with 40 and 10
  // lights at one position give 2 sessions and 50 lights. Since `site_id` is part of the grouping,
  // one position yields several rows when its blocks are attached differently.
  const query::Sql sql = query::Sql(
                             "SELECT s.site_lat, s.site_lon, s.site_id, COUNT(DISTINCT s.id), COUNT(f.id)"
                             " FROM session AS s JOIN frame AS f ON f.session_id = s.id AND ") +
                         raw_data::raw_lights("f") + query::Sql(" GROUP BY s.site_lat, s.site_lon, s.site_id");
  std::vector<SiteCoverage> out;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    SiteCoverage c{.latitude = row.opt_real(0),
                   .longitude = row.opt_real(1),
                   .sessions = row.integer(3),
                   .lights = row.integer(4)};
    if (const auto attached = row.opt_integer(2)) {
      // The id is kept even if no such site is listed; the row then counts as resolved but has no
      // name.
      c.site_id = *attached;
      if (const auto it = by_id.find(*attached); it != by_id.end()) c.site_name = it->second->name;
    } else if (const auto match = match_site(sites, c.latitude, c.longitude)) {
      c.site_id = match->id;
      c.site_name = match->name;
    }
    out.push_back(std::move(c));
  });
  std::stable_sort(out.begin(), out.end(), [](const SiteCoverage& a, const SiteCoverage& b) {
    // An unresolved position with 3 lights comes before a resolved one with 500. The light count
    // decides only within each half, and ties keep the order the query gave.
    if (a.resolved() != b.resolved()) return !a.resolved();
    return a.lights > b.lights;
  });
  return out;
}

db::ObservingSite save_site(db::Session& db, std::string_view name, const SiteInput& input) {
  std::optional<db::ObservingSite> existing;
  // An id that finds no row leaves `existing` empty, so the call goes on to insert a new site.
  if (input.site_id) existing = db::get<db::ObservingSite>(db, *input.site_id);
  // Saving under a name that another site carries would either overwrite that site or fail on
  // the unique name; a person gets this text instead.
  if (db.query_one("SELECT 1 FROM observing_site WHERE name = ? AND id IS NOT ?",
                   {std::string(name), existing ? db::Value(existing->id) : db::null_value()})) {
    // For a new site the bound null makes `id IS NOT ?` true for every stored id, so any holder of
    // the name counts; `<>` would yield null and find none. For an existing site its own row is
    // excluded, so it can keep its name.
    throw ValueError(cat("a site named '", name, "' already exists"));
  }
  // Starting from the stored row keeps its id, so the update reaches the same site.
  db::ObservingSite site = existing.value_or(db::ObservingSite{});
  site.name = std::string(name);
  site.latitude = input.latitude;
  site.longitude = input.longitude;
  site.elevation_m = input.elevation_m;
  site.sqm = input.sqm;
  site.bortle = input.bortle;
  site.threshold_broadband = input.threshold_broadband;
  site.threshold_narrowband = input.threshold_narrowband;
  site.timezone = input.timezone;
  site.color = input.color;
  site.notes = input.notes;
  if (existing) {
    db::update(db, site);
  } else {
    db::insert(db, site);
  }
  return site;
}

// The count is a subquery, so a site without attached blocks still appears, with 0. Blocks that
// merely match by position are not counted.
std::vector<SiteUsage> inventory(db::Session& db) {
  std::vector<SiteUsage> out;
  db.each(
      "SELECT o.id, o.name, o.latitude, o.longitude, o.elevation_m, o.sqm, o.bortle, o.threshold_broadband,"
      " o.threshold_narrowband, o.timezone, o.color, o.notes,"
      " (SELECT COUNT(*) FROM session AS s WHERE s.site_id = o.id)"
      " FROM observing_site AS o ORDER BY o.name, o.id",
      {}, [&](const db::Row& r) {
        // Columns are read by index, so a change to the SELECT list has to be mirrored here.
        out.push_back(SiteUsage{.site_id = r.integer(0),
                                .name = r.text(1),
                                .latitude = r.real(2),
                                .longitude = r.real(3),
                                .elevation_m = r.opt_real(4),
                                .sqm = r.opt_real(5),
                                .bortle = r.opt_real(6),
                                .threshold_broadband = r.opt_real(7),
                                .threshold_narrowband = r.opt_real(8),
                                .timezone = r.opt_text(9),
                                .color = r.opt_text(10).value_or(""),
                                .notes = r.opt_text(11),
                                .sessions = r.integer(12)});
      });
  return out;
}

bool delete_site(db::Session& db, int64_t site_id) {
  if (!db.query_one("SELECT 1 FROM observing_site WHERE id = ?", {site_id})) return false;
  // Detaching comes first, so that no block still refers to the row when it is deleted. The
  // detached blocks then fall back to matching by position among the remaining sites.
  db.exec("UPDATE session SET site_id = NULL WHERE site_id = ?", {site_id});
  db.exec("DELETE FROM observing_site WHERE id = ?", {site_id});
  return true;
}

void assign_site(db::Session& db, int64_t session_id, std::optional<int64_t> site_id) {
  // An UPDATE on an unknown id would change no rows and pass unnoticed, hence the check.
  if (!db.query_one("SELECT 1 FROM session WHERE id = ?", {session_id})) {
    throw ValueError(cat("unknown session ", session_id));
  }
  db.exec("UPDATE session SET site_id = ? WHERE id = ?", {db::to_value(site_id), session_id});
}

// Coordinates are compared exactly, without a radius, so pass them as `coverage` reports them.
// Blocks at the position that are already attached to another site are reassigned too.
int64_t assign_site_to_position(db::Session& db, std::optional<double> latitude, std::optional<double> longitude,
                                std::optional<int64_t> site_id) {
  // "IS" compares a bound null as null, so an absent coordinate matches only an absent one.
  return db.exec("UPDATE session SET site_id = ? WHERE site_lat IS ? AND site_lon IS ?",
                 {db::to_value(site_id), db::to_value(latitude), db::to_value(longitude)});
}

}  // namespace corvane::sites
