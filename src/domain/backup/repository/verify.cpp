/*
 * Reads a backup version's objects and catalogue copy back from the destination, compares them
 * with the digests in its inventory and stores the outcome. The public entry adds logging and
 * calls `checked`, which holds the repository lock and keeps the run's check status in step, while
 * `_verify` does the reading. Damage comes back as a list of problem lines; stops and errors that
 * end the check are thrown. `damage` later takes the stored lines apart again, so their wording is
 * a format both sides share.
 */
#include "domain/backup/repository/verify.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "db/engine.hpp"
#include "db/named_locks.hpp"
#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_verify {
namespace {

namespace repo = backup_repository;
using backup_activity::Recorder;
using backup_activity::Task;

std::string file_name(const std::string& relative) {
  const size_t cut = relative.rfind('/');
  return cut == std::string::npos ? relative : relative.substr(cut + 1);
}

// Called as soon as an object is judged damaged, ahead of the closing pass over the evidence, so
// the mark does not depend on the later steps being reached.
void invalidate(const std::string& target) {
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_evidence SET valid = 0 WHERE target = ?", db::Params{target});
  });
}

// `assignments` becomes part of the SQL text, so callers pass fixed text with a `?` for each
// value. Root and inventory are appended last because their placeholders stand in the WHERE
// clause: one value in `params` makes three bound in all. `root` has to be in the `absolute_root`
// form that `_run_speed` also looks up.
void record(const std::string& root, const std::string& inventory, const std::string& assignments, db::Params params) {
  params.emplace_back(root);
  params.emplace_back(inventory);
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET " + assignments + " WHERE root = ? AND inventory = ?", params);
  });
}

// Sets 'running' before the work and replaces it on each handled way out: 'complete', 'failed' or
// 'stopped'. A failure also clears `verified_at`, while a stop leaves it alone, since an
// unfinished check proves nothing about the version. Errors are recorded and then thrown on.
std::vector<std::string> checked(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
  const std::string absolute = backup_devices::absolute_root(root.string());
  const db::named_locks::Held lock = db::named_locks::hold_repository(absolute);
  // The lock and the speed limit are locals of this function, so both last until the whole check,
  // including its final status write, is over.
  const backup_io::LimitSpeed limit(Json(_run_speed(root, inventory)));
  db::Session activity(db::init());
  return db::ownership::coordinated(activity, [&](db::Session&) {
    record(absolute, inventory, "check_status = 'running', check_error = NULL", {});
    try {
      std::vector<std::string> problems = _verify(root, inventory, options);
      if (problems.empty()) {
        record(absolute, inventory, "check_status = 'complete', check_error = NULL, checked_at = ?", {now_text()});
      } else {
        record(absolute, inventory, "check_status = 'failed', check_error = ?, checked_at = ?, verified_at = NULL",
               {join(problems, "\n"), now_text()});
      }
      return problems;
    } catch (const backup_io::OperationStopped&) {
      // Handled ahead of the general case so that a stop is stored without an error text instead
      // of as a failure.
      record(absolute, inventory, "check_status = 'stopped', check_error = NULL, checked_at = ?", {now_text()});
      throw;
    } catch (const std::exception& e) {
      record(absolute, inventory, "check_status = 'failed', check_error = ?, checked_at = ?, verified_at = NULL",
             {recorded_text(e), now_text()});
      throw;
    }
  });
}

}  // namespace

// The speed limit of the job behind this run. The inner join gives no row for a run without a job;
// that and a NULL limit both come back as 0.
int _run_speed(const fs::path& root, const std::string& inventory) {
  return db::session_scope([&](db::Session& db) {
    const auto limit = db.scalar(
        "SELECT j.speed_limit_mibps FROM backup_run AS r JOIN backup_job AS j ON j.id = r.job_id "
        "WHERE r.root = ? AND r.inventory = ?",
        db::Params{backup_devices::absolute_root(root.string()), inventory});
    if (!limit || !std::holds_alternative<int64_t>(*limit)) return 0;
    return backup_io::checked_speed_limit(Json(std::get<int64_t>(*limit)));
  });
}

// Returns one line per damaged object, plus one when the catalogue copy fails its check; an empty
// list means the version is sound. It writes evidence and `verified_at` itself, but leaves the
// check status to `checked`.
std::vector<std::string> _verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
  const Json version = repo::read_inventory(root, inventory);
  const Json& entries = version["entries"];
  const bool has_catalogue = !version["catalogue"].is_null();
  std::map<std::string, int64_t> sizes;
  // `emplace` keeps one size per digest, so shared content is planned once: entries of 10, 10 and
  // 5 bytes, the first two with the same digest, plan 15 bytes.
  for (const Json& entry : entries) sizes.emplace(entry["digest"].get<std::string>(), entry["size"].get<int64_t>());
  int64_t planned = 0;
  for (const auto& [digest, size] : sizes) planned += size;
  Recorder recorder({Task{"verify", planned, std::string(backup_activity::BYTES)},
                     Task{"catalogue", 1, std::string(backup_activity::STEP)},
                     Task{"finalize", 1, std::string(backup_activity::STEP)}},
                    options.telemetry);
  if (!has_catalogue) recorder.skip("catalogue");

  std::vector<std::string> problems;
  // Every object of the version by its path to open, and whether it read back damaged.
  std::map<std::string, bool> objects;
  const auto total = static_cast<int64_t>(entries.size());
  try {
    // Each distinct object once, in the order the entries first name it, read many at a time.
    std::set<std::string> met;
    std::vector<const Json*> firsts;  // the first entry of each object
    std::vector<size_t> entry_index;  // that entry's index
    std::vector<fs::path> paths;
    std::vector<int64_t> sizes;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Json& entry = entries[i];
      // The vectors below grow together and share the index `at`. With digests A, A, B they hold
      // two objects and `entry_index` is 0, 2, so progress still counts in entries of the
      // inventory.
      if (!met.insert(entry["digest"].get<std::string>()).second) continue;
      firsts.push_back(&entry);
      entry_index.push_back(i);
      paths.push_back(repo::_inside(root, entry["object"].get_ref<const std::string&>()));
      sizes.push_back(entry["size"].get<int64_t>());
    }
    backup_plan::_check_stop(options.stop);
    if (options.progress && !entries.empty()) options.progress(0, total, file_name(entries[0]["relative"].get<std::string>()));
    const std::vector<backup_plan::FileDigest> digests =
        backup_plan::digest_files(paths, sizes, [&](int64_t bytes, size_t at) {
          // Reading is the long part, so the stop is checked again at every progress report.
          backup_plan::_check_stop(options.stop);
          const std::string name = file_name((*firsts[at])["relative"].get<std::string>());
          recorder.update("verify", bytes, name);
          if (options.progress) options.progress(static_cast<int64_t>(entry_index[at]), total, name);
        });
    for (size_t at = 0; at < firsts.size(); ++at) {
      const Json& entry = *firsts[at];
      const std::string& relative = entry["relative"].get_ref<const std::string&>();
      std::optional<std::string> problem;
      // Only an `OSError` becomes a problem of its object, letting the others still be judged. Any
      // other stored error is thrown on and ends the check.
      if (digests[at].error) {
        try {
          std::rethrow_exception(digests[at].error);
        } catch (const OSError& e) {
          problem = cat(relative, ": ", e.message());
        }
      } else if (digests[at].digest != entry["digest"].get_ref<const std::string&>()) {
        problem = cat(relative, ": ", CHECKSUM_MISMATCH);
      }
      // Keyed by the path's text because the evidence targets are matched against the same text
      // below.
      objects[paths[at].string()] = problem.has_value();
      if (problem) {
        problems.push_back(*problem);
        invalidate(paths[at].string());
      }
    }
    recorder.complete("verify");
    if (has_catalogue) {
      backup_plan::_check_stop(options.stop);
      recorder.update("catalogue", 0);
      const Json& catalogue = version["catalogue"];
      const fs::path copy = repo::_inside(root, catalogue["path"].get_ref<const std::string&>());
      try {
        // The copy is validated as a database only once its digest matches, so a changed file adds
        // just the mismatch line.
        if (backup_plan::digest_file(copy) != catalogue["digest"].get_ref<const std::string&>()) {
          problems.emplace_back(CATALOGUE_MISMATCH);
        } else {
          backup_io::validate_database(copy);
        }
      } catch (const backup_io::OperationStopped&) {
        throw;
      } catch (const backup_io::FileAccessTimeout&) {
        // A stop or an access timeout says nothing about the catalogue's content, so both end the
        // check instead of being listed as a problem by the general handler.
        throw;
      } catch (const Error& e) {
        problems.push_back(e.message());
      }
      recorder.complete("catalogue");
    }
  } catch (const backup_io::OperationStopped&) {
    recorder.finish(std::string(backup_activity::STOPPED));
    throw;
  }

  recorder.update("finalize", 0);
  // The sound objects' times, measured many folders a request.
  std::map<std::string, int64_t> measured;
  std::vector<fs::path> sound;
  for (const auto& [object, damaged] : objects) {
    // Damaged objects are left out: they may be unreadable, and their evidence needs no time.
    if (!damaged) sound.emplace_back(object);
  }
  const std::vector<backup_io::NameStatus> statuses = backup_io::stat_paths(sound);
  for (size_t i = 0; i < sound.size(); ++i) {
    // An object that read back well but cannot be measured now ends the check before `verified_at`
    // is set.
    if (statuses[i].error) std::rethrow_exception(statuses[i].error);
    measured[sound[i].string()] = statuses[i].status->mtime_ns;
  }
  const std::string now = now_text();
  db::session_scope([&](db::Session& db) {
    // A version with any problem loses its earlier `verified_at` here.
    db.exec("UPDATE backup_run SET verified_at = ? WHERE id = ?",
            db::Params{problems.empty() ? db::Value(now) : db::Value(), version["id"].get<std::string>()});
    // The evidence rows of the checked objects found in one pass over the evidence, instead of a
    // search of all rows for every object.
    std::vector<std::pair<int64_t, const std::string*>> rows;
    // Matches are gathered first and updated after the walk, so the table is not changed while it
    // is being read. The stored pointers refer to keys of `objects`, which stay in place because
    // the map no longer changes.
    db.each("SELECT id, target FROM backup_evidence", db::Params{}, [&](const db::Row& row) {
      const auto found = objects.find(row.text(1));
      if (found != objects.end()) rows.emplace_back(row.integer(0), &found->first);
    });
    for (const auto& [id, object] : rows) {
      if (objects.at(*object)) {
        db.exec("UPDATE backup_evidence SET valid = 0 WHERE id = ?", db::Params{id});
      } else {
        db.exec("UPDATE backup_evidence SET valid = 1, verified_at = ?, target_mtime_ns = ? WHERE id = ?",
                db::Params{now, measured[*object], id});
      }
    }
  });
  if (options.progress) options.progress(total, total, "");
  Json result = Json::object();
  result["checked_at"] = now;
  result["errors"] = Json(problems);
  const fs::path folder = repo::_inside(root, inventory).parent_path();
  // Written for failed checks too, beside the inventory and after the database update.
  backup_io::atomic_json(folder / repo::VERIFICATION, result);
  recorder.complete("finalize");
  recorder.finish(std::string(problems.empty() ? backup_activity::COMPLETE : backup_activity::FAILED));
  return problems;
}

// Rebuilds a summary from the stored text; a status other than 'failed' gives nothing. An empty
// text, or a single line of the "Kind: message" form, means the check itself broke off and goes
// into `ended`.
std::optional<Damage> damage(const std::optional<std::string>& check_status,
                             const std::optional<std::string>& check_error) {
  if (check_status != std::optional<std::string>("failed")) return std::nullopt;
  const std::string error = check_error.value_or(std::string());
  Damage found;
  const std::vector<std::string> lines = split(error, "\n");
  // "Kind: message": a kind is one word of letters, digits and underscores.
  const auto recorded_error = [](const std::string& line) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
  };
  if (error.empty() || (lines.size() == 1 && recorded_error(lines.front()))) {
    found.ended = error;
    return found;
  }
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const size_t colon = line.find(": ");
    // A slash ahead of the first ": " marks a file's line; any other line counts for the
    // catalogue. "docs/a.txt: x" followed by "y" gives `files` 1 and `catalogue` true.
    if (colon != std::string::npos && line.substr(0, colon).find('/') != std::string::npos) {
      ++found.files;
    } else {
      found.catalogue = true;
    }
  }
  return found;
}

std::vector<std::string> verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
  // The logging wrapper is built on the first call and reused after that.
  static const auto operation = backup_log::logged(
      "backup check",
      [](const fs::path& where, const std::string& path, const VerifyOptions& given) {
        return checked(where, path, given);
      },
      [](const fs::path& where, const std::string& path, const VerifyOptions&) {
        return backup_log::check_label(where.string(), path);
      },
      [](const std::vector<std::string>& problems) { return backup_log::check_summary(problems); });
  return operation(root, inventory, options);
}

}  // namespace corvane::backup_verify
