/*
 * Exercises how profile names are cleaned, how a profile record is built and compared, and how
 * profiles are stored. The first tests call functions on hand-written JSON and options. The
 * ProfileLibrary tests go through db(), read each result back, and sometimes reach into the table
 * with plain SQL to set up states the API would not produce. They share a fake clock held in the
 * fixture, so timestamps can be compared as exact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/sky/analysis_profiles.hpp"
#include "support/errors.hpp"
#include "tunables_fixture.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::analysis_profiles;
using analysis_options::AGGREGATE_ALL;
using analysis_options::AGGREGATE_ANY;
using analysis_options::LineOption;
using analysis_options::NightAnalysisOptions;
using analysis_options::WINDOW_MANUAL;
using analysis_options::WINDOW_MODEL;
using analysis_options::WINDOW_RESTRICT;
using corvane::test::error_text;

namespace {

// Returns the kind of the ValueError that the callable throws, subclasses included. A call that
// throws nothing gives "<no error>", so a wrong acceptance shows up as a readable mismatch; other
// exception types pass through to the test framework.
template <class F>
std::string error_kind(F&& fn) {
  try {
    fn();
  } catch (const ValueError& e) {
    return e.kind();
  }
  return "<no error>";
}

// The fixed name differs from the names given to record_for and create, so a test would notice if
// the options' own name were stored instead of the argument.
NightAnalysisOptions night(std::string_view aggregate, double coverage, analysis_options::Lines lines) {
  return NightAnalysisOptions("Night profile", aggregate, coverage, std::move(lines));
}

// The window runs over midnight, so its end is earlier on the clock than its start.
const LineOption LATE(true, WINDOW_RESTRICT, {{"23:00", "02:00"}});

// Cleaning trims the ends and turns each run of spaces, tabs or newlines into one space but keeps
// the case. Normalising also folds case, ß to ss included, so "Straße" and "STRASSE" share one
// key.
TEST(ProfileNames, NormaliseAndClean) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases{
      {"Ha strict", "Ha strict", "ha strict"},
      {"  ha \t Strict\n", "ha Strict", "ha strict"},
      {"Straße", "Straße", "strasse"},
      {"STRASSE", "STRASSE", "strasse"},
      {"ÖLIII  Fokus", "ÖLIII Fokus", "öliii fokus"},
  };
  for (const auto& [typed, cleaned, normalized] : cases) {
    EXPECT_EQ(clean_name(typed), cleaned);
    EXPECT_EQ(normalize(typed), normalized);
  }
  for (const char* blank : {"", "   ", "\t\n"})
    EXPECT_EQ(error_text([&] { clean_name(blank); }), "a profile needs a name") << blank;
}

TEST(ProfileRecords, RecordForMergesLinesAndKeepsUnknownKeys) {
  // The old record mixes the cases of a merge: "note" is not among the options, OIII and SII are
  // lines the new options leave out, SII has no window fields and must not gain any, and Hb holds
  // a list where an object belongs.
  const Json previous = parse_json(
      R"({"version": 0, "name": "Old", "aggregate": "any_line", "min_coverage": 1.0, "note": "kept",)"
      R"( "lines": {"Ha": {"enabled": false}, "OIII": {"enabled": true, "window_mode": "manual", "intervals": []},)"
      R"( "SII": {"enabled": true}, "Hb": [1]}})");
  const auto options = night(AGGREGATE_ALL, 0.5, {{"Ha", LATE}, {"RGB", LineOption()}});
  // Comparing the text checks key order too: existing keys and lines keep their places, Ha is
  // replaced as a whole where it stood, and RGB, being new, goes to the end.
  EXPECT_EQ(json_text(record_for(previous, options, "Mine")),
            R"({"version": 1, "name": "Mine", "aggregate": "all_lines", "min_coverage": 0.5, "note": "kept", )"
            R"("lines": {"Ha": {"enabled": true, "window_mode": "restrict", "intervals": [["23:00", "02:00"]]}, )"
            R"("OIII": {"enabled": true, "window_mode": "manual", "intervals": []}, "SII": {"enabled": true}, )"
            R"("RGB": {"enabled": true, "window_mode": "model", "intervals": []}}})");
  // Without options only the name changes; what is not an object is left behind.
  EXPECT_EQ(json_text(record_for(previous, std::nullopt, "Renamed")),
            R"({"version": 1, "name": "Renamed", "aggregate": "any_line", "min_coverage": 1.0, "note": "kept", )"
            R"("lines": {"Ha": {"enabled": false}, "OIII": {"enabled": true, "window_mode": "manual", "intervals": []}, )"
            R"("SII": {"enabled": true}}})");
  // A previous record that is not an object counts as empty, so without options there is no
  // aggregate or coverage to carry over.
  EXPECT_EQ(json_text(record_for(parse_json("[3]"), std::nullopt, "X")), R"({"version": 1, "name": "X", "lines": {}})");
  // With no previous record the result is the options' own record, changed only in its name.
  EXPECT_EQ(record_for(std::nullopt, options, "Mine"),
            [&] {
              Json r = options.as_record();
              r["name"] = "Mine";
              return r;
            }());
}

TEST(ProfileRecords, SignatureComparesWhatDecidesFrames) {
  const std::set<std::string> ha_oiii{"Ha", "OIII"};
  const auto base = night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption()}, {"OIII", LineOption()}});
  struct Case {
    NightAnalysisOptions other;
    bool equal;
  };
  // Coverage is compared with limited precision: 0.8000001 equals 0.8, but 0.80001 does not.
  // Intervals on a line in model mode make no difference, while the same pair of times in restrict
  // mode does.
  const std::vector<Case> cases{
      {night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption()}}), true},  // a missing line is a default one
      {night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption(true, WINDOW_MODEL, {{"22:00", "23:00"}})}, {"OIII", LineOption()}}),
       true},
      {night(AGGREGATE_ANY, 0.8000001, {{"Ha", LineOption()}, {"OIII", LineOption()}}), true},
      {NightAnalysisOptions("Other name", AGGREGATE_ANY, 0.8, {{"OIII", LineOption()}}), true},
      {night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption()}, {"SII", LineOption(false)}}), true},  // SII is not tonight's
      {night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption(true, WINDOW_RESTRICT, {{"22:00", "23:00"}})}}), false},
      {night(AGGREGATE_ANY, 0.80001, {}), false},
      {night(AGGREGATE_ALL, 0.8, {}), false},
      {night(AGGREGATE_ANY, 0.8, {{"Ha", LineOption(false)}, {"OIII", LineOption()}}), false},
  };
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(signature(cases[k].other, ha_oiii) == signature(base, ha_oiii), cases[k].equal) << k;
  // Only the end of the interval differs, 23:00 against 23:30, and that alone must change the
  // signature.
  const auto a = night(AGGREGATE_ANY, 1.0, {{"Ha", LineOption(true, WINDOW_RESTRICT, {{"22:00", "23:00"}})}});
  const auto b = night(AGGREGATE_ANY, 1.0, {{"Ha", LineOption(true, WINDOW_RESTRICT, {{"22:00", "23:30"}})}});
  EXPECT_NE(signature(a, {"Ha"}), signature(b, {"Ha"}));
}

// ---- The library in the catalogue ----------------------------------------------------------

class ProfileLibrary : public test::TunablesTest {
 protected:
  // The clock source reads now_us_ at every call, so a test moves time forward just by adding to
  // the field.
  void SetUp() override {
    TunablesTest::SetUp();
    clock::set_source([this] { return now_us_; });
  }
  // Counts rows straight from the table, so a refused create that had still written something
  // would be noticed.
  int64_t rows() { return db().query_one("SELECT COUNT(*) FROM analysis_profile")->integer(0); }
  // Microseconds since the epoch: 1,718,000,000 s is 2024-06-10T06:13:20 UTC, the creation time
  // expected below.
  int64_t now_us_ = 1'718'000'000'000'000;
};

TEST_F(ProfileLibrary, CreateStoresTheCleanNameAndRefusesDuplicates) {
  const auto options = night(AGGREGATE_ALL, 0.75, {{"Ha", LATE}});
  const auto made = create(db(), "  ha   Strict ", options);
  EXPECT_EQ(made.name, "ha Strict");
  EXPECT_EQ(made.config, record_for(std::nullopt, options, "ha Strict"));
  EXPECT_EQ(made.created_at, "2024-06-10T06:13:20+00:00");
  EXPECT_EQ(made.updated_at, made.created_at);
  EXPECT_EQ(get(db(), made.id), made);
  EXPECT_EQ(db::get<db::AnalysisProfile>(db(), made.id)->normalized_name, "ha strict");

  // The error text is the normalised name that clashed, not the name as typed.
  EXPECT_EQ(error_text([&] { create(db(), "Ha strict", options); }), "ha strict");
  EXPECT_EQ(error_kind([&] { create(db(), "HA\tSTRICT", options); }), "DuplicateProfileName");
  create(db(), "Straße", options);
  EXPECT_EQ(error_text([&] { create(db(), "STRASSE", options); }), "strasse");
  EXPECT_EQ(error_text([&] { create(db(), " ", options); }), "a profile needs a name");
  // "ha Strict" and "Straße" are stored; the four refused calls added nothing.
  EXPECT_EQ(rows(), 2);
}

TEST_F(ProfileLibrary, ANameTakenByAnotherWriterAtTheWriteIsADuplicate) {
  // Stands in for a writer that takes the name between the check and the write.
  db().exec(
      "CREATE TEMP TRIGGER other_writer BEFORE INSERT ON analysis_profile WHEN NEW.name != 'other' BEGIN "
      "INSERT INTO analysis_profile (name, normalized_name, created_at, updated_at) "
      "VALUES ('other', NEW.normalized_name, '', ''); END");
  // The name is still free when it is checked, because the rival row appears only as the insert
  // starts. A clash at that point must give the same kind as one found beforehand. The trigger's
  // WHEN clause keeps its own insert from firing it again.
  EXPECT_EQ(error_kind([&] { create(db(), "Late Ha", night(AGGREGATE_ANY, 1.0, {})); }), "DuplicateProfileName");
}

TEST_F(ProfileLibrary, ListGetAndDelete) {
  const auto options = night(AGGREGATE_ANY, 1.0, {});
  const auto z = create(db(), "zeta", options);
  const auto a = create(db(), "Alpha", options);
  const auto m = create(db(), "mid", options);
  std::vector<std::string> names;
  for (const auto& p : profiles(db())) names.push_back(p.name);
  // The list comes back by name, not in the order of creation.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "mid", "zeta"}));

  // A stored config that is valid JSON but not an object must read as an empty object instead of
  // failing.
  db().exec("UPDATE analysis_profile SET config = ? WHERE id = ?", {std::string("[1, 2]"), m.id});
  EXPECT_EQ(get(db(), m.id)->config, Json::object());
  EXPECT_EQ(get(db(), 999), std::nullopt);

  delete_profile(db(), a.id);
  delete_profile(db(), a.id);  // already gone elsewhere: no error
  EXPECT_EQ(get(db(), a.id), std::nullopt);
  EXPECT_EQ(profiles(db()).size(), 2u);
  EXPECT_EQ(profiles(db()).back(), z);
}

TEST_F(ProfileLibrary, UpdateReplacesOnlyTheNightsLines) {
  // Ha will be replaced by the update; OIII and SII are missing from the new options and must
  // survive it unchanged.
  const auto made = create(db(), "Narrow", night(AGGREGATE_ANY, 1.0,
                                                 {{"Ha", LineOption()},
                                                  {"OIII", LineOption(true, WINDOW_MANUAL, {{"00:00", "03:00"}})},
                                                  {"SII", LineOption(false)}}));
  // Five seconds on the fake clock separate updated_at, which moves, from created_at, which must
  // not.
  now_us_ += 5'000'000;
  const auto updated = update(db(), made.id, night(AGGREGATE_ALL, 0.5, {{"Ha", LATE}}));
  // The options passed in are called "Night profile", yet an update leaves the stored name alone.
  EXPECT_EQ(updated.name, "Narrow");
  EXPECT_EQ(updated.created_at, made.created_at);
  EXPECT_EQ(updated.updated_at, "2024-06-10T06:13:25+00:00");
  EXPECT_EQ(updated.config["name"], "Narrow");
  EXPECT_EQ(updated.config["aggregate"], "all_lines");
  EXPECT_EQ(updated.config["min_coverage"], 0.5);
  EXPECT_EQ(updated.config["lines"]["Ha"], LATE.as_record());
  EXPECT_EQ(updated.config["lines"]["OIII"], made.config["lines"]["OIII"]);
  EXPECT_EQ(updated.config["lines"]["SII"], made.config["lines"]["SII"]);
  EXPECT_EQ(get(db(), made.id), updated);

  // Hb was never stored and so reads as a default line, while Ha and OIII come from the record.
  const auto read = updated.options({"Ha", "Hb", "OIII"}, AGGREGATE_ANY, 1.0);
  EXPECT_EQ(read.line("Ha"), LATE);
  EXPECT_EQ(read.line("Hb"), LineOption());
  EXPECT_EQ(read.line("OIII").window_mode(), "manual");

  EXPECT_EQ(error_text([&] { update(db(), 99, night(AGGREGATE_ANY, 1.0, {})); }), "unknown analysis profile 99");
  EXPECT_EQ(error_kind([&] { update(db(), 99, night(AGGREGATE_ANY, 1.0, {})); }), "UnknownProfile");
}

TEST_F(ProfileLibrary, RenameKeepsTheConfiguration) {
  const auto made = create(db(), "Ha strict", night(AGGREGATE_ALL, 0.9, {{"Ha", LATE}}));
  const auto other = create(db(), "Broad", night(AGGREGATE_ANY, 1.0, {}));
  // Plants a number where a line object belongs, directly in the table, since options hold only
  // LineOption values.
  db().exec("UPDATE analysis_profile SET config = json_set(config, '$.lines.Hb', 5) WHERE id = ?", {made.id});

  // The extra microsecond makes the fraction appear in the timestamp text; whole seconds are
  // written without one.
  now_us_ += 1'000'001;
  // The new name normalises to the same key as the old one, so the duplicate check must not count
  // the profile's own row.
  const auto renamed = rename(db(), made.id, "  HA   strict");
  EXPECT_EQ(renamed.name, "HA strict");
  EXPECT_EQ(db::get<db::AnalysisProfile>(db(), made.id)->normalized_name, "ha strict");
  EXPECT_EQ(renamed.updated_at, "2024-06-10T06:13:21.000001+00:00");
  Json expected = made.config;
  expected["name"] = "HA strict";
  EXPECT_EQ(renamed.config, expected);  // the non-object line entry is gone as well

  EXPECT_EQ(error_text([&] { rename(db(), other.id, "ha STRICT"); }), "ha strict");
  EXPECT_EQ(get(db(), other.id), other);
  EXPECT_EQ(error_kind([&] { rename(db(), 404, "Lost"); }), "UnknownProfile");
  // The name is checked before the id: 404 does not exist, yet the blank name is what gets
  // reported.
  EXPECT_EQ(error_text([&] { rename(db(), 404, "  "); }), "a profile needs a name");
}

}  // namespace
