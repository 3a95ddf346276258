#include "domain/calibration/matching.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "util/text.hpp"

namespace corvane::matching {

namespace {

constexpr std::string_view TIMES = "\u00d7";  // "×"

// Below this share of the compared values two numbers count as one: the decimal tolerances
// are inclusive, and a binary fraction must not push 300.05 s out of reach of 300 s.
constexpr double ROUNDING_SLACK = 1e-12;

using Entries = std::vector<PoolEntry>;

Match dark_flats_from(const Entries& flats, const Entries& entries, const Requirement& group);

std::string join_parts(const std::vector<std::string>& parts) { return join(parts, SEPARATOR); }

void add_text(std::vector<std::string>& parts, const std::optional<std::string>& text) {
  if (text && !text->empty()) parts.push_back(*text);
}

bool same_instrument(const PoolEntry& entry, const Requirement& group) { return entry.instrument == group.instrument; }

// The sensor rule on values, shared by pool entries and single frames.
bool sensor_state_equal(const PoolEntry& entry, const Requirement& group) {
  // Numbers first: they differ most often and cost least.
  return entry.binning == group.binning && entry.binning_y == group.binning_y &&
         close_enough(entry.gain, group.gain, 0.0) && close_enough(entry.offset, group.offset, 0.0) &&
         close_enough(entry.set_temp_c, group.set_temp_c, TEMPERATURE_TOLERANCE_C) &&
         entry.read_mode == group.read_mode && entry.instrument == group.instrument;
}

// Counts the entries that pass, with the label of the first one.
template <class Pass>
Match count_matching(std::string_view kind, const Entries& entries, Pass pass) {
  int64_t count = 0;
  const PoolEntry* first = nullptr;
  for (const PoolEntry& e : entries) {
    if (e.frame_type != kind || !pass(e)) continue;
    if (!first) first = &e;
    count += e.frames;
  }
  return detail::report(kind, count, first ? first->label() : std::string());
}

Match missing(std::string_view kind, std::string detail, std::string_view reason, std::vector<std::string> args = {},
              std::vector<std::string> mismatches = {}) {
  return {.kind = std::string(kind),
          .frames = 0,
          .status = std::string(STATUS_MISSING),
          .detail = std::move(detail),
          .mismatches = std::move(mismatches),
          .reason = std::string(reason),
          .reason_args = std::move(args)};
}

}  // namespace

int64_t recommended(std::string_view kind) {
  if (kind == DARK) return RECOMMENDED_DARK;
  if (kind == BIAS) return RECOMMENDED_BIAS;
  if (kind == FLAT) return RECOMMENDED_FLAT;
  if (kind == DARK_FLAT) return RECOMMENDED_DARK_FLAT;
  return 0;
}

bool close_enough(std::optional<double> a, std::optional<double> b, double tolerance) {
  if (!a || !b) return !a && !b;
  const double difference = std::abs(*a - *b);
  if (difference <= tolerance) return true;
  if (tolerance <= 0.0) return false;
  const double scale = std::max({1.0, std::abs(*a), std::abs(*b)});
  return difference - tolerance <= ROUNDING_SLACK * scale;
}

std::string number_text(double value) { return format_g(value, 6); }

std::string seconds_text(double seconds) { return number_text(seconds) + " s"; }

std::string celsius_text(double degrees) { return number_text(degrees) + " \u00b0C"; }

std::string PoolEntry::label() const {
  std::vector<std::string> parts{std::to_string(frames) + std::string(TIMES)};
  if (exposure_seconds) parts.push_back(seconds_text(*exposure_seconds));
  if (set_temp_c) parts.push_back(celsius_text(*set_temp_c));
  if (gain) parts.push_back("gain " + number_text(*gain));
  add_text(parts, filter);
  add_text(parts, night);
  return join_parts(parts);
}

bool Requirement::complete() const {
  return evaluated() && std::all_of(matches.begin(), matches.end(), [](const Match& m) { return m.satisfied(); });
}

std::vector<std::string> Requirement::missing() const {
  std::vector<std::string> out;
  for (const Match& m : matches) {
    if (m.status == STATUS_MISSING) out.push_back(m.kind);
  }
  return out;
}

std::string Requirement::summary() const {
  if (!evaluated()) return "nothing usable left to stack";
  if (complete()) return "complete";
  std::vector<std::string> parts;
  for (const Match& m : matches) {
    if (!m.satisfied()) parts.push_back(m.kind + " " + m.status);
  }
  return join(parts, ", ");
}

std::string Requirement::label() const {
  std::vector<std::string> parts{instrument ? *instrument : std::string("?")};
  if (exposure_seconds) parts.push_back(seconds_text(*exposure_seconds));
  if (gain) parts.push_back("gain " + number_text(*gain));
  if (set_temp_c) parts.push_back(celsius_text(*set_temp_c));
  return join_parts(parts);
}

const Match* Requirement::match(std::string_view kind) const {
  for (const Match& m : matches) {
    if (m.kind == kind) return &m;
  }
  return nullptr;
}

bool sensor_matches(const PoolEntry& entry, const Requirement& group) { return sensor_state_equal(entry, group); }

GroupMatcher::GroupMatcher(const std::vector<PoolEntry>& pool) {
  // Each matcher passes over entries of other kinds without counting them, so it is handed only
  // the kinds it reads, in their pool order: the same result without thousands of skipped rows.
  // Flats count only for the group's own filter, and dark flats only at the exposures of those
  // flats, so each filter's flats are kept apart.
  for (const PoolEntry& e : pool) {
    CameraEntries& camera = by_camera_[e.instrument];
    if (e.frame_type == DARK) camera.darks.push_back(e);
    if (e.frame_type == BIAS) camera.bias.push_back(e);
    if (e.frame_type == FLAT) {
      FilterFlats& flats = camera.flats[e.filter];
      flats.all.push_back(e);
      flats.by_night[e.night].push_back(e);
    }
    if (e.frame_type == BIAS || e.frame_type == DARK_FLAT) camera.bias_and_dark_flats.push_back(e);
  }
}

std::vector<Match> GroupMatcher::matches(const Requirement& g) {
  // A camera the pool does not hold gets empty entries of its own, so its matches are kept
  // apart from every other camera's.
  CameraEntries& entries = by_camera_[g.instrument];
  const Sensor sensor{g.gain, g.offset, g.set_temp_c, g.binning, g.binning_y, g.read_mode};
  const Flat flat{g.binning, g.binning_y, g.filter, g.night};
  // Flats of another night never match the group's flat key, so its own night's flats (in pool
  // order) give the same count, first label and exposures as all the filter's flats.
  static const Entries none;
  FilterFlats* filter_flats = nullptr;
  const Entries* night_flats = &none;
  if (const auto found = entries.flats.find(g.filter); found != entries.flats.end()) {
    filter_flats = &found->second;
    if (const auto night = filter_flats->by_night.find(g.night); night != filter_flats->by_night.end()) {
      night_flats = &night->second;
    }
  }
  const auto match_own_flats = [&]() -> Match {
    Match m = match_flats(*night_flats, g);
    if (m.frames > 0 || !filter_flats) return m;
    // Which nights do have flats depends on the camera and filter alone.
    if (!filter_flats->none_that_night) filter_flats->none_that_night = match_flats(filter_flats->all, g);
    return *filter_flats->none_that_night;
  };
  const auto cached = [&](auto& cache, const auto& key, auto match) -> const Match& {
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, match()).first;
    return it->second;
  };
  return {cached(entries.darks_matched, std::make_pair(sensor, g.exposure_seconds),
                 [&] { return match_darks(entries.darks, g); }),
          cached(entries.bias_matched, sensor, [&] { return match_bias(entries.bias, g); }),
          cached(entries.flats_matched, flat, match_own_flats),
          cached(entries.dark_flats_matched, std::make_pair(flat, sensor),
                 [&] { return dark_flats_from(*night_flats, entries.bias_and_dark_flats, g); })};
}

std::vector<PoolEntry> group_pool(std::span<const PoolEntry* const> frames) {
  const auto key = [](const PoolEntry& e) {
    return std::tie(e.frame_type, e.instrument, e.gain, e.offset, e.set_temp_c, e.exposure_seconds, e.binning,
                    e.binning_y, e.read_mode, e.filter, e.night);
  };
  // Folded by hash first: thousands of frames share a few hundred keys, which are then sorted.
  const auto hash = [](const PoolEntry* e) {
    size_t h = std::hash<std::string>{}(e->frame_type);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::optional<std::string>>{}(e->instrument));
    for (const auto& number : {e->gain, e->offset, e->set_temp_c, e->exposure_seconds}) {
      mix(std::hash<std::optional<double>>{}(number ? std::optional<double>(*number + 0.0) : std::nullopt));
    }
    mix(std::hash<std::optional<int64_t>>{}(e->binning));
    mix(std::hash<std::optional<int64_t>>{}(e->binning_y));
    mix(std::hash<std::optional<std::string>>{}(e->read_mode));
    mix(std::hash<std::optional<std::string>>{}(e->filter));
    mix(std::hash<std::optional<std::string>>{}(e->night));
    return h;
  };
  const auto equal = [&](const PoolEntry* a, const PoolEntry* b) { return key(*a) == key(*b); };
  std::unordered_map<const PoolEntry*, size_t, decltype(hash), decltype(equal)> index(frames.size(), hash, equal);
  std::vector<PoolEntry> out;
  for (const PoolEntry* f : frames) {
    const auto [it, added] = index.try_emplace(f, out.size());
    if (added) {
      out.push_back(*f);
    } else {
      out[it->second].frames += f->frames;
    }
  }
  // The catalogue's order: every key ascending, absent first, texts by their bytes.
  std::sort(out.begin(), out.end(), [&](const PoolEntry& a, const PoolEntry& b) { return key(a) < key(b); });
  return out;
}

std::vector<PoolEntry> group_pool(const std::vector<PoolEntry>& frames) {
  std::vector<const PoolEntry*> pointers;
  pointers.reserve(frames.size());
  for (const PoolEntry& f : frames) pointers.push_back(&f);
  return group_pool(pointers);
}

bool flat_matches(const PoolEntry& entry, const Requirement& group) {
  return entry.frame_type == FLAT && entry.instrument == group.instrument && entry.binning == group.binning &&
         entry.binning_y == group.binning_y && entry.filter == group.filter && entry.night == group.night;
}

namespace detail {

SensorState sensor_state(const Requirement& g) {
  return {g.instrument, g.gain, g.offset, g.set_temp_c, g.binning, g.binning_y, g.read_mode};
}

FlatKey flat_key(const Requirement& g) { return {g.instrument, g.binning, g.binning_y, g.filter, g.night}; }

FlatKey flat_key(const PoolEntry& e) { return {e.instrument, e.binning, e.binning_y, e.filter, e.night}; }

std::vector<std::string> mismatch_causes(const Entries& darks, const Requirement& group) {
  std::vector<std::vector<std::string>> per_entry;
  for (const PoolEntry& e : darks) {
    if (!same_instrument(e, group)) continue;
    std::vector<std::string> causes;
    if (!close_enough(e.gain, group.gain, 0.0)) causes.emplace_back("gain");
    if (!close_enough(e.offset, group.offset, 0.0)) causes.emplace_back("offset");
    if (!close_enough(e.set_temp_c, group.set_temp_c, TEMPERATURE_TOLERANCE_C)) causes.emplace_back("set_temp_c");
    if (!close_enough(e.exposure_seconds, group.exposure_seconds, EXPOSURE_TOLERANCE_S)) {
      causes.emplace_back("exposure_seconds");
    }
    const bool binning_differs = e.binning != group.binning;
    if (binning_differs) causes.emplace_back("binning");
    if (e.read_mode != group.read_mode) causes.emplace_back("read_mode");
    if (!binning_differs && e.binning_y != group.binning_y) causes.emplace_back("binning");
    per_entry.push_back(std::move(causes));
  }
  if (per_entry.empty()) return {"camera"};
  size_t fewest = per_entry.front().size();
  for (const auto& causes : per_entry) fewest = std::min(fewest, causes.size());
  std::vector<std::string> out;
  for (const auto& causes : per_entry) {
    if (causes.size() != fewest) continue;
    for (const std::string& cause : causes) {
      if (std::find(out.begin(), out.end(), cause) == out.end()) out.push_back(cause);
    }
  }
  return out;
}

Match report(std::string_view kind, int64_t count, const std::string& detail) {
  Match m{.kind = std::string(kind), .frames = count, .detail = detail};
  if (count == 0) {
    m.status = std::string(STATUS_MISSING);
  } else if (count < recommended(kind)) {
    m.status = std::string(STATUS_SHORT);
    m.detail = std::to_string(count) + " of " + std::to_string(recommended(kind)) + std::string(SEPARATOR) + detail;
    m.reason = std::string(REASON_SHORT);
    m.reason_args = {detail};
  } else {
    m.status = std::string(STATUS_OK);
  }
  return m;
}

PoolEntry entry_of(const db::Row& row, size_t at, int64_t frames) {
  return {.frame_type = row.text(at),
          .instrument = row.opt_text(at + 1),
          .gain = row.opt_real(at + 2),
          .offset = row.opt_real(at + 3),
          .set_temp_c = row.opt_real(at + 4),
          .exposure_seconds = row.opt_real(at + 5),
          .binning = row.opt_integer(at + 6),
          .read_mode = row.opt_text(at + 7),
          .filter = row.opt_text(at + 8),
          .night = row.opt_text(at + 9),
          .frames = frames,
          .binning_y = row.opt_integer(at + 10)};
}

bool excluded(std::span<const exclusions::SeriesKey> keys, const PoolEntry& e) {
  return !keys.empty() && exclusions::matches_exclusion(keys, e.frame_type, e.instrument, e.gain, e.offset,
                                                        e.set_temp_c, e.binning, e.read_mode, e.exposure_seconds);
}

Requirement group_of(const db::Row& row) {
  return {.project = row.opt_text(1),
          .night = row.opt_text(0),
          .instrument = row.opt_text(2),
          .telescope = row.opt_text(3),
          .filter = row.opt_text(4),
          .read_mode = row.opt_text(5),
          .gain = row.opt_real(6),
          .offset = row.opt_real(7),
          .set_temp_c = row.opt_real(8),
          .exposure_seconds = row.opt_real(9),
          .binning = row.opt_integer(10),
          .binning_y = row.opt_integer(11)};
}

query::Sql pool_query() {
  // Grouped in the order the entries are sorted in, so one sort serves both; every key takes
  // part, so which entry comes first never changes between runs.
  const std::string keys =
      "f.frame_type, f.instrument, f.gain, f.offset, f.set_temp_c, f.exposure_seconds, f.binning_x, f.binning_y,"
      " f.read_mode, f.filter, s.session_date";
  return query::Sql("SELECT " + std::string(ENTRY_COLUMNS) +
                        ", COUNT(*) FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id"
                        " WHERE f.frame_type IN (?, ?, ?, ?) GROUP BY " +
                        keys + " ORDER BY " + keys,
                    {std::string(DARK), std::string(BIAS), std::string(FLAT), std::string(DARK_FLAT)});
}

query::Sql light_groups_query(const std::optional<std::string>& project) {
  const query::Sql usable = query::all_of({verdicts::KEPT("f"), query::Sql("f.quarantined_at IS NULL")});
  // Grouped in the order the groups are sorted in (night, then project), so one sort serves both.
  const std::string keys = "s.session_date, p.name, " + std::string(GROUP_COLUMNS);
  query::Sql sql = query::Sql("SELECT " + keys + ", COUNT(*), COALESCE(SUM(f.exposure_seconds), 0.0), SUM(CASE WHEN ") +
                   usable + query::Sql(" THEN 1 ELSE 0 END), COALESCE(SUM(CASE WHEN ") + usable +
                   query::Sql(
                       " THEN f.exposure_seconds END), 0.0) FROM frame AS f"
                       " LEFT JOIN session AS s ON s.id = f.session_id"
                       " LEFT JOIN project AS p ON p.id = f.project_id WHERE ") +
                   raw_data::raw_lights("f");
  // Through the project ids, so the catalogue reads only that project's frames.
  if (project) sql += query::Sql(" AND f.project_id IN (SELECT id FROM project WHERE name = ?)", {*project});
  sql += query::Sql(" GROUP BY " + keys + " ORDER BY " + keys);
  return sql;
}

}  // namespace detail

Match match_darks(const Entries& entries, const Requirement& group) {
  bool any_candidate = false;
  std::set<double> lengths;
  for (const PoolEntry& e : entries) {
    if (e.frame_type != DARK || !sensor_state_equal(e, group)) continue;
    any_candidate = true;
    if (e.exposure_seconds) lengths.insert(*e.exposure_seconds);
  }
  if (any_candidate) {
    Match exact = count_matching(DARK, entries, [&](const PoolEntry& e) {
      return sensor_state_equal(e, group) &&
             close_enough(e.exposure_seconds, group.exposure_seconds, EXPOSURE_TOLERANCE_S);
    });
    if (exact.frames > 0) return exact;
    std::vector<std::string> texts;
    for (const double length : lengths) texts.push_back(seconds_text(length));
    const std::string available = join(texts, ", ");
    return missing(DARK, "none at this exposure; available: " + available, REASON_DARK_EXPOSURE, {available},
                   {"exposure_seconds"});
  }
  Entries darks;
  for (const PoolEntry& e : entries) {
    if (e.frame_type == DARK) darks.push_back(e);
  }
  std::vector<std::string> causes = detail::mismatch_causes(darks, group);
  if (causes == std::vector<std::string>{"camera"}) {
    return missing(DARK, "no darks for this camera", REASON_NO_DARKS_FOR_CAMERA, {}, {"camera"});
  }
  return missing(DARK, "dark settings differ: " + join(causes, ", "), REASON_DARK_SETTINGS_DIFFER, causes, causes);
}

Match match_bias(const Entries& entries, const Requirement& group) {
  Match m = count_matching(BIAS, entries, [&](const PoolEntry& e) { return sensor_state_equal(e, group); });
  if (m.frames == 0) return missing(BIAS, "none for this camera and gain", REASON_NO_BIAS);
  return m;
}

Match match_flats(const Entries& entries, const Requirement& group) {
  Match m = count_matching(FLAT, entries, [&](const PoolEntry& e) { return flat_matches(e, group); });
  if (m.frames > 0) return m;
  std::set<std::string> nights;
  for (const PoolEntry& e : entries) {
    if (e.frame_type == FLAT && e.instrument == group.instrument && e.filter == group.filter && e.night) {
      nights.insert(*e.night);
    }
  }
  if (nights.empty()) return missing(FLAT, "none for this filter", REASON_NO_FLAT_FOR_FILTER);
  const std::string listed = join(std::vector<std::string>(nights.begin(), nights.end()), ", ");
  return missing(FLAT, "none from this night; flats exist from " + listed, REASON_FLAT_OTHER_NIGHTS, {listed});
}

namespace {

// The dark flats rule over the flats that may be the group's and the dark flats and bias frames
// that may stand beside them, each list in pool order; either may be the whole pool.
Match dark_flats_from(const Entries& flats, const Entries& entries, const Requirement& group) {
  std::vector<std::optional<double>> wanted;
  for (const PoolEntry& e : flats) {
    if (flat_matches(e, group) && std::find(wanted.begin(), wanted.end(), e.exposure_seconds) == wanted.end()) {
      wanted.push_back(e.exposure_seconds);
    }
  }
  if (wanted.empty()) {
    return {.kind = std::string(DARK_FLAT),
            .frames = 0,
            .status = std::string(STATUS_NOT_NEEDED),
            .detail = "no flats to calibrate",
            .reason = std::string(REASON_NO_FLATS)};
  }
  Match m = count_matching(DARK_FLAT, entries, [&](const PoolEntry& e) {
    return sensor_state_equal(e, group) &&
           std::any_of(wanted.begin(), wanted.end(), [&](const std::optional<double>& exposure) {
             return close_enough(e.exposure_seconds, exposure, EXPOSURE_TOLERANCE_S);
           });
  });
  if (m.frames > 0) return m;
  const bool bias = std::any_of(entries.begin(), entries.end(), [&](const PoolEntry& e) {
    return e.frame_type == BIAS && sensor_state_equal(e, group);
  });
  if (bias) {
    return missing(DARK_FLAT, "none at the flats' exposure (bias could stand in)", REASON_DARK_FLAT_EXPOSURE, {"bias"});
  }
  return missing(DARK_FLAT, "none at the flats' exposure", REASON_DARK_FLAT_EXPOSURE);
}

}  // namespace

Match match_dark_flats(const Entries& entries, const Requirement& group) {
  return dark_flats_from(entries, entries, group);
}

std::vector<PoolEntry> pool(db::Session& db) { return pool(db, exclusions::exclusions(db)); }

namespace {

// The light groups are formed here rather than by the catalogue's GROUP BY over night and project
// name, which sorted every raw light on twelve keys; these are the catalogue's own rules for
// grouping and ordering.
constexpr int LIGHT_KEYS = 12;
constexpr size_t LIGHT_EXPOSURE = 9;

// One key of the current row, valid until the next step.
struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0.0;
  std::string_view bytes;
};

// A group's key as stored once it is formed.
struct StoredCell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0.0;
  std::string bytes;
};

Cell cell_of(const StoredCell& c) { return {c.type, c.integer, c.real, c.bytes}; }

// The catalogue's comparison of two values under BINARY collation: NULL first, then numbers
// (an integer and a real compared by value), then text, then blobs, both bytewise.
int storage_class(int type) {
  switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
  }
}

int compare_integer_real(int64_t i, double r) {
  // Beyond what a double carries exactly the double side decides; within it compare as doubles,
  // then as integers so 2^53 + 1 stays apart from 2^53.
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const auto ri = static_cast<int64_t>(r);
  if (i < ri) return -1;
  if (i > ri) return 1;
  const auto di = static_cast<double>(i);
  if (di < r) return -1;
  if (di > r) return 1;
  return 0;
}

int compare_cells(const Cell& a, const Cell& b) {
  const int ca = storage_class(a.type), cb = storage_class(b.type);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (ca == 0) return 0;
  if (ca == 1) {
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.integer < b.integer ? -1 : a.integer > b.integer;
    if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT) return a.real < b.real ? -1 : a.real > b.real;
    if (a.type == SQLITE_INTEGER) return compare_integer_real(a.integer, b.real);
    return -compare_integer_real(b.integer, a.real);
  }
  const size_t n = std::min(a.bytes.size(), b.bytes.size());
  const int c = n ? std::memcmp(a.bytes.data(), b.bytes.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size();
}

// Equal under `compare_cells` means equal hash: numbers by their value as a double (0 and -0
// alike), text and blobs by their bytes.
size_t hash_cell(const Cell& c) {
  switch (storage_class(c.type)) {
    case 0: return 0x9e3779b9u;
    case 1: {
      double v = c.type == SQLITE_INTEGER ? static_cast<double>(c.integer) : c.real;
      if (v == 0.0) v = 0.0;
      return std::hash<double>{}(v);
    }
    default: return std::hash<std::string_view>{}(c.bytes) ^ static_cast<size_t>(storage_class(c.type));
  }
}

// `summed`: the cell is added up, so a text or blob also needs the number SUM reads from it.
void read_cell(sqlite3_stmt* h, int i, Cell& c, bool summed) {
  c.type = sqlite3_column_type(h, i);
  switch (c.type) {
    case SQLITE_INTEGER: c.integer = sqlite3_column_int64(h, i); break;
    case SQLITE_FLOAT: c.real = sqlite3_column_double(h, i); break;
    case SQLITE_TEXT:
      c.bytes = {reinterpret_cast<const char*>(sqlite3_column_text(h, i)),
                 static_cast<size_t>(sqlite3_column_bytes(h, i))};
      c.real = summed ? sqlite3_column_double(h, i) : 0.0;  // the text stays as it was
      break;
    case SQLITE_BLOB: {
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(h, i));
      c.bytes = {blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(h, i))};
      c.real = summed ? sqlite3_column_double(h, i) : 0.0;
      break;
    }
    default: break;
  }
}

db::Value value_of(const Cell& c) {
  switch (c.type) {
    case SQLITE_NULL: return db::null_value();
    case SQLITE_INTEGER: return c.integer;
    case SQLITE_FLOAT: return c.real;
    case SQLITE_TEXT: return std::string(c.bytes);
    default: return db::Blob{std::string(c.bytes)};
  }
}

db::Value value_of(const StoredCell& c) { return value_of(cell_of(c)); }

// SUM as the linked catalogue library computes it: integers add exactly until a real joins, then
// every value is added as a double in row order; NULLs are skipped and nothing added stays absent
// (read as 0.0, as the old COALESCE did). A group's exposures are one key, so the order of its
// rows never changes the sum.
struct Sum {
  int64_t integer = 0;
  double real = 0.0;
  bool approximate = false;
  bool any = false;

  void add(const Cell& c) {
    if (c.type == SQLITE_NULL) return;
    any = true;
    if (c.type == SQLITE_INTEGER) {
      real += static_cast<double>(c.integer);
      if (!approximate && __builtin_add_overflow(integer, c.integer, &integer)) {
        throw ValueError("integer overflow");
      }
    } else {
      real += c.real;
      approximate = true;
    }
  }
  double value() const { return !any ? 0.0 : approximate ? real : static_cast<double>(integer); }
};

// Rows folded by their N keys as the catalogue's GROUP BY folds them, handed back in its ORDER BY
// order over those keys. Each group keeps the key of its first row.
template <size_t N, class Totals>
class CellGroups {
 public:
  struct Group {
    std::array<StoredCell, N> key;
    Totals totals;
  };

  // The totals of the group of these keys.
  Totals& of(const std::array<Cell, N>& cells) {
    // The catalogue hands rows over in index order, so a row mostly belongs to the group of the
    // row before it.
    if (last_ < groups_.size() && same_key(groups_[last_], cells)) return groups_[last_].totals;
    size_t hash = 0;
    for (size_t i = 0; i < N; ++i) hash = hash * 1000003u ^ hash_cell(cells[i]);
    for (auto [it, end] = by_hash_.equal_range(hash); it != end; ++it) {
      if (same_key(groups_[it->second], cells)) {
        last_ = it->second;
        return groups_[last_].totals;
      }
    }
    last_ = groups_.size();
    by_hash_.emplace(hash, last_);
    Group& group = groups_.emplace_back();
    for (size_t i = 0; i < N; ++i) {
      const Cell& c = cells[i];
      group.key[i] = {c.type, c.integer, c.real, std::string(c.bytes)};
    }
    return group.totals;
  }

  size_t size() const { return groups_.size(); }

  std::vector<const Group*> sorted() const {
    std::vector<const Group*> order;
    order.reserve(groups_.size());
    for (const Group& g : groups_) order.push_back(&g);
    std::sort(order.begin(), order.end(), [](const Group* a, const Group* b) {
      for (size_t i = 0; i < N; ++i) {
        if (const int c = compare_cells(cell_of(a->key[i]), cell_of(b->key[i])); c != 0) return c < 0;
      }
      return false;
    });
    return order;
  }

  // The key as the catalogue returns a grouped column.
  static std::vector<db::Value> values(const Group& g) {
    std::vector<db::Value> out;
    out.reserve(N);
    for (const StoredCell& c : g.key) out.push_back(value_of(c));
    return out;
  }

 private:
  static bool same_key(const Group& group, const std::array<Cell, N>& cells) {
    for (size_t i = 0; i < N; ++i) {
      if (compare_cells(cell_of(group.key[i]), cells[i]) != 0) return false;
    }
    return true;
  }

  std::vector<Group> groups_;
  std::unordered_multimap<size_t, size_t> by_hash_;
  size_t last_ = SIZE_MAX;
};

struct LightGroup {
  int64_t lights = 0;
  Sum seconds;
  int64_t usable_lights = 0;
  Sum usable_seconds;
};

}  // namespace

namespace detail {

query::Sql light_rows_query(const std::optional<std::string>& project) {
  const query::Sql usable = query::all_of({verdicts::KEPT("f"), query::Sql("f.quarantined_at IS NULL")});
  // No grouping and no order: the catalogue hands the lights over as its index holds them, with
  // no sort over twelve keys, and the program groups them on the way.
  query::Sql sql = query::Sql("SELECT f.project_id, f.session_id, " + std::string(GROUP_COLUMNS) + ", CASE WHEN ") +
                   usable + query::Sql(" THEN 1 ELSE 0 END FROM frame AS f WHERE ") + raw_data::raw_lights("f");
  if (project) sql += query::Sql(" AND f.project_id IN (SELECT id FROM project WHERE name = ?)", {*project});
  return sql;
}

query::Sql light_names_query(const std::optional<std::string>& project) {
  if (!project) return query::Sql("SELECT 0, id, session_date FROM session UNION ALL SELECT 1, id, name FROM project");
  // One project's lights name only its own blocks and the projects of its name.
  return query::Sql(
      "SELECT 0, id, session_date FROM session WHERE id IN (SELECT session_id FROM frame WHERE project_id IN"
      " (SELECT id FROM project WHERE name = ?)) UNION ALL SELECT 1, id, name FROM project WHERE name = ?",
      {*project, *project});
}

}  // namespace detail

namespace {

// A block's night or a project's name by id, as a join on the id would find it.
class NamesById {
 public:
  NamesById(db::Session& db, const std::optional<std::string>& project) {
    const query::Sql sql = detail::light_names_query(project);
    db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
      sqlite3_stmt* h = row.handle();
      Cell c;
      read_cell(h, 2, c, false);
      auto& into = sqlite3_column_int64(h, 0) == 0 ? nights_ : names_;
      into.try_emplace(sqlite3_column_int64(h, 1), StoredCell{c.type, c.integer, c.real, std::string(c.bytes)});
    });
  }

  // The cell of the id in column `at` of the current row: NULL for NULL, an id of no row, or a
  // value that equals no integer id.
  Cell night(sqlite3_stmt* h, int at) { return nights_cache_.of(h, at, nights_); }
  Cell name(sqlite3_stmt* h, int at) { return names_cache_.of(h, at, names_); }

 private:
  using Table = std::unordered_map<int64_t, StoredCell>;
  // Consecutive lights mostly share their block and project.
  struct Last {
    bool valid = false;
    int64_t id = 0;
    Cell cell;
    Cell of(sqlite3_stmt* h, int at, const Table& table) {
      if (sqlite3_column_type(h, at) != SQLITE_INTEGER) return {};
      const int64_t wanted = sqlite3_column_int64(h, at);
      if (valid && id == wanted) return cell;
      const auto found = table.find(wanted);
      valid = true;
      id = wanted;
      cell = found == table.end() ? Cell{} : cell_of(found->second);
      return cell;
    }
  };
  Table nights_;
  Table names_;
  Last nights_cache_;
  Last names_cache_;
};

std::vector<Requirement> light_groups(db::Session& db, const std::optional<std::string>& project) {
  NamesById names(db, project);
  const query::Sql sql = detail::light_rows_query(project);
  CellGroups<LIGHT_KEYS, LightGroup> groups;
  std::array<Cell, LIGHT_KEYS> cells;
  db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
    sqlite3_stmt* h = row.handle();
    cells[0] = names.night(h, 1);
    cells[1] = names.name(h, 0);
    for (size_t i = 2; i < LIGHT_KEYS; ++i) read_cell(h, static_cast<int>(i), cells[i], i == LIGHT_EXPOSURE);
    LightGroup& group = groups.of(cells);
    const Cell& exposure = cells[LIGHT_EXPOSURE];
    ++group.lights;
    group.seconds.add(exposure);
    if (sqlite3_column_int64(h, LIGHT_KEYS) != 0) {
      ++group.usable_lights;
      group.usable_seconds.add(exposure);
    }
  });
  std::vector<Requirement> out;
  out.reserve(groups.size());
  for (const auto* g : groups.sorted()) {
    Requirement r = detail::group_of(db::Row(groups.values(*g), nullptr));
    r.lights = g->totals.lights;
    r.seconds = g->totals.seconds.value();
    r.usable_lights = g->totals.usable_lights;
    r.usable_seconds = g->totals.usable_seconds.value();
    out.push_back(std::move(r));
  }
  return out;
}

// The pool's keys in the order its entries are grouped and sorted in; `ENTRY_COLUMNS` lists the
// same columns in another order.
constexpr size_t POOL_KEYS = 11;
constexpr std::array<size_t, POOL_KEYS> ENTRY_ORDER{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 7};

struct PoolCount {
  int64_t frames = 0;
};

// The pool's keys in their grouping order, and where they are read from; the night is looked up
// by the capture block's id, which the last column holds.
constexpr std::string_view POOL_ROW_COLUMNS =
    "f.frame_type, f.instrument, f.gain, f.offset, f.set_temp_c, f.exposure_seconds, f.binning_x, f.binning_y,"
    " f.read_mode, f.filter, f.session_id";
constexpr int POOL_BLOCK = POOL_KEYS - 1;
query::Sql pool_rows_from() {
  return query::Sql(" FROM frame AS f WHERE f.frame_type IN (?, ?, ?, ?)",
                    {std::string(DARK), std::string(BIAS), std::string(FLAT), std::string(DARK_FLAT)});
}

}  // namespace

namespace detail {

query::Sql pool_rows_query() { return query::Sql("SELECT " + std::string(POOL_ROW_COLUMNS)) + pool_rows_from(); }

}  // namespace detail

namespace {

// The pool entries among the calibration frames `sql` reads (`pool_rows_query` or a narrowing of
// it).
std::vector<PoolEntry> pool_of(db::Session& db, const exclusions::Exclusions& confirmed, const query::Sql& sql) {
  // Grouped here rather than by the catalogue's GROUP BY, which sorted every calibration frame on
  // eleven keys. Nights are looked up as the light groups look them up, instead of a join that
  // sought each frame's capture block in the catalogue.
  const std::vector<exclusions::SeriesKey> keys = exclusions::keys_of(confirmed);
  NamesById names(db, std::nullopt);
  CellGroups<POOL_KEYS, PoolCount> groups;
  std::array<Cell, POOL_KEYS> cells;
  db.each_step(sql.text, sql.params, [&](const db::Statement& row) {
    sqlite3_stmt* h = row.handle();
    for (int i = 0; i < POOL_BLOCK; ++i) read_cell(h, i, cells[static_cast<size_t>(i)], false);
    cells[POOL_BLOCK] = names.night(h, POOL_BLOCK);
    ++groups.of(cells).frames;
  });
  std::vector<PoolEntry> out;
  for (const auto* g : groups.sorted()) {
    std::vector<db::Value> key = groups.values(*g);
    std::vector<db::Value> values;
    values.reserve(POOL_KEYS);
    for (const size_t i : ENTRY_ORDER) values.push_back(std::move(key[i]));
    PoolEntry e = detail::entry_of(db::Row(std::move(values), nullptr), 0, g->totals.frames);
    if (!detail::excluded(keys, e)) out.push_back(std::move(e));
  }
  return out;
}

// The pool of the cameras `groups` were taken with. A group is matched against its own camera's
// entries alone, so these groups are matched as against the whole pool; a text read from a blob
// is its bytes, hence the cast.
std::vector<PoolEntry> pool_of_cameras(db::Session& db, const std::vector<Requirement>& groups) {
  std::set<std::optional<std::string>> cameras;
  for (const Requirement& group : groups) cameras.insert(group.instrument);
  std::string named;
  db::Params params;
  for (const auto& camera : cameras) {
    if (!camera) continue;
    named += params.empty() ? "?" : ", ?";
    params.emplace_back(*camera);
  }
  std::vector<std::string> alternatives;
  if (!params.empty()) alternatives.push_back("CAST(f.instrument AS TEXT) IN (" + named + ")");
  if (cameras.contains(std::nullopt)) alternatives.emplace_back("f.instrument IS NULL");
  query::Sql sql = detail::pool_rows_query();
  sql += query::Sql(" AND (" + join(alternatives, " OR ") + ")", std::move(params));
  return pool_of(db, exclusions::exclusions(db), sql);
}

}  // namespace

std::vector<PoolEntry> pool(db::Session& db, const exclusions::Exclusions& confirmed) {
  return pool_of(db, confirmed, detail::pool_rows_query());
}

PoolAndSeries pool_and_series(db::Session& db, const exclusions::Exclusions& confirmed) {
  // Two reads: the pool's columns all sit in ix_frame_type_rollup, so it never opens a frame row,
  // while a background sits in the row itself; only the series read opens rows.
  PoolAndSeries out;
  out.pool = pool(db, confirmed);
  out.series = exclusions::series(db);
  return out;
}

namespace {

void evaluate(std::vector<Requirement>& groups, const std::vector<PoolEntry>& pool, bool cleaned_only) {
  GroupMatcher matcher(pool);
  for (Requirement& group : groups) {
    if (cleaned_only && group.usable_lights == 0) continue;
    group.matches = matcher.matches(group);
  }
}

}  // namespace

std::vector<Requirement> requirements(db::Session& db, bool cleaned_only, const std::optional<std::string>& project) {
  std::vector<Requirement> groups = light_groups(db, project);
  if (groups.empty()) return groups;
  // One project's lights are a few cameras of the archive's.
  evaluate(groups, project ? pool_of_cameras(db, groups) : pool(db), cleaned_only);
  return groups;
}

std::vector<Requirement> requirements(db::Session& db, const std::vector<PoolEntry>& pool, bool cleaned_only,
                                      const std::optional<std::string>& project) {
  std::vector<Requirement> groups = light_groups(db, project);
  evaluate(groups, pool, cleaned_only);
  return groups;
}

}  // namespace corvane::matching
