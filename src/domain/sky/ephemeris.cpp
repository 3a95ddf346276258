#include "domain/sky/ephemeris.hpp"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace corvane::ephemeris {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double DEG = PI / 180.0;
// Nodes of a timeline lie at most this far apart; cubic interpolation of the Moon's geocentric
// vector over three hours stays within a few milliarcseconds.
constexpr int64_t NODE_SPACING_MS = 3 * 3'600'000;
// 1000 light-years as ERFA's parallax in arc seconds and as a distance in au.
constexpr double LIGHT_YEAR_AU = 63'241.077084266;
constexpr double STAR_DISTANCE_AU = 1000.0 * LIGHT_YEAR_AU;
const double STAR_PARALLAX_ARCSEC = 1.0 / (STAR_DISTANCE_AU * ERFA_DAS2R);

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since J2000 (the second part of a two-part Julian date whose first part is ERFA_DJ00).
double ut_days(int64_t epoch_ms) { return static_cast<double>(epoch_ms - J2000_MS) / DAY_MS; }

double tai_minus_utc(int64_t epoch_ms) {
  const int64_t days = floor_div(epoch_ms, DAY_MS);
  int year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  const double fraction = static_cast<double>(epoch_ms - days * DAY_MS) / DAY_MS;
  double dat = 0.0;
  // A positive status only marks a year outside the leap-second table: still a usable value.
  const int status = eraDat(year, static_cast<int>(month), static_cast<int>(day), fraction, &dat);
  if (status < 0)
    throw ValueError(cat("the instant ", epoch_ms, " ms lies outside the range of the time scales"));
  return dat;
}

void rotate_z(double angle, const double in[3], double out[3]) {
  const double c = std::cos(angle), s = std::sin(angle);
  out[0] = c * in[0] - s * in[1];
  out[1] = s * in[0] + c * in[1];
  out[2] = in[2];
}

}  // namespace

// Everything about one instant that does not depend on the observer's place.
struct Timeline::Node {
  int64_t ms = 0;
  eraASTROM astrom{};
  double eo = 0.0;        // equation of the origins: CIRS right ascension minus equinox-based
  double sun[3] = {};     // apparent geocentric CIRS vector, au
  double moon[3] = {};
};

struct Timeline::Geo {
  double v[3] = {};  // apparent geocentric CIRS vector, au
  double eo = 0.0;
};

namespace {

Timeline::Node make_node(int64_t epoch_ms) {
  Timeline::Node n;
  n.ms = epoch_ms;
  const double tt = ut_days(epoch_ms) + (tai_minus_utc(epoch_ms) + 32.184) / ERFA_DAYSEC;
  eraApci13(ERFA_DJ00, tt, &n.astrom, &n.eo);

  // Sun: the direction away from the Earth's heliocentric position, with annual aberration. The
  // Sun's own barycentric motion during the light time is below 0.01".
  double natural[3] = {-n.astrom.eh[0], -n.astrom.eh[1], -n.astrom.eh[2]};
  double aberrated[3], cirs[3];
  eraAb(natural, n.astrom.v, n.astrom.em, n.astrom.bm1, aberrated);
  eraRxp(n.astrom.bpn, aberrated, cirs);
  eraSxp(n.astrom.em, cirs, n.sun);

  // Moon: geocentric position at the time the light left it. Annual aberration and the Earth's
  // own motion during the light time cancel for a body that travels with the Earth.
  double pv[2][3];
  eraMoon98(ERFA_DJ00, tt, pv);
  const double light_days = eraPm(pv[0]) / ERFA_DC;
  double retarded[3];
  for (int i = 0; i < 3; ++i) retarded[i] = pv[0][i] - pv[1][i] * light_days;
  eraRxp(n.astrom.bpn, retarded, n.moon);
  return n;
}

void star_vector(const Body& body, const Timeline::Node& node, double out[3]) {
  double ri = 0.0, di = 0.0;
  eraAtciq(body.ra_rad, body.dec_rad, 0.0, 0.0, STAR_PARALLAX_ARCSEC, 0.0,
           const_cast<eraASTROM*>(&node.astrom), &ri, &di);
  double unit[3];
  eraS2c(ri, di, unit);
  eraSxp(STAR_DISTANCE_AU, unit, out);
}

void body_vector(const Body& body, const Timeline::Node& node, double out[3]) {
  switch (body.kind) {
    case Body::Kind::Sun:
      std::copy(node.sun, node.sun + 3, out);
      return;
    case Body::Kind::Moon:
      std::copy(node.moon, node.moon + 3, out);
      return;
    case Body::Kind::Star:
      star_vector(body, node, out);
      return;
  }
}

}  // namespace

Body Body::star(double ra_hours, double dec_deg) {
  if (!std::isfinite(ra_hours) || ra_hours < 0.0 || ra_hours >= 24.0)
    throw ValueError(cat("right ascension ", float_text(ra_hours), " h lies outside [0, 24) hours"));
  if (!std::isfinite(dec_deg) || dec_deg < -90.0 || dec_deg > 90.0)
    throw ValueError(cat("declination ", float_text(dec_deg), "° lies outside [-90, 90] degrees"));
  return Body{Kind::Star, ra_hours * 15.0 * DEG, dec_deg * DEG};
}

double refracted_altitude(double h) {
  if (!(h >= -90.0 && h <= 90.0)) return h;
  const double clamped = std::max(h, -1.0);
  double arcmin = 1.02 / std::tan((clamped + 10.3 / (clamped + 5.11)) * DEG);
  if (h < -1.0) arcmin *= (h + 90.0) / 89.0;
  return h + arcmin / 60.0;
}

double tt_minus_utc_seconds(int64_t epoch_ms) { return tai_minus_utc(epoch_ms) + 32.184; }

Timeline::Timeline(const Observer& observer, int64_t first_ms, int64_t last_ms)
    : observer_(observer) {
  if (!std::isfinite(observer.latitude_deg) || !std::isfinite(observer.longitude_deg) ||
      std::abs(observer.latitude_deg) > 90.0)
    throw ValueError(cat("no place on the Earth at latitude ", float_text(observer.latitude_deg),
                         "°, longitude ", float_text(observer.longitude_deg), "°"));
  if (last_ms < first_ms) std::swap(first_ms, last_ms);
  double xyz_m[3];
  eraGd2gc(ERFA_WGS84, observer.longitude_deg * DEG, observer.latitude_deg * DEG, 0.0, xyz_m);
  for (int i = 0; i < 3; ++i) site_au_[i] = xyz_m[i] / ERFA_DAU;

  const int64_t span = last_ms - first_ms;
  const int64_t intervals = std::max<int64_t>(1, (span + NODE_SPACING_MS - 1) / NODE_SPACING_MS);
  const int64_t count = span == 0 ? 1 : intervals + 1;
  nodes_.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t ms = i == count - 1 ? last_ms : first_ms + span * i / intervals;
    nodes_.push_back(make_node(ms));
  }
}

Timeline::~Timeline() = default;
Timeline::Timeline(const Timeline&) = default;
Timeline::Timeline(Timeline&&) noexcept = default;
Timeline& Timeline::operator=(const Timeline&) = default;
Timeline& Timeline::operator=(Timeline&&) noexcept = default;

Timeline::Geo Timeline::geocentric(const Body& body, int64_t epoch_ms) const {
  Geo geo;
  if (epoch_ms < nodes_.front().ms || epoch_ms > nodes_.back().ms) {
    const Node node = make_node(epoch_ms);
    body_vector(body, node, geo.v);
    geo.eo = node.eo;
    return geo;
  }
  const Weights w = weights(epoch_ms);
  for (size_t j = 0; j < w.used; ++j) {
    const Node& node = nodes_[w.first + j];
    double v[3];
    body_vector(body, node, v);
    for (int i = 0; i < 3; ++i) geo.v[i] += w.w[j] * v[i];
    geo.eo += w.w[j] * node.eo;
  }
  return geo;
}

// Lagrange weights of the (up to) four nodes around an instant inside the timeline.
Timeline::Weights Timeline::weights(int64_t epoch_ms) const {
  Weights w;
  const size_t n = nodes_.size();
  w.used = std::min<size_t>(4, n);
  size_t k = static_cast<size_t>(
      std::upper_bound(nodes_.begin(), nodes_.end(), epoch_ms,
                       [](int64_t t, const Node& node) { return t < node.ms; }) -
      nodes_.begin());
  k = k == 0 ? 0 : k - 1;  // nodes_[k].ms <= epoch_ms
  w.first = std::min(k >= 1 ? k - 1 : 0, n - w.used);
  const double t = static_cast<double>(epoch_ms);
  for (size_t j = 0; j < w.used; ++j) {
    double product = 1.0;
    for (size_t m = 0; m < w.used; ++m)
      if (m != j)
        product *= (t - static_cast<double>(nodes_[w.first + m].ms)) /
                   static_cast<double>(nodes_[w.first + j].ms - nodes_[w.first + m].ms);
    w.w[j] = product;
  }
  return w;
}

Place Timeline::topocentric(const Geo& geo, int64_t epoch_ms) const {
  // UT1 is taken as UTC.
  const double era = eraEra00(ERFA_DJ00, ut_days(epoch_ms));
  double site[3];
  rotate_z(era, site_au_, site);
  double topo[3];
  for (int i = 0; i < 3; ++i) topo[i] = geo.v[i] - site[i];
  double ra_cirs = 0.0, dec = 0.0;
  eraC2s(topo, &ra_cirs, &dec);
  const double ha = eraAnpm(era + observer_.longitude_deg * DEG - ra_cirs);
  double az = 0.0, el = 0.0;
  eraHd2ae(ha, dec, observer_.latitude_deg * DEG, &az, &el);
  Place p;
  p.ra_of_date_rad = eraAnp(ra_cirs - geo.eo);
  p.dec_of_date_rad = dec;
  p.hour_angle_rad = ha;
  p.altitude_deg = refracted_altitude(el / DEG);
  p.distance_au = eraPm(topo);
  return p;
}

Place Timeline::place(const Body& body, int64_t epoch_ms) const {
  return topocentric(geocentric(body, epoch_ms), epoch_ms);
}

std::vector<Place> Timeline::places(const Body& body, std::span<const int64_t> times) const {
  std::vector<Place> out;
  out.reserve(times.size());
  if (body.kind != Body::Kind::Star) {
    for (int64_t t : times) out.push_back(place(body, t));
    return out;
  }
  // A fixed point's CIRS place once per node rather than once per use of a node.
  std::vector<std::array<double, 3>> at_nodes(nodes_.size());
  for (size_t j = 0; j < nodes_.size(); ++j) star_vector(body, nodes_[j], at_nodes[j].data());
  for (int64_t t : times) {
    if (t < nodes_.front().ms || t > nodes_.back().ms) {
      out.push_back(place(body, t));
      continue;
    }
    const Weights w = weights(t);
    Geo geo;
    for (size_t j = 0; j < w.used; ++j) {
      for (int i = 0; i < 3; ++i) geo.v[i] += w.w[j] * at_nodes[w.first + j][i];
      geo.eo += w.w[j] * nodes_[w.first + j].eo;
    }
    out.push_back(topocentric(geo, t));
  }
  return out;
}

HourAngleHit Timeline::find_hour_angle(const Body& body, double hour_angle_hours,
                                       int64_t start_ms) const {
  if (!std::isfinite(hour_angle_hours) || hour_angle_hours < 0.0 || hour_angle_hours >= 24.0)
    throw ValueError(cat("hour angle ", float_text(hour_angle_hours), " h lies outside [0, 24)"));
  const double wanted = hour_angle_hours * 15.0 * DEG;
  // Mean rate of the hour angle in radians per millisecond: solar, lunar or sidereal day.
  const double day_ms = body.kind == Body::Kind::Sun    ? 86'400'000.0
                        : body.kind == Body::Kind::Moon ? 89'428'330.0
                                                        : 86'164'090.5;
  const double rate = TWO_PI / day_ms;

  const Place at_start = place(body, start_ms);
  double lead = eraAnp(wanted - at_start.hour_angle_rad);
  for (int cycle = 0; cycle < 3; ++cycle, lead += TWO_PI) {
    double t = static_cast<double>(start_ms) + lead / rate;
    Place p;
    bool settled = false;
    for (int step = 0; step < 12 && !settled; ++step) {
      p = place(body, std::llround(t));
      const double dt = eraAnpm(wanted - p.hour_angle_rad) / rate;
      t += dt;
      settled = std::abs(dt) < 1.0;
    }
    if (!settled) break;
    const int64_t hit = std::llround(t);
    if (hit >= start_ms) return HourAngleHit{hit, p.altitude_deg};
    // Settled on the passage just before the start: the next one is a day later.
  }
  throw RuntimeError(cat("the hour-angle search for ", float_text(hour_angle_hours),
                         " h did not settle"));
}

Illumination Timeline::moon_illumination(int64_t epoch_ms) const {
  const Geo sun = geocentric(Body::sun(), epoch_ms);
  const Geo moon = geocentric(Body::moon(), epoch_ms);
  double to_sun[3], to_earth[3];
  for (int i = 0; i < 3; ++i) {
    to_sun[i] = sun.v[i] - moon.v[i];
    to_earth[i] = -moon.v[i];
  }
  const double alpha = eraSepp(to_sun, to_earth);
  return Illumination{alpha / DEG, (1.0 + std::cos(alpha)) / 2.0};
}

Place place(const Body& body, const Observer& observer, int64_t epoch_ms) {
  return Timeline(observer, epoch_ms, epoch_ms).place(body, epoch_ms);
}

HourAngleHit find_hour_angle(const Body& body, const Observer& observer, double hour_angle_hours,
                             int64_t start_ms) {
  return Timeline(observer, start_ms, start_ms).find_hour_angle(body, hour_angle_hours, start_ms);
}

Illumination moon_illumination(int64_t epoch_ms) {
  return Timeline(Observer{}, epoch_ms, epoch_ms).moon_illumination(epoch_ms);
}

}  // namespace corvane::ephemeris
