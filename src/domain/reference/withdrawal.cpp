/*
 * Takes back verdicts and sky measurements that depend on a frame's inputs. `invalidate` loads the
 * changed frames, collects the photometric keys they touch, withdraws and writes each frame, then
 * does the same for measured peers that share a key. The keys have to be collected first, because
 * `withdraw_assessment` removes the judged filter from the detail they are partly built from.
 * `repair_stale_contexts` feeds the same path with frames whose stored filter and judged filter
 * disagree.
 */
#include "domain/reference/withdrawal.hpp"

#include <algorithm>
#include <unordered_set>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/archive/verdicts.hpp"
#include "domain/reference/photometric_key.hpp"
#include "util/json.hpp"

namespace corvane::withdrawal {

namespace {

using photometric_key::PhotometricKey;
using Groups = std::unordered_set<PhotometricKey, photometric_key::PhotometricKeyHash>;

constexpr std::string_view SKY_MEASURED = "measured";

// Only the columns the withdrawal reads: never the wide header columns of every measured light.
constexpr const char* COLUMNS =
    "SELECT id, frame_type, processing_origin, capture_purpose, instrument, telescope, focal_length_mm,"
    " gain, \"offset\", set_temp_c, binning_x, read_mode, filter, exposure_seconds, analysis_status,"
    " analysis_status_source, analysis_status_reason, analysis_detail, quality IS NOT NULL FROM frame";

// A partly filled frame: members outside `COLUMNS` keep their defaults, so it must not be stored
// back as a whole record. `write` updates the verdict and sky columns only.
struct Loaded {
  db::Frame frame;
  bool has_quality = false;
};

// A stored JSON column as readers take it: older rows hold the JSON text as a JSON string,
// which is parsed once more; text that is no JSON at all is kept as a plain string (the wrong
// shape, so it proves nothing but is not lost).
std::optional<Json> stored_json(const db::Row& row, size_t i) {
  if (row.is_null(i)) return std::nullopt;
  const std::string text = row.text(i);
  Json value;
  try {
    value = parse_json(text);
  } catch (const ValueError&) {
    return Json(text);
  }
  // Only a string that holds an object is unwrapped; one holding a number, a list or plain text
  // stays a string.
  if (value.is_string()) {
    try {
      Json inner = parse_json(value.get<std::string>());
      if (inner.is_object()) return inner;
    } catch (const ValueError&) {
    }
  }
  // A stored JSON null counts as no detail, just like a NULL column.
  if (value.is_null()) return std::nullopt;
  return value;
}

// The indexes follow the order of the SELECT list in `COLUMNS`; a column added or moved there has
// to be moved here as well.
Loaded read_loaded(const db::Row& row) {
  Loaded out;
  db::Frame& f = out.frame;
  f.id = row.integer(0);
  f.frame_type = row.opt_text(1);
  f.processing_origin = row.opt_text(2);
  f.capture_purpose = row.opt_text(3);
  f.instrument = row.opt_text(4);
  f.telescope = row.opt_text(5);
  f.focal_length_mm = row.opt_real(6);
  f.gain = row.opt_real(7);
  f.offset = row.opt_real(8);
  f.set_temp_c = row.opt_real(9);
  f.binning_x = row.opt_integer(10);
  f.read_mode = row.opt_text(11);
  f.filter = row.opt_text(12);
  f.exposure_seconds = row.opt_real(13);
  f.analysis_status = row.text(14);
  f.analysis_status_source = row.text(15);
  f.analysis_status_reason = row.opt_text(16);
  f.analysis_detail = stored_json(row, 17);
  out.has_quality = row.integer(18) != 0;
  return out;
}

void load_ids(db::Session& db, const std::vector<int64_t>& ids, std::vector<Loaded>& out) {
  query::in_chunks(ids, [&](const std::string& list, const db::Params& params) {
    db.each(std::string(COLUMNS) + " WHERE id IN " + list + " ORDER BY id", params,
            [&](const db::Row& row) { out.push_back(read_loaded(row)); });
  });
}

// Writes the verdict columns and clears the sky measurement.
void write(db::Session& db, const db::Frame& f) {
  db.exec(
      "UPDATE frame SET analysis_status = ?, analysis_status_source = ?, analysis_status_reason = ?,"
      " analysis_detail = ?, sky_measured = NULL, sky_measured_at = NULL WHERE id = ?",
      {f.analysis_status, f.analysis_status_source, db::to_value(f.analysis_status_reason),
       db::json_value(f.analysis_detail), f.id});
}

// One line judged against the measured sky is enough to tie the whole verdict to it. Missing or
// misshapen members count as no dependence.
bool rests_on_measured_sky(const std::optional<Json>& detail) {
  if (!detail || !detail->is_object()) return false;
  const auto lines = detail->find("lines");
  if (lines == detail->end() || !lines->is_array()) return false;
  return std::any_of(lines->begin(), lines->end(), [](const Json& entry) {
    if (!entry.is_object()) return false;
    const auto source = entry.find("sky_source");
    return source != entry.end() && source->is_string() && source->get<std::string>() == SKY_MEASURED;
  });
}

// The filter a stored detail names: absent when it names none; the inner optional is the
// name itself (null for no name). A value of the wrong shape names nothing.
std::optional<std::optional<std::string>> judged_filter(const std::optional<Json>& detail) {
  if (!detail || !detail->is_object()) return std::nullopt;
  const auto it = detail->find("filter");
  if (it == detail->end()) return std::nullopt;
  // The explicit inner type matters: a bare `std::nullopt` would mean that the detail names no
  // filter, whereas null here means it was judged without a filter name.
  if (it->is_null()) return std::optional<std::string>{};
  if (it->is_string()) return std::optional<std::string>{it->get<std::string>()};
  return std::nullopt;
}

// The view points into `name`, so it must not outlive the optional passed in.
std::string_view name_or_empty(const std::optional<std::string>& name) {
  return name ? std::string_view(*name) : std::string_view();
}

}  // namespace

void withdraw_assessment(db::Frame& frame, std::string_view history_key) {
  if (frame.analysis_status_source == verdicts::SOURCE) {
    frame.analysis_status = std::string(verdicts::STATUS_INCLUDED);
    frame.analysis_status_source = std::string(verdicts::SOURCE_AUTO);
    frame.analysis_status_reason.reset();
    frame.analysis_detail.reset();
    return;
  }
  if (!frame.analysis_detail || frame.analysis_detail->is_null()) return;

  const std::string key(history_key);
  Json rest = *frame.analysis_detail;
  Json history = Json::array();
  Json manual;
  bool has_manual = false;
  if (rest.is_object()) {
    // A history value of another shape stays in the remainder rather than being dropped.
    if (const auto it = rest.find(key); it != rest.end() && (it->is_array() || it->is_null())) {
      // A null history starts a new list. Erasing the key keeps the old history from being nested
      // inside the entry added below.
      if (it->is_array()) history = *it;
      rest.erase(key);
    }
    if (const auto it = rest.find("manual"); it != rest.end()) {
      // A null "manual" is erased from the remainder but not carried over, so it disappears from
      // the new detail.
      has_manual = !it->is_null();
      manual = *it;
      rest.erase("manual");
    }
    // With the default key, {"manual": m, "filter": "Ha", "filter_history": [a]} becomes
    // {"manual": m, "filter_history": [a, {"filter": "Ha"}]}. Withdrawing again leaves no
    // remainder, so no empty entry is added.
    if (!rest.empty()) history.push_back(std::move(rest));
  } else {
    // A detail that is no object has no members to separate and goes into the history whole.
    history.push_back(std::move(rest));
  }
  Json detail = Json::object();
  if (has_manual) detail["manual"] = std::move(manual);
  detail[key] = std::move(history);
  frame.analysis_detail = std::move(detail);
}

void invalidate(db::Session& db, const Changes& changes, std::string_view history_key) {
  if (changes.empty()) return;
  std::vector<int64_t> ids;
  ids.reserve(changes.size());
  for (const auto& [id, _] : changes) ids.push_back(id);
  std::vector<Loaded> frames;
  load_ids(db, ids, frames);

  Groups groups;
  for (auto& [frame, has_quality] : frames) {
    // Only project lights with a quality record contribute groups. Other changed frames are still
    // withdrawn and written below, but reach no peers.
    if (has_quality && raw_data::is_project_light(frame)) {
      const PhotometricKey key = photometric_key::key_of(frame);
      groups.insert(key);
      // `at` cannot throw, since the loaded ids were taken from `changes`. Both the old and the
      // new filter count, because the frame leaves one group and joins the other.
      groups.insert(key.with_filter(changes.at(frame.id)));
      if (auto judged = judged_filter(frame.analysis_detail)) groups.insert(key.with_filter(*judged));
    }
    withdraw_assessment(frame, history_key);
    // Written even when the verdict stayed as it was, because this is also what clears the sky
    // columns.
    write(db, frame);
  }
  if (groups.empty()) return;

  // Peers: every measured raw light of an affected group. Loaded whole before any is written,
  // so the reading statement is finished when the updates run.
  const query::Sql peers_sql =
      query::Sql(std::string(COLUMNS) + " WHERE sky_measured IS NOT NULL AND ") + raw_data::raw_lights("frame");
  std::vector<Loaded> peers;
  db.each(peers_sql.text, peers_sql.params, [&](const db::Row& row) {
    Loaded peer = read_loaded(row);
    if (changes.contains(peer.frame.id)) return;
    // The key is computed from the loaded frame rather than stored, so group membership is tested
    // here and not in the SQL.
    if (!groups.contains(photometric_key::key_of(peer.frame))) return;
    peers.push_back(std::move(peer));
  });
  for (auto& peer : peers) {
    // The sky measurement of a peer is cleared in either case; its verdict goes only if a line
    // relied on that measurement.
    if (rests_on_measured_sky(peer.frame.analysis_detail)) withdraw_assessment(peer.frame, history_key);
    write(db, peer.frame);
  }
}

Changes stale_filter_contexts(db::Session& db) {
  Changes out;
  db.each("SELECT id, filter, analysis_detail FROM frame WHERE analysis_detail IS NOT NULL ORDER BY id", {},
          [&](const db::Row& row) {
            const auto judged = judged_filter(stored_json(row, 2));
            if (!judged) return;
            std::optional<std::string> current = row.opt_text(1);
            // A detail judged for "Ha" on a frame that now carries "OIII" is entered with "OIII".
            // The comparison is finished before `current` is moved from, so its view is still
            // valid.
            if (name_or_empty(*judged) != name_or_empty(current)) out.emplace(row.integer(0), std::move(current));
          });
  return out;
}

// Repaired frames do not turn up again: a window verdict loses its detail, and for others "filter"
// moves from the top level of the detail into the history, where `judged_filter` does not look.
std::vector<int64_t> repair_stale_contexts(db::Session& db) {
  return db::savepoint(db, [&] {
    const Changes stale = stale_filter_contexts(db);
    invalidate(db, stale);
    std::vector<int64_t> ids;
    ids.reserve(stale.size());
    for (const auto& [id, _] : stale) ids.push_back(id);
    return ids;
  });
}

}  // namespace corvane::withdrawal
