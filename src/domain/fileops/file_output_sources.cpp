#include "domain/fileops/file_output.hpp"

#include "domain/volumes/storage_paths.hpp"

// Where a frame's file is: kept apart from the checks so readers of recorded runs need nothing
// else of the copy-out checks.

namespace corvane::file_output {

std::optional<std::string> absolute_source_text(std::string_view relative_path, const std::optional<std::string>& mount) {
  if (!mount || mount->empty()) return std::nullopt;
  return storage_paths::path_on_volume(*mount, relative_path);
}

std::optional<fs::path> absolute_source(std::string_view relative_path, const std::optional<std::string>& mount) {
  const auto joined = absolute_source_text(relative_path, mount);
  if (!joined) return std::nullopt;
  return destination::text_path(*joined);
}

std::optional<fs::path> absolute_source(const db::Frame& frame, const std::optional<db::StorageLocation>& location) {
  return absolute_source(frame.relative_path, location ? location->last_known_mount : std::nullopt);
}

}  // namespace corvane::file_output
