#pragma once
// The text form of JSON-lines records (the run journals): `json_text`'s layout with non-ASCII
// characters written as themselves.

#include <string>

#include "util/json.hpp"

namespace corvane {

// `json_text`'s layout with non-ASCII characters written as themselves (UTF-8). The text is
// always valid UTF-8 and always parses back: a byte that is not part of a UTF-8 character is
// written as U+FFFD, and a float that is not finite as null. Integers keep all 64 bits, signed
// or unsigned.
std::string json_text_unicode(const Json& value);

}  // namespace corvane
