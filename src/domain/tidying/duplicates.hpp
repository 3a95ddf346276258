#pragma once
// Duplicate copies: files held more than once on one volume, grouped by the one duplicate rule
// (`duplicate_rule`), so the clean-up and the data-hygiene findings always agree on which copy
// stays. This file holds the listing of the groups and the naming of their folders under a
// chosen destination; nothing here moves or writes anything.
//
// Not built yet: the plan of surplus copies into a destination, its guarded journaled run and
// its undo (they need the durable run of an approved plan).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "util/error.hpp"

namespace corvane::duplicates {

// The item status of a surplus copy that failed one of the copy checks.
inline constexpr std::string_view COPY_UNCONFIRMED = "copy_unconfirmed";

inline constexpr std::string_view NO_GROUP_SELECTED = "no duplicate group selected";
inline constexpr std::string_view PLAN_NOT_SAFE = "the duplicate plan is not safe to execute";

// A clean-up that cannot be planned or executed in its present state.
class DuplicatesError : public ValueError {
 public:
  explicit DuplicatesError(std::string_view text) : ValueError(std::string(text)) {}
  std::string kind() const override { return "DuplicatesError"; }
};

// The storage location id in decimal, "|", and the hash.
std::string group_key(int64_t location_id, std::string_view file_hash);

// One duplicate group as the finding shows it.
struct DuplicateGroup {
  std::string key;
  int64_t location_id = 0;
  // The location's label, else its volume identity, else "?" when the row is absent.
  std::string volume;
  std::string file_hash;
  // The volume-relative path of the copy that stays.
  std::string kept;
  int64_t copies = 0;
  // The surplus copies (`copies` - 1) and their catalogued bytes (an absent size counts 0).
  int64_t files = 0;
  int64_t bytes = 0;
  bool operator==(const DuplicateGroup&) const = default;
};

// Every duplicate group, largest surplus first: `bytes` descending, then `volume`, then `kept`
// (code-point order). Reads only.
std::vector<DuplicateGroup> groups(db::Session& session);

// The folders of the selected groups under one destination, handed out in the order in which a
// plan meets the groups: the volume text made one safe path segment ("volume" when nothing is
// left), then "-2", "-3", … while the case-folded name is already taken in this plan.
class GroupFolders {
 public:
  std::string claim(const std::string& volume);

 private:
  std::set<std::string> taken_;
};

}  // namespace corvane::duplicates
