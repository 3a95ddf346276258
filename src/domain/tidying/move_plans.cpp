#include "domain/tidying/move_plans.hpp"

#include "domain/fileops/destination_area.hpp"
#include "domain/volumes/storage_identity.hpp"

namespace corvane::move_plans {

std::optional<bool> enough_space(int64_t required, const std::optional<uint64_t>& free) {
  if (!free) return required > 0 ? std::nullopt : std::optional<bool>(true);
  return static_cast<uint64_t>(required) <= *free;
}

void take_target_check(const file_output::TargetCheck& check, std::string& status,
                       std::optional<destination::Reason>& reason) {
  if (check.status == file_output::TARGET_CONFLICT && check.reason && check.reason->text() == file_output::CLASH) {
    status = file_output::TARGET_CONFLICT;
    reason = check.reason;
  } else if (status == file_output::READY && check.status != file_output::READY) {
    status = check.status;
    reason = check.reason;
  } else if (status == file_output::READY && check.file_there) {
    status = file_output::TARGET_CONFLICT;
    reason = destination::Reason(FILE_AT_TARGET);
  }
}

std::unordered_map<int64_t, std::optional<std::string>> mounts(db::Session& db) {
  std::unordered_map<int64_t, std::optional<std::string>> out;
  db.each("SELECT id, last_known_mount FROM storage_location", {}, [&out](const db::Row& row) {
    std::optional<std::string> mount = row.opt_text(1);
    if (mount && mount->empty()) mount.reset();
    out[row.integer(0)] = std::move(mount);
  });
  return out;
}

Located locate(const std::string& relative_path, const std::optional<std::string>& mount) {
  if (const auto path = file_output::absolute_source(relative_path, mount)) return {*path, true};
  if (mount) return {destination::text_path(*mount) / destination::text_path(relative_path), false};
  return {destination::text_path(relative_path), false};
}

std::optional<platform::files::Status> regular_file(const Located& place) {
  if (!place.reachable) return std::nullopt;
  try {
    auto status = platform::files::status_if_exists(place.path, false);
    if (status && status->is_regular()) return status;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<std::string> Routes::of(const fs::path& folder) {
  const auto found = routes_.find(folder);
  if (found != routes_.end()) return found->second;
  return routes_[folder] = destination_area::route_of(folder);
}

bool Volumes::same(const fs::path& source, const fs::path& target) {
  std::pair<fs::path, fs::path> folders{source.parent_path(), target.parent_path()};
  const auto known = answers_.find(folders);
  if (known != answers_.end()) return known->second;
  const bool answer = answer_of(source, target);
  answers_.emplace(std::move(folders), answer);
  return answer;
}

bool Volumes::answer_of(const fs::path& source, const fs::path& target) {
  try {
    if (!read_) {
      read_ = true;
      facts_ = platform::read_volume_facts();
    }
    return facts_ && storage_identity::same_filesystem(destination::path_text(source), destination::path_text(target),
                                                       *facts_);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvane::move_plans
