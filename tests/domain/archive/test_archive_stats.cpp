/*
 * Checks the archive-wide totals and the SQL pieces that decide which frames go into them. The
 * tests write their projects and frames through the archive fixture, then compare the totals with
 * sums worked out by hand. The pieces are also placed in small queries of their own, so that a
 * wrong selection shows up as a set of ids and not only as a wrong sum. Empty tables are covered
 * as well, where SQL aggregates can give NULL instead of zero.
 */
#include <gtest/gtest.h>

#include "domain/archive/archive_fixture.hpp"
#include "domain/archive/stats.hpp"

using namespace corvane;
using stats::ArchiveTotals;

namespace {

using Stats = test::ArchiveTest;

TEST_F(Stats, EmptyCatalogueHasZeroTotals) { EXPECT_EQ(stats::archive_totals(db()), ArchiveTotals{}); }

TEST_F(Stats, TotalsCountScienceLightsAndEveryFrame) {
  const int64_t p = project({.name = "M 31"});
  frame({.project_id = p, .file_size_bytes = 100, .frame_type = "light", .exposure_seconds = 300.0});
  // Excluded by hand: its 200 s stay in the integration time but leave the usable time, hence 500
  // against 300 below.
  frame({.project_id = p,
         .file_size_bytes = 100,
         .frame_type = "light",
         .exposure_seconds = 200.0,
         .capture_purpose = "science",
         .analysis_status = "excluded",
         .analysis_status_source = "manual"});
  // A light without exposure or size still counts once.
  frame({.project_id = p, .frame_type = "light"});
  // Auxiliary, processed and calibration frames add size but no light or exposure.
  frame({.project_id = p,
         .file_size_bytes = 10,
         .frame_type = "light",
         .exposure_seconds = 60.0,
         .capture_purpose = "auxiliary"});
  frame({.project_id = p,
         .file_size_bytes = 1000,
         .frame_type = "light",
         .exposure_seconds = 600.0,
         .processing_origin = "integrated"});
  frame({.project_id = p,
         .file_size_bytes = 1000,
         .frame_type = "master",
         .exposure_seconds = 600.0,
         .processing_origin = "integrated"});
  // A frame without a project still adds to the frame count and the bytes.
  frame({.file_size_bytes = 5, .frame_type = "dark", .exposure_seconds = 300.0});
  frame({.project_id = p, .file_size_bytes = 5, .frame_type = "flat", .exposure_seconds = 1.0});

  // The bytes are 100 + 100 + 10 + 1000 + 1000 + 5 + 5; the light without a size adds nothing.
  EXPECT_EQ(stats::archive_totals(db()), (ArchiveTotals{.frames = 8,
                                                        .lights = 3,
                                                        .integration_seconds = 500.0,
                                                        .usable_integration_seconds = 300.0,
                                                        .total_bytes = 2220}));
}

// The statistics flags: which material archive-wide figures count.
TEST_F(Stats, StatisticsFlagsDecideWhatIsCounted) {
  const int64_t plain = project({.name = "plain"});
  // Only hidden and out of statistics together take a project out of the figures; the next two
  // projects carry one flag each and stay counted.
  const int64_t uncounted = project({.name = "hidden, out", .hidden = true, .in_statistics = false});
  const int64_t hidden = project({.name = "hidden, counted", .hidden = true});
  const int64_t out_only = project({.name = "visible, out", .in_statistics = false});
  const int64_t uncounted_mosaic = project({.name = "mosaic, hidden, out", .hidden = true, .in_statistics = false});
  // This panel sets neither flag itself and drops out through its mosaic.
  const int64_t panel_of_uncounted = project({.name = "panel of it", .mosaic_id = uncounted_mosaic});
  const int64_t hidden_mosaic = project({.name = "mosaic, hidden", .hidden = true});
  const int64_t panel_of_hidden = project({.name = "panel of a hidden one", .mosaic_id = hidden_mosaic});
  const int64_t visible_mosaic = project({.name = "mosaic"});
  const int64_t panel_of_visible = project({.name = "panel of a visible one", .mosaic_id = visible_mosaic});

  std::map<int64_t, int64_t> frame_of;
  std::set<int64_t> counted_frames;
  for (const int64_t p : {plain, uncounted, hidden, out_only, uncounted_mosaic, panel_of_uncounted, hidden_mosaic,
                          panel_of_hidden, visible_mosaic, panel_of_visible}) {
    // One byte and ten seconds per frame let the totals be read as frame counts.
    frame_of[p] = frame({.project_id = p, .file_size_bytes = 1, .frame_type = "light", .exposure_seconds = 10.0});
  }
  const int64_t loose = frame({.file_size_bytes = 1, .frame_type = "light", .exposure_seconds = 10.0});

  const auto counted = frames_where(stats::COUNTED("f"));
  // Eleven frames less those of the uncounted project, the uncounted mosaic and its panel leave
  // eight.
  const std::set<int64_t> expected{
      frame_of[plain],           frame_of[hidden],         frame_of[out_only],         frame_of[hidden_mosaic],
      frame_of[panel_of_hidden], frame_of[visible_mosaic], frame_of[panel_of_visible], loose};
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(stats::archive_totals(db()), (ArchiveTotals{.frames = 8,
                                                        .lights = 8,
                                                        .integration_seconds = 80.0,
                                                        .usable_integration_seconds = 80.0,
                                                        .total_bytes = 8}));

  const auto ids = [&](const query::Sql& sql) {
    std::set<int64_t> out;
    for (const auto& row : db().query(sql.text, sql.params)) out.insert(row.integer(0));
    return out;
  };
  // The id list includes panels of an uncounted mosaic, whereas the row condition after it leaves
  // the panel out and finds only projects that carry both flags themselves.
  EXPECT_EQ(ids(stats::UNCOUNTED_PROJECT_IDS()), (std::set<int64_t>{uncounted, uncounted_mosaic, panel_of_uncounted}));
  EXPECT_EQ(ids(query::Sql("SELECT p.id FROM project AS p WHERE ") + stats::UNCOUNTED_PROJECT("p")),
            (std::set<int64_t>{uncounted, uncounted_mosaic}));
  // Being out of statistics plays no part in visibility, so out_only stays, while panels of hidden
  // mosaics go with them.
  EXPECT_EQ(ids(query::Sql("SELECT id FROM project WHERE ") + stats::VISIBLE_PROJECT()),
            (std::set<int64_t>{plain, out_only, panel_of_visible, visible_mosaic}));
}

TEST_F(Stats, AggregateBuildingBlocksOverNoRowsGiveZero) {
  const query::Sql sql = query::Sql("SELECT ") + stats::seconds_where(stats::IS_LIGHT()) + query::Sql(", ") +
                         stats::count_where(stats::IS_LIGHT()) + query::Sql(" FROM frame");
  // An aggregate query without GROUP BY returns one row even over an empty table, so there is a
  // row to read. SQLite's plain SUM would be NULL in it, which the blocks must turn into zero.
  const auto row = db().query_one(sql.text, sql.params);
  EXPECT_EQ(row->real(0), 0.0);
  EXPECT_EQ(row->integer(1), 0);
}

}  // namespace
