// The Analysis and Capture tabs over read models built by the test: focus, metrics, the capture
// plan and its editor, filter cards with signals, settings and calibration badges, the quality
// diagnosis, the night rows; the capture-group table's texts and number sorting.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/projects/project_analysis.hpp"
#include "ui/projects/project_capture.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_goals.hpp"
#include "ui/projects/project_pixel_quality.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using project_detail::ProjectDetail;

namespace {

QString text_of(const QWidget* parent, const char* object_name) {
  const auto* label = parent->findChild<QLabel*>(QLatin1String(object_name));
  return label ? label->text() : QStringLiteral("<none>");
}

// Collects the texts at any depth, for checks where a text must appear somewhere but its label has
// no name to ask for.
QStringList label_texts(const QWidget* parent) {
  QStringList texts;
  for (const QLabel* label : parent->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// Excluded frames are derived as assessed minus kept, so the counts stay consistent. Frames not
// yet assessed are the rest: 10 frames with 8 assessed and 6 kept leave 2 excluded and 2 open.
project_detail::FilterAnalysis filter(const std::string& name, int64_t frames, int64_t assessed, int64_t kept,
                                      double total, double usable, int64_t nights = 2) {
  return {.filter_name = name,
          .frames = frames,
          .assessed_frames = assessed,
          .usable_frames = kept,
          .excluded_frames = assessed - kept,
          .seconds_total = total,
          .seconds_usable = usable,
          .nights = nights};
}

// The counts are fixed at 12 lights with 9 kept and 3 excluded, and half of the time is usable. A
// test that needs another share overwrites the fields afterwards.
project_detail::ProjectNight night(int64_t id, std::optional<std::string> date, double total = 3600.0) {
  return {.session_id = id,
          .night = std::move(date),
          .lights = 12,
          .assessed_lights = 12,
          .usable_lights = 9,
          .excluded_lights = 3,
          .seconds_total = total,
          .seconds_usable = total / 2};
}

TEST(ProjectAnalysisPanel, AProjectWithoutLights) {
  ProjectAnalysisPanel panel;
  panel.set_detail(ProjectDetail{.name = "Empty"});
  EXPECT_EQ(panel.focus_name->text(), QStringLiteral("Not enough data"));
  EXPECT_EQ(panel.focus_detail->text(), QStringLiteral("Import light frames to build the project analysis."));
  for (QLabel* metric : panel.metrics) EXPECT_EQ(metric->text(), QStringLiteral("0"));
  // The panel is not shown in these tests, so isVisible() would be false for each child.
  // isVisibleTo() asks whether the child would appear if the panel did.
  EXPECT_TRUE(panel.no_filters_note->isVisibleTo(&panel));
  EXPECT_TRUE(panel.no_nights_note->isVisibleTo(&panel));
  EXPECT_TRUE(panel.cause_rows().empty());
  EXPECT_EQ(panel.quality_summary->text(), QStringLiteral("No explicitly excluded light frames in this project."));
  EXPECT_TRUE(panel.weakest_night->text().isEmpty());
  EXPECT_EQ(panel.plan->goal_action->text(), QStringLiteral("Set goals"));
  EXPECT_FALSE(panel.plan_button->isVisibleTo(&panel));
  EXPECT_TRUE(panel.readiness_board->isHidden());
}

TEST(ProjectAnalysisPanel, FocusMetricsCausesAndNights) {
  ProjectDetail d{.name = "M 42"};
  // Ha is partly assessed and OIII not at all. That makes Ha the focus although OIII has more
  // recorded time, 3600 against 3000 seconds.
  d.filters = {filter("Ha", 10, 8, 6, 3000.0, 1800.0), filter("OIII", 6, 0, 0, 3600.0, 0.0)};
  // The two causes account for the 2 excluded Ha frames. "strange" is a key the panel has no
  // wording for.
  d.exclusion_causes = {{.key = "outside_window", .frames = 1, .seconds = 300.0, .nights = 1},
                        {.key = "strange", .frames = 1, .seconds = 300.0, .nights = 1}};
  d.project_nights = {night(8, std::nullopt), night(7, "2025-02-04", 7200.0)};  // oldest first, undated first
  // The undated night becomes 12 of 12 kept, which leaves the dated one with 9 of 12 as the single
  // weakest night.
  d.project_nights[0].excluded_lights = 0;
  d.project_nights[0].usable_lights = 12;
  d.project_nights[1].site_name = "Backyard";
  d.project_nights[1].instrument = "ASI2600MM";
  d.project_nights[1].filters = "Ha, OIII";
  ProjectAnalysisPanel panel;
  panel.set_detail(d);

  EXPECT_EQ(panel.focus_name->text(), QStringLiteral("Ha"));
  EXPECT_EQ(panel.focus_detail->text(), QStringLiteral("30 min usable across 2 nights \u00b7 6 of 8 assessed frames kept"));
  // Sums over both filters: of 16 lights 8 are assessed, 6 of these kept and 2 excluded, and 16 -
  // 8 = 8 are open.
  const QStringList metrics = {panel.metrics[0]->text(), panel.metrics[1]->text(), panel.metrics[2]->text(),
                               panel.metrics[3]->text()};
  EXPECT_EQ(metrics, (QStringList{"8", "6", "2", "8"}));
  // Both causes have the same frames, seconds and nights, and the one given first is named as
  // leading.
  EXPECT_EQ(panel.quality_summary->text(), QStringLiteral("Leading loss: Outside the suitable window \u00b7 1 frame across 1 night"));
  EXPECT_EQ(panel.weakest_night->text(), QStringLiteral("Lowest kept share: Feb 4, 2025 \u00b7 9/12 frames kept"));

  // One of eight assessed: 0.125 shows as 12% (half to even) and a bar at 125.
  ASSERT_EQ(panel.cause_rows().size(), 2u);
  QFrame* cause = panel.cause_rows()[0];
  EXPECT_EQ(text_of(cause, "projectCaptureGoalName"), QStringLiteral("Outside the suitable window"));
  EXPECT_EQ(text_of(cause, "projectAnalysisFilterContext"), QStringLiteral("1 night \u00b7 5 min"));
  EXPECT_EQ(text_of(cause, "projectAnalysisFilterCounts"), QStringLiteral("12% of assessed frames"));
  EXPECT_EQ(cause->findChild<QProgressBar*>("projectQualityCauseProgress")->value(), 125);
  // An unknown key still gets a row under a general wording, so its loss is neither dropped nor
  // shown as a raw key.
  EXPECT_EQ(text_of(panel.cause_rows()[1], "projectCaptureGoalName"), QStringLiteral("Other model verdict"));

  // Nights newest first; a night without a date shows "-", one without context "Capture session".
  ASSERT_EQ(panel.night_rows().size(), 2u);
  auto* undated = panel.night_rows()[1]->findChild<QPushButton*>("projectAnalysisFilterName");
  EXPECT_EQ(undated->text(), QStringLiteral("-"));
  EXPECT_EQ(text_of(panel.night_rows()[1], "projectAnalysisFilterContext"), QStringLiteral("Capture session"));
  EXPECT_EQ(text_of(panel.night_rows()[0], "projectAnalysisFilterContext"),
            QStringLiteral("Backyard \u00b7 ASI2600MM \u00b7 Ha, OIII"));
  EXPECT_EQ(text_of(panel.night_rows()[0], "projectAnalysisFilterCounts"), QStringLiteral("9 kept \u00b7 3 out \u00b7 0 open"));
  // The helper's half share: 3600 of 7200 seconds.
  EXPECT_EQ(text_of(panel.night_rows()[0], "projectAnalysisFilterIntegration"), QStringLiteral("1 h 00 min / 2 h 00 min"));
  // The scale is the longest night's total, 7200 seconds, so that bars of different nights can be
  // compared.
  EXPECT_EQ(panel.night_rows()[0]->findChild<ExposureBar*>()->largest(), 7200.0);
  std::vector<qint64> opened;
  QObject::connect(&panel, &ProjectAnalysisPanel::session_requested, [&](qint64 id) { opened.push_back(id); });
  // Opening goes by session id and therefore works for a night without a date.
  undated->click();
  EXPECT_EQ(opened, std::vector<qint64>{8});

  // Never assessed: the filter with the most recorded time, still pending.
  ProjectDetail pending{.name = "New"};
  pending.filters = {filter("Ha", 4, 0, 0, 1200.0, 0.0, 1), filter("OIII", 6, 0, 0, 3600.0, 0.0)};
  // The same panel is filled again, so the checks below also show that the rows of the previous
  // project are gone.
  panel.set_detail(pending);
  // With nothing assessed there is no usable time to rank by, and recorded time decides: 3600
  // seconds for OIII against 1200 for Ha.
  EXPECT_EQ(panel.focus_name->text(), QStringLiteral("OIII"));
  EXPECT_EQ(panel.focus_detail->text(),
            QStringLiteral("Largest recorded block: 1 h 00 min across 2 nights. Assessment is still pending."));
  EXPECT_TRUE(panel.cause_rows().empty());
  EXPECT_EQ(panel.night_rows().size(), 0u);
}

TEST(ProjectAnalysisPanel, FilterCardsInOrderWithSignalsSettingsAndCalibration) {
  ProjectDetail d{.name = "M 42"};
  // Given out of order on purpose. All three have 600 usable seconds; Ha comes first by its total
  // of 3000, and A and B tie there too and fall back to the name.
  d.filters = {filter("B", 2, 2, 2, 600.0, 600.0), filter("Ha", 10, 10, 2, 3000.0, 600.0),
               filter("A", 2, 2, 2, 600.0, 600.0)};
  // One filter that passes two lines. Each line keeps its own count of usable frames, 2 and 7 of
  // the same 10, so they appear side by side and are not added up.
  d.lines = {{.filter_name = "Ha", .line = "Ha", .frames = 10, .usable_frames = 2, .seconds_total = 3000.0},
             {.filter_name = "Ha", .line = "OIII", .frames = 10, .usable_frames = 7, .seconds_total = 3000.0}};
  // The second group leaves out exposure, camera and settings, to show what the card writes when
  // headers lack them: "0 s" and "Unknown camera".
  d.acquisitions = {{.filter_name = "Ha", .exposure_seconds = 300.0, .gain = 100.0, .offset = 50.0, .binning = 2,
                     .set_temp_c = -10.0, .read_mode = "High Gain", .instrument = "ASI2600MM", .frames = 10,
                     .seconds_total = 3000.0},
                    {.filter_name = "Ha", .binning = 0, .frames = 1, .seconds_total = 0.0}};
  matching::Requirement group{.night = "2025-02-04", .instrument = "ASI2600MM", .filter = "Ha", .exposure_seconds = 300.0};
  // The matches come as dark, flat, bias, which differs from the order of the badges, so the card
  // has to sort them itself.
  group.matches = {{.kind = "dark", .frames = 0, .status = "not needed", .detail = "no darks needed"},
                   {.kind = "flat", .frames = 20, .status = "ok", .detail = "20 flats"},
                   {.kind = "bias", .frames = 3, .status = "short", .detail = "3 bias"}};
  d.calibration_groups = {group, matching::Requirement{.filter = "Ha"}};
  ProjectAnalysisPanel panel;
  // The map gives the technique key for a filter name. "A" has no entry, and its pill falls back
  // to the filter's own name.
  panel.set_detail(d, {{"Ha", "ha"}});

  // Equal usable seconds order by total, then by name; the longest total fills its track.
  ASSERT_EQ(panel.filter_cards().size(), 3u);
  QStringList names;
  for (QFrame* card : panel.filter_cards()) names << text_of(card, "projectAnalysisFilterName");
  EXPECT_EQ(names, (QStringList{"Ha", "A", "B"}));
  QFrame* ha = panel.filter_cards()[0];
  EXPECT_EQ(ha->findChild<TechniquePill*>()->key(), QStringLiteral("ha"));
  EXPECT_EQ(panel.filter_cards()[1]->findChild<TechniquePill*>()->key(), QStringLiteral("A"));
  // The scale is the longest total among the filters, here Ha's own 3000 seconds.
  EXPECT_EQ(ha->findChild<ExposureBar*>()->largest(), 3000.0);
  const QStringList texts = label_texts(ha);
  // The texts are looked up without regard to order. A failure prints the wanted text and then all
  // the labels of the card, which is enough to see what changed.
  for (const QString& expected :
       {QStringLiteral("2 nights \u00b7 10 lights"), QStringLiteral("10 min usable / 50 min captured"),
        QStringLiteral("2 kept \u00b7 8 excluded \u00b7 0 open"), QStringLiteral("Ha 2/10 \u00b7 OIII 7/10"),
        QStringLiteral("300 s"),
        QStringLiteral("Gain 100 \u00b7 Offset 50 \u00b7 -10 \u00b0C \u00b7 Bin 2\u00d72 \u00b7 High Gain \u00b7 ASI2600MM"),
        QStringLiteral("10 lights \u00b7 50 min"), QStringLiteral("0 s"), QStringLiteral("Unknown camera"),
        QStringLiteral("Calibration coverage"), QStringLiteral("Feb 4, 2025 \u00b7 ASI2600MM \u00b7 300 s")})
    EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << "\n" << texts.join('|').toStdString();

  // Badges in the order flat, dark, bias; a "not needed" match without a count.
  QStringList badges, states;
  // Badges are ordinary labels marked by a property. Selecting by it keeps the other texts of the
  // card out of the lists.
  for (const QLabel* label : ha->findChildren<QLabel*>())
    if (label->property("component").toString() == QLatin1String("calibration-pill")) {
      badges << label->text();
      states << label->property("state").toString();
      // A badge is too short to explain itself, so each one needs a tooltip.
      EXPECT_FALSE(label->toolTip().isEmpty());
    }
  EXPECT_EQ(badges, (QStringList{"Flats 20", "Darks", "Bias 3"}));
  EXPECT_EQ(states, (QStringList{"ok", "not-needed", "short"}));
  // Filter A has no calibration group, and the heading is left out with it instead of standing
  // over an empty section.
  EXPECT_FALSE(label_texts(panel.filter_cards()[1]).contains(QStringLiteral("Calibration coverage")));

  // Names from headers are shown as written, never as markup.
  ProjectDetail marked{.name = "Marked"};
  marked.filters = {filter("<b>Ha</b>", 2, 0, 0, 600.0, 0.0)};
  panel.set_detail(marked);
  const auto* name = panel.filter_cards()[0]->findChild<QLabel*>("projectAnalysisFilterName");
  // A QLabel guesses the format by default and would render these tags, so the format is checked
  // as well as the text.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(panel.focus_name->textFormat(), Qt::PlainText);
  EXPECT_EQ(panel.focus_name->text(), QStringLiteral("<b>Ha</b>"));
}

TEST(ProjectAnalysisPanel, TheCapturePlanAndItsEditor) {
  ProjectDetail d{.name = "M 42"};
  d.filters = {filter("Ha", 10, 10, 10, 3000.0, 3000.0)};
  d.lines = {{.filter_name = "Ha", .line = "Ha", .frames = 10, .usable_frames = 10, .seconds_total = 3000.0}};
  // The goal asks for both time and frames. 3000 of 3000 seconds are reached but 10 of 13 frames,
  // so it is still open.
  d.capture_goals = {{.kind = "signal", .label = "Ha", .target_seconds = 3000.0, .target_frames = 13,
                      .achieved_seconds = 3000.0, .achieved_frames = 10}};
  ProjectAnalysisPanel panel;
  std::vector<QString> emitted;
  QObject::connect(&panel, &ProjectAnalysisPanel::parameter_requested, [&](const QString& k) { emitted.push_back(k); });
  int plans = 0;
  QObject::connect(&panel, &ProjectAnalysisPanel::planning_requested, [&] { ++plans; });
  panel.set_detail(d, {{"Ha", "ha"}});
  // Time reached, three frames short.
  EXPECT_EQ(panel.plan->summary->text(), QStringLiteral("Current gap: Ha \u00b7 3 frames remaining"));
  // The way to planning is offered while a goal is open. Below it disappears once the goal is
  // reached.
  EXPECT_TRUE(panel.plan_button->isVisibleTo(&panel));
  panel.plan_button->click();
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(panel.plan->goal_action->text(), QStringLiteral("Edit goals"));
  ASSERT_EQ(panel.plan->goal_rows().size(), 1u);
  // The editor offers the plannable signal (its filter passes it alone) and the filter.
  ASSERT_EQ(panel.plan->editor->rows().size(), 2u);
  EXPECT_EQ(panel.plan->editor->rows()[0].kind, "signal");
  // 3000 seconds over 10 frames make 300 seconds each, and the target of 3000 seconds then needs
  // 10 lights.
  EXPECT_EQ(panel.plan->editor->rows()[0].estimate->text(), QStringLiteral("\u2248 10 lights at 300 s"));

  // A readiness row asking for goals opens the editor here; any other key leaves the panel.
  readiness::ProjectReadiness r{.computations = {{.key = "planning",
                                                  .parameters = {{.key = "capture_goals"}, {.key = "site"}}},
                                                 {.key = "assessment", .parameters = {{.key = "filter_bands"}}}}};
  panel.set_detail(d, {{"Ha", "ha"}}, r);
  EXPECT_FALSE(panel.readiness_board->isHidden());
  // The first row asks for capture goals. The panel can answer that itself, so it opens its editor
  // and emits nothing.
  panel.readiness_board->rows()[0]->findChild<QPushButton*>()->click();
  EXPECT_TRUE(emitted.empty());
  EXPECT_TRUE(panel.plan->editor_open());
  EXPECT_EQ(panel.plan->goal_action->text(), QStringLiteral("Close editor"));
  panel.readiness_board->rows()[1]->findChild<QPushButton*>()->click();
  EXPECT_EQ(emitted, std::vector<QString>{QStringLiteral("filter_bands")});

  // The editor stays open across a reload with fresh rows; saving closes it before the signal.
  d.capture_goals[0].achieved_frames = 13;
  // A reload may come while the user is typing goals, so set_detail must not close an open editor.
  panel.set_detail(d, {{"Ha", "ha"}}, r);
  EXPECT_TRUE(panel.plan->editor_open());
  EXPECT_EQ(panel.plan->goal_action->text(), QStringLiteral("Close editor"));
  EXPECT_EQ(panel.plan->summary->text(), QStringLiteral("Capture plan complete \u00b7 1 goal reached"));
  EXPECT_FALSE(panel.plan_button->isVisibleTo(&panel));
  // Starts as true, so the check below also fails if the signal never arrives.
  bool open_when_saved = true;
  std::vector<capture_goals::GoalDraft> saved;
  QObject::connect(&panel, &ProjectAnalysisPanel::goals_saved, [&](const std::vector<capture_goals::GoalDraft>& drafts) {
    // Read inside the handler, because after the click the editor would be closed whichever came
    // first. A handler that reloads the panel must find it closed, as a reload keeps an open
    // editor open.
    open_when_saved = panel.plan->editor_open();
    saved = drafts;
  });
  panel.plan->editor->save_button->click();
  EXPECT_FALSE(open_when_saved);
  // The editor shows two rows but one draft is saved: the filter row has no goal and is left out.
  EXPECT_EQ(saved, (std::vector<capture_goals::GoalDraft>{{"signal", "Ha", 3000.0, 13}}));
  EXPECT_EQ(panel.plan->goal_action->text(), QStringLiteral("Edit goals"));
  panel.plan->goal_action->click();
  EXPECT_TRUE(panel.plan->editor_open());
  panel.plan->editor->cancel_button->click();
  EXPECT_FALSE(panel.plan->editor_open());
}

// --- Capture tab --------------------------------------------------------------------------------

TEST(ProjectAnalysisPanel, PixelQualityByNightAndTheOfferToMeasure) {
  // Session 9 has two filters given as Ha, then B, and the older session stands first, so neither
  // order can come out right by passing the list through.
  const std::vector<quality::SessionQuality> groups = {
      {.session_id = 7, .filter_name = "L", .frames = 24, .background = 812.04, .spread = 6.3, .outliers = 1},
      {.session_id = 9, .filter_name = "Ha", .frames = 12, .background = 301.5, .spread = 2.0, .outliers = 0},
      {.session_id = 9, .filter_name = "B", .frames = 10, .background = 410.0, .spread = 3.0, .outliers = 0},
  };
  // Pixel figures know their session but not its date. The night is joined by session id.
  const std::vector<project_nights::ProjectNight> nights = {{.session_id = 7, .night = "2024-01-08"},
                                                            {.session_id = 9, .night = "2024-01-13"}};
  const std::vector<PixelQualityRow> rows = pixel_quality_rows(groups, nights);
  ASSERT_EQ(rows.size(), 3U);
  // Newest night first, its filters by name.
  EXPECT_EQ(rows[0].filter, "B");
  EXPECT_EQ(rows[1].filter, "Ha");
  EXPECT_EQ(rows[2].night, "2024-01-08");

  ProjectAnalysisPanel panel;
  QSignalSpy asked(&panel, &ProjectAnalysisPanel::measure_requested);
  // This local hides the helper function night() for the rest of the test.
  QSignalSpy night(&panel, &ProjectAnalysisPanel::session_requested);
  PixelQualitySection& section = *panel.pixel_quality;
  // The second argument is the number of lights without a measurement. The offer appears for 5 and
  // is hidden for 0 at the end.
  section.set_quality(rows, 5);
  EXPECT_FALSE(section.offer->isHidden());
  EXPECT_EQ(section.offer->text->text(),
            "5 lights of this project have no pixel measurement yet, so they have no background score and no "
            "measured sky.");
  section.offer->button->click();
  EXPECT_EQ(asked.count(), 1);
  const auto cell = [&](int r, int c) { return section.model->index(r, c).data().toString(); };
  // Background and spread are shown with one decimal, so 812.04 reads "812.0".
  EXPECT_EQ((QStringList{cell(2, 0), cell(2, 1), cell(2, 2), cell(2, 3), cell(2, 4), cell(2, 5)}),
            (QStringList{"Jan 8, 2024", "L", "24", "812.0", "6.3", "1"}));
  // The signal is emitted directly, in place of a key press or double click, to test the way from
  // a table row to its session id.
  emit section.table->activated(section.model->index(2, 0));
  ASSERT_EQ(night.count(), 1);
  EXPECT_EQ(night.front().front().toLongLong(), 7);

  // An empty result must clear the earlier rows as well as the offer.
  section.set_quality({}, 0);
  EXPECT_TRUE(section.offer->isHidden());
  EXPECT_EQ(section.model->rowCount(), 0);
}

TEST(ProjectCapturePanel, CellTextsOfTheCaptureGroups) {
  using project_detail::Acquisition;
  const std::vector<ui::kit::Column> columns = capture_group_columns();
  // Columns are addressed by number in these tests, so adding or moving one also means changing
  // the indexes below.
  ASSERT_EQ(columns.size(), 11u);
  // Runs each column's value function on one record, which tests the texts without building a
  // table.
  const auto cells = [&](const Acquisition& a) {
    QStringList texts;
    for (const auto& c : columns) texts << c.value(ui::kit::Record(a)).text();
    return texts;
  };
  const QString none = QStringLiteral("\u2014");
  EXPECT_EQ(cells({.filter_name = "Ha", .exposure_seconds = 300.0, .gain = 100.0, .offset = 50.0, .binning = 2,
                   .set_temp_c = -10.0, .read_mode = "HDR", .instrument = "ASI2600MM", .frames = 9, .seconds_total = 2700.0,
                   .nights = 2}),
            (QStringList{"Ha", "300 s", "100", "50", "-10 \u00b0C", "2\u00d72", "HDR", "ASI2600MM", "9", "2", "45 min"}));
  // Missing settings show a dash, and so does a binning of 0. Counts and total time are real zeros
  // and show as "0" and "0 min".
  EXPECT_EQ(cells({.exposure_seconds = 0.5, .binning = 0}),
            (QStringList{none, "0.5 s", none, none, none, none, none, none, "0", "0", "0 min"}));
  // An exposure of zero is a value that was recorded, as with bias frames, and shows as "0 s" in
  // the exposure column.
  EXPECT_EQ(cells({.exposure_seconds = 0.0}).at(1), QStringLiteral("0 s"));
}

TEST(ProjectCapturePanel, GroupsSortByNumberAndSignalGoalsComeFromTheFilterDescriptions) {
  ProjectDetail d{.name = "M 42"};
  // The two groups differ in temperature and frame count, the two columns sorted below, and in
  // both the order by text is the reverse of the order by number.
  d.acquisitions = {{.filter_name = "Ha", .exposure_seconds = 300.0, .set_temp_c = -10.0, .frames = 10},
                    {.filter_name = "Ha", .exposure_seconds = 300.0, .set_temp_c = -15.0, .frames = 9}};
  d.filters = {filter("Ha", 19, 0, 0, 5700.0, 0.0)};
  ProjectCapturePanel panel;
  // The last argument lists the signals that the filter descriptions allow to be planned. The
  // lines of the detail are left empty, as before an assessment.
  panel.set_detail(d, {{"Ha", "ha"}}, {"Ha", "OIII"});
  ASSERT_EQ(panel.model->rowCount(), 2);
  EXPECT_EQ(panel.model->index(0, 4).data().toString(), QStringLiteral("-10 \u00b0C"));
  // A click on "Lights" sorts by the number: 9 before 10.
  panel.table->horizontalHeader()->setSortIndicator(8, Qt::AscendingOrder);
  EXPECT_EQ(panel.model->index(0, 8).data().toString(), QStringLiteral("9"));
  EXPECT_EQ(panel.model->index(1, 8).data().toString(), QStringLiteral("10"));
  // Here too numbers decide: -15 is below -10, while as text "-10" would come first.
  panel.table->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
  EXPECT_EQ(panel.model->index(0, 4).data().toString(), QStringLiteral("-15 \u00b0C"));

  // "Ha" is offered as a signal before any assessment; "OIII" has no filter passing it alone.
  const auto& rows = panel.plan->editor->rows();
  // One signal and one filter, both named "Ha", so the kind has to be compared along with the
  // label.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::make_pair(rows[0].kind, rows[0].label), std::make_pair(std::string("signal"), std::string("Ha")));
  // The signal row has no line data to take an exposure from, even though the filter of the same
  // name has one.
  EXPECT_EQ(rows[0].estimate->text(), QStringLiteral("no exposure recorded yet"));
  // 5700 seconds over 19 frames make 300 seconds each. 120 such lights are 36000 seconds, the ten
  // hours the row starts with when no goal is set.
  EXPECT_EQ(rows[1].estimate->text(), QStringLiteral("\u2248 120 lights at 300 s"));
  EXPECT_EQ(panel.plan->summary->text(),
            QStringLiteral("No acquisition target is defined yet. Set the desired integration for the signals or "
                           "filters that should complete this project."));
  // Outside a window every section counts as offered.
  EXPECT_FALSE(panel.calibration_button->isHidden());
  int asked = 0;
  QObject::connect(&panel, &ProjectCapturePanel::calibration_requested, [&] { ++asked; });
  panel.calibration_button->click();
  EXPECT_EQ(asked, 1);

  // Filling the panel with an empty project must remove the old groups and explain the empty
  // table.
  panel.set_detail(ProjectDetail{.name = "Empty"});
  EXPECT_EQ(panel.model->rowCount(), 0);
  EXPECT_EQ(panel.table->empty_text(), QStringLiteral("No light frames in this project."));
}

}  // namespace
