/*
 * Judges from the text alone whether a version's own files have the expected form, throwing a
 * ValueError at the first mismatch and returning quietly otherwise. check_own_text picks one of
 * three forms by the folder flag and the file name, and journal_lines splits and parses the JSON
 * lines for two of them. No state is kept between calls.
 */
#include "domain/backup/maintenance/cleanup_checks.hpp"

#include <set>
#include <tuple>

#include "domain/backup/helper/inventory_format.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_cleanup {
namespace {

[[noreturn]] void unsafe() { throw ValueError("backup_cleanup_unsafe"); }

const Json& member(const Json& object, std::string_view key) { return record_json::member(object, key); }

}  // namespace

std::vector<Json> journal_lines(std::string_view text) {
  std::vector<Json> out;
  size_t start = 0;
  // Only text ended by a newline is parsed: for "{}\n\n{" the first line gives one value, the
  // second is blank, and the unended "{" never reaches parse_json.
  for (size_t end = text.find('\n'); end != std::string_view::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string_view line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    out.push_back(parse_json(line));
  }
  return out;
}

void check_own_text(std::string_view name, bool in_logs, std::string_view text, const Json& record) {
  if (in_logs) {
    const std::vector<Json> lines = journal_lines(text);
    if (lines.empty()) unsafe();
    const Json& first = lines.front();
    const Json& kind = member(first, "run_kind");
    // A log's name must start with its header's run kind and a hyphen, so a run_kind of "x" fits
    // "x-1" but not "xy-1".
    if (member(first, "kind") != "run" || !kind.is_string() || !name.starts_with(kind.get<std::string>() + "-") ||
        !member(first, "root").is_string() || !member(first, "dry_run").is_boolean()) {
      unsafe();
    }
    return;
  }
  if (name == backup_repository::VERIFICATION) {
    const Json value = parse_json(text);
    const Json& checked_at = member(value, "checked_at");
    if (!checked_at.is_string() || checked_at.get_ref<const std::string&>().find('T') == std::string::npos ||
        !parse_iso(checked_at.get_ref<const std::string&>()) || !member(value, "errors").is_array()) {
      unsafe();
    }
    return;
  }
  if (name == backup_repository::JOURNAL) {
    // Only complete triples of object, digest and size count, and each journal line must match one
    // exactly; an empty journal passes, and so does a repeated line.
    std::set<std::tuple<std::string, std::string, int64_t>> entries;
    for (const Json& entry : member(record, "entries")) {
      const Json& object = member(entry, "object");
      const Json& digest = member(entry, "digest");
      const Json& size = member(entry, "size");
      if (object.is_string() && digest.is_string() && size.is_number_integer()) {
        entries.emplace(object.get<std::string>(), digest.get<std::string>(), size.get<int64_t>());
      }
    }
    for (const Json& line : journal_lines(text)) {
      const Json& object = member(line, "object");
      const Json& digest = member(line, "digest");
      const Json& size = member(line, "size");
      if (!object.is_string() || !digest.is_string() || !size.is_number_integer() || size.is_boolean() ||
          !entries.contains({object.get<std::string>(), digest.get<std::string>(), size.get<int64_t>()})) {
        unsafe();
      }
    }
    return;
  }
  unsafe();
}

}  // namespace corvane::backup_cleanup
