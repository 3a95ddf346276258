#pragma once
// The one duplicate rule of the system: frames with the same non-empty file hash on the same
// storage location are copies of one file. Within a group the copies are ordered by their
// volume-relative path, compared by character code; the first is the copy that stays, every
// other one is a surplus copy. The data-hygiene findings and the duplicates clean-up both read
// their groups here, so they can never disagree about which copy stays.
//
// Reads only, through the caller's session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::duplicate_rule {

// One catalogued copy of a duplicated file.
struct Copy {
  int64_t frame_id = 0;
  std::string relative_path;
  std::optional<int64_t> size_bytes;
  bool operator==(const Copy&) const = default;
};

// Every frame of one storage location holding one hash; at least two copies, the copy that
// stays first.
struct Group {
  int64_t location_id = 0;
  std::string file_hash;
  std::vector<Copy> copies;
  bool operator==(const Group&) const = default;

  const Copy& kept() const { return copies.front(); }
};

// Every group, ordered by storage location id, then hash. One query.
std::vector<Group> groups(db::Session& session);

}  // namespace corvane::duplicate_rule
