#pragma once
// What the purge requires of the text of a version's own files before it trusts a destination:
// the file journal lists only entries of the version's record, a verification record has its
// check time and error list, and a copied operation log begins with its run header. No file is
// touched here (the fuzz target reads through this alone); the purge reads and hashes.

#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace corvane::backup_cleanup {

// The complete lines of a JSON-lines text, each parsed (a torn last line is left out, blank
// lines are skipped); a line that is no JSON raises ValueError.
std::vector<Json> journal_lines(std::string_view text);

// Checks the text of the version file `name` (in the version's `operation-logs` folder when
// `in_logs`) against the version's validated inventory `record`: ValueError
// "backup_cleanup_unsafe" unless it is in the form the engine writes. The inventory itself and
// the catalogue copy are checked elsewhere; any other name is refused.
void check_own_text(std::string_view name, bool in_logs, std::string_view text, const Json& record);

}  // namespace corvane::backup_cleanup
