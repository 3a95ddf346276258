#include <gtest/gtest.h>

#include "domain/projects/project_fixture.hpp"
#include "domain/projects/quarantine_pots.hpp"

using namespace corvane;
using quarantine_pots::Pot;
using quarantine_pots::PotSummary;

namespace {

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
  const Json odd_entries = {
      {"lines", Json::array({Json{{"line", "Ha"}, {"usable", "yes"}}, 7, Json{{"line", "OIII"}}})}};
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

class PotSummaries : public test::ProjectTest {};

TEST_F(PotSummaries, AlwaysFourPotsOverRawScienceLights) {
  EXPECT_EQ(quarantine_pots::summary(db(), project_id),
            (std::vector<PotSummary>{
                {"keep", 0, 0.0, 0}, {"partial", 0, 0.0, 0}, {"reject", 0, 0.0, 0}, {"unassessed", 0, 0.0, 0}}));
  judged({.exposure = 120.0}, {{"Ha", true}});
  judged({.exposure = 60.0, .quarantined_at = "2024-05-01T10:00:00+00:00"}, {{"Ha", false}});
  judged({.exposure = std::nullopt}, {{"Ha", false}});
  light({.exposure = 30.0});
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
  EXPECT_EQ(quarantine_pots::summary(db())[3].frames, 3);  // the whole archive
}

TEST_F(PotSummaries, MalformedStoredDetailCountsAsUnassessed) {
  const int64_t id = judged({}, {{"Ha", true}});
  db().exec("UPDATE frame SET analysis_detail = '{not json' WHERE id = ?", {id});
  EXPECT_EQ(quarantine_pots::summary(db(), project_id)[3].frames, 1);
}

}  // namespace
