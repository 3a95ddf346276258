// Renders the planning widgets in both themes (and German) to PNG files in the build tree
// (gallery/planning-*.png) for people to look at after a change: a modelled night with two
// lanes and a selected subframe, the night review in its states with the subframe detail open,
// a year of month cards and the three-month calendar. Checks that no label is clipped and the
// toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/gallery_support.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning_catalogue.hpp"
#include "ui/planning_support.hpp"

namespace corvane::test {
namespace {

using namespace ui::planning;

class PlanningGallery : public PlanningCatalogue {
 protected:
  void SetUp() override {
    PlanningCatalogue::SetUp();
    QDir().mkpath(GALLERY);
  }
  // A page-coloured host with `child` in it, `width` wide.
  static std::unique_ptr<QWidget> host(QWidget* child, int width) {
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("dashboardBody"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(child);
    page->resize(width, 400);
    page->show();
    fit(*page);
    return page;
  }
  // Runs `shoot` in the dark and the light theme and, under the German catalogue, in the dark
  // theme once more; its argument names the look ("dark", "light", "de").
  void for_each_look(const std::function<void(const QString&)>& shoot) {
    for (const QString& look : {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("de")}) {
      SCOPED_TRACE(look.toStdString());
      std::optional<GermanCatalogue> german;
      if (look == QLatin1String("de")) german.emplace();
      apply(look == QLatin1String("light") ? look : QStringLiteral("dark"));
      WarningCollector warnings;
      shoot(look);
      EXPECT_EQ(complaints(warnings), QStringList{});
    }
  }
  // Gives `page` the height its content needs at its width: wrapped labels are asked at the
  // width they are drawn at, not at their narrowest.
  static void fit(QWidget& page) {
    for (int round = 0; round < 2; ++round) {
      settle();
      const int height = page.hasHeightForWidth() ? page.heightForWidth(page.width()) : -1;
      page.resize(page.width(), height > 0 ? height : page.minimumSizeHint().height());
    }
    settle();
  }
  // Clicks the first judged subframe the chart drew.
  static void pick_frame(NightChart& chart) {
    chart.grab();
    for (const FrameHit& hit : chart.hit_regions()) {
      if (chart.bands()[hit.band].frames[hit.frame].assessed()) {
        QTest::mouseClick(&chart, Qt::LeftButton, {}, hit.rect.center().toPoint());
        return;
      }
    }
    if (!chart.hit_regions().empty()) {
      QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.hit_regions().front().rect.center().toPoint());
    }
  }
  std::vector<HeatmapNight> year_of_nights(int year) {
    std::vector<HeatmapNight> out;
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
      if (day.day() % 9 == 0) continue;  // a few nights never computed
      const double season = std::cos((day.dayOfYear() - 355) / 365.0 * 2.0 * std::numbers::pi);
      const double moon = std::abs(std::cos(day.toJulianDay() / 29.53 * std::numbers::pi));
      const double minutes = std::max(0.0, std::round(420.0 * (0.25 + 0.75 * season) * moon));
      out.push_back({day, minutes, QStringLiteral("%1 min window").arg(minutes)});
    }
    return out;
  }
};

TEST_F(PlanningGallery, NightChart) {
  const retrospect::NightRetrospect r = retrospect_of(night_block(24, 16));
  for_each_look([&](const QString& look) {
    auto* chart = new NightChart;
    chart->show_night(r.computed_night, r.target, r.sky, review_bands(r), 20.0, r.timezone);
    const auto page = host(chart, 1148);
    pick_frame(*chart);
    EXPECT_TRUE(chart->selected_frame().has_value());
    EXPECT_TRUE(shot(*page, QStringLiteral("planning-chart-") + look));
  });
}

TEST_F(PlanningGallery, NightReviewStates) {
  // A night whose filters nobody described: modelled, but without a line to judge by.
  retrospect::NightRetrospect undescribed = retrospect_of(night_block(12, 0));
  undescribed.lines.clear();
  undescribed.skipped = "filter not described";
  const struct {
    const char* name;
    retrospect::NightRetrospect night;
  } states[] = {
      {"pending", retrospect_of(night_block(12, 0))},
      {"partial", retrospect_of(night_block(24, 16))},
      {"complete", retrospect_of(night_block(24, 24))},
      {"unavailable", retrospect_of(night_block(6, 0, false))},
      {"undescribed", undescribed},
  };
  for_each_look([&](const QString& look) {
    for (const auto& state : states) {
      SCOPED_TRACE(state.name);
      // German once, in the state that shows the most text.
      if (look == QLatin1String("de") && std::string_view(state.name) != "partial" &&
          std::string_view(state.name) != "undescribed")
        continue;
      auto* panel = new NightReviewPanel;
      panel->set_result(state.night, 20.0);
      const auto page = host(panel, 1148);
      pick_frame(*panel->chart());
      fit(*page);
      EXPECT_TRUE(shot(*page, QStringLiteral("planning-review-%1-%2").arg(QLatin1String(state.name), look)));
      EXPECT_EQ(squeezed_wrapped_labels(*page), QStringList{});
    }
  });
}

TEST_F(PlanningGallery, MonthCards) {
  for_each_look([&](const QString& look) {
    auto* year = new MonthIslandHeatmap(nullptr, 4);
    const auto [first, last] = MonthIslandHeatmap::year_range(2025);
    year->set_range(first, last);
    year->set_nights(year_of_nights(2025));
    year->select_date(QDate(2025, 10, 21));
    const auto year_page = host(year, 1148);
    EXPECT_TRUE(shot(*year_page, QStringLiteral("planning-year-") + look));

    auto* months = new MonthIslandHeatmap(nullptr, 3);
    months->ensure_three_month_range(QDate(2025, 9, 20));
    months->set_nights(year_of_nights(2025));
    const auto months_page = host(months, 900);
    EXPECT_TRUE(shot(*months_page, QStringLiteral("planning-months-") + look));
  });
}

}  // namespace
}  // namespace corvane::test
