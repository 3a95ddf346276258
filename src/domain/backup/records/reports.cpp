/*
 * Builds, stores, reads back and exports the report of a backup run. Saving turns a payload into
 * JSON text and publishes it under a name derived from the run id, through file operations that
 * run in this process. Loading starts from the catalogue row and lays a checked local file over
 * it, so a missing or broken file costs detail but not the report. Exporting renders a report map
 * as HTML or JSON, publishes it and journals the outcome. Interim saves must come before the final
 * one, because a final save replaces nothing but an interim report.
 */
#include "domain/backup/records/reports.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/tasks/task_controller.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/json_rendered.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_reports {
namespace {

using record_json::member;

Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The whole file, or nothing when it does not exist; other failures raise.
std::optional<std::string> read_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is taken before the existence test, which may change it. Nothing is returned only when
    // that test succeeds and says the path is absent; an undecided test raises, and a zero errno
    // becomes EIO so that the error does not carry a success code.
    const int error = errno;
    std::error_code ignored;
    if (!fs::exists(path, ignored) && !ignored) return std::nullopt;
    throw_os_error(error ? error : EIO, path.string());
  }
  // An empty file gives an empty string, so callers can tell it from a missing one.
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw_os_error(EIO, path.string());
  return text.str();
}

// Unset columns become JSON null, so their keys stay present. load uses this map as the base that
// a local report extends.
Json catalogue_members(const db::BackupRun& row) {
  return Json{{"format", FORMAT},
              {"id", row.id},
              {"name", row.name},
              {"root", row.root},
              {"job_id", text_or_null(row.job_id)},
              {"started_at", row.started_at},
              {"finished_at", text_or_null(row.finished_at)},
              {"status", row.status},
              {"file_count", row.file_count},
              {"size_bytes", row.size_bytes},
              {"copied_files", row.copied_files},
              {"error", text_or_null(row.error)},
              {"verified_at", text_or_null(row.verified_at)},
              {"check", Json{{"at", text_or_null(row.checked_at)},
                             {"status", text_or_null(row.check_status)},
                             {"error", text_or_null(row.check_error)}}}};
}

void run_shared(const char* name, const Json& request, const std::string& path) {
  const backup_io::Operation* operation = backup_io::shared_operation(name);
  // An unknown name raises here, before the null pointer could be called.
  if (!operation) throw RuntimeError(std::string("the file operation ") + name + " is missing");
  const backup_io::Progress ignored = [](const std::string&, int64_t) {};
  (*operation)(backup_io::OperationCall{request, path, ignored});
}

// What the report keeps of an inventory entry.
Json file_of(const Json& entry) {
  Json file = Json::object();
  for (const char* key : {"relative", "source", "kind", "digest", "size"}) file[key] = member(entry, key);
  return file;
}

// Must give the same keys as the overload above and as file_text: report_file uses this one while
// report_text uses file_text, and both describe the same report.
Json file_of(const File& file) {
  Json out = Json::object();
  out["relative"] = file.relative;
  out["source"] = file.source;
  out["kind"] = file.kind;
  out["digest"] = file.digest;
  out["size"] = file.size;
  return out;
}

// `json_pretty_at(file_of(file), 2)`, written from the fields.
std::string file_text(const File& file) {
  std::string out;
  out.reserve(file.relative.size() + file.source.size() + file.digest.size() + file.kind.size() + 128);
  // The item sits two levels deep at two spaces a level, so its closing brace is indented by 4 and
  // its members by 6. Other widths would break the match with the entries that json_pretty_at
  // renders at level 2.
  JsonMembers members(out, "\n      ", ": ");
  members.text("relative", file.relative);
  members.text("source", file.source);
  members.text("kind", file.kind);
  members.text("digest", file.digest);
  members.number("size", file.size);
  members.close("\n    }");
  return out;
}

// The report without its files: "files" holds an empty list in its place.
Json report_head(const std::string& run_id, const Payload& payload, bool interim);

// The report's text, each file rendered on its own: the many files of a large run are never held
// as one value besides the entries they come from.
std::string report_text(const std::string& run_id, const Payload& payload, bool interim) {
  std::vector<std::string> files;
  files.reserve(payload.entries.size() + payload.files.size());
  // Entries come before files, as in report_file; changing the order in one place would make the
  // stored text differ from the object.
  for (const Json& entry : payload.entries) files.push_back(json_pretty_at(file_of(entry), 2));
  for (const File& file : payload.files) files.push_back(file_text(file));
  return json_pretty_with_items(report_head(run_id, payload, interim), "files", files);
}

void publish_text(const fs::path& target, std::string text, bool replace) {
  // The operations the helper runs, run here: scratch ".<name>.<uuid>.part" beside the target,
  // forced to the device, then renamed over it or linked to a name that must not exist. A report
  // of many files is tens of megabytes: the text is moved into the request, not copied.
  Json request = Json::object();
  // The two operations read their text from different members, "text" and "content", so the
  // operation and the key have to be switched together.
  request["operation"] = replace ? "atomic_json" : "publish_text";
  request[replace ? "text" : "content"] = std::move(text);
  run_shared(replace ? "atomic_json" : "publish_text", request, target.string());
}

}  // namespace

// Hashing gives a fixed name of 64 hex digits plus ".json", whatever characters or length the run
// id has.
fs::path location(const std::string& run_id) {
  return paths::data_dir() / FOLDER / (sha256_hex(run_id) + ".json");
}

Json report_file(const std::string& run_id, const Payload& payload, bool interim) {
  Json out = report_head(run_id, payload, interim);
  // The reference stays good because no member is added to out after this point.
  Json& files = out["files"];
  for (const Json& entry : payload.entries) files.push_back(file_of(entry));
  for (const File& file : payload.files) files.push_back(file_of(file));
  return out;
}

namespace {

Json report_head(const std::string& run_id, const Payload& payload, bool interim) {
  Json out = Json::object();
  out["format"] = FORMAT;
  // A final report has no such member at all, and _interim looks for a value of true.
  if (interim) out["interim"] = true;
  out["id"] = run_id;
  out["job"] = payload.job;
  out["retry_of"] = text_or_null(payload.retry_of);
  out["planned_files"] = payload.planned_files ? Json(*payload.planned_files) : Json(nullptr);
  Json skipped = Json::array();
  // Both bounds limit the size of the report: with 6000 skipped texts the first 5000 are stored,
  // each cut to the character limit, while skipped_total below still says 6000.
  for (size_t i = 0; i < payload.skipped.size() && i < MAX_SKIPPED; ++i) {
    skipped.push_back(backup_log::cut(payload.skipped[i], SKIPPED_CHARACTERS));
  }
  out["skipped"] = std::move(skipped);
  out["skipped_total"] = payload.skipped.size();
  out["session"] = payload.session ? payload.session->serialise() : Json(nullptr);
  // Has to be present and empty: report_file appends to it, and report_text has the rendered items
  // put in its place by this name.
  out["files"] = Json::array();
  out["errors"] = payload.errors;
  return out;
}

}  // namespace

fs::path save(const std::string& run_id, const Payload& payload, bool interim) {
  const fs::path target = location(run_id);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) throw_os_error(error.value(), target.parent_path().string());
  // A run that saves interim, interim, final replaces its file twice, and a further final save
  // takes the publication that refuses an existing name. An interim save replaces whatever is
  // there, so it must not follow the final one.
  publish_text(target, report_text(run_id, payload, interim), interim || _interim(target));
  return target;
}

void _publish(const fs::path& target, const Json& value, bool replace) { publish_text(target, json_pretty(value, 2), replace); }

bool _interim(const fs::path& path) {
  try {
    const std::optional<std::string> text = read_if_present(path);
    if (!text) return false;
    return member(parse_json(*text), "interim") == true;
  } catch (...) {
    // An unreadable or malformed file counts as final, which makes a final save choose the
    // publication that does not replace it.
    return false;
  }
}

Json load(const std::string& run_id) {
  // The row is turned into JSON inside the session, and the file is read after the scope has
  // ended. An unknown run raises from here, outside the try below, so it reaches the caller
  // instead of being logged.
  Json report = db::session_scope([&](db::Session& db) {
    const auto row = db::get<db::BackupRun>(db, db::Params{run_id});
    if (!row) throw ValueError(UNAVAILABLE);
    return catalogue_members(*row);
  });
  try {
    const std::optional<std::string> text = read_if_present(location(run_id));
    if (!text) return report;
    // read_local checks the whole text before returning, so a bad report raises before any member
    // is merged.
    const Json local = read_local(*text, run_id);
    // The key sets do not overlap (the row has "error", the file "errors"), so the catalogue's
    // facts stay as they were.
    for (const auto& [key, value] : local.items()) report[key] = value;
  } catch (...) {
    backup_log::logger().warning("cannot read local backup report " + run_id, std::current_exception());
  }
  return report;
}

fs::path export_report(const Json& report, const fs::path& destination, const Labels& labels) {
  const std::string suffix = ascii_lower(destination.extension().string());
  // Checked before the journal is created, so a refused format leaves no journal behind.
  if (suffix != ".html" && suffix != ".json") throw ValueError(UNSUPPORTED_FORMAT);
  const std::string content = suffix == ".html" ? render_html(report, labels) : json_pretty(report, 2);
  const Json& id = member(report, "id");
  manifest::Manifest::Options options;
  options.kind = EXPORT_JOURNAL_KIND;
  options.metadata = Json{{"run_id", id}, {"destination", destination.string()}};
  // A bare name such as "report.html" has an empty parent path; the journal then goes to the
  // current folder.
  const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
  manifest::Manifest journal = manifest::Manifest::create(folder, options);
  std::string source;
  // A "kind" member marks a recovery report, as in render_html. For it the database file is
  // recorded as the source, for a backup run the path of the local report, whether or not that
  // file exists.
  if (report.is_object() && report.contains("kind")) {
    const auto engine = db::current_engine();
    source = engine ? engine->path().string() : std::string();
  } else {
    source = location(id.is_string() ? id.get<std::string>() : std::string()).string();
  }
  try {
    backup_io::file_operation("publish_text", destination, nullptr, Json{{"content", content}});
  } catch (...) {
    // The failure is journalled as zero done and one failed, then the same exception is raised
    // again, so the caller still learns why the export failed.
    const std::exception_ptr error = std::current_exception();
    manifest::FailureRecord failure;
    failure.source = source;
    failure.target = destination.string();
    failure.error = recorded_text(error);
    failure.at = now_text();
    journal.record_failure(failure);
    journal.finish(0, 1);
    throw;
  }
  manifest::MoveRecord move;
  move.source = source;
  move.target = destination.string();
  move.operation = EXPORT_OPERATION;
  // Hash and size come from the text in memory; the published file is not read back.
  move.file_hash = sha256_hex(content);
  move.size_bytes = static_cast<int64_t>(content.size());
  const Json& finished = member(report, "finished_at");
  // The record carries the time the run finished, not the time of the export, and an empty text
  // when the report has none.
  move.at = finished.is_string() ? finished.get<std::string>() : std::string();
  journal.record(move);
  journal.finish(1, 0);
  return destination;
}

void install_report_loaders() {
  task_controller::TaskController::set_report_loader(
      [](const std::string& kind, const std::string& id, const std::shared_ptr<db::Engine>&) -> std::any {
        // Any kind other than "backup-run" goes to the history's report, so a new kind needs its
        // own branch here.
        if (kind == "backup-run") return load(id);
        return backup_history::report(id);
      });
}

}  // namespace corvane::backup_reports
