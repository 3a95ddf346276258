/*
 * Applies a job's keep rules to its backup versions and moves chosen versions that no rule keeps
 * to the trash. classify gives each version its reasons, plan adds inventory checks, trash moves
 * and a token over what it reviewed, and execute plans again under locks and goes on only if the
 * token is the same. save and protect change the rules and the protected flag under named locks
 * that execute also holds, so neither can shift them beneath a running cleanup.
 */
#include "domain/backup/maintenance/retention.hpp"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <set>
#include <utility>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/repository/destination_maintenance.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/fileops/manifest.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_retention {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;

// Text that does not parse becomes the epoch, 1970-01-01 UTC, so such a version sorts behind those
// dated later and is the last to win a place among the recent, weekly or monthly ones.
QDateTime instant_of(const std::string& text) {
  QDateTime instant = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
  if (!instant.isValid()) return QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
  // A time without a zone counts as UTC.
  if (instant.timeSpec() == Qt::LocalTime) instant = QDateTime(instant.date(), instant.time(), QTimeZone::utc());
  return instant;
}

bool has(const Version& version, std::string_view reason) {
  return std::find(version.reasons.begin(), version.reasons.end(), reason) != version.reasons.end();
}

// The job if it exists and is not deleted.
std::optional<backup_jobs::Job> live_job(db::Session& db, const std::string& job_id) {
  for (backup_jobs::Job& job : backup_jobs::jobs(db)) {
    if (job.id == job_id) return std::move(job);
  }
  return std::nullopt;
}

std::string error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Runs `work`, which begins the journal for a destination once its checks passed; the journal
// ends with one moved once the work has committed, with one failure when it did not.
template <class Work>
void journaled(const std::string& kind, Json metadata, Work&& work) {
  // Stays empty until `work` calls the function it is handed, so a check that fails earlier leaves
  // no journal. A `work` that returns normally must have called it exactly once: the last finish
  // needs the journal, and the call moves the metadata out.
  std::optional<manifest::Manifest> journal;
  try {
    work([&](const std::string& root) {
      manifest::Manifest::Options options;
      options.kind = kind;
      options.journal = true;
      options.metadata = std::move(metadata);
      journal.emplace(manifest::Manifest::create(root, options));
    });
  } catch (...) {
    if (journal) {
      try {
        journal->finish(0, 1);
      } catch (...) {
      }
    }
    throw;
  }
  journal->finish(1, 0);
}

}  // namespace

Policy::Policy(bool enabled, int64_t keep_last, int64_t keep_weeks, int64_t keep_months, std::string timezone)
    : enabled_(enabled), keep_last_(keep_last), keep_weeks_(keep_weeks), keep_months_(keep_months),
      timezone_(std::move(timezone)) {
  // keep_last starts at 1, so the newest usable version is kept under the smallest policy too; 0
  // weeks or months switches that rule off. The limits themselves are allowed: a keep_last of 365
  // passes, 366 does not.
  if (keep_last < 1 || keep_last > 365 || keep_weeks < 0 || keep_weeks > 104 || keep_months < 0 || keep_months > 120) {
    throw ValueError(INVALID_POLICY);
  }
  const QByteArray zone = QByteArray::fromStdString(timezone_);
  if (!QTimeZone::isTimeZoneIdAvailable(zone) || !QTimeZone(zone).isValid()) {
    throw KeyError("No time zone found with key " + timezone_);
  }
}

Json to_json(const Policy& policy) {
  Json out = Json::object();
  out["enabled"] = policy.enabled();
  out["keep_last"] = policy.keep_last();
  out["keep_weeks"] = policy.keep_weeks();
  out["keep_months"] = policy.keep_months();
  out["timezone"] = policy.timezone();
  return out;
}

Policy policy_from_json(const Json& value) {
  const Json& enabled = record_json::member(value, "enabled");
  const Json& timezone = record_json::member(value, "timezone");
  if (!enabled.is_boolean() || !timezone.is_string()) throw ValueError(INVALID_POLICY);
  int64_t counts[3] = {0, 0, 0};
  const char* keys[3] = {"keep_last", "keep_weeks", "keep_months"};
  for (int i = 0; i < 3; ++i) {
    const Json& count = record_json::member(value, keys[i]);
    if (!count.is_number_integer()) throw ValueError(INVALID_POLICY);
    // Bounds an unsigned number before it is narrowed to int64_t. The exact limits are left to the
    // constructor: a keep_last of 400 passes here and is refused there.
    if (count.is_number_unsigned() && count.get<uint64_t>() > 1000) throw ValueError(INVALID_POLICY);
    counts[i] = count.get<int64_t>();
  }
  return Policy(enabled.get<bool>(), counts[0], counts[1], counts[2], timezone.get<std::string>());
}

Json to_json(const Version& version) {
  Json out = Json::object();
  out["id"] = version.id;
  out["name"] = version.name;
  out["inventory"] = version.inventory;
  out["date"] = version.date;
  out["status"] = version.status;
  out["files"] = version.files;
  out["size"] = version.size;
  out["reasons"] = version.reasons;
  return out;
}

std::vector<Version> Plan::candidates() const {
  std::vector<Version> out;
  for (const Version& version : versions) {
    if (version.removable()) out.push_back(version);
  }
  return out;
}

std::optional<Policy> settings(const std::optional<db::BackupRetention>& record) {
  if (!record) return std::nullopt;
  return Policy(record->enabled, record->keep_last, record->keep_weeks, record->keep_months, record->timezone);
}

std::map<std::string, Policy> policies(db::Session& db) {
  std::map<std::string, Policy> out;
  for (const db::BackupRetention& record : db::select<db::BackupRetention>(db, "ORDER BY job_id")) {
    out.emplace(record.job_id, *settings(record));
  }
  return out;
}

// Sorts the versions newest first and walks them once per rule, adding reasons; one left with none
// is marked EXPIRED. Take an enabled policy with keep_last 1, keep_weeks 2 and keep_months 1, and
// sound versions of 3 January 2024, 2 January, 31 December and 24 December. The first is
// latest_successful, recent, weekly and monthly; 31 December is weekly, as its week is the second
// one found; 2 January shares the first week and 24 December would open a third, so both expire.
std::vector<Version> classify(const std::vector<db::BackupRun>& records, const Policy& policy, const std::string& root) {
  struct Item {
    const db::BackupRun* row;
    qint64 instant;
    QDate local;
  };
  const QTimeZone zone(QByteArray::fromStdString(policy.timezone()));
  std::vector<Item> items;
  for (const db::BackupRun& row : records) {
    const QDateTime instant = instant_of(row.finished_at.value_or(row.started_at));
    // The calendar day is taken in the policy's zone, which decides the week and month a version
    // counts for: 23:30 UTC on 31 January is already 1 February in Europe/Berlin.
    items.push_back(Item{&row, instant.toMSecsSinceEpoch(), instant.toTimeZone(zone).date()});
  }
  // Newest first, as each rule keeps the first versions it meets. The id breaks ties, so equal
  // times give the same result whatever order the records came in.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.instant != b.instant) return a.instant > b.instant;
    return a.row->id > b.row->id;
  });
  const std::string destination = repo::case_key(backup_devices::absolute_root(root));
  std::vector<Version> out;
  // usable, successful, out and items share one index, so nothing may be removed or reordered
  // between the loops.
  std::vector<bool> usable;
  std::vector<bool> successful;
  for (const Item& item : items) {
    const db::BackupRun& row = *item.row;
    Version version;
    version.id = row.id;
    version.name = row.name;
    version.inventory = row.inventory;
    version.date = row.finished_at.value_or(row.started_at);
    version.status = row.status;
    version.files = row.file_count;
    version.size = row.size_bytes;
    if (repo::case_key(backup_devices::absolute_root(row.root)) != destination) version.reasons.push_back("other_destination");
    if (row.protected_) version.reasons.push_back("protected");
    if (row.status != "complete" || row.check_status == "failed" || (row.error && !row.error->empty())) {
      version.reasons.push_back("needs_attention");
    }
    // A protected version can be the latest successful one, yet it is not usable and so takes no
    // place from the recent, weekly or monthly counts. "disabled" is added after both tests, so
    // the rules still show their reasons under a disabled policy while nothing can expire.
    successful.push_back(!has(version, "other_destination") && !has(version, "needs_attention"));
    usable.push_back(version.reasons.empty());
    if (!policy.enabled()) version.reasons.push_back("disabled");
    out.push_back(std::move(version));
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (successful[i]) {
      out[i].reasons.push_back("latest_successful");
      break;
    }
  }
  int64_t recent = 0;
  for (size_t i = 0; i < out.size() && recent < policy.keep_last(); ++i) {
    if (!usable[i]) continue;
    out[i].reasons.push_back("recent");
    ++recent;
  }
  // Marks the newest usable version of each of the first `count` distinct periods. Periods without
  // a version use up nothing, so two weekly places can reach back over a gap of many weeks; a
  // count of 0 stops at the first usable version.
  const auto periods = [&](int64_t count, const char* reason, auto period_of) {
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < out.size(); ++i) {
      if (!usable[i]) continue;
      const std::pair<int, int> period = period_of(items[i].local);
      if (seen.contains(period)) continue;
      if (static_cast<int64_t>(seen.size()) == count) break;
      seen.insert(period);
      out[i].reasons.push_back(reason);
    }
  };
  // The year must be the one the ISO week belongs to: 1 January 2021 falls in week 53 of 2020, and
  // pairing it with 2021 would split it from 31 December 2020, which is in the same week.
  periods(policy.keep_weeks(), "weekly", [](const QDate& date) {
    int year = 0;
    const int week = date.weekNumber(&year);
    return std::pair{year, week};
  });
  periods(policy.keep_months(), "monthly", [](const QDate& date) { return std::pair{date.year(), date.month()}; });
  for (Version& version : out) {
    if (version.reasons.empty()) version.reasons.push_back(EXPIRED);
  }
  return out;
}

Plan plan(const std::string& job_id, const Stop& stop, const backup_activity::Callback& telemetry) {
  Recorder recorder({Task{"retention_review", 0, std::string(backup_activity::FILES)}}, telemetry);
  return backup_trash::recorded(recorder, [&] {
    Plan out;
    int64_t revision = 0;
    std::vector<db::BackupRun> rows;
    db::session_scope([&](db::Session& db) {
      const std::optional<backup_jobs::Job> job = live_job(db, job_id);
      const auto rules = db::get<db::BackupRetention>(db, db::Params{job_id});
      if (!job || !rules || !rules->enabled) throw ValueError(DISABLED);
      out.job = *job;
      out.policy = *settings(rules);
      revision = rules->revision;
      rows = db::select<db::BackupRun>(db, "WHERE job_id = ? AND status NOT IN ('deleted', 'purging', 'purged') ORDER BY id",
                                       db::Params{job_id});
    });
    backup_plan::_check_stop(stop);
    const std::string absolute = backup_devices::absolute_root(out.job.root);
    out.root = backup_io::resolve(absolute);
    out.identity = backup_devices::check(job_id, absolute).identity;
    out.versions = classify(rows, out.policy, out.job.root);
    recorder.replan("retention_review", static_cast<int64_t>(out.versions.size()));
    std::vector<std::string> removable;
    for (size_t i = 0; i < out.versions.size(); ++i) {
      backup_plan::_check_stop(stop);
      const Version& version = out.versions[i];
      // A protected version is checked too, since it can be the latest successful one. An
      // inventory that names another id, job or status than the catalogue row ends the review,
      // because the classes were built on that row.
      if (!has(version, "other_destination") && !has(version, "needs_attention")) {
        const Json inventory = repo::read_inventory(out.root, version.inventory);
        if (inventory["id"] != version.id || record_json::member(inventory["job"], "id") != job_id ||
            inventory["status"] != version.status) {
          throw ValueError(CHANGED);
        }
      }
      if (version.removable()) removable.push_back(version.inventory);
      recorder.update("retention_review", static_cast<int64_t>(i + 1), version.name);
    }
    if (!removable.empty()) out.moves = backup_trash::plans(out.root, removable, stop);
    // What the decision rests on goes into the token, so execute notices a change in it. Each save
    // raises the revision, so rules changed and then changed back still give another token.
    Json reviewed = Json::object();
    reviewed["job"] = backup_jobs::to_json(out.job);
    reviewed["policy"] = to_json(out.policy);
    reviewed["revision"] = revision;
    reviewed["versions"] = Json::array();
    for (const db::BackupRun& row : rows) reviewed["versions"].push_back(destination_maintenance::row_json(row));
    reviewed["moves"] = Json::array();
    for (const TrashPlan& move : out.moves) reviewed["moves"].push_back(backup_trash::to_json(move));
    reviewed["identity"] = out.identity;
    out.token = backup_trash::sorted_token(reviewed);
    recorder.complete("retention_review");
    return out;
  });
}

std::vector<std::string> execute(const Plan& reviewed, const std::vector<std::string>& selected, const Stop& stop,
                                 const backup_activity::Callback& telemetry) {
  // A set, so that a repeated id fails on insert; an unknown id, one that is not removable and an
  // empty selection are refused the same way, before any lock is taken.
  std::set<std::string> chosen;
  for (const std::string& id : selected) {
    const auto it = std::find_if(reviewed.versions.begin(), reviewed.versions.end(),
                                 [&](const Version& version) { return version.id == id; });
    if (it == reviewed.versions.end() || !it->removable() || !chosen.insert(id).second) throw ValueError(SELECTION);
  }
  if (chosen.empty()) throw ValueError(SELECTION);

  const std::string job_id = reviewed.job.id;
  const std::string absolute = backup_devices::absolute_root(reviewed.job.root);
  std::vector<db::named_locks::Held> locks;
  locks.push_back(db::named_locks::hold(cat("backup-retention:", job_id)));
  // The resolved and the given path can name one repository; under the same key they collapse to
  // one entry, which is locked once. The map also fixes the order in which two distinct ones are
  // locked.
  std::map<std::string, std::string> repositories;  // case-normalised key → path
  for (const std::string& path : {reviewed.root.string(), absolute}) {
    repositories.emplace(repo::case_key(db::named_locks::repository_key(path)), path);
  }
  for (const auto& [key, path] : repositories) locks.push_back(db::named_locks::hold_repository(path));
  // Kept versions are locked as well as chosen ones, because a change of protection on one can
  // alter which others expire. Sorting the ids gives overlapping runs the same locking order, so
  // they cannot block each other crosswise.
  std::vector<std::string> ids;
  for (const Version& version : reviewed.versions) ids.push_back(version.id);
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) locks.push_back(db::named_locks::hold(cat("backup-run-protection:", id)));

  db::Session activity(db::init());
  return db::ownership::coordinated(activity, [&](db::Session&) {
    // Planned anew now that the locks are held, since the reviewed plan may be old. The token
    // compares job, rules, rows, moves and destination identity at once, and a difference ends the
    // run before its journal is created.
    const Plan fresh = plan(job_id, stop, nullptr);
    if (fresh.token != reviewed.token) throw ValueError(CHANGED);
    std::vector<Version> moving;
    std::vector<std::string> inventories;
    Json kept = Json::array();
    Json selected_json = Json::array();
    for (const Version& version : fresh.versions) {
      if (chosen.contains(version.id)) {
        moving.push_back(version);
        inventories.push_back(version.inventory);
        selected_json.push_back(to_json(version));
      } else {
        kept.push_back(version.id);
      }
    }
    // fresh.moves covers the removable versions, chosen or not, so the chosen ones are planned
    // again by themselves. The loop below pairs moves[i] with moving[i], which relies on the moves
    // keeping the order of the inventories.
    const std::vector<TrashPlan> moves = backup_trash::plans(fresh.root, inventories, stop);

    manifest::Manifest::Options options;
    options.kind = CLEANUP_KIND;
    options.journal = true;
    options.metadata = Json::object();
    options.metadata["job_id"] = job_id;
    options.metadata["policy"] = to_json(fresh.policy);
    options.metadata["selected"] = selected_json;
    options.metadata["kept"] = kept;
    // Stays 0: a move to the trash leaves the data on the destination, and only a later purge
    // gives space back.
    options.metadata["bytes_freed"] = 0;
    options.metadata["destination_identity"] = fresh.identity;
    manifest::Manifest journal = manifest::Manifest::create(fresh.root, options);

    Recorder recorder({Task{"retention_trash", static_cast<int64_t>(moves.size()), std::string(backup_activity::FILES)},
                       Task{"retention_finalize", 1, std::string(backup_activity::STEP)}},
                      telemetry);
    std::vector<std::string> done;
    // Confirms that the destination is still the one reviewed, for instance after a drive was
    // swapped. It runs before each move and is handed to _move as well.
    const backup_trash::Guard guard = [&] { backup_devices::check(job_id, absolute, fresh.identity); };
    try {
      for (size_t i = 0; i < moves.size(); ++i) {
        backup_plan::_check_stop(stop);
        guard();
        // The job is read again for each move, so an edit or deletion made meanwhile stops the
        // remaining moves; those already done stay in the trash.
        db::session_scope([&](db::Session& db) {
          const std::optional<backup_jobs::Job> job = live_job(db, job_id);
          if (!job || backup_jobs::to_json(*job) != backup_jobs::to_json(fresh.job)) throw ValueError(CHANGED);
        });
        backup_trash::_move(moves[i], stop, nullptr, guard, [&](const std::string& operation) {
          // Noted first, so a move whose journal line cannot be written still counts in the
          // completed total of the outcome.
          done.push_back(operation);
          Json line = Json::object();
          line["kind"] = "retained-trash";
          line["run_id"] = moves[i].run_id;
          line["operation_id"] = operation;
          line["at"] = now_text();
          journal._write(line, true);
          db::fault_points::reach("retention-retained-trash");
          recorder.update("retention_trash", static_cast<int64_t>(done.size()), moving[i].name);
        });
      }
      recorder.complete("retention_trash");
      recorder.complete("retention_finalize");
      journal.finish(static_cast<int64_t>(done.size()), 0);
      recorder.finish(std::string(backup_activity::COMPLETE));
      return done;
    } catch (...) {
      // Kept because writing the outcome may throw too, and the caller must get the first error.
      // Stopped after one of three moves, the journal says "stopped" with completed 1 and finishes
      // with 0 failures; an error at that point gives "failed" and 1. Nothing is moved back here.
      const std::exception_ptr error = std::current_exception();
      bool stopped = false;
      try {
        std::rethrow_exception(error);
      } catch (const backup_io::OperationStopped&) {
        stopped = true;
      } catch (...) {
      }
      try {
        Json line = Json::object();
        line["kind"] = "outcome";
        line["state"] = stopped ? "stopped" : "failed";
        line["completed"] = static_cast<int64_t>(done.size());
        line["error"] = error_text(error);
        line["at"] = now_text();
        journal._write(line, true);
        journal.finish(static_cast<int64_t>(done.size()), stopped ? 0 : 1);
      } catch (...) {
      }
      recorder.finish(std::string(stopped ? backup_activity::STOPPED : backup_activity::FAILED));
      throw;
    }
  });
}

// Writes the rules only if the stored ones still equal `previous`, where an empty `previous` means
// that none exist yet, so two editors cannot overwrite each other unnoticed. The lock is held
// until the journal has ended.
void save(const std::string& job_id, const Policy& chosen, const std::optional<Policy>& previous) {
  const db::named_locks::Held lock = db::named_locks::hold(cat("backup-retention:", job_id));
  Json metadata = Json::object();
  metadata["job_id"] = job_id;
  metadata["previous"] = previous ? to_json(*previous) : Json(nullptr);
  metadata["settings"] = to_json(chosen);
  journaled(SETTINGS_KIND, metadata, [&](const auto& begin) {
    db::session_scope([&](db::Session& db) {
      const std::optional<backup_jobs::Job> job = live_job(db, job_id);
      if (!job) throw ValueError(CHANGED);
      std::optional<db::BackupRetention> record = db::get<db::BackupRetention>(db, db::Params{job_id});
      if (settings(record) != previous) throw ValueError(CHANGED);
      begin(job->root);
      // Starting from the stored record carries its revision on; a first save counts up from the
      // default's value.
      db::BackupRetention stored = record.value_or(db::BackupRetention{});
      stored.job_id = job_id;
      stored.enabled = chosen.enabled();
      stored.keep_last = chosen.keep_last();
      stored.keep_weeks = chosen.keep_weeks();
      stored.keep_months = chosen.keep_months();
      stored.timezone = chosen.timezone();
      stored.revision += 1;
      if (record) {
        db::update(db, stored);
      } else {
        db::insert(db, stored);
      }
    });
  });
}

// Both values arrive as Json so that 1 or "true" is refused instead of converted. The flag changes
// only if it still has the previous value and the version is neither deleted nor being purged or
// already purged.
void protect(const std::string& run_id, const Json& value, const Json& previous) {
  if (!value.is_boolean() || !previous.is_boolean()) throw ValueError(INVALID_PROTECTION);
  const db::named_locks::Held lock = db::named_locks::hold(cat("backup-run-protection:", run_id));
  Json metadata = Json::object();
  metadata["run_id"] = run_id;
  metadata["previous"] = previous;
  metadata["protected"] = value;
  journaled(PROTECTION_KIND, metadata, [&](const auto& begin) {
    db::session_scope([&](db::Session& db) {
      const auto row = db::get<db::BackupRun>(db, db::Params{run_id});
      if (!row || row->status == "deleted" || row->status == "purging" || row->status == "purged" ||
          row->protected_ != previous.get<bool>()) {
        throw ValueError(CHANGED);
      }
      begin(row->root);
      db.exec("UPDATE backup_run SET protected = ? WHERE id = ?",
              db::Params{static_cast<int64_t>(value.get<bool>() ? 1 : 0), run_id});
    });
  });
}

}  // namespace corvane::backup_retention
