#pragma once
// The project list as the project rail and the merge dialog show it, and the technique keys
// beside a project's name. Figures follow the archive counting rules (integration is science
// lights, usable is `INCLUDED`) and are computed on every call: one grouped read for the list
// and one more for the techniques of all its projects, never a read per project.
//
// Reads only, in the caller's session, keeping no state: safe to call from any thread that
// owns its session.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "util/json.hpp"

namespace corvane::project_summaries {

// Technique keys, in the one order they are always listed in.
inline constexpr std::string_view RGB = "rgb";
inline constexpr std::string_view HA = "ha";
inline constexpr std::string_view S2 = "s2";
inline constexpr std::string_view O3 = "o3";
inline constexpr std::string_view HA_O3 = "ha_o3";
inline constexpr std::string_view S2_O3 = "s2_o3";
inline constexpr std::string_view TECHNIQUE_ORDER[] = {RGB, HA, S2, O3, HA_O3, S2_O3};

struct ProjectSummary {
  int64_t project_id = 0;
  std::string name;
  std::optional<std::string> last_night;  // latest night of a block holding any of its frames
  std::optional<std::string> instrument;  // smallest camera name among its frames
  int64_t nights = 0;                     // distinct nights of those blocks, frames of any type
  int64_t lights = 0;                     // science lights
  double integration_seconds = 0.0;
  double usable_integration_seconds = 0.0;
  int64_t total_bytes = 0;  // every frame of any type, processed FITS included
  std::optional<int64_t> rating;
  std::string status = "active";
  std::optional<std::string> setup_name;  // smallest setup name among those blocks
  int64_t setup_count = 0;
  std::optional<int64_t> mosaic_id;
  std::vector<std::string> techniques;  // in TECHNIQUE_ORDER

  double excluded_seconds() const { return integration_seconds - usable_integration_seconds; }
  bool operator==(const ProjectSummary&) const = default;
};

// Every project (or the panels of mosaic `panels_of`), most recently observed first, never
// observed ones last, then by name. With `include_hidden` false only projects the project view
// offers: not hidden and no panel of a hidden mosaic.
std::vector<ProjectSummary> project_summaries(db::Session& db, std::optional<int64_t> panels_of = std::nullopt,
                                              bool include_hidden = true);

// The first `limit` rows of the whole list (hidden projects included), in its order; nothing
// for a limit below 1.
std::vector<ProjectSummary> recent_projects(db::Session& db, int64_t limit = 4);

// The technique keys of one project; empty without any.
std::vector<std::string> project_techniques(db::Session& db, int64_t project_id);

// For each distinct non-empty name whose filter definition yields a narrowband or dual key, that
// key. "rgb" is never given: a filter alone says nothing about the sensor. No names read nothing.
std::map<std::string, std::string> filter_techniques(db::Session& db, const std::vector<std::string>& filter_names);

// The line key a definition's line entry stands for ("ha", "s2", "o3"), compared without case,
// "-" or blanks; absent for any other line.
std::optional<std::string> line_key(std::string_view line);
// The key of a filter definition alone: "ha", "s2" or "o3" for a narrowband one whose lines
// resolve to exactly one key, "ha_o3" or "s2_o3" for a dual one resolving to exactly those
// two; absent otherwise. `lines` is the stored value (a list, or in old rows its text).
std::optional<std::string> filter_key(std::string_view kind, const std::optional<Json>& lines);
// Whether a stored Bayer pattern names a colour sensor.
bool colour_sensor(const std::optional<std::string>& bayer_pattern);

}  // namespace corvane::project_summaries
