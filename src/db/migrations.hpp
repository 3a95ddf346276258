#pragma once
// In-process schema migration. A new file gets the whole declared schema stamped at the head;
// a catalogue from before versioning is adopted ("0001" recorded, then every later script); an
// older one is upgraded by the revision scripts in one transaction after a verified copy was
// taken. Whatever fails, the catalogue's data stays as it was.
//
// Revision scripts live in the installed "migrations/versions" folder as NNNN_words.sql. Each
// starts with "-- revision: NNNN" and "-- down_revision: MMMM" (none for the first) and runs on
// the connection and inside the transaction it is given, never committing itself.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"

namespace corvane::db {
class Engine;
}

namespace corvane::db::migrations {

namespace fs = std::filesystem;

inline constexpr const char* INITIAL_REVISION = "0001";
inline constexpr const char* VERSION_TABLE = "alembic_version";
// The runner's two files beside "versions": its environment and the template of new scripts.
inline constexpr const char* ENVIRONMENT_FILE = "env.ini";
inline constexpr const char* TEMPLATE_FILE = "script.sql.template";
inline constexpr const char* VERSIONS_FOLDER = "versions";
inline constexpr const char* SCRIPT_SUFFIX = ".sql";

enum class Outcome { Created, Adopted, Upgraded };

struct Revision {
  std::string id;
  std::optional<std::string> down_revision;
  std::string message;
  fs::path file;
};

// The installed migration folder (environment file, template file and "versions").
fs::path scripts_dir();
// The revision, down revision and message a script's header names. A script without a
// revision raises Error; read failures raise the OSError kinds.
Revision read_revision(const fs::path& file);
// The scripts of a folder as one chain from the first revision to the head. A folder whose
// scripts do not form one chain raises Error.
std::vector<Revision> chain(const fs::path& dir = scripts_dir());
std::vector<std::string> known_revisions(const fs::path& dir = scripts_dir());
std::optional<std::string> head_revision(const fs::path& dir = scripts_dir());

std::optional<std::string> stored_revision(Connection& connection);
std::optional<std::string> stored_revision(Engine& engine);

// Records `revision` as the catalogue's revision (creating the version table when missing).
void stamp(Connection& connection, const std::string& revision);
// Applies every script after `from` (from the first script when absent) up to and including
// `to`, then records `to`. Runs inside the caller's transaction.
void apply(Connection& connection, const std::optional<std::string>& from, const std::string& to,
           const fs::path& dir = scripts_dir());

// Brings the engine's catalogue to the head inside the migration barrier (see file comment).
Outcome ensure_current(Engine& engine, const fs::path& dir = scripts_dir());

}  // namespace corvane::db::migrations
