#pragma once
// The scan's calls into the volume, rule, target-name and night modules, gathered in one place
// so the scan, its bookkeeping and the processing-output pass name each of them once. Every
// function here runs on the calling thread and keeps no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "domain/headers/fits_reader.hpp"
#include "util/error.hpp"

namespace corvane::scan_links {

// The mounted storage could not be identified safely.
class StorageIdentityError : public ValueError {
 public:
  StorageIdentityError();
  std::string kind() const override { return "StorageIdentityError"; }
};
// Two mounted storages report one identity.
class DuplicateStorageIdentityError : public ValueError {
 public:
  DuplicateStorageIdentityError();
  std::string kind() const override { return "DuplicateStorageIdentityError"; }
};

// What the scan keeps of a volume. An offline description has no sizes and no case rule.
struct VolumeDescription {
  std::string volume_id;
  std::string label;
  std::string last_known_mount;
  std::optional<int64_t> total_bytes;
  std::optional<int64_t> free_bytes;
  std::optional<bool> case_sensitive;
  bool operator==(const VolumeDescription&) const = default;
};

// The volume holding an existing folder; OS errors of the folder pass unchanged.
VolumeDescription volume_info(const std::string& root);
// The mount root of an existing path whose device number the caller already read.
std::string mounted_root(const std::string& path, uint64_t device);
// Refuses a second, different volume mounted at the recorded mount under the same identity.
void check_relocation(const std::string& recorded_mount, const VolumeDescription& volume);
// "offline-" and the digest of a never reached root's path text.
std::string offline_identity(const std::string& root_path);
// Moves catalogue rows of older address forms onto the volume (staged in the session).
void adopt_legacy(db::Session& session, const VolumeDescription& volume);

// Volume-relative path forms.
std::string canonical_relative_path(std::string_view text);
std::string existing_catalogue_path(std::string_view stored, const std::optional<std::string>& mount);
bool path_in_tree(std::string_view path, std::string_view root, std::optional<bool> case_sensitive);

// The relative paths of a volume's ignore rules and capture-purpose rules, ordered by path.
std::vector<std::string> ignore_rule_paths(db::Session& session, int64_t location_id);
std::vector<std::string> purpose_rule_paths(db::Session& session, int64_t location_id);
// (purpose, source) for a light below a purpose rule or a snapshot folder; else nothing.
std::optional<std::pair<std::string, std::string>> automatic_classification(
    std::string_view relative_path, const std::optional<std::string>& frame_type,
    const std::vector<std::string>& rule_paths);

// Target names.
bool is_target(const std::optional<std::string>& object);
std::string normalise_target_name(std::string_view object);

// The filter name of raw lights whose header names none.
inline constexpr std::string_view NO_FILTER_NAME{""};

// Darks that are really dark flats of the batch become "dark_flat"; the number changed.
int64_t reclassify_dark_flats(std::span<fits_reader::FrameMetadata> records);

struct AttachCounts {
  int64_t sessions_created = 0;
  int64_t projects_created = 0;
};
// One frame the scan wrote, with the id of its row.
struct WrittenFrame {
  int64_t frame_id = 0;
  const fits_reader::FrameMetadata* metadata = nullptr;
};
// Groups the written frames into capture blocks and files them under sessions and projects;
// flushes, never commits.
AttachCounts attach(db::Session& session, std::span<const WrittenFrame> frames);

}  // namespace corvane::scan_links
