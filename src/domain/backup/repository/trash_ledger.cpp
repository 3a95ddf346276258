/*
 * Judges a parsed ledger by rebuilding its paths from their identifiers instead of inspecting the
 * recorded text. The first mismatch throws, so a caller that gets control back holds a ledger
 * whose checked paths have the repository's own form.
 */
#include "domain/backup/repository/trash_ledger.hpp"

#include <algorithm>
#include <string>

#include "domain/backup/helper/inventory_format.hpp"
#include "util/error.hpp"

namespace corvane::backup_trash {
namespace {

namespace repo = backup_repository;

template <class List>
bool among(const List& list, const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

const Json& member(const Json& object, const char* key) { return record_json::member(object, key); }

}  // namespace

void check_ledger(const Json& ledger, bool objects) {
  const Json& id = member(ledger, "run_id");
  // The order matters: `get_ref` needs a string, and the inventory path is built only from an id
  // that already passed `is_identifier`.
  if (member(ledger, "format") != FORMAT || !id.is_string() || !repo::is_identifier(id.get_ref<const std::string&>()) ||
      member(ledger, "inventory") != repo::inventory_path(id.get_ref<const std::string&>()) ||
      !among(STATES, member(ledger, "state")) || !among(ORIGINAL_STATUSES, member(ledger, "original_status"))) {
    throw ValueError(INVALID_JOURNAL);
  }
  if (!objects) return;
  const Json& list = member(ledger, "objects");
  if (!list.is_array()) throw ValueError(INVALID_JOURNAL);
  for (const Json& object : list) {
    if (!object.is_string()) throw ValueError(INVALID_OBJECT_PATH);
    const std::string& path = object.get_ref<const std::string&>();
    // The text after the last slash must be a digest whose rebuilt path equals the whole entry, so
    // a valid digest below any other folder is refused.
    const size_t slash = path.rfind('/');
    const std::string digest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    if (!repo::is_digest(digest) || path != repo::object_path(digest)) throw ValueError(INVALID_OBJECT_PATH);
  }
}

}  // namespace corvane::backup_trash
