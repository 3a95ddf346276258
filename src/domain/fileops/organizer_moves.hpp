#pragma once
// Carrying out one planned move: the file transfer, which never replaces anything and never loses
// the last copy, and the one change a move makes to the catalogue, in the caller's transaction.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/destination_area.hpp"
#include "domain/fileops/file_transfer.hpp"
#include "domain/fileops/manifest_lines.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"
#include "util/json.hpp"

namespace corvane::organizer {

namespace fs = std::filesystem;

// The effect a run has on the quarantine stamp of each frame it moves.
inline constexpr std::string_view FLAG_SET = "set";
inline constexpr std::string_view FLAG_CLEAR = "clear";
inline constexpr std::string_view LATE_ARRIVAL = "something appeared at the target after the plan was checked";

// FileExistsError (EEXIST) at the first of the move's target and its companions' targets where an
// entry now exists (a dangling link counts), so a frame and its companions are never separated by
// a place taken after planning.
void _refuse_late_arrivals(const PlannedMove& move);

// Moves one file without replacing anything and without losing the last copy: with the run's
// approved area, through the held way to the target's folder; without, back to a recorded place
// along a way with no link on it. `announce` hears the held source before anything moves.
file_transfer::Transfer transfer_file(const fs::path& source, const fs::path& target,
                                      const destination_area::Area* area, const file_transfer::Announce& announce = {},
                                      const std::optional<std::string>& partial = std::nullopt);
// Returns one recorded file from where the run left it (`source`, below `root`) to where it came
// from (`target`), only when it is still the file the run left and the way back is the recorded
// one. `before` hears the held file once both ends are held. TargetRefusedError "no_proof" with
// nothing touched when the route says no proof was kept.
file_transfer::Transfer take_back_transfer(const fs::path& source, const fs::path& target, const fs::path& root,
                                           const std::optional<manifest::RouteRecord>& route,
                                           const file_transfer::Announce& before = {},
                                           const std::optional<file_transfer::Reference>& reference = {},
                                           const std::optional<std::string>& partial = std::nullopt);
std::optional<std::string> move_file(const fs::path& source, const fs::path& target,
                                     const destination_area::Area* area);
std::optional<std::string> take_back(const fs::path& source, const fs::path& target, const fs::path& root,
                                     const std::optional<manifest::RouteRecord>& route,
                                     const std::optional<file_transfer::Reference>& reference = {});

// "set" for a quarantine, "clear" for a restore and the undo of a quarantine, else nothing.
std::optional<std::string> flag_effect(const Json& run_header);
bool flag_differs(const db::Frame& frame, const std::optional<std::string>& flag);
// A recorded time (one without offset read as local time), or now, in UTC to the second.
std::string stamp(const std::optional<std::string>& at = std::nullopt);
// The kind whose table a run's ids name: the undone kind for an undo, else the run's own.
std::optional<std::string> catalogue_kind(const Json& run_header);
enum class CatalogueModel { Frame, PipelineArtifact };
CatalogueModel catalogue_model(const std::optional<std::string>& kind);

// The path below the location's mount (else below the path's own top) in the catalogue's
// portable form; a path outside it is stored whole in that form.
std::string relative_to_volume(const fs::path& path, const db::StorageLocation& location);
// The storage location of the volume holding `target` (its nearest existing folder), found by
// identity or created, refreshed.
db::StorageLocation location_for(db::Session& db, const fs::path& target);

// `location_for` for the many targets of one run or undo, where every file would otherwise read
// the mount table and the volume's facts again: the volumes are looked up in one snapshot of the
// system's facts, and each target folder's volume once; a new folder on a mount already looked up
// (the same device and mount id, that mount still at its root) takes that mount's volume. The
// row is still found (or created) and refreshed for every file, with the volume's sizes read
// again, so each file writes what `location_for` writes. A target that is not there, on another
// device than its folder's first file, or on a volume mounted since the snapshot is looked up
// afresh. Kept for one run only: a drive can be swapped between runs.
class TargetVolumes {
 public:
  TargetVolumes();
  ~TargetVolumes();
  TargetVolumes(const TargetVolumes&) = delete;
  TargetVolumes& operator=(const TargetVolumes&) = delete;
  db::StorageLocation location_for(db::Session& db, const fs::path& target);
  // How many targets were not answered by their folder's volume (for tests).
  int64_t full_lookups() const { return full_lookups_; }

 private:
  std::optional<storage_identity::VolumeDescription> in_snapshot(const std::string& path, uint64_t device);
  std::optional<storage_identity::VolumeDescription> on_known_mount(const platform::MountKey& key);
  void remember(const std::string& folder, const platform::MountKey& key,
                const storage_identity::VolumeDescription& volume);
  struct Known {
    uint64_t device = 0;
    storage_identity::VolumeDescription volume;
  };
  std::unique_ptr<platform::VolumeFacts> facts_;
  std::unordered_map<std::string, Known> folders_;
  std::map<std::pair<uint64_t, uint64_t>, storage_identity::VolumeDescription> mounts_;
  int64_t full_lookups_ = 0;
};

// Places a frame or artifact at `target` in the caller's transaction; false when the catalogue
// no longer knows the id. Applying a move twice leaves the same state. A run passes its
// `TargetVolumes`.
bool apply_to_catalogue(db::Session& db, int64_t id, const fs::path& target,
                        const std::optional<std::string>& flag = std::nullopt,
                        const std::optional<std::string>& at = std::nullopt,
                        const std::optional<std::string>& kind = std::nullopt,
                        TargetVolumes* volumes = nullptr);
void _update_frame_location(db::Session& db, const PlannedMove& move);
// The record of a move an undo did not reverse: from where the run left the file to its place.
manifest::FailureRecord undo_failure(const manifest::MoveRecord& record, const std::string& error);

}  // namespace corvane::organizer
