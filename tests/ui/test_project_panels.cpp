// The mosaic panels tab and the overview tab over read models built by the test: the panels'
// metrics, bars, standing and order, the next-panel line, the table fitted to its rows; the
// overview's hero of a project and of a mosaic, its goal text, identity line and reflow.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects/project_panels.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

// Seconds in an hour. The read models hold integration in seconds, so fixtures are written as
// multiples of this and the expected texts read as hours.
constexpr double HOUR = 3600.0;

// Builds one filter goal. Without a frame count only time decides progress, while passing one lets
// a case be reached in time and still short in frames. Every goal gets the same goal_id, so tell
// goals apart by their numbers, not by id.
project_detail::CaptureGoalProgress goal(double target, double achieved, std::optional<int64_t> frames = {},
                                         int64_t achieved_frames = 0, const std::string& label = "Ha") {
  return {.goal_id = 1,
          .kind = "filter",
          .label = label,
          .target_seconds = target,
          .target_frames = frames,
          .achieved_seconds = achieved,
          .achieved_frames = achieved_frames};
}

// Builds a panel whose usable time is half the recorded time, so a text built from the wrong one
// of the two shows a different duration. The goals default to none, which the tab must treat
// differently from goals that are reached.
mosaic::PanelStanding panel(int64_t id, const std::string& name, double seconds,
                            std::vector<project_detail::CaptureGoalProgress> goals = {}) {
  mosaic::PanelStanding p;
  p.summary.project_id = id;
  p.summary.name = name;
  p.summary.integration_seconds = seconds;
  p.summary.usable_integration_seconds = seconds / 2;
  p.summary.nights = 2;
  p.summary.lights = 10;
  // The modulo keeps the day to a single digit from 1 to 9, so the date stays well formed for
  // larger ids: id 13 gives 13 % 9 + 1 = 5, hence 2024-09-05.
  p.summary.last_night = "2024-09-0" + std::to_string(id % 9 + 1);
  p.goals = std::move(goals);
  return p;
}

// Puts panels in order from least to most integration, with the name breaking ties, so the
// thinnest panel is first whatever order a test lists them in. The 7 nights deliberately differ
// from the 2 of each panel, which shows whether a view reads the mosaic's own count.
mosaic::MosaicSummary mosaic_of(std::vector<mosaic::PanelStanding> panels) {
  mosaic::MosaicSummary m{.project_id = 100, .name = "Veil", .panels = std::move(panels), .nights = 7};
  std::stable_sort(m.panels.begin(), m.panels.end(), [](const auto& a, const auto& b) {
    return std::pair(a.integration_seconds(), a.name()) < std::pair(b.integration_seconds(), b.name());
  });
  return m;
}

// An invalid QVariant converts to an empty string, so a cell with no data and one with empty text
// compare equal here. Use isValid() on the model data where that difference matters.
QString cell(const ProjectPanels& tab, int row, int column, int role = Qt::DisplayRole) {
  return tab.model->data(tab.model->index(row, column), role).toString();
}

// Reads the metrics strip as pairs of caption and value. It relies on the labels being found in
// that alternating order, so an extra label inside the strip would shift every later pair.
std::vector<std::pair<QString, QString>> metrics_of(ProjectPanels& tab) {
  std::vector<std::pair<QString, QString>> out;
  const auto labels = tab.metrics->findChildren<QLabel*>();
  // The i + 1 bound skips an unpaired last label and also copes with an empty list, where size() -
  // 1 on an unsigned value would wrap around.
  for (size_t i = 0; i + 1 < static_cast<size_t>(labels.size()); i += 2)
    out.emplace_back(labels[static_cast<qsizetype>(i)]->text(), labels[static_cast<qsizetype>(i + 1)]->text());
  return out;
}

TEST(ProjectPanels, DepthSpanCostAndBarsOfThreePanels) {
  ProjectPanels tab;
  tab.set_summary(mosaic_of({panel(1, "P1", 2 * HOUR), panel(2, "P2", 5 * HOUR), panel(3, "P3", 6 * HOUR)}));
  const auto metrics = metrics_of(tab);
  ASSERT_EQ(metrics.size(), 5u);
  EXPECT_EQ(metrics[0].second, QStringLiteral("2 h 00 min"));
  EXPECT_EQ(metrics[1].second, QStringLiteral("2 h 00 min \u2013 6 h 00 min"));
  EXPECT_EQ(metrics[2].second, QStringLiteral("13 h 00 min"));
  EXPECT_EQ(metrics[3].second, QStringLiteral("3"));
  EXPECT_EQ(metrics[4].second, QStringLiteral("none are set"));
  // Bars are relative to the deepest panel, not to the total: 2 h of 6 h gives 1/3, 5 h gives 5/6,
  // and the 6 h panel fills its bar.
  EXPECT_NEAR(tab.model->data(tab.model->index(0, 1), ui::kit::RATIO_ROLE).toDouble(), 1.0 / 3, 1e-9);
  EXPECT_NEAR(tab.model->data(tab.model->index(1, 1), ui::kit::RATIO_ROLE).toDouble(), 5.0 / 6, 1e-9);
  EXPECT_NEAR(tab.model->data(tab.model->index(2, 1), ui::kit::RATIO_ROLE).toDouble(), 1.0, 1e-9);
  EXPECT_EQ(cell(tab, 0, 5), QStringLiteral("limits the mosaic"));
  EXPECT_EQ(tab.next_line->text(), QStringLiteral("Next: P1 · the thinnest panel, and no capture goal is set"));
  // The tab is never shown in this test, so isVisible() would be false regardless. isVisibleTo()
  // asks whether the widget would appear if its parent did.
  EXPECT_FALSE(tab.empty->isVisibleTo(&tab));

  // With every panel at zero the deepest is zero too, and there is nothing to divide by. The model
  // must then give no ratio at all rather than 0 or NaN.
  tab.set_summary(mosaic_of({panel(1, "P1", 0), panel(2, "P2", 0)}));
  EXPECT_FALSE(tab.model->data(tab.model->index(0, 1), ui::kit::RATIO_ROLE).isValid());
  EXPECT_FALSE(tab.model->data(tab.model->index(1, 1), ui::kit::RATIO_ROLE).isValid());
}

TEST(ProjectPanels, GoalsTheirStandingAndTheNextPanel) {
  struct Case {
    const char* name;
    std::vector<mosaic::PanelStanding> panels;
    QString goals_metric;
    // This list sets how many rows are checked, so standing and muted need at least as many
    // entries. Rows follow the sort in mosaic_of, not the order of the panels above.
    std::vector<QString> goal_cells;  // in table order
    std::vector<QString> standing;
    std::vector<bool> muted;
    QString next;
  };
  // In the first case A has goals at 30 % and 80 %; the cell shows the lower, and the shortfall is
  // that goal's 10 - 3 = 7 h, not the 9 h sum. One panel without goals keeps the metric at 100%
  // instead of "reached". In the last case the rows run B (1 h), A (2 h), C (4 h); A and B both
  // lack 1 h, and B, thinner and at 50 % against 67 %, is named next. C has 4 h for a 1 h goal,
  // yet its cell stops at 100%.
  const std::vector<Case> cases = {
      {"two goals at 30 % and 80 %",
       {panel(1, "A", HOUR, {goal(10 * HOUR, 3 * HOUR), goal(10 * HOUR, 8 * HOUR)}), panel(2, "B", 2 * HOUR)},
       "30%",
       {"30%", "none set"},
       {"limits the mosaic", ""},
       {false, false},
       "Next: A · 7 h 00 min short of its capture goal"},
      {"one panel without goals, the others reached",
       {panel(1, "A", HOUR, {goal(HOUR, HOUR)}), panel(2, "B", 2 * HOUR, {goal(HOUR, 2 * HOUR)}), panel(3, "C", 3 * HOUR)},
       "100%",
       {"100%", "100%", "none set"},
       {"limits the mosaic", "capture goal reached", ""},
       {true, true, false},
       "Next: A · the thinnest panel, and no panel is short of its capture goal time"},
      {"all reached",
       {panel(1, "A", HOUR, {goal(HOUR, HOUR)}), panel(2, "B", 2 * HOUR, {goal(HOUR, 2 * HOUR)})},
       "reached",
       {"100%", "100%"},
       {"limits the mosaic", "capture goal reached"},
       {true, true},
       "Next: A · the thinnest panel, and no panel is short of its capture goal time"},
      {"two panels each 1 h short",
       {panel(1, "A", 2 * HOUR, {goal(3 * HOUR, 2 * HOUR)}), panel(2, "B", HOUR, {goal(2 * HOUR, HOUR)}),
        panel(3, "C", 4 * HOUR, {goal(HOUR, 4 * HOUR)})},
       "50%",
       {"50%", "67%", "100%"},
       {"limits the mosaic", "1 h 00 min short", "capture goal reached"},
       {false, false, true},
       "Next: B · 1 h 00 min short of its capture goal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tab per case keeps texts and rows of the previous case from leaking into this one.
    ProjectPanels tab;
    tab.set_summary(mosaic_of(c.panels));
    EXPECT_EQ(metrics_of(tab)[4].second, c.goals_metric);
    for (size_t row = 0; row < c.goal_cells.size(); ++row) {
      EXPECT_EQ(cell(tab, static_cast<int>(row), 2), c.goal_cells[row]) << row;
      EXPECT_EQ(cell(tab, static_cast<int>(row), 5), c.standing[row]) << row;
      // A row is muted when its goals are reached. A panel without goals stays unmuted, since
      // nothing says it is finished.
      EXPECT_EQ(tab.model->data(tab.model->index(static_cast<int>(row), 0), ui::kit::MUTED_ROLE).toBool(), c.muted[row])
          << row;
    }
    EXPECT_EQ(tab.next_line->text(), c.next);
  }
}

TEST(ProjectPanels, TheTableFitsTwelveRowsKeepsItsOrderAndOpensAPanel) {
  ProjectPanels tab;
  tab.resize(900, 900);
  // The tab must really be shown here: the row geometry, scroll range and simulated mouse events
  // below depend on a laid out widget.
  tab.show();
  std::vector<mosaic::PanelStanding> twelve;
  // Integration grows with the number, so panel i lands in row i - 1. Numbering names from 101
  // keeps them equally long and makes name order agree with depth order.
  for (int i = 1; i <= 13; ++i) twelve.push_back(panel(i, "Panel " + std::to_string(100 + i), i * HOUR));
  auto thirteen = twelve;
  twelve.pop_back();
  tab.set_summary(mosaic_of(twelve));
  const int row = tab.table->rowHeight(0);
  const int header = tab.table->horizontalHeader()->sizeHint().height();
  // Up to twelve rows the table is exactly as tall as its content. The thirteenth below must not
  // add another row height, only room for the horizontal scroll bar, and is reached by scrolling.
  EXPECT_EQ(tab.table->height(), header + 12 * row + 4);
  tab.set_summary(mosaic_of(thirteen));
  EXPECT_EQ(tab.table->height(), header + 12 * row + tab.table->horizontalScrollBar()->sizeHint().height() + 4);
  // Lets pending events run, so the scroll range is up to date before it is read.
  QTest::qWait(0);
  EXPECT_GT(tab.table->verticalScrollBar()->maximum(), 0);

  // Clicks just inside the second column's header. Both ends of the table are then checked,
  // because a descending sort would bring Panel 113 to the top.
  QTest::mouseClick(tab.table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(tab.table->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
  EXPECT_EQ(cell(tab, 0, 0), QStringLiteral("Panel 101"));
  EXPECT_EQ(cell(tab, 12, 0), QStringLiteral("Panel 113"));

  // Created after the header click, so it records only what the row clicks emit.
  QSignalSpy activated(&tab, &ProjectPanels::panel_activated);
  const QRect third = tab.table->visualRect(tab.model->index(2, 0));
  // A single click comes first, and the count of one covers both gestures: selecting a row must
  // not open the panel, and a double click must open it once. The signal carries the panel's
  // project id, which is 3 for the third row.
  QTest::mouseClick(tab.table->viewport(), Qt::LeftButton, {}, third.center());
  QTest::mouseDClick(tab.table->viewport(), Qt::LeftButton, {}, third.center());
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 3);

  // No summary and a summary without panels must look the same. The tab held thirteen panels just
  // before, so this also checks that the earlier content is hidden. Plain isVisible() works
  // because the tab is on screen.
  for (const std::optional<mosaic::MosaicSummary>& none :
       {std::optional<mosaic::MosaicSummary>(), std::optional(mosaic_of({}))}) {
    tab.set_summary(none);
    EXPECT_TRUE(tab.empty->isVisible());
    EXPECT_EQ(tab.empty->title_label()->text(), QStringLiteral("Not a mosaic"));
    EXPECT_FALSE(tab.table->isVisible());
    EXPECT_FALSE(tab.metrics->isVisible());
    EXPECT_FALSE(tab.next_line->isVisible());
  }
}

// --- overview --------------------------------------------------------------------------------

project_detail::ProjectDetail project_detail_of(const std::string& name) {
  project_detail::ProjectDetail d;
  d.project_id = 1;
  d.name = name;
  d.nights = 2;
  d.lights = 15;
  d.seconds_total = 4 * HOUR;
  d.seconds_usable = 3 * HOUR;
  d.last_night = "2024-10-02";
  d.first_night = "2024-10-01";
  d.filters = {{.filter_name = "OIII", .seconds_total = HOUR, .seconds_usable = HOUR},
               {.filter_name = "Ha", .seconds_total = 3 * HOUR, .seconds_usable = 2 * HOUR}};
  return d;
}

// The target takes the project's name, and the common name is optional. When the two are equal,
// the identity line must show the name once.
field_of_view::Framing framing_of(const std::string& name, std::optional<std::string> common) {
  field_of_view::Framing f;
  f.project_id = 1;
  f.project_name = name;
  f.target.name = name;
  f.target.common_name = std::move(common);
  f.target.catalog_id = "NGC 7000";
  f.target.object_type = "Emission nebula";
  return f;
}

TEST(ProjectOverview, TheHeroOfAProjectWithAndWithoutTheAssessment) {
  ProjectOverview overview;
  overview.set_talix_enabled(true);
  auto d = project_detail_of("North America");
  // The hour is fully reached but only 12 of 15 frames are, so the frame target decides the goal
  // line: 3 remaining, 12 / 15 = 80%.
  d.capture_goals = {goal(HOUR, HOUR, 15, 12)};
  overview.render(d, framing_of("North America", "North America"), std::nullopt);
  EXPECT_EQ(overview.eyebrow->text(), QStringLiteral("USABLE INTEGRATION"));
  EXPECT_EQ(overview.value->text(), QStringLiteral("3 h 00 min"));
  EXPECT_EQ(overview.value_detail->text(), QStringLiteral("4 h 00 min recorded · 75% usable"));
  // The bar counts in thousandths: 3 h usable of 4 h recorded is 750.
  EXPECT_EQ(overview.progress->value(), 750);
  EXPECT_EQ(overview.facts[1]->text(), QStringLiteral("Oct 2, 2024"));
  EXPECT_EQ(overview.identity->text(), QStringLiteral("North America · NGC 7000 · Emission nebula"));
  EXPECT_EQ(overview.goal->text(), QStringLiteral("Next: Ha · 3 frames remaining · 80%"));
  ASSERT_EQ(overview.breakdown().size(), 2u);
  EXPECT_EQ(overview.breakdown()[0][0], QStringLiteral("Ha"));  // filter order, not name order
  EXPECT_EQ(overview.breakdown()[0][2], QStringLiteral("2 h 00 min"));

  // The same widget is rendered again, so everything tied to usable time has to be withdrawn: the
  // headline falls back to the 4 h recorded, and the detail, bar, analysis button and usable
  // column go away. Passing no framing also replaces the identity line from the first render.
  overview.set_talix_enabled(false);
  overview.render(d, std::nullopt, std::nullopt);
  EXPECT_EQ(overview.eyebrow->text(), QStringLiteral("INTEGRATION"));
  EXPECT_EQ(overview.value->text(), QStringLiteral("4 h 00 min"));
  EXPECT_FALSE(overview.value_detail->isVisibleTo(&overview));
  EXPECT_FALSE(overview.progress->isVisibleTo(&overview));
  EXPECT_FALSE(overview.open_analysis_button->isVisibleTo(&overview));
  EXPECT_TRUE(overview.breakdown()[0][2].isEmpty());
  EXPECT_EQ(overview.identity->text(), QStringLiteral("Target identity has not been resolved yet."));
  EXPECT_EQ(overview.sky_status->text(), QStringLiteral("Image field incomplete"));
  EXPECT_EQ(overview.history_hint->text(), QStringLiteral("Recorded integration per night, longest night full width."));

  // One goal is met exactly and the other is exceeded, and both count as reached.
  d.capture_goals = {goal(HOUR, HOUR), goal(HOUR, 2 * HOUR)};
  overview.render(d, std::nullopt, std::nullopt);
  EXPECT_EQ(overview.goal->text(), QStringLiteral("Capture plan complete · 2 goals reached"));
  // A project without frames follows one with a completed plan, so the old goal line and breakdown
  // rows must be cleared, not just left without an update.
  project_detail::ProjectDetail empty{.project_id = 2, .name = "Empty"};
  overview.render(empty, std::nullopt, std::nullopt);
  EXPECT_EQ(overview.value->text(), QStringLiteral("0 min"));
  EXPECT_TRUE(overview.breakdown().empty());
  EXPECT_FALSE(overview.goal->isVisibleTo(&overview));
  // The search goes through nested children too, so the message is found wherever it sits in the
  // widget tree.
  const auto labels = overview.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](QLabel* l) { return l->text() == QStringLiteral("No light frames yet"); }));
}

TEST(ProjectOverview, AMosaicHeroAndTheReflow) {
  ProjectOverview overview;
  overview.set_talix_enabled(false);
  const auto m = mosaic_of({panel(1, "P1", 2 * HOUR), panel(2, "P2", 5 * HOUR), panel(3, "P3", 6 * HOUR)});
  // The detail says 4 h and 2 nights while the mosaic says otherwise, so the expected values show
  // that the mosaic takes precedence. A framing is passed as well, yet the identity line must not
  // present it as the mosaic's single pointing.
  overview.render(project_detail_of("Veil"), framing_of("Veil", std::nullopt), m);
  EXPECT_EQ(overview.eyebrow->text(), QStringLiteral("MOSAIC INTEGRATION"));
  EXPECT_EQ(overview.value->text(), QStringLiteral("2 h 00 min"));
  EXPECT_EQ(overview.value_detail->text(), QStringLiteral("the thinnest of 3 panels · 13 h 00 min across all of them"));
  // Unlike for a single project, the detail line stays visible with set_talix_enabled(false),
  // because it describes the panels and not usable time.
  EXPECT_TRUE(overview.value_detail->isVisibleTo(&overview));
  EXPECT_EQ(overview.identity->text(), QStringLiteral("A mosaic has no single pointing. Its panels each have one."));
  EXPECT_EQ(overview.breakdown_caption->text(), QStringLiteral("INTEGRATION BY PANEL"));
  EXPECT_EQ(overview.facts[0]->text(), QStringLiteral("7"));
  // Here the bar compares the thinnest panel with the deepest: 2 h / 6 h in thousandths, cut to
  // 333.
  EXPECT_EQ(overview.progress->value(), 333);
  // All panels gone: the ordinary hero.
  overview.render(project_detail_of("Veil"), std::nullopt, mosaic_of({}));
  EXPECT_EQ(overview.eyebrow->text(), QStringLiteral("INTEGRATION"));
  EXPECT_EQ(overview.breakdown_caption->text(), QStringLiteral("INTEGRATION BY FILTER"));

  // Checks both sides of the width limit: 759 stacks the two splitters and 760 sets them side by
  // side. Going from narrow to wide also shows that the stacking is undone.
  overview.adapt(759);
  EXPECT_EQ(overview.hero_split->orientation(), Qt::Vertical);
  EXPECT_EQ(overview.lower_split->orientation(), Qt::Vertical);
  overview.adapt(760);
  EXPECT_EQ(overview.hero_split->orientation(), Qt::Horizontal);
  EXPECT_EQ(overview.lower_split->orientation(), Qt::Horizontal);
}

}  // namespace
