#pragma once
// The in-band sky brightness every measured raw light actually saw, calibrated against the
// Moon. Within a photometric group each Bayer channel's background, less the pedestal from the
// archive's own calibration frames, is fitted against the night model's three terms at each
// frame's moment (the airmass boost of the site's glow, twilight and moonlight); the moon
// coefficient over the channel's Rayleigh weight is the channel's ADU per nanolambert. The
// pedestal is never a fitted term: it would trade freely against the slowly varying sky terms.
//
// No pixel is read here, only the stored `quality` records. `measure_sky` holds the catalogue's
// activity for the whole call and writes through the caller's session, which commits; the
// other operations only read. Bad stored input skips or withdraws a frame, never raises.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/calibration/pedestal.hpp"
#include "domain/reference/photometric_key.hpp"
#include "domain/sky/night.hpp"

namespace corvane::sky_measurement {

using photometric_key::PhotometricKey;

struct LineChannel {
  std::string_view line;
  std::string_view channel;
};
// The Bayer channel that measures each line.
inline constexpr LineChannel LINE_CHANNEL[] = {{"Ha", "r"}, {"SII", "r"}, {"OIII", "g"}, {"Hb", "b"}};
struct ChannelWavelength {
  std::string_view channel;
  double nm;
};
// Effective wavelength of a channel under a broadband filter.
inline constexpr ChannelWavelength BROADBAND_CHANNEL_NM[] = {{"r", 620.0}, {"g", 535.0}, {"b", 465.0}};
inline constexpr std::string_view CHANNELS[] = {"r", "g", "b"};
inline constexpr double MAX_RELATIVE_ERROR = 0.2;
inline constexpr int64_t MIN_FRAMES = 12;
inline constexpr double MIN_MOON_SHARE = 0.05;
inline constexpr double CLIP_SIGMA = 3.0;
inline constexpr int CLIP_PASSES = 4;
inline constexpr double MAG_PER_RELATIVE = 1.0857362047581294;  // 2.5 / ln 10

// Skip reasons that are not a group's.
inline constexpr std::string_view SKIP_NO_GROUP = "no group";
inline constexpr std::string_view SKIP_OUTSIDE_NIGHT = "outside the computed night";
inline constexpr std::string_view SKIP_NOT_DESCRIBED = "filter not described";
inline constexpr std::string_view SKIP_NO_CHANNEL = "no calibrated channel for this filter's lines";

// Why a group is not usable, as a code the interface words; the English `reason` goes with it.
inline constexpr std::string_view REASON_FEW_FRAMES = "few_frames";      // `frames_in_night` of `frames`
inline constexpr std::string_view REASON_NO_PEDESTAL = "no_pedestal";
inline constexpr std::string_view REASON_NOT_DESCRIBED = "not_described";
inline constexpr std::string_view REASON_LITTLE_MOON = "little_moon";    // `moon_share`, `moon_span_nl`
inline constexpr std::string_view REASON_NO_CHANNEL_FIT = "no_channel_fit";  // `moon_share`

// The channel of a line, or empty.
std::string_view line_channel(std::string_view line);

// One Bayer channel of one group.
struct ChannelFit {
  std::string channel;
  double wavelength_nm = 0.0;
  double weight = 0.0;  // Rayleigh weight
  double adu_per_nanolambert = 0.0;
  double adu_per_nanolambert_error = 0.0;
  double constant_adu = 0.0;
  double constant_adu_error = 0.0;
  double twilight_ratio = 0.0;  // twilight coefficient over moon coefficient
  int64_t frames = 0;           // kept by clipping
  double rms_adu = 0.0;
  double moon_min_nl = 0.0;
  double moon_max_nl = 0.0;
  double scattered_max_nl = 0.0;

  // Infinite for a zero conversion.
  double relative_error() const;
  double magnitude_error() const { return MAG_PER_RELATIVE * relative_error(); }
  // The site's glow plus every constant background of the field, nL at the zenith: an upper
  // bound of how dark the site is, never a site brightness.
  double implied_zenith_nl() const;
  bool operator==(const ChannelFit&) const = default;
};

struct GroupCalibration {
  PhotometricKey key;
  std::optional<pedestal::Pedestal> pedestal;
  std::vector<ChannelFit> channels;  // in the order they were fitted: r, g, b
  int64_t frames = 0;                // lights of the group
  std::string reason;                // why it is not usable
  std::string reason_code;           // one of the REASON_ codes, empty while usable
  int64_t frames_in_night = 0;       // lights with frame terms
  double moon_span_nl = 0.0;         // largest minus smallest moonlight over those
  std::vector<int64_t> session_ids;  // sorted, distinct, non-zero
  bool broadband = false;
  double moon_share = 0.0;

  bool usable() const { return !channels.empty(); }
  const ChannelFit* channel(std::string_view name) const;
  // Largest minus smallest implied zenith magnitude over fits above 0 nL; none below two.
  std::optional<double> channel_agreement() const;
  bool operator==(const GroupCalibration&) const = default;
};

// One light's place in its night in the model's quantities.
struct FrameTerms {
  int64_t frame_id = 0;
  double airmass_boost = 0.0;  // light pollution over the site's zenith brightness
  double twilight_nl = 0.0;
  double moon_nl = 0.0;
  double predicted_nl = 0.0;  // light pollution plus scattered light
  int64_t session_id = 0;

  double scattered_nl() const { return twilight_nl + moon_nl; }
  bool operator==(const FrameTerms&) const = default;
};

using Terms = std::unordered_map<int64_t, FrameTerms>;

// The measured sky of one line of one frame.
struct LineSky {
  std::string line;
  std::string channel;
  double in_band_mag = 0.0;
  double error_mag = 0.0;
  double predicted_mag = 0.0;

  // One entry of the stored `lines`, its difference taken before rounding.
  photometric_key::MeasuredLine as_record() const;
  bool operator==(const LineSky&) const = default;
};

// What a measuring run did (not the night model's sky).
struct SkyResult {
  int64_t groups = 0;
  int64_t groups_calibrated = 0;
  int64_t frames = 0;
  int64_t frames_measured = 0;
  int64_t cleared = 0;
  std::map<std::string, int64_t> skipped;

  void skip(const std::string& reason) { ++skipped[reason]; }
  bool operator==(const SkyResult&) const = default;
};

// The nights of one run: the Sun and Moon of a (site, night) are computed once and shared.
class NightCache {
 public:
  const night::NightResult& night(double latitude, double longitude, const std::string& date,
                                  const std::string& zone);

 private:
  std::map<std::tuple<double, double, std::string, std::string>, night::NightResult> nights_;
};

// The terms of the project lights of one observing session with a parsable capture time inside
// its night window; empty without a site, a night or a pointing.
Terms session_terms(db::Session& db, const db::ObservingSession& session, const std::vector<db::ObservingSite>& sites,
                    NightCache* cache = nullptr);
// The terms of every observing session.
Terms archive_terms(db::Session& db, const std::vector<db::ObservingSite>& sites);

// One calibration per photometric group of the measured raw lights, largest group first.
// Without terms, `archive_terms` over all sites.
std::vector<GroupCalibration> calibrate(db::Session& db, const std::optional<Terms>& terms = std::nullopt);

// Writes or withdraws every measured raw light's `sky_measured`; CatalogueBusy at once when
// another writer owns the catalogue.
SkyResult measure_sky(db::Session& db);
// The same, also handing out the calibration it made (largest group first), so reports over it
// need not fit the groups again.
SkyResult measure_sky(db::Session& db, std::vector<GroupCalibration>& groups);

// Reached once in `measure_sky`, after half the frames were visited.
inline constexpr std::string_view FAULT_AFTER_HALF = "sky_measurement.after_half";

namespace detail {
// A measured raw light as the fit, the writer and the reports need it.
struct Light {
  int64_t id = 0;
  std::optional<int64_t> session_id;
  PhotometricKey key;
  std::optional<Json> quality;  // absent when the stored text is not JSON
  bool has_measurement = false;  // `sky_measured` holds a value
};
// The lights of one photometric group and their summed exposure (absent exposures count as 0).
struct GroupTotal {
  PhotometricKey key;
  int64_t frames = 0;
  double seconds = 0.0;
};
// `calibrate` over calibration rows and confirmed exclusions the caller has read; `totals`, when
// given, receives every group of the lights it read, in the order first met.
std::vector<GroupCalibration> calibrate(db::Session& db, const std::optional<Terms>& terms,
                                        const std::vector<pedestal::CalibrationRow>& rows,
                                        const exclusions::Exclusions& confirmed,
                                        std::vector<GroupTotal>* totals = nullptr);
// Every raw light whose `quality` is not null, in catalogue order; the record itself is read
// only `with_quality`.
std::vector<Light> measured_lights(db::Session& db, bool with_quality = true);
// The groups of `lights` in the order first met.
std::vector<GroupTotal> group_totals(const std::vector<Light>& lights);

struct Band {
  double wavelength_nm = 0.0;
  double weight = 0.0;
};
// The wavelength and weight a channel measures under a filter's bands, or none.
std::optional<Band> channel_band(const std::vector<night::EvalFilter>& bands, std::string_view channel);

struct Fit {
  double coefficients[3] = {0.0, 0.0, 0.0};  // constant (airmass boost), twilight, moon
  double errors[3] = {0.0, 0.0, 0.0};
  std::vector<bool> kept;
  double rms = 0.0;
  int64_t kept_count() const;
};
// Clipped least squares of values against rows of (boost, twilight, moon).
Fit fit_channel(const std::vector<std::array<double, 3>>& design, const std::vector<double>& values);
}  // namespace detail

}  // namespace corvane::sky_measurement
