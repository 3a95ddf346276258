#pragma once
// Which catalogue objects a person chose to leave out of a project's field picture, kept in the
// catalogue setting "project_field_hidden_objects": a JSON object whose member names are project
// ids as decimal text and whose members are the hidden object names, sorted by code point,
// without duplicates or empty names. Only exceptions are stored: a project without hidden
// objects has no member, and the row exists only while some project has one. Members of
// projects that are gone are left alone. Reads and writes run in the caller's session; the
// caller commits.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::field_preferences {

inline constexpr std::string_view SETTINGS_KEY = "project_field_hidden_objects";

// The hidden names of one project in a stored value: empty for a value that is no object, a
// missing member or a member that is no array; entries that are not non-empty texts are skipped.
std::set<std::string> hidden_in(const Json& value, int64_t project_id);

// The stored value with the project's member set to `names` (empty names dropped): a sorted
// array, or no member for an empty set. A value that is no object is replaced by an object.
Json with_hidden(const Json& value, int64_t project_id, const std::set<std::string>& names);

// The project's hidden names as stored.
std::set<std::string> hidden_objects(db::Session& session, int64_t project_id);

// Stores `names` (empty ones dropped) as the project's whole hidden set and returns what it
// stored. Adds the row only for a non-empty value; deletes it when no member is left.
std::set<std::string> save_hidden_objects(db::Session& session, int64_t project_id, const std::set<std::string>& names);

}  // namespace corvane::field_preferences
