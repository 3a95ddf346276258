#pragma once
// The level that sits under every light before any sky (bias plus dark current), resolved for
// one photometric group from the archive's own darks, bias and dark flats through their stored
// pixel measurements. Three routes in falling order of what is measured (darks at the light's
// own exposure, a line through other exposures, a single other exposure), each with an
// uncertainty that grows with what is assumed. Series a person has confirmed are not
// calibration are left out and named in the detail.
//
// `detail::measured_calibration` only reads, in the caller's session; the rest works on values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/reference/photometric_key.hpp"
#include "util/json.hpp"

namespace corvane::pedestal {

// Beyond this multiple of the longest calibration exposure the extrapolated dark current is
// carried wholly as uncertainty.
inline constexpr double MAX_EXPOSURE_EXTRAPOLATION = 3.0;

inline constexpr std::string_view PEDESTAL_MEASURED = "measured";
inline constexpr std::string_view PEDESTAL_INTERPOLATED = "interpolated";
inline constexpr std::string_view PEDESTAL_EXTRAPOLATED = "extrapolated";
inline constexpr std::string_view PEDESTAL_SINGLE = "single exposure";
inline constexpr std::string_view PEDESTAL_NONE = "none";

inline constexpr std::string_view SOURCE_DARKS = "darks";
inline constexpr std::string_view SOURCE_SINGLE = "single calibration exposure";
inline constexpr std::string_view SOURCE_LINE = "calibration exposures";

// The whole-frame channel.
inline constexpr std::string_view WHOLE_FRAME = "";

// One measured calibration frame as read from the catalogue.
struct CalibrationRow {
  std::optional<std::string> instrument;
  std::optional<double> gain;
  std::optional<double> offset;
  std::optional<double> set_temp_c;
  std::optional<int64_t> binning;  // horizontal
  std::optional<std::string> read_mode;
  std::string frame_type;
  std::optional<double> exposure_seconds;
  std::optional<Json> quality;  // absent when the stored text is not JSON
  bool operator==(const CalibrationRow&) const = default;
};

struct Pedestal {
  // "" (whole frame), "r", "g", "b": ADU.
  std::map<std::string, double, std::less<>> levels;
  double uncertainty = 0.0;  // ADU
  std::string source;
  std::string detail;
  std::string state = std::string(PEDESTAL_MEASURED);

  // The channel's level, else the whole-frame level, else none.
  std::optional<double> level(std::string_view channel) const;
  bool operator==(const Pedestal&) const = default;
};

// The pedestal of a key from the calibration rows, or none. Confirmed exclusions (as
// `exclusions::exclusions` returns them) are left out and named.
std::optional<Pedestal> resolve_pedestal(const photometric_key::PhotometricKey& key,
                                         const std::vector<CalibrationRow>& rows,
                                         const exclusions::Exclusions* confirmed = nullptr);

namespace detail {
// Every dark, bias and dark-flat frame with a stored `quality`, in catalogue order.
std::vector<CalibrationRow> measured_calibration(db::Session& db);
// Same sensor state: camera, horizontal binning and read mode equal, gain and offset equal, set
// temperatures within 1 °C.
bool sensor_matches(const CalibrationRow& row, const photometric_key::PhotometricKey& key);
// The member of a stored record when it is a finite number.
std::optional<double> finite_member(const Json& record, std::string_view key);
// Per channel the median of the finite values present; channels without one are left out.
std::map<std::string, double, std::less<>> levels(const std::vector<const Json*>& records);
}  // namespace detail

}  // namespace corvane::pedestal
