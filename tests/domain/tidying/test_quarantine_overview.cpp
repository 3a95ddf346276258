// The page's one pass over the raw lights (plain columns in table order, names by id, capture order
// restored in memory) against the straightforward read that joins the names and lets SQLite sort:
// both must give the same pot totals and the same sets, members and first-member bandwidths.

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "domain/archive/raw_data.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/tidying/quarantine.hpp"
#include "domain/tidying/quarantine_fixture.hpp"
#include "domain/volumes/storage_paths.hpp"

using namespace corvane;
using namespace corvane::quarantine;

namespace {

using test::QuarantineLight;

Overview joined_and_sorted(db::Session& db, bool include_partial) {
  query::Sql sql = query::Sql(
                       "SELECT f.filter, f.exposure_seconds, f.analysis_status_source, f.analysis_detail,"
                       " f.relative_path, p.name, l.last_known_mount, f.quarantined_at IS NOT NULL"
                       " FROM frame AS f LEFT JOIN project AS p ON p.id = f.project_id"
                       " LEFT JOIN storage_location AS l ON l.id = f.storage_location_id WHERE ") +
                   raw_data::raw_lights("f") + query::Sql(" ORDER BY f.captured_at IS NOT NULL, f.captured_at, f.id");
  Overview out{.pots = quarantine_pots::empty_totals(), .sets = {}};
  std::map<std::tuple<std::string, std::string, std::string>, WorkingSet> sets;
  db.each(sql.text, sql.params, [&](const db::Row& row) {
    const double seconds = row.opt_real(1).value_or(0.0);
    const auto verdict = quarantine_pots::stored_verdict(row.opt_text(2), row, 3);
    quarantine_pots::add_to_totals(out.pots, verdict.pot.pot, seconds, row.boolean(7));
    if (verdict.pot.pot != quarantine_pots::POT_KEEP &&
        (verdict.pot.pot != quarantine_pots::POT_PARTIAL || !include_partial)) {
      return;
    }
    const std::string project = row.opt_text(5).value_or(std::string(UNASSIGNED));
    const std::string filter = row.opt_text(0).value_or(std::string());
    const std::optional<std::string> mount = row.opt_text(6);
    std::optional<std::string> file;
    if (mount && !mount->empty()) file = storage_paths::path_on_volume(*mount, row.text(4));
    const fs::path path = destination::text_path(file.value_or(row.text(4)));
    for (size_t i = 0; i < verdict.pot.usable_lines.size(); ++i) {
      auto [it, added] = sets.try_emplace({project, filter, verdict.pot.usable_lines[i]});
      if (added) {
        it->second = {.project = project, .filter_name = filter, .line = verdict.pot.usable_lines[i],
                      .bandwidth_nm = verdict.usable_bandwidths[i]};
      }
      it->second.sources.push_back(path);
      it->second.seconds += seconds;
    }
  });
  for (auto& [key, set] : sets) out.sets.push_back(std::move(set));
  return out;
}

class QuarantineOverview : public test::QuarantineTest {};

TEST_F(QuarantineOverview, OnePassEqualsTheJoinedSortedRead) {
  // Inserted against capture order, so table order and capture order disagree; the earliest Ha
  // member carries 3 nm, a later one 7 nm.
  light({.path = "late.fits", .lines = {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, .exposure = 0.1,
         .captured_at = "2024-03-02T01:00:00"});
  light({.path = "early.fits", .lines = {{"Ha", true, 3.0}, {"OIII", false}}, .exposure = 0.2,
         .captured_at = "2024-03-01T21:00:00"});
  light({.path = "undated.fits", .lines = {{"Ha", true, 5.0}}, .exposure = 0.3});
  light({.path = "same-time-b.fits", .lines = {{"Ha", true}}, .captured_at = "2024-03-01T22:00:00"});
  light({.path = "same-time-a.fits", .lines = {{"Ha", true}}, .captured_at = "2024-03-01T22:00:00"});
  // One line twice, a reject, a hand verdict, a quarantined keep.
  light({.path = "twice.fits", .lines = {{"Ha", true, 1.0}, {"Ha", true, 2.0}}, .captured_at = "2024-03-01T23:00:00"});
  light({.path = "rej.fits", .lines = {{"Ha", false}}, .captured_at = "2024-03-01T20:00:00"});
  light({.path = "hand.fits", .lines = {{"Ha", true}}, .source = "manual"});
  light({.path = "q.fits", .lines = {{"Ha", true}}, .captured_at = "2024-03-01T19:00:00",
         .quarantined_at = "2024-04-01T00:00:00+00:00"});
  // Two projects of one name share their sets; a project literally named "Unassigned" joins the
  // lights without a project.
  const int64_t twin = project("M 31");
  const int64_t named = project(std::string(UNASSIGNED));
  light({.path = "twin.fits", .lines = {{"Ha", true}}, .project = twin, .captured_at = "2024-03-01T18:00:00"});
  light({.path = "named.fits", .lines = {{"L", true}}, .filter = "L", .project = named});
  light({.path = "none.fits", .lines = {{"L", true}}, .filter = "L", .unassigned = true});
  // No filter and an empty filter are one set; a path leaving its volume stays as stored.
  light({.path = "nof.fits", .lines = {{"Ha", true}}, .filter = std::nullopt});
  light({.path = "empty-filter.fits", .lines = {{"Ha", true}}, .filter = ""});
  light({.path = "../outside.fits", .lines = {{"Ha", true}}, .on_disk = false});
  // A capture time stored as a number sorts before every text; a malformed detail is unassessed.
  const int64_t numbered = light({.path = "numbered.fits", .lines = {{"Ha", true, 9.0}}});
  db().exec("UPDATE frame SET captured_at = 5 WHERE id = ?", {numbered});
  const int64_t broken = light({.path = "broken.fits", .lines = {{"Ha", true}}});
  db().exec("UPDATE frame SET analysis_detail = '{\"lines\": [' WHERE id = ?", {broken});
  // A light on a volume without a known mount keeps its stored text.
  db::StorageLocation away{.label = "Away", .volume_id = "fsuuid-away"};
  db::insert(db(), away);
  const int64_t elsewhere = light({.path = "away/x.fits", .lines = {{"Ha", true}}, .on_disk = false});
  db().exec("UPDATE frame SET storage_location_id = ? WHERE id = ?", {away.id, elsewhere});

  // Stored details the quick verdict read must either read exactly or leave to the full parse.
  const std::vector<std::string> details{
      R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 7}, {"line": "OIII", "usable": false}]})",
      R"({"config": {"a": [1, 2.5e3, -0.0, null, {"b": "c"}]}, "lines": [{"line": "Ha", "usable": true, "bandwidth_nm": -0}]})",
      R"( {"lines":[{"usable":true,"line":"Ha","bandwidth_nm":1e1},{"line":"SII","usable":true,"bandwidth_nm":"3"}]} )",
      R"({"lines": [{"line": "Hα", "usable": true}]})",
      R"({"lines": [{"line": "Hα", "usable": true, "bandwidth_nm": 3.5}]})",
      R"({"lines": [{"line": "Ha", "usable": true}], "lines": [{"line": "OIII", "usable": true}]})",
      R"({"lines": [{"line": 7, "usable": true}, {"line": null, "usable": true}]})",
      R"({"lines": [{"line": ["x"], "usable": true}]})",
      R"({"lines": [{"line": "Ha", "usable": 1}, {"line": "OIII", "usable": true, "usable": false}]})",
      R"({"lines": [3, "x", {"line": "Ha", "usable": true, "bandwidth_nm": 1e999}]})",
      R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 18446744073709551615}]})",
      R"({"lines": [{"line": "Ha", "usable": true}]} x)",
      R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 01}]})",
      R"({"lines": []})",
      R"({"lines": {"line": "Ha"}})",
      R"(["lines"])",
      R"({"lines": [{"line": "Ha", "usable": true, "bandwidth_nm": 2.0, "bandwidth_nm": null}]})",
  };
  for (size_t i = 0; i < details.size(); ++i) {
    const int64_t id = light({.path = "detail" + std::to_string(i) + ".fits", .lines = {{"Ha", true}},
                              .filter = "D" + std::to_string(i)});
    db().exec("UPDATE frame SET analysis_detail = ? WHERE id = ?", {details[i], id});
  }

  for (const bool partial : {true, false}) {
    SCOPED_TRACE(partial);
    const Overview fast = overview(db(), partial);
    const Overview plain = joined_and_sorted(db(), partial);
    EXPECT_EQ(fast.pots, plain.pots);
    EXPECT_EQ(fast.sets, plain.sets);
    // The totals alone add in table order, so sums of fractions may differ in the last place.
    const auto totals = quarantine_pots::summary(db());
    ASSERT_EQ(fast.pots.size(), totals.size());
    for (size_t i = 0; i < totals.size(); ++i) {
      EXPECT_EQ(fast.pots[i].frames, totals[i].frames);
      EXPECT_EQ(fast.pots[i].quarantined, totals[i].quarantined);
      EXPECT_DOUBLE_EQ(fast.pots[i].seconds, totals[i].seconds);
    }
  }
  // Capture order rules the members and the bandwidth: lights without a capture time come first.
  const Overview fast = overview(db());
  const auto ha = std::find_if(fast.sets.begin(), fast.sets.end(), [](const WorkingSet& s) {
    return s.project == "M 31" && s.filter_name == "Ha" && s.line == "Ha";
  });
  ASSERT_NE(ha, fast.sets.end());
  ASSERT_GE(ha->sources.size(), 3u);
  EXPECT_EQ(ha->sources.front().filename(), "undated.fits");
  EXPECT_EQ(ha->bandwidth_nm, 5.0);
}

}  // namespace
