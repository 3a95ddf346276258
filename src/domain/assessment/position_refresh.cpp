/*
 * Works out each frame's sky position again from the header JSON stored with it and writes back
 * only the positions that differ. refresh() does this unconditionally, refresh_once() only while
 * the stored rule number is below CURRENT_RULE, and both end in rederive(). There the order
 * matters: the changes are collected, the target positions of the sessions concerned are noted,
 * the frames are overwritten, and the target positions are then computed again. Where the two
 * disagree, the results resting on that session's raw lights are withdrawn. The sole state outside
 * the database is a process-wide count of headers read.
 */
#include "domain/assessment/position_refresh.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/headers/fits_reader.hpp"
#include "domain/headers/plate_solution.hpp"
#include "domain/reference/withdrawal.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::position_refresh {
namespace {

std::atomic<int64_t> headers_read_{0};

const log::Logger& logger() {
  static const log::Logger instance("corvane.assessment.position_refresh");
  return instance;
}

struct Pending {
  int64_t id = 0;
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;
};

// A stored coordinate of the wrong shape counts as absent, so it is replaced.
std::optional<double> stored_degrees(const db::Row& row, size_t i) {
  const db::Value& v = row[i];
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  return std::nullopt;
}

bool same(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return std::abs(*a - *b) < SAME_DEGREES;
}

// A JSON array of the ids, for "IN (SELECT value FROM json_each(?))".
std::string id_list(const std::vector<int64_t>& ids, size_t from, size_t to) {
  Json list = Json::array();
  for (size_t i = from; i < to; ++i) list.push_back(ids[i]);
  return json_text(list);
}

// 1,200 ids lead to three calls, with 500, 500 and 200 ids; an empty list leads to none. Each call
// is a statement of its own, so DISTINCT or ORDER BY in it holds only within that slice.
template <class F>
void in_batches(const std::vector<int64_t>& ids, F&& fn) {
  for (size_t from = 0; from < ids.size(); from += BATCH) {
    fn(id_list(ids, from, std::min(ids.size(), from + static_cast<size_t>(BATCH))));
  }
}

// Every frame whose stored header gives another position than the stored one, in id order.
std::vector<Pending> pending_changes(db::Session& db) {
  std::vector<Pending> pending;
  // Paging resumes after the last id seen instead of using an offset; starting at the smallest
  // 64-bit number lets negative ids through as well.
  int64_t after = std::numeric_limits<int64_t>::min();
  for (;;) {
    int64_t rows = 0;
    db.each(
        "SELECT id, raw_header, frame_ra_deg, frame_dec_deg FROM frame "
        "WHERE raw_header IS NOT NULL AND id > ? ORDER BY id LIMIT ?",
        {after, BATCH}, [&](const db::Row& row) {
          // Both must advance before the early returns below. If a frame with an unusable header
          // were not counted, a full page would look short and the loop would end before the
          // remaining frames.
          ++rows;
          after = row.integer(0);
          headers_read_.fetch_add(1, std::memory_order_relaxed);
          const auto* text = std::get_if<std::string>(&row[1]);
          if (text == nullptr) return;
          const Json stored = Json::parse(*text, nullptr, false);
          if (!stored.is_object()) return;
          const fits_header::Header header = fits_header::Header::from_json(stored);
          const fits_reader::Position position = fits_reader::frame_position(header);
          // An incomplete position is ignored only when the header gives a scale on both axes.
          // With either scale missing, the absent coordinate goes on to the comparison and can
          // replace a stored number.
          if ((!position.ra_deg || !position.dec_deg) && plate_solution::angular_scale(header, 1) &&
              plate_solution::angular_scale(header, 2)) {
            // Nothing better on offer is no reason to drop what is stored.
            return;
          }
          if (same(position.ra_deg, stored_degrees(row, 2)) && same(position.dec_deg, stored_degrees(row, 3))) return;
          pending.push_back({after, position.ra_deg, position.dec_deg});
        });
    // A short page is the last one; with exactly 1,000 frames a third, empty page ends the loop.
    if (rows < BATCH) break;
  }
  return pending;
}

// The set merges sessions found by several batches, and its ascending order keeps the result
// sorted by id across batches. Frames without a session add nothing here, yet their positions are
// still written.
std::vector<db::ObservingSession> affected_sessions(db::Session& db, const std::vector<Pending>& pending) {
  std::vector<int64_t> frame_ids;
  frame_ids.reserve(pending.size());
  for (const Pending& p : pending) frame_ids.push_back(p.id);
  std::set<int64_t> session_ids;
  in_batches(frame_ids, [&](const std::string& ids) {
    db.each(
        "SELECT DISTINCT session_id FROM frame WHERE id IN (SELECT value FROM json_each(?)) "
        "AND session_id IS NOT NULL",
        {ids}, [&](const db::Row& row) { session_ids.insert(row.integer(0)); });
  });
  std::vector<db::ObservingSession> sessions;
  in_batches(std::vector<int64_t>(session_ids.begin(), session_ids.end()), [&](const std::string& ids) {
    for (db::ObservingSession& s :
         db::select<db::ObservingSession>(db, "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY id", {ids})) {
      sessions.push_back(std::move(s));
    }
  });
  return sessions;
}

// SQLite names the columns of a VALUES list column1 to column3, here id, right ascension and
// declination. `rows` must be at least 1, or the list would be empty and the statement invalid.
std::string update_sql(size_t rows) {
  std::string sql = "UPDATE frame SET frame_ra_deg = v.column2, frame_dec_deg = v.column3 FROM (VALUES ";
  for (size_t i = 0; i < rows; ++i) sql += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
  sql += ") AS v WHERE frame.id = v.column1";
  return sql;
}

// Three bound values per row, and an SQLite build may allow no more than 999 in one statement.
constexpr size_t WRITE_ROWS = 999 / 3;

// 700 changes take statements of 333, 333 and 34 rows. The values must be bound in the order id,
// ra_deg, dec_deg, which is how update_sql() reads its columns.
int64_t write_positions(db::Session& db, const std::vector<Pending>& pending) {
  int64_t written = 0;
  for (size_t from = 0; from < pending.size(); from += WRITE_ROWS) {
    const size_t to = std::min(pending.size(), from + WRITE_ROWS);
    db::Params params;
    params.reserve((to - from) * 3);
    for (size_t i = from; i < to; ++i) {
      params.emplace_back(pending[i].id);
      params.push_back(db::to_value(pending[i].ra_deg));
      params.push_back(db::to_value(pending[i].dec_deg));
    }
    written += db.exec(update_sql(to - from), params);
  }
  return written;
}

// A different source counts as a move even when the coordinates agree.
bool pointing_moved(const assessment::TargetPosition& before, const assessment::TargetPosition& after) {
  return before.source != after.source || !same(before.ra_deg, after.ra_deg) || !same(before.dec_deg, after.dec_deg);
}

// Withdraws what rests on the pointing of the blocks whose pointing moved; returns their number.
int64_t withdraw_moved(db::Session& db, const std::vector<db::ObservingSession>& sessions,
                       const std::map<int64_t, assessment::TargetPosition>& before) {
  std::vector<int64_t> moved;
  for (const db::ObservingSession& s : sessions) {
    // at() throws for an unknown id, so `before` needs an entry for every session passed in.
    if (pointing_moved(before.at(s.id), assessment::target_position(db, s))) moved.push_back(s.id);
  }
  if (moved.empty()) return 0;
  withdrawal::Changes lights;
  const query::Sql raw = raw_data::raw_lights("f");
  in_batches(moved, [&](const std::string& ids) {
    // The id list is bound first because its placeholder stands ahead of those in raw.text.
    db::Params params{ids};
    params.insert(params.end(), raw.params.begin(), raw.params.end());
    db.each(cat("SELECT f.id, f.filter FROM frame AS f WHERE f.session_id IN (SELECT value FROM json_each(?)) AND ",
                raw.text),
            params, [&](const db::Row& row) { lights[row.integer(0)] = row.opt_text(1); });
  });
  withdrawal::invalidate(db, lights, withdrawal::POSITION_HISTORY);
  return static_cast<int64_t>(moved.size());
}

int64_t rederive(db::Session& db) {
  const std::vector<Pending> pending = pending_changes(db);
  if (pending.empty()) return 0;
  const std::vector<db::ObservingSession> sessions = affected_sessions(db, pending);
  std::map<int64_t, assessment::TargetPosition> before;
  // Has to run before write_positions(); afterwards the old pointing could no longer be computed
  // and no move would show.
  for (const db::ObservingSession& s : sessions) before.emplace(s.id, assessment::target_position(db, s));
  const int64_t changed = write_positions(db, pending);
  if (const int64_t withdrawn = withdraw_moved(db, sessions, before); withdrawn > 0) {
    logger().info(cat("position refresh withdrew dependent results for ", withdrawn, " sessions"));
  }
  return changed;
}

// The rule the catalogue has reached: the row's "rule", 1 without a row or a usable number.
int64_t rule_done(db::Session& db) {
  const std::optional<db::Value> value =
      db.scalar("SELECT value FROM app_setting WHERE key = ?", {std::string(SETTINGS_KEY)});
  if (!value) return 1;
  const auto* text = std::get_if<std::string>(&*value);
  if (text == nullptr) return 1;
  const Json stored = Json::parse(*text, nullptr, false);
  if (!stored.is_object()) return 1;
  const auto rule = stored.find("rule");
  if (rule == stored.end() || !rule->is_number()) return 1;
  const double number = rule->get<double>();
  // Checked and capped before the cast, since converting a double outside the integer range is
  // undefined. A fraction is cut off: 2.7 counts as rule 2.
  if (!std::isfinite(number) || number < 1) return 1;
  return static_cast<int64_t>(std::min(number, 1e15));
}

}  // namespace

int64_t refresh(db::Session& db) {
  return db::savepoint(db, [&] { return rederive(db); });
}

std::optional<int64_t> refresh_once(db::Session& db) {
  if (rule_done(db) >= CURRENT_RULE) return std::nullopt;
  const int64_t changed = db::savepoint(db, [&] {
    const int64_t count = rederive(db);
    db::AppSetting marker{std::string(SETTINGS_KEY), Json{{"rule", CURRENT_RULE}}};
    // Stored even when no frame changed; otherwise each later call would read all the headers
    // again.
    if (db::update(db, marker) == 0) db::insert(db, marker);
    return count;
  });
  logger().info(cat("frame positions re-derived under rule ", CURRENT_RULE, ": ", changed, " changed"));
  return changed;
}

namespace detail {
int64_t headers_read() { return headers_read_.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace corvane::position_refresh
