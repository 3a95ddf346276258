#include "domain/backup/backup_tasks.hpp"

#include <map>

#include "db/crud.hpp"
#include "db/records.hpp"

namespace corvane::backup_tasks {

namespace {

std::string key_action(const std::string& action) { return action == "backup" ? "create" : action; }

}  // namespace

std::string key(const Request& request) {
  const std::string action = key_action(request.action);
  const bool per_job = action == "create" || action == "preview";
  return "backup:" + action + ":" + (per_job ? request.job_id : request.run_id);
}

std::string kind(const Request& request) { return "backup." + key_action(request.action); }

std::vector<tasks::Claim> catalogue_claims(const std::string& action) {
  if (action == "backup" || action == "create" || action == "preview") {
    return {tasks::Claim(tasks::Resource::MUTATION, std::string(tasks::PROFILE), tasks::Mode::SHARED)};
  }
  return {};
}

tasks::Origin origin(const Request& request, tasks::Origin given) {
  return request.startup ? tasks::Origin::STARTUP : given;
}

std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> policies(db::Session& db) {
  std::map<std::string, db::BackupSchedule> records;
  for (auto& record : db::select<db::BackupSchedule>(db)) records.emplace(record.job_id, std::move(record));
  std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>> out;
  for (auto& job : backup_jobs::jobs(db)) {
    const auto found = records.find(job.id);
    auto settings = backup_schedule::settings(found == records.end() ? std::nullopt : std::optional(found->second));
    out.emplace_back(std::move(job), std::move(settings));
  }
  return out;
}

}  // namespace corvane::backup_tasks
