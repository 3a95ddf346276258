/*
 * Moves or returns one file on disk, and separately points its catalogue row at the new place. The
 * transfer half first holds the ends of a move through destination_area, then hands the work to
 * file_transfer. The catalogue half turns a target into a storage location plus a path relative to
 * it and updates one row through the session it is given. Neither half calls the other, so the
 * caller joins them. For many targets a TargetVolumes object keeps volume descriptions between
 * calls, while the location row is still looked up and written for every target.
 */
#include "domain/fileops/organizer_moves.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

#include "domain/fileops/destination.hpp"
#include "domain/volumes/storage_locations.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::organizer {

namespace english = destination::english;
namespace files = platform::files;
using destination::Issue;

// ----- Transfers -----

void _refuse_late_arrivals(const PlannedMove& move) {
  // Companions keep their own file names but land in the target's folder: with target /b/x.fits
  // and companion /a/x.txt, the places checked are /b/x.fits and /b/x.txt.
  std::vector<fs::path> places{move.target};
  for (const fs::path& companion : move.companions) places.push_back(move.target.parent_path() / companion.filename());
  for (const fs::path& place : places) {
    if (files::status_if_exists(place, false)) {
      const std::string text = destination::path_text(place);
      // The first taken place ends the check, and the text names that place, which may be a
      // companion's rather than the frame's.
      throw FileExistsError(os_error_text(EEXIST, LATE_ARRIVAL, text), EEXIST);
    }
  }
}

file_transfer::Transfer transfer_file(const fs::path& source, const fs::path& target,
                                      const destination_area::Area* area, const file_transfer::Announce& announce,
                                      const std::optional<std::string>& partial) {
  if (area) {
    // The scope is not passed on. It is a named local so that it lasts until the move has
    // returned; as a temporary it would end before the move began.
    const destination_area::Scope scope = area->writing(target.parent_path());
    return file_transfer::move(source, target, nullptr, announce, partial);
  }
  // The move gets the held way's own path instead of the target, and the way stays in scope until
  // the move is done.
  const destination_area::HeldPath way = destination_area::returning(target);
  return file_transfer::move(source, way.path, nullptr, announce, partial);
}

file_transfer::Transfer take_back_transfer(const fs::path& source, const fs::path& target, const fs::path& root,
                                           const std::optional<manifest::RouteRecord>& route,
                                           const file_transfer::Announce& before,
                                           const std::optional<file_transfer::Reference>& reference,
                                           const std::optional<std::string>& partial) {
  // The refusal comes before either end is held, so nothing has to be released. A move without a
  // route passes this check and goes on with whatever reference the caller gave.
  if (route && route->unproven()) {
    throw destination::TargetRefusedError(
        Issue(destination::NO_PROOF, english::NO_PROOF,
              {{"path", source}, {"why", route->evidence_note.value_or("no reason recorded")}, {"original", target}}));
  }
  // Without a route both values stay empty, so the source is then taken with the reference alone,
  // and the way back is held without a recorded folder to compare.
  const std::optional<file_transfer::Identity> identity = route ? route->target_identity() : std::nullopt;
  const std::optional<std::string> source_route = route ? route->source_route : std::nullopt;
  // Source first, then the way back. If either hold throws, the call ends before the callback has
  // run and before the move starts.
  destination_area::HeldFile held = destination_area::taking_from(source, root, identity, reference);
  const destination_area::HeldPath way = destination_area::returning(target, source_route);
  // An exception from the callback also stops the move, so a caller can write its record here and
  // rely on no transfer following a failed write.
  if (before) before(held.file);
  // The held file goes along with its path, so the move works on the file that was just checked.
  // The announce slot stays empty because the callback has already heard this file.
  return file_transfer::move(held.file.path(), way.path, &held.file, {}, partial);
}

std::optional<std::string> move_file(const fs::path& source, const fs::path& target,
                                     const destination_area::Area* area) {
  return transfer_file(source, target, area).digest;
}

std::optional<std::string> take_back(const fs::path& source, const fs::path& target, const fs::path& root,
                                     const std::optional<manifest::RouteRecord>& route,
                                     const std::optional<file_transfer::Reference>& reference) {
  return take_back_transfer(source, target, root, route, {}, reference).digest;
}

// ----- The catalogue -----

namespace {

// A missing key reads as an empty text, which lets the callers compare directly without a separate
// case for absence.
std::string header_text(const Json& header, std::string_view key) {
  return record_json::text_of(header, key).value_or("");
}

}  // namespace

std::optional<std::string> flag_effect(const Json& run_header) {
  const std::string kind = header_text(run_header, "run_kind");
  if (kind == manifest::QUARANTINE) return std::string(FLAG_SET);
  if (kind == manifest::RESTORE) return std::string(FLAG_CLEAR);
  // Only the undo of a quarantine changes the stamp here. The undo of a restore falls through to
  // nothing, like any other kind, and leaves the stamp as it is.
  if (kind == manifest::UNDO && header_text(run_header, "undoes_kind") == manifest::QUARANTINE) {
    return std::string(FLAG_CLEAR);
  }
  return std::nullopt;
}

// With no flag both comparisons are false, so a run without an effect on the stamp reports no
// difference for any frame.
bool flag_differs(const db::Frame& frame, const std::optional<std::string>& flag) {
  return (flag == FLAG_SET && !frame.quarantined_at) || (flag == FLAG_CLEAR && frame.quarantined_at);
}

std::string stamp(const std::optional<std::string>& at) {
  if (at) {
    if (const auto parsed = parse_iso(*at)) {
      // Division truncates toward zero, so a negative time with a fraction needs one second less
      // to round down: -1500000 gives -1 and then -2, while 1500000 gives 1.
      int64_t seconds = parsed->epoch_us / 1000000 - (parsed->epoch_us % 1000000 < 0 ? 1 : 0);
      if (!parsed->offset_seconds) {
        // Wall-clock time of this machine's zone: let the C library find its offset.
        const std::time_t wall = static_cast<std::time_t>(seconds);
        // The seconds were counted as if the written digits were UTC. Splitting them as UTC gives
        // those same digits back, and mktime then reads them as local time: 12:00 in a zone two
        // hours ahead becomes 10:00 UTC.
        std::tm fields{};
#if defined(_WIN32)
        gmtime_s(&fields, &wall);
#else
        gmtime_r(&wall, &fields);
#endif
        // A negative value makes mktime work out for itself whether daylight saving applies on
        // that date. Zero would claim standard time and shift summer times.
        fields.tm_isdst = -1;
        seconds = static_cast<int64_t>(std::mktime(&fields));
      }
      return iso_utc_seconds(seconds * 1000000);
    }
  }
  // Reached when no time was given and also when the given text does not parse, so an unreadable
  // time turns into the present one.
  return iso_utc_seconds(clock::now_us());
}

// Nothing is returned when the header lacks the key, and catalogue_model then takes the ids as
// frames.
std::optional<std::string> catalogue_kind(const Json& run_header) {
  const auto kind = record_json::text_of(run_header, "run_kind");
  if (kind == manifest::UNDO) return record_json::text_of(run_header, "undoes_kind");
  return kind;
}

CatalogueModel catalogue_model(const std::optional<std::string>& kind) {
  return kind == manifest::OFFLOAD ? CatalogueModel::PipelineArtifact : CatalogueModel::Frame;
}

std::string relative_to_volume(const fs::path& path, const db::StorageLocation& location) {
  // An unset and an empty mount are treated alike. With mount /mnt/a the path /mnt/a/x/y.fits
  // gives x/y.fits; with no mount the anchor is the root, and the result is mnt/a/x/y.fits.
  const fs::path anchor = location.last_known_mount && !location.last_known_mount->empty()
                              ? destination::text_path(*location.last_known_mount)
                              : path.root_path();
  const auto names = destination_area::names_below(path, anchor);
  if (!names) return storage_paths::canonical_relative_path(destination::path_text(path));
  return storage_paths::canonical_relative_path(join(*names, "/"));
}

db::StorageLocation location_for(db::Session& db, const fs::path& target) {
  const auto facts = platform::read_volume_facts();
  // The target itself may not exist yet, so the volume is asked about through the nearest ancestor
  // that does. Both steps use the same facts and so see the same mounts.
  const std::string folder = storage_identity::existing_ancestor(destination::path_text(target), *facts);
  return storage_locations::get_or_create_storage_location(db, storage_identity::volume_info(folder, *facts));
}

namespace {

// The sizes as the volume's look-up reads them, read again now; false when they cannot be read,
// which only a full look-up tells apart.
bool sizes_now(storage_identity::VolumeDescription& volume) {
  // A volume described without a total has no sizes to refresh, so it counts as up to date and is
  // left alone.
  if (!volume.total_bytes) return true;
  std::error_code error;
  const fs::space_info space = fs::space(destination::text_path(volume.last_known_mount), error);
  // The library marks a value it cannot tell with -1. Both are checked before anything is written,
  // so a false result leaves the description unchanged.
  if (error || space.capacity == static_cast<std::uintmax_t>(-1) || space.available == static_cast<std::uintmax_t>(-1)) {
    return false;
  }
  volume.total_bytes = static_cast<int64_t>(space.capacity);
  // A free size that was not known before stays unknown, so the refresh does not add a value the
  // look-up itself did not give.
  if (volume.free_bytes) volume.free_bytes = static_cast<int64_t>(space.available);
  return true;
}

// The system's volume facts, read only when first asked: refreshing a known volume's row asks
// them only when the volume is mounted somewhere else than recorded, and reading the mount table
// for every file would cost more than the rest of the row's refresh.
class FactsWhenAsked final : public platform::VolumeFacts {
 public:
  // The system, which every snapshot of this process tells alike.
  explicit FactsWhenAsked(platform::System system) : system_(system) {}
  platform::System system() const override { return system_; }
  std::string resolve(const std::string& path) override { return facts().resolve(path); }
  platform::FileStatus status(const std::string& path) override { return facts().status(path); }
  bool exists(const std::string& path) override { return facts().exists(path); }
  platform::MountKey mount_key(const std::string& path) override { return facts().mount_key(path); }
  platform::StorageFacts storage(const std::string& path, std::optional<uint64_t> device) override {
    return facts().storage(path, device);
  }
  std::optional<std::string> disk_uuid(const std::string& device) override { return facts().disk_uuid(device); }
  std::optional<platform::WindowsVolume> windows_volume(const std::string& drive_root) override {
    return facts().windows_volume(drive_root);
  }
  platform::DriveKind drive_kind(const std::string& drive_root) override { return facts().drive_kind(drive_root); }
  std::optional<std::string> universal_name(const std::string& path) override { return facts().universal_name(path); }
  platform::MacVolume mac_resource_facts(const std::string& mount_root) override {
    return facts().mac_resource_facts(mount_root);
  }
  std::optional<platform::MacVolume> mac_diskutil_facts(const std::string& mount_root) override {
    return facts().mac_diskutil_facts(mount_root);
  }

 private:
  // The facts load on the first question and serve later ones from this object. The member is
  // mutable because this accessor is const.
  platform::VolumeFacts& facts() const {
    if (!facts_) facts_ = platform::read_volume_facts();
    return *facts_;
  }
  platform::System system_;
  mutable std::unique_ptr<platform::VolumeFacts> facts_;
};

// `get_or_create_storage_location` of a reached volume, its facts read only when asked.
db::StorageLocation known_volume_row(db::Session& db, const storage_identity::VolumeDescription& volume,
                                     platform::System system) {
  FactsWhenAsked facts(system);
  auto row = storage_locations::find_storage_location(db, volume, true, facts);
  return storage_locations::write_storage_location(db, std::move(row), volume, true, std::nullopt);
}

}  // namespace

TargetVolumes::TargetVolumes() = default;
TargetVolumes::~TargetVolumes() = default;

// Needs the snapshot to be loaded, which location_for does before calling. The sizes are read only
// once the devices agree.
std::optional<storage_identity::VolumeDescription> TargetVolumes::in_snapshot(const std::string& path,
                                                                            uint64_t device) {
  try {
    storage_identity::VolumeDescription volume = storage_identity::volume_info(path, *facts_);
    // The snapshot does not know a volume mounted since and names the one below it instead; the
    // device of that one's mount tells them apart.
    if (facts_->status(volume.last_known_mount).device != device || !sizes_now(volume)) return std::nullopt;
    return volume;
  } catch (const std::exception&) {
    return std::nullopt;  // the look-up in full says what is wrong
  }
}

std::optional<storage_identity::VolumeDescription> TargetVolumes::on_known_mount(const platform::MountKey& key) {
  // Without a mount id, a device number alone does not tell mounts apart, so this shortcut is
  // skipped.
  if (!key.mount_id) return std::nullopt;
  const auto known = mounts_.find({key.device, *key.mount_id});
  if (known == mounts_.end()) return std::nullopt;
  // A mount id is free again once its mount is gone: the mount still standing at the volume's
  // root tells that the target is on the very mount looked up before.
  try {
    if (facts_->mount_key(known->second.last_known_mount) != key) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Returns a copy, so the caller can refresh the sizes without touching the stored entry.
  return known->second;
}

void TargetVolumes::remember(const std::string& folder, const platform::MountKey& key,
                             const storage_identity::VolumeDescription& volume) {
  // Replaces an older entry for the folder, since the folder may by now lie on another device.
  folders_.insert_or_assign(folder, Known{key.device, volume});
  if (key.mount_id) mounts_.insert_or_assign({key.device, *key.mount_id}, volume);
}

// Tries the cheapest answer first: the folder's volume, the mount's volume, the current snapshot,
// then fresh facts. For /m/a/1, /m/a/2 and /m/b/3 on one mount with an id, the first takes the
// full path, the second is answered by its folder and the third by the mount, so full_lookups_
// stays at 1.
db::StorageLocation TargetVolumes::location_for(db::Session& db, const fs::path& target) {
  const std::string path = destination::path_text(target);
  const std::string folder = destination::path_text(target.parent_path());
  if (!facts_) facts_ = platform::read_volume_facts();
  std::optional<platform::MountKey> key;
  try {
    // Asks about the target itself rather than its folder, so the shortcuts serve targets that are
    // already in place, which means after the transfer.
    key = facts_->mount_key(path);
  } catch (const std::exception&) {
    key.reset();  // not there: the full look-up climbs to what is
  }
  if (key) {
    const auto known = folders_.find(folder);
    if (known != folders_.end() && known->second.device == key->device) {
      storage_identity::VolumeDescription volume = known->second.volume;
      // When the sizes cannot be read, control falls through to the later steps instead of failing
      // here.
      if (sizes_now(volume)) return known_volume_row(db, volume, facts_->system());
    }
    if (auto volume = on_known_mount(*key)) {
      if (sizes_now(*volume)) {
        // Stores the volume under this folder too, so the next target in it is answered one step
        // earlier.
        folders_.insert_or_assign(folder, Known{key->device, *volume});
        return known_volume_row(db, *volume, facts_->system());
      }
    }
  }
  // Counted before the snapshot is tried, so targets the snapshot answers are included as well as
  // those needing fresh facts.
  ++full_lookups_;
  if (key) {
    if (const auto volume = in_snapshot(path, key->device)) {
      remember(folder, *key, *volume);
      return known_volume_row(db, *volume, facts_->system());
    }
  }
  auto facts = platform::read_volume_facts();
  const std::string ancestor = storage_identity::existing_ancestor(path, *facts);
  const storage_identity::VolumeDescription volume = storage_identity::volume_info(ancestor, *facts);
  // A target without a mount key leaves no trace: nothing is remembered, and the old snapshot
  // stays in use for the next target.
  if (key) {
    remember(folder, *key, volume);
    facts_ = std::move(facts);  // a newer snapshot, which knows the volumes mounted since
  }
  return storage_locations::get_or_create_storage_location(db, volume);
}

bool apply_to_catalogue(db::Session& db, int64_t id, const fs::path& target, const std::optional<std::string>& flag,
                        const std::optional<std::string>& at, const std::optional<std::string>& kind,
                        TargetVolumes* volumes) {
  const bool artifact = catalogue_model(kind) == CatalogueModel::PipelineArtifact;
  // Column 2, the quarantine stamp, is selected for frames alone. Artifacts return before it would
  // be read, so flag and at have no effect on them.
  const auto row = artifact ? db.query_one("SELECT storage_location_id, relative_path FROM pipeline_artifact WHERE id = ?",
                                           {id})
                            : db.query_one("SELECT storage_location_id, relative_path, quarantined_at FROM frame "
                                           "WHERE id = ?",
                                           {id});
  // Leaving before the volume look-up means an unknown id does not create or refresh a storage
  // location.
  if (!row) return false;
  const db::StorageLocation location = volumes ? volumes->location_for(db, target) : location_for(db, target);
  const std::string relative = relative_to_volume(target, location);
  const std::string name = destination::path_text(target.filename());
  if (artifact) {
    db.exec("UPDATE pipeline_artifact SET storage_location_id = ?, relative_path = ?, file_name = ? WHERE id = ?",
            {location.id, relative, name, id});
    return true;
  }
  // A row with no location compares unequal to any id and so takes the branch that writes the
  // location.
  const bool kept_volume = row->opt_integer(0) == location.id;
  // A column left out of the SET leaves its indexes alone: a move within its volume then writes
  // no page of the indexes that hold the location but not the path.
  if (!kept_volume) {
    // The availability state and its time describe the file at its old place, so both are cleared
    // together with the change of place.
    db.exec("UPDATE frame SET availability_state = NULL, availability_evidence_at = NULL, storage_location_id = ?, "
            "relative_path = ?, file_name = ? WHERE id = ?",
            {location.id, relative, name, id});
  } else if (row->opt_text(1) != relative) {
    db.exec("UPDATE frame SET availability_state = NULL, availability_evidence_at = NULL, relative_path = ?, "
            "file_name = ? WHERE id = ?",
            {relative, name, id});
  } else {
    // Same volume and same path, as when a move is applied again: the availability evidence still
    // fits this place and is kept.
    db.exec("UPDATE frame SET relative_path = ?, file_name = ? WHERE id = ?", {relative, name, id});
  }
  // An existing stamp is kept, so applying a quarantine twice does not replace the first time with
  // a later one. Clearing needs no such test, as repeating it changes nothing.
  if (flag == FLAG_SET && !row->opt_text(2)) {
    db.exec("UPDATE frame SET quarantined_at = ? WHERE id = ?", {at ? *at : stamp(), id});
  } else if (flag == FLAG_CLEAR) {
    db.exec("UPDATE frame SET quarantined_at = NULL WHERE id = ?", {id});
  }
  return true;
}

// With the defaults, the id is taken as a frame's, the quarantine stamp stays untouched and the
// volume facts are read afresh for this one move.
void _update_frame_location(db::Session& db, const PlannedMove& move) { apply_to_catalogue(db, move.frame_id, move.target); }

manifest::FailureRecord undo_failure(const manifest::MoveRecord& record, const std::string& error) {
  manifest::FailureRecord out;
  out.frame_id = record.frame_id;
  // The ends are swapped because an undo runs backwards: a move recorded from /a/x to /b/x fails
  // as one from /b/x to /a/x.
  out.source = record.target;
  out.target = record.source;
  out.error = error;
  out.at = iso_utc(clock::now_us());
  return out;
}

}  // namespace corvane::organizer
