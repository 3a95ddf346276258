#pragma once
// Keeps a later scan from taking a session merge apart: before the scan opens a capture block for
// a key that no live block has, it asks which live block absorbed a merged-away block with that
// key. Reads only, in the scan's catalogue session; catalogue errors propagate.

#include <cstdint>
#include <optional>
#include <string>

#include "db/session.hpp"

namespace corvane::merge_redirect {

// The key of a capture block as the scan groups it. Empty texts match only empty columns.
struct BlockKey {
  std::optional<std::string> night;
  std::optional<int64_t> project_id;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> filter_name;  // as the headers state it
  std::optional<std::string> raw_object;   // the group's raw OBJECT text, when known
  bool operator==(const BlockKey&) const = default;
};

// The one live block that absorbed a merged-away block with this key, or that proves a route
// from the key's project and raw OBJECT text to itself; empty when none or several match.
std::optional<int64_t> matching_target(db::Session& db, const BlockKey& key);

}  // namespace corvane::merge_redirect
