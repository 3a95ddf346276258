/*
 * Inspects a backup destination on disk and returns its findings as texts, so that an empty list
 * means nothing was found. Three passes that can be called separately walk the repository
 * directory: one rehashes the objects and checks what each version refers to, one looks for
 * leftovers, and one collects the findings of the repository's own verifier. A directory that does
 * not exist yields no finding. The passes that resolve versions clear the repository's resolved
 * state before each one and skip run folders that have no inventory.
 */
#include "support/backup_destination.hpp"

#include <fstream>
#include <sstream>

#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/verify.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::test {

namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Binary mode keeps the bytes exactly as they were hashed. A file that cannot be opened gives an
// empty string instead of an exception.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// Objects are checked first, without regard to versions, so one that no version names is no
// problem if its hash and folder fit.
std::vector<std::string> destination_problems(const fs::path& destination) {
  std::vector<std::string> problems;
  const fs::path base = destination / repo::DIRECTORY;
  const fs::path objects = base / repo::OBJECTS;
  if (fs::exists(objects)) {
    for (const auto& item : fs::recursive_directory_iterator(objects)) {
      const std::string name = item.path().filename().string();
      // A scratch name may hold anything; a final name only the whole object.
      if (!item.is_regular_file() || name.starts_with(".")) continue;
      if (sha256_hex(contents(item.path())) != name) problems.push_back("object does not hash to its name: " + name);
      // The folder is the first two characters of the name: an object "3fa9…" belongs directly in
      // "3f".
      if (item.path().parent_path().filename() != name.substr(0, 2)) problems.push_back("object misplaced: " + name);
    }
  }
  const fs::path runs = base / repo::RUNS;
  if (!fs::exists(runs)) return problems;
  for (const auto& run : fs::directory_iterator(runs)) {
    const std::string id = run.path().filename().string();
    if (!fs::exists(run.path() / repo::INVENTORY)) continue;  // killed before its first write
    repo::clear_resolved();
    Json version;
    try {
      version = repo::read_inventory(destination, repo::inventory_path(id));
    } catch (const std::exception& e) {
      // Recorded as a finding instead of ending the pass, so the remaining versions are still
      // checked.
      problems.push_back("unreadable version " + id + ": " + e.what());
      continue;
    }
    for (const Json& entry : version["entries"]) {
      const fs::path object = destination / entry["object"].get<std::string>();
      // With an error code, a missing object becomes a text instead of an exception.
      std::error_code error;
      const auto size = fs::file_size(object, error);
      if (error) {
        problems.push_back("version " + id + " names a missing object: " + object.string());
      } else if (static_cast<int64_t>(size) != entry["size"].get<int64_t>()) {
        problems.push_back("version " + id + " names an object of another size: " + object.string());
      } else if (object.filename().string() != entry["digest"].get<std::string>()) {
        // Comparing names is enough here, because the object pass above already ties each name to
        // its bytes.
        problems.push_back("version " + id + " names an object of another digest: " + object.string());
      }
    }
    if (version["catalogue"].is_object()) {
      const fs::path catalogue = destination / version["catalogue"]["path"].get<std::string>();
      if (!fs::exists(catalogue) || sha256_hex(contents(catalogue)) != version["catalogue"]["digest"]) {
        problems.push_back("version " + id + " has no catalogue copy of its digest");
      }
    }
  }
  return problems;
}

std::vector<std::string> unsettled(const fs::path& destination) {
  std::vector<std::string> out;
  const fs::path base = destination / repo::DIRECTORY;
  if (!fs::exists(base)) return out;
  // An explicit iterator, because only it can be told not to descend into a directory.
  for (auto item = fs::recursive_directory_iterator(base); item != fs::recursive_directory_iterator(); ++item) {
    if (item->is_directory() && item->path() == base / "trash") {
      item.disable_recursion_pending();
      continue;
    }
    const std::string name = item->path().filename().string();
    if (item->is_regular_file() && name.starts_with(".") && name.ends_with(".part")) {
      out.push_back("scratch left: " + item->path().lexically_relative(destination).string());
    }
    // Only <runs>/<id>/<inventory> counts; the path tests come first, so no other file is parsed.
    if (item->is_regular_file() && name == repo::INVENTORY && item->path().parent_path().parent_path() == base / repo::RUNS &&
        parse_json(contents(item->path()))["status"] == "running") {
      out.push_back("version still running: " + item->path().parent_path().filename().string());
    }
  }
  return out;
}

std::vector<std::string> failed_checks(const fs::path& destination) {
  std::vector<std::string> out;
  const fs::path runs = destination / repo::DIRECTORY / repo::RUNS;
  if (!fs::exists(runs)) return out;
  for (const auto& folder : fs::directory_iterator(runs)) {
    const std::string id = folder.path().filename().string();
    if (!fs::exists(folder.path() / repo::INVENTORY)) continue;
    repo::clear_resolved();
    for (const std::string& problem : backup_verify::verify(destination, repo::inventory_path(id))) {
      out.push_back(id + ": " + problem);
    }
  }
  return out;
}

}  // namespace corvane::test
