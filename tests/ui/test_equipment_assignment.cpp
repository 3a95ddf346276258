// The dialog that states the filter of selected capture blocks.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ui/equipment/filter_assignment_dialog.hpp"
#include "ui/equipment_support.hpp"

using namespace corvane;
using namespace corvane::ui::equipment;
using night_summaries::NightSummary;

namespace {

using Assignment = test::KitTest;

// The session ids differ from the row numbers, so mixing the two up shows. The rows cover a filter
// set by hand, an empty header filter, a block with neither night nor project nor instrument, and
// one whose header filter is not set at all.
const std::vector<NightSummary> NIGHTS{
    {.session_id = 31, .night = "2024-03-12", .project_name = "M 31", .instrument = "ASI2600MC", .lights = 40,
     .filters = "L-eXtreme", .filter_override = "L-eXtreme"},
    {.session_id = 12, .night = "2024-03-11", .project_name = test::HOSTILE.toStdString(), .instrument = "ASI2600MC",
     .lights = 12, .filters = "", .header_filter = ""},
    {.session_id = 7, .lights = 3, .filters = "Ha", .header_filter = "Ha"},
    {.session_id = 5, .night = "2024-03-01", .lights = 9, .filters = ""},
};

// Selects through the selection model because the Select flag adds to what is there, so several
// separate rows can be chosen; the Rows flag widens column 0 to the full row. The old selection is
// cleared first since nothing here would replace it.
void select_rows(QTableWidget& table, std::initializer_list<int> rows) {
  table.clearSelection();
  for (int row : rows) table.selectionModel()->select(table.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Every cell of the row must have an item, because QTableWidget::item() returns null for a cell
// without one.
QStringList row_texts(const QTableWidget& table, int row) {
  QStringList out;
  for (int c = 0; c < table.columnCount(); ++c) out << table.item(row, c)->text();
  return out;
}

TEST_F(Assignment, ShowsEachBlockWithWhereItsFilterComesFrom) {
  FilterAssignmentDialog dialog(NIGHTS, {"Ha", "OIII"});
  EXPECT_EQ(dialog.windowTitle(), "Assign a filter to sessions");
  QTableWidget& table = *dialog.table();
  EXPECT_EQ(table.objectName(), "filterAssignmentSessions");
  ASSERT_EQ(table.rowCount(), 4);
  // The fourth column is the header's filter and the fifth the one in effect: here the header
  // names none, yet L-eXtreme applies because it was set by hand.
  EXPECT_EQ(row_texts(table, 0), (QStringList{"2024-03-12", "M 31", "ASI2600MC", "none", "L-eXtreme", "set by hand", "40"}));
  EXPECT_EQ(row_texts(table, 1), (QStringList{"2024-03-11", test::HOSTILE, "ASI2600MC", "none", "none", "header", "12"}));
  EXPECT_EQ(row_texts(table, 2), (QStringList{"-", "-", "-", "Ha", "Ha", "header", "3"}));
  // The id travels in the first cell's user data, so a row leads to its session without relying on
  // its position.
  EXPECT_EQ(table.item(1, 0)->data(Qt::UserRole).toLongLong(), 12);
  EXPECT_EQ(dialog.choice()->objectName(), "filterAssignmentChoice");
  // Two filters give three entries, because the first entry stands for going by the headers.
  EXPECT_EQ(dialog.choice()->count(), 3);
  // No callback for making a filter was passed, so the button is hidden. isVisibleTo is needed
  // because isVisible would be false for any child of a dialog that is not shown.
  EXPECT_FALSE(dialog.new_filter_button()->isVisibleTo(&dialog));
}

TEST_F(Assignment, TheSummaryAndApplyFollowTheSelectionAndTheChoice) {
  FilterAssignmentDialog dialog(NIGHTS, {"Ha", "OIII"});
  EXPECT_FALSE(dialog.apply_button()->isEnabled());
  EXPECT_EQ(dialog.summary()->text(), "Select the sessions it applies to.");

  // The rows are selected out of order so that the id check below proves the result follows the
  // table and not the order of selection.
  select_rows(*dialog.table(), {3, 0, 2});
  EXPECT_TRUE(dialog.apply_button()->isEnabled());
  EXPECT_EQ(dialog.summary()->text(), "3 selected: they will go by their headers again.");
  EXPECT_EQ(dialog.chosen_filter(), std::nullopt);
  EXPECT_EQ(dialog.selected_session_ids(), (std::vector<int64_t>{31, 7, 5}));  // row order

  // Index 0 is the header entry and 1 is Ha, so index 2 is OIII.
  dialog.choice()->setCurrentIndex(2);
  EXPECT_EQ(dialog.summary()->text(), "3 selected: they will be judged as “OIII”.");
  EXPECT_EQ(dialog.chosen_filter(), "OIII");

  // The blocks whose header names no filter, whatever was selected before.
  dialog.without_header_button()->click();
  // Rows 0, 1 and 3 replace the earlier 0, 2 and 3. Session 31 counts although a filter was set
  // for it by hand, since only the header matters here; session 7 drops out because its header
  // says Ha.
  EXPECT_EQ(dialog.selected_session_ids(), (std::vector<int64_t>{31, 12, 5}));

  dialog.table()->clearSelection();
  EXPECT_FALSE(dialog.apply_button()->isEnabled());
}

TEST_F(Assignment, ANewFilterJoinsTheChoicesAndIsChosen) {
  int made = 0;
  // The callback stands in for the dialog that describes a new filter: the first call returns a
  // name, later ones return nothing, as when the user gives up.
  FilterAssignmentDialog dialog(NIGHTS, {"Ha"}, nullptr, [&made]() -> std::optional<QString> {
    return ++made == 1 ? std::optional<QString>("SII 3nm") : std::nullopt;
  });
  EXPECT_TRUE(dialog.new_filter_button()->isVisibleTo(&dialog));
  dialog.new_filter_button()->click();
  EXPECT_EQ(dialog.choice()->count(), 3);
  EXPECT_EQ(dialog.chosen_filter(), "SII 3nm");
  // Going back to the header entry first makes the null result below meaningful: had the abandoned
  // call changed the choice, a filter would be reported.
  dialog.choice()->setCurrentIndex(0);
  dialog.new_filter_button()->click();  // gave up: nothing changes
  EXPECT_EQ(dialog.choice()->count(), 3);
  EXPECT_EQ(dialog.chosen_filter(), std::nullopt);
  dialog.add_filter("Ha");  // already offered: chosen, not added twice
  EXPECT_EQ(dialog.choice()->count(), 3);
  EXPECT_EQ(dialog.chosen_filter(), "Ha");
}

TEST_F(Assignment, RendersInBothThemes) {
  const QString gallery = QStringLiteral(CORVANE_GALLERY_DIR);
  ASSERT_TRUE(QDir().mkpath(gallery));
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    FilterAssignmentDialog dialog(NIGHTS, {"Ha", "OIII"}, nullptr, [] { return std::optional<QString>(); });
    select_rows(*dialog.table(), {0, 1});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Layout requests are posted events, and laying out one level can post another for the next,
    // so a few rounds are run before heights are measured.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
      if (l->isVisible() && l->wordWrap()) {
        // A wrapped label lower than the height its text needs at its current width would cut off
        // lines.
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
      }
    }
    ASSERT_TRUE(test::render(dialog).save(gallery + "/equipment-assignment-dialog-" + mode + ".png"));
  }
}

}  // namespace
