#pragma once
// Taking a project apart: taking back a recorded project merge (mode "undo": what the merge
// moved returns, as far as it is still here, into the source project or a new row of its name)
// or moving chosen capture blocks into a new project (mode "split": no record needed; goals,
// stacking plans and processing output stay).
//
// Only catalogue rows change. `recorded` and `plan` read only and never fail on a damaged
// record; the executions work inside a savepoint of the caller's transaction, recompute the
// plan, raise SplitRefused with its blockers and write nothing then, and leave the commit to the
// caller. Catalogue errors propagate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/nights/merge_provenance.hpp"
#include "domain/projects/project_merge.hpp"
#include "util/error.hpp"

namespace corvane::project_split {

using project_merge::SessionMove;

// Modes.
inline constexpr std::string_view MODE_UNDO = "undo";
inline constexpr std::string_view MODE_SPLIT = "split";

// Blocker keys.
inline constexpr std::string_view BLOCK_UNKNOWN_PROJECT = "unknown_project";
inline constexpr std::string_view BLOCK_UNKNOWN_RECORD = "unknown_record";
inline constexpr std::string_view BLOCK_NOTHING_RECORDED = "nothing_recorded";
inline constexpr std::string_view BLOCK_NOTHING_SELECTED = "nothing_selected";
inline constexpr std::string_view BLOCK_NOTHING_LEFT = "nothing_left";
inline constexpr std::string_view BLOCK_EMPTY_NAME = "empty_name";
inline constexpr std::string_view BLOCK_NAME_TAKEN = "name_taken";
inline constexpr std::string_view BLOCK_MODE_UNAVAILABLE = "mode_unavailable";
inline constexpr std::string_view BLOCK_SESSION_DEPENDENCY = merge_provenance::SESSION_DEPENDENCY;
inline constexpr std::string_view BLOCK_PROJECT_DEPENDENCY = merge_provenance::PROJECT_DEPENDENCY;
inline constexpr std::string_view BLOCK_HISTORY_CHANGED = merge_provenance::HISTORY_CHANGED;

// Note keys.
inline constexpr std::string_view NOTE_PROJECT_RESTORED = "project_restored";
inline constexpr std::string_view NOTE_PROJECT_REUSED = "project_reused";
inline constexpr std::string_view NOTE_PARTLY_GONE = "partly_gone";
inline constexpr std::string_view NOTE_ALIASES_FOLLOW = "aliases_follow";
inline constexpr std::string_view NOTE_ALIASES_KEPT = "aliases_kept";
inline constexpr std::string_view NOTE_CALIBRATION_KEPT = "calibration_kept";
inline constexpr std::string_view NOTE_BELONGINGS_STAY = "belongings_stay";
inline constexpr std::string_view NOTE_NAME_NORMALISED = "name_normalised";

// One project merge recorded into a project (not the session merge's record of that name).
struct MergeRecord {
  int64_t record_id = 0;
  std::string source_name;
  std::string merged_at;
  bool whole_project = false;
  bool source_removed = false;
  int64_t sessions = 0;           // of the record's capture blocks, those still in this project
  int64_t recorded_sessions = 0;  // the capture blocks the record owns
  bool complete() const { return sessions == recorded_sessions; }
  bool operator==(const MergeRecord&) const = default;
};

struct SplitPlan {
  std::string mode;
  int64_t project_id = 0;
  std::string project_name;
  std::optional<int64_t> record_id;
  std::string name;  // the project that receives the material
  bool creates_project = false;
  std::vector<SessionMove> sessions;
  int64_t frames = 0;
  int64_t pool_frames = 0;
  int64_t artifacts = 0;
  std::vector<std::string> aliases_moved;
  std::vector<std::string> aliases_kept;
  int64_t plans = 0;
  int64_t goals = 0;
  int64_t remaining_sessions = 0;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;

  bool possible() const { return blockers.empty(); }
  int64_t lights() const;
  double seconds() const;
  bool operator==(const SplitPlan&) const = default;
};

struct SplitResult {
  std::string mode;
  int64_t project_id = 0;
  std::string project_name;
  int64_t separated_id = 0;  // the project that received the material
  std::string separated_name;
  int64_t sessions = 0;
  int64_t frames = 0;
  int64_t artifacts = 0;
  bool created = false;  // a new project row was written
  bool operator==(const SplitResult&) const = default;
};

// A take-back or split whose recomputed plan has blockers; the text is the keys joined by ", ",
// or "refused" when there are none.
class SplitRefused : public ValueError {
 public:
  explicit SplitRefused(std::vector<std::string> blockers);
  const std::vector<std::string>& blockers() const { return blockers_; }
  std::string kind() const override { return "SplitRefused"; }

 private:
  std::vector<std::string> blockers_;
};

struct Options {
  std::string mode = std::string(MODE_UNDO);
  std::optional<int64_t> record_id;
  std::vector<int64_t> session_ids;
  std::string name;
};

// Every merge recorded into the project, newest first (merge time, then id).
std::vector<MergeRecord> recorded(db::Session& db, int64_t project_id);

// The take-back or split plan; any other mode gives "mode_unavailable" alone.
SplitPlan plan(db::Session& db, int64_t project_id, const Options& options = {});

// Carries out the mode's plan: "undo" without a record refuses with "unknown_record", any other
// mode than the two with "mode_unavailable".
SplitResult separate(db::Session& db, int64_t project_id, const Options& options = {});

// The two executions behind `separate`, each in its own savepoint.
SplitResult undo(db::Session& db, int64_t project_id, int64_t record_id);
SplitResult split(db::Session& db, int64_t project_id, const std::vector<int64_t>& session_ids,
                  const std::string& name);

}  // namespace corvane::project_split
