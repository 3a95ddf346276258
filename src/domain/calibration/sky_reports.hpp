#pragma once
// Two read-only reports over the sky measurement. Pedestal gaps: the photometric groups whose
// pedestal is worked out (a line through other exposures, one other exposure) or missing rather
// than measured from darks at their own exposure, with the exposure each gap affects; a missing
// dark series costs twice, once for the stack and once for the measured sky. Site estimates: per
// calibrated group and channel the zenith brightness the fit's constant term implies, an upper
// bound of how dark the site is and labelled so it is never taken for a measurement.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/calibration/sky_measurement.hpp"

namespace corvane::sky_reports {

using photometric_key::PhotometricKey;

inline constexpr std::string_view NO_PEDESTAL_DETAIL = "no darks, bias or dark flats for this camera at this gain";

struct PedestalGap {
  PhotometricKey key;
  std::string state;  // "interpolated", "extrapolated", "single exposure" or "none"
  std::string detail;
  int64_t frames = 0;
  double seconds = 0.0;  // absent exposures count as 0
  bool calibratable = false;

  std::optional<double> exposure_seconds() const { return key.exposure_seconds; }
  // The state, with the note that darks alone would not help when the group cannot calibrate.
  std::string summary() const;
  bool operator==(const PedestalGap&) const = default;
};

struct SiteEstimate {
  std::string site_name;
  std::string group;
  std::vector<std::string> session_dates;
  std::string channel;
  double upper_bound_mag = 0.0;  // mag/arcsec²
  std::optional<double> channel_agreement_mag;
  bool broadband = false;
  int64_t frames = 0;

  std::string caveat() const;
  bool operator==(const SiteEstimate&) const = default;
};

// The groups whose pedestal is not measured, largest exposure first.
std::vector<PedestalGap> pedestal_gaps(db::Session& db);
// The same over a calibration already made in this session.
std::vector<PedestalGap> pedestal_gaps(db::Session& db, const std::vector<sky_measurement::GroupCalibration>& groups);

// Per usable group and channel fit, ordered by site name, group label and channel. Without
// groups, `calibrate` runs.
std::vector<SiteEstimate> site_estimates(
    db::Session& db, const std::optional<std::vector<sky_measurement::GroupCalibration>>& groups = std::nullopt);

}  // namespace corvane::sky_reports
