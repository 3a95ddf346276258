// The merge or mosaic dialog over a small catalogue in the test's own SQLite file: the lists and
// their preselection, cleared nights and what they mean to the operation, the night table, both
// mosaic cases with the name field, and a project gone while the dialog is open.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ui/kit/modal.hpp"
#include "ui/kit/text.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/restructuring_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

using Ids = std::vector<int64_t>;

// Drives MergeProjectsDialog through its own widgets and compares what it then says with the
// catalogue rows each test wrote. A test writes projects and nights, opens the dialog on one
// project, changes lists, ticks, mode or name, and reads back the summary, figures, notes and the
// reason beside the confirm button. One distinction runs through the tests: session_ids() is
// nullopt while every night is ticked, which stands for the whole project, and an empty list once
// every night is cleared, which must be refused. Where a merge has to happen, the test carries it
// out itself with the ids and options() taken from the dialog.
const QString PICK_TWO = QStringLiteral("Pick two different projects.");
const QString TICK_ONE = QStringLiteral("Tick at least one night.");
const QString WHOLE_PROJECT = QStringLiteral(
    "A panel is a whole project. Single nights cannot become one \u2014 move them into a project of their own first.");
const QString NAME_TAKEN = QStringLiteral(
    "Another project already carries this name. Two of one name stop the next scan, because a project is looked up "
    "by it.");

// The base fixture supplies the engine and the helpers that write the catalogue. gtest builds a
// new fixture for each test, so the ids below are 0 until fill() has run, and a test that skips
// fill() must use ids of its own.
class MergeDialog : public test::RestructuringUiTest {
 protected:
  // "M 31" with three nights, "Andromeda" with one; M 31's header name.
  void fill() {
    // One night at declination 41.0 fixes where the target points. The source nights below share
    // its right ascension, so their distance from it is the difference in declination alone.
    target_ = named("Andromeda");
    night(target_, "2024-01-05", 1, 300.0, 10.0, 41.0);
    source_ = named("M 31");
    // 45.0 / 60.0 of a degree north of the target, which the night table has to show as 45′. The
    // next night lies 5′ away, and the third has no pointing, so no distance can be worked out for
    // it.
    first_ = night(source_, "2024-03-10", 2, 300.0, 10.0, 41.0 + 45.0 / 60.0);
    second_ = night(source_, "2024-03-11", 3, 120.0, 10.0, 41.0 + 5.0 / 60.0);
    third_ = night(source_, "2024-03-12", 1, 60.0);
    alias("M 31", source_);
  }
  // The dialog has no parent, so the returned pointer owns it. It is shown here because
  // isVisible() is false for a child of a window that was never shown, and the tests rely on
  // isVisible() to tell which parts a mode displays.
  std::unique_ptr<MergeProjectsDialog> open(int64_t project) {
    auto dialog = std::make_unique<MergeProjectsDialog>(project, nullptr, engine);
    dialog->show();
    return dialog;
  }
  // Selects by the project id kept as item data, so a test does not depend on the list's order. An
  // id that is not listed makes findData return -1, which clears the selection instead of failing
  // here.
  static void choose(QComboBox* list, int64_t project) {
    list->setCurrentIndex(list->findData(QVariant::fromValue<qlonglong>(project)));
  }
  int64_t target_ = 0, source_ = 0, first_ = 0, second_ = 0, third_ = 0;
};

TEST_F(MergeDialog, AnArchiveOfOneProjectOffersNothingToMergeWith) {
  const int64_t only = named("M 31");
  night(only, "2024-03-10", 4);
  night(only, "2024-03-11", 1);
  auto dialog = open(only);

  const QString entry = QStringLiteral("M 31  \u00b7  Nights: 2 \u00b7 Lights: 5");
  // With a single project both lists hold the same entry and both sides fall on it, which is why
  // the reason below asks for two different projects. The entry counts 4 + 1 = 5 lights over two
  // nights.
  for (QComboBox* list : {dialog->source, dialog->target}) {
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), entry);
  }
  EXPECT_EQ(dialog->source_id(), only);
  EXPECT_EQ(dialog->target_id(), only);
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->reason(), PICK_TWO);
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("Nothing would be merged."));
  EXPECT_FALSE(dialog->figures->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Merge projects"));
  EXPECT_EQ(dialog->header->title->text(), QStringLiteral("Merge projects"));
  EXPECT_TRUE(dialog->header->description->isVisible());
}

TEST_F(MergeDialog, ListsHoldEveryProjectHiddenOnesTooAndPreselectTheDossiersProject) {
  fill();
  const int64_t hidden = named(test::HOSTILE.toStdString());
  // Hidden projects must stay reachable in both lists. This one also has no nights, so it covers
  // the end of the order, where a project never observed belongs.
  edit([&](db::Session& s) { s.exec("UPDATE project SET hidden = 1 WHERE id = ?", {hidden}); });
  auto dialog = open(source_);

  ASSERT_EQ(dialog->source->count(), 3);
  // Most recently observed first, never observed last.
  EXPECT_EQ(dialog->source->itemText(0), QStringLiteral("M 31  \u00b7  Nights: 3 \u00b7 Lights: 6"));
  EXPECT_EQ(dialog->source->itemText(1), QStringLiteral("Andromeda  \u00b7  Nights: 1 \u00b7 Lights: 1"));
  const QString hostile = test::HOSTILE + QStringLiteral("  \u00b7  Nights: 0 \u00b7 Lights: 0");
  EXPECT_EQ(dialog->source->itemText(2), hostile);
  EXPECT_TRUE(test::shown_tooltip(dialog->source->itemData(2, Qt::ToolTipRole).toString()).startsWith(test::HOSTILE));
  EXPECT_EQ(dialog->source_id(), source_);
  EXPECT_EQ(dialog->target_id(), target_);  // the first project that is not the dossier's
  EXPECT_EQ(dialog->mode(), "merge");
  EXPECT_TRUE(dialog->merge_choice->isChecked());
  EXPECT_EQ(dialog->merge_choice->property("mergeMode").toString(), QStringLiteral("merge"));
  EXPECT_EQ(dialog->mosaic_choice->property("mergeMode").toString(), QStringLiteral("mosaic"));
  EXPECT_TRUE(dialog->mosaic_choice->isEnabled());

  // The whole project moves and its row goes.
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->button->text(), QStringLiteral("Merge"));
  // No list of ids at all: with every night ticked the choice means the whole project, not three
  // nights that happen to be all of them. That is what lets the source row go afterwards.
  EXPECT_EQ(dialog->session_ids(), std::nullopt);
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cM 31\u201d \u2192 \u201cAndromeda\u201d"));
  // Worked from fill(): 2 + 3 + 1 = 6 frames, and 2 × 300 s + 3 × 120 s + 1 × 60 s = 1020 s, which
  // is 17 minutes.
  EXPECT_EQ(dialog->figures->text(),
            QStringLiteral("Nights: 3  \u00b7  Frames: 6  \u00b7  Recorded integration: 17 min"));
  EXPECT_TRUE(dialog->notes->text().startsWith(QStringLiteral("Nothing is left in \u201cM 31\u201d afterwards")));
  EXPECT_EQ(dialog->plan().source_id, source_);
  EXPECT_TRUE(dialog->plan().whole_project);

  // Another pair: the hostile name shows literally in the direction.
  choose(dialog->target, hidden);
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cM 31\u201d \u2192 \u201c") + test::HOSTILE +
                                         QStringLiteral("\u201d"));
  // Plain text is what keeps markup in a project name from being rendered. With Qt's automatic
  // format a name that looks like rich text would be interpreted.
  EXPECT_EQ(dialog->summary->textFormat(), Qt::PlainText);
}

TEST_F(MergeDialog, ClearedNightsAreWhatStaysAndAllClearedMovesNothing) {
  fill();
  auto dialog = open(source_);
  ASSERT_EQ(test::row_ids(*dialog->night_model), (Ids{first_, second_, third_}));
  EXPECT_EQ(test::ticked_ids(*dialog->night_model), (Ids{first_, second_, third_}));

  // One of three cleared: two move and the source keeps one.
  ASSERT_TRUE(test::set_tick(*dialog->night_model, 1, false));
  // As soon as one night is cleared the choice turns from nullopt into an explicit list, so the
  // source project keeps its row and the remaining night.
  EXPECT_EQ(dialog->session_ids(), (Ids{first_, third_}));
  EXPECT_EQ(test::ticked_ids(*dialog->night_model), (Ids{first_, third_}));
  // The cleared night had 3 of the 6 frames, so the first and third night leave 2 + 1 = 3.
  EXPECT_TRUE(dialog->figures->text().startsWith(QStringLiteral("Nights: 2  \u00b7  Frames: 3")));
  EXPECT_TRUE(dialog->notes->text().contains(QStringLiteral("\u201cM 31\u201d stays as it is. Nights remaining there: 1.")));
  EXPECT_TRUE(dialog->confirm->button->isEnabled());

  // Mosaic mode keeps the cleared night and refuses single nights.
  dialog->mosaic_choice->click();
  EXPECT_EQ(dialog->mode(), "mosaic");
  EXPECT_FALSE(dialog->night_table->isVisible());
  EXPECT_TRUE(dialog->mosaic_hint->isVisible());
  // The table is hidden in mosaic mode, yet the night cleared before still counts. The hint and
  // this reason are how the user learns why the button is off.
  EXPECT_EQ(dialog->confirm->reason(), WHOLE_PROJECT);
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("No mosaic would be made."));
  dialog->merge_choice->click();

  // Every night cleared: an empty choice, never the whole project.
  dialog->none_button->click();
  EXPECT_EQ(dialog->session_ids(), Ids{});
  EXPECT_TRUE(test::ticked_ids(*dialog->night_model).empty());
  EXPECT_EQ(dialog->confirm->reason(), TICK_ONE);
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("Nothing would be merged."));
  try {
    // Carries the empty choice past the disabled button to show that the operation refuses it as
    // well. If an empty list were read like nullopt, the whole project would move here.
    // ADD_FAILURE is reached only when nothing was thrown.
    merge(*dialog->source_id(), *dialog->target_id(), dialog->options());
    ADD_FAILURE() << "a merge of no night was carried out";
  } catch (const project_merge::MergeRefused& refused) {
    EXPECT_EQ(refused.blockers(), std::vector<std::string>{"nothing_selected"});
  }
  // The refusal must come before anything is written: the source still exists and its first night
  // still belongs to it.
  EXPECT_TRUE(project_exists(source_));
  EXPECT_EQ(project_of_block(first_), source_);
  dialog->mosaic_choice->click();
  // With no night ticked the mosaic reason still speaks of whole projects, not of ticking a night,
  // because ticks cannot be set while the table is hidden.
  EXPECT_EQ(dialog->confirm->reason(), WHOLE_PROJECT);

  // Every night ticked again: the whole project once more.
  dialog->merge_choice->click();
  dialog->all_button->click();
  EXPECT_EQ(dialog->session_ids(), std::nullopt);
  dialog->mosaic_choice->click();
  EXPECT_EQ(dialog->confirm->reason(), QString());
  EXPECT_TRUE(dialog->confirm->button->isEnabled());

  // A new source starts with every night ticked.
  dialog->merge_choice->click();
  // A night is cleared first so that the check below means something: if the clearing outlived the
  // change of source, session_ids() would not be nullopt.
  ASSERT_TRUE(test::set_tick(*dialog->night_model, 0, false));
  choose(dialog->source, target_);
  choose(dialog->target, source_);
  EXPECT_EQ(dialog->session_ids(), std::nullopt);
}

TEST_F(MergeDialog, TheNightTableShowsDistanceAndIntegrationAndKeepsNightOrder) {
  fill();
  // A capture block without a single light, to show what the table prints when there is nothing to
  // add up or name: a dash for both integration and camera.
  const int64_t empty_night = block("2024-03-13", source_, {.filter_name = "OIII"});
  auto dialog = open(source_);
  const auto& model = *dialog->night_model;
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("Night")), QStringLiteral("2024-03-10"));
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("Filter")), QStringLiteral("Ha"));
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("Camera")), QStringLiteral("ASI2600MM"));
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("Lights")), QStringLiteral("2"));
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("Integration")), QStringLiteral("10 min"));
  EXPECT_EQ(test::cell(model, 0, QStringLiteral("From target")), QStringLiteral("45\u2032"));
  EXPECT_EQ(test::cell(model, 1, QStringLiteral("From target")), QStringLiteral("5\u2032"));
  EXPECT_EQ(test::cell(model, 2, QStringLiteral("From target")), QStringLiteral("-"));  // no pointing
  EXPECT_EQ(test::cell(model, 3, QStringLiteral("Integration")), QStringLiteral("-"));  // no lights
  EXPECT_EQ(test::cell(model, 3, QStringLiteral("Camera")), QStringLiteral("-"));
  // The note compares against the target's pointing, and it is expected here with nights 45′ and
  // 5′ away from Andromeda.
  EXPECT_TRUE(dialog->notes->text().contains(QStringLiteral("point somewhere else than \u201cAndromeda\u201d")));

  // A click on a heading sorts nothing.
  QHeaderView* header = dialog->night_table->horizontalHeader();
  // Column 3 is clicked twice because a sortable header would reverse its order on the second
  // click; column 0 then checks a different heading. The rows must keep their night order after
  // each click.
  for (int column : {3, 3, 0}) {
    // Mouse events go to the header's viewport, and sectionViewportPosition gives the section's
    // left edge in that viewport's coordinates. The 4 pixels put the click inside the section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
    EXPECT_EQ(test::row_ids(model), (Ids{first_, second_, third_, empty_night}));
  }
}

TEST_F(MergeDialog, FromTargetTurnsToDegreesAtAnHour) {
  const struct {
    std::optional<double> arcmin;
    const char* shown;
  } cases[] = {{12.4, "12\u2032"}, {12.5, "12\u2032"}, {59.6, "60\u2032"}, {60.0, "1.0\u00b0"},
               {90.0, "1.5\u00b0"}, {0.0, "0\u2032"},  {std::nullopt, "-"}};
  // The unit is chosen from the unrounded value: 59.6 is below 60, so it stays in minutes and
  // reads 60′, while 60.0 becomes 60 / 60 = 1.0°. A half goes to the even number, so 12.5 gives
  // 12. In a failure message -1 stands for a missing distance.
  for (const auto& c : cases)
    EXPECT_EQ(restructuring::from_target_text(c.arcmin), QString::fromUtf8(c.shown)) << c.arcmin.value_or(-1);
}

TEST_F(MergeDialog, JoiningAnExistingMosaicAsksNoName) {
  fill();
  const int64_t panel = named("M 31 Panel 2");
  night(panel, "2024-04-01");
  // Groups the two filled projects under a new mosaic, which is a project row of its own. Its id
  // is looked up by name below because the dialog's target list is chosen by id.
  merge(source_, target_, {.mode = "mosaic", .mosaic_name = "Great Nebula"});
  const int64_t mosaic = *edit([](db::Session& s) {
    return s.query_one("SELECT id FROM project WHERE name = 'Great Nebula'")->opt_integer(0);
  });
  auto dialog = open(panel);
  choose(dialog->target, mosaic);
  dialog->mosaic_choice->click();

  // The target already is a mosaic and has its name, so there is nothing to ask. The figures count
  // only the panel being added, not the two already there.
  EXPECT_FALSE(dialog->name_field->isVisible());
  EXPECT_EQ(dialog->summary->text(), QStringLiteral("\u201cGreat Nebula\u201d: M 31 Panel 2"));
  EXPECT_EQ(dialog->figures->text(), QStringLiteral("Panels: 1  \u00b7  Nothing is moved."));
  EXPECT_EQ(dialog->notes->text(),
            QStringLiteral("\u201cGreat Nebula\u201d is already a mosaic, so this becomes another panel of it."));
  EXPECT_EQ(dialog->confirm->button->text(), QStringLiteral("Group as mosaic"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Make a mosaic"));
  EXPECT_TRUE(dialog->confirm->button->isEnabled());
}

TEST_F(MergeDialog, ANewMosaicProposesItsNameUntilOneIsTyped) {
  fill();
  // Exists only so that typing its name later in this test collides with another project.
  named("Veil");
  auto dialog = open(source_);
  dialog->mosaic_choice->click();
  const QString proposal = QString::fromStdString(dialog->plan().mosaic->mosaic_name);
  ASSERT_FALSE(proposal.isEmpty());
  EXPECT_TRUE(dialog->name_field->isVisible());
  EXPECT_EQ(dialog->name_field->text(), proposal);
  // The proposal is shown in the field but does not count as typed, so mosaic_name() stays nullopt
  // and the plan supplies the name. The summary lists the target first, then the source.
  EXPECT_EQ(dialog->mosaic_name(), std::nullopt);
  EXPECT_EQ(dialog->summary->text(),
            QStringLiteral("\u201c") + proposal + QStringLiteral("\u201d: Andromeda \u00b7 M 31"));
  EXPECT_EQ(dialog->figures->text(), QStringLiteral("Panels: 2  \u00b7  Nothing is moved."));

  dialog->name_field->selectAll();
  // The blanks at both ends are typed on purpose: mosaic_name() and the plan must both carry the
  // trimmed name.
  QTest::keyClicks(dialog->name_field, QStringLiteral(" Great Nebula "));
  EXPECT_EQ(dialog->mosaic_name(), "Great Nebula");
  EXPECT_EQ(dialog->plan().mosaic->mosaic_name, "Great Nebula");
  EXPECT_TRUE(dialog->confirm->button->isEnabled());

  // Erased: the field stays empty while the plan falls back to the proposal.
  dialog->name_field->selectAll();
  // The field must not be refilled with the proposal while someone is editing it, otherwise it
  // could never be emptied to type something else. Only the plan falls back.
  QTest::keyClick(dialog->name_field, Qt::Key_Backspace);
  EXPECT_EQ(dialog->name_field->text(), QString());
  EXPECT_EQ(dialog->mosaic_name(), std::nullopt);
  EXPECT_EQ(QString::fromStdString(dialog->plan().mosaic->mosaic_name), proposal);

  // A name another project carries.
  QTest::keyClicks(dialog->name_field, QStringLiteral("Veil"));
  EXPECT_FALSE(dialog->confirm->button->isEnabled());
  EXPECT_EQ(dialog->confirm->reason(), NAME_TAKEN);
  EXPECT_TRUE(dialog->name_field->isVisible());

  // Another project to move out of brings its own proposal back.
  choose(dialog->source, target_);
  choose(dialog->target, source_);
  EXPECT_EQ(dialog->mosaic_name(), std::nullopt);
  // The two projects have changed places, so the proposal is read from the new plan rather than
  // compared with the earlier one. The summary's panel order turns round with them.
  EXPECT_EQ(dialog->name_field->text(), QString::fromStdString(dialog->plan().mosaic->mosaic_name));
  EXPECT_FALSE(dialog->name_field->text().isEmpty());
  EXPECT_EQ(dialog->summary->text(),
            QStringLiteral("\u201c") + dialog->name_field->text() + QStringLiteral("\u201d: M 31 \u00b7 Andromeda"));
}

TEST_F(MergeDialog, AProjectGoneWhileOpenBlocksAtTheNextRefresh) {
  const struct {
    const char* what;
    bool source;
    QString words;
  } cases[] = {{"source", true, QStringLiteral("The project to move out of no longer exists.")},
               {"target", false, QStringLiteral("The project to move into no longer exists.")}};
  for (const auto& c : cases) {
    // The case name is part of both project names because the loop shares one catalogue: a project
    // left from the first round must not clash with one from the second.
    const int64_t into = named(std::string("Into ") + c.what);
    night(into, "2024-05-01");
    const int64_t from = named(std::string("From ") + c.what);
    night(from, "2024-05-02");
    auto dialog = open(from);
    // Picks the target explicitly, since in the second round a project left over from the first is
    // listed too and could be the preselected one.
    choose(dialog->target, into);
    ASSERT_TRUE(dialog->confirm->button->isEnabled()) << c.what;
    remove_project(c.source ? from : into);
    // The nights are ticked already, so this click changes no choice. It only makes the dialog
    // work out its plan again, and that is when it notices the row removed behind its back.
    dialog->all_button->click();
    EXPECT_FALSE(dialog->confirm->button->isEnabled()) << c.what;
    EXPECT_TRUE(dialog->confirm->reason().contains(c.words)) << c.what << ": " << dialog->confirm->reason().toStdString();
  }
}

TEST_F(MergeDialog, OnlyTheEnabledConfirmButtonAccepts) {
  fill();
  int answered = 0;
  // exec_dialog hands the running dialog to this function, which plays the user. It tries to
  // accept with no night ticked, restores the ticks and then presses the button by its label. The
  // counter proves that it ran exactly once.
  ui::kit::set_dialog_answerer([&](QDialog& d) {
    ++answered;
    auto& dialog = dynamic_cast<MergeProjectsDialog&>(d);
    dialog.none_button->click();
    dialog.accept();  // blocked: refused
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    dialog.all_button->click();
    return ui::kit::press_button(d, QStringLiteral("Merge"));
  });
  MergeProjectsDialog dialog(source_, nullptr, engine);
  EXPECT_EQ(ui::kit::exec_dialog(dialog), QDialog::Accepted);
  EXPECT_EQ(answered, 1);
  // The lambda refers to a local of this test, so it must not stay installed once the test has
  // ended.
  ui::kit::set_dialog_answerer({});

  // The opener carries the choice out as reviewed.
  const project_merge::MergeResult result = merge(*dialog.source_id(), *dialog.target_id(), dialog.options());
  // The last state before confirming had every night ticked, so options() describes the whole
  // project and the source row is removed along with the move.
  EXPECT_TRUE(result.source_removed);
  EXPECT_EQ(project_of_block(first_), target_);

  MergeProjectsDialog cancelled(target_, nullptr, engine);
  cancelled.show();
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
