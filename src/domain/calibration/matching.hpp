#pragma once
// Which darks, bias frames, flats and dark flats the archive already holds for every group of
// raw lights, whether there are enough, and if not, why not, from the recorded header values
// alone. Darks, bias and dark flats are one pool across all projects and years, matched on the
// sensor state of the lights; flats count only for the night and filter they were taken with.
// Confirmed exclusions are left out of the pool.
//
// `pool` and `requirements` only read, in the caller's session; everything else works on
// values and is safe on any thread. Nothing raises of its own: an absent value takes part in
// the comparisons as an absent value.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/session.hpp"
#include "domain/archive/query.hpp"
#include "domain/calibration/exclusions.hpp"

namespace corvane::matching {

// Calibration kinds: the stored frame types of calibration frames, in match order.
inline constexpr std::string_view DARK = "dark";
inline constexpr std::string_view BIAS = "bias";
inline constexpr std::string_view FLAT = "flat";
inline constexpr std::string_view DARK_FLAT = "dark_flat";
inline constexpr std::array<std::string_view, 4> KINDS{DARK, BIAS, FLAT, DARK_FLAT};

inline constexpr std::string_view STATUS_OK = "ok";
inline constexpr std::string_view STATUS_SHORT = "short";
inline constexpr std::string_view STATUS_MISSING = "missing";
inline constexpr std::string_view STATUS_NOT_NEEDED = "not needed";

// How many frames of a kind are recommended; fewer is "short".
inline constexpr int64_t RECOMMENDED_DARK = 20;
inline constexpr int64_t RECOMMENDED_BIAS = 30;
inline constexpr int64_t RECOMMENDED_FLAT = 15;
inline constexpr int64_t RECOMMENDED_DARK_FLAT = 15;
// The recommended count of a kind; 0 for a text that names no kind.
int64_t recommended(std::string_view kind);

// Both inclusive; gain and offset must be equal, camera, binning and read mode equal or both absent.
inline constexpr double TEMPERATURE_TOLERANCE_C = 1.0;
inline constexpr double EXPOSURE_TOLERANCE_S = 0.05;

inline constexpr std::string_view REASON_SHORT = "short";
inline constexpr std::string_view REASON_NO_DARKS_FOR_CAMERA = "no-darks-for-camera";
inline constexpr std::string_view REASON_DARK_SETTINGS_DIFFER = "dark-settings-differ";
inline constexpr std::string_view REASON_DARK_EXPOSURE = "dark-exposure";
inline constexpr std::string_view REASON_NO_BIAS = "no-bias";
inline constexpr std::string_view REASON_FLAT_OTHER_NIGHTS = "flat-other-nights";
inline constexpr std::string_view REASON_NO_FLAT_FOR_FILTER = "no-flat-for-filter";
inline constexpr std::string_view REASON_NO_FLATS = "no-flats";
inline constexpr std::string_view REASON_DARK_FLAT_EXPOSURE = "dark-flat-exposure";

// The one comparison of optional numbers: two absent values match, one absent never does,
// otherwise the difference is at most the tolerance. A positive tolerance is inclusive also for
// decimal values that binary fractions cannot hold (300.05 against 300 at 0.05 s); a zero
// tolerance means equal values.
bool close_enough(std::optional<double> a, std::optional<double> b, double tolerance);

// Label parts are joined by " · ".
inline constexpr std::string_view SEPARATOR = " \u00b7 ";
// A number in general form: up to six significant digits, no trailing zeros ("300", "2.5").
std::string number_text(double value);
// "300 s", "2.5 s".
std::string seconds_text(double seconds);
// "-10 °C".
std::string celsius_text(double degrees);

// One distinct calibration key present in the archive.
struct PoolEntry {
  std::string frame_type;
  std::optional<std::string> instrument;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<double> exposure_seconds;
  std::optional<int64_t> binning;  // horizontal
  std::optional<std::string> read_mode;
  std::optional<std::string> filter;
  std::optional<std::string> night;  // the capture session's date
  int64_t frames = 0;
  std::optional<int64_t> binning_y;

  // "12× · 300 s · -10 °C · gain 100 · Ha · 2024-03-01", each part only when present.
  std::string label() const;
  bool operator==(const PoolEntry&) const = default;
};

// Whether one kind is covered for one group of lights.
struct Match {
  std::string kind;
  int64_t frames = 0;  // matching frames found; 0 when missing or not needed
  std::string status;
  std::string detail;  // English, for journals, logs and file plans; pages word `reason`
  std::vector<std::string> mismatches;
  std::string reason;
  std::vector<std::string> reason_args;

  bool satisfied() const { return status == STATUS_OK || status == STATUS_NOT_NEEDED; }
  bool operator==(const Match&) const = default;
};

// One group of raw lights sharing a calibration key, with its coverage.
struct Requirement {
  std::optional<std::string> project;  // the project's name
  std::optional<std::string> night;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<std::string> filter;
  std::optional<std::string> read_mode;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<double> exposure_seconds;
  std::optional<int64_t> binning;  // horizontal
  int64_t lights = 0;
  double seconds = 0.0;
  int64_t usable_lights = 0;  // kept and not quarantined
  double usable_seconds = 0.0;
  std::vector<Match> matches;  // one per kind in `KINDS` order; empty when not evaluated
  std::optional<int64_t> binning_y;

  bool evaluated() const { return !matches.empty(); }
  // Evaluated and every match satisfied.
  bool complete() const;
  // The kinds whose status is "missing", in match order.
  std::vector<std::string> missing() const;
  // "nothing usable left to stack", "complete", or e.g. "dark missing, flat short".
  std::string summary() const;
  // "ZWO ASI2600MM Pro · 300 s · gain 100 · -10 °C", the camera "?" when absent.
  std::string label() const;
  // The match of a kind, or none.
  const Match* match(std::string_view kind) const;
  bool operator==(const Requirement&) const = default;
};

// Every distinct calibration key of the catalogue with its frame count, confirmed exclusions
// left out, ordered by kind, camera, gain, offset, set temperature, exposure, both binnings,
// read mode, filter and night (absent values first), so the first matching entry is stable.
std::vector<PoolEntry> pool(db::Session& db);
// The same with exclusions the caller has already read.
std::vector<PoolEntry> pool(db::Session& db, const exclusions::Exclusions& confirmed);

// The pool as `pool` reads it and the measured series as `exclusions::series` reads them, in one
// session.
struct PoolAndSeries {
  std::vector<PoolEntry> pool;
  std::vector<exclusions::Series> series;
};
PoolAndSeries pool_and_series(db::Session& db, const exclusions::Exclusions& confirmed);

// Every group of raw lights with its coverage, ordered by night, then project name (absent
// first), then the other keys. With `cleaned_only` a group without usable lights is returned
// but not evaluated. `project` restricts the lights read to the projects of that name; the pool
// stays the whole archive's, so each group is matched as in the call without it.
std::vector<Requirement> requirements(db::Session& db, bool cleaned_only = true,
                                      const std::optional<std::string>& project = std::nullopt);
// The same against a pool the caller has read with `pool` in this session (the Calibration
// workspace needs both), so the pool is not read twice.
std::vector<Requirement> requirements(db::Session& db, const std::vector<PoolEntry>& pool, bool cleaned_only = true,
                                      const std::optional<std::string>& project = std::nullopt);

// Same camera in the same electronic state: camera, both binnings and read mode equal, gain and
// offset equal, set temperatures within 1 °C. Exposure is not part of it.
bool sensor_matches(const PoolEntry& entry, const Requirement& group);

// The matchers, each over pool entries in pool order.
Match match_darks(const std::vector<PoolEntry>& entries, const Requirement& group);
Match match_bias(const std::vector<PoolEntry>& entries, const Requirement& group);
Match match_flats(const std::vector<PoolEntry>& entries, const Requirement& group);
Match match_dark_flats(const std::vector<PoolEntry>& entries, const Requirement& group);

// The flat entries of the group's camera, both binnings, filter and night.
bool flat_matches(const PoolEntry& entry, const Requirement& group);

namespace detail {
// What darks and bias depend on: camera, gain, offset, set temperature, both binnings, read mode.
using SensorState =
    std::tuple<std::optional<std::string>, std::optional<double>, std::optional<double>, std::optional<double>,
               std::optional<int64_t>, std::optional<int64_t>, std::optional<std::string>>;
SensorState sensor_state(const Requirement& group);
// What flats depend on: camera, both binnings, filter and night.
using FlatKey = std::tuple<std::optional<std::string>, std::optional<int64_t>, std::optional<int64_t>,
                           std::optional<std::string>, std::optional<std::string>>;
FlatKey flat_key(const Requirement& group);
FlatKey flat_key(const PoolEntry& entry);
}  // namespace detail

// The four matches of groups against one pool, in `KINDS` order. Every matcher looks only at
// entries of the group's camera, and each kind depends on a few of the group's keys only (darks
// on the sensor state and exposure, bias on the sensor state, flats on camera, binning, filter
// and night), so a match is worked out once per such key and handed to every group that shares
// it. Not thread-safe; holds its own copy of the pool.
class GroupMatcher {
 public:
  explicit GroupMatcher(const std::vector<PoolEntry>& pool);
  std::vector<Match> matches(const Requirement& group);

 private:
  // The sensor state and the flat key without the camera, which the camera's own entries share.
  using Sensor = std::tuple<std::optional<double>, std::optional<double>, std::optional<double>,
                            std::optional<int64_t>, std::optional<int64_t>, std::optional<std::string>>;
  using Flat = std::tuple<std::optional<int64_t>, std::optional<int64_t>, std::optional<std::string>,
                          std::optional<std::string>>;
  // A filter's flats, and the same split by night: a group's flats are those of its own night, and
  // only a group none of them fits asks which other nights have flats.
  struct FilterFlats {
    std::vector<PoolEntry> all;
    std::map<std::optional<std::string>, std::vector<PoolEntry>> by_night;
    std::optional<Match> none_that_night;  // the same for every group none of its night's flats fit
  };
  // A camera's entries split by what each matcher looks at, each in pool order, and the matches
  // worked out for its groups so far.
  struct CameraEntries {
    std::vector<PoolEntry> darks;
    std::vector<PoolEntry> bias;
    std::map<std::optional<std::string>, FilterFlats> flats;  // by filter
    std::vector<PoolEntry> bias_and_dark_flats;
    std::map<std::pair<Sensor, std::optional<double>>, Match> darks_matched;
    std::map<Sensor, Match> bias_matched;
    std::map<Flat, Match> flats_matched;
    std::map<std::pair<Flat, Sensor>, Match> dark_flats_matched;
  };
  std::map<std::optional<std::string>, CameraEntries> by_camera_;
};

// The pool of single calibration frames (each an entry of one frame): grouped on every key and
// ordered as `pool` orders the catalogue's groups, for callers that read the frames anyway.
std::vector<PoolEntry> group_pool(const std::vector<PoolEntry>& frames);
std::vector<PoolEntry> group_pool(std::span<const PoolEntry* const> frames);

namespace detail {
// The keys in which the nearest same-camera darks differ from the group; "camera" alone when
// no dark has the group's camera.
std::vector<std::string> mismatch_causes(const std::vector<PoolEntry>& darks, const Requirement& group);
// A count of matching frames as a match: 0 "missing", fewer than recommended "short", else "ok".
Match report(std::string_view kind, int64_t count, const std::string& detail);
// The key columns of a pool entry over `frame AS f` and `session AS s`, as `entry_of` reads them
// from column `at` on.
inline constexpr std::string_view ENTRY_COLUMNS =
    "f.frame_type, f.instrument, f.gain, f.offset, f.set_temp_c, f.exposure_seconds, f.binning_x, f.read_mode,"
    " f.filter, s.session_date, f.binning_y";
PoolEntry entry_of(const db::Row& row, size_t at, int64_t frames);
// Whether a confirmed exclusion covers the entry.
bool excluded(std::span<const exclusions::SeriesKey> keys, const PoolEntry& entry);
// The key columns of a light group after its night and project name, as `group_of` reads them
// after those two.
inline constexpr std::string_view GROUP_COLUMNS =
    "f.instrument, f.telescope, f.filter, f.read_mode, f.gain, f.offset, f.set_temp_c, f.exposure_seconds,"
    " f.binning_x, f.binning_y";
// A group without figures from the night, the project name and `GROUP_COLUMNS` (columns 0 to 11).
Requirement group_of(const db::Row& row);
// The two aggregate reads: calibration keys with their counts, and raw-light groups with their
// captured and usable figures (of the projects of that name when one is given).
query::Sql pool_query();
query::Sql light_groups_query(const std::optional<std::string>& project);
// The raw lights `light_groups_query` groups, one row each: project id, capture block id,
// `GROUP_COLUMNS` and 1 when usable, else 0. `requirements` groups these itself.
query::Sql light_rows_query(const std::optional<std::string>& project);
// Capture blocks' nights and projects' names by id: kind (0 block, 1 project), id, text; of the
// blocks and projects `light_rows_query` can name.
query::Sql light_names_query(const std::optional<std::string>& project);
// The calibration frames `pool_query` groups, one row each, its grouping keys in their order with
// the capture block's id in place of its night.
query::Sql pool_rows_query();
}  // namespace detail

}  // namespace corvane::matching
