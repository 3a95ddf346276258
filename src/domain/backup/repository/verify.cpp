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

void invalidate(const std::string& target) {
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_evidence SET valid = 0 WHERE target = ?", db::Params{target});
  });
}

void record(const std::string& root, const std::string& inventory, const std::string& assignments, db::Params params) {
  params.emplace_back(root);
  params.emplace_back(inventory);
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET " + assignments + " WHERE root = ? AND inventory = ?", params);
  });
}

std::vector<std::string> checked(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
  const std::string absolute = backup_devices::absolute_root(root.string());
  const db::named_locks::Held lock = db::named_locks::hold_repository(absolute);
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

std::vector<std::string> _verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
  const Json version = repo::read_inventory(root, inventory);
  const Json& entries = version["entries"];
  const bool has_catalogue = !version["catalogue"].is_null();
  std::map<std::string, int64_t> sizes;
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
    std::set<std::string> met;
    int64_t read = 0;
    int64_t done = 0;
    for (const Json& entry : entries) {
      backup_plan::_check_stop(options.stop);
      const std::string& relative = entry["relative"].get_ref<const std::string&>();
      if (options.progress) options.progress(done, total, file_name(relative));
      ++done;
      const std::string& digest = entry["digest"].get_ref<const std::string&>();
      const fs::path object = repo::_inside(root, entry["object"].get_ref<const std::string&>());
      if (!met.insert(digest).second) continue;
      std::optional<std::string> problem;
      const int64_t base = read;
      try {
        const std::string found = backup_plan::digest_file(object, [&](int64_t bytes) {
          recorder.update("verify", base + bytes, file_name(relative));
        });
        if (found != digest) problem = cat(relative, ": ", CHECKSUM_MISMATCH);
      } catch (const OSError& e) {
        problem = cat(relative, ": ", e.message());
      }
      read += entry["size"].get<int64_t>();
      objects[object.string()] = problem.has_value();
      if (problem) {
        problems.push_back(*problem);
        invalidate(object.string());
      }
    }
    recorder.complete("verify");
    if (has_catalogue) {
      backup_plan::_check_stop(options.stop);
      recorder.update("catalogue", 0);
      const Json& catalogue = version["catalogue"];
      const fs::path copy = repo::_inside(root, catalogue["path"].get_ref<const std::string&>());
      try {
        if (backup_plan::digest_file(copy) != catalogue["digest"].get_ref<const std::string&>()) {
          problems.emplace_back(CATALOGUE_MISMATCH);
        } else {
          backup_io::validate_database(copy);
        }
      } catch (const backup_io::OperationStopped&) {
        throw;
      } catch (const backup_io::FileAccessTimeout&) {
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
  std::map<std::string, int64_t> measured;
  for (const auto& [object, damaged] : objects) {
    if (!damaged) measured[object] = backup_io::stat(object).mtime_ns;
  }
  const std::string now = now_text();
  db::session_scope([&](db::Session& db) {
    db.exec("UPDATE backup_run SET verified_at = ? WHERE id = ?",
            db::Params{problems.empty() ? db::Value(now) : db::Value(), version["id"].get<std::string>()});
    for (const auto& [object, damaged] : objects) {
      if (damaged) {
        db.exec("UPDATE backup_evidence SET valid = 0 WHERE target = ?", db::Params{object});
      } else {
        db.exec("UPDATE backup_evidence SET valid = 1, verified_at = ?, target_mtime_ns = ? WHERE target = ?",
                db::Params{now, measured[object], object});
      }
    }
  });
  if (options.progress) options.progress(total, total, "");
  Json result = Json::object();
  result["checked_at"] = now;
  result["errors"] = Json(problems);
  const fs::path folder = repo::_inside(root, inventory).parent_path();
  backup_io::atomic_json(folder / repo::VERIFICATION, result);
  recorder.complete("finalize");
  recorder.finish(std::string(problems.empty() ? backup_activity::COMPLETE : backup_activity::FAILED));
  return problems;
}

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
    if (colon != std::string::npos && line.substr(0, colon).find('/') != std::string::npos) {
      ++found.files;
    } else {
      found.catalogue = true;
    }
  }
  return found;
}

std::vector<std::string> verify(const fs::path& root, const std::string& inventory, const VerifyOptions& options) {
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
