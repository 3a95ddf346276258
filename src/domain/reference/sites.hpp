#pragma once
// Observing sites described by hand (position and a measured SQM or a Bortle class), the
// conversion of a Bortle class into zenith sky brightness, matching of header positions to sites
// within 5 km, and the resolution of a capture block to the site its nights are judged at. A
// block without a site, or whose site has no sky brightness, resolves to nothing: it is never
// judged on a guessed sky.
//
// Catalogue operations run in the caller's session on the caller's thread, flush and leave the
// commit to the caller. The pure functions are safe on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/sky/settings.hpp"
#include "util/json.hpp"

namespace corvane::sites {

inline constexpr double MATCH_RADIUS_KM = 5.0;
inline constexpr double EARTH_RADIUS_KM = 6371.0;
// Zenith brightness in mag/arcsec² of the Bortle classes 1 to 9.
inline constexpr std::array<double, 9> BORTLE_SQM{21.99, 21.93, 21.79, 21.09, 20.0, 19.22, 18.66, 18.1, 17.8};

// How a block found its site.
inline constexpr std::string_view SOURCE_ASSIGNED = "assigned";  // attached by hand
inline constexpr std::string_view SOURCE_MATCHED = "matched";    // found by its header position

inline constexpr std::string_view DEFAULT_COLOR = "#4f8fda";

// What the window calculation needs of the place a block was taken at.
struct ResolvedSite {
  std::optional<int64_t> site_id;
  std::string name;
  double latitude = 0.0;  // the site's own coordinates, never the header's
  double longitude = 0.0;
  double sqm = 0.0;  // from `sky_brightness`
  std::optional<std::string> timezone;
  std::string source;  // SOURCE_ASSIGNED or SOURCE_MATCHED
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;

  // The site part of every verdict: "id", "name", "lat", "lon" (5 decimals), "sqm", "timezone",
  // "source".
  Json as_record() const;
  // The assessment settings as they apply here: absolute thresholds for this sky brightness,
  // the site's own thresholds winning over what the settings derive.
  settings::AssessmentSettings thresholds_for(const settings::AssessmentSettings& settings) const;
  bool operator==(const ResolvedSite&) const = default;
};

// One described site with every column its editor writes back, and the number of capture blocks
// attached to it by hand.
struct SiteUsage {
  int64_t site_id = 0;
  std::string name;
  double latitude = 0.0;
  double longitude = 0.0;
  std::optional<double> elevation_m;
  std::optional<double> sqm;
  std::optional<double> bortle;
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  std::optional<std::string> timezone;
  std::string color;
  std::optional<std::string> notes;
  int64_t sessions = 0;
  bool operator==(const SiteUsage&) const = default;
};

// One distinct header position of the archive with the blocks and raw lights taken there.
struct SiteCoverage {
  std::optional<double> latitude;
  std::optional<double> longitude;
  int64_t sessions = 0;
  int64_t lights = 0;
  std::optional<int64_t> site_id;  // the attached or matched site
  std::optional<std::string> site_name;
  bool resolved() const { return site_id.has_value(); }
  bool operator==(const SiteCoverage&) const = default;
};

// Zenith brightness of a Bortle class: clamped to 1..9, linear between whole classes.
double sqm_from_bortle(double bortle_class);
// The measured SQM, else the Bortle class converted, else absent.
std::optional<double> sky_brightness(const db::ObservingSite& site);
// Great-circle distance by the haversine formula on a sphere of EARTH_RADIUS_KM.
double distance_km(double latitude_a, double longitude_a, double latitude_b, double longitude_b);
// The nearest site within `radius_km` (inclusive); among equal distances the later one in the
// list. Absent when either coordinate is absent. Every site counts, with or without brightness.
std::optional<db::ObservingSite> match_site(const std::vector<db::ObservingSite>& sites,
                                            std::optional<double> latitude, std::optional<double> longitude,
                                            double radius_km = MATCH_RADIUS_KM);
// The site attached to the block (looked up in `sites`, which callers pass whole), else the one
// matched by its header position; absent when none is found or the site has no sky brightness.
std::optional<ResolvedSite> resolve_site(const db::ObservingSession& block, const std::vector<db::ObservingSite>& sites);

// Every site in the order the catalogue created them, for matching (on equal distances the
// later site wins).
std::vector<db::ObservingSite> all_sites(db::Session& db);
// Distinct header positions of blocks with raw lights: unresolved first, then most lights first.
std::vector<SiteCoverage> coverage(db::Session& db);

// The values `save_site` writes; every field is written, absent ones as null.
struct SiteInput {
  std::optional<int64_t> site_id;  // the site to change; a new one when absent or unknown
  double latitude = 0.0;
  double longitude = 0.0;
  std::optional<double> elevation_m;
  std::optional<double> sqm;
  std::optional<double> bortle;
  std::optional<std::string> timezone;
  std::string color = std::string(DEFAULT_COLOR);
  std::optional<std::string> notes;
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
};
// Writes the site with the given id, or a new one. A name that another site already carries is
// refused with a ValueError naming it, before anything is written: neither site is overwritten.
db::ObservingSite save_site(db::Session& db, std::string_view name, const SiteInput& input);
// Every site with its attached block count, by name in code-point order.
std::vector<SiteUsage> inventory(db::Session& db);
// False for an unknown id; otherwise its blocks are detached (their header position stays) and
// the site is deleted.
bool delete_site(db::Session& db, int64_t site_id);
// Attaches a site to one block, or detaches it (absent). An unknown block is refused with
// ValueError; an unknown site fails on the catalogue's foreign key.
void assign_site(db::Session& db, int64_t session_id, std::optional<int64_t> site_id);
// Attaches a site to every block at exactly this header position (an absent coordinate matches
// only an absent one); returns the number of blocks found.
int64_t assign_site_to_position(db::Session& db, std::optional<double> latitude, std::optional<double> longitude,
                                std::optional<int64_t> site_id);

}  // namespace corvane::sites
