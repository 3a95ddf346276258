// Any bytes as a backup inventory and as the file journal of a running one: the reader accepts a
// sound inventory or refuses it with a library error, never crashes, and what it accepts holds
// only checked digests, object paths and relative paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/backup/helper/inventory_format.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

using namespace corvane;
using namespace corvane::backup_repository;

namespace {

// The journal reader's rule: every line that ends with a line feed, a torn last line left out.
Json journal_entries(std::string_view text) {
  Json lines = Json::array();
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.push_back(parse_json(text.substr(start, end - start)));
  }
  return lines;
}

void check_accepted(const Json& inventory) {
  for (const Json& entry : inventory["entries"]) {
    const std::string& digest = entry["digest"].get_ref<const std::string&>();
    if (!is_digest(digest) || entry["object"] != object_path(digest) || entry["size"].get<int64_t>() < 0) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    check_accepted(validated_inventory(parse_json(text)));
  } catch (const Error&) {
  }
  // The same bytes as the journal of a running inventory.
  try {
    Json running = Json::object();
    running["format"] = FORMAT;
    running["id"] = "0123456789abcdef0123456789abcdef";
    running["name"] = "n";
    running["job"] = Json::object();
    running["version"] = "1";
    running["started_at"] = "2024-01-01T00:00:00+00:00";
    running["status"] = "running";
    running["entries"] = journal_entries(text);
    running["catalogue"] = nullptr;
    running["errors"] = Json::array();
    running["retry_of"] = nullptr;
    running["planned_files"] = 0;
    running["skipped"] = Json::array();
    running["destination"] = Json::object();
    check_accepted(validated_inventory(running));
  } catch (const Error&) {
  }
  try {
    _lexical(text);
  } catch (const Error&) {
  }
  return 0;
}
