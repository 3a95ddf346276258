#pragma once
// The identity of the build: the installed "build-info.json" written when the program is
// packaged. A development tree carries none; a malformed one is an error, never ignored.

#include <filesystem>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace corvane::build_info {

namespace fs = std::filesystem;

inline constexpr const char* FILE_NAME = "build-info.json";

struct BuildInfo {
  int format = 1;
  std::string source_commit;  // 40 characters
  bool source_dirty = false;
  std::string version;
  Json source_tree;  // as stored, not validated (null when absent)
  Json built_at;     // as stored, not validated (null when absent)
  bool operator==(const BuildInfo&) const = default;
};

// The record in the installed data folder, or absent when there is no file. A file that is not
// an object with "format" 1, a 40-character "source_commit", a true/false "source_dirty" and a
// text "version" raises ValueError "invalid bundled build identity"; errors of reading (OSError
// kinds) and parsing (ValueError) propagate.
std::optional<BuildInfo> read();
// The same for the identity file in `folder`.
std::optional<BuildInfo> read(const fs::path& folder);

// "source_commit", with "+dirty" when the tree was changed; "source checkout" without a file.
std::string revision();
std::string revision(const fs::path& folder);

}  // namespace corvane::build_info
