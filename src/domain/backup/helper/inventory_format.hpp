#pragma once
// The file formats of a backup repository as values: names, the inventory and its entries, the
// path rules every reader applies to a path read from a destination, and the check of an
// inventory's members. No file is touched here (the fuzz target reads through this alone); the
// repository module reads and resolves.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace corvane::backup_repository {

inline constexpr const char* DIRECTORY = ".corvane-backup";
inline constexpr const char* FORMAT = "corvane-backup-v1";
// The scratch name of a copy in progress: 12 hexadecimal digits in the braces.
inline constexpr const char* PART_NAME = ".{}.part";
inline constexpr size_t MAX_WINDOWS_PATH = 259;
inline constexpr const char* PATH_TOO_LONG = "the path is too long for Windows (more than 259 characters)";
// The length of a copy's scratch name (".", 12 digits, ".part").
inline constexpr size_t SCRATCH_NAME_LENGTH = 18;

// Names inside a repository and a version folder.
inline constexpr const char* OBJECTS = "objects";
inline constexpr const char* RUNS = "runs";
inline constexpr const char* INVENTORY = "inventory.json";
inline constexpr const char* JOURNAL = "completed.jsonl";
inline constexpr const char* CATALOGUE = "catalogue.sqlite3";
inline constexpr const char* OPERATION_LOGS = "operation-logs";
inline constexpr const char* VERIFICATION = "verification.json";

// Refusal texts.
inline constexpr const char* UNSAFE_PATH = "unsafe relative path: ";
inline constexpr const char* ESCAPES = "path escapes the destination: ";
inline constexpr const char* UNSUPPORTED = "unsupported backup inventory";
inline constexpr const char* INVALID_ID = "invalid backup identifier";
inline constexpr const char* INVALID_CHECKSUM = "invalid checksum";
inline constexpr const char* INVALID_OBJECT = "invalid backup object path";
inline constexpr const char* INVALID_CATALOGUE_CHECKSUM = "invalid catalogue checksum";

// Exactly 64 (32) lower-case hexadecimal digits.
bool is_digest(std::string_view text);
bool is_identifier(std::string_view text);

// ".corvane-backup/objects/<first two digits>/<digest>" (the digest is not checked here).
std::string object_path(std::string_view digest);
// ".corvane-backup/runs/<id>/inventory.json".
std::string inventory_path(std::string_view id);

// Refuses with ValueError "unsafe relative path: <path>" an empty path, a POSIX or Windows
// absolute path, a drive, a backslash, or a segment that is "." or ".." or holds a colon.
void _lexical(std::string_view relative);
// Steps of reading an inventory after it was parsed (and a running one was given its journal's
// entries): ValueError "unsupported backup inventory" for another format, entries that are not an
// array, or any member missing or of the wrong type; "invalid backup identifier", "invalid
// checksum", "invalid backup object path", "invalid catalogue checksum" and the lexical rule's
// refusal for the values. Returns the value.
Json validated_inventory(Json value);

}  // namespace corvane::backup_repository
