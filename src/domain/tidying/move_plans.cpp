/*
 * Answers the questions a move plan asks about each item: where its file is now, whether its
 * target is free, and whether the move stays on one volume. Failed looks at the disk mostly become
 * an absent value or false rather than an exception, so one bad path does not end a plan. Folder
 * lookups are cached, failures included, so an instance of either caching class should serve one
 * plan and then be dropped.
 */
#include "domain/tidying/move_plans.hpp"

#include "domain/fileops/destination_area.hpp"
#include "domain/volumes/native_paths.hpp"
#include "domain/volumes/storage_identity.hpp"

namespace corvane::move_plans {

// An exact fit is enough. `required` must not be negative, since the cast would turn it into a
// huge number.
std::optional<bool> enough_space(int64_t required, const std::optional<uint64_t>& free) {
  if (!free) return required > 0 ? std::nullopt : std::optional<bool>(true);
  return static_cast<uint64_t>(required) <= *free;
}

void take_target_check(const file_output::TargetCheck& check, std::string& status,
                       std::optional<destination::Reason>& reason) {
  // The clash is told apart by its text because other refusals can carry the same status. It is
  // tested first so that it also replaces a status such as "source_missing"; the later branches
  // touch ready items only.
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
    // Afterwards an absent mount is the one form of "unknown" that callers must handle.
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

// An error while looking gives the same answer as an absent file or one that is not regular.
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
  // An absent route is stored too, so a folder that appears later still has none for this
  // instance.
  return routes_[folder] = destination_area::route_of(folder);
}

bool Volumes::same(const fs::path& source, const fs::path& target) {
  try {
    if (!read_) {
      // Set before the read, so a read that throws is not tried again for each item; facts_ then
      // stays empty and every answer is false.
      read_ = true;
      facts_ = platform::read_volume_facts();
    }
    if (!facts_) return false;
    const auto from = source_place(source);
    if (!from || from->device == 0) return false;
    const auto& to = target_folder(destination::path_text(target.parent_path())).place;
    if (!to || to->device != from->device) return false;
    // The same device can be mounted at two places, so equal devices are not enough and the mount
    // roots must match as well.
    return native_paths::same(from->root, to->root, facts_->system());
  } catch (const std::exception&) {
    return false;
  }
}

// Only the folder's real path is cached; device and mount root are asked for each file.
std::optional<Volumes::Place> Volumes::source_place(const fs::path& source) {
  const fs::path folder = source.parent_path();
  auto found = resolved_sources_.find(folder);
  if (found == resolved_sources_.end()) {
    std::optional<std::string> resolved;
    try {
      resolved = facts_->resolve(destination::path_text(folder));
    } catch (const std::exception&) {
    }
    found = resolved_sources_.emplace(folder, std::move(resolved)).first;
  }
  if (!found->second) return std::nullopt;
  try {
    const std::string from =
        native_paths::join(*found->second, destination::path_text(source.filename()), facts_->system());
    const uint64_t device = facts_->status(from).device;
    return Place{device, storage_identity::mounted_root_of(from, device, *facts_)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Walks up to the top by recursion and caches every folder on the way. With only "/a" present,
// "/a/b/c" takes its place from "/a/b", which took it from "/a". References into an unordered_map
// survive later insertions, so `up` and the returned reference stay valid.
const Volumes::TargetFolder& Volumes::target_folder(const std::string& folder) {
  if (const auto found = target_folders_.find(folder); found != target_folders_.end()) return found->second;
  TargetFolder entry;
  const std::string parent = native_paths::parent(folder, facts_->system());
  // The parent first: a folder inside a missing one is missing too, and needs no look.
  const TargetFolder* up = parent.empty() || parent == folder ? nullptr : &target_folder(parent);
  if ((!up || up->exists) && facts_->exists(folder)) {
    entry.exists = true;
    try {
      const std::string resolved = facts_->resolve(folder);
      const uint64_t device = facts_->status(resolved).device;
      entry.place = Place{device, storage_identity::mounted_root_of(resolved, device, *facts_)};
    } catch (const std::exception&) {
    }
  } else if (up) {
    entry.place = up->place;
  }
  return target_folders_.emplace(folder, std::move(entry)).first->second;
}

}  // namespace corvane::move_plans
