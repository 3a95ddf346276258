/*
 * Cuts a batch of scanned frames into capture sessions and files them in the catalogue. Dark flats
 * have to be told from darks before grouping, because the frame type decides whether the filter
 * enters a session key. Records are then keyed by object, night, rig with banded focal length and
 * filter, and attach writes the resulting groups to the database. Bands are computed over a whole
 * batch, so that slightly different header values of one optical train give one key. attach works
 * in two passes, since flats can be placed only once the projects of all groups are known.
 */
#include "domain/nights/grouping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/records.hpp"
#include "domain/archive/query.hpp"
#include "domain/nights/merge_redirect.hpp"
#include "domain/reference/equipment.hpp"
#include "domain/reference/target_names.hpp"
#include "domain/sky/night.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::grouping {

namespace {

template <size_t N>
bool is_one_of(const std::optional<std::string>& type, const std::array<std::string_view, N>& types) {
  // An absent type belongs to no list, and the comparison is exact, so "Flat" does not match
  // "flat".
  return type && std::find(types.begin(), types.end(), *type) != types.end();
}

// Empty and absent texts are one key value.
std::string key_text(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// Focal lengths in a key: absent equals absent, a value that is not a number equals itself, the
// rest compare exactly (so unusable values that were carried through never meet a band).
bool focal_key_equal(const std::optional<double>& a, const std::optional<double>& b) {
  // Two absent values are equal, while one absent and one present are not; after this line both
  // can be dereferenced.
  if (!a || !b) return !a && !b;
  // NaN never compares equal to itself, so without this case a record with a NaN focal length
  // would open a new group each time it was looked up.
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
  return *a == *b;
}

// Has to agree with focal_key_equal: values that compare equal must give the same hash, or equal
// keys would end up in different buckets. Absent and NaN therefore each get one fixed value of
// their own.
size_t focal_key_hash(const std::optional<double>& value) {
  if (!value) return 0x51ed270b;
  if (std::isnan(*value)) return 0x2545f491;
  // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
  if (*value == 0.0) return std::hash<double>{}(0.0);
  return std::hash<double>{}(*value);
}

// The result depends on the order of the calls, so the same text in the instrument field and in
// the telescope field leads to different seeds.
void hash_combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Key of the in-memory maps. Texts hold an empty string for absent, and a caller that wants a
// looser comparison leaves fields at their defaults: reclassify_dark_flats omits object and
// filter, night_key omits the object.
struct SessionKey {
  std::string object;
  std::string night;
  std::string instrument;
  std::string telescope;
  std::optional<double> focal_length_mm;
  std::string filter;
  bool operator==(const SessionKey& o) const {
    return object == o.object && night == o.night && instrument == o.instrument && telescope == o.telescope &&
           filter == o.filter && focal_key_equal(focal_length_mm, o.focal_length_mm);
  }
};

// Covers the same six fields as SessionKey::operator==. A field added to the comparison should be
// added here too, and one removed from the comparison must be removed here, or equal keys could
// hash differently.
struct SessionKeyHash {
  size_t operator()(const SessionKey& k) const {
    const std::hash<std::string> h;
    size_t seed = h(k.object);
    hash_combine(seed, h(k.night));
    hash_combine(seed, h(k.instrument));
    hash_combine(seed, h(k.telescope));
    hash_combine(seed, focal_key_hash(k.focal_length_mm));
    hash_combine(seed, h(k.filter));
    return seed;
  }
};

std::string night_text(QDate date) {
  // A four-digit year needs 10 characters and the terminator; snprintf cuts off anything that
  // would not fit in the 16 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year(), date.month(), date.day());
  return buf;
}

// An empty string stands for no night, whether the time is absent or cannot be read, so all such
// frames share one key value. No zone is passed, so the night rests on the site longitude, or on
// UTC without one.
std::string record_night(const FrameRecord& record) {
  return record.captured_at ? observing_night(*record.captured_at, record.site_lon).value_or(std::string())
                            : std::string();
}

}  // namespace

bool is_filtered_type(const std::optional<std::string>& frame_type) {
  return is_one_of(frame_type, FILTERED_FRAME_TYPES);
}
bool is_session_bound_type(const std::optional<std::string>& frame_type) {
  return is_one_of(frame_type, SESSION_BOUND_FRAME_TYPES);
}
bool is_pool_type(const std::optional<std::string>& frame_type) { return is_one_of(frame_type, POOL_FRAME_TYPES); }

// With the default id of 0 the record counts as not yet written, and attach leaves such a frame
// out of its updates.
FrameRecord frame_record(const fits_reader::FrameMetadata& m, int64_t frame_id) {
  return {.frame_id = frame_id,
          .object = m.object,
          .captured_at = m.captured_at,
          .site_lat = m.site_lat,
          .site_lon = m.site_lon,
          .site_elev_m = m.site_elev_m,
          .instrument = m.instrument,
          .telescope = m.telescope,
          .focal_length_mm = m.focal_length_mm,
          .frame_type = m.frame_type,
          .filter = m.filter,
          .exposure_seconds = m.exposure_seconds};
}

// ---- Nights --------------------------------------------------------------------------------

std::optional<std::string> observing_night(std::string_view captured_at, std::optional<double> longitude,
                                           std::string_view zone) {
  if (captured_at.empty()) return std::nullopt;
  const auto moment = parse_iso(captured_at);
  if (!moment) return std::nullopt;
  // A missing, NaN or infinite longitude becomes 0, where mean solar time equals UTC.
  const double lon = longitude && std::isfinite(*longitude) ? *longitude : 0.0;
  // Rounds microseconds down to milliseconds also before the epoch, where integer division would
  // round towards zero: -1500 gives -1 by division, and the negative remainder takes it to -2.
  const int64_t ms = moment->epoch_us / 1000 - (moment->epoch_us % 1000 < 0 ? 1 : 0);
  const QDate night = night::night_of(ms, lon, zone);
  if (!night.isValid()) return std::nullopt;
  return night_text(night);
}

// ---- Focal lengths -------------------------------------------------------------------------

bool usable_focal_length(std::optional<double> focal_length_mm) {
  return focal_length_mm && std::isfinite(*focal_length_mm) && *focal_length_mm > 0.0;
}

bool within_focal_tolerance(double a, double b) {
  if (!usable_focal_length(a) || !usable_focal_length(b)) return false;
  // The smaller value sets the limit, so the order of the arguments does not matter: 1000 and 1015
  // match, 1000 and 1025 do not. The relation is not transitive, as 1000 and 1030 both match 1015
  // but not each other, which is why grouping uses bands instead of comparing pairs.
  return std::max(a, b) <= std::min(a, b) * (1.0 + FOCAL_LENGTH_TOLERANCE);
}

bool same_focal_length(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return !a && !b;
  if (!usable_focal_length(a) || !usable_focal_length(b)) return focal_key_equal(a, b);
  return within_focal_tolerance(*a, *b);
}

// Walks the lengths in ascending order and cuts them into bands, each represented by its weighted
// lower median. With counts 1000:1, 1010:3, 1015:1 and 1030:2, the first band ends before 1030
// because its limit is 1020. Its total is 5, so the third frame decides, and 1000, 1010 and 1015
// all map to 1010; 1030 maps to itself.
FocalBands focal_length_bands(const std::map<double, int64_t>& counts) {
  FocalBands bands;
  std::vector<std::pair<double, int64_t>> band;  // members of the open band, ascending
  const auto close_band = [&] {
    if (band.empty()) return;
    int64_t total = 0;
    for (const auto& member : band) total += member.second;
    // Half the frames, rounded up. With an even total this picks the lower of the two middle
    // frames, so the representative is a length that really occurs and never an average.
    const int64_t need = (total + 1) / 2;
    int64_t running = 0;
    double representative = band.front().first;
    for (const auto& [length, weight] : band) {
      running += weight;
      if (running >= need) {
        representative = length;
        break;
      }
    }
    for (const auto& member : band) bands[member.first] = representative;
    band.clear();
  };
  for (const auto& [length, weight] : counts) {
    if (!usable_focal_length(length) || weight <= 0) continue;
    // The limit is measured from the smallest member, not from the previous one. Otherwise a chain
    // of small steps could stretch a band far beyond the tolerance.
    if (!band.empty() && length > band.front().first * (1.0 + FOCAL_LENGTH_TOLERANCE)) close_band();
    band.emplace_back(length, weight);
  }
  // The loop closes a band only when a longer length opens the next one, so the last band is still
  // open here.
  close_band();
  return bands;
}

FocalBands focal_length_bands(std::span<const std::optional<double>> values) {
  std::map<double, int64_t> counts;
  // Filtering comes before the insertion because a NaN key would break the ordering that std::map
  // relies on.
  for (const auto& value : values)
    if (usable_focal_length(value)) ++counts[*value];
  return focal_length_bands(counts);
}

FocalBands frame_focal_bands(std::span<const FrameRecord> records) {
  std::map<double, int64_t> counts;
  for (const FrameRecord& r : records)
    if (usable_focal_length(r.focal_length_mm)) ++counts[*r.focal_length_mm];
  return focal_length_bands(counts);
}

std::optional<double> banded_focal_length(const FrameRecord& record, const FocalBands* bands) {
  if (!usable_focal_length(record.focal_length_mm) || !bands) return record.focal_length_mm;
  // An exact lookup of a double is sound here because the bands are keyed by the very values they
  // were computed from. Bands of another batch may lack the value, and then it stands for itself.
  const auto found = bands->find(*record.focal_length_mm);
  return found == bands->end() ? record.focal_length_mm : std::optional<double>(found->second);
}

RigSignature setup_signature(const FrameRecord& record, const FocalBands* bands) {
  return {record.instrument, record.telescope, banded_focal_length(record, bands)};
}

// ---- Blocks --------------------------------------------------------------------------------

std::optional<std::string> session_filter(const FrameRecord& record) {
  if (!is_filtered_type(record.frame_type) || !record.filter) return std::nullopt;
  // Blanks are removed before the emptiness test, so a filter of blanks only counts as no filter.
  std::string text = strip(*record.filter);
  if (text.empty()) return std::nullopt;
  return text;
}

// Works in two passes, because a dark may come before the flats or lights that decide its type.
// The first pass collects the exposures of flats and lights by night and rig, the second looks up
// each dark there. With flats of 2 s and lights of 300 s in one night, a 2 s dark becomes a dark
// flat and a 300 s dark stays as it is.
int64_t reclassify_dark_flats(std::span<FrameRecord> records) {
  const FocalBands bands = frame_focal_bands(records);
  // Night and rig only: the target and the filter of calibration frames say nothing here.
  const auto comparison_key = [&](const FrameRecord& r) {
    return SessionKey{.night = record_night(r),
                      .instrument = key_text(r.instrument),
                      .telescope = key_text(r.telescope),
                      .focal_length_mm = banded_focal_length(r, &bands)};
  };
  const auto exposure_key = [](const FrameRecord& r) -> std::optional<double> {
    if (!r.exposure_seconds || !std::isfinite(*r.exposure_seconds)) return std::nullopt;
    // Rounding lets values that differ only by float noise meet in the sets: 2.00004 and 2.0 both
    // become 2.0, while 2.00006 becomes 2.0001 and stays apart.
    return round_half_even(*r.exposure_seconds, 4);
  };
  struct Exposures {
    std::set<std::optional<double>> flats;
    std::set<std::optional<double>> lights;
  };
  std::unordered_map<SessionKey, Exposures, SessionKeyHash> seen;
  bool any_dark = false;
  for (const FrameRecord& r : records) {
    if (r.frame_type == "flat")
      seen[comparison_key(r)].flats.insert(exposure_key(r));
    else if (r.frame_type == "light")
      seen[comparison_key(r)].lights.insert(exposure_key(r));
    else if (r.frame_type == "dark")
      any_dark = true;
  }
  // Without darks nothing can change, and without flats or lights there is nothing to compare
  // with.
  if (!any_dark || seen.empty()) return 0;
  int64_t changed = 0;
  for (FrameRecord& r : records) {
    if (r.frame_type != "dark") continue;
    const auto exposure = exposure_key(r);
    // Flats without a usable exposure put an empty value into the set. Skipping darks without one
    // keeps two unknown exposures from counting as a match.
    if (!exposure) continue;
    const auto found = seen.find(comparison_key(r));
    if (found == seen.end()) continue;
    // A light with the same exposure makes the dark ambiguous, and it then stays a dark.
    if (found->second.flats.contains(exposure) && !found->second.lights.contains(exposure)) {
      r.frame_type = "dark_flat";
      ++changed;
    }
  }
  return changed;
}

int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records) {
  std::vector<FrameRecord> lean;
  lean.reserve(records.size());
  for (const auto& m : records) lean.push_back(frame_record(m));
  const int64_t changed = reclassify_dark_flats(std::span<FrameRecord>(lean));
  // The lean copies were made in input order, so equal indices mean the same frame. Only the type
  // is copied back.
  if (changed > 0)
    for (size_t i = 0; i < records.size(); ++i) records[i].frame_type = lean[i].frame_type;
  return changed;
}

// Builds the groups in one pass, with a map from key to position in the result. Positions are
// stored rather than pointers because the vector may move its elements as it grows. Each record is
// copied into its group, so a later change to the input does not reach it.
std::vector<SessionGroup> group_into_sessions(std::span<const FrameRecord> records) {
  const FocalBands bands = frame_focal_bands(records);
  std::vector<SessionGroup> groups;
  std::unordered_map<SessionKey, size_t, SessionKeyHash> index;
  // Reserves for about one key per eight records; the figure affects only rehashing, not the
  // result.
  index.reserve(records.size() / 8 + 16);
  for (const FrameRecord& r : records) {
    const std::optional<double> focal = banded_focal_length(r, &bands);
    const std::optional<std::string> filter = session_filter(r);
    std::string night = record_night(r);
    SessionKey key{.object = key_text(r.object),
                   .night = night,
                   .instrument = key_text(r.instrument),
                   .telescope = key_text(r.telescope),
                   .focal_length_mm = focal,
                   .filter = key_text(filter)};
    // groups.size() is the position the new group will take, which holds because the push_back
    // below follows at once for a fresh key. For a known key the map stays unchanged and slot
    // points at the existing entry.
    auto [slot, fresh] = index.try_emplace(std::move(key), groups.size());
    if (fresh) {
      groups.push_back({.object = r.object,
                        .night = night.empty() ? std::nullopt : std::optional<std::string>(std::move(night)),
                        .instrument = r.instrument,
                        .telescope = r.telescope,
                        .focal_length_mm = focal,
                        .filter_name = filter,
                        .site_lat = r.site_lat,
                        .site_lon = r.site_lon,
                        .site_elev_m = r.site_elev_m});
    }
    groups[slot->second].frames.push_back(r);
  }
  return groups;
}

// ---- Attachment ----------------------------------------------------------------------------

namespace {

// The project a group is filed under, found or created with its alias; none for groups without
// a target and groups of only flats and dark flats.
std::optional<int64_t> group_project(db::Session& db, const SessionGroup& group, AttachResult& result) {
  if (!target_names::is_target(group.object)) return std::nullopt;
  // One frame of another type is enough to go on. A group without frames also stops here, since
  // all_of is true for an empty range.
  if (std::all_of(group.frames.begin(), group.frames.end(),
                  [](const FrameRecord& f) { return is_session_bound_type(f.frame_type); }))
    return std::nullopt;
  const std::string& raw = *group.object;
  // The left join also returns an alias whose project row is missing, with the third column NULL.
  // That tells a dangling alias apart from a text that has no alias at all.
  const auto alias = db.query_one(
      "SELECT a.id, a.project_id, p.id FROM object_alias AS a LEFT JOIN project AS p ON p.id = a.project_id "
      "WHERE a.raw_object = ?",
      {raw});
  // An alias keeps its project even where normalisation would now give another name.
  if (alias && !alias->is_null(2)) return alias->integer(1);

  const std::string name = target_names::normalise_target_name(raw);
  int64_t project = 0;
  // Several projects may carry the same name; the lowest id is taken so that repeated scans choose
  // the same one.
  if (const auto found = db.query_one("SELECT id FROM project WHERE name = ? ORDER BY id LIMIT 1", {name})) {
    project = found->integer(0);
  } else {
    db::Project created{.name = name};
    db::insert(db, created);
    project = created.id;
    ++result.projects_created;
  }
  if (alias) {
    // An alias left pointing at a project that is gone is pointed at the live one: a second
    // alias for the same text would be refused.
    db.exec("UPDATE object_alias SET project_id = ? WHERE id = ?", {project, alias->integer(0)});
  } else {
    db::ObjectAlias added{.raw_object = raw, .project_id = project};
    db::insert(db, added);
  }
  return project;
}

// The stored session with the group's key: the nearest focal length within the tolerance (an
// unusable one only when identical), then the lowest id. The header filter is compared, never a
// stated one, and the stored focal length is never moved.
std::optional<int64_t> stored_session(db::Session& db, const SessionGroup& group, std::optional<int64_t> project) {
  // Everything but the focal length is matched in SQL. A group without a project matches only
  // sessions without one.
  const query::Sql condition = query::all_of({key_text_equals("session_date", group.night),
                                               key_text_equals("instrument", group.instrument),
                                               key_text_equals("telescope", group.telescope),
                                               key_text_equals("filter_name", group.filter_name),
                                               key_project_equals("project_id", project)});
  std::optional<int64_t> best;
  double best_distance = 0.0;
  db.each("SELECT id, focal_length_mm FROM session WHERE " + condition.text + " ORDER BY id", condition.params,
          [&](const db::Row& r) {
            const std::optional<double> stored = r.opt_real(1);
            // The focal length is compared here because it needs the tolerance, which may admit
            // several sessions.
            if (!same_focal_length(stored, group.focal_length_mm)) return;
            const double distance = stored && group.focal_length_mm ? std::abs(*stored - *group.focal_length_mm) : 0.0;
            // Rows arrive by ascending id and the comparison is strict, so the lowest id wins a
            // tie: for a group at 1000, stored lengths of 1010 and 990 are equally near and the
            // first one read stays.
            if (!best || distance < best_distance) {
              best = r.integer(0);
              best_distance = distance;
            }
          });
  return best;
}

// Where one group ended up. The entries of placements run parallel to groups, and the second pass
// of attach pairs them by index.
struct Placement {
  int64_t session_id = 0;
  std::optional<int64_t> project_id;  // the session's project where the group has one
  std::optional<std::string> filter_override;
};

// Leaves the object empty, so that groups with different object texts but the same night, rig and
// filter share an entry. Flats can find their lights this way without naming the target.
SessionKey night_key(const SessionGroup& g) {
  return {.night = key_text(g.night),
          .instrument = key_text(g.instrument),
          .telescope = key_text(g.telescope),
          .focal_length_mm = g.focal_length_mm,
          .filter = key_text(g.filter_name)};
}

}  // namespace

namespace {
// Column names come from the program's own code; query::column refuses anything else.
std::string key_column(std::string_view column) { return query::column("t", column).substr(2); }
}  // namespace

query::Sql key_text_equals(std::string_view column, const std::optional<std::string>& value) {
  // The name becomes part of the SQL text and so goes through key_column; the value is passed as a
  // bound parameter.
  const std::string name = key_column(column);
  if (value && !value->empty()) return query::Sql(name + " = ?", {*value});
  // The parentheses keep the OR together when this condition is joined to others.
  return query::Sql("(" + name + " IS NULL OR " + name + " = '')");
}

query::Sql key_project_equals(std::string_view column, std::optional<int64_t> project_id) {
  const std::string name = key_column(column);
  if (project_id) return query::Sql(name + " = ?", {*project_id});
  return query::Sql(name + " IS NULL");
}

namespace {
// Above every live block and every block a merge took away: an id freed by a merge stays the
// merged-away block's, so that its merge can still be taken back.
int64_t fresh_session_id(db::Session& db) {
  // Each maximum falls back to 0, so an empty table does not turn the result into NULL. With a
  // highest live id of 7 and a highest merged-away id of 12, the new id is 13.
  const auto row = db.query_one(
      "SELECT MAX(COALESCE((SELECT MAX(id) FROM session), 0), "
      "COALESCE((SELECT MAX(source_session_id) FROM session_merge), 0))");
  return row->integer(0) + 1;
}
}  // namespace

// The first pass settles a session for each group and creates missing rows, the second decides
// project and filter per frame, and the last loop writes them. Since rows are inserted as the
// groups are visited, two groups whose object texts lead to one project and which otherwise share
// a key end up in one session: the second finds what the first created.
AttachResult attach(db::Session& db, const std::vector<SessionGroup>& groups) {
  AttachResult result;
  std::optional<int64_t> next_session_id;  // read once, on the first block created
  std::optional<equipment::Aliases> aliases;  // read once, on the first session without a setup
  std::vector<Placement> placements;
  placements.reserve(groups.size());

  for (const SessionGroup& group : groups) {
    const std::optional<int64_t> project = group_project(db, group, result);
    std::optional<int64_t> session = stored_session(db, group, project);
    if (!session)
      session = merge_redirect::matching_target(db, {.night = group.night,
                                                     .project_id = project,
                                                     .instrument = group.instrument,
                                                     .telescope = group.telescope,
                                                     .focal_length_mm = group.focal_length_mm,
                                                     .filter_name = group.filter_name,
                                                     .raw_object = group.object});
    if (!session) {
      // Read once and then counted up locally, so each further session of this batch gets the next
      // id without another query.
      if (!next_session_id) next_session_id = fresh_session_id(db);
      db::ObservingSession created{.id = (*next_session_id)++,
                                   .project_id = project,
                                   .session_date = group.night,
                                   .instrument = group.instrument,
                                   .telescope = group.telescope,
                                   .focal_length_mm = group.focal_length_mm,
                                   .filter_name = group.filter_name,
                                   .site_lat = group.site_lat,
                                   .site_lon = group.site_lon,
                                   .site_elev_m = group.site_elev_m};
      db::insert(db, created);
      session = created.id;
      ++result.sessions_created;
    }
    // Read back from the table because a session that was found, rather than created, may have its
    // own project, setup and stated filter.
    const auto row = db.query_one("SELECT project_id, setup_id, filter_override FROM session WHERE id = ?", {*session});
    if (!row) throw RuntimeError(cat("capture block ", *session, " vanished while frames were filed into it"));
    // Only an empty setup is filled in; one that is already set stays.
    if (row->is_null(1)) {
      if (!aliases) aliases = equipment::canonical_names(db);
      if (const auto setup = equipment::matching_setup_id(db, *aliases, group.instrument, group.telescope))
        db.exec("UPDATE session SET setup_id = ? WHERE id = ?", {*setup, *session});
    }
    // The project comes from the session row, which can differ from the group's own when a merge
    // redirect led here. A group without a project keeps none, even if its session has one.
    placements.push_back({*session, project ? row->opt_integer(0) : std::nullopt, row->opt_text(2)});
  }

  // Flats and dark flats follow the lights of their night, rig and filter when exactly one
  // project has such lights.
  std::unordered_map<SessionKey, std::set<int64_t>, SessionKeyHash> night_projects;
  // Runs over all groups before any frame is placed, because flats may come before their lights in
  // the batch.
  for (size_t i = 0; i < groups.size(); ++i)
    if (placements[i].project_id) night_projects[night_key(groups[i])].insert(*placements[i].project_id);

  using Target = std::tuple<int64_t, std::optional<int64_t>, std::optional<std::string>>;
  std::map<Target, std::vector<int64_t>> moves;  // (session, project, stated filter) → frame ids
  for (size_t i = 0; i < groups.size(); ++i) {
    const Placement& placed = placements[i];
    std::optional<int64_t> fallback;
    // No project or several projects under the key give no fallback, and the flats then stay
    // without a project rather than being assigned by guess.
    if (const auto found = night_projects.find(night_key(groups[i]));
        found != night_projects.end() && found->second.size() == 1)
      fallback = *found->second.begin();
    for (const FrameRecord& frame : groups[i].frames) {
      // No row has been written for this frame, so there is nothing to update.
      if (frame.frame_id == 0) continue;
      std::optional<int64_t> project;
      // The pool test comes first, so a dark or bias gets no project even when its group has one.
      if (is_pool_type(frame.frame_type))
        project = std::nullopt;
      else if (is_session_bound_type(frame.frame_type))
        project = placed.project_id ? placed.project_id : fallback;
      else
        project = placed.project_id;
      std::optional<std::string> filter;
      if (placed.filter_override && is_filtered_type(frame.frame_type)) filter = placed.filter_override;
      // Frames with the same three target values are collected under one key, so they can share an
      // UPDATE even when they come from different groups.
      moves[{placed.session_id, project, filter}].push_back(frame.frame_id);
    }
  }
  for (const auto& [target, ids] : moves) {
    const auto& [session, project, filter] = target;
    std::string sql = "UPDATE frame SET session_id = ?, project_id = ?";
    db::Params head{session, db::to_value(project)};
    // The filter column is set only when the session has a stated filter; otherwise the frame
    // keeps what it has.
    if (filter) {
      sql += ", filter = ?";
      head.emplace_back(*filter);
    }
    query::in_chunks(ids, [&](const std::string& list, const db::Params& chunk) {
      // The parameters must follow the order of the placeholders: the SET values first, then the
      // ids of this chunk.
      db::Params params = head;
      params.insert(params.end(), chunk.begin(), chunk.end());
      db.exec(sql + " WHERE id IN " + list, params);
    });
  }
  return result;
}

}  // namespace corvane::grouping
