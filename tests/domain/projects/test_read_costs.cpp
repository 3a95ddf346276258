// The read models cost a fixed number of statements however large the archive is: the same
// for one observing night as for three hundred.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain/archive/stats.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/night_summaries.hpp"
#include "domain/projects/project_summaries.hpp"
#include "domain/projects/project_visibility.hpp"
#include "domain/projects/read_models_fixture.hpp"

using namespace corvane;

namespace {

// The fixture builds nights that vary in site, project and filter, because a read that queried per
// block, per project or per site would show it as a growing statement count.
class ReadCosts : public test::ReadModelTest {
 protected:
  void SetUp() override {
    ReadModelTest::SetUp();
    near_ = site("Near", 48.0, 11.0, "Europe/Berlin");
    rig_ = setup("Rig");
    db::FilterDefinition ha{.raw_name = "Ha", .kind = "narrowband", .lines = Json::parse(R"([{"line": "Ha"}])")};
    db::insert(db(), ha);
    // The mosaic must exist before its panel, which stores the mosaic's id. It is hidden and kept
    // out of the statistics, so nights filed under the panel have a parent with settings of its
    // own.
    const int64_t mosaic = project({.name = "Mosaic", .hidden = true, .in_statistics = false});
    mosaic_panel_ = project({.name = "Panel", .mosaic_id = mosaic});
  }

  // Night `i` from 2020-01-01 on: a project, a block with science and auxiliary lights of two
  // filters, darks, and a site found by its header position every other night.
  std::string add_night(int i) {
    // Months are cut to 28 days, so each date is valid, and 336 = 12 × 28 nights fill a year
    // before a date could repeat. For i = 299: 299 / 336 = 0, 299 / 28 = 10 and 299 % 28 = 19,
    // giving 2020-11-20.
    const std::string night = std::to_string(2020 + i / 336) + "-" + two(i / 28 % 12 + 1) + "-" + two(i % 28 + 1);
    // Nights 5, 15, 25 and so on share the one panel; the others get a project each, so the number
    // of projects grows with the archive too.
    const int64_t p = i % 10 == 5 ? mosaic_panel_ : project({.name = "Target " + std::to_string(i)});
    db::ObservingSession s{.setup_id = rig_};
    if (i % 2 == 0) s.site_id = near_;
    else {
      s.site_lat = 48.01;
      s.site_lon = 11.0;
    }
    const int64_t b = on_night(night, p, s);
    for (const char* filter : {"Ha", "OIII"}) {
      light(b, 300.0, {.captured_at = night + "T21:00:00+00:00", .filter = filter, .bayer_pattern = "RGGB"});
    }
    auxiliary(b, 10.0, {.captured_at = night + "T20:00:00+00:00"});
    dark(b);
    blocks_.push_back(b);
    return night;
  }

  std::vector<int64_t> blocks_;

 private:
  static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  int64_t near_ = 0;
  int64_t rig_ = 0;
  int64_t mosaic_panel_ = 0;
};

TEST_F(ReadCosts, OneNightAndThreeHundredCostTheSameStatements) {
  const std::string first = add_night(0);
  // An auxiliary-only block on the first night.
  auxiliary(on_night(first), 10.0, {.captured_at = first + "T19:00:00+00:00"});

  // The lambdas capture by reference, so session_dossiers sees one id in blocks_ on the first pass
  // and 300 on the second. That stays below the 500 ids of one chunk, so its count may not change
  // either.
  const std::vector<std::pair<std::string, std::function<void()>>> reads{
      {"project_summaries", [&] { project_summaries::project_summaries(db()); }},
      {"visible_projects", [&] { project_summaries::project_summaries(db(), std::nullopt, false); }},
      {"night_summaries", [&] { night_summaries::night_summaries(db()); }},
      {"one_night", [&] { night_summaries::night_summaries(db(), std::vector<std::string>{first}); }},
      {"session_dossiers", [&] { night_summaries::session_dossiers(db(), blocks_); }},
      {"session_activity", [&] { activity::session_activity(db()); }},
      {"one_day", [&] { activity::session_activity(db(), std::vector<std::string>{first}); }},
      {"annual_activity", [&] { activity::annual_activity(db()); }},
      {"archive_totals", [&] { stats::archive_totals(db()); }},
      {"archive_scope", [&] { stats::archive_scope(db()); }},
      {"archive_tasks", [&] { stats::archive_tasks(db()); }},
      {"visibility", [&] { project_visibility::overview(db()); }},
  };
  // Each read gets a fresh counter, which keeps its cost apart from that of the reads before it.
  const auto costs = [&] {
    std::vector<int> out;
    for (const auto& [name, read] : reads) {
      test::StatementCounter counter(db());
      read();
      out.push_back(counter.count());
    }
    return out;
  };
  const std::vector<int> one = costs();
  for (int i = 1; i < 300; ++i) add_night(i);
  // 300 blocks from add_night plus the auxiliary-only block, which has a summary of its own
  // although it shares the first date.
  ASSERT_EQ(night_summaries::night_summaries(db()).size(), 301u);
  const std::vector<int> many = costs();
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(reads[i].first);
    // Without this check, a read that ran no statement would pass the comparison as 0 == 0.
    EXPECT_GT(one[i], 0);
    EXPECT_EQ(one[i], many[i]);
  }
}

TEST_F(ReadCosts, IdListsAreBoundInChunksOf500) {
  std::vector<int64_t> ids;
  // One id more than a chunk holds, so the list splits into 500 and 1.
  for (int i = 0; i < 501; ++i) ids.push_back(on_night("2024-01-01"));
  const auto cost = [&](std::vector<int64_t> list) {
    test::StatementCounter counter(db());
    EXPECT_EQ(night_summaries::session_dossiers(db(), list).size(), list.size());
    return counter.count();
  };
  const int one_chunk = cost({ids.begin(), ids.begin() + 500});
  // The second chunk holds a single id yet costs as much as the full one, so the cost follows the
  // number of chunks and not the number of ids.
  EXPECT_EQ(cost(ids), 2 * one_chunk);
}

}  // namespace
