/*
 * Keeps one row per recovery or recovery test in `backup_recovery` and turns rows into JSON.
 * `begin` inserts the row and writes its id into the run's journal, `note_error` can add an error
 * while the row still says 'running', and `finish` overwrites the outcome; the id alone links
 * these calls, and each opens its own session. Reading goes two ways: `load` and `report` take a
 * whole record, while the listing and the latest-test queries run on the caller's session and pair
 * selected columns with key names by position.
 */
#include "domain/backup/records/history.hpp"

#include <algorithm>
#include <variant>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_history {
namespace {

using record_json::member;

// Every column but the two large ones, in the table's order.
constexpr const char* LISTED_COLUMNS =
    "id, backup_id, name, source_root, destination, started_at, finished_at, kind, mode, status, total_files, "
    "selected_files, copied_files, reused_files, fits_files, catalogue_status, manifest, error, scheduled, rotation";

// Integers, reals and texts keep their type; a value of another kind, NULL included, becomes JSON
// null.
Json json_of(const db::Value& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return nullptr;
}

// A row's columns from `first` on as a map under `names`; `scheduled` as a truth value.
Json map_of(const db::Row& row, const std::vector<std::string>& names, size_t first = 0) {
  Json out = Json::object();
  // Names and columns are matched by position alone, so `names` must follow the order of the
  // SELECT. With `first` = 1, names[0] takes column 1 and column 0 is left to the caller.
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t column = first + i;
    if (names[i] == "scheduled") {
      // The null check comes before the integer read, so a NULL counts as false.
      out[names[i]] = !row.is_null(column) && row.integer(column) != 0;
    } else {
      out[names[i]] = json_of(row[column]);
    }
  }
  return out;
}

// "id, backup_id" gives "id" and "backup_id". A table prefix such as "r." would end up in the JSON
// key, so the lists passed here hold bare names.
std::vector<std::string> names_of(std::string_view columns) {
  std::vector<std::string> names;
  for (const std::string& part : split(columns, ",")) names.push_back(strip(part));
  return names;
}

Json map_of_record(const db::BackupRecovery& row) {
  // Absent values are written as explicit nulls, so a record has the same keys whatever its state.
  const auto text = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  return Json{{"id", row.id},
              {"backup_id", text(row.backup_id)},
              {"name", row.name},
              {"source_root", row.source_root},
              {"destination", row.destination},
              {"started_at", row.started_at},
              {"finished_at", text(row.finished_at)},
              {"kind", row.kind},
              {"mode", row.mode},
              {"status", row.status},
              {"total_files", row.total_files},
              {"selected_files", row.selected_files},
              {"copied_files", row.copied_files},
              {"reused_files", row.reused_files},
              {"fits_files", row.fits_files},
              {"catalogue_status", row.catalogue_status},
              {"manifest", row.manifest},
              {"error", text(row.error)},
              {"session", row.session.value_or(nullptr)},
              {"details", row.details.value_or(nullptr)},
              {"scheduled", row.scheduled},
              {"rotation", row.rotation ? Json(*row.rotation) : Json(nullptr)}};
}

// Callers can use the result without a check, as an unknown id throws. It is a copy: changes reach
// the table only through `db::update`.
db::BackupRecovery existing(db::Session& db, const std::string& session_id) {
  const auto row = db::get<db::BackupRecovery>(db, db::Params{session_id});
  if (!row) throw ValueError(UNAVAILABLE);
  return *row;
}

// The latest test per group. Timestamps are written one way (`now_text`), so their text order is
// time order, and the greatest "<started_at> <id>" is the latest test with the greater id among
// those of its second; the ranking reads only the small leading columns and aggregates, and the
// kept rows alone are read for the listed columns.
std::vector<db::Row> latest(db::Session& db, const std::string& group, const std::string& joined,
                            const std::string& columns) {
  // The mark is cut at its first space, so a stored timestamp must not contain one: from "T1 a7",
  // instr gives 3 and substr from 4 gives the id "a7". Status is not filtered, so an unfinished or
  // failed test can be the latest. The arguments become SQL text as they are and must be fixed
  // fragments, never outside input.
  const std::string sql = cat(
      "WITH latest AS (SELECT ", group, " AS grouping, MAX(r.started_at || ' ' || r.id) AS mark FROM backup_recovery r ",
      joined, " WHERE r.kind = 'test' AND ", group, " IS NOT NULL GROUP BY ", group, ") ",
      "SELECT latest.grouping, ", columns,
      " FROM latest JOIN backup_recovery r ON r.id = substr(latest.mark, instr(latest.mark, ' ') + 1)");
  return db.query(sql);
}

}  // namespace

std::string now() { return now_text(); }

std::string begin(const RecoveryStart& plan, manifest::Manifest& manifest, const std::string& kind,
                  const std::string& mode, bool catalogue, std::optional<int64_t> rotation) {
  db::BackupRecovery row;
  // Made outside the lambda because the journal entries below need it after the session has ended.
  row.id = random_hex(16);
  db::session_scope([&](db::Session& db) {
    std::optional<db::BackupRun> version;
    if (plan.backup_id) version = db::get<db::BackupRun>(db, db::Params{*plan.backup_id});
    row.backup_id = version ? std::optional<std::string>(version->id) : std::nullopt;
    // The plan's own text wins, then the version's, then an empty text; the source root follows
    // the same order.
    row.name = !plan.name.empty() ? plan.name : version ? version->name : std::string();
    row.source_root = !plan.source_root.empty() ? plan.source_root : version ? version->root : std::string();
    row.destination = plan.root;
    row.started_at = now();
    row.kind = kind;
    row.mode = mode;
    // A plan of 5 items with a total of 200 is recorded as 5 of 200; without a total it becomes 5
    // of 5.
    row.total_files = plan.total_files.value_or(plan.items);
    row.selected_files = plan.items;
    row.catalogue_status = catalogue ? "pending" : "skipped";
    row.manifest = manifest.path().string();
    // The presence of a rotation marks the run as scheduled, so a rotation of 0 counts too.
    row.scheduled = rotation.has_value();
    row.rotation = rotation;
    db::insert(db, row);
  });
  // Written after the insert, so a failed insert leaves no id in the journal.
  manifest.note("session_id", row.id);
  manifest._write(Json{{"kind", JOURNAL_LINE_KIND}, {"session_id", row.id}});
  return row.id;
}

void finish(const std::string& session_id, const std::string& status, const Finish& outcome) {
  db::session_scope([&](db::Session& db) {
    // The full row is read first so that the update keeps what `begin` stored.
    db::BackupRecovery row = existing(db, session_id);
    row.status = status;
    row.finished_at = now();
    // These assignments are unconditional: a default `outcome` sets the counters to 0, turns a
    // "pending" catalogue into "skipped" and clears an error left by `note_error`. A caller that
    // wants the error kept must pass it again.
    row.copied_files = outcome.copied;
    row.reused_files = outcome.reused;
    row.fits_files = outcome.fits_files;
    row.catalogue_status = outcome.catalogue;
    row.error = outcome.error;
    row.session = outcome.session ? std::optional<Json>(outcome.session->serialise()) : std::nullopt;
    row.details = outcome.details;
    db::update(db, row);
  });
}

void note_error(const std::string& session_id, const std::string& error) {
  db::session_scope([&](db::Session& db) {
    // The status test sits in the statement itself, so a row with another status keeps its error.
    // An unknown id changes nothing and raises nothing, unlike in `finish`.
    db.exec("UPDATE backup_recovery SET error = ? WHERE id = ? AND status = 'running'", db::Params{error, session_id});
  });
}

int64_t count(db::Session& db, const std::optional<std::string>& kind) {
  // No kind counts every row; an empty text is still a filter.
  const auto value = kind ? db.scalar("SELECT COUNT(*) FROM backup_recovery WHERE kind = ?", db::Params{*kind})
                          : db.scalar("SELECT COUNT(*) FROM backup_recovery");
  return value ? std::get<int64_t>(*value) : 0;
}

std::vector<Json> records(db::Session& db, int64_t offset, int64_t limit, const std::optional<std::string>& kind) {
  // Built once from the same constant the SELECT uses, which keeps keys and columns in step.
  static const std::vector<std::string> names = names_of(LISTED_COLUMNS);
  // A limit of 500 becomes 100, and -3 becomes 0, which gives an empty page.
  const int64_t rows = std::clamp<int64_t>(limit, 0, MAX_PAGE);
  db::Params params;
  std::string where;
  if (kind) {
    where = " WHERE kind = ?";
    params.emplace_back(*kind);
  }
  // Parameters follow the placeholders: the kind if there is one, then the limit, then the offset.
  params.emplace_back(rows);
  params.emplace_back(std::max<int64_t>(offset, 0));
  // The page is chosen on the leading columns; only its own rows are read in full.
  const std::string sql = cat("SELECT ", LISTED_COLUMNS, " FROM backup_recovery WHERE id IN (SELECT id FROM backup_recovery",
                              where, " ORDER BY started_at DESC, id DESC LIMIT ? OFFSET ?) ORDER BY started_at DESC, id DESC");
  std::vector<Json> out;
  // The outer query repeats the ordering because the IN subquery only picks ids and passes no
  // order on.
  for (const db::Row& row : db.query(sql, params)) out.push_back(map_of(row, names));
  return out;
}

Json load(const std::string& session_id) {
  return db::session_scope([&](db::Session& db) { return map_of_record(existing(db, session_id)); });
}

Json report(const std::string& session_id) {
  Json out = load(session_id);
  // A copy, because `out` gains keys below while this value is still in use. It is null when no
  // results were stored.
  const Json details = out["details"];
  int64_t size = 0;
  if (details.is_array()) {
    for (const Json& item : details) {
      const Json& value = member(item, "size");
      // Sizes of 10, 2.5 and 5 add up to 15, as only integers count.
      if (value.is_number_integer()) size += value.get<int64_t>();
    }
  }
  out["format"] = "corvane-recovery-report-v1";
  out["root"] = out["destination"];
  // Counts the files that arrived, copied or reused, so it can differ from `planned_files`, the
  // number chosen at the start.
  out["file_count"] = out["copied_files"].get<int64_t>() + out["reused_files"].get<int64_t>();
  out["size_bytes"] = size;
  out["planned_files"] = out["selected_files"];
  out["files"] = details.is_array() ? details : Json::array();
  out["check"] = Json::object();
  return out;
}

std::map<std::string, Json> latest_tests(db::Session& db) {
  // Must list the same columns in the same order as the "r." list below.
  static const std::vector<std::string> names = names_of("id, backup_id, started_at, mode, status, selected_files, total_files");
  std::map<std::string, Json> out;
  for (const db::Row& row : latest(db, "r.backup_id", "",
                                   "r.id, r.backup_id, r.started_at, r.mode, r.status, r.selected_files, r.total_files")) {
    // Column 0 is the version id used as the key, hence the offset of 1. Grouping leaves one row
    // per version, so no entry is dropped as a duplicate.
    out.emplace(row.text(0), map_of(row, names, 1));
  }
  return out;
}

std::map<std::string, Json> latest_job_tests(db::Session& db) {
  static const std::vector<std::string> names =
      names_of("id, started_at, status, selected_files, total_files, fits_files, catalogue_status, destination, scheduled, error");
  std::map<std::string, Json> out;
  const std::string columns =
      "r.id, r.started_at, r.status, r.selected_files, r.total_files, r.fits_files, r.catalogue_status, r.destination, "
      "r.scheduled, r.error";
  // All versions of a job compete: a test of one version at T1 loses to a test of another at T2.
  // The inner join leaves out tests whose version has no row, and versions without a job are left
  // out by the NULL test in `latest`.
  for (const db::Row& row : latest(db, "v.job_id", "JOIN backup_run v ON v.id = r.backup_id", columns)) {
    out.emplace(row.text(0), map_of(row, names, 1));
  }
  return out;
}

}  // namespace corvane::backup_history
