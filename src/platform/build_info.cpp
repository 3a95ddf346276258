/*
 * Loads the JSON build identity from a folder, checks its required fields and turns it into a
 * BuildInfo or a short revision text. Both revision overloads go through read(folder), so a
 * malformed record throws there as well; only a missing file gives the fallback text. Nothing is
 * cached: each call opens and parses the file again.
 */
#include "platform/build_info.hpp"

#include "platform/fs.hpp"
#include "util/error.hpp"

namespace corvane::build_info {
namespace {

// Characters as a person counts them (code points), not bytes.
size_t code_points(const std::string& text) {
  size_t n = 0;
  for (const unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts once.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::optional<std::string> read_text(const fs::path& path) {
  try {
    return platform::read_file(path);
  } catch (const FileNotFoundError&) {
    // Only a missing file becomes "absent"; other read errors pass through to the caller.
    return std::nullopt;
  }
}

[[noreturn]] void invalid() { throw ValueError("invalid bundled build identity"); }

}  // namespace

std::optional<BuildInfo> read(const fs::path& folder) {
  const auto text = read_text(folder / FILE_NAME);
  if (!text) return std::nullopt;
  std::string_view body = *text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // a byte-order mark is not content
  const Json data = parse_json(body);
  if (!data.is_object()) invalid();
  const auto field = [&](const char* name) -> const Json* {
    const auto it = data.find(name);
    // The pointer refers into `data`, so it is valid only while `data` lives unchanged.
    return it == data.end() ? nullptr : &*it;
  };
  const Json* format = field("format");
  const Json* commit = field("source_commit");
  const Json* dirty = field("source_dirty");
  const Json* version = field("version");
  // Comparing as a double accepts both 1 and 1.0.
  if (!format || !format->is_number() || format->get<double>() != 1.0) invalid();
  if (!commit || !commit->is_string() || code_points(commit->get<std::string>()) != 40) invalid();
  if (!dirty || !dirty->is_boolean()) invalid();
  if (!version || !version->is_string()) invalid();
  BuildInfo info;
  info.source_commit = commit->get<std::string>();
  info.source_dirty = dirty->get<bool>();
  info.version = version->get<std::string>();
  if (const Json* tree = field("source_tree")) info.source_tree = *tree;
  if (const Json* built = field("built_at")) info.built_at = *built;
  return info;
}

std::optional<BuildInfo> read() { return read(platform::installed_data_dir()); }

std::string revision(const fs::path& folder) {
  const auto info = read(folder);
  if (!info) return "source checkout";
  return info->source_dirty ? info->source_commit + "+dirty" : info->source_commit;
}

std::string revision() { return revision(platform::installed_data_dir()); }

}  // namespace corvane::build_info
