#pragma once
// Where the program's per-user data lives, and the names inside that folder. Locations come
// from the environment alone, never from the toolkit's standard locations, and are derived on
// every call so that a replaced data folder applies to all of them.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::paths {

namespace fs = std::filesystem;

// Application name of the application object and folder name on Windows and macOS.
inline constexpr const char* APP_NAME = "CORVANE";
// The data folder's name on every other system.
inline constexpr const char* FOLDER_NAME = "corvane";
inline constexpr const char* DATABASE_NAME = "corvane.sqlite3";

// The organisation name, scope of the settings store together with APP_NAME; a process may
// replace it before the store is first used.
std::string org_name();
void set_org_name(const std::string& name);

// The program's version text, "0.9.58".
std::string version();

// The per-user data folder, created with its parents on every call (errors propagate as
// OSError kinds). Linux: $XDG_DATA_HOME/corvane, else ~/.local/share/corvane.
fs::path data_dir();
// Points the data folder at `folder` for the rest of the process (used unchanged: no name
// appended, not created here). `std::nullopt` returns to the default.
void set_data_dir(std::optional<fs::path> folder);

fs::path database_path();           // "corvane.sqlite3" in the data folder, not created
fs::path manifest_dir();            // "manifests", created
fs::path log_dir();                 // "logs", created
fs::path subfolder(const std::string& name, bool create = true);  // any other name of the data folder

}  // namespace corvane::paths
