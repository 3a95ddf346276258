// Renders the File browser's action surfaces in both themes to PNG files in the build tree
// (gallery/file-actions-*.png): the toolbar with an import current and both menus, and the
// question before a removal.

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/file_actions_support.hpp"
#include "ui/files/removal_text.hpp"
#include "ui/files/scan_roots_page.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

// Handling a layout request can post further ones for nested widgets, so the queue is run several
// times before a picture is taken. A null receiver delivers the pending layout requests of all
// widgets.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

class FileActionsGallery : public FileBrowserTest {};

TEST_F(FileActionsGallery, RendersTheToolbarMenusAndTheRemovalQuestion) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  const int64_t disk = volume("Astro archive", "/mnt/astro");
  const int64_t root = source(disk, "Captures/2024");
  for (int i = 0; i < 3; ++i) frame(disk, "Captures/2024/M31/Light_" + std::to_string(i) + ".fits", {.scan_root_id = root});
  for (const char* mode : {"dark", "light"}) {
    // The theme is applied before the page is built, and each theme gets a page of its own, so
    // nothing carries over from the one before.
    apply(QString::fromLatin1(mode));
    // Created ahead of the page so that messages from its construction are collected too.
    WarningCollector warnings;
    ScanRootsPage page;
    page.resize(1280, 760);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The import has to be current before rendering, since the toolbar follows the selected place.
    page.tree()->setCurrentItem(page.source_node(root));
    settle();
    ASSERT_TRUE(render(page).save(GALLERY + "/file-actions-page-" + mode + ".png"));
    for (auto [name, button] : {std::pair{"manage", page.manage_button()}, std::pair{"continue", page.continue_button()}}) {
      QMenu* menu = button->menu();
      // popup() returns at once, where exec() would wait for a choice and block the test. The menu
      // opens at the button's lower left corner.
      menu->popup(button->mapToGlobal(QPoint(0, button->height())));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
      settle();
      ASSERT_TRUE(render(*menu).save(GALLERY + "/file-actions-" + name + "-" + mode + ".png"));
      menu->hide();
    }
    // The figures are made up, not counted from the catalogue above; every count is above zero so
    // that the question has something to say about each.
    catalog_removal::RemovalPreview preview{.path = "/mnt/astro/Captures/2024", .frames = 312, .artifacts = 4,
                                            .assessed_frames = 120, .shared_calibration_frames = 40,
                                            .empty_sessions = 3, .empty_projects = 1, .project_aliases = 2};
    QMessageBox box(QMessageBox::Question, QStringLiteral("Remove this selection from the catalogue?"),
                    removal_question(preview, true), QMessageBox::Yes | QMessageBox::Cancel, &page);
    box.setTextFormat(Qt::PlainText);
    // Shown without exec() for the same reason as the menus: nobody is there to answer it.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    settle();
    ASSERT_TRUE(render(box).save(GALLERY + "/file-actions-removal-" + mode + ".png"));
    QStringList complaints;
    // Messages about what the platform plugin cannot do depend on the machine, not the page, and
    // are left out. Anything else fails the test.
    for (const QString& m : warnings.messages())
      if (!m.contains(QLatin1String("This plugin does not support"))) complaints << m;
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join("\n").toStdString();
  }
}

}  // namespace
