#include "domain/assessment/quality_failures.hpp"

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/optional_json.hpp"
#include "util/time_text.hpp"

namespace corvane::quality_failures {

Failures stored(db::Session& db) {
  Failures out;
  const std::optional<db::Value> value =
      db.scalar("SELECT value FROM app_setting WHERE key = ?", {std::string(SETTING)});
  const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
  if (!text) return out;
  Json list;
  try {
    list = parse_json(*text);
  } catch (const Error&) {
    return out;  // a damaged row reads as no record: the files are read again
  }
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    const std::optional<int64_t> id = record_json::id_of(record_json::member(entry, "frame_id"));
    if (!id) continue;
    out[*id] = {.frame_id = *id,
                .file_size_bytes = record_json::id_of(record_json::member(entry, "file_size_bytes")),
                .file_mtime = record_json::text_of(entry, "file_mtime"),
                .error = record_json::text_of(entry, "error").value_or(std::string()),
                .recorded_at = record_json::text_of(entry, "recorded_at").value_or(std::string())};
  }
  return out;
}

bool is_damage(const std::exception& error) {
  if (dynamic_cast<const ValueError*>(&error)) return true;
  const auto* os = dynamic_cast<const OSError*>(&error);
  return os && os->error_number() == 0 && os->windows_code() == 0;
}

std::string ids_json(const Failures& failures) {
  Json ids = Json::array();
  for (const auto& [id, failure] : failures) ids.push_back(id);
  return json_text(ids);
}

Failures current(db::Session& db) {
  Failures records = stored(db);
  if (records.empty()) return records;
  Failures out;
  db.each("SELECT id, file_size_bytes, file_mtime FROM frame WHERE id IN (SELECT value FROM json_each(?))",
          {ids_json(records)}, [&](const db::Row& row) {
            const auto found = records.find(row.integer(0));
            if (found == records.end()) return;
            if (found->second.file_size_bytes != row.opt_integer(1) || found->second.file_mtime != row.opt_text(2)) {
              return;
            }
            out.insert(*found);
          });
  return out;
}

std::set<int64_t> frame_ids(db::Session& db) {
  std::set<int64_t> out;
  for (const auto& [id, failure] : current(db)) out.insert(id);
  return out;
}

std::optional<Failure> failure_of(db::Session& db, int64_t frame_id, std::string error) {
  const std::optional<db::Row> row = db.query_one("SELECT file_size_bytes, file_mtime FROM frame WHERE id = ?", {frame_id});
  if (!row) return std::nullopt;
  return Failure{.frame_id = frame_id,
                 .file_size_bytes = row->opt_integer(0),
                 .file_mtime = row->opt_text(1),
                 .error = std::move(error),
                 .recorded_at = iso_utc_seconds(clock::now_us())};
}

void save(db::Session& db, const Failures& failures) {
  if (failures.empty()) {
    db.exec("DELETE FROM app_setting WHERE key = ?", {std::string(SETTING)});
    return;
  }
  Json list = Json::array();
  for (const auto& [id, failure] : failures) {
    Json entry = Json::object();
    entry["frame_id"] = id;
    entry["file_size_bytes"] = json_or_null(failure.file_size_bytes);
    entry["file_mtime"] = json_or_null(failure.file_mtime);
    entry["error"] = failure.error;
    entry["recorded_at"] = failure.recorded_at;
    list.push_back(std::move(entry));
  }
  db.exec("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
          {std::string(SETTING), json_text(list)});
}

}  // namespace corvane::quality_failures
