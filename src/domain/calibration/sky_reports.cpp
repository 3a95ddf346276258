/*
 * Builds two lists of report rows from the calibrated photometric groups. The gap list starts from
 * the totals of the light frames and looks up each group's calibration by key, so a group without
 * a calibration still gets a row. The estimate list starts from the calibrations and looks up
 * their sessions by id for site names and dates. Both pedestal_gaps overloads gather their rows
 * first and hand them to gaps_of, which filters and sorts.
 */
#include "domain/calibration/sky_reports.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "db/crud.hpp"
#include "domain/calibration/exclusions.hpp"
#include "domain/calibration/pedestal.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"

namespace corvane::sky_reports {

// With calibratable false and state "none", the result starts "none, but this group has no moon".
// With it true, the bare state comes back.
std::string PedestalGap::summary() const {
  if (calibratable) return state;
  return state + ", but this group has no moon to calibrate against either, so darks alone would not make it "
                 "measurable";
}

std::string SiteEstimate::caveat() const {
  if (broadband) return "includes airglow, zodiacal light and everything else in the field";
  return "narrowband: the band is dominated by airglow lines, so this is not a V band brightness at all";
}

namespace {

using sky_measurement::detail::GroupTotal;

std::vector<PedestalGap> gaps_of(const std::vector<sky_measurement::GroupCalibration>& groups,
                                 const std::vector<GroupTotal>& totals,
                                 const std::vector<pedestal::CalibrationRow>& rows,
                                 const exclusions::Exclusions& confirmed) {
  std::unordered_map<PhotometricKey, const sky_measurement::GroupCalibration*, photometric_key::PhotometricKeyHash>
      calibrated;
  // The map holds pointers into groups, so that vector must stay unchanged while the map is in
  // use. If a key occurs twice, emplace keeps the first.
  for (const auto& g : groups) calibrated.emplace(g.key, &g);

  std::vector<PedestalGap> out;
  for (const GroupTotal& g : totals) {
    const auto it = calibrated.find(g.key);
    const sky_measurement::GroupCalibration* c = it == calibrated.end() ? nullptr : it->second;
    // The calibration resolved the pedestal already wherever it got that far.
    const std::optional<pedestal::Pedestal> p =
        c && c->pedestal ? c->pedestal : pedestal::resolve_pedestal(g.key, rows, &confirmed);
    // Only a measured pedestal ends the row here. A group for which nothing could be resolved goes
    // on and is listed as PEDESTAL_NONE with the fixed detail text.
    if (p && p->state == pedestal::PEDESTAL_MEASURED) continue;
    out.push_back({.key = g.key,
                   .state = p ? p->state : std::string(pedestal::PEDESTAL_NONE),
                   .detail = p ? p->detail : std::string(NO_PEDESTAL_DETAIL),
                   .frames = g.frames,
                   .seconds = g.seconds,
                   .calibratable = c && c->usable()});
  }
  // Groups with equal seconds keep the order they had in totals.
  std::stable_sort(out.begin(), out.end(),
                   [](const PedestalGap& a, const PedestalGap& b) { return a.seconds > b.seconds; });
  return out;
}

}  // namespace

std::vector<PedestalGap> pedestal_gaps(db::Session& db) {
  // The calibration and the gaps rest on the same rows, read once.
  const std::vector<pedestal::CalibrationRow> rows = pedestal::detail::measured_calibration(db);
  const exclusions::Exclusions confirmed = exclusions::exclusions(db);
  // The groups come from the lights the calibration reads, so they are read once too.
  std::vector<GroupTotal> totals;
  // calibrate fills totals as an output argument, so it has to run before gaps_of reads them.
  const auto groups = sky_measurement::detail::calibrate(db, std::nullopt, rows, confirmed, &totals);
  return gaps_of(groups, totals, rows, confirmed);
}

// Lights, pedestal rows and exclusions are read again here, but a pedestal already held by a
// passed group wins over a new lookup. Groups calibrated before those rows changed therefore
// report the older state.
std::vector<PedestalGap> pedestal_gaps(db::Session& db, const std::vector<sky_measurement::GroupCalibration>& groups) {
  return gaps_of(groups, sky_measurement::detail::group_totals(sky_measurement::detail::measured_lights(db, false)),
                 pedestal::detail::measured_calibration(db), exclusions::exclusions(db));
}

std::vector<SiteEstimate> site_estimates(db::Session& db,
                                         const std::optional<std::vector<sky_measurement::GroupCalibration>>& given) {
  // Only an absent argument starts a calibration. An empty vector is taken as given and yields no
  // estimates.
  const std::vector<sky_measurement::GroupCalibration> groups = given ? *given : sky_measurement::calibrate(db);
  const std::vector<db::ObservingSite> sites = sites::all_sites(db);
  std::map<int64_t, std::pair<std::optional<std::string>, std::optional<std::string>>> sessions;
  for (const db::ObservingSession& s : db::select<db::ObservingSession>(db, "ORDER BY id")) {
    const auto site = sites::resolve_site(s, sites);
    sessions[s.id] = {site ? std::optional<std::string>(site->name) : std::nullopt,
                      s.session_date && !s.session_date->empty() ? s.session_date : std::nullopt};
  }

  std::vector<SiteEstimate> out;
  for (const auto& g : groups) {
    if (!g.usable()) continue;
    // Sets drop repeats and sort: two nights at one site give one name and two dates.
    std::set<std::string> names, dates;
    for (const int64_t id : g.session_ids) {
      const auto it = sessions.find(id);
      if (it == sessions.end()) continue;
      if (it->second.first) names.insert(*it->second.first);
      if (it->second.second) dates.insert(*it->second.second);
    }
    // A group spanning several sites stays one entry with joined names, such as "A, B". "?" stands
    // for a group none of whose sessions led to a site.
    const std::string site_name =
        names.empty() ? std::string("?") : join(std::vector<std::string>(names.begin(), names.end()), ", ");
    const std::string label = g.key.label();
    // Each channel gets its own row, while the agreement figure, dates and label belong to the
    // group and repeat in all its rows.
    for (const auto& fit : g.channels) {
      out.push_back({.site_name = site_name,
                     .group = label,
                     .session_dates = std::vector<std::string>(dates.begin(), dates.end()),
                     .channel = fit.channel,
                     .upper_bound_mag = night::nl2mag(fit.implied_zenith_nl()),
                     .channel_agreement_mag = g.channel_agreement(),
                     .broadband = g.broadband,
                     .frames = fit.frames});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const SiteEstimate& a, const SiteEstimate& b) {
    return std::tie(a.site_name, a.group, a.channel) < std::tie(b.site_name, b.group, b.channel);
  });
  return out;
}

}  // namespace corvane::sky_reports
