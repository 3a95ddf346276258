/*
 * Tests how assessment settings are stored, validated and fitted to a site. The SettingsStore
 * tests go through load() and save() on the fixture's session, often placing raw JSON in the
 * "assessment" row first, so they cover merging with defaults and type errors. The
 * AssessmentSettings tests need no database and check the constructor's rules, the verdict record
 * and the threshold arithmetic of for_site(). Expected values mostly start from a default
 * AssessmentFields with a few members changed, so a changed default shows up in many cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/sky/settings.hpp"
#include "support/errors.hpp"
#include "tunables_fixture.hpp"
#include "util/error.hpp"

using namespace corvane;
using namespace corvane::settings;
using corvane::test::error_text;

namespace {

// Keeps the iteration order, so comparing the result with a vector checks the sequence of members
// as well as their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

// Goes through the validating constructor, so a change that breaks a rule throws here instead of
// giving a settings object. The plain function pointer accepts only lambdas without captures.
AssessmentSettings with(void (*change)(AssessmentFields&)) {
  AssessmentFields f;
  change(f);
  return AssessmentSettings(f);
}

class SettingsStore : public test::TunablesTest {};

TEST_F(SettingsStore, NoRowGivesDefaultsAndSaveWritesEveryMemberInOrder) {
  EXPECT_EQ(load(db()), DEFAULTS);
  // Loading must not create the row as a side effect.
  EXPECT_FALSE(setting("assessment"));

  const auto changed = with([](AssessmentFields& f) {
    f.min_coverage = 0.75;
    f.aggregate = "all_lines";
    f.max_background_z = 2.5;
    f.relative_thresholds = false;
  });
  // Even settings equal to the defaults are written, so the next save has a row to replace.
  EXPECT_EQ(save(db(), DEFAULTS), DEFAULTS);
  EXPECT_EQ(save(db(), changed), changed);  // the second save replaces the row

  const auto stored = setting("assessment");
  ASSERT_TRUE(stored);
  EXPECT_EQ(keys_of(*stored),
            (std::vector<std::string>{"threshold_broadband", "threshold_narrowband", "min_altitude_deg",
                                      "gap_minutes", "min_coverage", "aggregate", "max_background_z",
                                      "use_measured_sky", "relative_thresholds", "relative_broadband",
                                      "relative_narrowband"}));
  EXPECT_EQ(json_text(*stored),
            R"({"threshold_broadband": 20.6, "threshold_narrowband": 23.1, "min_altitude_deg": 20.0, )"
            R"("gap_minutes": 12.0, "min_coverage": 0.75, "aggregate": "all_lines", "max_background_z": 2.5, )"
            R"("use_measured_sky": true, "relative_thresholds": false, "relative_broadband": -0.7, )"
            R"("relative_narrowband": 1.8})");
  EXPECT_EQ(load(db()), changed);
}

// The expected side is the whole field set, so each case also checks that members the row leaves
// out keep their defaults.
struct StoredCase {
  const char* row;
  AssessmentFields expected;
};

TEST_F(SettingsStore, StoredMembersReplaceTheirDefaults) {
  const auto f = [](void (*change)(AssessmentFields&)) {
    AssessmentFields out;
    change(out);
    return out;
  };
  // Flags follow truthiness: 0, "" and [] turn one off, while the non-empty text "no" leaves it
  // true. Unknown members are ignored, integers serve as numbers, and a row that is not an object
  // counts as empty.
  const std::vector<StoredCase> cases{
      {R"({"min_coverage": 0.5})", f([](AssessmentFields& x) { x.min_coverage = 0.5; })},
      {R"({"min_coverage": 1, "from_a_newer_version": [1, 2]})", AssessmentFields{}},
      {R"({"max_background_z": null})", AssessmentFields{}},
      {R"({"max_background_z": 3})", f([](AssessmentFields& x) { x.max_background_z = 3.0; })},
      {R"({"use_measured_sky": 0, "relative_thresholds": ""})", f([](AssessmentFields& x) {
         x.use_measured_sky = false;
         x.relative_thresholds = false;
       })},
      {R"({"use_measured_sky": [], "relative_thresholds": "no"})",
       f([](AssessmentFields& x) { x.use_measured_sky = false; })},
      {R"({"threshold_broadband": 19, "relative_narrowband": -2.25, "aggregate": "all_lines"})",
       f([](AssessmentFields& x) {
         x.threshold_broadband = 19.0;
         x.relative_narrowband = -2.25;
         x.aggregate = "all_lines";
       })},
      {R"([1, 2])", AssessmentFields{}},
      {R"("assessment")", AssessmentFields{}},
  };
  for (const auto& c : cases) {
    // Replaces the whole value, so nothing from the previous case leaks into this one.
    put_setting("assessment", parse_json(c.row));
    EXPECT_EQ(load(db()).fields(), c.expected) << c.row;
  }
  // The row still exists here but holds no value, which has to load like a missing row.
  put_setting("assessment", std::nullopt);
  EXPECT_EQ(load(db()), DEFAULTS);
}

// Numbers and text are not coerced, unlike flags: "12" and true are both refused as numbers. Type
// errors carry the "malformed" prefix, range errors do not.
TEST_F(SettingsStore, BadStoredValuesFailAndStayStored) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {R"({"min_coverage": 0})", "min_coverage has to be in (0, 1]"},
      {R"({"min_coverage": 1.5})", "min_coverage has to be in (0, 1]"},
      {R"({"max_background_z": 0})", "max_background_z has to be positive, or unset"},
      {R"({"aggregate": "most_lines"})", "unknown aggregate 'most_lines'"},
      {R"({"gap_minutes": "12"})", "malformed assessment settings: 'gap_minutes' has to be a number"},
      {R"({"threshold_narrowband": true})",
       "malformed assessment settings: 'threshold_narrowband' has to be a number"},
      {R"({"aggregate": 1})", "malformed assessment settings: 'aggregate' has to be text"},
      {R"({"max_background_z": "2"})",
       "malformed assessment settings: 'max_background_z' has to be a number or null"},
  };
  for (const auto& [row, text] : cases) {
    put_setting("assessment", parse_json(row));
    EXPECT_EQ(error_text([&] { load(db()); }), text) << row;
    // A failed load must neither repair nor drop the row.
    EXPECT_EQ(setting("assessment"), parse_json(row));
  }
}

TEST(AssessmentSettings, ConstructionChecksInOrder) {
  // The first two cases break two rules at once to pin the order: aggregate, then min_coverage,
  // then max_background_z. NaN compares false with everything, so the range check has to refuse
  // whatever is not inside (0, 1]. Thresholds and the gap have no range check, hence -5.0 and -1.0
  // pass.
  const std::vector<std::pair<AssessmentFields, std::string>> cases{
      {{.min_coverage = 0.0, .aggregate = "best"}, "unknown aggregate 'best'"},
      {{.min_coverage = 0.0, .max_background_z = -1.0}, "min_coverage has to be in (0, 1]"},
      {{.min_coverage = -0.1}, "min_coverage has to be in (0, 1]"},
      {{.min_coverage = std::nan("")}, "min_coverage has to be in (0, 1]"},
      {{.max_background_z = 0.0}, "max_background_z has to be positive, or unset"},
      {{.min_coverage = 1.0, .aggregate = "all_lines", .max_background_z = 0.001}, "<no error>"},
      {{.threshold_broadband = -5.0, .gap_minutes = -1.0, .min_coverage = 1e-9}, "<no error>"},
  };
  for (const auto& [fields, text] : cases) EXPECT_EQ(error_text([&] { AssessmentSettings{fields}; }), text);
}

TEST(AssessmentSettings, VerdictRecordCarriesTheUsedValuesWithoutOffsets) {
  EXPECT_EQ(json_text(DEFAULTS.as_record()),
            R"({"t_bb": 20.6, "t_nb": 23.1, "min_alt": 20.0, "gap_min": 12.0, "min_coverage": 1.0, )"
            R"("aggregate": "any_line", "max_background_z": null, "use_measured_sky": true, )"
            R"("relative_thresholds": true})");
  const auto z = with([](AssessmentFields& f) { f.max_background_z = 1.5; });
  EXPECT_EQ(z.as_record()["max_background_z"], Json(1.5));
  EXPECT_EQ(DEFAULTS.window(), night::DEFAULT_SETTINGS);
}

struct SiteCase {
  bool relative;
  double sqm;
  // Empty means the site sets no threshold of its own for that band.
  std::optional<double> site_bb, site_nb;
  double bb, nb;
};

TEST(AssessmentSettings, ForSiteMakesThresholdsAbsolute) {
  // A site's own value wins in both modes. Otherwise relative mode adds the offset to sqm, so 20.0
  // gives 20.0 - 0.7 = 19.3 and 20.0 + 1.8 = 21.8, while absolute mode ignores sqm and keeps 20.6
  // and 23.1. Results are rounded to three decimals: 21.23456 becomes 21.235.
  const std::vector<SiteCase> cases{
      {true, 20.0, {}, {}, 19.3, 21.8},
      {true, 21.0, {}, 22.5, 20.3, 22.5},
      {true, 19.876, {}, {}, 19.176, 21.676},
      {true, 18.0, 17.0, 24.0, 17.0, 24.0},
      {false, 17.0, 19.5, {}, 19.5, 23.1},
      {false, 17.0, {}, 21.23456, 20.6, 21.235},
  };
  for (const auto& c : cases) {
    const auto base = c.relative ? with([](AssessmentFields& f) { f.max_background_z = 4.0; })
                                 : with([](AssessmentFields& f) {
                                     f.max_background_z = 4.0;
                                     f.relative_thresholds = false;
                                   });
    const auto site = base.for_site(c.sqm, c.site_bb, c.site_nb);
    // Only the two thresholds may differ from the base; the relative flag, the offsets and
    // max_background_z carry over.
    AssessmentFields expected = base.fields();
    expected.threshold_broadband = c.bb;
    expected.threshold_narrowband = c.nb;
    EXPECT_EQ(site.fields(), expected) << c.sqm;
  }
}

TEST(AssessmentSettings, ForSiteKeepsTheSettingsWhenThePairIsTheAbsoluteOne) {
  // At the reference brightness the offsets must lead back to the absolute defaults, as 21.3 - 0.7
  // = 20.6 and 21.3 + 1.8 = 23.1 do.
  EXPECT_EQ(DEFAULTS.for_site(RELATIVE_REFERENCE_SQM), DEFAULTS);
  // Not rounded: an unrounded pair stays as it is when nothing moves it.
  const auto fine = with([](AssessmentFields& f) {
    f.threshold_broadband = 20.12345;
    f.relative_thresholds = false;
  });
  for (double sqm : {15.0, 21.3, 22.0}) EXPECT_EQ(fine.for_site(sqm), fine) << sqm;
  // Site values equal to the current pair also count as no change, so 20.12345 is not rounded to
  // 20.123.
  EXPECT_EQ(fine.for_site(18.0, 20.12345, 23.1), fine);
}

}  // namespace
