#pragma once
// The observing nights of the Sessions workspace with their capture blocks (`session` rows), and
// the card of one block with its assignments and per-filter figures. Computed on every call
// with a fixed number of grouped reads whatever the number of blocks; id lists are bound in
// chunks. The statistics flags do not apply here: a block of a project taken out of the
// figures is still listed with all its lights.
//
// Reads only, in the caller's session, keeping no state: safe to call from any thread that
// owns its session.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::night_summaries {

inline constexpr std::string_view SOURCE_MANUAL = "manual";
inline constexpr std::string_view SOURCE_HEADER = "header";
// The name the card gives lights without a filter.
inline constexpr std::string_view NO_FILTER = "-";

// One capture block as lists show it.
struct NightSummary {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<std::string> project_name;  // absent when unassigned
  std::optional<std::string> instrument;
  int64_t lights = 0;  // science lights
  double integration_seconds = 0.0;
  double usable_integration_seconds = 0.0;
  std::string filters;  // distinct filters of its science lights, code-point order, ", "
  int64_t auxiliary_lights = 0;
  std::optional<std::string> first_captured_at;  // over raw lights, science and auxiliary
  std::optional<std::string> last_captured_at;
  std::optional<std::string> ended_at;  // end of the last raw-light exposure
  std::optional<int64_t> setup_id;
  std::optional<int64_t> site_id;
  std::optional<std::string> timezone;  // of the assigned site
  std::optional<std::string> filter_override;
  std::optional<std::string> header_filter;

  bool is_auxiliary() const { return lights == 0 && auxiliary_lights > 0; }
  std::string_view filter_source() const { return filter_override ? SOURCE_MANUAL : SOURCE_HEADER; }
  bool operator==(const NightSummary&) const = default;
};

struct SessionFilter {
  std::string name;  // NO_FILTER for lights without one
  int64_t lights = 0;
  double integration_seconds = 0.0;
  bool operator==(const SessionFilter&) const = default;
};

// One capture block with its project, setup, site and per-filter figures.
struct SessionDossier {
  int64_t session_id = 0;
  std::optional<std::string> date;
  std::optional<std::string> project_name;
  std::optional<int64_t> setup_id;
  std::optional<std::string> setup_name;
  std::optional<std::string> setup_color;
  std::optional<int64_t> site_id;
  std::optional<std::string> site_name;
  std::optional<std::string> site_color;
  std::optional<std::string> camera;
  std::optional<std::string> telescope;
  std::optional<double> focal_length_mm;
  int64_t lights = 0;  // science lights
  double integration_seconds = 0.0;
  double usable_seconds = 0.0;
  int64_t reviewed_lights = 0;  // with a decided verdict, from the window assessment or by hand
  int64_t excluded_lights = 0;  // ruled out
  std::vector<SessionFilter> filters;  // by name, lights without a filter first
  std::optional<std::string> filter_override;
  std::optional<std::string> header_filter;

  std::string_view filter_source() const { return filter_override ? SOURCE_MANUAL : SOURCE_HEADER; }
  bool operator==(const SessionDossier&) const = default;
};

// Every block holding a raw light on a night with science lights (or on one of `days`): newest
// night first, then by first capture time (blocks without one first), then by project name
// (unassigned first). Blocks holding only calibration frames, and nights with only auxiliary
// lights, never appear.
std::vector<NightSummary> night_summaries(db::Session& db,
                                          const std::optional<std::vector<std::string>>& days = std::nullopt);

// The newest `limit` blocks holding a science light (night descending, then project name,
// unassigned first); only the block, night, project, instrument, light figures and filters are
// filled. Nothing for a limit below 1.
std::vector<NightSummary> recent_sessions(db::Session& db, int64_t limit = 4);

// The dossiers of the given blocks, read in chunks; repeated ids count once and unknown ones
// are absent.
std::map<int64_t, SessionDossier> session_dossiers(db::Session& db, const std::vector<int64_t>& session_ids);
// The dossier of one block, absent for an unknown id.
std::optional<SessionDossier> session_dossier(db::Session& db, int64_t session_id);

}  // namespace corvane::night_summaries
