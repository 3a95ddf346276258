#pragma once
// The catalogue's row of a volume (`storage_location`): found by the volume's identity, created
// or brought up to date. Runs in the caller's session on the caller's thread, flushes where it
// writes and never commits.

#include <optional>
#include <string>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"

namespace corvane::storage_locations {

using platform::VolumeFacts;
using storage_identity::VolumeDescription;

// Volume row, find half: read only, with the relocation check when the row exists and the run
// reached the volume or knows its size.
std::optional<db::StorageLocation> find_storage_location(db::Session& session, const VolumeDescription& volume,
                                                         bool reached, VolumeFacts& facts);
// Volume row, write half: creates or updates; sizes only when known, `last_seen_at` only when
// reached (the stamp, else now). Flushes.
db::StorageLocation write_storage_location(db::Session& session, std::optional<db::StorageLocation> row,
                                           const VolumeDescription& volume, bool reached,
                                           const std::optional<std::string>& stamp);

// The volume row of a description, created or updated, checked against the system's facts as
// they are now; flushes.
db::StorageLocation get_or_create_storage_location(db::Session& session, const VolumeDescription& volume,
                                                   bool reachable = true);

}  // namespace corvane::storage_locations
