/*
 * Finds and writes the catalogue row of a volume, keyed by its identity. The find half reads and
 * may raise on a duplicate identity, so it has to run before the write half, which inserts or
 * updates.
 */
#include "domain/volumes/storage_locations.hpp"

#include "db/crud.hpp"
#include "util/time_text.hpp"

namespace corvane::storage_locations {

std::optional<db::StorageLocation> find_storage_location(db::Session& session, const VolumeDescription& volume,
                                                         bool reached, VolumeFacts& facts) {
  auto rows = db::select<db::StorageLocation>(session, "WHERE volume_id = ?", {volume.volume_id});
  if (rows.empty()) return std::nullopt;
  // Known sizes show that the description came from a mounted volume, so the check also runs for
  // those when `reached` is false.
  if (reached || volume.total_bytes) {
    storage_identity::check_relocation(rows.front().last_known_mount.value_or(std::string()), volume, facts,
                                       storage_identity::windows_provider(facts));
  }
  return rows.front();
}

db::StorageLocation write_storage_location(db::Session& session, std::optional<db::StorageLocation> row,
                                           const VolumeDescription& volume, bool reached,
                                           const std::optional<std::string>& stamp) {
  // Noted before `row` is filled, since afterwards a new row could not be told from a found one.
  const bool fresh = !row;
  if (fresh) row = db::StorageLocation{.label = volume.label, .volume_id = volume.volume_id};
  row->last_known_mount = volume.last_known_mount;
  // Unknown sizes leave the stored ones in place. The total decides for both, so total and free
  // space come from the same description.
  if (volume.total_bytes) {
    row->total_bytes = volume.total_bytes;
    row->free_bytes = volume.free_bytes;
  }
  if (reached) row->last_seen_at = stamp ? *stamp : now_text();
  if (fresh) {
    db::insert(session, *row);
  } else {
    db::update(session, *row);
  }
  return *row;
}

db::StorageLocation get_or_create_storage_location(db::Session& session, const VolumeDescription& volume,
                                                   bool reachable) {
  const auto facts = platform::read_volume_facts();
  auto row = find_storage_location(session, volume, reachable, *facts);
  return write_storage_location(session, std::move(row), volume, reachable, std::nullopt);
}

}  // namespace corvane::storage_locations
