#pragma once
// Joining projects that the headers split although they are one field (mode "merge"): a whole
// project, or some of its nights, move into another project with their frames, remembered
// header names and, for a whole project, processing output, stacking plans and capture goals;
// a whole source's row is removed. Each merge writes a `project_merge` row listing exactly what
// moved, which project_split reads to take it back. Mode "mosaic" moves nothing and routes to
// the mosaic grouping instead.
//
// Only catalogue rows change. `plan` reads only; `merge` works inside a savepoint of the
// caller's transaction, recomputes the plan, raises MergeRefused with its blockers and writes
// nothing then, and leaves the commit to the caller. Catalogue errors propagate.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/nights/grouping.hpp"
#include "domain/projects/mosaic.hpp"
#include "util/error.hpp"

namespace corvane::project_merge {

// Modes.
inline constexpr std::string_view MODE_MERGE = "merge";
inline constexpr std::string_view MODE_MOSAIC = "mosaic";
inline constexpr std::array<std::string_view, 2> AVAILABLE_MODES{MODE_MERGE, MODE_MOSAIC};

// A night pointing further than this from the other project's centre is a separate field.
inline constexpr double SEPARATE_FIELD_ARCMIN = 30.0;

// Shared calibration: never changes project.
using grouping::POOL_FRAME_TYPES;

// The project columns a merge record keeps, in this order.
inline constexpr std::array<std::string_view, 12> SOURCE_STATE_FIELDS{
    "name", "catalog_id", "common_name", "object_type", "ra", "dec", "status", "rating", "notes",
    "framing_focal_length_mm", "framing_rotation_deg", "mosaic_id"};

// Blocker keys.
inline constexpr std::string_view BLOCK_UNKNOWN_SOURCE = "unknown_source";
inline constexpr std::string_view BLOCK_UNKNOWN_TARGET = "unknown_target";
inline constexpr std::string_view BLOCK_SAME_PROJECT = "same_project";
inline constexpr std::string_view BLOCK_MODE_UNAVAILABLE = "mode_unavailable";
inline constexpr std::string_view BLOCK_NOTHING_SELECTED = "nothing_selected";
inline constexpr std::string_view BLOCK_MOSAIC_NEEDS_WHOLE_PROJECT = "mosaic_needs_whole_project";
// The grouping's own blockers a mosaic plan carries.
using mosaic::BLOCK_MOSAIC_HAS_NIGHTS;
using mosaic::BLOCK_NESTED_MOSAIC;
using mosaic::BLOCK_PANEL_TAKEN;

// Note keys of a merge plan, in this order when present.
inline constexpr std::string_view NOTE_SOURCE_REMOVED = "source_removed";
inline constexpr std::string_view NOTE_SOURCE_KEPT = "source_kept";
inline constexpr std::string_view NOTE_SEPARATE_FIELDS = "separate_fields";
inline constexpr std::string_view NOTE_ALIASES_SPLIT = "aliases_split";
inline constexpr std::string_view NOTE_GOALS_KEPT = "goals_kept";
inline constexpr std::string_view NOTE_PLANS_RENAMED = "plans_renamed";
inline constexpr std::string_view NOTE_CALIBRATION_KEPT = "calibration_kept";
// The grouping's notes a mosaic plan carries instead.
using mosaic::NOTE_MOSAIC_CREATED;
using mosaic::NOTE_MOSAIC_EXTENDED;
using mosaic::NOTE_OPTICS_DIFFER;
using mosaic::NOTE_SAME_FIELD;

// One night that would change project.
struct SessionMove {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<std::string> filter_name;  // the header's
  std::optional<std::string> instrument;
  int64_t lights = 0;   // raw science lights
  double seconds = 0.0; // their summed exposure
  std::optional<double> separation_arcmin;

  bool separate_field() const { return separation_arcmin && *separation_arcmin > SEPARATE_FIELD_ARCMIN; }
  bool operator==(const SessionMove&) const = default;
};

struct MergePlan {
  std::string mode;
  int64_t source_id = 0;  // 0 and an empty name for an unknown project
  std::string source_name;
  int64_t target_id = 0;
  std::string target_name;
  bool whole_project = false;
  std::vector<SessionMove> sessions;
  int64_t frames = 0;       // frames that change project
  int64_t pool_frames = 0;  // darks and bias in the moving nights
  int64_t artifacts = 0;
  std::vector<std::string> aliases_moved;  // raw header texts, sorted
  std::vector<std::string> aliases_kept;
  int64_t plans_moved = 0;
  int64_t plans_renamed = 0;
  int64_t goals_moved = 0;
  std::vector<std::string> goals_kept;  // labels
  bool source_removed = false;
  int64_t remaining_sessions = 0;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
  std::optional<mosaic::GroupPlan> mosaic;

  bool possible() const { return blockers.empty(); }
  int64_t lights() const;
  double seconds() const;
  bool operator==(const MergePlan&) const = default;
};

struct MergeResult {
  std::string mode;
  int64_t target_id = 0;
  std::string target_name;
  std::string source_name;
  int64_t sessions = 0;
  int64_t frames = 0;
  int64_t artifacts = 0;
  bool source_removed = false;
  bool operator==(const MergeResult&) const = default;
};

// A merge whose recomputed plan has blockers; the text is the keys joined by ", ", or "refused"
// when there are none.
class MergeRefused : public ValueError {
 public:
  explicit MergeRefused(std::vector<std::string> blockers);
  const std::vector<std::string>& blockers() const { return blockers_; }
  std::string kind() const override { return "MergeRefused"; }

 private:
  std::vector<std::string> blockers_;
};

struct Options {
  // Absent: the whole project. A list names the nights that move; an empty one names none, so
  // it moves nothing and a mosaic refuses it.
  std::optional<std::vector<int64_t>> session_ids;
  std::string mode = std::string(MODE_MERGE);
  std::string mosaic_name;  // empty: the proposal
};

struct AliasSplit {
  std::vector<std::string> moved;  // sorted by code point
  std::vector<std::string> kept;
  bool operator==(const AliasSplit&) const = default;
};

// The project's nights with their raw science lights, by night date (none first), then id; with
// a target each carries its separation from the target's centre.
std::vector<SessionMove> sessions_of(db::Session& db, int64_t project_id,
                                     std::optional<int64_t> target_id = std::nullopt);

// Which of the source's remembered header names follow the nights: all for a whole project,
// else those that the moving nights' frames carry and no frame staying in the source does.
AliasSplit alias_split(db::Session& db, int64_t source_id, const std::vector<int64_t>& night_ids, bool whole_project);

// Ids that are no nights of the source are ignored; a list naming all its nights is the whole
// project, an empty list gives "nothing_selected" ("mosaic_needs_whole_project" in mode mosaic).
MergePlan plan(db::Session& db, int64_t source_id, int64_t target_id, const Options& options = {});
MergeResult merge(db::Session& db, int64_t source_id, int64_t target_id, const Options& options = {});

// ---- Shared with the take-back -------------------------------------------------------------

// One stacking plan arriving at a project, with the name it will carry there.
struct PlanArrival {
  int64_t plan_id = 0;
  std::string name;
  std::string normalized_name;
  bool renamed = false;
  bool operator==(const PlanArrival&) const = default;
};

// The plans (in the given order) arriving at the destination: each keeps its name unless its
// normalised form is taken there or by a plan arriving before it; then `candidate(name, n)` for
// n = 1, 2, … names it until one is free.
using Candidate = std::string (*)(const std::string& name, int n, const std::string& context);
std::vector<PlanArrival> plan_arrivals(db::Session& db, const std::vector<int64_t>& plan_ids, int64_t destination_id,
                                       Candidate candidate, const std::string& context = {});
// Moves the plans to the destination under those names.
void move_plans(db::Session& db, const std::vector<PlanArrival>& arrivals, int64_t destination_id);

}  // namespace corvane::project_merge
