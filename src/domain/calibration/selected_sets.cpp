/*
 * Works out which calibration frames go with a chosen list of lights. The lights are read and
 * merged into groups, the calibration frames of the groups' cameras are indexed, and each group
 * yields four sets: darks, bias, flats and dark flats. A matcher built on the pool made from that
 * index supplies the status and detail of a set, while the frame ids are collected from the index
 * by the rules written here. The index must therefore be filled and finished before the matcher is
 * built or a list is looked up.
 */
#include "domain/calibration/selected_sets.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/matching.hpp"

namespace corvane::selected_sets {

namespace {

using matching::PoolEntry;
using matching::Requirement;

// The grouping of `requirements` without the project.
using GroupKey =
    std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
               std::optional<std::string>, std::optional<std::string>, std::optional<double>, std::optional<double>,
               std::optional<double>, std::optional<double>, std::optional<int64_t>, std::optional<int64_t>>;

// Missing values compare equal to each other, so lights that lack the same field fall into one
// group; numbers must agree exactly.
GroupKey key_of(const Requirement& g) {
  return {g.night,  g.instrument, g.telescope,        g.filter,  g.read_mode, g.gain,
          g.offset, g.set_temp_c, g.exposure_seconds, g.binning, g.binning_y};
}

// One calibration frame, held as a pool entry of one frame so the matchers' rules apply to it.
struct CalibrationFrame {
  int64_t id = 0;
  PoolEntry values;
};

// The remaining calibration frames by kind and camera, each list in ascending id, and the pool
// they make.
class FrameIndex {
 public:
  void add(CalibrationFrame frame) {
    if (frame.values.frame_type == matching::FLAT) {
      // Copies the frame, because the line after the branch moves it away; the order of the two
      // matters.
      flats_[matching::detail::flat_key(frame.values)].push_back(frame);
    }
    by_kind_camera_[{frame.values.frame_type, frame.values.instrument}].push_back(std::move(frame));
  }
  // Orders every list by id and groups the frames into the pool; call once after the last `add`.
  std::vector<PoolEntry> finish() {
    const auto by_id = [](const CalibrationFrame& a, const CalibrationFrame& b) { return a.id < b.id; };
    // The query that fills the index sets no order, so the ascending ids promised to readers come
    // from these sorts.
    for (auto& [key, frames] : by_kind_camera_) std::sort(frames.begin(), frames.end(), by_id);
    for (auto& [key, frames] : flats_) std::sort(frames.begin(), frames.end(), by_id);
    std::vector<const PoolEntry*> singles;
    // Flats sit in both maps. Walking this one alone puts each frame into the pool once. The
    // pointers lead into the lists and hold only while nothing is added.
    for (const auto& [key, frames] : by_kind_camera_) {
      for (const CalibrationFrame& f : frames) singles.push_back(&f.values);
    }
    return matching::group_pool(singles);
  }
  const std::vector<CalibrationFrame>& of(std::string_view kind, const std::optional<std::string>& camera) const {
    const auto it = by_kind_camera_.find({std::string(kind), camera});
    // The shared empty list lets a miss return a reference as well. Results stay valid as long as
    // the index lives and is not added to.
    return it == by_kind_camera_.end() ? none_ : it->second;
  }
  // The flats of the group's camera, both binnings, filter and night: the flat rule.
  const std::vector<CalibrationFrame>& flats_of(const Requirement& group) const {
    const auto it = flats_.find(matching::detail::flat_key(group));
    return it == flats_.end() ? none_ : it->second;
  }

 private:
  std::map<matching::detail::FlatKey, std::vector<CalibrationFrame>> flats_;
  std::map<std::pair<std::string, std::optional<std::string>>, std::vector<CalibrationFrame>> by_kind_camera_;
  std::vector<CalibrationFrame> none_;
};

std::vector<Requirement> selected_groups(db::Session& db, std::vector<int64_t> ids) {
  // Sorting brings repeated ids together so that `unique` can drop them; a light listed twice
  // would otherwise be counted twice if its copies fell into different chunks.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<Requirement> groups;
  std::map<GroupKey, size_t> index;
  const query::Sql raw = raw_data::raw_lights("f");
  query::in_chunks(ids, [&](const std::string& list, const db::Params& chunk) {
    db::Params params = chunk;
    // Parameters bind by position: the id list stands ahead of the raw-light condition in the
    // text, so its values come first.
    params.insert(params.end(), raw.params.begin(), raw.params.end());
    // The left join keeps lights without a session; their night is simply missing.
    const std::string sql = "SELECT s.session_date, NULL, " + std::string(matching::detail::GROUP_COLUMNS) +
                            " FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id WHERE f.id IN " + list +
                            " AND " + raw.text + " ORDER BY f.id";
    db.each(sql, params, [&](const db::Row& row) {
      Requirement light = matching::detail::group_of(row);
      // Read before `light` is moved into `groups`. A missing exposure adds a light but no
      // seconds.
      const double exposure = light.exposure_seconds.value_or(0.0);
      // `groups.size()` is taken before the push, so it is the slot a new group will get; for a
      // known key it is ignored and the stored slot is used.
      auto [it, added] = index.try_emplace(key_of(light), groups.size());
      if (added) groups.push_back(std::move(light));
      // Taken after the push, which may move the whole vector. Every light found counts as usable
      // here, so the plain and usable totals grow together.
      Requirement& g = groups[it->second];
      g.lights += 1;
      g.usable_lights += 1;
      g.seconds += exposure;
      g.usable_seconds += exposure;
    });
  });
  return groups;
}

// The calibration frames of `cameras` alone: every rule below compares a frame's camera with the
// group's, so the frames of other cameras could never be chosen.
FrameIndex calibration_frames(db::Session& db, const exclusions::Exclusions& confirmed,
                              const std::set<std::optional<std::string>>& cameras) {
  const std::vector<exclusions::SeriesKey> keys = exclusions::keys_of(confirmed);
  FrameIndex index;
  std::vector<std::string> named;
  for (const std::optional<std::string>& camera : cameras) {
    // Cameras without a name are set aside, since SQL's IN never matches NULL; the IS NULL
    // condition below brings them back when a group needs them.
    if (camera) named.push_back(*camera);
  }
  query::Sql camera = query::in_texts("f", "instrument", named);
  if (cameras.contains(std::nullopt)) camera = query::any_of({camera, query::Sql("f.instrument IS NULL")});
  const query::Sql kinds("f.frame_type IN (?, ?, ?, ?)",
                         {std::string(matching::DARK), std::string(matching::BIAS), std::string(matching::FLAT),
                          std::string(matching::DARK_FLAT)});
  const std::string select = "SELECT f.id, " + std::string(matching::detail::ENTRY_COLUMNS) +
                             " FROM frame AS f LEFT JOIN session AS s ON s.id = f.session_id WHERE ";
  // Every column read sits in ix_frame_type_rollup, where the cameras' frames are picked out of
  // the entries of their types: no frame row is opened.
  const query::Sql sql = query::Sql(select) + kinds + query::Sql(" AND ") + camera;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    CalibrationFrame f{.id = row.integer(0), .values = matching::detail::entry_of(row, 1, 1)};
    // Excluded frames are dropped before they are indexed, so they reach neither the id lists nor
    // the pool behind the matcher.
    if (!matching::detail::excluded(keys, f.values)) index.add(std::move(f));
  });
  return index;
}

template <class Rule>
std::vector<int64_t> ids_where(const std::vector<CalibrationFrame>& frames, Rule rule) {
  // Keeps the order of the input, so ids from a finished index come out ascending.
  std::vector<int64_t> out;
  for (const CalibrationFrame& f : frames) {
    if (rule(f.values)) out.push_back(f.id);
  }
  return out;
}

}  // namespace

bool SelectedSet::missing() const { return status == matching::STATUS_MISSING; }
bool SelectedSet::is_short() const { return status == matching::STATUS_SHORT; }

std::vector<SelectedSet> selected_sets(db::Session& db, const std::vector<int64_t>& light_ids) {
  std::vector<SelectedSet> out;
  if (light_ids.empty()) return out;
  const std::vector<Requirement> groups = selected_groups(db, light_ids);
  if (groups.empty()) return out;
  // The pool is grouped from the calibration frames read here, so it leaves out exactly the
  // frames left out below and costs no read of its own.
  std::set<std::optional<std::string>> cameras;
  // A set, so a camera shared by many groups is asked for once; a missing camera is a member like
  // the others.
  for (const Requirement& g : groups) cameras.insert(g.instrument);
  // Not const, because `finish` still has to sort the lists on the next line.
  FrameIndex frames = calibration_frames(db, exclusions::exclusions(db), cameras);
  matching::GroupMatcher matcher(frames.finish());

  // Groups that share what a rule looks at share its frames: each list is collected once.
  using matching::detail::SensorState;
  // Each key must hold everything its rule reads from the group. If a rule came to depend on
  // another field and the key did not, a later group would be given the ids collected for an
  // earlier one.
  std::map<std::pair<SensorState, std::optional<double>>, std::vector<int64_t>> darks;
  std::map<SensorState, std::vector<int64_t>> bias;
  std::map<std::pair<SensorState, std::vector<std::optional<double>>>, std::vector<int64_t>> dark_flats;
  const auto tolerance = matching::EXPOSURE_TOLERANCE_S;
  for (const Requirement& g : groups) {
    const SensorState state = matching::detail::sensor_state(g);
    const auto sensor = [&](const PoolEntry& v) { return matching::sensor_matches(v, g); };
    const std::vector<CalibrationFrame>& flats = frames.flats_of(g);
    std::vector<std::optional<double>> flat_exposures;
    std::vector<int64_t> flat_ids;
    for (const CalibrationFrame& f : flats) {
      flat_ids.push_back(f.id);
      flat_exposures.push_back(f.values.exposure_seconds);
    }
    // Sorted and without repeats, flat exposures 2, 1, 2 become 1, 2, so groups whose flats differ
    // only in order or number share one cache entry.
    std::sort(flat_exposures.begin(), flat_exposures.end());
    flat_exposures.erase(std::unique(flat_exposures.begin(), flat_exposures.end()), flat_exposures.end());

    const auto collect = [](auto& cache, const auto& key, auto collect_ids) -> const std::vector<int64_t>& {
      auto it = cache.find(key);
      // The ids are collected on a miss only. The returned reference stays good while further
      // entries are added, because a map's insertions do not move its elements.
      if (it == cache.end()) it = cache.emplace(key, collect_ids()).first;
      return it->second;
    };
    const std::vector<int64_t>& dark_ids = collect(darks, std::make_pair(state, g.exposure_seconds), [&] {
      return ids_where(frames.of(matching::DARK, g.instrument), [&](const PoolEntry& v) {
        return sensor(v) && matching::close_enough(v.exposure_seconds, g.exposure_seconds, tolerance);
      });
    });
    const std::vector<int64_t>& bias_ids =
        collect(bias, state, [&] { return ids_where(frames.of(matching::BIAS, g.instrument), sensor); });
    const std::vector<int64_t>& dark_flat_ids = collect(dark_flats, std::make_pair(state, flat_exposures), [&] {
      return ids_where(frames.of(matching::DARK_FLAT, g.instrument), [&](const PoolEntry& v) {
        // A dark flat has to fit just one of the flat exposures. Without flats the list is empty,
        // `any_of` is false and no dark flat is chosen.
        return sensor(v) && std::any_of(flat_exposures.begin(), flat_exposures.end(), [&](auto exposure) {
                 return matching::close_enough(v.exposure_seconds, exposure, tolerance);
               });
      });
    });

    // Joins the matcher's verdict to the ids collected here. Darks and bias serve any night and
    // filter, so those fields stay empty for them, and only darks state an exposure.
    const auto emit = [&](const matching::Match& m, const std::vector<int64_t>& ids, bool per_night) {
      out.push_back({.kind = m.kind,
                     .status = m.status,
                     .detail = m.detail,
                     .frame_ids = ids,
                     .instrument = g.instrument,
                     .filter = per_night ? g.filter : std::nullopt,
                     .night = per_night ? g.night : std::nullopt,
                     .exposure_seconds = m.kind == matching::DARK ? g.exposure_seconds : std::nullopt});
    };
    const std::vector<matching::Match> matches = matcher.matches(g);
    // Matches are taken by position, so the matcher's order of dark, bias, flat, dark flat must
    // agree with the id lists paired with them here.
    emit(matches[0], dark_ids, false);
    emit(matches[1], bias_ids, false);
    emit(matches[2], flat_ids, true);
    emit(matches[3], dark_flat_ids, true);
  }
  return out;
}

}  // namespace corvane::selected_sets
