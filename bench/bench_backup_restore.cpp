// The backup engine's side of bench/backup_vs_restic.sh, on a data folder of its own:
//   bench_backup_restore backup <data folder> <source tree> <destination>
//       catalogues every file of the tree as a raw frame, previews and runs a backup of all raw
//       data into the destination, and prints the version's inventory path (relative to it);
//   bench_backup_restore restore <data folder> <destination> <inventory> <target folder>
//       previews the recovery of the whole version as the Backup manager does (objects measured,
//       not read) and recovers it into the target folder; prints the seconds of both together.
// Every file access goes through the real helper (this program itself).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "platform/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--backup-file-io") return backup_io::worker_main();
  if (argc < 5) {
    std::fprintf(stderr, "usage: backup DATA TREE DESTINATION | restore DATA DESTINATION INVENTORY TARGET\n");
    return 2;
  }
  const std::string what = argv[1];
  paths::set_data_dir(fs::path(argv[2]));
  db::init(paths::data_dir() / "corvane.sqlite3");
  const backup_io::Options helper{backup_io::TIMEOUT, {fs::canonical("/proc/self/exe").string(), "--backup-file-io"}, {}};
  try {
    const backup_io::Bounded scope(nullptr, nullptr, helper);
    if (what == "backup" && argc == 5) {
      const fs::path tree = fs::canonical(argv[3]);
      db::session_scope([&](db::Session& db) {
        db::StorageLocation location;
        location.label = "Bench";
        location.volume_id = "bench-volume";
        location.last_known_mount = tree.string();
        db::insert(db, location);
        for (const auto& item : fs::recursive_directory_iterator(tree)) {
          if (!item.is_regular_file()) continue;
          db::Frame frame;
          frame.storage_location_id = location.id;
          frame.relative_path = item.path().lexically_relative(tree).generic_string();
          frame.file_name = item.path().filename().string();
          frame.file_size_bytes = static_cast<int64_t>(item.file_size());
          frame.frame_type = "light";
          db::insert(db, frame);
        }
      });
      backup_jobs::Job job;
      job.id = "0123456789abcdef0123456789abcdef";
      job.name = "Bench";
      job.root = argv[4];
      job.include_catalogue = false;
      const backup_plan::Plan plan = backup_plan::build_plan(job);
      if (!plan.can_execute()) {
        std::fprintf(stderr, "the backup plan cannot run: %s\n", plan.errors.empty() ? "" : plan.errors.front().c_str());
        return 1;
      }
      std::printf("%s\n", backup_repository::inventory_path(backup_run::execute(plan)).c_str());
      return 0;
    }
    if (what == "restore" && argc == 6) {
      const auto started = std::chrono::steady_clock::now();
      backup_recovery::PlanOptions options;
      options.verify_sources = false;
      const backup_recovery::RecoveryPlan plan = backup_recovery::recovery_plan(argv[3], argv[4], argv[5], options);
      if (!plan.can_execute()) {
        std::fprintf(stderr, "the recovery plan cannot run: %s\n", plan.errors.empty() ? "" : plan.errors.front().c_str());
        return 1;
      }
      const manifest::Manifest journal = backup_recovery::recover(plan);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("%.6f\n", seconds);
      return journal.run().value("status", "") == "complete" ? 0 : 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
