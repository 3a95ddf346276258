#pragma once
// A real catalogue for the night review: a Munich site, a described dual-band filter and blocks
// of NGC 7000 lights on the moonless night of 2025-09-20, some judged by the window assessment;
// retrospects are read back by the night retrospect itself. The theme is the test's to apply.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "domain/assessment/assessment.hpp"
#include "domain/assessment/assessment_fixture.hpp"
#include "domain/assessment/hindsight.hpp"
#include "ui/theme_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {

class PlanningCatalogue : public AssessmentTest {
 protected:
  void SetUp() override {
    AssessmentTest::SetUp();
    munich_ = site("Munich", 21.3, 48.14, 11.58, "Europe/Berlin");
    describe_duo("Duo");
    project_ = project({.name = "NGC 7000", .ra = 314.7, .dec = 44.3});
  }
  void TearDown() override {
    ui::theme::activate(QStringLiteral("dark"));
    AssessmentTest::TearDown();
  }
  void apply(const QString& mode) { ui::theme::apply(application(), mode); }

  // A block of `lights` Duo lights of 300 s every 5 minutes from 20:00 UTC, of which the first
  // `assessed` were judged by the window assessment before the others were taken. Without a
  // site the night cannot be modelled.
  int64_t night_block(int lights, int assessed, bool with_site = true) {
    const int64_t b = block({.project_id = project_, .session_date = std::string("2025-09-20"),
                             .site_id = with_site ? std::optional<int64_t>(munich_) : std::nullopt});
    const int64_t start_us = parse_iso("2025-09-20T20:00:00+00:00")->epoch_us;
    for (int i = 0; i < lights; ++i) {
      if (i == assessed) assessment::assess(db(), std::vector<int64_t>{b});
      light(b, iso_utc_seconds(start_us + int64_t{i} * 300'000'000), 300, "Duo", 314.7, 44.3);
    }
    if (assessed >= lights && lights > 0) assessment::assess(db(), std::vector<int64_t>{b});
    return b;
  }
  retrospect::NightRetrospect retrospect_of(int64_t block_id) {
    std::optional<retrospect::NightRetrospect> r = retrospect::retrospect(db(), block_id);
    EXPECT_TRUE(r.has_value());
    return r ? *r : retrospect::NightRetrospect{};
  }

  int64_t munich_ = 0;
  int64_t project_ = 0;
};

}  // namespace corvane::test
