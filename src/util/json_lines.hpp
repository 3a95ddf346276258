#pragma once
// The text form of JSON-lines records (the run journals): `json_text`'s layout with non-ASCII
// characters written as themselves.

#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace corvane {

// `json_text`'s layout with non-ASCII characters written as themselves (UTF-8). The text is
// always valid UTF-8 and always parses back to the same bytes: a text that is not UTF-8 is
// written in its marked form (`marked_text`), and a float that is not finite as null. Integers
// keep all 64 bits, signed or unsigned.
std::string json_text_unicode(const Json& value);
// The same without blanks ("," and ":"): one line of a backup version's file journal.
std::string json_compact_unicode(const Json& value);

// The one shape every writer of records and request lines produces, read without the general
// parser: an object whose members are texts of printable ASCII (any escape, a marked text read
// back as its bytes), integers of up to 18 digits, true, false or null, no name twice. It is
// read to the value `parse_json` gives; any other line is none, left to the general parser. A
// text of tens of megabytes is read many times faster.
std::optional<Json> parse_flat_json(std::string_view line);

}  // namespace corvane
