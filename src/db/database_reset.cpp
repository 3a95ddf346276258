#include "db/database_reset.hpp"

#include <vector>

#include "db/catalogue_recovery.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "platform/fs.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace corvane::db {
namespace {

const log::Logger logger("corvane.db.database_reset");

// The engine `maintenance` may close: the process-wide one (it refuses one of another file).
Engine* process_engine() { return current_engine().get(); }

// Reopens the process-wide engine after a replacement; an error of the work before is raised
// after the reopen, an error of the reopen in its place.
// The temporary catalogues of resets killed before they cleaned up. Nothing else resets this
// catalogue while the maintenance barrier is held, so every one of them is abandoned.
void remove_abandoned_resets(const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + ".reset-";
  std::error_code ec;
  std::vector<fs::path> abandoned;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) abandoned.push_back(it->path());
  }
  for (const fs::path& path : abandoned) platform::remove_quietly(path);
}

void reopen_then_rethrow(const fs::path& target, std::exception_ptr work_error) {
  init(target);
  if (work_error) std::rethrow_exception(work_error);
}

}  // namespace

void reset_database(const std::optional<fs::path>& path) {
  const fs::path target = ownership::target(path);
  auto keep_alive = current_engine();
  auto barrier = ownership::maintenance(target, process_engine());
  keep_alive.reset();
  remove_abandoned_resets(target);
  const fs::path temp =
      target.parent_path() / ("." + target.filename().string() + ".reset-" + random_hex(16) + ".sqlite3");
  std::exception_ptr error;
  try {
    reset();
    // Fold the old catalogue's log into its file first: deleting the log of a catalogue whose
    // replacement then fails would lose committed work.
    std::error_code ec;
    if (fs::exists(target, ec)) {
      auto old = Connection::open(target, OpenMode::ReadWrite);
      const auto row = old->query_one("PRAGMA wal_checkpoint(TRUNCATE)");
      if (row && row->integer(0) != 0) throw CatalogueBusy();
    }
    {
      auto fresh = create_db_engine(temp);
      {
        auto c = fresh->checkout();
        c->exec_script("PRAGMA wal_checkpoint(TRUNCATE)");
      }
      fresh->dispose();
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      platform::remove_if_exists(platform::with_suffix(target, suffix));
      platform::remove_if_exists(platform::with_suffix(temp, suffix));
    }
    fault_points::reach("reset-rename");
    platform::replace_file(temp, target);
    platform::fsync_dir(target.parent_path());
  } catch (...) {
    error = std::current_exception();
    logger.error("catalogue reset failed", error);
  }
  for (const char* suffix : {"", "-wal", "-shm", ".owner.lock"}) platform::remove_quietly(platform::with_suffix(temp, suffix));
  reopen_then_rethrow(target, error);
}

fs::path restore_catalogue(const snapshots::Snapshot& copy, const std::optional<fs::path>& path) {
  const fs::path target = ownership::target(path);
  auto keep_alive = current_engine();
  auto barrier = ownership::maintenance(target, process_engine());
  keep_alive.reset();
  std::exception_ptr error;
  fs::path replaced;
  try {
    reset();
    replaced = catalogue_recovery::restore(copy, target);
  } catch (...) {
    error = std::current_exception();
  }
  reopen_then_rethrow(target, error);
  return replaced;
}

namespace database_reset {

ResetSummary summarise(Session& session) {
  auto count = [&](const char* sql) { return session.query_one(sql)->integer(0); };
  ResetSummary s;
  s.frames = count("SELECT COUNT(*) FROM frame");
  s.projects = count("SELECT COUNT(*) FROM project");
  s.described_filters = count("SELECT COUNT(*) FROM filter_definition WHERE kind != 'unassigned'");
  s.sites = count("SELECT COUNT(*) FROM observing_site");
  s.aliases = count("SELECT COUNT(*) FROM object_alias") + count("SELECT COUNT(*) FROM equipment_alias");
  s.settings = count("SELECT COUNT(*) FROM app_setting");
  s.calibration_exclusions = count("SELECT COUNT(*) FROM calibration_exclusion");
  s.assessed_lights = count(
      "SELECT COUNT(*) FROM frame WHERE frame_type = 'light' AND processing_origin IS NULL "
      "AND analysis_status_source != 'auto'");
  return s;
}

}  // namespace database_reset
}  // namespace corvane::db
