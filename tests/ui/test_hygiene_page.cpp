// The Data hygiene page: its texts, counts and table, the one action and where it opens, the
// configured pool rule, the window's navigation entry, German, and the gallery pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidgetItem>
#include <QUrl>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/tidying/hygiene.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/gallery_support.hpp"
#include "ui/hygiene/hygiene_page.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"
#include "ui/measure/measure_offer.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/navigation_rail.hpp"

using namespace corvane;
using corvane::hygiene::Finding;
using ui::hygiene::HygienePage;
namespace fs = std::filesystem;

namespace {

// Takes the addresses the desktop would have opened.
class Opened : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
  // QDesktopServices calls the handler by the method name given to setUrlHandler, so this must
  // stay invokable, keep its name and take one QUrl. toLocalFile() drops the scheme, which lets
  // tests compare with plain paths.
  Q_INVOKABLE void open(const QUrl& url) { urls.append(url.toLocalFile()); }
};

// Fills a profile's catalogue through write(), volume() and frame(), and reads the page back
// through its model, labels and action. Rows are written straight into the database, so no FITS
// file exists behind them; where the disk matters, a test makes the folders itself or through
// every_kind().
class HygienePageTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // URL handlers are global to the process. While this one is set, a file URL ends in `opened`
    // and no real file manager starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  }
  void TearDown() override {
    // Unset while the fixture still exists: `opened` is destroyed with it, and the desktop service
    // must not keep a handler to a dead object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    KitTest::TearDown();
  }

  template <class F>
  auto write(F&& fn) {
    // Each call is a session scope of its own, so rows written by one helper can be read by the
    // next and by the page. The callback's result is passed on, which is how the helpers return
    // new ids.
    return db::session_scope(db::init(), std::forward<F>(fn));
  }
  int64_t volume(const std::string& label, const std::optional<std::string>& mount) {
    return write([&](db::Session& s) {
      // No mount means that the volume is not connected. The identifier is derived from the label
      // ("Archive" gives "fsuuid-Archive"), so two volumes in one test need different labels.
      db::StorageLocation v{.label = label, .volume_id = "fsuuid-" + label, .last_known_mount = mount};
      db::insert(s, v);
      return v.id;
    });
  }
  int64_t frame(int64_t location, const std::string& path, const std::string& type,
                const std::optional<std::string>& hash = std::nullopt, int64_t size = 1000,
                const std::string& extra = {}) {
    return write([&](db::Session& s) {
      db::Frame f{.storage_location_id = location, .relative_path = path, .file_size_bytes = size, .file_hash = hash,
                  .frame_type = type};
      db::insert(s, f);
      // `extra` is pasted into the statement as SQL assignments, which sets columns the record
      // above leaves at their defaults. Text values need their own SQL quotes; the id alone is
      // bound. The insert has to come first because it supplies f.id.
      if (!extra.empty()) s.exec("UPDATE frame SET " + extra + " WHERE id = ?", {f.id});
      return f.id;
    });
  }
  // One finding of every kind on a mounted volume, and a missing file on an unmounted one.
  void every_kind() {
    // Of the folders named by the rows below, Lights is the one that gets made. Processing and
    // Lights/locked stay absent, and the file manager test depends on that.
    fs::create_directories(mount() / "Lights");
    const int64_t disk = volume("Archive", mount().string());
    const int64_t away = volume("Travel", std::nullopt);
    // Three frames share this hash and size, which gives two duplicate findings: Archive/x.fits
    // counts as the original, Lights/x.fits and copy/x.fits as its copies.
    const std::string hash(64, 'c');
    frame(disk, "Archive/x.fits", "light", hash, 52'428'800);
    frame(disk, "Lights/x.fits", "light", hash, 52'428'800);
    frame(disk, "copy/x.fits", "light", hash, 52'428'800);
    frame(disk, "Lights/export.fits", "light", std::nullopt, 9'961'472,
          "processing_origin = 'edited', processing_evidence = '[\"no capture signature\", \"SWCREATE=Photoshop\"]'");
    // A dark among the lights lies outside the default pool, Calibration, and is a finding. The
    // bias in the next line lies inside it and adds none.
    frame(disk, "Lights/dark_300s.fits", "dark", std::nullopt, 33'554'432);
    frame(disk, "Calibration/bias.fits", "bias", std::nullopt, 33'554'432);
    // 10 x 1024^3 bytes, shown as "10.0 GB". Its folder exists although the file does not, so the
    // action can still open Lights for it.
    frame(disk, "Lights/gone.fits", "light", std::nullopt, 10'737'418'240,
          "availability_state = 'missing', scanned_at = NULL, availability_evidence_at = '2024-05-01T08:00:00Z'");
    frame(away, "Lights/away.fits", "light", std::nullopt, 2048,
          "availability_state = 'missing', scanned_at = '2024-04-01T08:00:00Z'");
    write([&](db::Session& s) {
      db::PipelineArtifact unread{.storage_location_id = disk, .relative_path = "Processing/stack.xisf",
                                  .file_size_bytes = 734'003'200};
      db::insert(s, unread);
      db::PipelineArtifact read{.storage_location_id = disk, .relative_path = "Processing/FRAME.XISF",
                                .file_size_bytes = 1'048'576};
      // A filled described_at is what tells a read XISF from an unread one: this row comes out
      // muted, that of stack.xisf does not.
      read.described_at = "2024-03-02T10:00:00Z";
      db::insert(s, read);
      db::ScanError bad{.storage_location_id = disk, .relative_path = "Lights/broken.fits", .size_bytes = 2880,
                        .error = "not a FITS file: the first card is not SIMPLE"};
      db::insert(s, bad);
      // An empty relative path stands for the top of the volume. Its finding therefore has an
      // empty path too, and row_of(page, "") finds it.
      db::ScanRoot top{.storage_location_id = disk, .relative_path = ""};
      top.last_coverage_state = "unreachable";
      db::insert(s, top);
      s.exec("UPDATE scan_root SET last_scanned_at = '2024-06-01T21:00:00Z' WHERE id = ?", {top.id});
      db::ScanTreeError denied{.storage_location_id = disk, .relative_path = "Lights/locked",
                               .error = "Permission denied"};
      db::insert(s, denied);
    });
  }
  // A path and no more: the folder is absent until a test or every_kind() creates it.
  fs::path mount() const { return root() / "volume"; }

  // The row of the first finding whose path is `path`, in display order.
  static int row_of(const HygienePage& page, const std::string& path) {
    // Goes by the model's present order, so a row number is stale after a sort or a reload. With
    // no match the result is -1, for which the model has no valid index, and select() would then
    // pick nothing.
    for (int row = 0; row < page.model()->rowCount(); ++row) {
      if (page.model()->record_at(row)->as<Finding>().relative_path == path) return row;
    }
    return -1;
  }
  static void select(HygienePage& page, int row) {
    // Sets the current row and the selection in one step. ClearAndSelect drops the row chosen
    // before, so that the action has a single finding to judge.
    page.table()->selectionModel()->setCurrentIndex(page.model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  static QStringList metric_texts(const HygienePage& page) {
    QStringList out;
    // Flattens the cells into caption, value, caption, value: cell n has its caption at 2n and its
    // value at 2n + 1. The nine cells give 18 texts.
    for (const QLabel* label : page.metrics()->findChildren<QLabel*>()) out.append(label->text());
    return out;
  }
  static QStringList column(const HygienePage& page, int column) {
    QStringList out;
    // Reads the display text in the order shown, so the same call checks both the formatting and
    // the sorting.
    for (int row = 0; row < page.model()->rowCount(); ++row) out.append(page.model()->index(row, column).data().toString());
    return out;
  }

  Opened opened;
};

// Builds a finding without the database, for the functions that turn one into text. Fields not set
// here keep the defaults of Finding, and some cases below test exactly those.
Finding finding(std::string kind, std::vector<std::string> evidence = {}) {
  return Finding{.kind = std::move(kind), .volume = "Disk", .relative_path = "a/b.fits", .evidence = std::move(evidence)};
}

TEST_F(HygienePageTest, EveryKindHasItsLabelAndItsReason) {
  Finding duplicate = finding("duplicate");
  duplicate.related_path = "Archive/x.fits";
  duplicate.copy_count = 3;
  // With neither a related path nor a copy count set, the text falls back to "?" and to 2 copies,
  // the fewest that can make a duplicate.
  Finding duplicate_bare = finding("duplicate");
  Finding unreachable = finding("incomplete-scan", {"2024-06-01T21:00:00Z"});
  // For an incomplete scan the detail decides how the evidence is read. With "unreachable" the
  // first entry is the date of the last scan that got there; with no detail it is the error the
  // scan met in the folder.
  unreachable.detail = "unreachable";
  Finding incomplete = finding("incomplete-scan");
  incomplete.detail = "incomplete";
  Finding read = finding("xisf");
  read.opened = true;
  Finding pixels = finding("unreadable-fits", {"OSError: image larger than its file"});
  // The detail separates two failures of an unreadable FITS file: with this constant the pixels
  // could not be read, without it the scan could not read the file.
  pixels.detail = std::string(hygiene::DETAIL_PIXELS);
  struct Case {
    Finding finding;
    QString label;
    QString why;
  };
  // Evidence goes by position. For a missing file the first entry is when it was last seen and the
  // second since when it is missing: an empty first reads "not recorded", an empty second drops
  // its part. "bad %1 header" checks that a placeholder in an error text survives the formatting.
  // An unknown kind serves as its own label, with its evidence as the reason.
  const std::vector<Case> cases = {
      {duplicate, "Duplicate", "identical to Archive/x.fits - 3 copies on this volume"},
      {duplicate_bare, "Duplicate", "identical to ? - 2 copies on this volume"},
      {finding("missing", {"", "2024-05-01T08:00:00Z"}), "Missing file",
       "Not found in a complete scan: Last seen: not recorded · Missing since: 2024-05-01T08:00:00Z"},
      {finding("missing", {"2024-04-01T08:00:00Z", ""}), "Missing file",
       "Not found in a complete scan: Last seen: 2024-04-01T08:00:00Z"},
      {unreachable, "Incomplete scan",
       "The last scan could not reach this folder at all · Last scan that reached this folder: 2024-06-01T21:00:00Z"},
      {incomplete, "Incomplete scan", "The last scan could not read part of this folder"},
      {finding("incomplete-scan", {"Permission denied"}), "Incomplete scan",
       "The scan could not read this folder: Permission denied"},
      {finding("xisf"), "XISF", "recorded by path and size; never opened"},
      {read, "XISF", "contents read; an intermediate, not a frame"},
      {finding("edited-fits", {"no capture signature", "SWCREATE=GIMP"}), "Edited FITS",
       "no capture signature · SWCREATE=GIMP"},
      {finding("unreadable-fits", {"bad %1 header"}), "Unreadable FITS", "the scan could not read it: bad %1 header"},
      {pixels, "Unreadable FITS", "its pixels could not be read: OSError: image larger than its file"},
      {finding("pool-stray", {"dark"}), "Calibrator outside pool", "dark outside the shared calibration pool"},
      {finding("pool-stray"), "Calibrator outside pool", "? outside the shared calibration pool"},
      {finding("something-new", {"x"}), "something-new", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why.toStdString());
    EXPECT_EQ(ui::hygiene::kind_label(c.finding.kind), c.label);
    EXPECT_EQ(ui::hygiene::why_text(c.finding), c.why);
  }
}

TEST_F(HygienePageTest, ThePoolFolderIsTheRulesFirstFolder) {
  // The folder is the text before the first slash, trimmed, and Calibration if nothing is left. "
  // Pool /x" gives " Pool " and then "Pool"; "  /Darks" gives two blanks, then nothing, then
  // "Calibration". A placeholder in first place is kept as it is written.
  const std::vector<std::pair<QString, std::string>> cases = {
      {"Calibration/{camera}/gain{gain}_offset{offset}/{set_temp}/{exposure}/{frame_type}", "Calibration"},
      {"Darks/{camera}", "Darks"},
      {" Pool /x", "Pool"},
      {"{camera}/Darks", "{camera}"},
      {"", "Calibration"},
      {"  /Darks", "Calibration"},
  };
  for (const auto& [rule, folder] : cases) EXPECT_EQ(ui::hygiene::pool_folder(rule), folder) << rule.toStdString();
}

TEST_F(HygienePageTest, AnEmptyCatalogueShowsNothingToFindAndNineZeroCells) {
  HygienePage page;
  EXPECT_EQ(page.metrics()->cell_count(), 0);  // empty until the first reload
  page.reload();
  EXPECT_EQ(page.count(), 0);
  EXPECT_EQ(page.table()->empty_text(), "Nothing to find. The archive holds capture material only.");
  EXPECT_EQ(page.table()->accessibleName(), "Findings");
  EXPECT_EQ(metric_texts(page),
            (QStringList{"FINDINGS", "0", "SPACE ACCOUNTED", "0 B", "EDITED FITS", "0", "DUPLICATES", "0",
                         "UNREADABLE FITS", "0", "OUTSIDE POOL", "0", "XISF", "0", "MISSING FILES", "0",
                         "INCOMPLETE SCANS", "0"}));
  // No row can be current in an empty table, so the action has no finding to act on.
  EXPECT_FALSE(page.show_action()->isEnabled());
  // No tooltip of its own: the toolkit shows the action's text.
  EXPECT_EQ(page.show_action()->toolTip(), page.show_action()->text());
  EXPECT_EQ(page.header()->title->text(), "Data hygiene");
  EXPECT_EQ(page.header()->context->text().toUpper(), "DATA MANAGEMENT");
}

TEST_F(HygienePageTest, OffersToMeasureTheFramesThatLackAPixelMeasurement) {
  HygienePage page;
  QSignalSpy asked(&page, &HygienePage::measure_requested);
  page.reload();
  // The page is never shown in this test, and isVisible() would be false whatever the offer's
  // state. isHidden() reports the offer's own flag.
  EXPECT_TRUE(page.measure_offer()->isHidden());
  const int64_t disk = volume("Archive", mount().string());
  // Three of the five frames count: the two lights and the dark, since calibrators are measured
  // too. focus.fits is left out for its auxiliary purpose, and done.fits because it already has a
  // measurement.
  frame(disk, "Lights/a.fits", "light");
  frame(disk, "Lights/b.fits", "light");
  frame(disk, "Darks/d.fits", "dark");
  frame(disk, "Lights/focus.fits", "light", std::nullopt, 1000, "capture_purpose = 'auxiliary'");
  // The time need not be a real date for the frame to count as measured: "then" is enough.
  frame(disk, "Lights/done.fits", "light", std::nullopt, 1000, "quality = '{}', quality_measured_at = 'then'");
  page.reload();
  EXPECT_FALSE(page.measure_offer()->isHidden());
  EXPECT_EQ(page.measure_offer()->text->text(),
            "3 frames of the archive have no pixel measurement yet: no background score, no calibration check and "
            "no measured sky rest on them.");
  // The page passes the click on as a signal and leaves the measuring to whoever is connected.
  page.measure_offer()->button->click();
  EXPECT_EQ(asked.count(), 1);
}

TEST_F(HygienePageTest, ListsEveryKindSortedByTheFindingTextWithCountsAndSizes) {
  every_kind();
  HygienePage page;
  page.reload();
  // 2 XISF, 1 unreadable, 2 missing, 2 incomplete scans, 1 edited, 2 duplicates and 1 stray make
  // 11. A row added to every_kind() changes this sum, the lists below and the count in the
  // navigation test.
  EXPECT_EQ(page.count(), 11);
  // Sorted by the label, descending, each kind keeping the findings' own order.
  EXPECT_EQ(column(page, 0), (QStringList{"XISF", "XISF", "Unreadable FITS", "Missing file", "Missing file",
                                          "Incomplete scan", "Incomplete scan", "Edited FITS", "Duplicate",
                                          "Duplicate", "Calibrator outside pool"}));
  // Within a kind the order is not alphabetical in one direction: FRAME.XISF precedes stack.xisf,
  // yet gone.fits precedes away.fits. That is the findings' own order, which the sort by label
  // must leave alone.
  EXPECT_EQ(column(page, 2), (QStringList{"Processing/FRAME.XISF", "Processing/stack.xisf", "Lights/broken.fits",
                                          "Lights/gone.fits", "Lights/away.fits", "", "Lights/locked",
                                          "Lights/export.fits", "Lights/x.fits", "copy/x.fits",
                                          "Lights/dark_300s.fits"}));
  // Read XISF rows are muted, unread ones are not; an incomplete scan shows 0 B.
  EXPECT_TRUE(page.model()->index(0, 0).data(ui::kit::MUTED_ROLE).toBool());
  EXPECT_FALSE(page.model()->index(1, 0).data(ui::kit::MUTED_ROLE).toBool());
  EXPECT_EQ(page.model()->index(row_of(page, "Lights/locked"), 3).data().toString(), "0 B");
  EXPECT_EQ(page.model()->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

  const QStringList metrics = metric_texts(page);
  EXPECT_EQ(metrics.mid(0, 2), (QStringList{"FINDINGS", "11"}));
  // Starts behind the first two cells, at index 4. The total of the space is skipped and every
  // count by kind is compared.
  EXPECT_EQ(metrics.mid(4), (QStringList{"EDITED FITS", "1", "DUPLICATES", "2", "UNREADABLE FITS", "1",
                                         "OUTSIDE POOL", "1", "XISF", "2", "MISSING FILES", "2",
                                         "INCOMPLETE SCANS", "2"}));

  // "Size" sorts by bytes: 10 GB comes before 700 MB and 9.5 MB descending.
  page.table()->sortByColumn(3, Qt::DescendingOrder);
  // Sorted as text, "9.5 MB" would come before "10.0 GB" in descending order, so the first row
  // shows that the bytes decide.
  const QStringList sizes = column(page, 3);
  EXPECT_EQ(sizes.front(), "10.0 GB");
  EXPECT_EQ(sizes.back(), "0 B");
  page.table()->sortByColumn(3, Qt::AscendingOrder);
  // Rows 0 and 1 are the two incomplete scans with 0 B. Then come away.fits with 2048 bytes,
  // broken.fits with 2880 (2.8 KB, rounded to 3) and FRAME.XISF with 1,048,576.
  EXPECT_EQ(column(page, 3).mid(2, 3), (QStringList{"2 KB", "3 KB", "1.0 MB"}));
}

TEST_F(HygienePageTest, ShowInFileManagerOpensTheFindingsFolderOrSaysWhyNot) {
  every_kind();
  HygienePage page;
  page.reload();
  QAction* action = page.show_action();
  EXPECT_EQ(action->text(), "Show in file manager");
  EXPECT_TRUE(page.table()->actions().contains(action));
  EXPECT_EQ(page.table()->contextMenuPolicy(), Qt::ActionsContextMenu);

  struct Case {
    std::string path;
    bool enabled;
    QString tooltip;
    QString opens;
  };
  const QString top = QString::fromStdString(mount().string());
  // One case for each outcome: a file whose folder exists, a volume that is not mounted, a folder
  // that is not there and gives way to its parent, the top of the volume, and a file whose own
  // folder is gone. The empty `opens` of the disabled cases means that nothing may be opened.
  const std::vector<Case> cases = {
      {"Lights/gone.fits", true, "Open the folder this finding's file is in.", top + "/Lights"},
      {"Lights/away.fits", false, "The volume this finding is on is not currently mounted.", ""},
      {"Lights/locked", true, "Open the folder this finding's file is in.", top + "/Lights"},
      {"", true, "Open the folder this finding's file is in.", top},
      {"Processing/stack.xisf", false, "The folder this file was in is not currently there.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The handler only appends, so without this an address opened for an earlier case would be
    // counted for the next.
    opened.urls.clear();
    select(page, row_of(page, c.path));
    EXPECT_EQ(action->isEnabled(), c.enabled);
    EXPECT_EQ(action->toolTip(), c.tooltip);
    // Triggered in the disabled cases as well: Qt ignores trigger() on a disabled action, so the
    // list has to stay empty.
    action->trigger();
    EXPECT_EQ(opened.urls, c.opens.isEmpty() ? QStringList() : QStringList{c.opens});
  }
  // A folder that exists is opened itself.
  fs::create_directories(mount() / "Lights" / "locked");
  opened.urls.clear();
  // The loop ended on the row of stack.xisf, so this is a real change of the current row, made
  // after the folder has appeared.
  select(page, row_of(page, "Lights/locked"));
  action->trigger();
  EXPECT_EQ(opened.urls, QStringList{top + "/Lights/locked"});
}

TEST_F(HygienePageTest, TheConfiguredPoolRuleAndArchiveRootDecideWhatIsAStray) {
  fs::create_directories(mount());
  const int64_t disk = volume("Archive", mount().string());
  // Three calibrators in three places. Each rule below moves the border of the pool, and the
  // frames themselves stay as they are.
  frame(disk, "Darks/ZWO/d.fits", "dark");
  frame(disk, "Calibration/b.fits", "bias");
  frame(disk, "Astro/Darks/d.fits", "dark");
  // Lists the path of every row without looking at its kind, which works because strays are the
  // only findings these frames produce. Sorting makes the comparison independent of the table's
  // order.
  const auto strays = [](const HygienePage& page) {
    QStringList out;
    for (int row = 0; row < page.model()->rowCount(); ++row) out.append(page.model()->index(row, 2).data().toString());
    out.sort();
    return out;
  };
  HygienePage page;
  page.reload();  // the default rule: the pool is Calibration
  EXPECT_EQ(strays(page), (QStringList{"Astro/Darks/d.fits", "Darks/ZWO/d.fits"}));

  auto settings = platform::settings_store();
  settings->setValue(ui::assistant::ORGANISE_POOL_TEMPLATE_KEY, "Darks/{camera}");
  // Writes the value out before the page reloads, so that a settings object opened elsewhere reads
  // the new rule.
  settings->sync();
  page.reload();
  // The pool is now Darks: Darks/ZWO/d.fits has moved inside, b.fits in Calibration has become a
  // stray, and Astro/Darks/d.fits still is one because its path starts with Astro.
  EXPECT_EQ(strays(page), (QStringList{"Astro/Darks/d.fits", "Calibration/b.fits"}));
  // The count after a scan still uses Calibration.
  EXPECT_EQ(db::session_scope(db::init(), [](db::Session& s) { return hygiene::findings(s).size(); }), 2u);

  // With the archive root at Astro, the Darks folder below it belongs to the pool, so
  // Astro/Darks/d.fits drops out. Darks/ZWO/d.fits at the top of the volume is not reported
  // either, which leaves the bias.
  settings->setValue(ui::assistant::ORGANISE_ROOT_KEY, QString::fromStdString((mount() / "Astro").string()));
  settings->sync();
  page.reload();
  EXPECT_EQ(strays(page), QStringList{"Calibration/b.fits"});
}

TEST_F(HygienePageTest, ReachedFromTheNavigationEntryWhoseTooltipCarriesTheCount) {
  every_kind();
  const ui::window::Workspaces& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(ui::window::Section::HYGIENE));
  ui::window::MainWindow window(workspaces);
  QTreeWidgetItem* entry = window.navigation()->item(ui::window::Section::HYGIENE);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(0), "Data hygiene");
  window.select_section(ui::window::Section::HYGIENE);
  // The window hands out its pages by their base type. The cast also proves that the entry leads
  // to this page and not to some other.
  auto* page = dynamic_cast<HygienePage*>(window.page(ui::window::Section::HYGIENE));
  ASSERT_NE(page, nullptr);
  using M = ui::window::Page::Member;
  EXPECT_EQ(page->members(), ui::window::Page::Members(M::RELOAD) | M::COUNT);
  EXPECT_EQ(page->count(), 11);
  // The tooltip is read after a refresh of the window, which brings the page's count of 11 into
  // the navigation entry.
  window.refresh();
  EXPECT_EQ(entry->toolTip(0), "Data hygiene (11)");
  window.shutdown();
}

TEST_F(HygienePageTest, SpeaksGermanAndShowsOutsideTextsLiterally) {
  // Has to come before the page, whose title and action text are taken in the language in force,
  // and has to live as long as the texts are checked.
  test::InLanguage german("de");
  // The sentence around the error is translated; the error itself comes from outside and must
  // appear character for character.
  const Finding hostile = finding("unreadable-fits", {test::HOSTILE.toStdString()});
  EXPECT_EQ(ui::hygiene::why_text(hostile), "der Scan konnte sie nicht lesen: " + test::HOSTILE);
  HygienePage page;
  page.reload();
  EXPECT_EQ(page.header()->title->text(), "Datenhygiene");
  EXPECT_EQ(page.show_action()->text(), "Im Dateimanager zeigen");
}

TEST_F(HygienePageTest, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  // The page in both languages and both themes, with the second row current when there is one.
  const auto shoot = [this](const QString& name) {
    for (const char* language : {"en", "de"}) {
      // German lasts as long as the object inside, so the optional spans both themes of one
      // language and is emptied before the next begins. For English it stays empty.
      std::optional<test::InLanguage> german;
      if (std::string(language) == "de") german.emplace("de");
      for (const char* mode : {"light", "dark"}) {
        // Theme first, then the collector, then the page: the page is built in its final colours,
        // and warnings from its construction are caught along with those from drawing.
        apply(QString::fromLatin1(mode));
        test::WarningCollector warnings;
        HygienePage page;
        page.resize(1280, 720);
        page.show();
        page.reload();
        if (page.count() > 1) select(page, 1);
        // A failed ASSERT returns from the lambda and not from the test, so the second shoot()
        // still runs. It also requires the lambda to return nothing.
        ASSERT_TRUE(test::shot(page, QStringLiteral("hygiene-page-%1-%2-%3").arg(name, language, mode)));
        EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
      }
    }
  };
  // The empty state has to be taken first, since every_kind() fills the same catalogue. Two
  // states, two languages and two themes give eight pictures.
  shoot("empty");
  every_kind();
  shoot("every-kind");
}

}  // namespace

#include "test_hygiene_page.moc"
