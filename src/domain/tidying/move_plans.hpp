#pragma once
// What the duplicate and offload plans share: their items' readiness and the room they need,
// how an item takes the destination's verdict on its target, where a source is now, and the
// folder routes read once per plan.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/file_output.hpp"
#include "platform/file_system.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::move_plans {

namespace fs = std::filesystem;

inline constexpr std::string_view FILE_AT_TARGET = "a file already sits at the target";

// The items of `items` with the status "ready", or with a status in `statuses`.
template <class Item>
std::vector<Item> ready(const std::vector<Item>& items) {
  std::vector<Item> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out),
               [](const Item& item) { return item.status == file_output::READY; });
  return out;
}
template <class Item, class Statuses>
std::vector<Item> blocked(const std::vector<Item>& items, const Statuses& statuses) {
  std::vector<Item> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), [&statuses](const Item& item) {
    return std::find(statuses.begin(), statuses.end(), item.status) != statuses.end();
  });
  return out;
}
// The bytes of the ready items that copy (every ready item when that is not known).
template <class Item, class IdOf>
int64_t required_bytes(const std::vector<Item>& items, const std::optional<std::set<int64_t>>& copied, IdOf id_of) {
  int64_t total = 0;
  for (const Item& item : items) {
    if (item.status == file_output::READY && (!copied || copied->contains(id_of(item)))) total += item.size_bytes;
  }
  return total;
}
// Nothing when the free space is unknown and something must be copied.
std::optional<bool> enough_space(int64_t required, const std::optional<uint64_t>& free);

// An item's status and reason once the destination judged its target: a clash of two planned
// targets overrides any earlier status; a ready item takes any other refusal, and a file already
// at the target.
void take_target_check(const file_output::TargetCheck& check, std::string& status,
                       std::optional<destination::Reason>& reason);

// The last known mount of every storage location (absent when unknown or empty).
std::unordered_map<int64_t, std::optional<std::string>> mounts(db::Session& db);
// Where a stored copy is now, by the volumes' join rule; without a file the rule accepts, the
// stored text itself (below the mount when there is one), which is never opened.
struct Located {
  fs::path path;
  bool reachable = false;
};
Located locate(const std::string& relative_path, const std::optional<std::string>& mount);
// The status of the regular file at a reachable place, else nothing.
std::optional<platform::files::Status> regular_file(const Located& place);

// The real path of each source folder, resolved once per plan.
class Routes {
 public:
  std::optional<std::string> of(const fs::path& folder);

 private:
  std::map<fs::path, std::optional<std::string>> routes_;
};

// Whether a source and its target lie on one volume, with the system's volumes read once per
// plan (false on any error, as the organiser's `same_volume`).
class Volumes {
 public:
  bool same(const fs::path& source, const fs::path& target);

 private:
  // A volume as a path finds it: the device and the root of the mount holding it.
  struct Place {
    uint64_t device = 0;
    std::string root;
  };
  std::optional<Place> source_place(const fs::path& source);
  // A target folder: whether it exists, and the volume of its nearest existing folder.
  struct TargetFolder {
    bool exists = false;
    std::optional<Place> place;
  };
  const TargetFolder& target_folder(const std::string& folder);

  std::unique_ptr<platform::VolumeFacts> facts_;
  bool read_ = false;
  // Resolving every path of a large plan cost more than hashing its files. A planned source is a
  // regular file, never a link, so it resolves as its folder does; a planned target does not
  // exist yet, so it lies where its nearest existing folder does.
  std::map<fs::path, std::optional<std::string>> resolved_sources_;
  std::unordered_map<std::string, TargetFolder> target_folders_;
};

}  // namespace corvane::move_plans
