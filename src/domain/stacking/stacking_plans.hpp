#pragma once
// Stacking plans: a project's kept subframes, line group by line group, frozen under a name as
// exact frame ids. The preview gathers the night retrospects of every capture session of the
// project; a saved plan stores the chosen groups as the selection record (version 1) in the
// `stacking_plan` table. Verdicts are only read, files only probed.
//
// The selection record, keys in this order: "version", "project_id", "groups"; each group:
// "session_id", "night", "filter", "line", "captured_frame_ids", "assessed_frame_ids",
// "frame_ids", "manual_frame_ids", "seconds", "analysis_profile", "aggregate", "min_coverage",
// "window_mode", "configured_intervals". Readers skip group entries that are not objects and
// read a missing list as empty; a value of the wrong shape counts as absent.
//
// Every function takes the caller's session, writes through it and never commits.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace corvane::stacking_plans {

// (session id, filter name, line): the identity of one group.
using SelectionKey = std::tuple<int64_t, std::string, std::string>;
using SelectionKeys = std::set<SelectionKey>;

inline constexpr int64_t SELECTION_VERSION = 1;

// One emission line of one filter in one capture session.
struct PlanGroup {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::string filter_name;
  std::string line;
  bool active = true;
  std::vector<int64_t> captured_frame_ids;
  std::vector<int64_t> assessed_frame_ids;
  std::vector<int64_t> frame_ids;  // the kept ones whose files are not known damaged: the content of a plan
  std::vector<int64_t> manual_frame_ids;
  double seconds = 0.0;
  std::optional<std::string> analysis_profile;
  std::optional<std::string> aggregate;
  std::optional<double> min_coverage;
  std::string window_mode;
  std::vector<std::pair<std::string, std::string>> configured_intervals;

  SelectionKey key() const { return {session_id, filter_name, line}; }
  std::vector<int64_t> rejected_frame_ids() const;
  std::vector<int64_t> pending_frame_ids() const;
  bool operator==(const PlanGroup&) const = default;
};

struct SelectionSummary {
  int64_t nights = 0;
  int64_t line_groups = 0;
  int64_t frames = 0;
  double seconds = 0.0;
  int64_t rejected_frames = 0;
  int64_t pending_frames = 0;
  int64_t manual_frames = 0;
  int64_t unavailable_frames = 0;
  bool operator==(const SelectionSummary&) const = default;
};

struct StackingPreview {
  int64_t project_id = 0;
  std::string project_name;
  std::vector<PlanGroup> groups;  // by night (none first), then session id; the retrospect's line order within
  std::map<int64_t, double> frame_seconds;
  std::set<int64_t> unavailable_frame_ids;

  // The keys of the active lines.
  SelectionKeys default_keys() const;
  // The groups whose key is in `keys`, in preview order.
  std::vector<PlanGroup> selected_groups(const SelectionKeys& keys) const;
  SelectionSummary summary(const SelectionKeys& keys) const;
  bool operator==(const StackingPreview&) const = default;
};

// A plan row, detached from the session.
struct StoredPlan {
  int64_t id = 0;
  int64_t project_id = 0;
  std::string name;
  Json selection;
  std::string created_at;
  std::string updated_at;
  bool operator==(const StoredPlan&) const = default;
};

// Another plan of the project already has the normalised name (the text).
class DuplicatePlanName : public ValueError {
 public:
  using ValueError::ValueError;
  std::string kind() const override { return "DuplicatePlanName"; }
};
// "unknown stacking plan {plan_id}".
class UnknownPlan : public ValueError {
 public:
  explicit UnknownPlan(int64_t plan_id);
  std::string kind() const override { return "UnknownPlan"; }
};

inline constexpr std::string_view FOREIGN_PREVIEW = "the preview belongs to another project";
inline constexpr std::string_view NEEDS_NAME = "a stacking plan needs a name";
inline constexpr std::string_view NEEDS_GROUP = "a stacking plan needs at least one line group";
inline constexpr std::string_view NEEDS_FRAME = "a stacking plan needs at least one stacking-ready frame";

// The preview of a project, or absent when it does not exist. Reads only.
std::optional<StackingPreview> build_preview(db::Session& session, int64_t project_id);
// The project's plans, by normalised name.
std::vector<StoredPlan> plans(db::Session& session, int64_t project_id);
// The plan, or absent when it is gone or belongs to another project.
std::optional<StoredPlan> get(db::Session& session, int64_t project_id, int64_t plan_id);
// Stores a new plan, or replaces name and selection of `plan_id`. ValueError with the texts
// above, DuplicatePlanName, UnknownPlan; nothing is stored on a refusal.
StoredPlan save(db::Session& session, int64_t project_id, std::string_view name, const StackingPreview& preview,
                const SelectionKeys& keys, std::optional<int64_t> plan_id = std::nullopt);
// Deletes the plan; a plan that is gone or foreign is left alone.
void delete_plan(db::Session& session, int64_t project_id, int64_t plan_id);

// The selection record of the chosen groups.
Json selection_record(const StackingPreview& preview, const SelectionKeys& keys);
// One key per group object with an integer "session_id", a "filter" and a "line".
SelectionKeys keys_from_record(const Json& record);
// Whether the stored record still equals what the preview and keys give now (nights, seconds,
// version and project left out; group order free, id order kept). Never fails.
bool matches_snapshot(const Json& stored, const StackingPreview& preview, const SelectionKeys& keys);

// White-space runs made one blank and the ends trimmed.
std::string clean_name(std::string_view name);

}  // namespace corvane::stacking_plans
