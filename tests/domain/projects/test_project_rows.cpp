/*
 * Checks how the lights of a project are read into display rows and how usable and unusable lines
 * are put into words. The tests store lights with verdicts, capture times, sites or measurements,
 * call light_rows() for the whole project or for chosen blocks, and compare the frame ids for
 * order and membership before looking at single rows. Rows are then addressed by index, so each
 * test depends on the capture times it gave its lights.
 */
#include <gtest/gtest.h>

#include "domain/projects/project_fixture.hpp"
#include "domain/projects/subframe_rows.hpp"

using namespace corvane;
using subframe_rows::LightRow;

namespace {

// Four shapes of text: every line usable gives a plain list, a mixture puts the unusable ones in
// brackets, nothing usable gives "none of", and no lines at all give an empty text.
TEST(SubframeLines, Text) {
  struct Case {
    std::vector<std::string> usable, unusable;
    const char* text;
  };
  const std::vector<Case> cases{{{"Ha", "OIII"}, {}, "Ha, OIII"},
                                {{"Ha"}, {"OIII"}, "Ha (OIII out)"},
                                {{}, {"Ha", "OIII"}, "none of Ha, OIII"},
                                {{}, {}, ""}};
  for (const auto& c : cases) EXPECT_EQ(subframe_rows::lines_text(c.usable, c.unusable), c.text) << c.text;
}

class SubframeRows : public test::ProjectTest {
 protected:
  // Reduces rows to their frame ids, so one comparison shows which lights were listed and in what
  // order.
  std::vector<int64_t> ids(const std::vector<LightRow>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.frame_id);
    return out;
  }
};

TEST_F(SubframeRows, RowsInCaptureOrderWithVerdictAndPot) {
  const int64_t b = night("2024-03-01");
  // Stored first but captured last, so the expected order cannot come from the ids. One usable and
  // one unusable line make its pot "partial".
  const int64_t duo = judged({.block = b,
                              .filter = "Duo",
                              .captured_at = "2024-03-01T22:10:05+00:00",
                              .path = "M31/2024-03-01/duo_1.fits",
                              .file_name = "duo_1.fits"},
                             {{"Ha", true}, {"OIII", false}});
  // A decision by hand that still holds window lines in its detail. The row must keep the decision
  // and its reason but show neither a pot nor lines from that detail.
  const int64_t by_hand = light({.block = b,
                                 .captured_at = "2024-03-01T21:00:00+00:00",
                                 .status = "excluded",
                                 .source = "manual",
                                 .reason = "decided by hand: excluded",
                                 .detail = test::window_lines({{"Ha", true}}),
                                 .path = "M31/2024-03-01/hand.fits",
                                 .file_name = ""});
  // This light has no block, exposure or capture time. It sorts before the dated lights instead of
  // being dropped.
  const int64_t no_time = light({.exposure = std::nullopt, .captured_at = std::nullopt});
  // Never listed: flats, auxiliary lights and processing output of the project, other projects.
  light({.block = b, .frame_type = "flat"});
  light({.block = b, .purpose = "auxiliary"});
  light({.block = b, .origin = "integrated"});
  light({}, project({.name = "M 33"}));

  const auto rows = subframe_rows::light_rows(db(), project_id);
  ASSERT_EQ(ids(rows), (std::vector<int64_t>{no_time, by_hand, duo}));

  // Missing values take different forms in a row: the time reads "-", the night stays null, and
  // the exposure becomes 0.0.
  EXPECT_EQ(rows[0].time_of_night(), "-");
  EXPECT_EQ(rows[0].night, std::nullopt);
  EXPECT_EQ(rows[0].exposure_seconds, 0.0);
  EXPECT_EQ(rows[0].pot, "unassessed");

  EXPECT_EQ(rows[1].file_name, "hand.fits");  // from the path when the stored name is empty
  EXPECT_TRUE(rows[1].by_hand());
  EXPECT_EQ(rows[1].status, "excluded");
  EXPECT_EQ(rows[1].reason, "decided by hand: excluded");
  EXPECT_EQ(rows[1].pot, "unassessed");
  EXPECT_EQ(rows[1].lines, "");

  // The whole row is compared; fields not named here, such as the zone and the measured
  // background, keep their default values.
  EXPECT_EQ(rows[2], (LightRow{.frame_id = duo,
                               .file_name = "duo_1.fits",
                               .night = "2024-03-01",
                               .captured_at = "2024-03-01T22:10:05+00:00",
                               .filter_name = "Duo",
                               .exposure_seconds = 300.0,
                               .status = "included",
                               .source = "talix_window",
                               .reason = std::nullopt,
                               .pot = "partial",
                               .lines = "Ha (OIII out)"}));
  // The block has no site and so no zone, and the clock time is shown as stored, in UTC.
  EXPECT_EQ(rows[2].time_of_night(), "22:10:05");
  EXPECT_FALSE(rows[2].by_hand());
}

// The site's zone reaches each light: from the assigned site, else from the site the block's
// header position matches; a block with neither has none.
TEST_F(SubframeRows, EachLightCarriesTheZoneOfItsNightsSite) {
  // The last argument is the zone. The first block names this site by id, while the second matches
  // La Palma only through its coordinates.
  const int64_t berlin = site("Berlin", 52.5, 13.4, 21.0, std::nullopt, "Europe/Berlin");
  site("La Palma", 28.76, -17.88, 21.8, std::nullopt, "Atlantic/Canary");
  const int64_t assigned = block({.project_id = project_id, .session_date = "2024-03-01", .site_id = berlin});
  const int64_t matched =
      block({.project_id = project_id, .session_date = "2024-03-02", .site_lat = 28.76, .site_lon = -17.88});
  const int64_t unknown = night("2024-03-03");
  const int64_t a = light({.block = assigned, .captured_at = "2024-03-01T22:00:00+00:00"});
  const int64_t m = light({.block = matched, .captured_at = "2024-03-02T22:00:00+00:00"});
  const int64_t u = light({.block = unknown, .captured_at = "2024-03-03T22:00:00+00:00"});
  const auto rows = subframe_rows::light_rows(db(), project_id);
  ASSERT_EQ(ids(rows), (std::vector<int64_t>{a, m, u}));
  EXPECT_EQ(rows[0].timezone, "Europe/Berlin");
  // Berlin is one hour ahead of UTC on 1 March, so the stored 22:00 becomes 23:00.
  EXPECT_EQ(rows[0].time_of_night(), "23:00:00");
  EXPECT_TRUE(rows[0].local_time());
  EXPECT_EQ(rows[1].timezone, "Atlantic/Canary");
  // The Canaries are on UTC in early March, so the converted time looks the same as the
  // unconverted one below; here it is the timezone field that shows the match was made.
  EXPECT_EQ(rows[1].time_of_night(), "22:00:00");
  EXPECT_EQ(rows[2].timezone, std::nullopt);
  EXPECT_FALSE(rows[2].local_time());
  EXPECT_EQ(rows[2].time_of_night(), "22:00:00");
}

TEST_F(SubframeRows, OnlyTheChosenBlocksAreRead) {
  const int64_t first = night("2024-03-01");
  const int64_t second = night("2024-03-02");
  const int64_t a = light({.block = first, .captured_at = "2024-03-01T22:00:00+00:00"});
  const int64_t b = light({.block = second, .captured_at = "2024-03-02T22:00:00+00:00"});
  // A light without a block can only be reached by reading the whole project; no choice of blocks
  // includes it.
  const int64_t loose = light({.captured_at = "2024-03-03T22:00:00+00:00"});

  EXPECT_EQ(ids(subframe_rows::light_rows(db(), project_id, std::vector<int64_t>{second})), (std::vector<int64_t>{b}));
  EXPECT_EQ(ids(subframe_rows::light_rows(db(), project_id, std::vector<int64_t>{first, second})),
            (std::vector<int64_t>{a, b}));
  EXPECT_EQ(ids(subframe_rows::light_rows(db(), project_id)), (std::vector<int64_t>{a, b, loose}));
  // A block of another project is not a way into its lights.
  const int64_t foreign = night("2024-03-01", project({.name = "M 33"}));
  light({.block = foreign});
  EXPECT_TRUE(subframe_rows::light_rows(db(), project_id, std::vector<int64_t>{foreign}).empty());

  // The counter starts after the test data has been written, so it sees only the reads that
  // follow.
  test::StatementCounter counter(db());
  // An empty list means no blocks were chosen and is not the same as leaving the argument out,
  // which reads everything. It returns without asking the database.
  EXPECT_TRUE(subframe_rows::light_rows(db(), project_id, std::vector<int64_t>{}).empty());
  EXPECT_EQ(counter.count(), 0);
  subframe_rows::light_rows(db(), project_id, std::vector<int64_t>{first});
  // The total is still 1 because the empty choice added nothing, so reading a chosen block costs a
  // single statement.
  EXPECT_EQ(counter.count(), 1);
}

TEST_F(SubframeRows, MeasuredLightsCarryTheirScoreWithinTheirNightAndFilter) {
  const int64_t b = night("2024-03-01");
  std::vector<int64_t> lights;
  for (int i = 0; i < 5; ++i) {
    // One minute apart, so that row i is light i; the unmeasured light at 23:00 then comes last as
    // row 5.
    lights.push_back(light({.block = b, .captured_at = "2024-03-01T22:0" + std::to_string(i) + ":00+00:00"}));
  }
  const int64_t unmeasured = light({.block = b, .captured_at = "2024-03-01T23:00:00+00:00"});
  // The median is 100 and the mean 106. The first light at 100 is therefore expected at a score of
  // zero, and the last at 130 stands out without shifting the reference.
  const double backgrounds[] = {100.0, 101.0, 99.0, 100.0, 130.0};
  for (size_t i = 0; i < lights.size(); ++i) {
    db().exec("UPDATE frame SET quality = ? WHERE id = ?",
              {json_text(Json{{"background", backgrounds[i]}, {"noise", 2.5}}), lights[i]});
  }
  // Choosing the block must not change the scores, so the same expectations run for the whole
  // project and for the one block.
  for (const auto& scope : {std::optional<std::vector<int64_t>>(), std::optional(std::vector<int64_t>{b})}) {
    const auto rows = subframe_rows::light_rows(db(), project_id, scope);
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[0].background, 100.0);
    EXPECT_EQ(rows[0].noise, 2.5);
    EXPECT_NEAR(*rows[0].background_z, 0.0, 1e-12);
    EXPECT_FALSE(rows[0].outlier);
    EXPECT_EQ(rows[4].frame_id, lights[4]);
    EXPECT_TRUE(rows[4].outlier);
    EXPECT_GT(*rows[4].background_z, 3.0);
    EXPECT_EQ(rows[4].reference, "session median");
    // A light without measurements is still listed, has no background and is never marked as an
    // outlier.
    EXPECT_EQ(rows[5].frame_id, unmeasured);
    EXPECT_EQ(rows[5].background, std::nullopt);
    EXPECT_FALSE(rows[5].outlier);
  }
}

TEST_F(SubframeRows, AProjectWithoutLightsGivesNoRows) {
  EXPECT_TRUE(subframe_rows::light_rows(db(), project_id).empty());
  // An id that no project has behaves like an empty project and raises no error.
  EXPECT_TRUE(subframe_rows::light_rows(db(), 9999).empty());
}

}  // namespace
