/*
 * Completes backup versions whose run has ended while their inventory still says "running". The
 * review compares each such inventory with its entry journal, the stored objects and the run's
 * database row, sorts the version into finishable or blocked, and condenses the evidence into a
 * token. The settlement locks the destination, reviews again and requires the same token. It then
 * takes the versions one by one: it journals the old text, replaces the inventory and updates the
 * row's totals. Settled versions are no longer "running", so a later review passes over them.
 */
#include "domain/backup/maintenance/settle.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/fileops/manifest.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_settle {
namespace {

namespace repo = backup_repository;
namespace maintenance = destination_maintenance;
using backup_activity::Recorder;
using backup_activity::Task;
using db::fault_points::reach;

const Json& member(const Json& object, const char* key) { return record_json::member(object, key); }

bool is_final(const std::string& status) { return std::find(std::begin(FINAL), std::end(FINAL), status) != std::end(FINAL); }

// The columns of a run that enter the token: a change to one of them between review and settlement
// refuses the settlement. The file count and size, which the settlement itself writes, are not
// among them. A missing value becomes null and so stays distinct from an empty text.
Json compared(const db::BackupRun& row) {
  const auto optional = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  Json out = Json::object();
  out["root"] = row.root;
  out["inventory"] = row.inventory;
  out["status"] = row.status;
  out["finished_at"] = optional(row.finished_at);
  out["error"] = optional(row.error);
  out["copied_files"] = row.copied_files;
  out["job_id"] = optional(row.job_id);
  return out;
}

// Cuts at the last slash: "a/r1/x.json" gives "a/r1". A path without a slash comes back unchanged.
std::string version_folder(const std::string& inventory) { return inventory.substr(0, inventory.rfind('/')); }

// The running inventory's value with its journal's entries, as the inventory reader gives it.
Json with_entries(const fs::path& root, const std::string& inventory, Json value, bool journal) {
  // Whatever list the value held is replaced, and without a journal it is empty. `value` is the
  // function's own copy, so the caller's JSON keeps its members.
  value["entries"] = Json::array();
  if (journal) {
    value["entries"] = Json(backup_io::read_journal(backup_trash::_safe(root, cat(version_folder(inventory), "/", repo::JOURNAL))));
  }
  return repo::validated_inventory(std::move(value));
}

// The plan together with the database rows it was judged by, so that the settlement writes the
// outcome from the same rows its token covers.
struct Review {
  Plan plan;
  std::map<std::string, db::BackupRun> rows;
};

Review review(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
              const std::vector<std::string>& runs) {
  Review out;
  Plan& plan = out.plan;
  plan.runs = runs;
  // Two spellings are kept: the path as asked for, made absolute, and the same path with links
  // resolved. Files are reached through the second; the first serves to repeat the review and to
  // find locks.
  plan.requested_root = backup_devices::absolute_root(destination.string());
  plan.root = backup_io::resolve(plan.requested_root);
  if (!backup_io::is_dir(plan.root / repo::DIRECTORY / repo::RUNS)) throw ValueError(NO_REPOSITORY);
  plan.identity = backup_devices::probe(plan.root.string()).identity;
  // Rows and bindings may store either spelling. If "/mnt/b" is a link to "/disk/b", a run
  // recorded under one of them counts as belonging here.
  const std::set<std::string> spellings{repo::case_key(plan.requested_root.string()), repo::case_key(plan.root.string())};
  const auto ours = [&](const std::string& root) {
    return spellings.contains(repo::case_key(backup_devices::absolute_root(root)));
  };

  Json bindings = Json::object();
  db::session_scope([&](db::Session& db) {
    // All runs are loaded, including those of other destinations; the `belongs` test below sorts
    // them out.
    for (db::BackupRun& row : db::select<db::BackupRun>(db, "ORDER BY id")) out.rows.emplace(row.id, std::move(row));
    for (const auto& [job_id, binding] : backup_devices::bindings(db)) {
      if (!ours(binding.root)) continue;
      // A job bound to this path but to another identity stops the whole review: a different disk
      // may be mounted there.
      if (binding.identity != plan.identity) throw backup_devices::DestinationChanged(binding.identity, plan.identity);
      // The bindings enter the token, so binding a job to this destination or releasing it after
      // the review also refuses the settlement.
      bindings[job_id] = Json{{"root", binding.root}, {"identity", binding.identity}, {"kind", binding.kind},
                              {"bound_at", binding.bound_at}};
    }
  });

  std::vector<fs::path> inventories =
      backup_io::glob(plan.root / repo::DIRECTORY / repo::RUNS, cat("*/", repo::INVENTORY));
  if (!runs.empty()) {
    const std::set<std::string> wanted(runs.begin(), runs.end());
    // The folder name is the run id, so the limit applies before an inventory is opened. Ids
    // without an inventory here are silently without effect.
    std::erase_if(inventories, [&](const fs::path& path) { return !wanted.contains(path.parent_path().filename().string()); });
  }
  Recorder recorder({Task{"settle_review", static_cast<int64_t>(inventories.size()), std::string(backup_activity::FILES)}},
                    telemetry);
  return backup_trash::recorded(recorder, [&] {
    Json stamps = Json::array();
    Json blocked = Json::array();
    std::set<std::string> unlinked;
    // Caches the listing of each object folder, so many entries in the same folder cost one scan.
    std::map<std::string, backup_io::FileStamps> object_folders;
    for (size_t index = 0; index < inventories.size(); ++index) {
      backup_plan::_check_stop(stop);
      const std::string relative = inventories[index].lexically_relative(plan.root).generic_string();
      const fs::path at = backup_trash::_safe(plan.root, relative, &unlinked);
      const std::string folder = inventories[index].parent_path().filename().string();
      recorder.update("settle_review", static_cast<int64_t>(index), folder);
      // The raw text is kept, not just its parsed form: it is hashed for the token and later
      // journalled word for word.
      const std::string previous = backup_io::read_text(at);
      const Json value = parse_json(previous);
      // Inventories with another status are passed over before further checks and leave no trace
      // in the token.
      if (member(value, "status") != "running") continue;
      // A running inventory that names another id or format ends the review for all versions
      // instead of blocking this one.
      if (member(value, "id") != folder || member(value, "format") != repo::FORMAT) throw ValueError(UNSAFE);
      const std::string name = value.at("name").get<std::string>();
      const std::string started_at = value.at("started_at").get<std::string>();
      const auto row = out.rows.find(folder);
      // A row with the right id is not enough; it must also name this inventory path and this
      // destination.
      const bool belongs = row != out.rows.end() && row->second.inventory == relative && ours(row->second.root);
      const Json& listed = member(value, "entries");
      const auto block = [&](const char* reason) {
        // A blocked version goes into the plan for display and into the token, so a change in what
        // is blocked counts as a change too.
        plan.blocked.push_back(Blocked{folder, name, started_at, reason});
        blocked.push_back(Json{{"id", folder}, {"name", name}, {"started_at", started_at}, {"reason", reason}});
      };
      // `belongs` must be tested first, because without it `row` may be the end iterator. The
      // inventory's own list must be empty, as the entries of a running version are taken from its
      // journal.
      if (!belongs || !is_final(row->second.status) || !row->second.finished_at || !listed.is_array() || !listed.empty()) {
        // A matching row that still says "running" gives that reason. No row, a foreign row, or an
        // ended run without a finish time gives "unknown".
        block(belongs && row->second.status == "running" ? "running" : "unknown");
        continue;
      }
      const db::BackupRun& record = row->second;
      const std::string base = version_folder(relative);
      const backup_io::FileStamps files = backup_io::scan_files(backup_trash::_safe(plan.root, base, &unlinked));
      const bool journal = files.contains(repo::JOURNAL);
      const bool catalogue = files.contains(repo::CATALOGUE);
      const Json full = with_entries(plan.root, relative, value, journal);
      Version version{folder, name, started_at, record.status, 0, 0, catalogue, relative, previous};
      for (const Json& entry : full["entries"]) {
        ++version.files;
        version.size += entry["size"].get<int64_t>();
      }
      // A stopped or failed run may be incomplete. Under another final status the counts must
      // agree, and the catalogue must exist if the job asked for one: 9 entries of 10 planned
      // files make the version "damaged".
      bool whole = record.status == "stopped" || record.status == "failed" ||
                   (version.files == full["planned_files"].get<int64_t>() &&
                    (catalogue || !truthy(member(full["job"], "include_catalogue"))));
      // Applies to stopped and failed runs too: each entry listed must have its object in place
      // with the recorded size. Contents are not read here.
      for (const Json& entry : full["entries"]) {
        if (!whole) break;
        const std::string object = entry["object"].get<std::string>();
        // The object path is split at its last slash: "o/ab/abcd" is looked up as "abcd" in the
        // listing of "o/ab".
        const std::string parent = object.substr(0, object.rfind('/'));
        auto listing = object_folders.find(parent);
        if (listing == object_folders.end()) {
          listing = object_folders.emplace(parent, backup_io::scan_files(backup_trash::_safe(plan.root, parent, &unlinked))).first;
        }
        const auto found = listing->second.find(object.substr(object.rfind('/') + 1));
        whole = found != listing->second.end() && found->second.first == entry["size"].get<int64_t>();
      }
      if (!whole) {
        block("damaged");
        continue;
      }
      // The stamps of journal and catalogue stand in for their contents: a journal that grows
      // after the review changes the token.
      Json evidence = Json::array();
      for (const char* file : {repo::JOURNAL, repo::CATALOGUE}) {
        if (const auto it = files.find(file); it != files.end()) evidence.push_back(Json::array({file, it->second.first, it->second.second}));
      }
      stamps.push_back(Json{{"id", folder}, {"previous_sha256", sha256_hex(previous)}, {"evidence", evidence},
                            {"row", compared(record)}});
      plan.versions.push_back(std::move(version));
      recorder.update("settle_review", static_cast<int64_t>(index + 1), folder);
    }
    recorder.complete("settle_review");
    // Covers the disk, the bindings, the finishable versions and the blocked ones, in the order
    // the inventories were found.
    plan.token = backup_trash::sorted_token(Json::array({plan.identity, bindings, stamps, blocked}));
    return out;
  });
}

// Both the review for the caller and the repeated one under the locks pass through here, so they
// report errors in the same way.
Review mapped(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
              const std::vector<std::string>& runs) {
  return maintenance::mapped_review(UNSAFE, false, [&] { return review(destination, stop, telemetry, runs); });
}

// Drops the rows, which only the settlement needs.
Plan reviewed_plan(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
                   const std::vector<std::string>& runs) {
  return mapped(destination, stop, telemetry, runs).plan;
}

// The paths under which a writer of one of the versions may have locked the destination.
std::vector<std::string> lock_paths(const Plan& plan) {
  // A writer may have locked the path stored in its run or job, which can be spelled differently
  // from this plan's. Each of those spellings is collected, repeats included. A run whose row has
  // gone adds no path; the repeated review then blocks its version, and the token no longer
  // matches.
  std::vector<std::string> out{plan.root.string(), plan.requested_root.string()};
  db::session_scope([&](db::Session& db) {
    for (const Version& version : plan.versions) {
      const auto row = db::get<db::BackupRun>(db, db::Params{version.id});
      if (!row) continue;
      out.push_back(backup_devices::absolute_root(row->root));
      if (!row->job_id) continue;
      if (const auto job = db::get<db::BackupJob>(db, db::Params{*row->job_id})) out.push_back(backup_devices::absolute_root(job->root));
    }
  });
  return out;
}

int64_t settle(const Plan& reviewed, const Stop& stop, const backup_activity::Callback& telemetry) {
  if (reviewed.versions.empty()) throw ValueError(NOTHING);
  // Taken before the second review and held until the function returns, so the state that was
  // compared is the one being settled.
  const std::vector<db::named_locks::Held> locks = maintenance::hold_repositories(lock_paths(reviewed));
  db::Session activity(db::init());
  return db::ownership::coordinated(activity, [&](db::Session&) {
    // Starts from the requested path again, so both spellings come out as before, and sends no
    // telemetry for the repeated review.
    const Review fresh = mapped(reviewed.requested_root, stop, nullptr, reviewed.runs);
    if (fresh.plan.token != reviewed.token) throw ValueError(CHANGED);
    const Plan& plan = fresh.plan;
    const fs::path& root = plan.root;

    manifest::Manifest::Options options;
    options.kind = JOURNAL_KIND;
    options.journal = true;
    options.metadata = Json::object();
    options.metadata["versions"] = Json::array();
    // The ids of all versions are on record before the first is touched. The journal is marked
    // reversible because each intent line carries the full former inventory.
    for (const Version& version : plan.versions) options.metadata["versions"].push_back(version.id);
    options.metadata["destination_identity"] = plan.identity;
    options.metadata["reversible"] = true;
    options.metadata["reason"] = "the run ended without publishing its final inventory";
    manifest::Manifest journal = manifest::Manifest::create(root, options);

    Recorder recorder({Task{"settle_publish", static_cast<int64_t>(plan.versions.size()), std::string(backup_activity::FILES)}},
                      telemetry);
    int64_t settled = 0;
    // Runs twice for each version, at its start and again right before the inventory is replaced,
    // because digesting a large catalogue in between can take long.
    const auto guard = [&] {
      backup_plan::_check_stop(stop);
      maintenance::check_identity(root, plan.identity);
    };
    try {
      for (size_t index = 0; index < plan.versions.size(); ++index) {
        const Version& version = plan.versions[index];
        guard();
        recorder.update("settle_publish", static_cast<int64_t>(index), version.name);
        // Starts from the stored text, so members not set below are carried over as they were.
        Json payload = parse_json(version.previous);
        const std::string base = version_folder(version.inventory);
        const bool journal_present = backup_io::exists(backup_trash::_safe(root, cat(base, "/", repo::JOURNAL)));
        const Json entries = with_entries(root, version.inventory, payload, journal_present)["entries"];
        // The journal is read anew here; a count that differs from the review means it changed in
        // the meantime.
        if (static_cast<int64_t>(entries.size()) != version.files) throw ValueError(CHANGED);
        if (version.catalogue) {
          const std::string relative = cat(base, "/", repo::CATALOGUE);
          const fs::path copy = backup_trash::_safe(root, relative);
          // Size and time are taken on both sides of the digest. If they differ, the file was
          // written during the reading and the digest may describe neither state.
          const backup_io::StatResult before = backup_io::stat(copy);
          const std::string digest = backup_plan::digest_file(copy);
          const backup_io::StatResult after = backup_io::stat(copy);
          if (before.size != after.size || before.mtime_ns != after.mtime_ns) throw ValueError(CHANGED);
          payload["catalogue"] = Json{{"path", relative}, {"digest", digest}};
        }
        // The row exists, because a version enters the plan only after its row was found.
        const db::BackupRun& row = fresh.rows.at(version.id);
        // The outcome comes from the database row, not from the inventory. A stopped run without
        // an error text gets "stopped" and an empty error list.
        payload["status"] = row.status;
        payload["entries"] = entries;
        payload["finished_at"] = row.finished_at ? Json(*row.finished_at) : Json(nullptr);
        payload["copied_files"] = row.copied_files;
        payload["errors"] = row.error ? Json::array({*row.error}) : Json::array();
        // Marks the inventory as completed afterwards and records what its status was before.
        payload["settled"] = Json{{"at", now_text()}, {"previous_status", "running"}, {"version", paths::version()}};

        Json intent = Json::object();
        intent["run_id"] = version.id;
        intent["inventory"] = version.inventory;
        intent["status"] = row.status;
        intent["entries"] = version.files;
        // The old text goes into the journal before it is overwritten, with its hash to check it
        // by.
        intent["previous"] = version.previous;
        intent["previous_sha256"] = sha256_hex(version.previous);
        maintenance::journal_line(journal, "settle-intent", intent);
        reach("settle-intent");
        guard();
        // Published only after the intent line. After a crash between the two, the journal names a
        // version whose inventory is still the old one.
        backup_io::atomic_json(backup_trash::_safe(root, version.inventory), payload);
        reach("settle-published");
        // Counted from the moment the inventory is replaced, so a failure in the steps below still
        // reports this version.
        ++settled;
        maintenance::journal_line(journal, "settled", Json{{"run_id", version.id}});
        // Each version has its own database session, so a later failure does not take back the
        // totals of the versions before it.
        db::session_scope([&](db::Session& db) {
          db.exec("UPDATE backup_run SET file_count = ?, size_bytes = ? WHERE id = ?",
                  db::Params{version.files, version.size, version.id});
        });
        reach("settle-row-updated");
        recorder.update("settle_publish", static_cast<int64_t>(index + 1), version.name);
      }
      recorder.complete("settle_publish");
      maintenance::close_complete(journal, recorder, Json{{"settled", settled}}, settled);
      return settled;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      maintenance::close_failed(journal, recorder, error, Json{{"settled", settled}}, settled);
      // The error goes on unchanged once the journal is closed; versions settled so far stay
      // settled.
      throw;
    }
  });
}

}  // namespace

// Logs how many versions can be finished and how many are blocked; the list of runs is named only
// when the review was limited.
Plan plan(const fs::path& destination, const Stop& stop, const backup_activity::Callback& telemetry,
          const std::vector<std::string>& runs) {
  static const auto operation = backup_log::logged(
      "interrupted version review", reviewed_plan,
      [](const fs::path& path, const Stop&, const backup_activity::Callback&, const std::vector<std::string>& limited) {
        return cat("destination=", path.string(), limited.empty() ? "" : " runs=", join(limited, ","));
      },
      [](const Plan& out) { return cat("finishable=", out.versions.size(), " blocked=", out.blocked.size()); });
  return operation(destination, stop, telemetry, runs);
}

// Logs the ids at the start, joined as "r1,r2", and returns the number of inventories replaced.
int64_t execute(const Plan& reviewed, const Stop& stop, const backup_activity::Callback& telemetry) {
  static const auto operation = backup_log::logged(
      "interrupted version settlement", settle,
      [](const Plan& plan, const Stop&, const backup_activity::Callback&) {
        std::string ids;
        for (const Version& version : plan.versions) ids += (ids.empty() ? "" : ",") + version.id;
        return cat("destination=", plan.root.string(), " versions=", ids);
      },
      [](int64_t settled) { return cat("settled=", settled); });
  return operation(reviewed, stop, telemetry);
}

}  // namespace corvane::backup_settle
