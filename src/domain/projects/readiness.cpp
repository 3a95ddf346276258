/*
 * Works out which inputs of four computations a project already has and which are lacking. The
 * helpers each turn one kind of input into parameters carrying a text, a source and a count, and
 * the assessment step gathers them and hands position and sky to two computations at once. A
 * mosaic is judged over its own id and those of its panels, with settings read afresh, while a
 * single project uses what its detail already holds. The filter inventory is shared by the band
 * and goal checks and read at most once per assessment. Nothing is written to the database.
 */
#include "domain/projects/readiness.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_conditions.hpp"
#include "domain/reference/filters.hpp"
#include "domain/reference/sites.hpp"
#include "util/text.hpp"

namespace corvane::readiness {

using project_detail::Acquisition;
using project_detail::ProjectDetail;

namespace {

constexpr std::string_view DOT = " \u00b7 ";

std::string number(double value) { return format_g(value, 6); }

Parameter absent(std::string_view key, std::string detail = {}, std::optional<int64_t> count = std::nullopt) {
  return {std::string(key), false, std::move(detail), {}, count};
}

Parameter present(std::string_view key, std::string detail, std::string_view source,
                  std::optional<int64_t> count = std::nullopt) {
  return {std::string(key), true, std::move(detail), std::string(source), count};
}

// The linear search keeps the order in which values were first met, which a sorted set would lose.
template <class T>
void add_once(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The sites of the capture blocks, as the assessment resolves them, and the blocks without one.
struct NightSites {
  std::vector<db::ObservingSite> found;  // distinct, in the order first met
  int64_t without_site = 0;
};

// Resolves each block by its assigned site id first and by its coordinates second. The site list
// is loaded once up front, so the loop sends no query per block.
NightSites night_sites(db::Session& db, const std::vector<int64_t>& project_ids) {
  const auto sites = db::select<db::ObservingSite>(db, "ORDER BY name, id");
  NightSites out;
  // Ordering by date and then id makes the order of the found sites, and so the text shown, the
  // same on every read.
  const query::Sql sql =
      query::Sql("SELECT s.site_id, s.site_lat, s.site_lon FROM session AS s WHERE s.project_id IN ") +
      project_conditions::id_list(project_ids) + query::Sql(" ORDER BY s.session_date, s.id");
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    std::optional<db::ObservingSite> site;
    if (const auto id = row.opt_integer(0)) {
      const auto assigned =
          std::find_if(sites.begin(), sites.end(), [&](const db::ObservingSite& s) { return s.id == *id; });
      if (assigned != sites.end()) site = *assigned;
    }
    // Reached also when the block has a site id that no loaded site carries; its coordinates then
    // get a chance to match.
    if (!site) site = sites::match_site(sites, row.opt_real(1), row.opt_real(2));
    if (!site) {
      // Counts blocks, not sites: three blocks without a match add 3.
      ++out.without_site;
      return;
    }
    // Sites are told apart by id, so two sites sharing a name are both listed.
    if (std::none_of(out.found.begin(), out.found.end(), [&](const auto& s) { return s.id == site->id; })) {
      out.found.push_back(*site);
    }
  });
  return out;
}

// Returns exactly two parameters, site and then sky brightness; the caller picks them by index.
std::vector<Parameter> site_parameters(const NightSites& ns) {
  std::vector<std::string> names;
  for (const auto& site : ns.found) names.push_back(site.name);
  Parameter site;
  // Covers a project without blocks as well, where the count is 0.
  if (ns.found.empty()) {
    site = absent("site", {}, ns.without_site);
  } else if (ns.without_site > 0) {
    // One block without a site is enough to make the parameter absent. With four blocks, three at
    // a known site and one unmatched, the text still names the known site and the count is 1.
    site = absent("site", join(names, DOT), ns.without_site);
  } else {
    site = present("site", join(names, DOT), SOURCE_SITE, 0);
  }

  Parameter sky;
  // Sky brightness is judged over the found sites only; blocks without a site are reported by the
  // site parameter alone.
  if (ns.found.empty()) {
    sky = absent("sky_brightness");
  } else {
    std::vector<std::string> lacking, values;
    bool derived = false;
    for (const auto& s : ns.found) {
      const auto value = sites::sky_brightness(s);
      if (!value) {
        lacking.push_back(s.name);
        continue;
      }
      values.push_back(format_fixed(*value, 2));
      // A value without a measured sqm was derived. One such site among several is enough to name
      // the Bortle source for the whole parameter.
      if (!s.sqm) derived = true;
    }
    if (!lacking.empty()) {
      // The text lists the names of the sites lacking a value, not the values of the others: with
      // two sites and one value, it is the other site's name and the count is 1.
      sky = absent("sky_brightness", join(lacking, DOT), static_cast<int64_t>(lacking.size()));
    } else {
      sky = present("sky_brightness", join(values, DOT), derived ? SOURCE_BORTLE : SOURCE_SITE);
    }
  }
  return {site, sky};
}

// The project's own target wins over the centre found from its frames, and only when neither
// exists is the position absent.
Parameter position_parameter(const field_of_view::Framing& framing) {
  if (framing.target.positioned()) {
    return present("position", position_text(*framing.target.ra_deg, *framing.target.dec_deg), SOURCE_PROJECT);
  }
  if (framing.centre)
    return present("position", position_text(framing.centre->ra_deg, framing.centre->dec_deg), SOURCE_FRAMES);
  return absent("position");
}

std::string bands_text(const std::vector<night::EvalFilter>& bands) {
  std::vector<std::string> parts;
  for (const auto& band : bands) parts.push_back(band.key + " " + number(band.bandwidth_nm) + " nm");
  return join(parts, " / ");
}

// The filter inventory, read once on first need: the filter bands and the goal filters share it.
class Inventory {
 public:
  explicit Inventory(db::Session& db) : db_(db) {}
  // The given list is copied, so get() never queries and the caller's list need not outlive this
  // object.
  Inventory(db::Session& db, const std::vector<filters::FilterUsage>& read) : db_(db), read_(read) {}
  const std::vector<filters::FilterUsage>& get() {
    if (!read_) read_ = filters::filter_inventory(db_);
    return *read_;
  }

 private:
  db::Session& db_;
  // Empty means not read yet. An inventory that was read and has no filters is a set value holding
  // an empty list, so it is not read again.
  std::optional<std::vector<filters::FilterUsage>> read_;
};

Parameter filter_bands(Inventory& inventory, const std::vector<std::string>& used) {
  // Without used filters the parameter is absent, and the inventory is left unread.
  if (used.empty()) return absent("filter_bands");
  std::map<std::string, std::string> registered;
  for (const auto& usage : inventory.get()) {
    const auto bands = filters::eval_bands(usage.kind, usage.lines, usage.effective_width_nm);
    // A filter that yields no bands is not registered, so a project using it sees it among the
    // undescribed names.
    if (bands.empty()) continue;
    const std::string text = bands_text(bands);
    std::vector<std::string> names = usage.raw_names;
    names.push_back(usage.raw_name);
    names.push_back(usage.label());
    if (usage.display_name) names.push_back(*usage.display_name);
    // Every spelling of a filter leads to the same text. emplace keeps the first entry, so when
    // two filters share a normalized name the earlier one in the inventory wins.
    for (const auto& name : names) registered.emplace(capture_goals::normalize_label(name), text);
  }
  std::vector<std::string> undescribed, texts;
  for (const auto& name : used) {
    // "-" stands for the empty name the header carried.
    const auto found = registered.find(capture_goals::normalize_label(name == "-" ? std::string() : name));
    if (found == registered.end()) {
      undescribed.push_back(name);
    } else {
      texts.push_back(found->second);
    }
  }
  // One undescribed filter makes the whole parameter absent. With three used and one unknown, the
  // text is that one name and the count is 1.
  if (!undescribed.empty()) {
    return absent("filter_bands", join(undescribed, DOT), static_cast<int64_t>(undescribed.size()));
  }
  // The texts follow the order of the used names, and two names of the same filter repeat its
  // text.
  return present("filter_bands", join(texts, DOT), SOURCE_MANUAL, static_cast<int64_t>(used.size()));
}

// Returns exactly two parameters, the goals and then the filters they need; the caller picks them
// by index.
std::vector<Parameter> goal_parameters(Inventory& inventory, const ProjectDetail& detail) {
  std::vector<std::string> labels;
  for (const auto& goal : detail.capture_goals) labels.push_back(goal.label);
  Parameter goals =
      labels.empty() ? absent("capture_goals", {}, 0)
                     : present("capture_goals", join(labels, DOT), SOURCE_MANUAL, static_cast<int64_t>(labels.size()));
  // Points into the caller's detail, which outlives this call, so no goal is copied.
  std::vector<const project_detail::CaptureGoalProgress*> open;
  for (const auto& goal : detail.capture_goals) {
    if (!goal.complete()) open.push_back(&goal);
  }
  // With nothing left to capture no filter is needed, so this counts as present, also for a
  // project without goals, whose gap the first parameter already shows. Leaving here also saves
  // the inventory read.
  if (open.empty()) return {goals, present("goal_filters", {}, {}, 0)};
  const auto described = capture_goals::described_filters(inventory.get());
  std::vector<std::string> unreachable;
  for (const auto* goal : open) {
    // A goal is listed when the described filters offer nothing that serves it, as told by the
    // missing flag of its options.
    if (capture_goals::filter_options(goal->kind, goal->label, described).missing) unreachable.push_back(goal->label);
  }
  if (!unreachable.empty()) {
    return {goals, absent("goal_filters", join(unreachable, DOT), static_cast<int64_t>(unreachable.size()))};
  }
  return {goals, present("goal_filters", {}, SOURCE_MANUAL, static_cast<int64_t>(open.size()))};
}

// Returns the exposure and then the camera parameter, both absent without acquisitions. Gaps are
// counted in frames rather than in acquisitions.
std::vector<Parameter> calibration_parameters(const std::vector<Acquisition>& acquisitions) {
  if (acquisitions.empty()) return {absent("frame_exposure"), absent("camera_settings")};
  int64_t without_exposure = 0, without_camera = 0;
  // The set drops repeats and sorts, so the exposures appear once each from shortest to longest.
  std::set<double> exposures;
  for (const auto& a : acquisitions) {
    // An exposure of zero is treated like a missing one. A group of 10 such frames beside 20
    // frames of 300 s makes the parameter absent with a count of 10.
    if (!a.exposure_seconds || *a.exposure_seconds == 0.0) {
      without_exposure += a.frames;
    } else {
      exposures.insert(*a.exposure_seconds);
    }
    if (!a.instrument || a.instrument->empty()) without_camera += a.frames;
  }
  Parameter exposure;
  if (without_exposure > 0) {
    exposure = absent("frame_exposure", {}, without_exposure);
  } else {
    std::vector<std::string> texts;
    for (const double e : exposures) texts.push_back(number(e) + " s");
    exposure = present("frame_exposure", join(texts, DOT), SOURCE_HEADER, static_cast<int64_t>(exposures.size()));
  }
  Parameter camera;
  if (without_camera > 0) {
    camera = absent("camera_settings", {}, without_camera);
  } else {
    // Only the camera name is a gap: a value missing on light and dark alike still matches.
    const Acquisition& first = acquisitions.front();
    std::vector<std::string> parts{*first.instrument};
    if (first.gain) parts.push_back("Gain " + number(*first.gain));
    if (first.offset) parts.push_back("Offset " + number(*first.offset));
    if (first.set_temp_c) parts.push_back(number(*first.set_temp_c) + " \u00b0C");
    // Binning is a single number shown for both axes, so 2 reads "Bin 2×2"; zero is treated as not
    // given.
    if (first.binning && *first.binning != 0) {
      const std::string n = std::to_string(*first.binning);
      parts.push_back("Bin " + n + "\u00d7" + n);
    }
    camera = present("camera_settings", join(parts, DOT), SOURCE_HEADER, static_cast<int64_t>(acquisitions.size()));
  }
  return {exposure, camera};
}

std::vector<Parameter> field_parameters(const field_of_view::Framing& framing) {
  // Compares by text, so the keys used below must be spelled as the framing spells them in its
  // list of missing values.
  const auto missing = [&](std::string_view key) {
    return std::find(framing.missing.begin(), framing.missing.end(), key) != framing.missing.end();
  };
  const auto make = [&](std::string_view key, std::string text, const std::optional<std::string>& source) {
    // The framing's own list decides first: a value it calls missing stays absent even if there is
    // text for it. An empty text is absent in any case.
    if (missing(key) || text.empty()) return absent(key);
    return present(key, std::move(text), source.value_or(std::string()));
  };
  std::vector<Parameter> out;
  out.push_back(make("centre", framing.centre ? position_text(framing.centre->ra_deg, framing.centre->dec_deg) : "",
                     std::string(SOURCE_FRAMES)));
  out.push_back(make("focal_length", framing.focal_length.value ? number(*framing.focal_length.value) + " mm" : "",
                     framing.focal_length.source));
  out.push_back(make("pixel_size", framing.pixel_size.value ? number(*framing.pixel_size.value) + " \u00b5m" : "",
                     framing.pixel_size.source));
  std::string sensor;
  // A sensor size needs both sides; with only one of them the text stays empty and the parameter
  // is absent.
  if (framing.sensor_width.value && framing.sensor_height.value) {
    sensor = number(*framing.sensor_width.value) + " \u00d7 " + number(*framing.sensor_height.value) + " px";
  }
  // One source is shown for both sides, taken from the width.
  out.push_back(make("sensor", std::move(sensor), framing.sensor_width.source));
  return out;
}

}  // namespace

// Copies the parameters in their stored order. Together with entered() it splits the list in two,
// with no parameter in both.
std::vector<Parameter> Computation::missing() const {
  std::vector<Parameter> out;
  for (const auto& p : parameters) {
    if (!p.present) out.push_back(p);
  }
  return out;
}

std::vector<Parameter> Computation::entered() const {
  std::vector<Parameter> out;
  for (const auto& p : parameters) {
    if (p.present) out.push_back(p);
  }
  return out;
}

int64_t ProjectReadiness::ready_count() const {
  return std::count_if(computations.begin(), computations.end(), [](const Computation& c) { return c.ready(); });
}

// The pointer leads into this object's own list, so it holds only while the object lives and the
// list is unchanged. An unknown key gives null.
const Computation* ProjectReadiness::computation(std::string_view key) const {
  for (const auto& c : computations) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

std::string position_text(double ra_deg, double dec_deg) {
  // The number brings its own minus, so only a plus is added: declination 41.269 reads "+41.269°".
  // The sign bit is tested instead of a comparison with zero, so negative zero gets no plus
  // either.
  return format_fixed(ra_deg, 3) + "\u00b0 / " + (std::signbit(dec_deg) ? "" : "+") + format_fixed(dec_deg, 3) +
         "\u00b0";
}

namespace {

// `inventory` starts the lazy read, or is null to read it on first need.
ProjectReadiness assess(db::Session& db, const ProjectDetail& detail, const field_of_view::Framing& framing,
                        const std::vector<int64_t>& panel_ids, const std::vector<filters::FilterUsage>* read) {
  // The project itself comes first, then its panels, so blocks and frames attached directly to a
  // mosaic count as well.
  std::vector<int64_t> ids{detail.project_id};
  ids.insert(ids.end(), panel_ids.begin(), panel_ids.end());
  const bool mosaic = !panel_ids.empty();

  const auto site_and_sky = site_parameters(night_sites(db, ids));
  // Refers into the list above, which lives to the end of the function; the indexes rely on the
  // order site_parameters returns.
  const Parameter& site = site_and_sky[0];
  const Parameter& sky = site_and_sky[1];
  const Parameter position = position_parameter(framing);

  // Without panels the acquisitions already in the detail are used and no further query is sent.
  const std::vector<Acquisition> acquisitions =
      mosaic ? project_detail::capture_settings(db, ids) : detail.acquisitions;
  std::vector<std::string> used;
  if (mosaic) {
    // A mosaic's filters come from the acquisitions of all its ids, each name once. An empty or
    // missing name becomes "-", which filter_bands turns back into the empty name before its
    // lookup.
    for (const auto& a : acquisitions)
      add_once(used, a.filter_name && !a.filter_name->empty() ? *a.filter_name : std::string("-"));
  } else {
    for (const auto& f : detail.filters) used.push_back(f.filter_name);
  }
  Inventory inventory = read != nullptr ? Inventory(db, *read) : Inventory(db);
  const Parameter bands = filter_bands(inventory, used);
  // Goals are taken from the project's own detail, for a mosaic too; goals of its panels are not
  // added.
  const auto goals = goal_parameters(inventory, detail);

  ProjectReadiness out;
  out.project_id = detail.project_id;
  out.computations.push_back({std::string(ASSESSMENT), {site, sky, position, bands}});
  out.computations.push_back({std::string(PLANNING), {goals[0], goals[1], position, sky}});
  out.computations.push_back({std::string(CALIBRATION), calibration_parameters(acquisitions)});
  out.computations.push_back({std::string(FIELD), field_parameters(framing)});
  return out;
}

}  // namespace

ProjectReadiness readiness(db::Session& db, const ProjectDetail& detail, const field_of_view::Framing& framing,
                           const std::vector<int64_t>& panel_ids) {
  return assess(db, detail, framing, panel_ids, nullptr);
}

// Takes an inventory the caller has already read, which spares the query when several projects are
// assessed in a row.
ProjectReadiness readiness(db::Session& db, const ProjectDetail& detail, const field_of_view::Framing& framing,
                           const std::vector<int64_t>& panel_ids,
                           const std::vector<filters::FilterUsage>& inventory) {
  return assess(db, detail, framing, panel_ids, &inventory);
}

}  // namespace corvane::readiness
