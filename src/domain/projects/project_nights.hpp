#pragma once
// Two listings of a project read model: its capture blocks as night rows (site, setup, verdict
// counts, capture times) and the rigs that produced it as the headers describe them. Both may be
// read over several projects at once, which is how a mosaic answers through its panels: night
// rows stay one per capture block, each naming its panel, and rig labels are a set. Reads only,
// in the caller's session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::project_nights {

// One capture block with raw lights.
struct ProjectNight {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<std::string> site_name;
  std::optional<std::string> site_color;
  std::optional<std::string> setup_name;
  std::optional<std::string> setup_color;
  std::optional<std::string> instrument;
  std::optional<std::string> analysis_profile;
  int64_t lights = 0;
  int64_t assessed_lights = 0;
  int64_t usable_lights = 0;
  int64_t excluded_lights = 0;
  double seconds_total = 0.0;
  double seconds_usable = 0.0;
  std::string filters;                      // distinct names, ascending, joined by ", "
  std::vector<std::string> analysis_lines;  // lines the block's described filters pass
  std::optional<std::string> first_captured_at;
  std::optional<std::string> last_captured_at;
  std::optional<std::string> ended_at;  // end of the last raw-light exposure
  std::optional<std::string> timezone;
  std::optional<std::string> panel_name;  // the owning project, when read over panels

  double usable_fraction() const { return seconds_total > 0.0 ? seconds_usable / seconds_total : 0.0; }
  int64_t unassessed_lights() const { return lights - assessed_lights; }
  double kept_fraction() const {
    return assessed_lights > 0 ? static_cast<double>(usable_lights) / static_cast<double>(assessed_lights) : 0.0;
  }
  bool operator==(const ProjectNight&) const = default;
};

// The capture blocks of the given projects that hold raw lights, by night date (none first),
// then block id. A block without an assigned site shows the described site its stored position
// lies at (within the matching radius). With `name_panels` every row names its owning project.
std::vector<ProjectNight> nights(db::Session& db, const std::vector<int64_t>& project_ids, bool name_panels);

// The rig labels of the given projects' raw lights ("camera · telescope · 530 mm" as far as the
// headers say), by camera (none first), each once. Focal lengths that differ only by the
// scatter of plate solves are one rig, named by their band's representative length.
std::vector<std::string> equipment(db::Session& db, const std::vector<int64_t>& project_ids);

}  // namespace corvane::project_nights
