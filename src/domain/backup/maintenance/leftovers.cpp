/*
 * Settles interrupted work on one destination in a fixed order: runs are reconciled, versions
 * settled from their journals, scratch removed, and the remaining notes forgotten last. The noted
 * run ids drive it; ended_runs narrows them to this destination, and that result limits both
 * maintenance plans. An exception on the way therefore leaves those notes for a later call. settle
 * wraps the sequence and decides which failures reach the caller.
 */
#include "domain/backup/maintenance/leftovers.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace corvane::backup_leftovers {
namespace {

namespace repo = backup_repository;

// The runs of `noted` on this destination that have ended.
std::vector<std::string> ended_runs(const fs::path& root, const std::vector<std::string>& noted) {
  if (noted.empty()) return {};
  const std::string wanted = repo::case_key(backup_devices::absolute_root(root.string()));
  std::vector<std::string> out;
  db::session_scope([&](db::Session& db) {
    for (const std::string& id : noted) {
      const auto row = db::get<db::BackupRun>(db, db::Params{id});
      if (!row || row->status == "running") continue;
      // The job may have been pointed at another folder since the run, so either the run's
      // recorded root or the job's present one may match. A run with no row, or one still
      // "running", is left out and its note is not touched here.
      std::vector<std::string> roots{row->root};
      if (row->job_id) {
        if (const auto job = db::get<db::BackupJob>(db, db::Params{*row->job_id})) roots.push_back(job->root);
      }
      if (std::any_of(roots.begin(), roots.end(), [&](const std::string& each) {
            return repo::case_key(backup_devices::absolute_root(each)) == wanted;
          })) {
        out.push_back(id);
      }
    }
  });
  return out;
}

Outcome settled(const fs::path& root, const Stop& stop) {
  Outcome out;
  // Noted before the runs are reconciled too: bringing a row and its inventory in line forgets
  // the note, though a killed inventory write may still have left its scratch.
  std::vector<std::string> noted = backup_run::_noted_runs();
  out.reconciled = backup_jobs::reconcile_interrupted(root.string());
  for (std::string& id : backup_run::_noted_runs()) noted.push_back(std::move(id));
  // The second read is joined to the first, so an id may stand there twice; sorting brings equal
  // ids together for unique to drop.
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  const std::vector<std::string> runs = ended_runs(root, noted);
  // The count of reconciled runs is still reported when no noted run belongs to this destination.
  if (runs.empty()) return out;
  if (backup_io::is_dir(root / repo::DIRECTORY / repo::RUNS)) {
    const backup_settle::Plan versions = backup_settle::plan(root, stop, nullptr, runs);
    if (!versions.versions.empty()) out.settled = backup_settle::execute(versions, stop);
  }
  if (backup_io::is_dir(root / repo::DIRECTORY)) {
    const backup_scratch::Plan scratch = backup_scratch::plan(root, stop, nullptr, runs);
    if (!scratch.fragments.empty()) {
      backup_scratch::execute(scratch, stop);
      out.scratch = static_cast<int64_t>(scratch.fragments.size());
    }
  }
  // Settled, or left as the review found it (a damaged or foreign version the maintenance
  // review still lists): nothing more for the engine to do here.
  for (const std::string& id : runs) backup_run::_forget_outcome_note(id);
  return out;
}

}  // namespace

Outcome settle(const fs::path& root, const Stop& stop) {
  try {
    const Outcome out = settled(root, stop);
    if (out != Outcome{}) {
      backup_log::logger().info(cat("interrupted work settled: destination=", root.string(), " runs=", out.reconciled,
                                    " versions=", out.settled, " scratch=", out.scratch));
    }
    return out;
  } catch (const backup_io::OperationStopped&) {
    // Rethrown ahead of the general handler, which could otherwise log the stop and let the caller
    // carry on.
    throw;
  } catch (const backup_io::FileAccessTimeout&) {
    throw;
  } catch (const std::exception&) {
    backup_log::logger().warning("cannot settle the interrupted work on " + root.string(), std::current_exception());
    return {};
  }
}

}  // namespace corvane::backup_leftovers
