/*
 * Records and withdraws a person's decisions on frame rows, and sums exposure per frame or per
 * filter and line. Both writers first collect the matching rows and only then update them one by
 * one. The source column ties the functions together: a hand decision marks it manual, the
 * withdrawal selects by that mark, and the per-line summary lets it outrank the stored line flags.
 * The per-frame totals are worked out in SQL, while the per-line figures need each detail record
 * parsed here.
 */
#include "domain/assessment/hand_verdicts.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "domain/archive/raw_data.hpp"
#include "domain/archive/stats.hpp"
#include "domain/archive/verdicts.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/optional_json.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::hand_verdicts {
namespace {

using query::Sql;

// A list of ids bound as one value: "IN (SELECT value FROM json_each(?))".
db::Value id_list(const std::vector<int64_t>& ids) {
  Json list = Json::array();
  for (const int64_t id : ids) list.push_back(id);
  return json_text(list);
}

// Confines a malformed record to its own row: `set_by_hand` then starts a fresh detail, and
// `line_summary` passes over the frame. Only ValueError is absorbed; other errors still reach the
// caller.
std::optional<Json> tolerant_json(const db::Row& row, size_t i) {
  try {
    return row.opt_json(i);
  } catch (const ValueError&) {
    return std::nullopt;  // not JSON: read as no record
  }
}

}  // namespace

// Status "excluded" with note "clouds" and replaced reason "low" gives "decided by hand: excluded;
// clouds; replaced: low". Deciding the same frame again passes that whole text in as `replaced`,
// so the reasons nest.
std::string hand_reason(std::string_view status, const std::optional<std::string>& note,
                        const std::optional<std::string>& replaced) {
  std::string reason = cat("decided by hand: ", status);
  if (note && !note->empty()) reason += cat("; ", *note);
  if (replaced && !replaced->empty()) reason += cat("; replaced: ", *replaced);
  return reason;
}

int64_t set_by_hand(db::Session& db, const std::vector<int64_t>& frame_ids, std::string_view status,
                    const std::optional<std::string>& note) {
  // Tested before the empty-list return, so a bad status raises even when no ids are given.
  if (status != verdicts::STATUS_INCLUDED && status != verdicts::STATUS_EXCLUDED) {
    throw ValueError(cat("a verdict is included or excluded, not '", status, "'"));
  }
  if (frame_ids.empty()) return 0;
  // Taken once, so all frames of one call carry the same time.
  const std::string decided_at = iso_utc_seconds(clock::now_us());
  struct Current {
    int64_t id;
    std::string status;
    std::string source;
    std::optional<std::string> reason;
    std::optional<Json> detail;
  };
  std::vector<Current> frames;
  // Reading everything first keeps the updates out of a running query. Each row matches once
  // however often its id is listed: {7, 7, 9} with no frame 9 writes one frame and returns 1.
  db.each(
      "SELECT id, analysis_status, analysis_status_source, analysis_status_reason, analysis_detail FROM frame"
      " WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id",
      {id_list(frame_ids)}, [&](const db::Row& row) {
        frames.push_back({row.integer(0), row.text(1), row.text(2), row.opt_text(3), tolerant_json(row, 4)});
      });
  for (const Current& frame : frames) {
    // An object keeps its other members, such as "lines". NULL, malformed text or another JSON
    // type is replaced by an empty object.
    Json detail = frame.detail && frame.detail->is_object() ? *frame.detail : Json::object();
    // Assigning the member replaces an earlier "manual", so "was" describes only the state
    // directly before this call.
    detail["manual"] =
        Json{{"status", status},
             {"note", note.value_or(std::string())},
             {"decided_at", decided_at},
             {"was", Json{{"status", frame.status}, {"source", frame.source}, {"reason", json_or_null(frame.reason)}}}};
    db.exec(
        "UPDATE frame SET analysis_status = ?, analysis_status_source = ?, analysis_status_reason = ?,"
        " analysis_detail = ? WHERE id = ?",
        {std::string(status), std::string(verdicts::SOURCE_MANUAL), hand_reason(status, note, frame.reason),
         json_text(detail), frame.id});
  }
  return static_cast<int64_t>(frames.size());
}

std::vector<int64_t> clear_by_hand(db::Session& db, const std::vector<int64_t>& frame_ids) {
  std::vector<int64_t> sessions;
  if (frame_ids.empty()) return sessions;
  std::vector<std::pair<int64_t, std::optional<int64_t>>> frames;
  db.each(
      "SELECT id, session_id FROM frame WHERE id IN (SELECT value FROM json_each(?))"
      " AND analysis_status_source = ? ORDER BY id",
      {id_list(frame_ids), std::string(verdicts::SOURCE_MANUAL)},
      [&](const db::Row& row) { frames.emplace_back(row.integer(0), row.opt_integer(1)); });
  for (const auto& [id, session] : frames) {
    // The whole detail goes, including the members `set_by_hand` had left beside "manual".
    db.exec(
        "UPDATE frame SET analysis_status = ?, analysis_status_source = ?, analysis_status_reason = NULL,"
        " analysis_detail = NULL WHERE id = ?",
        {std::string(verdicts::STATUS_INCLUDED), std::string(verdicts::SOURCE_AUTO), id});
    // Frames arrive by id, so blocks 3, 1, 3 are returned as 3, 1. A frame without a block is
    // reset too but adds nothing to the list.
    if (session && std::find(sessions.begin(), sessions.end(), *session) == sessions.end()) {
      sessions.push_back(*session);
    }
  }
  return sessions;
}

ArchiveTotals totals(db::Session& db) {
  const Sql decided = verdicts::DECIDED("f");
  const Sql usable = query::all_of({decided, verdicts::KEPT("f")});
  // The column order must match the indexes read below. TOTAL yields 0.0 where SUM would yield
  // NULL, so an archive without lights still gives a number.
  const Sql sql = Sql("SELECT COUNT(*), ") + stats::count_where(decided) + Sql(", ") + stats::count_where(usable) +
                  Sql(", ") + stats::count_where(query::all_of({decided, verdicts::RULED_OUT("f")})) + Sql(", ") +
                  Sql("TOTAL(f.exposure_seconds), ") + stats::seconds_where(usable, "f") +
                  Sql(" FROM frame AS f WHERE ") + raw_data::raw_lights("f");
  const auto row = db.query_one(sql.text, sql.params);
  ArchiveTotals t;
  if (!row) return t;
  t.lights = row->integer(0);
  t.assessed = row->integer(1);
  t.included = row->integer(2);
  t.excluded = row->integer(3);
  t.seconds_total = row->real(4);
  t.seconds_usable = row->real(5);
  return t;
}

std::vector<LineSummary> line_summary(db::Session& db, std::optional<int64_t> project_id) {
  Sql sql = Sql("SELECT f.filter, f.exposure_seconds, f.analysis_detail, f.analysis_status, f.analysis_status_source"
                " FROM frame AS f WHERE f.analysis_detail IS NOT NULL AND ") +
            verdicts::DECIDED("f");
  if (project_id) sql += Sql(" AND f.project_id = ?", {*project_id});
  // A group takes its bandwidth from the first entry met, so this order makes that the frame with
  // the lowest id.
  sql += Sql(" ORDER BY f.id");

  std::vector<LineSummary> groups;
  // Maps (filter, line) to a position in `groups`. A position stays valid when the vector grows,
  // where a pointer might not.
  std::map<std::pair<std::string, std::string>, size_t> index;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const std::optional<Json> detail = tolerant_json(row, 2);
    if (!detail || !detail->is_object()) return;
    const auto lines = detail->find("lines");
    if (lines == detail->end() || !lines->is_array()) return;
    std::string filter = row.opt_text(0).value_or(std::string());
    if (filter.empty()) filter = "-";
    const double exposure = row.opt_real(1).value_or(0.0);
    const bool by_hand = row.text(4) == verdicts::SOURCE_MANUAL;
    const bool kept = row.text(3) == verdicts::STATUS_INCLUDED;
    for (const Json& entry : *lines) {
      if (!entry.is_object()) continue;
      const auto line = entry.find("line");
      if (line == entry.end() || !line->is_string()) continue;
      const auto key = std::make_pair(filter, line->get<std::string>());
      auto found = index.find(key);
      if (found == index.end()) {
        LineSummary group;
        group.filter_name = filter;
        group.line = key.second;
        if (const auto width = entry.find("bandwidth_nm"); width != entry.end() && width->is_number()) {
          group.bandwidth_nm = width->get<double>();
        }
        found = index.emplace(key, groups.size()).first;
        groups.push_back(std::move(group));
      }
      LineSummary& group = groups[found->second];
      ++group.frames;
      // The full exposure goes to each line: a 300 s frame with Ha and OIII entries adds 300 s to
      // both, so totals of different lines must not be added up as exposure time.
      group.seconds_total += exposure;
      const auto flag = entry.find("usable");
      // A hand verdict speaks for every line of its frame.
      const bool usable = by_hand ? kept : (flag != entry.end() && flag->is_boolean() && flag->get<bool>());
      if (usable) {
        ++group.usable_frames;
        group.seconds_usable += exposure;
      }
      const auto decisive = entry.find("decisive");
      // Entries without "decisive", and frames decided by hand, stay out of both counts, so
      // `undecided_fraction` covers only automatic verdicts that carry the member.
      if (decisive != entry.end() && !by_hand) {
        ++group.measured_frames;
        if (decisive->is_boolean() && !decisive->get<bool>()) ++group.undecided_frames;
      }
    }
  });
  // Sorting makes the positions in `index` stale, so it has to come after the last row. Groups
  // with equal filter and seconds keep the order in which they were first met.
  std::stable_sort(groups.begin(), groups.end(), [](const LineSummary& a, const LineSummary& b) {
    if (a.filter_name != b.filter_name) return a.filter_name < b.filter_name;
    return a.seconds_total > b.seconds_total;
  });
  return groups;
}

}  // namespace corvane::hand_verdicts
