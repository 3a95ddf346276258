/*
 * Answers what a run asks of a plan: whether a move stays on one file system, how much it holds,
 * whether it can start and how its moves group by folder. The helpers that read the disk turn
 * errors into a plain false or nothing, while the space and start checks use the plan's stored
 * fields.
 */
#include "domain/fileops/organizer_plan.hpp"

#include <map>

#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::organizer {

namespace files = platform::files;

bool same_volume(const fs::path& source, const fs::path& target) {
  try {
    const auto facts = platform::read_volume_facts();
    return storage_identity::same_filesystem(destination::path_text(source), destination::path_text(target), *facts);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<int64_t> size_of(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  try {
    const auto status = files::status_if_exists(path, true);
    if (status && status->is_regular()) return static_cast<int64_t>(status->size);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Since same_volume gives false on an error, a move whose file systems cannot be compared counts
// as crossing.
bool PlannedMove::crosses_volume() const { return !same_volume(source, target); }

std::optional<bool> OrganisePlan::enough_space() const {
  if (!free_bytes) {
    if (required_bytes > 0) return std::nullopt;
    return true;
  }
  return required_bytes <= *free_bytes;
}

// An unknown answer is not equal to false, so unknown free space does not block the run; only a
// known shortage does.
bool OrganisePlan::can_execute() const { return !moves.empty() && area && enough_space() != false; }

int64_t OrganisePlan::total_bytes() const {
  int64_t total = 0;
  for (const PlannedMove& move : moves) total += size_of(move.source).value_or(0);
  return total;
}

std::vector<std::pair<fs::path, std::vector<PlannedMove>>> OrganisePlan::by_target_directory() const {
  std::map<std::string, std::pair<fs::path, std::vector<PlannedMove>>> groups;
  for (const PlannedMove& move : moves) {
    auto& group = groups[destination::path_text(move.target.parent_path())];
    group.first = move.target.parent_path();
    group.second.push_back(move);
  }
  std::vector<std::pair<fs::path, std::vector<PlannedMove>>> out;
  for (auto& [text, group] : groups) out.push_back(std::move(group));
  return out;
}

}  // namespace corvane::organizer
