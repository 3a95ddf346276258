// The time window editor: what goes in comes back exactly, the next-day badge, the default row
// and when `changed` is emitted.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>

#include "ui/kit_support.hpp"
#include "ui/settings/time_window_editor.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::settings::ClockWindow;
using ui::settings::TimeWindowEditor;

namespace {

using TimeWindows = KitTest;

// One entry per row in display order. A row without the mark gives an empty string, so the lists
// in the tests also check the number of rows.
QStringList badges(const TimeWindowEditor& editor) {
  QStringList out;
  for (const auto& row : editor.rows()) out << row.next_day->text();
  return out;
}

TEST_F(TimeWindows, RowsComeBackAsTypedWithTheNextDayMarked) {
  struct Case {
    std::vector<ClockWindow> given;
    std::vector<ClockWindow> read;
    QStringList next_day;
  };
  // A window counts as ending the next day when its end is not later than its start: 23:30 to
  // 01:15 does, and so does 21:00 to 21:00, while 20:00 to 23:59 does not. In the fourth case both
  // times of the second row fall back to 22:00, which makes them equal and earns the mark.
  const Case cases[] = {
      {{{"23:30", "01:15"}}, {{"23:30", "01:15"}}, {"next day"}},
      {{{"21:00", "21:00"}}, {{"21:00", "21:00"}}, {"next day"}},
      {{{"20:00", "23:59"}}, {{"20:00", "23:59"}}, {""}},
      // Unreadable times show the default start; nothing is sorted or merged.
      {{{"", "23:00"}, {"7:5", "garbage"}}, {{"22:00", "23:00"}, {"22:00", "22:00"}}, {"", "next day"}},
      {{{"03:00", "04:00"}, {"01:00", "03:30"}}, {{"03:00", "04:00"}, {"01:00", "03:30"}}, {"", ""}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    // Both ways of filling the editor, constructor and set_intervals(), must read back the same.
    TimeWindowEditor built(c.given);
    EXPECT_EQ(built.intervals(), c.read);
    EXPECT_EQ(badges(built), c.next_day);
    TimeWindowEditor set;
    set.set_intervals(c.given);
    EXPECT_EQ(set.intervals(), c.read);
    EXPECT_EQ(set.row_count(), static_cast<int>(c.read.size()));
  }
}

TEST_F(TimeWindows, EditingATimeRenewsTheBadgeAndReports) {
  TimeWindowEditor editor(std::vector<ClockWindow>{{"22:00", "23:00"}});
  QSignalSpy changed(&editor, &TimeWindowEditor::changed);
  // The reference is used across both edits, so an edit has to update the row in place and not
  // rebuild the list.
  const auto& row = editor.rows().front();
  EXPECT_TRUE(row.next_day->text().isEmpty());
  row.end->setTime(QTime(1, 30));
  EXPECT_EQ(row.next_day->text(), "next day");
  EXPECT_EQ(changed.count(), 1);
  // Moving the start alone is enough to drop the mark: 00:45 now lies before the unchanged end of
  // 01:30.
  row.start->setTime(QTime(0, 45));
  EXPECT_TRUE(row.next_day->text().isEmpty());
  EXPECT_EQ(editor.intervals(), (std::vector<ClockWindow>{{"00:45", "01:30"}}));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(row.start->objectName(), "analysisIntervalStart");
  EXPECT_EQ(row.end->accessibleName(), "To");
}

TEST_F(TimeWindows, RebuildingReportsOnceAndRemovingLeavesTheValueEmpty) {
  TimeWindowEditor editor;
  QSignalSpy changed(&editor, &TimeWindowEditor::changed);
  editor.set_intervals({{"20:00", "21:00"}, {"22:00", "23:00"}, {"00:00", "01:00"}});
  // Three rows replaced, one signal: listeners never see a half-built list.
  EXPECT_EQ(changed.count(), 1);

  editor.rows()[1].remove->click();
  EXPECT_EQ(editor.intervals(), (std::vector<ClockWindow>{{"20:00", "21:00"}, {"00:00", "01:00"}}));
  EXPECT_EQ(changed.count(), 2);
  editor.rows()[0].remove->click();
  // Index 0 again, because the remaining row moves up as soon as the one before it is removed.
  editor.rows()[0].remove->click();
  EXPECT_EQ(editor.row_count(), 0);
  EXPECT_TRUE(editor.intervals().empty());
  // One for the rebuild and one for each of the three removals.
  EXPECT_EQ(changed.count(), 4);

  // The added row starts with the default window, 22:00 to 23:00.
  editor.add_button()->click();
  EXPECT_EQ(editor.intervals(), (std::vector<ClockWindow>{{"22:00", "23:00"}}));
  EXPECT_EQ(changed.count(), 5);
  editor.clear();
  EXPECT_EQ(editor.row_count(), 0);
  EXPECT_EQ(changed.count(), 6);
}

TEST_F(TimeWindows, EnsuringIntervalsFillsOnlyAnEmptyEditor) {
  TimeWindowEditor empty;
  empty.ensure_intervals();
  EXPECT_EQ(empty.intervals(), (std::vector<ClockWindow>{{"22:00", "23:00"}}));
  // The editor already holds the default row, so the windows passed here are ignored.
  empty.ensure_intervals({{"01:00", "02:00"}});
  EXPECT_EQ(empty.intervals(), (std::vector<ClockWindow>{{"22:00", "23:00"}}));

  TimeWindowEditor given;
  given.ensure_intervals({{"01:00", "02:00"}, {"23:00", "00:30"}});
  EXPECT_EQ(given.intervals(), (std::vector<ClockWindow>{{"01:00", "02:00"}, {"23:00", "00:30"}}));
}

}  // namespace
