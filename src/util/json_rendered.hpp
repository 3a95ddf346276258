#pragma once
// Pieces of the stored text forms rendered once and put together later: a document written again
// and again as it grows (a backup version's inventory) renders each of its many items only once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace corvane {

// The text `json_pretty(document, indent)` gives `value` where it stands `depth` levels deep
// (its inner lines indented for that depth, its first and last line not).
std::string json_pretty_at(const Json& value, int depth, int indent = 2);

// Appends `json_text(value)` to `out`, without a text of its own in between: a value of tens of
// megabytes is written once, into the line that carries it.
void json_text_into(std::string& out, const Json& value);

// Appends `text` as one JSON string exactly as `json_pretty_at`, `json_text_unicode` and
// `json_compact_unicode` write a text (non-ASCII kept as UTF-8, a text that is not UTF-8 in its
// marked form): a record of a fixed shape is then rendered member by member, without building it.
void json_string_into(std::string& out, const std::string& text);

// One object of a fixed shape written member by member into `out`, as the general writers write
// it: `lead` goes before each key, `comma` between members, `colon` after each key. Keys must be
// plain ASCII. `close` appends what ends the object (its closing line and brace).
class JsonMembers {
 public:
  JsonMembers(std::string& out, std::string_view lead, std::string_view colon, std::string_view comma = ",")
      : out_(out), lead_(lead), colon_(colon), comma_(comma) {}
  // Starts a member and returns `out` for a value written by the caller.
  std::string& key(std::string_view name);
  void text(std::string_view name, const std::string& value) { json_string_into(key(name), value); }
  void number(std::string_view name, int64_t value);
  void number(std::string_view name, uint64_t value);
  void null(std::string_view name) { key(name) += "null"; }
  // A missing value as null.
  void number_or_null(std::string_view name, const std::optional<int64_t>& value) {
    if (value) {
      number(name, *value);
    } else {
      null(name);
    }
  }
  void text_or_null(std::string_view name, const std::optional<std::string>& value) {
    if (value) {
      text(name, *value);
    } else {
      null(name);
    }
  }
  void flag(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
  void close(std::string_view end) { out_ += end; }

 private:
  std::string& out_;
  std::string_view lead_;
  std::string_view colon_;
  std::string_view comma_;
  bool first_ = true;
};

// Appends the decimal digits of `value`.
void json_number_into(std::string& out, int64_t value);
void json_number_into(std::string& out, uint64_t value);

// Exactly `json_pretty(object, indent)`, where the member `key` of `object` is taken to be the
// array whose items are `items`, each the `json_pretty_at(item, 2, indent)` of one item; what
// `object` holds under `key` is not looked at, only its place among the members.
std::string json_pretty_with_items(const Json& object, std::string_view key, const std::vector<std::string>& items,
                                   int indent = 2);

}  // namespace corvane
