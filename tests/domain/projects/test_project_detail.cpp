/*
 * Checks the detail of one project, from frame counts, seconds and filters to goals, nights,
 * storage and calibration, along with the values its methods compute from them. Tests on the
 * fixture class write rows for the fixture's project, or for projects of their own, and then read
 * the detail back; it is a snapshot, so after a change to the database it has to be read again.
 * The other tests fill the structs by hand and call their methods without a database, which lets
 * them set up exact ties.
 */
#include <gtest/gtest.h>

#include "db/crud.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/project_fixture.hpp"

using namespace corvane;
using project_detail::Acquisition;
using project_detail::CaptureGoalProgress;
using project_detail::ExclusionCause;
using project_detail::FilterAnalysis;
using project_detail::ProjectDetail;

namespace {

class ProjectDetails : public test::ProjectTest {
 protected:
  // A missing project is recorded as a failure but does not stop the test; the caller then goes on
  // with a default detail instead of an empty optional. Panels are passed for a mosaic and name
  // the projects united under it.
  ProjectDetail read(int64_t id, const std::vector<int64_t>& panels = {}) {
    auto d = project_detail::detail(db(), id, panels);
    EXPECT_TRUE(d.has_value());
    return d.value_or(ProjectDetail{});
  }
  void goals(int64_t id, const std::vector<capture_goals::GoalDraft>& drafts) {
    capture_goals::replace(db(), id, drafts);
  }
};

TEST_F(ProjectDetails, AnEmptyProject) {
  db::Project p = *db::get<db::Project>(db(), project_id);
  p.catalog_id = "NGC 224";
  p.rating = 4;
  db::update(db(), p);
  const ProjectDetail d = read(project_id);
  EXPECT_EQ(d.name, "M 31");
  EXPECT_EQ(d.catalog_id, "NGC 224");
  EXPECT_EQ(d.status, "active");
  EXPECT_EQ(d.rating, 4);
  EXPECT_EQ(d.frames + d.lights + d.total_bytes + d.nights, 0);
  EXPECT_EQ(d.seconds_total + d.seconds_usable + d.usable_fraction(), 0.0);
  EXPECT_EQ(d.assessed_lights() + d.usable_lights() + d.excluded_lights() + d.unassessed_lights(), 0);
  EXPECT_EQ(d.period(), "-");
  EXPECT_FALSE(d.stacking_ready());
  EXPECT_FALSE(d.capture_gap());
  EXPECT_FALSE(d.quality_focus());
  EXPECT_FALSE(d.weakest_night());
  EXPECT_FALSE(d.analysis_focus());
  EXPECT_FALSE(d.capture_plan_complete());
  EXPECT_EQ(d.pots.size(), 4u);
  EXPECT_EQ(d.calibration, project_detail::CalibrationCoverage{});
  EXPECT_TRUE(d.frame_types.empty() && d.acquisitions.empty() && d.filters.empty() && d.storage.empty() &&
              d.project_nights.empty() && d.equipment.empty() && d.sites.empty());
  // An unknown id is told apart from an empty project: it gives no detail at all.
  EXPECT_EQ(project_detail::detail(db(), 9999), std::nullopt);
}

TEST_F(ProjectDetails, OnlyJudgedAndIncludedLightsAreUsable) {
  const int64_t b = night("2024-03-01");
  light({.block = b, .exposure = 60.0, .size = 100});  // untouched default: counted, never usable
  judged({.block = b, .size = 100}, {{"Ha", true}});
  judged({.block = b, .size = 100}, {{"Ha", false}});
  light({.block = b, .status = "included", .source = "manual", .size = 100});
  light({.block = b, .status = "excluded", .source = "manual", .size = 100});
  light({.block = b, .frame_type = "flat", .size = 10});
  light({.block = b, .purpose = "auxiliary", .size = 10});  // raw, but no science light
  light({.block = b, .origin = "integrated", .size = 5000});

  ProjectDetail d = read(project_id);
  // Eight frames are written and 7 count: the integrated one stays out, and so do its 5000 bytes.
  // Lights drop the flat and the auxiliary light as well, which leaves 5.
  EXPECT_EQ(d.frames, 7);
  EXPECT_EQ(d.lights, 5);
  EXPECT_EQ(d.total_bytes, 520);
  // One light of 60 seconds and four of the default 300 make 1260. Usable are just the judged
  // light with a usable line and the one included by hand, 2 * 300 = 600.
  EXPECT_DOUBLE_EQ(d.seconds_total, 1260.0);
  EXPECT_DOUBLE_EQ(d.seconds_usable, 600.0);
  EXPECT_EQ(d.assessed_lights(), 4);
  EXPECT_EQ(d.usable_lights(), 2);
  EXPECT_EQ(d.excluded_lights(), 2);
  EXPECT_EQ(d.unassessed_lights(), 1);
  EXPECT_FALSE(d.stacking_ready());
  // Here the auxiliary light does count as a light: 5 + 1 frames, 500 + 10 bytes and 1260 + 300
  // seconds.
  EXPECT_EQ(d.frame_types,
            (std::vector<project_detail::FrameTypeCount>{{"flat", 1, 10, 300.0}, {"light", 6, 510, 1560.0}}));

  // The untouched light was the last one not yet judged. Giving it a manual source makes the
  // project ready for stacking, although two lights remain excluded.
  db().exec("UPDATE frame SET analysis_status_source = 'manual' WHERE analysis_status_source = 'auto'");
  EXPECT_TRUE(read(project_id).stacking_ready());
}

TEST_F(ProjectDetails, FrameTypesListTheEmptyTypeFirst) {
  // A missing type is shown as "-", which sorts ahead of letters, and a missing exposure adds 0
  // seconds.
  light({.exposure = std::nullopt, .frame_type = std::nullopt});
  light({.frame_type = "dark_flat", .size = 7});
  EXPECT_EQ(read(project_id).frame_types,
            (std::vector<project_detail::FrameTypeCount>{{"-", 1, 0, 0.0}, {"dark_flat", 1, 7, 300.0}}));
}

TEST(Acquisitions, LabelAndSettings) {
  struct Case {
    Acquisition a;
    const char* label;
    const char* settings;
  };
  // The label joins filter, exposure and gain, the settings the rest. A missing value is skipped,
  // but a missing filter or an empty result shows as "-". Binning 0 and an empty read mode count
  // as missing. Numbers carry six significant digits, so 1234567 becomes 1.23457e+06.
  const std::vector<Case> cases{
      {{.filter_name = "Ha", .exposure_seconds = 300.0, .gain = 100.0}, "Ha \u00b7 300 s \u00b7 gain 100", "-"},
      {{.filter_name = "", .exposure_seconds = 2.5}, "- \u00b7 2.5 s", "-"},
      {{}, "-", "-"},
      {{.filter_name = "L", .offset = 30.0, .binning = 2, .set_temp_c = -10.0, .read_mode = "High Gain"},
       "L",
       "offset 30 \u00b7 bin 2\u00d72 \u00b7 -10 \u00b0C \u00b7 High Gain"},
      {{.filter_name = "L", .binning = 0, .read_mode = ""}, "L", "-"},
      {{.filter_name = "R", .exposure_seconds = 1234567.0, .gain = 0.00005},
       "R \u00b7 1.23457e+06 s \u00b7 gain 5e-05",
       "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.label(), c.label);
    EXPECT_EQ(c.a.settings(), c.settings);
  }
  EXPECT_EQ((Acquisition{.seconds_total = 0.0}).usable_fraction(), 0.0);
}

TEST_F(ProjectDetails, CaptureSettingsGroupTheLightsOfSeveralProjects) {
  const int64_t other = project({.name = "M 33"});
  const int64_t n1 = night("2024-03-01");
  const int64_t n2 = night("2024-03-02", other);
  judged({.block = n1, .gain = 100.0}, {{"Ha", true}});
  light({.block = n2, .gain = 100.0}, other);
  light({.block = n2, .gain = 100.0}, other);
  light({.gain = 100.0});  // no block: adds no night
  light({.filter = "OIII", .exposure = 600.0});
  light({.filter = std::nullopt, .exposure = std::nullopt});

  // Lights of both projects with equal settings fall into one row: the judged one of M 31, two of
  // M 33 and the one without a block make 4. One of them is usable, 300 of 1200 seconds, hence
  // 0.25.
  const auto rows = project_detail::capture_settings(db(), {project_id, other});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label(), "-");
  EXPECT_EQ(rows[1].label(), "Ha \u00b7 300 s \u00b7 gain 100");
  EXPECT_EQ(rows[1].frames, 4);
  EXPECT_EQ(rows[1].usable_frames, 1);
  EXPECT_DOUBLE_EQ(rows[1].seconds_total, 1200.0);
  EXPECT_DOUBLE_EQ(rows[1].usable_fraction(), 0.25);
  EXPECT_EQ(rows[1].nights, 2);
  EXPECT_EQ(rows[2].label(), "OIII \u00b7 600 s");
  EXPECT_EQ(read(project_id).acquisitions.size(), 3u);  // the detail's own: this project alone
  EXPECT_EQ(read(project_id).acquisitions[1].frames, 2);
}

struct CauseCase {
  const char* name;
  std::string source;
  std::optional<std::string> reason;
  std::optional<Json> detail;
  const char* key;
};

// A coverage that is not given is left out of the entry instead of written as null, so a case can
// test null separately by passing it through extra. Values in extra are set last and replace
// earlier ones.
Json line(bool usable, std::optional<double> coverage, Json extra = Json::object()) {
  Json entry = {{"line", "Ha"}, {"usable", usable}};
  if (coverage) entry["coverage"] = *coverage;
  for (auto& [k, v] : extra.items()) entry[k] = v;
  return entry;
}
Json lines(std::vector<Json> entries, Json extra = Json::object()) {
  Json d = {{"lines", entries}};
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

// A manual source wins whatever the detail says, and the outlier text in the reason wins over the
// sky values. After these, a measured sky below its threshold or too little coverage names the
// cause, and other_model takes what is left.
TEST_F(ProjectDetails, EachExcludedLightHasOneCause) {
  const Json measured_below =
      line(false, 0.95, {{"sky_source", "measured"}, {"measured_mag", 19.5}, {"threshold_mag", 20.0}});
  const Json measured_equal =
      line(false, 0.95, {{"sky_source", "measured"}, {"measured_mag", 20.0}, {"threshold_mag", 20.0}});
  // The same figures as the first entry; a modelled sky is not accepted as evidence, only a
  // measured one.
  const Json modelled_below =
      line(false, 0.95, {{"sky_source", "modelled"}, {"measured_mag", 19.5}, {"threshold_mag", 20.0}});
  // Unless the detail names a minimum, coverage below 0.8 is outside the window: 0.79 is, 0.8 is
  // not, and missing or null coverage counts as too low. Usable lines are ignored. The minimum in
  // analysis_config goes before the one in settings: 0.6 passes against 0.5 although settings asks
  // for 0.9, but with null in the config 0.85 fails against 0.9. Malformed detail ends in
  // other_model.
  const std::vector<CauseCase> cases{
      {"by hand, whatever the detail", "manual", std::string(project_detail::REASON_OUTLIER), lines({measured_below}),
       "manual"},
      {"background outlier", "talix_window", "sky too bright; background far above the rest of its night",
       lines({measured_below}), "background_outlier"},
      {"measured sky below threshold", "talix_window", std::nullopt, lines({measured_below}), "measured_sky"},
      {"measured sky equal to threshold", "talix_window", std::nullopt, lines({measured_equal}), "other_model"},
      {"modelled sky", "talix_window", std::nullopt, lines({modelled_below}), "other_model"},
      {"coverage 0.79", "talix_window", std::nullopt, lines({line(false, 0.79)}), "outside_window"},
      {"coverage 0.8", "talix_window", std::nullopt, lines({line(false, 0.8)}), "other_model"},
      {"coverage absent", "talix_window", std::nullopt, lines({line(false, std::nullopt)}), "outside_window"},
      {"coverage null", "talix_window", std::nullopt, lines({line(false, std::nullopt, {{"coverage", nullptr}})}),
       "outside_window"},
      {"usable line with low coverage", "talix_window", std::nullopt, lines({line(true, 0.1), line(false, 0.9)}),
       "other_model"},
      {"config threshold first", "talix_window", std::nullopt,
       lines({line(false, 0.6)}, {{"analysis_config", {{"min_coverage", 0.5}}}, {"settings", {{"min_coverage", 0.9}}}}),
       "other_model"},
      {"settings when config has none", "talix_window", std::nullopt,
       lines({line(false, 0.85)},
             {{"analysis_config", {{"min_coverage", nullptr}}}, {"settings", {{"min_coverage", 0.9}}}}),
       "outside_window"},
      {"detail not an object", "talix_window", std::nullopt, Json::array({1, 2}), "other_model"},
      {"no detail", "talix_window", std::nullopt, std::nullopt, "other_model"},
      {"entries that are no objects", "talix_window", std::nullopt, Json{{"lines", Json::array({"Ha", 3})}},
       "other_model"},
  };
  for (const auto& c : cases) {
    // Each case gets its own project with a single light, so the project's leading cause is the
    // cause of that light.
    const int64_t p = project({.name = c.name});
    light({.block = night("2024-03-01", p),
           .status = "excluded",
           .source = c.source,
           .reason = c.reason,
           .detail = c.detail},
          p);
    const auto focus = read(p).quality_focus();
    ASSERT_TRUE(focus) << c.name;
    EXPECT_EQ(focus->key, c.key) << c.name;
  }
}

TEST_F(ProjectDetails, CausesOrderedByFramesThenSecondsThenKey) {
  const int64_t a = night("2024-03-01");
  const int64_t b = night("2024-03-02");
  const auto excluded = [&](int64_t block, const char* source, double exposure) {
    light({.block = block,
           .exposure = exposure,
           .status = "excluded",
           .source = source,
           .detail = lines({line(false, 0.1)})});
  };
  excluded(a, "manual", 60.0);
  excluded(b, "talix_window", 300.0);
  excluded(b, "talix_window", 300.0);
  excluded(a, "manual", 60.0);
  light({.block = a,
         .exposure = std::nullopt,
         .status = "excluded",
         .source = "talix_window",
         .detail = lines({line(false, 0.95)})});
  light({.block = a, .exposure = 1.0, .status = "excluded", .source = "auto"});  // not judged: no cause
  const auto causes = read(project_id).exclusion_causes;
  // Two causes tie at 2 frames, and 600 seconds go before 120. The cause other_model has 1 frame,
  // and its missing exposure counts as 0 seconds.
  EXPECT_EQ(causes, (std::vector<ExclusionCause>{
                        {"outside_window", 2, 600.0, 1}, {"manual", 2, 120.0, 1}, {"other_model", 1, 0.0, 1}}));
  EXPECT_DOUBLE_EQ(causes[0].share_of_assessed(5), 0.4);
  EXPECT_EQ(causes[0].share_of_assessed(0), 0.0);
}

TEST_F(ProjectDetails, DualBandFilterAndGoals) {
  const int64_t b = night("2024-03-01");
  judged({.block = b, .filter = "Duo"}, {{"Ha", true}, {"OIII", true}});
  // One usable line is enough for the light to count as usable, so all 4 lights here do, while
  // OIII gets its 300 seconds from the first light alone.
  judged({.block = b, .filter = "Duo"}, {{"Ha", true}, {"OIII", false}});
  judged({.block = b, .filter = "Ha"}, {{"Ha", true}});
  judged({.block = b, .filter = "ha "}, {{"Ha", true}});
  goals(project_id, {{"signal", "OIII", 600.0, std::nullopt},
                     {"signal", "ha", 1200.0, 5},
                     {"filter", "duo", 300.0, std::nullopt},
                     {"filter", "HA", 3000.0, std::nullopt}});

  const ProjectDetail d = read(project_id);
  // The filter list keeps names as written, so "Ha" and "ha " are separate rows here although the
  // goals unite them.
  ASSERT_EQ(d.filters.size(), 3u);
  EXPECT_EQ(d.filters[0].filter_name, "Duo");
  EXPECT_EQ(d.filters[0].frames, 2);  // each subframe once
  EXPECT_EQ(d.filters[0].lines, (std::vector<std::string>{"Ha", "OIII"}));
  EXPECT_EQ(d.usable_lights(), 4);
  EXPECT_EQ(d.lines.size(), 4u);  // Duo/Ha, Duo/OIII, Ha/Ha, "ha "/Ha

  ASSERT_EQ(d.capture_goals.size(), 4u);
  std::map<std::string, CaptureGoalProgress> by_label;
  for (const auto& g : d.capture_goals) by_label[g.label] = g;
  // A signal goal gathers the line through every filter; a filter goal every filter of its name.
  EXPECT_DOUBLE_EQ(by_label["OIII"].achieved_seconds, 300.0);
  EXPECT_TRUE(by_label["OIII"].complete() == false);
  // All four lights have a usable Ha line: 4 * 300 = 1200 seconds. Time is at 1200 of 1200 but
  // frames at 4 of 5, and the goal needs both.
  EXPECT_DOUBLE_EQ(by_label["ha"].achieved_seconds, 1200.0);
  EXPECT_EQ(by_label["ha"].achieved_frames, 4);
  EXPECT_DOUBLE_EQ(by_label["ha"].progress_fraction(), 0.8);  // the frame share is the smaller
  EXPECT_EQ(by_label["ha"].remaining_frames(), 1);
  EXPECT_FALSE(by_label["ha"].complete());
  EXPECT_DOUBLE_EQ(by_label["duo"].achieved_seconds, 600.0);
  EXPECT_DOUBLE_EQ(by_label["duo"].progress_fraction(), 1.0);
  EXPECT_EQ(by_label["duo"].remaining_seconds(), 0.0);
  EXPECT_EQ(by_label["duo"].remaining_frames(), std::nullopt);
  EXPECT_TRUE(by_label["duo"].complete());
  EXPECT_DOUBLE_EQ(by_label["HA"].achieved_seconds, 600.0);  // "Ha" and "ha " together
  EXPECT_EQ(d.capture_gap()->label, "HA");                   // 0.2 lags behind 0.5 and 0.8
  EXPECT_FALSE(d.capture_plan_complete());
  EXPECT_EQ(project_detail::goal_progress(db(), project_id), d.capture_goals);
}

TEST(CaptureGap, TiesGoToMoreRemainingSecondsThenTheFirstLabel) {
  ProjectDetail d;
  d.capture_goals = {{.goal_id = 1, .kind = "signal", .label = "Ha", .target_seconds = 3600.0},
                     {.goal_id = 2, .kind = "signal", .label = "OIII", .target_seconds = 7200.0},
                     {.goal_id = 3, .kind = "filter", .label = "L", .target_seconds = 60.0, .achieved_seconds = 60.0}};
  // Ha and OIII both stand at 0, so the larger remainder decides: 7200 seconds against 3600. L has
  // reached its target and takes no part.
  EXPECT_EQ(d.capture_gap()->label, "OIII");
  d.capture_goals[1].target_seconds = 3600.0;
  d.capture_goals[0].label = "SII";
  // Now both lack 3600 seconds, and OIII wins over SII by name, although it stands second in the
  // list.
  EXPECT_EQ(d.capture_gap()->label, "OIII");
  d.capture_goals.resize(1);
  d.capture_goals[0].achieved_seconds = 5000.0;
  EXPECT_FALSE(d.capture_gap());
  EXPECT_TRUE(d.capture_plan_complete());
}

TEST(WeakestNight, SmallestKeptShareThenMoreExcludedThenEarlierDate) {
  ProjectDetail d;
  const auto n = [](std::optional<std::string> night, int64_t assessed, int64_t usable, int64_t excluded) {
    return project_nights::ProjectNight{.session_id = assessed * 10 + usable,
                                        .night = std::move(night),
                                        .assessed_lights = assessed,
                                        .usable_lights = usable,
                                        .excluded_lights = excluded};
  };
  // The kept share is usable over assessed lights: 2/4, 1/2 and 2/4 are equal at 0.5. The night
  // with nothing assessed has no share and is passed over.
  d.project_nights = {n("2024-03-01", 0, 0, 0), n("2024-03-05", 4, 2, 1), n("2024-03-03", 2, 1, 1),
                      n("2024-03-02", 4, 2, 2)};
  EXPECT_EQ(d.weakest_night()->night, "2024-03-02");  // 0.5 thrice: more excluded wins
  d.project_nights[3].excluded_lights = 1;
  EXPECT_EQ(d.weakest_night()->night, "2024-03-02");  // then the earlier date
  d.project_nights.push_back(n(std::nullopt, 2, 1, 1));
  EXPECT_EQ(d.weakest_night()->night, std::nullopt);  // an undated row sorts before every dated one
  d.project_nights = {n("2024-03-01", 0, 0, 0)};
  EXPECT_FALSE(d.weakest_night());
}

TEST(AnalysisFocus, UsableMaterialFirstElseAllMaterial) {
  ProjectDetail d;
  d.filters = {{.filter_name = "Ha", .frames = 10, .seconds_total = 3000.0},
               {.filter_name = "OIII", .frames = 12, .seconds_total = 3000.0},
               {.filter_name = "SII", .frames = 12, .seconds_total = 3000.0}};
  // No filter has usable seconds yet, so the totals are compared. They tie at 3000; 12 frames beat
  // 10, and between OIII and SII the later name wins.
  EXPECT_EQ(d.analysis_focus()->filter_name, "SII");  // equal frames: the name sorting last
  // A single filter with usable seconds is enough to switch the comparison to usable material,
  // where Ha wins despite fewer frames.
  d.filters[0].seconds_usable = 300.0;
  d.filters[0].usable_frames = 1;
  EXPECT_EQ(d.analysis_focus()->filter_name, "Ha");
  d.filters[1].seconds_usable = 300.0;
  d.filters[1].usable_frames = 2;
  EXPECT_EQ(d.analysis_focus()->filter_name, "OIII");
}

TEST(Period, Texts) {
  const auto period = [](std::optional<std::string> first, std::optional<std::string> last) {
    ProjectDetail d;
    d.first_night = std::move(first);
    d.last_night = std::move(last);
    return d.period();
  };
  EXPECT_EQ(period(std::nullopt, std::nullopt), "-");
  EXPECT_EQ(period("2024-03-01", "2024-03-01"), "2024-03-01");
  EXPECT_EQ(period("2024-03-01", "2024-04-02"), "2024-03-01 \u2013 2024-04-02");
}

TEST_F(ProjectDetails, NightsSitesAndPeriod) {
  site("Home", 48.0, 11.0);
  // The block is given coordinates, not a site name; they agree with the site Home, whose name the
  // detail shows. The second night has no place and adds none.
  const int64_t first =
      block({.project_id = project_id, .session_date = "2024-03-01", .site_lat = 48.0, .site_lon = 11.0});
  const int64_t last = night("2024-04-02");
  light({.block = first});
  light({.block = last});
  const ProjectDetail d = read(project_id);
  EXPECT_EQ(d.first_night, "2024-03-01");
  EXPECT_EQ(d.last_night, "2024-04-02");
  EXPECT_EQ(d.nights, 2);
  EXPECT_EQ(d.period(), "2024-03-01 \u2013 2024-04-02");
  EXPECT_EQ(d.sites, (std::vector<std::string>{"Home"}));
}

TEST_F(ProjectDetails, AMosaicWidensOnlyWhatPanelsUnite) {
  const int64_t mosaic = project({.name = "Veil"});
  const int64_t east = project({.name = "Veil East", .mosaic_id = mosaic});
  const int64_t west = project({.name = "Veil West", .mosaic_id = mosaic});
  site("Home", 48.0, 11.0);
  site("Farm", 40.0, 10.0);
  light({.block = block({.project_id = east, .session_date = "2024-03-01", .site_lat = 48.0, .site_lon = 11.0}),
         .instrument = "Cam"},
        east);
  light({.block = block({.project_id = west, .session_date = "2024-03-01", .site_lat = 40.0, .site_lon = 10.0}),
         .instrument = "Cam"},
        west);
  light({.block = block({.project_id = west, .session_date = "2024-03-04"}), .instrument = "Cam"}, west);

  // The panels widen nights, sites and equipment, but not the mosaic's own counts, seconds,
  // acquisitions and filters, which stay empty.
  const ProjectDetail d = read(mosaic, {east, west});
  EXPECT_EQ(d.frames, 0);
  EXPECT_EQ(d.lights, 0);
  EXPECT_EQ(d.seconds_total, 0.0);
  EXPECT_TRUE(d.acquisitions.empty());
  EXPECT_TRUE(d.filters.empty());
  // Three blocks fall on two dates: nights counts the dates, while the night list below keeps one
  // row for each block.
  EXPECT_EQ(d.nights, 2);
  EXPECT_EQ(d.period(), "2024-03-01 \u2013 2024-03-04");
  EXPECT_EQ(d.sites, (std::vector<std::string>{"Home", "Farm"}));
  EXPECT_EQ(d.equipment, (std::vector<std::string>{"Cam"}));
  ASSERT_EQ(d.project_nights.size(), 3u);
  EXPECT_EQ(d.project_nights[0].panel_name, "Veil East");
  EXPECT_EQ(d.project_nights[1].panel_name, "Veil West");
  EXPECT_EQ(read(east).project_nights.at(0).panel_name, std::nullopt);
}

TEST_F(ProjectDetails, StoragePerVolumeByLabel) {
  db::StorageLocation other{.label = "Backup", .volume_id = "fsuuid-backup", .last_known_mount = "/mnt/backup"};
  db::insert(db(), other);
  light({.size = 100});
  light({.size = 50});
  db::Frame moved{.project_id = project_id,
                  .storage_location_id = other.id,
                  .relative_path = "b/1.fits",
                  .file_size_bytes = 7,
                  .frame_type = "flat"};
  db::insert(db(), moved);
  const auto storage = read(project_id).storage;
  // Backup leads by label although its frame was added last. The frames on the fixture's disk are
  // summed, 100 + 50 = 150 bytes, and its missing mount stays empty.
  EXPECT_EQ(storage, (std::vector<project_detail::StorageShare>{{"Backup", "/mnt/backup", "fsuuid-backup", 1, 7},
                                                                {"Disk", std::nullopt, "fsuuid-archive", 2, 150}}));
}

TEST(CalibrationCoverage, GroupsWithoutUsableLightsAreNeitherCompleteNorIncomplete) {
  const matching::Match ok{.kind = "dark", .status = "ok"};
  // Without a match the group counts as not evaluated, and therefore is not complete either.
  matching::Requirement none;
  matching::Requirement done{.matches = {ok, {.kind = "flat", .status = "ok"}}};
  matching::Requirement lacking{.matches = {{.kind = "dark", .status = "missing"},
                                            {.kind = "bias", .status = "ok"},
                                            {.kind = "flat", .status = "missing"}}};
  EXPECT_FALSE(none.evaluated());
  EXPECT_FALSE(none.complete());
  EXPECT_TRUE(done.complete());
  EXPECT_FALSE(lacking.complete());
  EXPECT_EQ(lacking.missing(), (std::vector<std::string>{"dark", "flat"}));
}

TEST_F(ProjectDetails, CalibrationGroupsOfTheProjectMatchedAgainstTheWholeArchive) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  const int64_t third = night("2024-03-03");
  const int64_t fourth = night("2024-03-04");
  // Two lights with the same night, filter and settings form one group, so the five lights of this
  // project make four groups.
  light({.block = first, .gain = 100.0, .instrument = "Cam"});
  light({.block = first, .gain = 100.0, .instrument = "Cam"});
  light({.block = second, .gain = 100.0, .instrument = "Cam"});
  // An excluded light leaves its group with nothing to match: this is the unevaluated one.
  light({.block = third, .status = "excluded", .gain = 100.0, .instrument = "Cam"});
  light({.block = fourth, .filter = "OIII", .gain = 100.0, .instrument = "Cam"});
  const int64_t other = project({.name = "NGC 7000"});
  light({.gain = 100.0, .instrument = "Cam"}, other);
  // Darks and bias of no project serve every project; flats only their night and filter.
  auto calibration = [&](const std::string& type, int count, std::optional<int64_t> block, double exposure) {
    for (int i = 0; i < count; ++i) {
      // Only flats get a filter, so they serve Ha lights alone; the OIII group of the fourth night
      // stays without flats.
      frame({.session_id = block,
             .frame_type = type,
             .exposure_seconds = exposure,
             .filter = type == "flat" ? std::optional<std::string>("Ha") : std::nullopt,
             .gain = 100.0,
             .instrument = "Cam"});
    }
  };
  calibration("dark", 20, std::nullopt, 300.0);
  calibration("bias", 30, std::nullopt, 0.0);
  calibration("flat", 15, first, 2.0);
  calibration("flat", 8, second, 2.0);  // a short set leaves its night incomplete
  calibration("dark_flat", 15, std::nullopt, 2.0);

  const ProjectDetail d = read(project_id);
  // The first night is complete with its 15 flats. The second has 8 and the fourth none for OIII,
  // which makes 2 incomplete groups, yet the kind is listed once.
  EXPECT_EQ(d.calibration,
            (project_detail::CalibrationCoverage{
                .groups = 4, .complete = 1, .incomplete = 2, .unevaluated = 1, .missing_kinds = {"flat"}}));
  // The expected groups are those of the whole archive reduced to this project, in their original
  // order, so the group of NGC 7000 must not appear.
  std::vector<matching::Requirement> expected;
  for (const auto& g : matching::requirements(db())) {
    if (g.project == "M 31") expected.push_back(g);
  }
  EXPECT_EQ(d.calibration_groups, expected);
  EXPECT_EQ(d.calibration_groups[1].summary(), "flat short");
}

}  // namespace
