/*
 * Checks how a light is sorted into one of four pots, keep, partial, reject or unassessed, from
 * its stored window verdict. pot_of() works on parsed detail, stored_verdict() reaches the same
 * answer straight from the stored text, and summary() adds up frames and seconds per pot for one
 * project or for the whole archive. A verdict counts only when its source is talix_window; with
 * other sources, or with detail that cannot be read, the light is unassessed.
 */
#include <gtest/gtest.h>

#include "domain/projects/project_fixture.hpp"
#include "domain/projects/quarantine_pots.hpp"

using namespace corvane;
using quarantine_pots::Pot;
using quarantine_pots::PotSummary;

namespace {

// An expected value of {} stands for the default Pot, which is the unassessed one without lines.
// The last check of the test pins that default down.
struct PotCase {
  const char* name;
  std::optional<std::string> source;
  std::optional<Json> detail;
  Pot expected;
};

TEST(QuarantinePots, PotOfAVerdict) {
  const Json duo_kept = test::window_lines({{"Ha", true}, {"OIII", true}});
  const Json duo_half = test::window_lines({{"Ha", true}, {"OIII", false}});
  const Json duo_none = test::window_lines({{"Ha", false}, {"OIII", false}});
  // The text "yes" and a missing flag both count as not usable, and the bare 7 is skipped. Two
  // unusable lines remain, so the result is reject and not partial.
  const Json odd_entries = {
      {"lines", Json::array({Json{{"line", "Ha"}, {"usable", "yes"}}, 7, Json{{"line", "OIII"}}})}};
  // The second group of rows reuses detail that would give keep, so only the source or the shape
  // of the detail can turn the result into unassessed.
  const std::vector<PotCase> cases{
      {"every line usable", "talix_window", duo_kept, {"keep", {"Ha", "OIII"}, {}}},
      {"some lines usable", "talix_window", duo_half, {"partial", {"Ha"}, {"OIII"}}},
      {"no line usable", "talix_window", duo_none, {"reject", {}, {"Ha", "OIII"}}},
      {"only a true flag is usable; non-objects skipped", "talix_window", odd_entries, {"reject", {}, {"Ha", "OIII"}}},
      {"hand verdict with window lines", "manual", duo_kept, {}},
      {"untouched default", "auto", duo_kept, {}},
      {"no source", std::nullopt, duo_kept, {}},
      {"no detail", "talix_window", std::nullopt, {}},
      {"detail not an object", "talix_window", Json::array({1}), {}},
      {"empty line list", "talix_window", Json{{"lines", Json::array()}}, {}},
      {"line list null", "talix_window", Json{{"lines", nullptr}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quarantine_pots::pot_of(c.source, c.detail), c.expected) << c.name;
  }
  EXPECT_EQ(Pot{}.pot, "unassessed");
}

// The stored text is read without building the whole detail; it must sort every text exactly as
// the full parse does, including texts no assessment writes.
TEST(QuarantinePots, StoredVerdictAgreesWithTheFullParse) {
  // The bandwidth list has one entry for each usable line, in order, and an entry is empty when
  // that line gives no number. Unusable lines add no entry.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::optional<double>> bandwidths;
  };
  // Flags nested in the configuration or in the coverage list must not be mistaken for those of a
  // line. Where a key is repeated the last value wins, so a later "lines" replaces the whole
  // earlier list. An error anywhere, even after a complete list or in one number, discards
  // everything read up to then.
  const std::vector<Case> cases{
      {"duo, one out",
       R"({"analysis_config": {"lines": [{"line": "x", "usable": false}]}, "lines": [{"line": "Ha", "usable": true,)"
       R"( "bandwidth_nm": 7.0, "coverage": [1, {"usable": false}]}, {"line": "OIII", "usable": false}]})",
       {7.0}},
      {"integer and missing bandwidth", R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 3},)"
                                        R"( {"line": "OIII", "usable": true, "bandwidth_nm": "7"}, {"usable": true}]})",
       {3.0, std::nullopt, std::nullopt}},
      {"repeated keys take the last value",
       R"({"lines": [{"line": "Ha", "usable": true}], "lines": [{"line": "S", "line": "OIII", "usable": true,)"
       R"( "usable": false, "bandwidth_nm": 1, "bandwidth_nm": null}]})",
       {}},
      {"line names that are no text", R"({"lines": [{"line": 7.5, "usable": true}, {"line": null, "usable": true},)"
                                      R"( {"line": true, "usable": true}, {"line": -3, "usable": false}]})",
       {std::nullopt, std::nullopt, std::nullopt}},
      {"line names that are lists or objects", R"({"lines": [{"line": ["Ha", 1], "usable": true},)"
                                               R"( {"line": {"b": 1, "a": [2]}, "usable": false}]})",
       {std::nullopt}},
      {"odd entries and flags", R"({"lines": [7, [{"line": "Ha", "usable": true}], {"line": "S", "usable": "true"},)"
                                R"( {"line": "O", "usable": {"x": true}}, "Ha"]})",
       {}},
      {"only odd entries", R"({"lines": [1, "two", null]})", {}},
      {"empty list", R"({"lines": []})", {}},
      {"lines not a list", R"({"lines": {"line": "Ha", "usable": true}})", {}},
      {"list then text", R"({"lines": [{"line": "Ha", "usable": true}], "lines": "gone"})", {}},
      {"top level a list", R"([{"lines": [{"line": "Ha", "usable": true}]}])", {}},
      {"top level text", R"("lines")", {}},
      {"malformed", R"({"lines": [{"line": "Ha", "usable": true})", {}},
      {"trailing text", R"({"lines": [{"line": "Ha", "usable": true}]} x)", {}},
      {"number out of range", R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 1e99999}]})", {}},
      {"broken UTF-8", "{\"lines\": [{\"line\": \"H\xff\", \"usable\": true}]}", {}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    // Text that fails to parse leaves this empty, and pot_of() then answers unassessed. That is
    // the answer the direct reader has to give as well.
    std::optional<Json> parsed;
    try {
      parsed = parse_json(c.text);
    } catch (const Error&) {
    }
    const auto read = quarantine_pots::stored_verdict(std::string("talix_window"), c.text);
    EXPECT_EQ(read.pot, quarantine_pots::pot_of(std::string("talix_window"), parsed)) << c.name;
    EXPECT_EQ(read.usable_bandwidths, c.bandwidths) << c.name;
    // For a hand verdict the text plays no part, so even a valid keep detail yields the default
    // value.
    EXPECT_EQ(quarantine_pots::stored_verdict(std::string("manual"), c.text), quarantine_pots::StoredVerdict{})
        << c.name;
  }
}

class PotSummaries : public test::ProjectTest {};

TEST_F(PotSummaries, AlwaysFourPotsOverRawScienceLights) {
  // All four pots are returned in a fixed order even with no lights, which is why the checks below
  // may index the result directly.
  EXPECT_EQ(quarantine_pots::summary(db(), project_id),
            (std::vector<PotSummary>{
                {"keep", 0, 0.0, 0}, {"partial", 0, 0.0, 0}, {"reject", 0, 0.0, 0}, {"unassessed", 0, 0.0, 0}}));
  judged({.exposure = 120.0}, {{"Ha", true}});
  // Being quarantined does not take a light out of its pot. It still counts as a frame and is also
  // counted in the last column.
  judged({.exposure = 60.0, .quarantined_at = "2024-05-01T10:00:00+00:00"}, {{"Ha", false}});
  // A light without an exposure adds a frame but no seconds, so reject shows 2 frames and 60
  // seconds.
  judged({.exposure = std::nullopt}, {{"Ha", false}});
  light({.exposure = 30.0});
  // The detail alone would mean keep, but the manual source puts this light among the unassessed:
  // 2 frames of 30 seconds each.
  light({.exposure = 30.0, .source = "manual", .detail = test::window_lines({{"Ha", true}})});
  // Neither auxiliary lights, flats, processing output nor other projects count.
  judged({.purpose = "auxiliary"}, {{"Ha", true}});
  light({.frame_type = "flat"});
  light({.origin = "integrated"});
  const int64_t other = project({.name = "M 33"});
  light({}, other);

  const auto pots = quarantine_pots::summary(db(), project_id);
  EXPECT_EQ(pots,
            (std::vector<PotSummary>{
                {"keep", 1, 120.0, 0}, {"partial", 0, 0.0, 0}, {"reject", 2, 60.0, 1}, {"unassessed", 2, 60.0, 0}}));
  EXPECT_EQ(pots[2].label(), "no line usable");
  // The two unassessed lights of this project and the one in the other project make 3.
  EXPECT_EQ(quarantine_pots::summary(db())[3].frames, 3);  // the whole archive
}

TEST_F(PotSummaries, MalformedStoredDetailCountsAsUnassessed) {
  const int64_t id = judged({}, {{"Ha", true}});
  // The text is broken directly in the database, after a normal insert. The summary must neither
  // throw nor lose the frame, only move it from keep to unassessed.
  db().exec("UPDATE frame SET analysis_detail = '{not json' WHERE id = ?", {id});
  EXPECT_EQ(quarantine_pots::summary(db(), project_id)[3].frames, 1);
}

}  // namespace
