#pragma once
// The two flags of a project: `hidden` (not offered in the project view) and `in_statistics`
// (its material counts in the archive's capture figures). Hiding changes nothing but the list;
// leaving the statistics is possible only for a hidden project, so no listed project is ever
// absent from the totals beside it. The counting rules that apply the flags live with the
// archive counting conditions.
//
// Operations run in the caller's session on the caller's thread; the setters write through it
// and leave the commit to the caller.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::project_visibility {

// The refusal to take a visible project out of the statistics.
inline constexpr const char* ALWAYS_COUNTED = "a visible project is always counted";

struct ProjectVisibility {
  int64_t project_id = 0;
  std::string name;
  bool hidden = false;
  bool in_statistics = true;
  int64_t nights = 0;                // distinct nights of the blocks of its frames
  double integration_seconds = 0.0;  // summed exposure of its science lights
  std::optional<std::string> last_night;
  std::optional<std::string> mosaic_name;  // the mosaic it is a panel of

  // By its own flags only: a panel of an uncounted mosaic still says true.
  bool counts() const { return !hidden || in_statistics; }
  bool operator==(const ProjectVisibility&) const = default;
};

// Every project, hidden ones and panels included, by lower-cased name, in one grouped read.
std::vector<ProjectVisibility> overview(db::Session& db);

// Sets `hidden`; showing a project also puts it back into the statistics. Absent for an
// unknown project.
std::optional<ProjectVisibility> set_hidden(db::Session& db, int64_t project_id, bool hidden);

// Sets `in_statistics`. Taking a visible project out raises ValueError ALWAYS_COUNTED and
// changes nothing; counting is always accepted. Absent for an unknown project.
std::optional<ProjectVisibility> set_in_statistics(db::Session& db, int64_t project_id, bool in_statistics);

// Ids of hidden projects.
std::set<int64_t> hidden_ids(db::Session& db);
// Ids of projects hidden and out of the statistics by their own flags (panels not added).
std::set<int64_t> uncounted_ids(db::Session& db);

}  // namespace corvane::project_visibility
