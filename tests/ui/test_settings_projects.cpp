// The projects category: the table of projects with their two flags, the caption, and what a
// toggle stores, also for rows that went stale.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "domain/projects/project_visibility.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/settings/project_visibility_list.hpp"
#include "ui/test_settings_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::settings::ProjectVisibilityList;

namespace {

class Projects : public SettingsTest {
 protected:
  project_visibility::ProjectVisibility stored(int64_t id) {
    // Reads the flags from the catalogue, not from the table model, so a test can tell what was
    // stored from what is shown. An unknown id throws, so a test cannot go on with made-up flags.
    return write([id](db::Session& session) {
      for (const auto& row : project_visibility::overview(session))
        if (row.project_id == id) return row;
      throw std::runtime_error("no such project");
    });
  }
};

QString cell(const ProjectVisibilityList& list, int row, int column, int role = Qt::DisplayRole) {
  return list.model->data(list.model->index(row, column), role).toString();
}
// A cell without a check state gives an empty QVariant, which reads as 0, that is Qt::Unchecked,
// so it counts as not checked.
bool checked(const ProjectVisibilityList& list, int row, int column) {
  return list.model->data(list.model->index(row, column), Qt::CheckStateRole).toInt() == Qt::Checked;
}
bool enabled(const ProjectVisibilityList& list, int row, int column) {
  return list.model->flags(list.model->index(row, column)).testFlag(Qt::ItemIsEnabled);
}
// Sets the check state on the model, as a click in the view would through its delegate. The return
// value is dropped and the enabled flag is not looked at, so a refusal shows only in the cells,
// the stored flags, the signal or a box.
void toggle(ProjectVisibilityList& list, int row, int column, bool on) {
  list.model->setData(list.model->index(row, column), static_cast<int>(on ? Qt::Checked : Qt::Unchecked),
                      Qt::CheckStateRole);
}

TEST(ProjectCaption, WordsTheHiddenAndUncountedProjects) {
  struct Case {
    int total, hidden, uncounted;
    const char* text;
  };
  // With nothing hidden the short form is used, and with no projects there is no text. Otherwise
  // the noun follows the total, not the number hidden: "1 of 3 projects" but "1 of 1 project".
  const Case cases[] = {
      {0, 0, 0, ""},
      {1, 0, 0, "1 project, in the project list."},
      {3, 0, 0, "3 projects, all of them in the project list."},
      {3, 1, 1, "1 of 3 projects hidden, 1 of them left out of the capture figures."},
      {1, 1, 0, "1 of 1 project hidden, 0 of them left out of the capture figures."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::settings::visibility_caption(c.total, c.hidden, c.uncounted), c.text) << c.text;
}

TEST_F(Projects, TheTableShowsEveryProjectWithItsFigures) {
  // Added in the reverse of the expected order, so the rows must have been sorted by name. The
  // angle brackets check that a name is shown as written.
  const int64_t veil = add_project("Veil <Mosaic>");
  add_project("Panel 1", {{"2024-10-01", {300.0}}}, veil);
  add_project("M31", {{"2024-09-30", {600.0, 600.0}}, {"2024-10-02", {600.0, 600.0, 600.0, 600.0}}});
  ProjectVisibilityList list;
  list.reload();
  ASSERT_EQ(list.model->rowCount(), 3);
  EXPECT_EQ(list.table_stack->currentWidget(), list.table);
  const QStringList headings = {"Project", "Nights", "Integration", "Last night", "Hidden", "In the capture figures"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(list.model->headerData(c, Qt::Horizontal).toString(), headings[c]);
  // M31 has 2 and 4 exposures of 600 s, together 3600 s or 1 h 00 min over two nights, the later
  // one being its last. Panel 1 has 300 s, so 5 min. Veil has no nights of its own and shows
  // dashes: the capture of its panel is not added to it.
  const std::vector<QStringList> rows = {
      {"M31", "2", "1 h 00 min", "2024-10-02"},
      {"Panel 1  (panel of Veil <Mosaic>)", "1", "5 min", "2024-10-01"},
      {"Veil <Mosaic>", "0", "-", "-"},
  };
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(QStringList({cell(list, r, 0), cell(list, r, 1), cell(list, r, 2), cell(list, r, 3)}), rows[r]);
    EXPECT_FALSE(checked(list, r, 4));
    EXPECT_TRUE(checked(list, r, 5));   // a visible project always counts …
    EXPECT_FALSE(enabled(list, r, 5));  // … and cannot be left out
  }
  // The role may also carry a vertical alignment, so only the right-hand bit is compared.
  EXPECT_EQ(list.model->data(list.model->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(list.caption->text(), "3 projects, all of them in the project list.");
}

TEST_F(Projects, HidingThenLeavingOutAndShowingAgain) {
  add_project("Alpha");
  const int64_t beta = add_project("Beta");
  add_project("Gamma");
  ProjectVisibilityList list;
  list.reload();
  QSignalSpy changed(&list, &ProjectVisibilityList::changed);

  toggle(list, 1, ProjectVisibilityList::HIDDEN_COLUMN, true);
  EXPECT_TRUE(stored(beta).hidden);
  // Hiding alone does not take a project out of the figures. It only unlocks the second box, which
  // was disabled while the project was visible.
  EXPECT_TRUE(stored(beta).in_statistics);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(checked(list, 1, 4));
  EXPECT_TRUE(enabled(list, 1, 5));
  // The hidden row is greyed and its neighbour is not, so the role is set row by row.
  EXPECT_TRUE(list.model->data(list.model->index(1, 0), ui::kit::MUTED_ROLE).toBool());
  EXPECT_FALSE(list.model->data(list.model->index(0, 0), ui::kit::MUTED_ROLE).toBool());
  EXPECT_EQ(list.caption->text(), "1 of 3 projects hidden, 0 of them left out of the capture figures.");

  toggle(list, 1, ProjectVisibilityList::COUNTED_COLUMN, false);
  EXPECT_FALSE(stored(beta).in_statistics);
  EXPECT_FALSE(checked(list, 1, 5));
  EXPECT_EQ(list.caption->text(), "1 of 3 projects hidden, 1 of them left out of the capture figures.");

  // Showing it again counts it again.
  toggle(list, 1, ProjectVisibilityList::HIDDEN_COLUMN, false);
  EXPECT_FALSE(stored(beta).hidden);
  EXPECT_TRUE(stored(beta).in_statistics);
  EXPECT_EQ(list.caption->text(), "3 projects, all of them in the project list.");
  // One signal for each of the three toggles. The last one changed both flags and still reported
  // once.
  EXPECT_EQ(changed.count(), 3);

  // Columns without a check box report nothing.
  list.model->setData(list.model->index(1, 1), static_cast<int>(Qt::Checked), Qt::CheckStateRole);
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(Projects, StaleRowsStoreNothingWrong) {
  const int64_t alpha = add_project("Alpha");
  const int64_t beta = add_project("Beta");
  ProjectVisibilityList list;
  list.reload();
  // Done before the spy is attached, so this change is not counted below. It leaves the row shown
  // as hidden, with its second box unlocked.
  toggle(list, 0, ProjectVisibilityList::HIDDEN_COLUMN, true);
  QSignalSpy changed(&list, &ProjectVisibilityList::changed);
  Answers answers;
  answers.install();

  // Shown again elsewhere: leaving it out is refused and the true flags come back.
  write([alpha](db::Session& session) { project_visibility::set_hidden(session, alpha, false); });
  // The row still says hidden while the catalogue says visible, and a visible project cannot be
  // left out. The refusal must therefore rest on the stored state, not on the row.
  toggle(list, 0, ProjectVisibilityList::COUNTED_COLUMN, false);
  EXPECT_TRUE(stored(alpha).in_statistics);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(checked(list, 0, 4));
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].title, "Project shown again");

  // Gone elsewhere: nothing is written, the row goes.
  write([beta](db::Session& session) { session.exec("DELETE FROM project WHERE id = ?", {beta}); });
  toggle(list, 1, ProjectVisibilityList::HIDDEN_COLUMN, true);
  EXPECT_EQ(list.model->rowCount(), 1);
  // Finding the project gone counts as a change, while the refusal above emitted nothing.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.caption->text(), "1 project, in the project list.");
}

TEST_F(Projects, WithoutProjectsTheEmptyStateStandsInstead) {
  ProjectVisibilityList list;
  list.reload();
  // The stack swaps the table for its empty page, so a catalogue without projects does not show a
  // bare header row.
  EXPECT_EQ(list.table_stack->currentWidget(), list.table_stack->empty);
  EXPECT_EQ(list.table_stack->empty->title_label()->text(), "No projects yet");
  EXPECT_EQ(list.table_stack->empty->glyph_label()->text(), QString::fromUtf8("◇"));
  EXPECT_TRUE(list.caption->text().isEmpty());
}

TEST_F(Projects, ARefusedToggleStoresNothing) {
  const int64_t alpha = add_project("Alpha");
  ProjectVisibilityList list;
  list.reload();
  {
    // The inner block ends the busy state before the flags are read below, since that read needs
    // the catalogue too.
    BusyCatalogue busy;
    // The model is called directly, so the exception travels from the write through setData() to
    // this line.
    EXPECT_THROW(toggle(list, 0, ProjectVisibilityList::HIDDEN_COLUMN, true), db::CatalogueBusy);
  }
  EXPECT_FALSE(stored(alpha).hidden);
  // The box must not run ahead of the catalogue: after the failed write it still shows the stored
  // value.
  EXPECT_FALSE(checked(list, 0, 4));
}

}  // namespace
