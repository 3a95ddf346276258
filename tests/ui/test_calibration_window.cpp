// The Calibration workspace inside the window: its section, rail entry and shortcut, and the
// File browser's hand-off of a light.

#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidgetItem>

#include "ui/calibration/calibration_page.hpp"
#include "ui/calibration_support.hpp"
#include "ui/files/browser_listing.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/navigation_rail.hpp"

using namespace corvane;
using namespace corvane::ui::calibration;
using corvane::ui::window::MainWindow;
using corvane::ui::window::Section;

namespace {

using Window = test::CalibrationPageTest;

// Goes through the registry that MainWindow is also built from in the next test, so it fails when
// the section is missing there or when another page type is registered for it.
TEST_F(Window, JoinsTheApplicationAsTheCalibrationSection) {
  const ui::window::Workspaces& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(Section::CALIBRATION));
  QWidget parent;
  // The page has a Qt parent as well as a unique_ptr. This works because the pointer is declared
  // after the parent: the page is destroyed first and takes itself off the parent's child list, so
  // it is not deleted twice.
  std::unique_ptr<ui::window::Page> page(workspaces.create(Section::CALIBRATION, {}, &parent));
  ASSERT_NE(dynamic_cast<CalibrationPage*>(page.get()), nullptr);
  using M = ui::window::Page::Member;
  // Compared for equality, so an extra member flag fails the test just as a missing one does.
  EXPECT_EQ(page->members(), ui::window::Page::Members(M::RELOAD) | M::SHOW_FRAME | M::COUNT);
}

TEST_F(Window, ReachedFromTheRailTheShortcutAndTheFileBrowser) {
  const Archive frames = archive();
  MainWindow window(ui::window::application_workspaces());
  QTreeWidgetItem* entry = window.navigation()->item(Section::CALIBRATION);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(0), "Calibration");
  EXPECT_EQ(entry->parent()->text(0), "CALIBRATION FRAMES");

  QAction* shortcut = nullptr;
  // The action is looked up by its key text instead of its position in the list; the pointer stays
  // null when no action carries Ctrl+9, which the assertion below turns into a clear failure.
  for (QAction* action : window.section_shortcuts()) {
    if (action->shortcut().toString() == "Ctrl+9") shortcut = action;
  }
  ASSERT_NE(shortcut, nullptr);
  shortcut->trigger();
  ASSERT_EQ(window.current_section(), Section::CALIBRATION);
  auto* page = dynamic_cast<CalibrationPage*>(window.page(Section::CALIBRATION));
  ASSERT_NE(page, nullptr);
  // Shown while stale: read at once, the first camera chosen.
  EXPECT_EQ(camera_keys(*page), (QStringList{"", test::QHY, QString::fromUtf8(test::CAMERA)}));

  // The File browser hands a light over through "Continue in…".
  window.select_section(Section::FOLDERS);
  auto* files = dynamic_cast<ui::files::ScanRootsPage*>(window.page(Section::FOLDERS));
  ASSERT_NE(files, nullptr);
  files->select_storage(volume(), "frames");
  const QString name = QString::fromStdString(file_name(frames.ic1805_light));
  bool found = false;
  // The light is searched by file name, so the test does not depend on how the listing is sorted.
  // Making its row current comes before the hand-off action is asked whether it is enabled.
  for (int row = 0; row < files->model()->rowCount(); ++row) {
    if (files->model()->records()[static_cast<size_t>(row)].as<ui::files::BrowserRow>().name == name) {
      files->table()->setCurrentIndex(files->model()->index(row, 0));
      found = true;
    }
  }
  ASSERT_TRUE(found) << name.toStdString();
  QAction* handoff = files->handoff_action("Calibration");
  ASSERT_TRUE(handoff->isVisible());
  ASSERT_TRUE(handoff->isEnabled());
  // Leaves the Coverage tab on purpose: otherwise the later check for COVERAGE_TAB would pass even
  // if the hand-off did not switch tabs.
  page->tabs->setCurrentIndex(CHECKS_TAB);
  handoff->trigger();
  EXPECT_EQ(window.current_section(), Section::CALIBRATION);
  EXPECT_EQ(page->current_camera(), QString::fromUtf8(test::CAMERA));
  EXPECT_EQ(page->tabs->currentIndex(), COVERAGE_TAB);
  const QModelIndexList selected = page->coverage_table->selectionModel()->selectedRows();
  // An assertion and not an expectation, because the next line calls front(), which is not allowed
  // on an empty list.
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(page->coverage_model->data(page->coverage_model->index(selected.front().row(), 0)).toString(), "IC 1805");
}

}  // namespace
