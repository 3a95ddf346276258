#pragma once
// The calibration shopping list: one entry per set that would have to be shot, with the usable
// exposure waiting for it before it can be stacked and the exposure whose sky measurement would
// rest on a measured rather than a derived pedestal once a dark set exists, largest first. Beside
// it the exposure that cannot be stacked, counted once per group.
//
// `gaps` only reads; it never runs the sky measurement: the caller passes the pedestal gaps in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/calibration/matching.hpp"
#include "domain/calibration/sky_reports.hpp"

namespace corvane::gaps {

inline constexpr std::string_view PEDESTAL_ONLY_DETAIL =
    "nothing here is waiting to be stacked; these darks would only move the sky measurement off an extrapolation";

// One set to shoot.
struct Gap {
  std::string kind;  // "dark", "bias", "flat" or "dark_flat"
  std::optional<std::string> instrument;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<double> exposure_seconds;  // darks only
  std::optional<int64_t> binning;          // horizontal
  std::optional<std::string> filter;       // flats and dark flats only
  std::vector<std::string> nights;         // ascending
  int64_t lights = 0;
  double seconds = 0.0;
  std::string detail;
  int64_t sky_lights = 0;
  double sky_seconds = 0.0;
  std::string sky_state;
  std::string sky_detail;
  std::optional<int64_t> binning_y;

  // "dark · ZWO ASI2600MM Pro · 300 s · gain 100 · -10 °C", the filter for flats and dark flats.
  std::string label() const;
  // "10.00 h stackable · 5.00 h from extrapolated to measured sky", or "nothing measurable".
  std::string worth() const;
  bool operator==(const Gap&) const = default;
};

// The usable exposure of the evaluated groups that are not complete.
double blocked_seconds(const std::vector<matching::Requirement>& groups);

// The sets to shoot, with the calibratable pedestal gaps folded into the dark sets.
std::vector<Gap> gaps(db::Session& db, const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps =
                                           std::nullopt);
// The same over groups the caller has read with `matching::requirements` (its default).
std::vector<Gap> gaps(const std::vector<matching::Requirement>& groups,
                      const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps = std::nullopt);

namespace detail {
// Camera, gain, offset, set temperature, horizontal binning and exposure.
using SkyKey = std::tuple<std::optional<std::string>, std::optional<double>, std::optional<double>,
                          std::optional<double>, std::optional<int64_t>, std::optional<double>>;
SkyKey sky_key(const Gap& gap);
SkyKey sky_key(const photometric_key::PhotometricKey& key);
void fold_in_pedestals(std::vector<Gap>& list, const std::vector<sky_reports::PedestalGap>& pedestal_gaps);
}  // namespace detail

}  // namespace corvane::gaps
