#pragma once
// Mosaics: one picture of several fields. Each panel is an ordinary project whose `mosaic_id`
// names an otherwise empty holder project; nothing else is stored. A mosaic carries only what
// its thinnest panel carries (`carried`), never the sum. Grouping and taking apart change the
// `mosaic_id` column and the holder row only: no block, frame, alias, plan or goal changes
// project, and no file is touched.
//
// Everything runs in the caller's catalogue session on the caller's thread; the executions work
// inside a savepoint, raise GroupRefused or UngroupRefused with the recomputed plan's blockers
// and write nothing then, and leave the commit to the caller. `carried`, `fold`, `next_panel`
// and `shared_name` work on values alone. Catalogue errors propagate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/session.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/project_summaries.hpp"
#include "util/error.hpp"

namespace corvane::mosaic {

using project_detail::CaptureGoalProgress;
using project_summaries::ProjectSummary;

// Panels whose focal lengths differ by more than this share of the longest were shot with
// measurably different optics.
inline constexpr double OPTICS_TOLERANCE = field_of_view::PANEL_OPTICS_TOLERANCE;
// Projects whose pointings all lie within this many arcminutes of each other are one field.
inline constexpr double SAME_FIELD_ARCMIN = 30.0;

// Blocker keys.
inline constexpr std::string_view BLOCK_UNKNOWN_PROJECT = "unknown_project";
inline constexpr std::string_view BLOCK_SAME_PROJECT = "same_project";
inline constexpr std::string_view BLOCK_NESTED_MOSAIC = "nested_mosaic";
inline constexpr std::string_view BLOCK_PANEL_TAKEN = "panel_taken";
inline constexpr std::string_view BLOCK_MOSAIC_HAS_NIGHTS = "mosaic_has_nights";
inline constexpr std::string_view BLOCK_NOTHING_SELECTED = "nothing_selected";
inline constexpr std::string_view BLOCK_NOT_A_MOSAIC = "not_a_mosaic";
inline constexpr std::string_view BLOCK_NOT_A_PANEL = "not_a_panel";
// The scan files frames by exact project name, so a typed name already in use is refused.
inline constexpr std::string_view BLOCK_NAME_TAKEN = "name_taken";

// Note keys.
inline constexpr std::string_view NOTE_MOSAIC_CREATED = "mosaic_created";
inline constexpr std::string_view NOTE_MOSAIC_EXTENDED = "mosaic_extended";
inline constexpr std::string_view NOTE_SAME_FIELD = "same_field";
inline constexpr std::string_view NOTE_OPTICS_DIFFER = "optics_differ";
inline constexpr std::string_view NOTE_MOSAIC_REMOVED = "mosaic_removed";
inline constexpr std::string_view NOTE_MOSAIC_KEPT = "mosaic_kept";

// One panel with its goal progress.
struct PanelStanding {
  ProjectSummary summary;
  std::vector<CaptureGoalProgress> goals;

  int64_t project_id() const { return summary.project_id; }
  const std::string& name() const { return summary.name; }
  double integration_seconds() const { return summary.integration_seconds; }
  double usable_seconds() const { return summary.usable_integration_seconds; }
  double usable_fraction() const;
  // Only a panel that states goals can have met them.
  bool goals_met() const;
  std::optional<double> goal_fraction() const;
  // The largest remaining time over its goals; 0 without goals.
  double shortfall_seconds() const;
  bool operator==(const PanelStanding&) const = default;
};

struct MosaicSummary {
  int64_t project_id = 0;
  std::string name;
  std::vector<PanelStanding> panels;  // thinnest first
  int64_t nights = 0;                 // distinct night dates across all panels

  int64_t panel_count() const { return static_cast<int64_t>(panels.size()); }
  const PanelStanding* weakest() const { return panels.empty() ? nullptr : &panels.front(); }
  double integration_seconds() const;
  double deepest_seconds() const;
  std::pair<double, double> integration_span() const { return {integration_seconds(), deepest_seconds()}; }
  double integration_total() const;
  double usable_seconds() const;
  double usable_fraction() const;
  bool goals_met() const;
  std::optional<double> goal_fraction() const;
  int64_t lights() const;
  int64_t total_bytes() const;
  std::optional<std::string> last_night() const;
  bool operator==(const MosaicSummary&) const = default;
};

// A mosaic as one row of a project list, from the list's own rows.
struct MosaicListing {
  ProjectSummary mosaic;
  std::vector<ProjectSummary> panels;  // thinnest first

  int64_t project_id() const { return mosaic.project_id; }
  const std::string& name() const { return mosaic.name; }
  int64_t panel_count() const { return static_cast<int64_t>(panels.size()); }
  double integration_seconds() const;
  double integration_total() const;
  // Over the panels, so a mosaic without nights of its own sorts by its panels' dates.
  std::optional<std::string> last_night() const;
  bool operator==(const MosaicListing&) const = default;
};

struct Folded {
  std::vector<MosaicListing> mosaics;
  std::vector<ProjectSummary> loose;
  bool operator==(const Folded&) const = default;
};

struct GroupPlan {
  int64_t mosaic_id = 0;  // 0 while the mosaic is still to be created
  std::string mosaic_name;
  bool creates_mosaic = false;
  std::vector<int64_t> panel_ids;  // selection order, each once
  std::vector<std::string> panel_names;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
  bool possible() const { return blockers.empty(); }
  bool operator==(const GroupPlan&) const = default;
};

struct UngroupPlan {
  int64_t mosaic_id = 0;
  std::string mosaic_name;
  std::vector<int64_t> panel_ids;  // the panels freed, by name
  std::vector<std::string> panel_names;
  int64_t remaining_panels = 0;
  bool mosaic_removed = false;
  std::vector<std::string> blockers;
  std::vector<std::string> notes;
  bool possible() const { return blockers.empty(); }
  bool operator==(const UngroupPlan&) const = default;
};

// A grouping whose recomputed plan has blockers; the text is the keys joined by ", ", or
// "refused" when there are none.
class GroupRefused : public ValueError {
 public:
  explicit GroupRefused(std::vector<std::string> blockers);
  const std::vector<std::string>& blockers() const { return blockers_; }
  std::string kind() const override { return "GroupRefused"; }

 private:
  std::vector<std::string> blockers_;
};

class UngroupRefused : public ValueError {
 public:
  explicit UngroupRefused(std::vector<std::string> blockers);
  const std::vector<std::string>& blockers() const { return blockers_; }
  std::string kind() const override { return "UngroupRefused"; }

 private:
  std::vector<std::string> blockers_;
};

// What a mosaic carries of a figure over its panels: the minimum, 0.0 for none.
double carried(const std::vector<double>& seconds);

// At least one project names it as its mosaic.
bool is_mosaic(db::Session& db, int64_t project_id);
// Its panels ordered by name; empty for a project that holds none.
std::vector<int64_t> panel_ids(db::Session& db, int64_t mosaic_id);

// The mosaic's standing over its panels (hidden ones included); absent when no such project.
std::optional<MosaicSummary> summary(db::Session& db, int64_t mosaic_id);

// Mosaics with their panels and the loose rows, each in input order. Pure.
Folded fold(const std::vector<ProjectSummary>& rows);

// The panel to shoot next: the one furthest behind a stated goal, else the thinnest.
std::optional<PanelStanding> next_panel(const MosaicSummary& mosaic);

// The leading words every name shares ("IC 1396 Panel 1" and "IC 1396 Panel 2" give "IC 1396");
// empty for fewer than two names.
std::string shared_name(const std::vector<std::string>& names);

// Grouping the projects into the mosaic `mosaic_id`, or into a new one when none is given. A new
// mosaic takes the typed name (refused when a project carries it), else the shared name, else the
// first panel's, made unique with " (2)", " (3)", … when a project carries it already. An
// existing mosaic keeps its own name. Reads only.
GroupPlan plan_group(db::Session& db, const std::vector<int64_t>& project_ids,
                     std::optional<int64_t> mosaic_id = std::nullopt, const std::string& name = {});
// Carries the grouping out; returns the plan with the mosaic's real id.
GroupPlan group(db::Session& db, const std::vector<int64_t>& project_ids,
                std::optional<int64_t> mosaic_id = std::nullopt, const std::string& name = {});

UngroupPlan plan_dissolve(db::Session& db, int64_t mosaic_id);
UngroupPlan plan_detach(db::Session& db, int64_t panel_id);
// Frees the panels; a mosaic row left without panels and owning nothing is deleted.
UngroupPlan dissolve(db::Session& db, int64_t mosaic_id);
UngroupPlan detach(db::Session& db, int64_t panel_id);

}  // namespace corvane::mosaic
