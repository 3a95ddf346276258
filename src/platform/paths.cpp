/*
 * Builds the program's paths on demand from the environment. Path requests pass through data_dir,
 * which returns the override if one is set and otherwise derives the platform default and creates
 * it; the other path functions append a name to that result. One mutex guards the override and the
 * organisation name.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "util/error.hpp"

namespace corvane::paths {
namespace {

std::mutex mutex;
std::optional<fs::path> override_dir;
std::string organisation = APP_NAME;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  // Unset and empty variables both come back empty, so callers need one check for their fallback.
  return v ? std::string(v) : std::string();
}

fs::path home() {
  const std::string h = env("HOME");
  return h.empty() ? fs::path("/") : fs::path(h);
}

fs::path default_dir() {
#if defined(_WIN32)
  const std::string root = env("LOCALAPPDATA");
  return (root.empty() ? home() / "AppData" / "Local" : fs::path(root)) / APP_NAME;
#elif defined(__APPLE__)
  return home() / "Library" / "Application Support" / APP_NAME;
#else
  const std::string root = env("XDG_DATA_HOME");
  return (root.empty() ? home() / ".local" / "share" : fs::path(root)) / FOLDER_NAME;
#endif
}

void make_dirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) throw_os_error(ec.value(), p.string());
}

}  // namespace

std::string org_name() {
  std::lock_guard lock(mutex);
  return organisation;
}

void set_org_name(const std::string& name) {
  std::lock_guard lock(mutex);
  organisation = name;
}

std::string version() { return CORVANE_VERSION_TEXT; }

fs::path data_dir() {
  {
    // The lock covers only the copy, so folder creation runs outside it. An override returns
    // before make_dirs and may not exist yet; subfolder creates it as a parent.
    std::lock_guard lock(mutex);
    if (override_dir) return *override_dir;
  }
  fs::path dir = default_dir();
  make_dirs(dir);
  return dir;
}

void set_data_dir(std::optional<fs::path> folder) {
  std::lock_guard lock(mutex);
  override_dir = std::move(folder);
}

fs::path database_path() { return data_dir() / DATABASE_NAME; }

fs::path subfolder(const std::string& name, bool create) {
  fs::path p = data_dir() / name;
  if (create) make_dirs(p);
  return p;
}

fs::path manifest_dir() { return subfolder("manifests"); }
fs::path log_dir() { return subfolder("logs"); }

}  // namespace corvane::paths
