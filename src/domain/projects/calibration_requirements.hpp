#pragma once
// The calibration a group of raw lights needs, as the project read model counts it. A group is
// one project, night, camera, telescope, filter, gain, offset, set temperature, exposure,
// binning and read mode; its matches say per calibration kind whether the archive holds it.
// Until calibration matching exists no group is formed: `requirements` answers with none, and
// every caller already treats that as "nothing known", never as "complete".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"

namespace corvane::calibration_requirements {

// The kinds a group can lack, in the order `missing` lists them.
inline constexpr std::array<std::string_view, 4> KINDS{"dark", "bias", "flat", "dark_flat"};
inline constexpr std::string_view STATUS_MISSING = "missing";

struct Requirement {
  std::optional<std::string> project;  // the project's name
  std::optional<std::string> night;
  std::optional<std::string> instrument;
  std::optional<std::string> telescope;
  std::optional<std::string> filter;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<double> exposure_seconds;
  std::optional<int64_t> binning;
  std::optional<std::string> read_mode;
  int64_t lights = 0;
  // Calibration kind → match status; empty when no match was worked out (no usable lights).
  std::map<std::string, std::string> matches;

  bool evaluated() const { return !matches.empty(); }
  // The kinds whose match status is "missing", in `KINDS` order.
  std::vector<std::string> missing() const;
  bool complete() const { return evaluated() && missing().empty(); }
  bool operator==(const Requirement&) const = default;
};

// The groups of the archive, or of the project with that name, ordered by night, then project
// name. A light is usable for calibration when it is included and not quarantined; with
// `kept_only` false every raw light forms groups. No group is formed yet (see above).
std::vector<Requirement> requirements(db::Session& db, const std::optional<std::string>& project = std::nullopt,
                                      bool kept_only = true);

}  // namespace corvane::calibration_requirements
