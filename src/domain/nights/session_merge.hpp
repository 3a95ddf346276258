#pragma once
// Joining capture blocks that the headers split for reasons that say nothing about the sky:
// the frames of chosen source blocks are re-pointed at one kept target block, the sources are
// deleted, and one `session_merge` row per source records what moved so that the step can be
// taken back (session_merge_undo) and a later scan is steered into the target (merge_redirect).
//
// A merge never picks between two decisions a person made: two different known setups, sites
// or analysis configurations block it, and a value the target lacks is adopted and recorded.
// Only `frame.session_id` of the moved frames changes. `plan` reads only; `merge` works inside
// a savepoint of the caller's transaction, raises MergeBlocked when the recomputed plan has
// blockers, and leaves the commit to the caller. Catalogue errors propagate.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::session_merge {

// Blocker keys of a merge plan, in the order they are tested.
inline constexpr std::string_view BLOCK_NOTHING_SELECTED = "nothing_selected";
inline constexpr std::string_view BLOCK_UNKNOWN_SESSION = "unknown_session";
inline constexpr std::string_view BLOCK_SAME_SESSION = "same_session";
inline constexpr std::string_view BLOCK_NO_PROJECT = "no_project";
inline constexpr std::string_view BLOCK_DIFFERENT_PROJECT = "different_project";
inline constexpr std::string_view BLOCK_DIFFERENT_NIGHT = "different_night";
inline constexpr std::string_view BLOCK_DIFFERENT_FILTER = "different_filter";
inline constexpr std::string_view BLOCK_DIFFERENT_RIG = "different_rig";
inline constexpr std::string_view BLOCK_DIFFERENT_SETUP = "different_setup";
inline constexpr std::string_view BLOCK_DIFFERENT_SITE = "different_site";
inline constexpr std::string_view BLOCK_DIFFERENT_ANALYSIS = "different_analysis";

// Note keys of a merge plan, in this order when present.
inline constexpr std::string_view NOTE_SETUP_ADOPTED = "setup_adopted";
inline constexpr std::string_view NOTE_SITE_ADOPTED = "site_adopted";
inline constexpr std::string_view NOTE_ANALYSIS_ADOPTED = "analysis_adopted";
inline constexpr std::string_view NOTE_NOTES_JOINED = "notes_joined";
inline constexpr std::string_view NOTE_FILTER_STATED = "filter_stated";
inline constexpr std::string_view NOTE_PLANS_CHANGE = "plans_change";

// The columns of a `session` row that a merge record keeps, in this order.
inline constexpr std::array<std::string_view, 15> SESSION_COLUMNS{
    "project_id", "session_date", "instrument", "telescope", "focal_length_mm",
    "filter_name", "filter_override", "site_lat", "site_lon", "site_elev_m",
    "site_id", "setup_id", "analysis_config", "notes", "routing_context"};

// One capture block as a merge sees it.
struct SessionRef {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  std::optional<std::string> filter_name;  // in effect: the stated filter, else the header's
  std::optional<std::string> header_filter;
  std::optional<std::string> filter_override;
  std::optional<int64_t> setup_id;
  std::optional<int64_t> site_id;
  int64_t lights = 0;  // raw science lights
  int64_t frames = 0;  // every frame
  double seconds = 0.0;  // summed exposure of those lights
  bool operator==(const SessionRef&) const = default;
};

struct SessionMergePlan {
  std::optional<SessionRef> target;
  std::vector<SessionRef> sources;  // in the order requested, unknown ones left out
  int64_t frames = 0;               // frames, lights and seconds sum over the sources
  int64_t lights = 0;
  double seconds = 0.0;
  int64_t plans_affected = 0;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
  bool possible() const { return blockers.empty(); }
  bool operator==(const SessionMergePlan&) const = default;
};

struct SessionMergeResult {
  int64_t target_id = 0;
  int64_t sources = 0;  // blocks merged away
  int64_t frames = 0;   // frames moved
  std::string batch;
  bool operator==(const SessionMergeResult&) const = default;
};

// One merge as the listing shows it (one per batch).
struct MergeRecord {
  std::string batch;
  int64_t target_session_id = 0;  // the block the batch now points at
  std::optional<std::string> night;
  int64_t sources = 0;
  int64_t frames = 0;  // recorded as moved
  std::string merged_at;
  std::vector<std::string> source_filters;
  bool operator==(const MergeRecord&) const = default;
};

// A merge or undo whose recomputed plan has blockers; the text is the keys joined by ", ",
// or "refused" when there are none.
class MergeBlocked : public ValueError {
 public:
  explicit MergeBlocked(std::vector<std::string> blockers);
  const std::vector<std::string>& blockers() const { return blockers_; }
  std::string kind() const override { return "MergeBlocked"; }

 private:
  std::vector<std::string> blockers_;
};

// The blockers and notes of joining the sources into the target, read fresh, without writing.
// Repeated source ids are dropped, keeping the first position.
SessionMergePlan plan(db::Session& db, int64_t target_id, const std::vector<int64_t>& source_ids);

// Carries the merge out inside a savepoint; MergeBlocked when the recomputed plan is blocked.
SessionMergeResult merge(db::Session& db, int64_t target_id, const std::vector<int64_t>& source_ids);

// ---- Block values as records keep them (shared with the undo) ------------------------------

// {"id", then every column of SESSION_COLUMNS} of a live block, read fresh: numbers as
// numbers, the JSON columns as JSON (text that is not JSON kept as text); empty when gone.
std::optional<Json> block_values(db::Session& db, int64_t session_id);

// The stored form of a recorded value of one of SESSION_COLUMNS; a value of the wrong type
// (a record edited or damaged elsewhere) is stored as NULL.
db::Value column_value(std::string_view column, const Json& value);

// Equal as the values a person sees: objects compare without regard to key order.
bool same_value(const Json& a, const Json& b);

}  // namespace corvane::session_merge
