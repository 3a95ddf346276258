#pragma once
// What the planner page reads from the catalogue to offer its choices and to take over a
// project: the sites a night can be modelled for, the described filters, every project with a
// position, and one project's open goals with its last setup and site. Reads only; each call
// runs inside the caller's session and never commits.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/session.hpp"
#include "domain/planning/project_schedule.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/reference/target_identification.hpp"
#include "domain/sky/night.hpp"

namespace corvane::planner_inputs {

// A site whose sky brightness is known (measured, else derived from its Bortle class).
struct SiteEntry {
  std::string name;
  double latitude = 0.0;
  double longitude = 0.0;
  double sqm = 0.0;
  std::optional<std::string> timezone;
  std::optional<double> threshold_broadband;
  std::optional<double> threshold_narrowband;
  bool operator==(const SiteEntry&) const = default;
};

// A project and where it points: its stored coordinates, else the median of its raw lights.
struct ProjectEntry {
  int64_t project_id = 0;
  std::string name;
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  bool operator==(const ProjectEntry&) const = default;
};

struct Choices {
  std::vector<SiteEntry> sites;                         // by name
  std::vector<capture_goals::DescribedFilter> filters;  // inventory order
  std::vector<ProjectEntry> projects;                   // by name; none without a position
  bool operator==(const Choices&) const = default;
};

Choices read_choices(db::Session& db);

// The median pointing of the raw lights of each of the projects, in one grouped read; a project
// none of whose lights carries a position is absent. The same value `project_centre` gives for
// each project alone.
std::map<int64_t, target_identification::Pointing> light_centres(db::Session& db,
                                                                 const std::vector<int64_t>& project_ids);

// A project taken over for planning: its least advanced open goal among all of them.
struct HandOver {
  int64_t project_id = 0;
  std::string project_name;
  double ra_deg = 0.0;
  double dec_deg = 0.0;
  std::vector<project_schedule::OpenGoal> goals;  // incomplete goals, in the read model's order
  int64_t focus_goal_id = 0;                      // always one of `goals`
  std::optional<std::string> site_name;           // the last capture block's site
  std::optional<std::string> setup_name;          // the last capture block's setup
  std::vector<capture_goals::DescribedFilter> filters;
  bool operator==(const HandOver&) const = default;
};

enum class Refusal {
  NO_OPEN_GOAL,  // no such project, or nothing left to capture
  NO_POSITION,   // neither stored coordinates nor a positioned raw light
};

std::variant<HandOver, Refusal> hand_over(db::Session& db, int64_t project_id);

}  // namespace corvane::planner_inputs
