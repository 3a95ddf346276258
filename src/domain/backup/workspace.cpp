/*
 * Answers with fixed values: an empty snapshot, the run's stored status unchanged, and no
 * capacity.
 */
#include "domain/backup/workspace.hpp"

namespace corvane::backup_workspace {

Snapshot snapshot(bool) { return {}; }

std::string physical_status(const db::BackupRun& row) { return row.status; }

std::optional<Capacity> destination_capacity(const std::string&) { return std::nullopt; }

}  // namespace corvane::backup_workspace
