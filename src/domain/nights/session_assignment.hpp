#pragma once
// Setup and site assignment of capture blocks (`session` rows) in bulk: blocks are grouped by
// the header facts the answer depends on (the rig signature for the setup, the exact header
// position for the site), so one choice applies to a whole group. A plan counts, before any
// write, the blocks a choice changes and how many of them held another value; an automatic
// proposal only fills empty blocks and never decides between two setups.
//
// Catalogue operations run in the caller's session on the caller's thread; `apply` flushes and
// leaves the commit to the caller. `proposals` and `plan` are pure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/session.hpp"

namespace corvane::session_assignment {

// The assigned setup or site id of blocks; absent means unassigned, or, as a choice, clearing.
using AssignedId = std::optional<int64_t>;

// What every group knows about its blocks.
struct AssignmentGroup {
  int64_t blocks = 0;
  int64_t nights = 0;       // distinct non-empty night dates
  int64_t lights = 0;       // raw lights, auxiliary ones included; 0 for calibration blocks
  std::string first_night;  // earliest and latest night date, empty when none
  std::string last_night;
  std::vector<std::pair<AssignedId, int64_t>> distribution;  // (assigned id, block count)
  AssignedId suggestion;  // what an automatic pass would propose

  int64_t assigned_blocks() const;
  int64_t unassigned_blocks() const { return blocks - assigned_blocks(); }
  std::vector<int64_t> assigned_ids() const;
  // The one id every block carries; absent for a half-assigned or mixed group.
  AssignedId uniform_id() const;
  bool mixed() const { return assigned_ids().size() > 1; }
  // (blocks whose id differs from `chosen`, of those the ones that held another id).
  std::pair<int64_t, int64_t> blocks_changed_by(AssignedId chosen) const;
  bool operator==(const AssignmentGroup&) const = default;
};

// (instrument, telescope, focal length) as stored on the blocks, compared exactly.
using RigKey = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<double>>;
// (latitude, longitude) of the header; blocks without coordinates share the all-absent key.
using PositionKey = std::tuple<std::optional<double>, std::optional<double>>;

struct RigGroup : AssignmentGroup {
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  RigKey key() const { return {instrument, telescope, focal_length_mm}; }
  bool operator==(const RigGroup&) const = default;
};

struct PositionGroup : AssignmentGroup {
  std::optional<double> latitude;
  std::optional<double> longitude;
  PositionKey key() const { return {latitude, longitude}; }
  bool operator==(const PositionGroup&) const = default;
};

using SetupChoices = std::map<RigKey, AssignedId>;
using SiteChoices = std::map<PositionKey, AssignedId>;

struct PlannedChange {
  int64_t blocks = 0;
  int64_t replaced = 0;
  int64_t added() const { return blocks - replaced; }
  bool operator==(const PlannedChange&) const = default;
};

// The two halves stay apart: one block may change in both.
struct AssignmentPlan {
  PlannedChange setups;
  PlannedChange sites;
  bool empty() const { return setups.blocks == 0 && sites.blocks == 0; }
  bool operator==(const AssignmentPlan&) const = default;
};

struct AssignmentResult {
  int64_t setup_blocks = 0;
  int64_t site_blocks = 0;
  int64_t blocks() const { return setup_blocks + site_blocks; }
  bool operator==(const AssignmentResult&) const = default;
};

// Every rig signature of the archive (calibration blocks included), most blocks first, then by
// instrument and telescope; suggestion: the one setup matching camera and telescope.
std::vector<RigGroup> rig_groups(db::Session& db);
// Every recorded header position, most blocks first; suggestion: the nearest site within 5 km.
std::vector<PositionGroup> position_groups(db::Session& db);

// The suggestion of every group that has unassigned blocks and no block on another id.
SetupChoices proposals(const std::vector<RigGroup>& groups);
SiteChoices proposals(const std::vector<PositionGroup>& groups);

// What the choices would change; choices for keys no group has are ignored.
AssignmentPlan plan(const std::vector<RigGroup>& rig_groups, const std::vector<PositionGroup>& position_groups,
                    const SetupChoices& setup_choices, const SiteChoices& site_choices);

// Writes the choices with one update per key, matching the key again (blocks added since the
// groups were read are included) and skipping blocks that already agree.
AssignmentResult apply(db::Session& db, const SetupChoices& setup_choices, const SiteChoices& site_choices);

// The number of capture blocks that hold at least one raw light (auxiliary lights included)
// and lack a setup or a site: the blocks the Sessions page marks incomplete. Reads only.
int64_t outstanding_blocks(db::Session& db);

}  // namespace corvane::session_assignment
