#pragma once
// JSON values keep their key order and tell integers from floats, as stored JSON requires.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using Json = nlohmann::ordered_json;

// The stored text form of a JSON value: ", " and ": " separators, non-ASCII characters
// escaped as \uXXXX, floats in their shortest round-trip form ("60.0"), key order kept.
// Catalogue JSON columns, payloads and records are written with it. Like every writer here but
// `json_shown`, it writes a text that is not UTF-8 in its marked form (`marked_text`), which
// `parse_json` reads back byte for byte.
std::string json_text(const Json& value);
// The same layout without blanks (", " → ",", ": " → ":"), still ASCII-only.
std::string json_compact(const Json& value);
// Indented by `indent` blanks per level, non-ASCII characters kept as UTF-8 (escaped as
// \uXXXX with `ascii`).
std::string json_pretty(const Json& value, int indent = 2, bool ascii = false);
// The form shown to a person: one line, ", " and ": " separators, the keys of every map sorted
// by code point, non-ASCII characters kept as UTF-8, floats as in `json_text`; texts are never
// marked.
std::string json_shown(const Json& value);

// Parses JSON text; malformed text raises ValueError with the parser's message. A text (value
// or key) in the marked form is read back as the bytes it stands for.
Json parse_json(std::string_view text);

// File names on Linux are bytes, not always UTF-8 (a Latin-1 "Stra\xdfe"), and JSON holds only
// Unicode. A text that is not UTF-8, or that begins with U+0000 (which no path can), is written
// as U+0000 followed by the text with every byte that is no part of a UTF-8 character, every
// "%" and every U+0000 as "%" and two lower-case hexadecimal digits; the rest stays as it is, so
// "M42_Stra\xdfe.fits" becomes "\u0000M42_Stra%dfe.fits". `unmarked_text` reverses it; none
// for a text that does not begin with U+0000 or whose escapes are malformed.
std::string marked_text(const std::string& text);
std::optional<std::string> unmarked_text(std::string_view text);

// Truth value of a stored JSON value: false for false, null, 0, 0.0, "", [] and {}.
bool truthy(const Json& value);

// Readers of stored JSON records whose shape is not trusted: a missing key, a value of another
// type or a non-object reads as nothing, never as an error.
namespace record_json {

// The value under `key`, or null when `object` is not an object or has no such key.
const Json& member(const Json& object, std::string_view key);
// An integer, or a float that is a whole number of magnitude below 9e15 (ids written by older
// writers as floats).
std::optional<int64_t> id_of(const Json& value);
// The ids of an array, other entries skipped; empty for a non-array.
std::vector<int64_t> id_list(const Json& value);
// The texts of an array, other entries skipped; empty for a non-array.
std::vector<std::string> text_list(const Json& value);
// The text under `key`, when it is one.
std::optional<std::string> text_of(const Json& object, std::string_view key);

}  // namespace record_json

}  // namespace corvane
