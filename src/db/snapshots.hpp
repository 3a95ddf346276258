#pragma once
// Verified copies of the catalogue in the data folder's "backups".

#include <filesystem>

namespace corvane::db {
class Engine;
}

namespace corvane::db::snapshots {

namespace fs = std::filesystem;

// Takes a verified copy of kind "migration" of the engine's catalogue and prunes old ones;
// returns the copy's path. Raises when the copy cannot be made or fails its checks.
fs::path take_migration_copy(Engine& engine);

}  // namespace corvane::db::snapshots
