#pragma once
// Taking a session merge back exactly: the merged-away capture blocks return under their old
// ids with their old values and the frames they held that still lie in the target, in the
// target's present project. Listing the merges made so far comes with it.
//
// Works only from the `session_merge` rows the merge wrote. `records` and `plan_undo` read
// only; `undo` works inside a savepoint of the caller's transaction, raises
// session_merge::MergeBlocked when the recomputed plan has blockers, and leaves the commit to
// the caller. Every frame keeps its project, verdicts and quarantine stamp. Catalogue errors
// propagate.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/nights/session_merge.hpp"

namespace corvane::session_merge_undo {

using session_merge::MergeBlocked;
using session_merge::MergeRecord;

// Blocker keys of an undo, in the order they are tested.
inline constexpr std::string_view UNDO_UNKNOWN_RECORD = "unknown_record";
inline constexpr std::string_view UNDO_TARGET_GONE = "target_gone";
inline constexpr std::string_view UNDO_PROJECT_CHANGED = "project_changed";
inline constexpr std::string_view UNDO_HISTORY_CHANGED = "history_changed";
inline constexpr std::string_view UNDO_LATER_MERGE = "later_merge";
inline constexpr std::string_view UNDO_ID_TAKEN = "id_taken";

// The target columns whose adopted values an undo may set back.
inline constexpr std::array<std::string_view, 8> TARGET_FIELDS{
    "setup_id", "site_id", "site_lat", "site_lon", "site_elev_m", "analysis_config", "notes", "filter_override"};

struct UndoPlan {
  std::string batch;
  int64_t target_session_id = 0;  // 0 when the batch is unknown
  int64_t restores = 0;           // blocks to re-create
  int64_t frames = 0;             // recorded frames still in the target
  std::vector<std::string> blockers;
  bool possible() const { return blockers.empty(); }
  bool operator==(const UndoPlan&) const = default;
};

// One entry per batch, newest first; with block ids, only batches whose rows point at one of
// those blocks.
std::vector<MergeRecord> records(db::Session& db, const std::optional<std::vector<int64_t>>& block_ids = std::nullopt);

// Whether the batch can be taken back now, and what that would restore.
UndoPlan plan_undo(db::Session& db, const std::string& batch);

// Takes the batch back inside a savepoint and returns the plan it carried out; MergeBlocked
// when the recomputed plan is blocked.
UndoPlan undo(db::Session& db, const std::string& batch);

}  // namespace corvane::session_merge_undo
