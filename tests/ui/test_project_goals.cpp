// The capture-goal editor, the goal row and the readiness board over values built by the test:
// which rows are offered and what a save hands over, the progress texts, and the board's words.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/kit/states.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_goals.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using capture_goals::GoalDraft;
using project_detail::CaptureGoalProgress;
using readiness::Parameter;

namespace {

// Goals and readiness records are built by hand and given to the goal editor, the goal row and the
// readiness board, whose rows, texts and signals are compared with fixed expectations; no
// catalogue is involved. The editor tests follow one path: configure() builds the rows, the rows
// are changed, and the save button emits the drafts through `saved`. The board is filled again and
// again through set_readiness(), which replaces its rows. goal() takes hours and stores seconds,
// so 2.5 achieved hours become 9000 s; left-out arguments mean no frame target and nothing
// achieved.
CaptureGoalProgress goal(const std::string& kind, const std::string& label, double hours,
                         std::optional<int64_t> frames = std::nullopt, double achieved_hours = 0.0,
                         int64_t achieved_frames = 0) {
  return {.kind = kind,
          .label = label,
          .target_seconds = hours * 3600.0,
          .target_frames = frames,
          .achieved_seconds = achieved_hours * 3600.0,
          .achieved_frames = achieved_frames};
}

QString text_of(const QWidget* parent, const char* object_name) {
  const auto* label = parent->findChild<QLabel*>(QLatin1String(object_name));
  return label ? label->text() : QStringLiteral("<none>");
}

TEST(GoalEstimate, LightsAtTheMeanExposure) {
  struct Case {
    double hours;
    std::optional<double> exposure;
    QString text;
  };
  // The count divides by the exact exposure and only the shown seconds are rounded: 1800 / 2.5 =
  // 720, where the rounded 2 s would give 900. An exposure of zero reads like a missing one, which
  // also avoids a division by zero.
  const std::vector<Case> cases = {
      {10.0, 300.0, QStringLiteral("\u2248 120 lights at 300 s")},
      {1.0, 120.4, QStringLiteral("\u2248 30 lights at 120 s")},  // 3600 / 120.4 = 29.9 → 30
      {0.5, 2.5, QStringLiteral("\u2248 720 lights at 2 s")},     // the shown seconds round half to even
      {1.0, std::nullopt, QStringLiteral("no exposure recorded yet")},
      {1.0, 0.0, QStringLiteral("no exposure recorded yet")},
  };
  for (const Case& c : cases) EXPECT_EQ(goal_estimate(c.hours, c.exposure), c.text) << c.hours;
}

TEST(CaptureGoalsEditor, OffersSignalsFiltersAndStoredGoalsOnceEach) {
  CaptureGoalsEditor editor;
  // The arguments are the offered signals, the offered filters, the stored goals, the technique of
  // each filter and the mean exposure by kind and label. Signals come first, then filters, then
  // stored goals that match no offer. Two of the three stored goals match an offered row, the
  // filter one despite its different case, so only "L" adds a row: 1 + 2 + 1 = 4.
  editor.configure({"Ha"}, {"ha", "OIII"},
                   {goal("filter", "Ha", 2000.0, 50), goal("filter", "L", 5.0), goal("signal", "Ha", 12.0)},
                   {{"OIII", "o3"}}, {{{"filter", "ha"}, 300.0}});
  const auto& rows = editor.rows();
  // Fatal, because the checks below index the rows directly.
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> offered = {
      {"signal", "Ha"}, {"filter", "ha"}, {"filter", "OIII"}, {"filter", "L"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::make_pair(rows[i].kind, rows[i].label), offered[i]) << i;
  }
  // The editor is never shown, so isVisible() would be false whatever the note's state.
  // isVisibleTo() tells whether it would appear if the editor did.
  EXPECT_FALSE(editor.empty_note->isVisibleTo(&editor));
  // The offered "ha" is filled from the stored "Ha"; a stored goal not offered keeps its row.
  EXPECT_TRUE(rows[0].include->isChecked());
  EXPECT_TRUE(rows[1].include->isChecked());
  // "OIII" is offered but has no stored goal: its row starts unticked, with ten hours in a box
  // that stays disabled until the row is ticked.
  EXPECT_FALSE(rows[2].include->isChecked());
  EXPECT_TRUE(rows[3].include->isChecked());
  EXPECT_DOUBLE_EQ(rows[1].hours->value(), 1000.0);  // 2,000 h held to the box's range
  EXPECT_DOUBLE_EQ(rows[2].hours->value(), 10.0);
  EXPECT_FALSE(rows[2].hours->isEnabled());
  rows[2].include->setChecked(true);
  EXPECT_TRUE(rows[2].hours->isEnabled());
  rows[2].include->setChecked(false);
  // Worked out from the hours the box holds, not the stored ones: 1000 × 3600 / 300 = 12000, where
  // 2000 h would give 24000.
  EXPECT_EQ(rows[1].estimate->text(), QStringLiteral("\u2248 12000 lights at 300 s"));
  // The only known exposure belongs to the filter "ha". The signal "Ha" does not borrow it,
  // because the lookup also goes by kind.
  EXPECT_EQ(rows[0].estimate->text(), QStringLiteral("no exposure recorded yet"));
  // Pills: the signal's own technique, a filter's from the map, none for an unknown filter.
  const auto pill = [&](size_t i) {
    // A row without a technique has no pill, which is reported here as an empty key.
    const auto* p = rows[i].frame->findChild<TechniquePill*>();
    return p ? p->key() : QString();
  };
  EXPECT_EQ(pill(0), QStringLiteral("ha"));
  EXPECT_EQ(pill(2), QStringLiteral("o3"));
  EXPECT_EQ(pill(3), QString());
}

TEST(CaptureGoalsEditor, ASaveChangesOnlyWhatThePersonChanged) {
  CaptureGoalsEditor editor;
  editor.configure({}, {"ha", "OIII"}, {goal("filter", "Ha", 2000.0, 50), goal("filter", "L", 5.0)}, {});
  std::vector<std::vector<GoalDraft>> saved;
  QObject::connect(&editor, &CaptureGoalsEditor::saved, [&](const std::vector<GoalDraft>& d) { saved.push_back(d); });

  // Untouched: the stored seconds and frame target, under the row's label.
  editor.save_button->click();
  ASSERT_EQ(saved.size(), 1u);
  // The stored 2000 h come back as 7,200,000 s although the box can hold only 1000 h, so merely
  // opening and saving the editor does not shrink a goal. "OIII" is missing because its row is
  // unticked.
  EXPECT_EQ(saved[0], (std::vector<GoalDraft>{{"filter", "ha", 7'200'000.0, 50}, {"filter", "L", 18'000.0, {}}}));

  // New hours are saved from the box; the frame target stays; an unchecked row is dropped; a newly
  // ticked row saves its hours without a frame target.
  const auto& rows = editor.rows();
  // Row 0 is "ha", row 1 "OIII" and row 2 "L". 12 h become 43,200 s and 2.5 h become 9,000 s in
  // the second save.
  rows[0].hours->setValue(12.0);
  rows[2].include->setChecked(false);
  rows[1].include->setChecked(true);
  rows[1].hours->setValue(2.5);
  editor.save_button->click();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1], (std::vector<GoalDraft>{{"filter", "ha", 43'200.0, 50}, {"filter", "OIII", 9'000.0, {}}}));
}

TEST(CaptureGoalsEditor, NothingOfferedSavesAnEmptyListAndCancelIsSignalled) {
  CaptureGoalsEditor editor;
  // With nothing offered and nothing stored there are no rows, yet the save button still emits:
  // the receiver gets an empty list rather than silence.
  editor.configure({}, {}, {}, {});
  EXPECT_TRUE(editor.rows().empty());
  EXPECT_TRUE(editor.empty_note->isVisibleTo(&editor));
  EXPECT_EQ(editor.empty_note->text(), QStringLiteral("No classified filters or signals are available yet."));
  int saves = 0, cancels = 0;
  QObject::connect(&editor, &CaptureGoalsEditor::saved, [&](const std::vector<GoalDraft>& d) {
    EXPECT_TRUE(d.empty());
    ++saves;
  });
  QObject::connect(&editor, &CaptureGoalsEditor::cancelled, [&] { ++cancels; });
  editor.save_button->click();
  editor.cancel_button->click();
  // Still one after the cancel click, so cancelling does not save as well.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(cancels, 1);
}

TEST(CaptureGoalRow, ProgressTextsAndBar) {
  struct Case {
    CaptureGoalProgress goal;
    QString kind;
    QString detail;
    QString totals;
    int bar;
  };
  // The bar runs to 1000. 2.5 of 10 h give 250. With a frame target the part that lags decides: 2
  // of 2 h are done but only 47 of 50 frames, so the bar stands at 940 and the goal does not count
  // as reached. Overshooting, as 3 h of 1 h and 12 of 10 frames do, stops at 1000.
  const std::vector<Case> cases = {
      {goal("signal", "Ha", 10.0, std::nullopt, 2.5), "Signal goal", "7 h 30 min remaining", "2 h 30 min / 10 h 00 min",
       250},
      {goal("filter", "OIII", 2.0, 50, 2.0, 47), "Filter goal", "47/50 frames", "2 h 00 min / 2 h 00 min", 940},
      {goal("filter", "L", 1.0, 10, 3.0, 12), "Filter goal", "Goal reached \u00b7 12/10 frames",
       "3 h 00 min / 1 h 00 min", 1000},
  };
  for (const Case& c : cases) {
    // The row is created without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QFrame> row(capture_goal_row(c.goal));
    EXPECT_EQ(row->objectName(), QStringLiteral("projectCaptureGoalRow"));
    EXPECT_EQ(text_of(row.get(), "projectCaptureGoalName"), QString::fromStdString(c.goal.label));
    EXPECT_EQ(text_of(row.get(), "projectAnalysisFilterContext"), c.kind);
    EXPECT_EQ(text_of(row.get(), "projectAnalysisFilterCounts"), c.detail);
    EXPECT_EQ(text_of(row.get(), "projectAnalysisFilterIntegration"), c.totals);
    EXPECT_EQ(row->findChild<QProgressBar*>("projectCaptureGoalProgress")->value(), c.bar);
  }
}

TEST(ReadinessWords, LabelsSourcesActionsAndSummaries) {
  EXPECT_EQ(computation_label("planning"), QStringLiteral("Planning the next night"));
  // An unknown key is shown as it stands by the computation and parameter labels. An unknown
  // action falls back to a general text, and the source "header" gives an empty one.
  EXPECT_EQ(computation_label("unknown"), QStringLiteral("unknown"));
  EXPECT_EQ(parameter_label("goal_filters"), QStringLiteral("a filter per goal"));
  EXPECT_EQ(parameter_label("odd_key"), QStringLiteral("odd_key"));
  EXPECT_EQ(source_label("bortle"), QStringLiteral("from the Bortle class"));
  EXPECT_EQ(source_label("header"), QString());
  EXPECT_EQ(action_label("capture_goals"), QStringLiteral("Set goals"));
  EXPECT_EQ(action_label("odd_key"), QStringLiteral("Open target and field"));
  struct Case {
    Parameter parameter;
    QString text;
  };
  // A missing parameter carries its detail in brackets. A present one has the detail appended
  // plainly and the source in brackets, and the brackets are dropped when the source has no words,
  // as with "header".
  const std::vector<Case> cases = {
      {{.key = "site", .present = false}, "observing site"},
      {{.key = "filter_bands", .present = false, .detail = "L, R"}, "filter description (L, R)"},
      {{.key = "sky_brightness", .present = true, .detail = "21.3 mag/arcsec²", .source = "site"},
       "sky brightness 21.3 mag/arcsec² (measured)"},
      {{.key = "frame_exposure", .present = true, .detail = "300 s", .source = "header"}, "exposure time 300 s"},
      {{.key = "position", .present = true}, "target position"},
  };
  for (const Case& c : cases) EXPECT_EQ(parameter_summary(c.parameter), c.text) << c.parameter.key;
}

// Only the key and the parameters are set; the remaining fields keep their defaults.
readiness::Computation computation(const std::string& key, std::vector<Parameter> parameters) {
  return {.key = key, .parameters = std::move(parameters)};
}

TEST(ComputationReadinessBoard, ReadyIncompleteAndHidden) {
  ComputationReadinessBoard board;
  std::vector<QString> requested;
  // Collects the keys the board asks for, so the test can tell which parameter a row's button
  // stands for.
  QObject::connect(&board, &ComputationReadinessBoard::parameter_requested,
                   [&](const QString& key) { requested.push_back(key); });
  const Parameter site{.key = "site", .present = true, .detail = "Backyard", .source = "project"};
  const Parameter exposure{.key = "frame_exposure", .present = true, .detail = "300 s", .source = "frames"};
  const Parameter camera{.key = "camera_settings", .present = true};
  readiness::ProjectReadiness all{.computations = {computation("assessment", {site}),
                                                   computation("planning", {site}),
                                                   computation("calibration", {exposure, camera}),
                                                   computation("field", {camera})}};
  board.set_readiness(all);
  // isHidden() reports only an explicit hide, so it is meaningful although the board is never
  // shown.
  EXPECT_FALSE(board.isHidden());
  EXPECT_EQ(board.summary->text(), QStringLiteral("4 of 4 ready"));
  ASSERT_EQ(board.rows().size(), 4u);
  for (QFrame* row : board.rows()) {
    EXPECT_EQ(row->findChild<ui::kit::StatusChip*>()->text(), QStringLiteral("Ready"));
    // A ready row offers no button, as there is nothing left to enter.
    EXPECT_EQ(row->findChild<QPushButton*>(), nullptr);
  }
  EXPECT_EQ(text_of(board.rows()[0], "projectAnalysisFilterContext"), QStringLiteral("observing site Backyard (confirmed)"));
  EXPECT_EQ(text_of(board.rows()[2], "projectAnalysisFilterContext"),
            QStringLiteral("exposure time 300 s (from the frames)"));
  // The camera settings are present but have neither detail nor source. With nothing to quote, the
  // row falls back to a general sentence, while the calibration row above quotes just the
  // exposure.
  EXPECT_EQ(text_of(board.rows()[3], "projectAnalysisFilterContext"), QStringLiteral("Every parameter is entered."));

  // A parameter given without `present` counts as missing. The position is present and so stays
  // out of the "Missing" list.
  readiness::ProjectReadiness two_missing{
      .computations = {computation("assessment", {Parameter{.key = "site"}, Parameter{.key = "sky_brightness",
                                                                                       .detail = "no site"},
                                                  Parameter{.key = "position", .present = true}})}};
  board.set_readiness(two_missing);
  ASSERT_EQ(board.rows().size(), 1u);
  // Looked up again because the second set_readiness() replaced the four earlier rows.
  QFrame* row = board.rows()[0];
  EXPECT_EQ(text_of(row, "projectAnalysisFilterContext"),
            QStringLiteral("Missing: observing site \u00b7 sky brightness (no site)"));
  EXPECT_EQ(row->findChild<ui::kit::StatusChip*>()->text(), QStringLiteral("Incomplete"));
  const auto buttons = row->findChildren<QPushButton*>();
  // Two parameters are missing but there is one button, and it stands for the first of them: the
  // click requests "site", not "sky_brightness".
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Open sites"));
  buttons[0]->click();
  EXPECT_EQ(requested, std::vector<QString>{QStringLiteral("site")});

  // No readiness at all hides the board and clears its rows and summary, so nothing from the
  // previous project remains.
  board.set_readiness(std::nullopt);
  EXPECT_TRUE(board.isHidden());
  EXPECT_TRUE(board.rows().empty());
  EXPECT_TRUE(board.summary->text().isEmpty());
}

}  // namespace
