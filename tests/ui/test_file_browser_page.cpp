// The File browser page offscreen: the catalogue map, navigation, the controls that narrow the
// listing, Go to path, the stored-header dialog, the selection values, and the reads through the
// task runtime (coalesced, failing, retried) with the guarded import button.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>

#include "platform/fs.hpp"
#include "ui/file_browser_support.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/files/stored_header_dialog.hpp"
#include "ui/details_pane_support.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/tasks/task_availability.hpp"
#include "ui/window/page.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

using Page = ScanRootsPage;

// Answers every modal box and dialog of a test: message boxes are noted and closed, an input
// dialog gets the text given (or is cancelled without one).
class Modals {
 public:
  // The answerer is one global hook and the lambda captures this, so the object must stay in place
  // and alive while dialogs may open. Returning true tells the hook that the dialog was answered;
  // for other kinds of dialog it returns false.
  explicit Modals(std::optional<QString> typed = std::nullopt) : typed_(std::move(typed)) {
    ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        // The texts are noted before the box is closed, so a test can check them after the call
        // that opened it has returned.
        boxes.emplace_back(box->windowTitle(), box->text());
        box->reject();
        return true;
      }
      if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
        asked.emplace_back(input->windowTitle(), input->labelText());
        if (!typed_) {
          input->reject();
          return true;
        }
        input->setTextValue(*typed_);
        input->accept();
        return true;
      }
      return false;
    });
  }
  // Clearing the hook keeps a later dialog from reaching a destroyed object. It does not bring
  // back an earlier Modals, so an outer one stops answering once an inner one has existed.
  ~Modals() { ui::kit::set_dialog_answerer({}); }
  // The lambda reads typed_ when a dialog opens, so a new text counts from the next dialog on
  // without setting the hook again.
  void type(const QString& text) { typed_ = text; }

  std::vector<std::pair<QString, QString>> boxes;
  std::vector<std::pair<QString, QString>> asked;

 private:
  std::optional<QString> typed_;
};

// Reads the crumbs as the user sees them. Crumbs that can be followed are tool buttons and the
// others are labels, so both are collected; the separators between them are recognised by their
// component property and skipped.
QStringList crumbs(const Page& page) {
  QStringList out;
  for (QWidget* child : page.crumb_host()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->property("component").toString() == QLatin1String("catalog-breadcrumb-separator")) continue;
    if (auto* button = qobject_cast<QToolButton*>(child)) out << button->text();
    if (auto* label = qobject_cast<QLabel*>(child)) out << label->text();
  }
  return out;
}

// The names of the table's rows, in name order (the shown order is the table's own sorting).
std::vector<QString> table_names(const Page& page) {
  std::vector<QString> out;
  for (const auto& record : page.model()->records()) out.push_back(record.as<BrowserRow>().name);
  std::sort(out.begin(), out.end());
  return out;
}

// Gives the row in the model's own order, or -1 when no row has the name. Callers check for that
// or pass names they know to be listed.
int row_named(const Page& page, const QString& name) {
  const auto& records = page.model()->records();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].as<BrowserRow>().name == name) return static_cast<int>(i);
  }
  return -1;
}

// ASSERT_GE needs a function returning void, and on failure it leaves just this helper; the
// calling test goes on. The index is taken from the page's model because that is the model the
// table shows.
void choose_row(Page& page, const QString& name) {
  const int row = row_named(page, name);
  ASSERT_GE(row, 0) << name.toStdString();
  page.table()->setCurrentIndex(page.model()->index(row, 0));
}

// The tree marks less important text with its palette's disabled colour. Comparing with the
// palette instead of a fixed colour keeps the checks independent of the theme.
QColor dimmed(const Page& page) { return page.tree()->palette().color(QPalette::Disabled, QPalette::Text); }

// Tests call fill themselves, since some need an empty catalogue or one of their own. The records
// have to be written before the page is built, or be followed by a reload, because the page shows
// the value it last read.
class FileBrowserPage : public FileBrowserTest {
 protected:
  // Two volumes (one without a recorded mount), nights under a project, a dark, an import.
  void fill() {
    disk = volume("Disk", "/mnt/disk");
    offline = volume("Offline", std::nullopt);
    const int64_t m31 = project("M 31");
    const int64_t night = session("2024-11-01", m31);
    // This frame has a stored header and b has none, which gives the header dialog a filled and an
    // empty case.
    a = frame(disk, "Astro/M31/n1/a.fits",
              {.session_id = night, .raw_header = Json::parse(R"({"EXPTIME": 300.0, "IMAGETYP": "Light Frame"})")});
    b = frame(disk, "Astro/M31/n1/b.fits", {.session_id = night});
    frame(disk, "Astro/M31/n2/c.fits", {.session_id = night});
    // A folder differing from "M31" in case alone. Its file must not turn up in the counts or rows
    // of "Astro/M31".
    frame(disk, "Astro/m31/d.fits");
    output(disk, "Astro/M31/master.xisf");
    root = source(offline, "Import", 2);
    // The same file is reachable twice: by its path below the volume and by its scan root below
    // the import.
    frame(offline, "Import/x/e.fits", {.type = "dark", .scan_root_id = root});
  }
  int64_t disk = 0, offline = 0, root = 0, a = 0, b = 0;
};

// The two headings remain when there is nothing to list. They are not selectable, so no node can
// become current and the page shows the listing it gets without a node.
TEST_F(FileBrowserPage, AnEmptyCatalogueShowsBothHeadingsAndTheEmptyView) {
  Page page;
  QTreeWidget* tree = page.tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("STORAGE LOCATIONS"));
  EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("IMPORT SOURCES"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tree->topLevelItem(i)->childCount(), 0);
    EXPECT_FALSE(tree->topLevelItem(i)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(tree->topLevelItem(i)->isFirstColumnSpanned());
  }
  EXPECT_EQ(page.caption()->text(), QStringLiteral("0 locations · 0 sources"));
  EXPECT_EQ(tree->currentItem(), nullptr);
  EXPECT_EQ(page.context_eyebrow()->text(), QStringLiteral("CATALOGUE"));
  EXPECT_EQ(page.context_title()->text(), QStringLiteral("No location selected"));
  EXPECT_EQ(crumbs(page), QStringList{QStringLiteral("Catalogue")});
  EXPECT_EQ(page.status_line()->text(), QStringLiteral("No catalogue paths are recorded yet."));
  EXPECT_EQ(page.count(), 0);
  EXPECT_EQ(page.table()->empty_text(), QStringLiteral("No catalogue files match this view."));
  EXPECT_FALSE(page.up_button()->isEnabled());
  EXPECT_FALSE(page.header_button()->isEnabled());
  QStringList figures;
  for (QLabel* label : page.metrics()->findChildren<QLabel*>()) figures << label->text();
  for (const char* shown : {"FILES", "LIGHTS", "CALIBRATION", "SIZE", "NIGHTS", "0 B"})
    EXPECT_TRUE(figures.contains(QString::fromLatin1(shown))) << shown;
  // Files, lights, calibration and nights show a bare "0"; the size is worded "0 B" and is not
  // among the four.
  EXPECT_EQ(figures.count(QStringLiteral("0")), 4);
}

// An ignore rule dims the node's name, an auxiliary rule only adds a line to the tooltip. The
// rules are written before the page is built so that its first read contains them.
TEST_F(FileBrowserPage, TheMapShowsVolumesFoldersAndImportsWithTheirMarks) {
  fill();
  ignore(offline, "");
  auxiliary(disk, "Astro/M31");
  // Built without a task runtime, the page has its catalogue by the time the constructor returns,
  // so the checks can follow at once.
  Page page;
  QTreeWidget* tree = page.tree();
  QTreeWidgetItem* storage = tree->topLevelItem(0);
  QTreeWidgetItem* imports = tree->topLevelItem(1);
  EXPECT_EQ(page.caption()->text(), QStringLiteral("2 locations · 1 source"));
  ASSERT_EQ(storage->childCount(), 2);
  QTreeWidgetItem* disk_node = storage->child(0);
  EXPECT_EQ(disk_node->text(0), QStringLiteral("/mnt/disk"));
  // Five files lie on Disk: a, b, c, d and the master. The count covers the subtree, as none of
  // them is in the root itself.
  EXPECT_EQ(disk_node->text(1), QStringLiteral("5"));
  EXPECT_EQ(disk_node->toolTip(0), QStringLiteral("/mnt/disk"));
  EXPECT_EQ(disk_node->data(0, Page::ROLE_KIND).toString(), QString::fromLatin1(STORAGE_LOCATION));
  EXPECT_EQ(disk_node->data(0, Page::ROLE_LOCATION).toLongLong(), disk);
  EXPECT_EQ(disk_node->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
  // The count in the second column is dimmed on every node checked here, so only the colour of the
  // first column tells whether a node is ignored.
  EXPECT_EQ(disk_node->foreground(1).color(), dimmed(page));
  EXPECT_NE(disk_node->foreground(0).color(), dimmed(page));

  // Parents before children; the case twins side by side.
  QTreeWidgetItem* astro = page.storage_node(disk, "Astro");
  ASSERT_NE(astro, nullptr);
  ASSERT_EQ(astro->childCount(), 2);
  EXPECT_EQ(astro->child(0)->text(0), QStringLiteral("M31"));
  EXPECT_EQ(astro->child(1)->text(0), QStringLiteral("m31"));
  QTreeWidgetItem* m31 = page.storage_node(disk, "Astro/M31");
  // Looking a node up by volume and path must give the very item in the tree, and must not mix up
  // the case twins.
  EXPECT_EQ(m31, astro->child(0));
  EXPECT_EQ(m31->data(0, Page::ROLE_PATH).toString(), QStringLiteral("Astro/M31"));
  EXPECT_EQ(m31->toolTip(0), QStringLiteral("/mnt/disk/Astro/M31\nRaw lights are auxiliary below: Astro/M31\n"
                                            "Last scanned: 2024-11-04 10:00 UTC"));
  EXPECT_NE(m31->foreground(0).color(), dimmed(page));

  // A volume without mount: its label, "Mount unknown", and the root rule on every node.
  QTreeWidgetItem* offline_node = storage->child(1);
  EXPECT_EQ(offline_node->text(0), QStringLiteral("Offline"));
  EXPECT_EQ(offline_node->toolTip(0), QStringLiteral("Mount unknown\nIgnored by scanner rule: volume root"));
  EXPECT_EQ(offline_node->foreground(0).color(), dimmed(page));
  QTreeWidgetItem* inside = page.storage_node(offline, "Import/x");
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(inside->toolTip(0).startsWith(QStringLiteral("Mount unknown\nIgnored by scanner rule: volume root")));
  EXPECT_EQ(inside->foreground(1).color(), dimmed(page));

  // The import lies under the rule too, though under the other heading.
  ASSERT_EQ(imports->childCount(), 1);
  QTreeWidgetItem* import = imports->child(0);
  // An import is looked up by its root id, not by a volume and path.
  EXPECT_EQ(import, page.source_node(root));
  EXPECT_EQ(import->text(0), QStringLiteral("Offline: Import"));
  // One file still carries this import's scan root. That is a different figure from the 12 FITS
  // files seen, which the tooltip takes from the scan's own record.
  EXPECT_EQ(import->text(1), QStringLiteral("1"));
  EXPECT_EQ(import->toolTip(0),
            QStringLiteral("Offline: Import\nFirst scanned 2024-10-01 20:15 UTC; last scanned 2024-11-02 21:47 UTC; "
                           "2 runs; 12 FITS files seen; 1 unreadable in the last run.\n"
                           "Ignored by scanner rule: volume root"));
  EXPECT_EQ(import->foreground(0).color(), dimmed(page));

  // The first volume is current; the listing follows it.
  EXPECT_EQ(tree->currentItem(), disk_node);
  EXPECT_EQ(page.context_eyebrow()->text(), QStringLiteral("CURRENT LOCATION"));
  EXPECT_EQ(table_names(page), std::vector<QString>{"Astro"});
}

// A reload rebuilds the map, so the current node is found again by its key, not by its tree item.
// If no node has the key any more, the choice falls back to the first volume.
TEST_F(FileBrowserPage, TheCurrentNodeSurvivesAReloadUnlessItVanished) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31/n2");
  page.reload();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro/M31/n2"}));
  // The parent has to be open, or the restored node would be current but out of sight.
  EXPECT_TRUE(page.tree()->currentItem()->parent()->isExpanded());
  // c.fits is the single file in n2. Folders exist in the map through the files recorded below
  // them, so deleting it removes the folder as well.
  write([](db::Session& s) { s.exec("DELETE FROM frame WHERE relative_path LIKE 'Astro/M31/n2/%'"); });
  page.reload();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_LOCATION, disk, ""}));
  page.tree()->setCurrentItem(page.source_node(root));
  page.reload();
  // For an import the key's number is the root id, where the storage nodes have the volume's id.
  EXPECT_EQ(page.current_key(), (NodeKey{IMPORT_SOURCE, root, ""}));
}

// Up, a folder row and a crumb are three ways to change the current tree node; crumbs, title and
// rows then follow from that node.
TEST_F(FileBrowserPage, CrumbsUpAndFolderRowsNavigateTheMap) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31/n1");
  EXPECT_EQ(crumbs(page), (QStringList{"/mnt/disk", "Astro", "M31", "n1"}));
  EXPECT_EQ(page.context_title()->text(), QStringLiteral("n1"));
  page.up_button()->click();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro/M31"}));
  // d.fits is absent, because it lies in the twin folder "m31".
  EXPECT_EQ(table_names(page), (std::vector<QString>{"master.xisf", "n1", "n2"}));

  const int folder = row_named(page, QStringLiteral("n2"));
  page.activate_row(page.model()->index(folder, 0));
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro/M31/n2"}));

  auto buttons = page.crumb_host()->findChildren<QToolButton*>();
  // Four buttons stand for the volume, Astro, M31 and n2, so index 1 in the next step is Astro.
  ASSERT_EQ(buttons.size(), 4);
  buttons[1]->click();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro"}));
  // Navigation puts up other crumbs, so the buttons are looked up afresh and not taken from the
  // list above.
  page.crumb_host()->findChildren<QToolButton*>().front()->click();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_LOCATION, disk, ""}));
  EXPECT_FALSE(page.up_button()->isEnabled());
  // The button is disabled at the root, but the method can be called directly; it must then leave
  // the node as it is.
  page.up_one_folder();
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_LOCATION, disk, ""}));

  // An import has neither crumbs to click nor a parent.
  page.tree()->setCurrentItem(page.source_node(root));
  EXPECT_EQ(crumbs(page), (QStringList{"Import sources", "Offline", "Import"}));
  EXPECT_TRUE(page.crumb_host()->findChildren<QToolButton*>().isEmpty());
  EXPECT_FALSE(page.up_button()->isEnabled());
}

// Search text, scope and pills combine, and each change takes effect on the listing at once. They
// belong to the page and not to the catalogue value, so a reload leaves them set.
TEST_F(FileBrowserPage, SearchScopeAndPillsNarrowTheListAndSurviveReloads) {
  fill();
  Page page;
  page.select_storage(disk, "Astro");
  page.search_field()->setText(QStringLiteral("B.FITS"));
  EXPECT_EQ(table_names(page), std::vector<QString>{"b.fits"});
  EXPECT_EQ(page.status_line()->text(), QStringLiteral("1 match in this view - 1000 B"));

  page.search_field()->clear();
  // The entry is found by its data, which does not depend on the order or the translated text of
  // the entries.
  page.scope_box()->setCurrentIndex(page.scope_box()->findData(QStringLiteral("archive")));
  // Disk's five files and the one on Offline, without folder rows.
  EXPECT_EQ(page.count(), 6);
  EXPECT_EQ(crumbs(page), QStringList{QStringLiteral("Entire archive")});
  EXPECT_EQ(page.context_eyebrow()->text(), QStringLiteral("SEARCH SCOPE"));

  page.pill(FILTER_CALIBRATION)->click();
  EXPECT_EQ(table_names(page), std::vector<QString>{"e.fits"});
  page.reload();
  EXPECT_EQ(table_names(page), std::vector<QString>{"e.fits"});
  EXPECT_TRUE(page.pill(FILTER_CALIBRATION)->isChecked());

  // The pill is still checked at this point. It empties the current folder's view including its
  // subfolders, since none of them holds a match.
  page.scope_box()->setCurrentIndex(page.scope_box()->findData(QStringLiteral("current")));
  EXPECT_TRUE(page.model()->records().empty());  // "Astro" holds no calibration
}

// The typed path is compared with the recorded mounts and relative paths. A folder becomes the
// current node; a file makes its folder current and its own row the selected one.
TEST_F(FileBrowserPage, GoToPathFindsRecordedFoldersAndFilesInMemoryOnly) {
  fill();
  Page page;
  // The mounts of this catalogue exist nowhere on this machine: nothing is looked up on disk.
  ASSERT_FALSE(std::filesystem::exists("/mnt/disk/Astro"));
  Modals modals(QStringLiteral("/mnt/disk/Astro/M31/n1/b.fits"));
  page.go_button()->click();
  ASSERT_EQ(modals.asked.size(), 1u);
  EXPECT_EQ(modals.asked[0], std::pair(QStringLiteral("Go to catalogue path"), QStringLiteral("Absolute folder or file path:")));
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro/M31/n1"}));
  ASSERT_NE(page.selected_catalog_item(), nullptr);
  EXPECT_EQ(page.selected_catalog_item()->record_id, b);

  // An entry has either a node to arrive at or the title of the box to expect. The paths cover a
  // volume's mount, a trailing slash, a relative path, a path differing in case ("astro" for
  // "Astro") and an unknown mount. The last three are refused, so matching is case-sensitive.
  const struct {
    const char* typed;
    std::optional<NodeKey> node;
    const char* box;
  } cases[] = {
      {"/mnt/disk", NodeKey{STORAGE_LOCATION, disk, ""}, nullptr},
      {"/mnt/disk/Astro/m31/", NodeKey{STORAGE_FOLDER, disk, "Astro/m31"}, nullptr},
      {"Astro/M31", std::nullopt, "Absolute path required"},
      {"/mnt/disk/astro/M31/n1/b.fits", std::nullopt, "Path not in catalogue"},
      {"/mnt/elsewhere/b.fits", std::nullopt, "Path not in catalogue"},
  };
  for (const auto& c : cases) {
    // Every round starts from a folder that no case leads to. A refused path must leave the page
    // there, and an accepted one must move it.
    page.select_storage(offline, "Import");
    modals.boxes.clear();
    modals.type(QString::fromUtf8(c.typed));
    page.go_to_path();
    if (c.node) {
      EXPECT_EQ(page.current_key(), c.node) << c.typed;
      EXPECT_TRUE(modals.boxes.empty()) << c.typed;
    } else {
      EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, offline, "Import"})) << c.typed;
      ASSERT_EQ(modals.boxes.size(), 1u) << c.typed;
      EXPECT_EQ(modals.boxes[0].first, QString::fromUtf8(c.box));
    }
  }
  // The boxes are cleared at the start of a round, so the one left here is from the last case.
  EXPECT_EQ(modals.boxes[0].second, QStringLiteral("No recorded folder or file matches this path."));

  // Blank and cancelled answers do nothing.
  modals.boxes.clear();
  modals.type(QStringLiteral("   "));
  page.go_to_path();
  // This second object takes over the dialog hook and has no text, so the input dialog is
  // cancelled.
  Modals cancelled;
  page.go_to_path();
  EXPECT_TRUE(modals.boxes.empty());
  EXPECT_TRUE(cancelled.boxes.empty());
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, offline, "Import"}));
}

// The page goes to the folder before it looks for the row. a.fits is a light and the calibration
// pill hides it, so there is no row to select. The path is still recorded, so go_to reports
// success, shows no message and leaves the pill alone.
TEST_F(FileBrowserPage, AFileHiddenByTheFiltersStillOpensItsFolderWithoutARow) {
  fill();
  Page page;
  page.pill(FILTER_CALIBRATION)->click();
  Modals modals;
  EXPECT_TRUE(page.go_to(QStringLiteral("/mnt/disk/Astro/M31/n1/a.fits")));
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_FOLDER, disk, "Astro/M31/n1"}));
  EXPECT_EQ(page.selected_catalog_item(), nullptr);
  EXPECT_TRUE(modals.boxes.empty());
}

// The button is enabled only for a frame: neither a folder nor an output makes it available. Every
// click opens a separate window that does not block the page, so two headers can be compared.
TEST_F(FileBrowserPage, TheStoredHeaderOpensPerFrameWithoutBlocking) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31");
  choose_row(page, QStringLiteral("n1"));
  EXPECT_FALSE(page.header_button()->isEnabled());
  choose_row(page, QStringLiteral("master.xisf"));
  EXPECT_FALSE(page.header_button()->isEnabled());
  page.select_storage(disk, "Astro/M31/n1");
  EXPECT_FALSE(page.header_button()->isEnabled());  // no row is current after new rows

  choose_row(page, QStringLiteral("a.fits"));
  ASSERT_TRUE(page.header_button()->isEnabled());
  page.header_button()->click();
  // QPointer turns null when the dialog is destroyed, which lets the end of the test see that
  // closing also deletes it.
  QPointer<StoredHeaderDialog> first = page.last_header_dialog();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Stored FITS header — a.fits"));
  // Names are padded to the longest one: EXPTIME has seven letters and gets one more blank, so its
  // equals sign stands below that of IMAGETYP.
  EXPECT_EQ(first->text->toPlainText(), QStringLiteral("EXPTIME  = 300.0\nIMAGETYP = Light Frame"));

  choose_row(page, QStringLiteral("b.fits"));
  page.header_button()->click();
  QPointer<StoredHeaderDialog> second = page.last_header_dialog();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isVisible());
  // b.fits was stored without a header; the dialog opens all the same, with no text.
  EXPECT_EQ(second->text->toPlainText(), QString());

  // The dialogs hold their own text: a later reload leaves them as they were.
  page.reload();
  EXPECT_EQ(first->text->toPlainText(), QStringLiteral("EXPTIME  = 300.0\nIMAGETYP = Light Frame"));
  first->close();
  // The dialog is not deleted within close itself, so the test waits for it to go. The other
  // dialog must outlive it.
  ASSERT_TRUE(wait_until([&] { return first.isNull(); }));
  EXPECT_FALSE(second.isNull());
}

// The row remains in the table after the frame is deleted, because the page still shows its last
// reading. The header is looked up in the catalogue on the click, finds nothing, and the page
// reports it and reloads.
TEST_F(FileBrowserPage, AFrameGoneSinceTheListingIsReportedAndTheViewReloaded) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31/n1");
  choose_row(page, QStringLiteral("a.fits"));
  write([this](db::Session& s) { s.exec("DELETE FROM frame WHERE id = ?", {a}); });
  // Without an answerer the message box would wait for a user and hold up the test.
  Modals modals;
  page.header_button()->click();
  ASSERT_EQ(modals.boxes.size(), 1u);
  EXPECT_EQ(modals.boxes[0], std::pair(QStringLiteral("Catalogue entry not found"),
                                       QStringLiteral("This frame is no longer present in the catalogue.")));
  EXPECT_EQ(page.last_header_dialog(), nullptr);
  EXPECT_EQ(table_names(page), std::vector<QString>{"b.fits"});
}

// The content is given for a row of this page's own table that holds a browser row and whose
// record is still in the catalogue. If one of these conditions fails, the answer is empty.
TEST_F(FileBrowserPage, InspectorContentDescribesOnlyItsOwnRows) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31");
  const auto& records = page.model()->records();
  // The records are copied, so they stay usable whatever the model does later.
  const ui::kit::Record folder = records[static_cast<size_t>(row_named(page, QStringLiteral("n1")))];
  const ui::kit::Record master = records[static_cast<size_t>(row_named(page, QStringLiteral("master.xisf")))];
  ASSERT_TRUE(page.inspector_content(page.table(), folder));
  EXPECT_EQ(page.inspector_content(page.table(), folder)->sections[0].title, QStringLiteral("Folder"));
  const auto output = page.inspector_content(page.table(), master);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->title, QStringLiteral("master.xisf"));
  EXPECT_EQ(output->sections[1].title, QStringLiteral("Processing output"));

  ui::kit::RecordTableModel other_model({});
  std::unique_ptr<ui::kit::RecordTableView> other(ui::kit::make_table(&other_model));
  // The record is valid, but it is offered together with a table that is not the page's.
  EXPECT_FALSE(page.inspector_content(other.get(), folder));
  EXPECT_FALSE(page.inspector_content(page.table(), ui::kit::Record(QStringLiteral("not a row"))));
  // No reload follows, so the row is still listed. The missing answer shows that the output's
  // details are looked up when they are asked for.
  write([](db::Session& s) { s.exec("DELETE FROM pipeline_artifact"); });
  EXPECT_FALSE(page.inspector_content(page.table(), master));
}

// The panel starts closed and follows the current row once it is opened. Its open state is stored,
// so a page built later begins with it.
TEST_F(FileBrowserPage, TheDetailsPanelShowsTheChosenFileAndIsKeptForTheNextStart) {
  fill();
  Page page;
  // The page is really shown at a generous width, since this test is about what the panel
  // displays.
  page.resize(1500, 900);
  page.show();
  page.select_storage(disk, "Astro/M31/n1");
  ui::kit::InspectorPane& pane = *page.inspector();
  const auto texts = [&pane] { return test::panel_texts(pane); };
  EXPECT_EQ(pane.toggle->text(), QStringLiteral("Details"));
  EXPECT_TRUE(pane.toggle->isVisibleTo(&page));
  EXPECT_TRUE(pane.panel_frame->isHidden());
  choose_row(page, QStringLiteral("a.fits"));
  pane.toggle->click();
  const QStringList file = texts();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(file[0], QStringLiteral("a.fits"));
  // Exactly what the page's own content says, one label per title, heading, name and value.
  const auto content = page.inspector_content(page.table(), *page.model()->record_at(row_named(page, "a.fits")));
  ASSERT_TRUE(content);
  // The expected texts are built in the order in which the panel puts its labels: the title, then
  // each section's heading, then names and values in turn. A section without a title adds no
  // heading, and an empty value appears as an en dash.
  QStringList expected{content->title};
  for (const auto& section : content->sections) {
    if (!section.title.isEmpty()) expected << section.title;
    for (const auto& [name, value] : section.rows) expected << name << (value.isEmpty() ? QStringLiteral("\u2013") : value);
  }
  EXPECT_EQ(file, expected);
  // Another folder rebuilds the rows: nothing is chosen any more.
  page.select_storage(disk, "Astro/M31");
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Select a file or a folder to see its details.")});
  choose_row(page, QStringLiteral("n1"));
  // value(0) gives an empty text for an empty list, so a failure shows as a mismatch and not as a
  // crash.
  EXPECT_EQ(texts().value(0), QStringLiteral("n1"));

  // The first page still exists here, so the state must have been stored by the click and not on
  // closing.
  Page next;
  EXPECT_TRUE(next.inspector()->toggle->isChecked());
}

// The values come from the current row if there is one, otherwise from the tree node. The pair
// holds the absolute path first and the path within the volume second.
TEST_F(FileBrowserPage, SelectionAndScopeFollowTheRowOrElseTheNode) {
  fill();
  Page page;
  page.select_storage(disk, "Astro/M31");
  EXPECT_EQ(page.selected_paths(), std::pair(QStringLiteral("/mnt/disk/Astro/M31"), QStringLiteral("Astro/M31")));
  EXPECT_EQ(page.scope_path(), QStringLiteral("/mnt/disk/Astro/M31"));
  // The frames a, b and c count from the whole subtree. The master is left out, and so is d.fits
  // in the folder "m31".
  EXPECT_EQ(page.scope_frame_ids().size(), 3u);  // outputs are no frames
  choose_row(page, QStringLiteral("master.xisf"));
  EXPECT_EQ(page.selected_paths(),
            std::pair(QStringLiteral("/mnt/disk/Astro/M31/master.xisf"), QStringLiteral("Astro/M31/master.xisf")));
  EXPECT_NE(page.selected_catalog_item(), nullptr);
  // An output is a catalogue item but no frame, so one getter answers and the other does not.
  EXPECT_EQ(page.selected_frame_item(), nullptr);

  page.select_storage(offline, "");
  // Without a mount the absolute path is empty. The volume's root shows as "." because its stored
  // path is empty.
  EXPECT_EQ(page.selected_paths(), std::pair(QString(), QStringLiteral(".")));
  EXPECT_EQ(page.scope_path(), QString());
  page.tree()->setCurrentItem(page.source_node(root));
  ASSERT_NE(page.selected_source(), nullptr);
  EXPECT_EQ(page.selected_source()->root_id, root);
  // An import gives no frame ids, even though the dark was recorded under its root: the scope is a
  // place in storage.
  EXPECT_TRUE(page.scope_frame_ids().empty());
}

// The page does not scan by itself; it emits a signal and leaves the import to whoever is
// connected. Without a task runtime there is neither a notice nor a retry button, so both getters
// give null.
TEST_F(FileBrowserPage, TheHeaderButtonAsksForAnImport) {
  Page page;
  QSignalSpy requested(&page, &Page::import_requested);
  EXPECT_EQ(page.scan_button()->text(), QStringLiteral("Scan folder…"));
  page.scan_button()->click();
  EXPECT_EQ(requested.count(), 1);
  EXPECT_EQ(page.notice(), nullptr);
  EXPECT_EQ(page.retry_button(), nullptr);
}

// The window creates pages by section and sees them as the general page type. The cast shows that
// this section leads to the file browser, and offers tells the window which optional calls the
// page supports.
TEST_F(FileBrowserPage, TheWindowOffersThePageForItsSection) {
  const auto& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(ui::window::Section::FOLDERS));
  std::unique_ptr<ui::window::Page> page(workspaces.create(ui::window::Section::FOLDERS, {}, nullptr));
  ASSERT_NE(dynamic_cast<Page*>(page.get()), nullptr);
  using M = ui::window::Page::Member;
  for (M member : {M::RELOAD, M::BIND_TASKS, M::WORK, M::COUNT}) EXPECT_TRUE(page->offers(member));
}

TEST_F(FileBrowserPage, ThePageAndTheHeaderDialogSpeakGerman) {
  QTranslator german;
  // The translation is loaded from the installed data directory, so the compiled file has to be
  // there for this test to run.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The translator must be in place before the widgets are built, because they take their texts
  // then. The inner block destroys page and dialog before the translator is removed.
  QCoreApplication::installTranslator(&german);
  {
    Page page;
    EXPECT_EQ(page.header()->title->text(), QStringLiteral("Dateibrowser"));
    EXPECT_EQ(page.scan_button()->text(), QStringLiteral("Ordner scannen…"));
    EXPECT_EQ(page.status_line()->text(), QStringLiteral("Im Katalog sind noch keine Pfade verzeichnet."));
    EXPECT_EQ(page.caption()->text(), QStringLiteral("0 Orte · 0 Quellen"));
    StoredHeaderDialog dialog(QStringLiteral("a.fits"), Json::object());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Gespeicherter FITS-Header — a.fits"));
  }
  // The translator is a local object and the application outlives this test. Removing it returns
  // the following tests to the English texts they compare with.
  QCoreApplication::removeTranslator(&german);
}

// --- Bound to the task runtime -------------------------------------------------------------

TEST_F(FileBrowserPage, ReloadsDuringOneReadCostExactlyOneMoreRead) {
  TaskController& rt = ready_runtime();
  // The gate holds the first read until the test opens it, which makes the time during a read long
  // enough to act in.
  Gate& first = gate();
  // The reader runs as a task apart from the test's own thread, so the counter has to be atomic.
  std::atomic<int> reads = 0;
  const int64_t disk_id = volume("Disk", "/mnt/disk");
  frame(disk_id, "x/a.fits");
  Page page(nullptr, &rt, {}, [&] {
    // Only the first read waits at the gate; the one that follows must run through, or the page
    // would not get its value.
    if (++reads == 1) first.pass();
    return read_catalogue();
  });
  // The reloads must fall within a running read. Without this wait they could come before it has
  // begun, and the count would prove nothing.
  ASSERT_TRUE(first.arrived(1));
  // The empty value is on show until the read returns.
  EXPECT_EQ(page.caption()->text(), QStringLiteral("0 locations · 0 sources"));
  // These five requests are merged: the first read cannot serve them, as it began earlier, but one
  // read after it serves them all. One and one make the two reads expected below.
  for (int i = 0; i < 5; ++i) page.reload();
  page.bind_tasks(&rt, {});  // the window binds again: nothing changes
  first.open();
  ASSERT_TRUE(wait_until([&] { return page.caption()->text() == QStringLiteral("1 location · 0 sources"); }));
  EXPECT_EQ(reads.load(), 2);
  EXPECT_EQ(page.current_key(), (NodeKey{STORAGE_LOCATION, disk_id, ""}));
}

// The first read succeeds, the second fails and the third, asked for by the retry button, succeeds
// again. Between them the page keeps showing the value it has, with the error beside it.
TEST_F(FileBrowserPage, AFailedReadKeepsTheLastValueAndOffersARetry) {
  TaskController& rt = ready_runtime();
  std::atomic<int> reads = 0;
  const int64_t disk_id = volume("Disk", "/mnt/disk");
  frame(disk_id, "x/a.fits");
  Page page(nullptr, &rt, {}, [&] {
    // The exception leaves the reader inside the task; its text has to reach the result line.
    if (++reads == 2) throw RuntimeError("the disk went away");
    return read_catalogue();
  });
  ASSERT_NE(page.retry_button(), nullptr);
  ASSERT_NE(page.notice(), nullptr);
  ASSERT_TRUE(wait_until([&] { return page.count() == 1; }));
  // The page itself is not shown in this test, so isVisible would be false in any case.
  // isVisibleTo asks whether the button would appear along with the page.
  EXPECT_FALSE(page.retry_button()->isVisibleTo(&page));

  page.reload();
  ASSERT_TRUE(wait_until([&] { return page.retry_button()->isVisibleTo(&page); }));
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("The catalogue could not be loaded: the disk went away"));
  EXPECT_EQ(page.retry_button()->text(), QStringLiteral("Retry catalogue read"));
  // The row and the caption are those of the first read; a failure must not empty the view.
  EXPECT_EQ(page.count(), 1);
  EXPECT_EQ(page.caption()->text(), QStringLiteral("1 location · 0 sources"));

  page.retry_button()->click();
  ASSERT_TRUE(wait_until([&] { return !page.retry_button()->isVisibleTo(&page); }));
  // Three reads in all, so the retry caused one and nothing was repeated automatically.
  EXPECT_EQ(reads.load(), 3);
}

// An import changes the catalogue, so its button is disabled while another task holds the claim
// for changes. The page learns of this through the task runtime, hence the waits around both
// changes of state.
TEST_F(FileBrowserPage, WhileACatalogueChangeRunsTheImportButtonWaits) {
  TaskController& rt = ready_runtime();
  // The reader returns an empty value at once, as this test is about the button and not the
  // listing.
  Page page(nullptr, &rt, {}, [] { return CatalogueValue{}; });
  EXPECT_TRUE(page.scan_button()->isEnabled());
  Gate& hold = gate();
  // The claim on MUTATION is what disables the button; the gate keeps the task running until the
  // test has looked at the page.
  running(rt, spec("catalogue.scan", "Scan of /data", {Claim(Resource::MUTATION)}), hold);
  ASSERT_TRUE(wait_until([&] { return !page.scan_button()->isEnabled(); }));
  EXPECT_TRUE(page.notice()->isVisibleTo(&page));
  // Opening the gate lets the task end and give up its claim.
  hold.open();
  ASSERT_TRUE(wait_until([&] { return page.scan_button()->isEnabled(); }));
  // Being enabled again is not enough: the click must also reach the signal as it did before the
  // task.
  QSignalSpy requested(&page, &Page::import_requested);
  page.scan_button()->click();
  EXPECT_EQ(requested.count(), 1);
}

}  // namespace
