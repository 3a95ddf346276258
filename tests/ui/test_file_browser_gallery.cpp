// Renders the File browser, its details panel and its stored-header dialog in both themes to PNG files in the build
// tree (gallery/file-browser-*.png) for people to look at after a change, and checks what a
// machine can: no visible label is cut short and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QToolButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "ui/file_browser_support.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/files/stored_header_dialog.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/table_views.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

// Output folder for the pictures, fixed when the tests are built.
const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

// Handling one layout request can post others for parent or child widgets, so a few rounds are
// run. The null receiver means that requests waiting for whichever widget are delivered. Call it
// before measuring or rendering, or sizes from before the last change are used.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// Visible labels whose text does not fit their size.
QStringList clipped_labels(QWidget& root) {
  // Returns one entry per label that is too small, with up to 40 characters of its text and its
  // actual size, so a failure tells where to look. It measures current geometry, so run settle()
  // first.
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    // Visibility is judged relative to root, so labels on hidden pages or panels inside it do not
    // count.
    if (!l->isVisibleTo(&root) || l->width() <= 0 || l->text().isEmpty()) continue;
    // A wrapping label needs a height that depends on the width it was given; one that does not
    // wrap needs the height of its size hint.
    const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    // Width is checked for labels without wrapping alone, since wrapped text that is short of
    // width takes more lines and fails on height instead.
    if (l->height() < needed || (!l->wordWrap() && l->width() < l->minimumSizeHint().width()))
      out.append(QStringLiteral("%1 (%2×%3)").arg(l->text().left(40)).arg(l->width()).arg(l->height()));
  }
  return out;
}

// Leaves out the note about propagateSizeHints, which Qt's offscreen platform prints on its own
// account and which says nothing about the page.
QStringList complaints(const WarningCollector& warnings) {
  QStringList out;
  for (const QString& m : warnings.messages())
    if (!m.contains(QLatin1String("propagateSizeHints"))) out.append(m);
  return out;
}

// Tests call fill() themselves and not from SetUp(), because the first one has to render the page
// over an empty catalogue beforehand.
class FileBrowserGallery : public FileBrowserTest {
 protected:
  // Writes a small but varied archive: nested nights and filters, calibration frames, an output,
  // and a second volume without a mount. Nothing is put on disk; these are catalogue rows.
  void fill() {
    const int64_t disk = volume("Astro archive", "/mnt/astro");
    const int64_t offline = volume("Field laptop", std::nullopt);
    const int64_t m31 = project("M 31 Andromeda");
    const int64_t ngc = project("NGC 7000");
    const int64_t n1 = session("2024-10-28", m31);
    const int64_t n2 = session("2024-11-02", m31);
    const int64_t n3 = session("2024-11-03", ngc);
    // Created before the frames, which record its id as their import.
    root = source(disk, "Captures/2024");
    // Stored with the Ha lights of 2024-11-02 and no others; the header dialog test selects that
    // folder for this reason. It mixes texts, numbers, a list and a nested map.
    const Json header = Json::parse(R"({"SIMPLE": true, "BITPIX": 16, "NAXIS": 2, "IMAGETYP": "Light Frame",
      "EXPTIME": 300.0, "FILTER": "Ha", "GAIN": 100, "XBINNING": 1, "CCD-TEMP": -9.9, "XPIXSZ": 3.76,
      "OBJECT": "M 31", "DATE-OBS": "2024-11-02T21:47:13", "SWCREATE": "N.I.N.A. 3.0", "PIERSIDE": "West",
      "SITELAT": 48.137, "SITELONG": 11.575, "EGAIN": 1e-05, "NOTES": [1, 2], "WCS": {"CTYPE1": "RA---TAN",
      "CRVAL1": 10.68}})");
    for (int i = 0; i < 8; ++i) {
      frame(disk, "Captures/2024/M31/2024-11-02/Ha/Light_" + std::to_string(i) + ".fits",
            {.size = 52183040, .session_id = n2, .scan_root_id = root, .raw_header = header});
      frame(disk, "Captures/2024/M31/2024-10-28/OIII/Light_" + std::to_string(i) + ".fits",
            {.size = 52183040, .filter = "OIII", .session_id = n1, .scan_root_id = root});
    }
    for (int i = 0; i < 3; ++i) {
      // The ampersand is there because Qt reads it as a shortcut mark in button and menu texts,
      // where it would vanish if not escaped.
      frame(disk, "Captures/2024/M31/2024-11-02/Light_R&D_" + std::to_string(i) + ".fits",
            {.size = 52183040, .filter = "R", .exposure = 120.0, .session_id = n2, .scan_root_id = root});
      // Darks carry neither filter nor session, so the pictures include rows with gaps.
      frame(disk, "Captures/2024/Calibration/Darks/Dark_300s_" + std::to_string(i) + ".fits",
            {.type = "dark", .size = 52183040, .filter = std::nullopt, .scan_root_id = root});
      frame(disk, "Captures/2024/NGC7000/Ha/Light_" + std::to_string(i) + ".fits",
            {.size = 52183040, .session_id = n3, .scan_root_id = root});
    }
    output(disk, "Captures/2024/M31/2024-11-02/master_Ha.xisf", "master", 208732160);
    frame(offline, "Transfer/" + HOSTILE.toStdString() + ".fits", {.filter = "L"});
    ignore(offline, "");
    auxiliary(disk, "Captures/2024/NGC7000");
    disk_id = disk;
  }
  // Id of the mounted volume; 0 until fill() has run.
  int64_t disk_id = 0;
  // Id of the import at Captures/2024, likewise 0 before fill().
  int64_t root = 0;
};

TEST_F(FileBrowserGallery, RendersThePageEmptyAndFilled) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    // Built before the page, so that messages from its construction are caught too.
    WarningCollector warnings;
    // Has to come before fill(): the page should find no volume and no file.
    ScanRootsPage empty;
    empty.resize(1280, 760);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    // The window being exposed does not mean that its layouts are final, so they are settled
    // before labels are measured.
    settle();
    EXPECT_TRUE(clipped_labels(empty).isEmpty()) << clipped_labels(empty).join("; ").toStdString();
    ASSERT_TRUE(render(empty).save(GALLERY + "/file-browser-empty-" + mode + ".png"));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
  // Called once, outside the loops, since a second call would try to write the same rows again.
  fill();
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    ScanRootsPage page;
    page.resize(1280, 760);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.select_storage(disk_id, "Captures/2024/M31/2024-11-02");
    page.table()->setCurrentIndex(page.model()->index(0, 0));
    settle();
    EXPECT_TRUE(clipped_labels(page).isEmpty()) << clipped_labels(page).join("; ").toStdString();
    ASSERT_TRUE(render(page).save(GALLERY + "/file-browser-folder-" + mode + ".png"));

    // Kind filter, search text and import node are combined in one picture, on the same page that
    // was rendered above.
    page.pill(FILTER_LIGHTS)->click();
    page.search_field()->setText(QStringLiteral("light_"));
    page.tree()->setCurrentItem(page.source_node(root));
    settle();
    EXPECT_TRUE(clipped_labels(page).isEmpty()) << clipped_labels(page).join("; ").toStdString();
    ASSERT_TRUE(render(page).save(GALLERY + "/file-browser-import-" + mode + ".png"));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

// What a newcomer met on a real archive, at the window's usual size in both themes and both
// languages: a long import path, long file names, a chosen kind filter and the scope list
// (gallery/file-browser-newcomer-*.png).
TEST_F(FileBrowserGallery, RendersALongPathLongNamesAndAChosenFilter) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  fill();
  const std::string folder = "Remote observatory exports/2024 season/Rig 2 ASI2600MM Esprit 100 with reducer";
  // After fill(), because disk_id is 0 until then.
  const int64_t long_root = source(disk_id, folder, 3);
  const std::string long_name = "Light_NGC7000_North_America_Nebula_Ha_7nm_300.00s_Bin1_gain100_offset50_"
                                "20241103-214512_-10.0C_0001.fits";
  frame(disk_id, folder + "/" + long_name, {.scan_root_id = long_root});
  output(disk_id, folder + "/NGC7000_integration_drizzle2x_with_a_very_long_name.xisf", "master", 412000000);
  for (const char* language : {"en", "de"}) {
    // Declared outside the theme loop and before the page, so that both themes are built with
    // their texts in this language.
    const test::InLanguage in_language(language);
    for (const char* mode : {"dark", "light"}) {
      SCOPED_TRACE(std::string(language) + " " + mode);
      apply(QString::fromLatin1(mode));
      ScanRootsPage page;
      // Gives a page of 1360 by 890.
      page.resize(1600 - 240, 1000 - 110);  // the window less its rail and bars
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.tree()->setCurrentItem(page.source_node(long_root));
      settle();
      // The long path's middle crumbs fold into "…"; the search field keeps its room.
      EXPECT_GE(page.search_field()->width(), page.search_field()->minimumWidth());
      // With a minimum of 0 the check above would hold for a field squeezed to nothing, so the
      // minimum itself has to be positive.
      EXPECT_GT(page.search_field()->minimumWidth(), 0);
      // If the crumbs wanted more width than their host has, the folding would not have gone far
      // enough.
      EXPECT_LE(page.crumb_host()->layout()->sizeHint().width(), page.crumb_host()->width());
      // The long path is cut in the middle; the counts stay in view.
      QTreeWidget* tree = page.tree();
      // Both columns together fit the visible area, so the counts can be read without scrolling
      // sideways.
      EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
      // The first line of the tooltip carries the full path that the tree shows shortened.
      EXPECT_EQ(page.source_node(long_root)->toolTip(0).section(QLatin1Char('\n'), 0, 0),
                QString::fromStdString("/mnt/astro/" + folder));
      page.table()->setCurrentIndex(page.model()->index(0, 0));
      page.pill(FILTER_PROCESSING)->click();
      settle();
      QToolButton* chosen = page.pill(FILTER_PROCESSING);
      // The width is measured in bold whatever the button's present font is, with 8 pixels added
      // on each side, so the text of a chosen pill has room even in the heavier weight.
      QFont bold = chosen->font();
      bold.setBold(true);
      EXPECT_GE(chosen->width(), QFontMetrics(bold).horizontalAdvance(chosen->text()) + 2 * 8);
      page.pill(FILTER_PROCESSING)->click();
      // The current row is set again after the pill clicks, so the picture shows a chosen file.
      page.table()->setCurrentIndex(page.model()->index(0, 0));
      settle();
      EXPECT_TRUE(clipped_labels(page).isEmpty()) << clipped_labels(page).join("; ").toStdString();
      ASSERT_TRUE(render(page).save(GALLERY + "/file-browser-newcomer-" + language + "-" + mode + ".png"));

      // The scope list opens with both entries in view.
      QComboBox* scope = page.scope_box();
      // The entries' rectangles mean something only once the popup is open and laid out, hence the
      // settle() before they are compared with the viewport.
      scope->showPopup();
      settle();
      QAbstractItemView* list = scope->view();
      for (int row = 0; row < scope->count(); ++row) {
        // The whole rectangle has to lie inside, so an entry that is partly cut off fails as well.
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(scope->model()->index(row, 0))))
            << scope->itemText(row).toStdString();
      }
      // Closed before the page goes out of scope and the next round builds another.
      scope->hidePopup();
    }
  }
}

// The details beside the table for a chosen light, at the window's usual size, in both themes and
// both languages (gallery/file-browser-details-*.png).
TEST_F(FileBrowserGallery, RendersTheDetailsOfAChosenFile) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  fill();
  for (const char* language : {"en", "de"}) {
    const test::InLanguage in_language(language);
    for (const char* mode : {"dark", "light"}) {
      SCOPED_TRACE(std::string(language) + " " + mode);
      apply(QString::fromLatin1(mode));
      WarningCollector warnings;
      ScanRootsPage page;
      page.resize(1600 - 240, 1000 - 110);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.select_storage(disk_id, "Captures/2024/M31/2024-11-02/Ha");
      // The panel is opened through its toggle before a row is chosen, so the picture shows it
      // filled for that row.
      page.inspector()->toggle->setChecked(true);
      page.table()->setCurrentIndex(page.model()->index(0, 0));
      settle();
      // isHidden() reports the panel's own state, so this fails if the toggle did not open it.
      EXPECT_FALSE(page.inspector()->panel_frame->isHidden());
      EXPECT_TRUE(clipped_labels(page).isEmpty()) << clipped_labels(page).join("; ").toStdString();
      ASSERT_TRUE(render(page).save(GALLERY + "/file-browser-details-" + language + "-" + mode + ".png"));
      EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    }
  }
}

TEST_F(FileBrowserGallery, RendersTheStoredHeaderDialog) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  fill();
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    WarningCollector warnings;
    // The page itself is not shown here; it serves to choose the row whose header the dialog
    // presents.
    ScanRootsPage page;
    page.select_storage(disk_id, "Captures/2024/M31/2024-11-02/Ha");
    // show_header() works on the current row, so a row has to be set first. The rows of this
    // folder are the ones stored with a header.
    page.table()->setCurrentIndex(page.model()->index(0, 0));
    page.show_header();
    StoredHeaderDialog* dialog = page.last_header_dialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog is a window of its own and has to be exposed and settled just like a page before
    // it is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    settle();
    EXPECT_TRUE(clipped_labels(*dialog).isEmpty()) << clipped_labels(*dialog).join("; ").toStdString();
    ASSERT_TRUE(render(*dialog).save(GALLERY + "/file-browser-header-" + mode + ".png"));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    // Closed at the end of each round, so the next theme opens a fresh dialog.
    dialog->close();
  }
}

}  // namespace
