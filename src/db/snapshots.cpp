/*
 * Takes, lists, checks and prunes copies of the catalogue in the backups folder. A copy's kind and
 * time are read from its file name, so `stamp`, `take` and `parse` must agree on the format.
 * `take` writes a copy, validates it and compares row counts table by table before handing it out.
 * `due` looks at the newest acceptable copy to decide whether another is needed, and `take_if_due`
 * joins the two with `prune`. `copy_sqlite` is a separate route that fills a new file at a given
 * path through SQLite's backup interface.
 */
#include "db/snapshots.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <set>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::db::snapshots {
namespace {

const log::Logger logger("corvane.db.backup");

std::string tr(const char* text) { return QCoreApplication::translate("CatalogueRecovery", text).toStdString(); }

bool lower_hex(const std::string& s, size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Reverses `stamp`: "20240309T140507" becomes "2024-03-09T14:05:07". Only the shape is checked
// here; `parse_iso` decides whether it is a usable time.
std::optional<int64_t> parse_stamp(const std::string& s) {
  if (s.size() != 15 || s[8] != 'T') return std::nullopt;
  for (size_t i = 0; i < 15; ++i) {
    if (i != 8 && (s[i] < '0' || s[i] > '9')) return std::nullopt;
  }
  const std::string iso = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" + s.substr(9, 2) + ":" +
                          s.substr(11, 2) + ":" + s.substr(13, 2);
  auto t = parse_iso(iso);
  if (!t) return std::nullopt;
  return t->epoch_us;
}

int64_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  // A file that cannot be measured counts as 0 bytes, so the listing goes on.
  return ec ? 0 : static_cast<int64_t>(n);
}

int64_t mtime_us(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  // Seconds and nanoseconds are joined into microseconds, the unit of `taken_at_us`. A failed stat
  // gives 0, which sorts as the oldest.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

std::map<std::string, int64_t> count_tables(Connection& c) {
  std::map<std::string, int64_t> out;
  for (const std::string& table : schema::table_names(c)) {
    // A table name cannot be bound as a parameter, so it is quoted into the text. COUNT(*) yields
    // one row even for an empty table, which is why the result is read without a test.
    out[table] = c.query_one("SELECT COUNT(*) FROM " + quote_identifier(table))->integer(0);
  }
  return out;
}

// With `self_written` false, a self-written table the copy has is left out of the comparison;
// one the copy lacks still counts as missing.
SnapshotCheck check_snapshot(const Snapshot& s, std::map<std::string, int64_t> open, bool self_written = true) {
  try {
    auto copy = snapshot_counts(s.path);
    if (!self_written) {
      for (const char* table : SELF_WRITTEN_TABLES) {
        if (copy.erase(table)) open.erase(table);
      }
    }
    return compare_counts(open, copy);
  } catch (const std::exception& e) {
    // A copy that cannot be opened or read becomes a check carrying the error text, so one bad
    // file does not stop the inspection of the others.
    SnapshotCheck c;
    c.error = message_of(e);
    return c;
  }
}

}  // namespace

// Drops the separators and the offset: "2024-03-09T14:05:07+00:00" gives "20240309T140507". The
// result must hold no hyphen, since `parse` splits file names on it.
std::string stamp(int64_t epoch_us) {
  const std::string iso = iso_utc_seconds(epoch_us);  // YYYY-MM-DDTHH:MM:SS+00:00
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "T" + iso.substr(11, 2) + iso.substr(14, 2) +
         iso.substr(17, 2);
}

// Microseconds to seconds to days: 129,600,000,000 gives 129,600 seconds, or 1.5 days. A time in
// the future gives a negative age.
double Snapshot::age_days() const { return static_cast<double>(clock::now_us() - taken_at_us) / 1e6 / 86400.0; }

std::string kind_text(const std::string& kind) {
  if (kind == ROUTINE) return tr("Weekly catalogue copy");
  if (kind == MIGRATION) return tr("Before a catalogue upgrade");
  if (kind == RECOVERY) return tr("Before a catalogue restore");
  if (kind == PREPARED) return tr("Prepared recovery copy");
  if (kind == MANUAL) return tr("Catalogue copy made on request");
  return kind;
}

// Sizes are in decimal megabytes: 12,345,678 bytes reads as "12.3 MB".
std::string Snapshot::label() const {
  const std::string iso = iso_utc_seconds(taken_at_us);
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC · " + kind_text(kind) + " · " +
         format_fixed(static_cast<double>(size_bytes) / 1000000.0, 1) + " MB";
}

fs::path backup_dir() { return paths::subfolder("backups"); }

std::optional<Snapshot> parse(const fs::path& path) {
  const std::string name = path.filename().string();
  if (!ends_with(name, ".sqlite3")) return std::nullopt;
  // Without the 8 characters of ".sqlite3", the name must split into exactly three pieces: prefix,
  // stamp, and either a kind (after "corvane") or eight lower-case hex digits (after "replaced" or
  // "prepared"). Other files in the folder are ignored, so `prune` cannot reach them.
  const auto pieces = split(name.substr(0, name.size() - 8), "-");
  if (pieces.size() != 3) return std::nullopt;
  std::string kind;
  if ((pieces[0] == "replaced" || pieces[0] == "prepared") && lower_hex(pieces[2], 8)) {
    kind = pieces[0] == "replaced" ? RECOVERY : PREPARED;
  } else if (pieces[0] == "corvane" && (pieces[2] == ROUTINE || pieces[2] == MIGRATION || pieces[2] == MANUAL)) {
    kind = pieces[2];
  } else {
    return std::nullopt;
  }
  const auto taken = parse_stamp(pieces[1]);
  if (!taken) return std::nullopt;
  return Snapshot{path, kind, *taken, size_of(path), std::nullopt};
}

std::vector<Snapshot> snapshots(const std::optional<std::string>& kind) {
  std::vector<Snapshot> out;
  const fs::path dir = backup_dir();
  std::error_code ec;
  // The error-code forms do not throw: a missing folder gives no entries, and a failure midway
  // ends the loop with what was found so far.
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto s = parse(it->path());
    if (s && (!kind || s->kind == *kind)) out.push_back(std::move(*s));
  }
  if (!kind || *kind == PREPARED) {
    // A pending restore has its prepared copy beside its record, under the same name ending in
    // ".restore-part". That name is not parsed for a stamp, so the modification time stands in.
    // `symlink_status` does not follow links, so only a real regular file is listed.
    for (const fs::path& record : catalogue_recovery::pending(platform::resolved(paths::database_path()))) {
      std::string part = record.string();
      part.replace(part.size() - std::string(".restore-pending").size(), std::string::npos, ".restore-part");
      std::error_code e2;
      const auto st = fs::symlink_status(part, e2);
      if (e2 || !fs::is_regular_file(st)) continue;
      out.push_back(Snapshot{part, PREPARED, mtime_us(part), size_of(part), std::nullopt});
    }
  }
  // Newest first is a rule that others rely on: `due` reads the front, and `prune` keeps the first
  // entries.
  std::stable_sort(out.begin(), out.end(), [](const Snapshot& a, const Snapshot& b) { return a.taken_at_us > b.taken_at_us; });
  return out;
}

std::map<std::string, int64_t> source_counts(Engine& engine) {
  auto lease = engine.checkout();
  return count_tables(*lease);
}

std::map<std::string, int64_t> snapshot_counts(const fs::path& path) {
  auto c = Connection::open(path, OpenMode::ReadOnly);
  return count_tables(*c);
}

SnapshotCheck compare_counts(const std::map<std::string, int64_t>& open, const std::map<std::string, int64_t>& copy) {
  SnapshotCheck check;
  int64_t open_rows = 0, copy_rows = 0;
  // Differences are summed per table, so a gain in one cannot hide a loss in another: open {frame
  // 10, project 5} against copy {frame 7, project 6} gives 3 missing and 1 extra. A table found
  // only in the copy adds nothing to either sum.
  for (const auto& [table, n] : open) {
    auto it = copy.find(table);
    if (it == copy.end()) check.missing_tables.push_back(table);
    const int64_t c = it == copy.end() ? 0 : it->second;
    check.missing_rows += std::max<int64_t>(n - c, 0);
    check.extra_rows += std::max<int64_t>(c - n, 0);
    // The version table is left out of both totals, so a copy that holds nothing but its version
    // row still counts as empty.
    if (table != migrations::VERSION_TABLE) open_rows += n;
  }
  for (const auto& [table, n] : copy) {
    if (table != migrations::VERSION_TABLE) copy_rows += n;
  }
  // Two catalogues without rows agree, so the copy is called empty only when the open one has
  // rows.
  check.empty = copy_rows == 0 && open_rows > 0;
  return check;
}

std::vector<Snapshot> inspect_snapshots(Engine& engine, const std::optional<std::string>& kind) {
  auto list = snapshots(kind);
  if (list.empty()) return list;
  // Counted once and shared, so all the copies are measured against the same figures.
  const auto open = source_counts(engine);
  for (auto& s : list) s.check = check_snapshot(s, open);
  return list;
}

void validate_database(const fs::path& path) {
  auto c = Connection::open(path, OpenMode::ReadOnly);
  try {
    const auto integrity = c->query("PRAGMA integrity_check");
    if (integrity.size() != 1 || integrity[0].opt_text(0) != "ok" || !c->query("PRAGMA foreign_key_check").empty()) {
      throw ValueError(tr("The catalogue failed its integrity check."));
    }
    std::set<std::string> tables;
    for (const auto& r : c->query("SELECT name FROM sqlite_master WHERE type = 'table'")) tables.insert(r.text(0));
    for (const char* needed : {"frame", "project", "session", "storage_location"}) {
      if (!tables.count(needed)) throw ValueError(tr("This file is not a CORVANE catalogue."));
    }
    // With no version table there is no revision to read, so the catalogue is recognised by
    // certain tables and columns instead. This branch must return before the version query, which
    // would fail on the absent table.
    if (!tables.count(migrations::VERSION_TABLE)) {
      auto columns = [&](const std::string& table) {
        std::set<std::string> out;
        for (const auto& r : c->query("PRAGMA table_info(" + quote_identifier(table) + ")")) out.insert(r.text(1));
        return out;
      };
      const auto frame = columns("frame");
      const auto session = columns("session");
      const auto storage = columns("storage_location");
      const bool supported = tables.count("object_alias") && tables.count("filter_definition") &&
                             frame.count("created_at") && frame.count("analysis_status") &&
                             frame.count("analysis_status_source") && session.count("project_id") &&
                             session.count("session_date") && storage.count("volume_id") && storage.count("label");
      if (!supported) throw ValueError(tr("This unversioned catalogue is not a supported initial schema."));
      return;
    }
    // An empty version table, a NULL or a revision outside the known list is refused.
    const auto row = c->query_one("SELECT version_num FROM alembic_version");
    const auto known = migrations::known_revisions();
    if (!row || row->is_null(0) || std::find(known.begin(), known.end(), row->text(0)) == known.end()) {
      throw ValueError(tr("This catalogue requires a different CORVANE version."));
    }
  } catch (const SqliteError& e) {
    // SQLite errors from the checks become the ValueError the checks themselves use; an error from
    // opening the file passes unchanged. The detail goes in after translation, wherever the
    // translated text puts the placeholder.
    std::string text = tr("The catalogue cannot be read: {error}");
    const auto at = text.find("{error}");
    if (at != std::string::npos) text.replace(at, 7, e.what());
    throw ValueError(text);
  }
}

bool due(const std::string& kind, double interval_days, Engine* source) {
  std::vector<Snapshot> list = snapshots(kind);
  if (source && !list.empty()) {
    // Every start writes a task row before it gets here; counting those would make a copy due
    // at each start and shrink the kept copies to the last few starts.
    const auto open = source_counts(*source);
    // Suspicious copies are dropped, so a damaged recent copy cannot put off the next one. Without
    // a `source` this test is skipped.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Snapshot& s) { return check_snapshot(s, open, false).suspicious(); }),
               list.end());
  }
  if (list.empty()) return true;
  // With an interval of 7 days, a newest copy aged 6.5 days is not due and one aged 7 days is.
  return list.front().age_days() >= interval_days;
}

Snapshot take(Engine& engine, const std::string& kind) {
  if (kind != ROUTINE && kind != MIGRATION && kind != MANUAL) throw ValueError("unknown snapshot kind " + kind);
  const fs::path target = backup_dir() / ("corvane-" + stamp(clock::now_us()) + "-" + kind + ".sqlite3");
  std::error_code ec;
  // The name has a resolution of one second, so a second copy of the same kind within that second
  // is refused. `symlink_status` also notices a dangling link.
  if (fs::exists(fs::symlink_status(target, ec))) throw_os_error(EEXIST, target.string());
  {
    auto lease = engine.checkout();
    // VACUUM INTO writes a consistent, compacted copy while the source stays open. The block gives
    // the connection back before the checks below take one again.
    lease->exec("VACUUM INTO ?", {target.string()});
  }
  fault_points::reach("snapshot-copied");
  try {
    validate_database(target);
    // The source is counted after copying, so the comparison expects that no rows changed in
    // between.
    const auto open = source_counts(engine);
    const auto copy = snapshot_counts(target);
    // Names from both sides are joined, so rows in a table that one side lacks are reported
    // against 0.
    std::set<std::string> names;
    for (const auto& [t, n] : open) names.insert(t);
    for (const auto& [t, n] : copy) names.insert(t);
    std::vector<std::string> differences;
    for (const auto& t : names) {
      const int64_t a = open.count(t) ? open.at(t) : 0;
      const int64_t b = copy.count(t) ? copy.at(t) : 0;
      if (a != b) differences.push_back(t + ": source=" + std::to_string(a) + ", copy=" + std::to_string(b));
    }
    if (!differences.empty()) throw RuntimeError("database copy lost or gained rows (" + join(differences, "; ") + ")");
  } catch (...) {
    // A copy that failed a check must not stay, because its valid name would put it in later
    // listings. The removal uses an error code so the original error is the one rethrown.
    std::error_code rm;
    fs::remove(target, rm);
    if (rm) logger.error("could not remove failed database copy " + target.string());
    throw;
  }
  return *parse(target);
}

std::vector<fs::path> prune(int keep) {
  std::vector<fs::path> removed;
  // Each kind has its own quota; recovery and prepared copies are not touched here.
  for (const char* kind : {ROUTINE, MIGRATION, MANUAL}) {
    const auto list = snapshots(std::string(kind));
    // The list is newest first, so keeping 3 of 5 removes entries 3 and 4, the two oldest. A
    // negative `keep` counts as 0 and removes them all.
    for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < list.size(); ++i) {
      // A file that is already gone counts as removed.
      if (::unlink(list[i].path.c_str()) != 0 && errno != ENOENT) throw_os_error(errno, list[i].path.string());
      removed.push_back(list[i].path);
    }
  }
  return removed;
}

std::optional<Snapshot> take_if_due(Engine& engine, const std::string& kind, double interval_days) {
  try {
    if (!due(kind, interval_days, &engine)) return std::nullopt;
    Snapshot s = take(engine, kind);
    prune();
    return s;
  } catch (...) {
    // Errors end here, so an absent result means either not due or failed; only the log tells
    // which.
    logger.error("could not take the due database copy", std::current_exception());
    return std::nullopt;
  }
}

fs::path take_migration_copy(Engine& engine) {
  // Unlike `take_if_due`, this lets errors through, so the caller learns that the copy step
  // failed.
  const Snapshot s = take(engine, MIGRATION);
  prune();
  return s.path;
}

void copy_sqlite(const fs::path& source, const fs::path& target) {
  // O_EXCL refuses an existing file. The clean-up below therefore deletes only a file that this
  // call created.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw_os_error(errno, target.string());
  ::close(fd);
  try {
    auto from = Connection::open(source, OpenMode::ReadOnly);
    auto to = Connection::open(target, OpenMode::ReadWrite);
    sqlite3_backup* backup = sqlite3_backup_init(to->handle(), "main", from->handle(), "main");
    if (!backup) throw_sqlite(sqlite3_extended_errcode(to->handle()), sqlite3_errmsg(to->handle()));
    from->set_busy_timeout(BUSY_TIMEOUT_MS);
    to->set_busy_timeout(BUSY_TIMEOUT_MS);
    int rc;
    // Copies 256 pages at a time. SQLITE_OK means more pages remain, SQLITE_DONE that the copy is
    // complete; anything else ends the loop as an error.
    do {
      rc = sqlite3_backup_step(backup, 256);
    } while (rc == SQLITE_OK);
    // Finishing comes before the test so that the backup object is freed on failure too.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw_sqlite(sqlite3_extended_errcode(to->handle()), sqlite3_errmsg(to->handle()));
    // The copied pages bring the source's journal mode along. Switching to DELETE lets the target
    // stand as a single file, with no write-ahead log beside it.
    to->exec_script("PRAGMA journal_mode=DELETE");
  } catch (...) {
    std::error_code ec;
    fs::remove(target, ec);
    throw;
  }
}

}  // namespace corvane::db::snapshots
