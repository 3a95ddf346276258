// The planner and the night review agree: on a real catalogue, the read-out of a night that was
// taken gives each line the window its retrospect shows as the model's, when the read-out gets
// the stored settings made absolute for the site, as the planner passes them.

#include <gtest/gtest.h>

#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/hindsight.hpp"
#include "domain/planning/night_detail.hpp"
#include "domain/reference/filters.hpp"
#include "domain/sky/settings.hpp"

namespace corvane::test {
namespace {

class PlannerAndReview : public AssessmentTest {};

TEST_F(PlannerAndReview, ReadOutWindowIsTheRetrospectsModelWindow) {
  const int64_t munich = site("Munich", 20.5, 48.1374, 11.5755, "Europe/Berlin");
  describe("Ha 7nm", "narrowband", Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}}));
  const int64_t m42 = project({.name = "M 42", .ra = 83.82, .dec = -5.39});
  const int64_t b = block({.project_id = m42, .session_date = std::string("2025-01-10"), .site_id = munich});
  for (const char* at : {"2025-01-10T20:00:00+00:00", "2025-01-10T20:05:00+00:00"})
    frame({.session_id = b, .captured_at = std::string(at), .frame_type = "light", .exposure_seconds = 300.0,
           .filter = std::string("Ha 7nm")});

  // Three days before full moon: the stored relative offset is loosened so that H-alpha opens.
  settings::AssessmentFields stored;
  stored.relative_narrowband = 0.8;
  settings::save(db(), settings::AssessmentSettings(stored));

  const std::optional<retrospect::NightRetrospect> review = retrospect::retrospect(db(), b);
  ASSERT_TRUE(review && review->computed()) << (review && review->skipped ? *review->skipped : "");
  ASSERT_EQ(review->lines.size(), 1U);
  const retrospect::LineRetrospect& ha = review->lines.front();
  ASSERT_EQ(ha.line, "Ha");
  EXPECT_GT(night::duration_minutes(ha.model_window), 60.0);

  // What the planner does: the stored settings, made absolute for the site, as window settings.
  const night::WindowSettings window = settings::load(db()).for_site(20.5).window();
  EXPECT_EQ(window.threshold_narrowband, 21.3);  // relative thresholds follow this sky
  const auto definitions = db::select<db::FilterDefinition>(db(), "WHERE raw_name = ?", {std::string("Ha 7nm")});
  ASSERT_EQ(definitions.size(), 1U);
  const night_detail::NightDetail detail =
      night_detail::evaluate(night_detail::NightDetailRequest({.latitude = 48.1374,
                                                               .longitude = 11.5755,
                                                               .sqm = 20.5,
                                                               .ra_deg = 83.82,
                                                               .dec_deg = -5.39,
                                                               .night_date = QDate(2025, 1, 10),
                                                               .bands = filters::bands_for_definition(&definitions.front()),
                                                               .timezone = "Europe/Berlin",
                                                               .settings = window}));
  ASSERT_EQ(detail.selected.size(), 1U);
  EXPECT_EQ(detail.selected.front()->segments, ha.model_window);
  EXPECT_EQ(detail.night, *review->computed_night);
  EXPECT_EQ(detail.sky, *review->sky);
}

}  // namespace
}  // namespace corvane::test
