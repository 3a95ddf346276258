#pragma once
// The trash ledger `deletion.json` as a value: its names, states and texts, and the checks every
// reader of a ledger applies before it trusts one. No file is touched here (the fuzz target
// reads through this alone); the trash module reads, resolves and writes.

#include <string_view>

#include "util/json.hpp"

namespace corvane::backup_trash {

inline constexpr const char* FORMAT = "corvane-backup-trash-v1";
inline constexpr const char* TRASH = "trash";
inline constexpr const char* LEDGER = "deletion.json";
inline constexpr const char* RUN = "run";

// Refusal texts.
inline constexpr const char* PROTECTED = "backup_version_protected";
inline constexpr const char* NOT_MANAGED = "only a managed run inventory can be moved to trash";
inline constexpr const char* ID_MISMATCH = "inventory identifier does not match its directory";
inline constexpr const char* CHANGED = "the backup repository changed since the preview";
inline constexpr const char* INVALID_JOURNAL = "invalid trash journal";
inline constexpr const char* INVALID_OBJECT_PATH = "invalid object path in trash journal";
inline constexpr const char* NO_ENTRY = "no recoverable trash entry for this backup";
inline constexpr const char* TRASH_ID_MISMATCH = "trash inventory identifier does not match";
inline constexpr const char* INVALID_PURGE_JOURNAL = "invalid permanent cleanup journal";
inline constexpr const char* OCCUPIED = "a restore path is occupied";
inline constexpr const char* LINKED = "linked paths cannot be moved";
inline constexpr const char* UNKNOWN_FILE = "unknown file in the backup: ";
inline constexpr const char* UNKNOWN_DIRECTORY = "unknown directory in the backup: ";

// Ledger states and the catalogue statuses a ledger may record as the original one.
inline constexpr std::string_view STATES[] = {"moving", "deleted", "restoring", "restored", "purging", "purged"};
inline constexpr std::string_view ORIGINAL_STATUSES[] = {"complete", "incomplete", "stopped",
                                                         "failed",   "running",    "imported"};

// The ledger checks every reader shares, on a parsed ledger: "format", a 32-digit "run_id",
// "inventory" the run's own inventory path, "state" and "original_status" among their values
// (ValueError "invalid trash journal"), and, when `objects` is set, every "objects" entry an
// object path (ValueError "invalid object path in trash journal"). Touches no file.
void check_ledger(const Json& ledger, bool objects = true);

}  // namespace corvane::backup_trash
