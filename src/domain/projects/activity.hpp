#pragma once
// The activity calendar (one record per observing night with science lights) and the year
// review. Capture figures: without a named project, material that the statistics flags take
// out (`COUNTED`) is left out of everything here, sizes included; a request about one project
// ignores the flags and always answers with that project's nights.
//
// Reads only, in the caller's session, keeping no state: safe to call from any thread that
// owns its session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"

namespace corvane::activity {

// One site or one setup on a calendar day.
struct ActivityGroup {
  int64_t key = 0;  // the site or setup id
  std::string name;
  std::string color;
  double integration_seconds = 0.0;  // science exposure of that day's blocks with it
  bool operator==(const ActivityGroup&) const = default;
};

// One day of the activity calendar.
struct SessionActivity {
  std::string date;
  std::vector<int64_t> session_ids;  // every block of the night holding a raw light, by id
  int64_t sessions = 0;
  int64_t lights = 0;  // science lights
  double integration_seconds = 0.0;
  // Blocks with science lights lacking a stored project, setup or site.
  int64_t unassigned_sessions = 0;
  int64_t auxiliary_lights = 0;
  std::vector<std::string> target_names;  // project names of blocks with science lights, caseless order
  std::vector<ActivityGroup> sites;       // assigned, else matched by header position; first appearance
  std::vector<ActivityGroup> setups;      // first appearance

  int64_t target_count() const { return static_cast<int64_t>(target_names.size()); }
  bool operator==(const SessionActivity&) const = default;
};

// One year of the year review.
struct AnnualActivity {
  int64_t year = 0;
  int64_t nights = 0;    // distinct nights with a counted science light
  int64_t sessions = 0;  // distinct blocks with one
  int64_t projects = 0;  // distinct projects of those blocks
  int64_t lights = 0;
  double integration_seconds = 0.0;
  std::optional<int64_t> active_month;  // 1-12, the month with the most such nights; ties: earlier
  int64_t active_month_nights = 0;
  int64_t total_bytes = 0;  // every counted frame of the year's dated blocks, of any type

  double average_seconds_per_night() const {
    return nights == 0 ? 0.0 : integration_seconds / static_cast<double>(nights);
  }
  bool operator==(const AnnualActivity&) const = default;
};

// One record per night with science lights, in date order; narrowed to `days` and to the
// blocks of `project_id` when given.
std::vector<SessionActivity> session_activity(db::Session& db,
                                              const std::optional<std::vector<std::string>>& days = std::nullopt,
                                              std::optional<int64_t> project_id = std::nullopt);

// One record per year with a counted science night, in year order.
std::vector<AnnualActivity> annual_activity(db::Session& db);

}  // namespace corvane::activity
