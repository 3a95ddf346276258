#pragma once
// Restore records beside the catalogue. While any pending record exists the catalogue is never
// opened, by any process, so a half-replaced file is never taken for a whole one.

#include <filesystem>
#include <optional>
#include <vector>

#include "db/errors.hpp"

namespace corvane::db::catalogue_recovery {

namespace fs = std::filesystem;

// The translated refusal text ("A catalogue restore was interrupted. …").
std::string recovery_required_text();

// Pending restore records beside `catalogue`, sorted by name: files named ".", the catalogue's
// file name, ".", 32 characters of 0-9a-f and ".restore-pending". A missing folder gives none.
std::vector<fs::path> pending(const fs::path& catalogue);
// Raises CatalogueRecoveryRequired when `pending` finds any record.
void require_clean(const fs::path& catalogue);

}  // namespace corvane::db::catalogue_recovery

namespace corvane::db::snapshots {
struct Snapshot;
}

namespace corvane::db::catalogue_recovery {

// The "still open" refusal text.
std::string still_open_text();

// Puts a stored copy back in place of the catalogue (default: the process's catalogue) and
// returns where the replaced catalogue was saved. Takes "schedule-dispatcher" (BackupBusy) and
// the maintenance barrier (CatalogueBusy); every engine and connection of the catalogue in this
// process must be closed (restore_catalogue does that). Fails closed: from the pending record
// until it is resolved, the catalogue is never opened.
fs::path restore(const snapshots::Snapshot& copy, const std::optional<fs::path>& catalogue = std::nullopt);
// Writes the pending record for a restore; returns its path.
fs::path begin(const fs::path& catalogue, const fs::path& part, const fs::path& replaced);
// Resolves every pending record of the catalogue into the snapshot folder.
void finish(const fs::path& catalogue, const fs::path& snapshot_dir);
// Makes new names and renames in a folder durable where the system supports it.
void sync_directory(const fs::path& folder);

}  // namespace corvane::db::catalogue_recovery
