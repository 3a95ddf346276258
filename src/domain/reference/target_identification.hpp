#pragma once
// Naming capture blocks whose headers name no target from where the telescope pointed, and the
// one median-pointing rule that gives a block or a project its position. Candidates are only
// offered; `assign_session` files a block under the target a person chose. Everything runs in
// the caller's catalogue session; nothing here commits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/reference/catalog.hpp"

namespace corvane::target_identification {

// Search radius when the focal length is unknown, and the sensor diagonal assumed to turn a
// focal length into a field.
inline constexpr double FALLBACK_RADIUS_DEG = 1.5;
inline constexpr double ASSUMED_SENSOR_DIAGONAL_MM = 28.0;

// A sky position in degrees; both parts absent when nothing carries a position.
struct Pointing {
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;
  bool operator==(const Pointing&) const = default;
};

// One capture block offered for naming.
struct SessionCandidate {
  int64_t session_id = 0;
  std::optional<std::string> night;
  std::optional<std::string> instrument;
  int64_t lights = 0;
  std::optional<double> ra_deg;
  std::optional<double> dec_deg;
  std::vector<catalog::Match> matches;  // best first

  // The first match, or absent.
  std::optional<catalog::Match> best() const;
  // "no position in the header", "nothing within range", or the best match's label, two
  // blanks and its separation in whole arcminutes: "M 42 (Orion Nebula)  (3′)".
  std::string summary() const;
  bool operator==(const SessionCandidate&) const = default;
};

// Half the diagonal field of the assumed sensor at this focal length, within 0.25 to 10
// degrees; FALLBACK_RADIUS_DEG for an absent or zero focal length.
double search_radius_deg(std::optional<double> focal_length_mm);

// The median of right ascensions taken around the circle (unwrapped about their mean direction,
// so a target straddling 0 h stays at 0 h) and the plain median of declinations.
Pointing median_pointing(const std::vector<std::pair<double, double>>& positions);

// The median pointing of a capture block's raw lights that carry both coordinates.
Pointing field_centre(db::Session& db, int64_t session_id);
// The median pointing of the raw lights of any of these projects (a mosaic passes its panels).
Pointing project_centre(db::Session& db, const std::vector<int64_t>& project_ids);
Pointing project_centre(db::Session& db, int64_t project_id);

// Every capture block without a project that holds raw lights, newest night first (blocks
// without a night last), with catalogue candidates around its pointing. A catalogue that cannot
// be loaded raises its error.
std::vector<SessionCandidate> unattributed_sessions(db::Session& db);
// The entry `unattributed_sessions` would hold for this one block, worked out for it alone;
// absent when the block is gone, has a project or holds no raw light.
std::optional<SessionCandidate> unattributed_session(db::Session& db, int64_t session_id);

// Files the capture block and its frames (all but darks and bias) under the project named by
// the tidy form of `target_name`, creating that project when there is none, and records each
// of the block's OBJECT texts that has no alias yet as an alias of it. Raises ValueError
// "unknown session {id}" for a missing block and "a target needs a name" for a blank name.
db::Project assign_session(db::Session& db, int64_t session_id, std::string_view target_name);

}  // namespace corvane::target_identification
