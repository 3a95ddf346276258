#pragma once
// The text form of JSON-lines records (the run journals): `json_text`'s layout with non-ASCII
// characters written as themselves.

#include <string>

#include "util/json.hpp"

namespace corvane {

// `json_text`'s layout with non-ASCII characters written as themselves (UTF-8). The text is
// always valid UTF-8 and always parses back to the same bytes: a text that is not UTF-8 is
// written in its marked form (`marked_text`), and a float that is not finite as null. Integers
// keep all 64 bits, signed or unsigned.
std::string json_text_unicode(const Json& value);
// The same without blanks ("," and ":"): one line of a backup version's file journal.
std::string json_compact_unicode(const Json& value);

}  // namespace corvane
