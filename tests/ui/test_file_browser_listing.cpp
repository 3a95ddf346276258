// The File browser's view of the catalogue value without widgets: the map's folder order and
// rule lookups, the time texts, and what the listing gives for each kind of node, search, scope,
// filter and availability result.

#include <gtest/gtest.h>

#include "domain/text/plurals.hpp"
#include "ui/file_browser_support.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

using FileBrowserModel = FileBrowserTest;

// tree_order gives positions in the snapshot's folders vector, not folders, so each position is
// resolved here before paths can be compared.
std::vector<std::string> tree_paths(const BrowserCatalogue& catalogue) {
  std::vector<std::string> out;
  for (size_t position : catalogue.tree_order()) out.push_back(catalogue.snapshot().folders[position].relative_path);
  return out;
}

QStringList crumb_texts(const Listing& listing) {
  QStringList out;
  for (const Crumb& crumb : listing.crumbs) out << crumb.text;
  return out;
}

// The expected order shows three levels of sorting. Within Disk the top-level folders come before
// "a/z", although "a/z" would follow "a" in a plain path sort. Among siblings the folded name
// decides, so "B" and "b" stand between "a" and "C", and "ä" follows the ASCII letters. Volume
// roots do not appear in the order.
TEST_F(FileBrowserModel, MapPutsParentsFirstAndSiblingsByCaseFoldedNameWithCaseTwinsTogether) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  for (const char* path : {"b/x.fits", "B/x.fits", "a/z/y.fits", "C/x.fits", "a/x.fits", "ä/x.fits"}) frame(disk, path);
  // Copy sorts before Disk by label and by mount, yet its folder "A" is expected last. The order
  // therefore keeps a volume's folders together and does not go by the volume's name, and "A" is
  // no case twin of Disk's "a".
  const int64_t copy = volume("Copy", "/mnt/copy");
  frame(copy, "A/x.fits");
  const auto catalogue = read();
  // Code-point order puts "B" before "b"; both stay side by side among the folded names.
  EXPECT_EQ(tree_paths(*catalogue), (std::vector<std::string>{"a", "B", "b", "C", "ä", "a/z", "A"}));
}

// A rule covers its own path and whatever lies below it, compared by whole path components. With
// rules on "Astro" and "Astro/M31", the path "Astro/M31/lights" gets the longer one. "Astro/M3"
// gets "Astro", because it is a mere character prefix of "Astro/M31", and "Astronomy" gets none.
TEST_F(FileBrowserModel, TheLongestCoveringRuleOfTheVolumeApplies) {
  const int64_t disk = volume("Disk", "/mnt/disk");
  const int64_t other = volume("Other", "/mnt/other");
  frame(disk, "Astro/M31/x.fits");
  ignore(disk, "Astro");
  ignore(disk, "Astro/M31");
  // An empty path is a rule on the volume's root and so covers the whole volume. The lookup then
  // returns an empty string, which must be kept apart from nullopt, the answer when no rule
  // applies.
  auxiliary(other, "");
  const auto catalogue = read();
  const struct {
    std::optional<int64_t> location;
    std::string path;
    std::optional<std::string> ignored;
    std::optional<std::string> auxiliary;
  } cases[] = {
      {disk, "Astro/M31/lights", "Astro/M31", std::nullopt},
      {disk, "Astro/M31", "Astro/M31", std::nullopt},
      {disk, "Astro/M3", "Astro", std::nullopt},
      {disk, "Astronomy", std::nullopt, std::nullopt},
      {disk, "", std::nullopt, std::nullopt},
      {other, "anything/below", std::nullopt, ""},
      {std::nullopt, "Astro", std::nullopt, std::nullopt},
  };
  // Both lookups run for every case, so a rule of one kind that leaked into the other, or into
  // another volume, would show up. A path without a location matches no rule, even if a rule with
  // the same path exists.
  for (const auto& c : cases) {
    EXPECT_EQ(catalogue->effective_ignored_path(c.location, c.path), c.ignored) << c.path;
    EXPECT_EQ(catalogue->effective_auxiliary_path(c.location, c.path), c.auxiliary) << c.path;
  }
}

// Seconds and fractions are left out: 21:47:13.25 shows as 21:47. For a missing time the two
// functions differ: when gives an empty text, while shown_scan_time says in words that the time is
// not known yet.
TEST(FileBrowserTimes, StoredUtcTimesShowToTheMinute) {
  EXPECT_EQ(when("2024-11-02T21:47:13.250000+00:00"), QStringLiteral("2024-11-02 21:47 UTC"));
  EXPECT_EQ(when(std::string()), QString());
  EXPECT_EQ(when(std::nullopt), QString());
  EXPECT_EQ(shown_scan_time(std::nullopt), QStringLiteral("unknown until next scan"));
  EXPECT_EQ(shown_scan_time("2024-01-05T03:00:00+00:00"), QStringLiteral("2024-01-05 03:00 UTC"));
}

// Default options name no node, which is what the page has with an empty catalogue. The listing
// still fills its heading, crumb and status, so a caller can show it without a special case.
TEST_F(FileBrowserModel, WithoutANodeTheViewIsEmptyAndSaysSo) {
  const Listing listing = list_view(read(), {});
  EXPECT_TRUE(listing.rows.empty());
  EXPECT_EQ(listing.metrics, Metrics{});
  EXPECT_EQ(listing.eyebrow, QStringLiteral("Catalogue"));
  EXPECT_EQ(listing.title, QStringLiteral("No location selected"));
  EXPECT_EQ(crumb_texts(listing), QStringList{QStringLiteral("Catalogue")});
  // A crumb without a target is plain text; there is no folder it could lead to.
  EXPECT_FALSE(listing.crumbs.front().target);
  EXPECT_FALSE(listing.up_enabled);
  EXPECT_EQ(listing.status, QStringLiteral("No catalogue paths are recorded yet."));
  const auto pairs = metric_pairs(listing.metrics);
  // The size check below reads index 3, so a wrong number of pairs has to end the test here.
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[3], std::pair(QStringLiteral("Size"), QStringLiteral("0 B")));
}

// A volume with lights in two nights, a calibration folder and a processing output.
class FolderView : public FileBrowserModel {
 protected:
  // The base SetUp has to run first, since the helpers below write to the catalogue it prepares.
  // Sizes matter to the tests: a frame without a given size counts 1000 bytes, the dark 4000 and
  // the master 5000. That makes 9000 for "Astro/M31" and 13000 for the volume.
  void SetUp() override {
    FileBrowserModel::SetUp();
    disk = volume("Disk", "/mnt/disk");
    const int64_t m31 = project("M 31");
    const int64_t night1 = session("2024-11-01", m31);
    const int64_t night2 = session("2024-11-02", m31);
    frame(disk, "Astro/M31/n1/a.fits", {.session_id = night1});
    frame(disk, "Astro/M31/n1/b.fits", {.filter = "OIII", .session_id = night1});
    // This scan time is later than that of the other frames, so n2 can be told from n1 by it. The
    // master's time is later still and decides the one shown for "Astro/M31".
    frame(disk, "Astro/M31/n2/c.fits", {.session_id = night2, .scanned_at = "2024-11-03T01:02:00+00:00"});
    // Neither filter nor exposure is set, so this row's acquisition text must come out empty.
    frame(disk, "Astro/M31/notes.fits", {.filter = "", .exposure = std::nullopt, .session_id = night2});
    // The dark has no session and so no project either. The master lacks them too, which is why
    // both count as being without a project.
    frame(disk, "Astro/Calib/dark.fits", {.type = "dark", .size = 4000, .filter = std::nullopt, .exposure = 120.0});
    output(disk, "Astro/M31/master.xisf", "master");
  }
  int64_t disk = 0;
};

TEST_F(FolderView, AFolderListsItsSubfoldersWithTheirTotalsThenItsOwnFiles) {
  const Listing listing = list_view(read(), {.node = folder_node(disk, "Astro/M31")});
  const auto rows = rows_of(listing.rows);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(names_of(listing.rows), (std::vector<QString>{"n1", "n2", "notes.fits", "master.xisf"}));
  EXPECT_TRUE(rows[0].is_folder);
  EXPECT_EQ(rows[0].type_name, QStringLiteral("Folder"));
  // A folder has no acquisition of its own, so that column carries the number of files in its
  // subtree.
  EXPECT_EQ(rows[0].acquisition, QString::fromStdString(plurals::files(2)));
  EXPECT_EQ(rows[0].size_bytes, 2000);
  EXPECT_EQ(rows[0].absolute_path, "/mnt/disk/Astro/M31/n1");
  EXPECT_EQ(rows[1].scanned_at, "2024-11-03T01:02:00+00:00");
  EXPECT_EQ(rows[2].type_name, QStringLiteral("Frame · light"));
  EXPECT_EQ(rows[2].acquisition, QString());
  // The project is reached through the frame's session; the frame itself was stored with the
  // session alone.
  EXPECT_EQ(rows[2].project, QStringLiteral("M 31"));
  EXPECT_EQ(rows[2].session, QStringLiteral("2024-11-02"));
  EXPECT_EQ(rows[3].type_name, QStringLiteral("Output · master"));
  ASSERT_TRUE(rows[3].item);
  EXPECT_EQ(rows[3].item->kind, "artifact");

  // The metrics count the whole subtree, not only the rows.
  EXPECT_EQ(listing.metrics, (Metrics{.files = 5, .lights = 4, .calibration = 0, .size_bytes = 9000, .nights = 2}));
  EXPECT_EQ(listing.eyebrow, QStringLiteral("Current location"));
  EXPECT_EQ(listing.title, QStringLiteral("M31"));
  EXPECT_EQ(crumb_texts(listing), (QStringList{"/mnt/disk", "Astro", "M31"}));
  // The first crumb leads to the volume's root, written as an empty relative path. Later crumbs
  // carry the path up to and including their own component.
  EXPECT_EQ(listing.crumbs[0].target, std::pair(disk, std::string()));
  EXPECT_EQ(listing.crumbs[2].target, std::pair(disk, std::string("Astro/M31")));
  EXPECT_TRUE(listing.up_enabled);
  EXPECT_EQ(listing.status, QStringLiteral("Current catalogue path - Disk - last scanned 2024-11-04 10:00 UTC; "
                                           "storage last seen 2024-11-03 08:00 UTC"));
}

TEST_F(FolderView, FileRowsWordTheirKindAndAcquisition) {
  const Listing listing = list_view(read(), {.node = folder_node(disk, "Astro/M31/n1")});
  const auto rows = rows_of(listing.rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type_name, QStringLiteral("Frame · light"));
  EXPECT_EQ(rows[0].acquisition, QStringLiteral("Ha, 300 s"));
  EXPECT_EQ(rows[1].acquisition, QStringLiteral("OIII, 300 s"));
  EXPECT_EQ(rows[0].relative_path, "Astro/M31/n1/a.fits");
  EXPECT_EQ(rows[0].absolute_path, "/mnt/disk/Astro/M31/n1/a.fits");

  // The filter and the exposure are joined by a comma only when both are present. Seconds keep six
  // significant digits and no trailing zeros: 300.0 gives "300 s", 0.5 gives "0.5 s" and 1234567
  // gives "1.23457e+06 s".
  const struct {
    std::string filter;
    std::optional<double> seconds;
    const char* text;
  } cases[] = {{"Ha", 300.0, "Ha, 300 s"}, {"", 300.0, "300 s"},         {"L", std::nullopt, "L"},
               {"", std::nullopt, ""},     {"OIII", 0.5, "OIII, 0.5 s"}, {"R", 1234567.0, "R, 1.23457e+06 s"}};
  for (const auto& c : cases) {
    CatalogItem item{.kind = "frame", .filter_name = c.filter, .exposure_seconds = c.seconds};
    EXPECT_EQ(acquisition_text(item), QString::fromUtf8(c.text));
  }
  // A processing origin outweighs the record's kind: this is stored as a frame of type light but
  // is worded as an output.
  const CatalogItem processed{.kind = "frame", .detail = "light", .frame_type = "light", .processing_origin = "wbpp"};
  EXPECT_EQ(type_text(processed), QStringLiteral("Output · light"));
}

// A query replaces the folder view by a flat list of matches from the whole subtree. Case and
// surrounding blanks do not count, and "oiii" finds b.fits through its filter, as neither its name
// nor its path holds the word.
TEST_F(FolderView, AQueryListsTheSubtreesMatchesFlatAndCountsThem) {
  const auto catalogue = read();
  for (const QString& query : {QStringLiteral("oiii"), QStringLiteral("  OIII ")}) {
    const Listing listing = list_view(catalogue, {.node = folder_node(disk, "Astro"), .search = query});
    EXPECT_EQ(names_of(listing.rows), std::vector<QString>{"b.fits"});
    EXPECT_EQ(listing.status, QStringLiteral("1 match in this view - 1000 B"));
  }
  // The query also runs over the path, across a slash. "M31/N" fits "M31/n1", "M31/n2" and
  // "M31/notes.fits" but not "M31/master.xisf", so four files remain.
  const Listing nights = list_view(catalogue, {.node = folder_node(disk, "Astro"), .search = "M31/N"});
  EXPECT_EQ(names_of(nights.rows), (std::vector<QString>{"a.fits", "b.fits", "c.fits", "notes.fits"}));
  EXPECT_FALSE(rows_of(nights.rows)[0].is_folder);

  // Only blanks: no search, so the folder's own view.
  const Listing blank = list_view(catalogue, {.node = folder_node(disk, "Astro"), .search = "   "});
  EXPECT_EQ(names_of(blank.rows), (std::vector<QString>{"Calib", "M31"}));
  EXPECT_TRUE(blank.status.startsWith(QStringLiteral("Current catalogue path")));

  // The volume's label is part of every item's search text.
  const Listing label = list_view(catalogue, {.node = folder_node(disk, ""), .search = "disk"});
  // Six items are the five frames and the master.
  EXPECT_EQ(label.rows.size(), 6u);
}

// Pills act on the items first; rows and metrics are then built from what is left. With the
// calibration pill the M31 folder has no item left and disappears, while Calib keeps its one dark
// of 4000 bytes.
TEST_F(FolderView, PillsKeepMatchingItemsAndHideSubfoldersWithoutAny) {
  const auto catalogue = read();
  const Listing calibration = list_view(catalogue, {.node = folder_node(disk, "Astro"), .filters = {FILTER_CALIBRATION}});
  ASSERT_EQ(calibration.rows.size(), 1u);
  const BrowserRow calib = rows_of(calibration.rows)[0];
  EXPECT_EQ(calib.name, QStringLiteral("Calib"));
  EXPECT_EQ(calib.size_bytes, 4000);
  EXPECT_EQ(calibration.metrics.files, 1);
  EXPECT_EQ(calibration.metrics.calibration, 1);

  // Two pills: either matches. The folder's counts are those of the matching items.
  const Listing two =
      list_view(catalogue, {.node = folder_node(disk, "Astro/M31"), .filters = {FILTER_PROCESSING, FILTER_CALIBRATION}});
  // The folders n1 and n2 hold lights alone, so neither pill keeps them.
  EXPECT_EQ(names_of(two.rows), std::vector<QString>{"master.xisf"});

  const Listing lights = list_view(catalogue, {.node = folder_node(disk, "Astro/M31"), .filters = {FILTER_LIGHTS}});
  const auto rows = rows_of(lights.rows);
  EXPECT_EQ(names_of(lights.rows), (std::vector<QString>{"n1", "n2", "notes.fits"}));
  EXPECT_EQ(rows[1].acquisition, QString::fromStdString(plurals::files(1)));

  // Without pills every subfolder shows its full totals.
  const Listing none = list_view(catalogue, {.node = folder_node(disk, "Astro")});
  EXPECT_EQ(rows_of(none.rows)[1].size_bytes, 9000);

  const Listing orphans = list_view(catalogue, {.node = folder_node(disk, ""), .filters = {FILTER_WITHOUT_PROJECT}});
  EXPECT_EQ(orphans.metrics.files, 2);  // the dark and the output
}

// The archive scope sets the chosen node aside and crosses volumes: six items on Disk and one on
// Copy give seven rows, although the node is the folder n1. There is no place to go up to, so the
// crumb has no target.
TEST_F(FolderView, TheArchiveScopeListsEverythingFlatUnderItsOwnCrumb) {
  const int64_t copy = volume("Copy", std::nullopt);
  frame(copy, "elsewhere/d.fits");
  const Listing listing = list_view(read(), {.node = folder_node(disk, "Astro/M31/n1"), .archive = true});
  EXPECT_EQ(listing.rows.size(), 7u);
  EXPECT_FALSE(rows_of(listing.rows)[0].is_folder);
  EXPECT_EQ(listing.eyebrow, QStringLiteral("Search scope"));
  EXPECT_EQ(listing.title, QStringLiteral("Entire archive"));
  EXPECT_EQ(crumb_texts(listing), QStringList{QStringLiteral("Entire archive")});
  EXPECT_FALSE(listing.crumbs[0].target);
  EXPECT_FALSE(listing.up_enabled);
  // Without a query the status still describes the current folder.
  EXPECT_TRUE(listing.status.startsWith(QStringLiteral("Current catalogue path - Disk - last scanned 2024-11-02 21:47")));

  // The match lies on Copy while the node is Disk's root, so the search covers the archive and not
  // the node.
  const Listing searched = list_view(read(), {.node = folder_node(disk, ""), .search = "d.fits", .archive = true});
  EXPECT_EQ(searched.status, QStringLiteral("1 match in the entire archive - 1000 B"));
}

TEST_F(FolderView, AVolumeWithoutMountShowsItsLabelAndNoAbsolutePaths) {
  // The last argument leaves out the time the storage was last seen, which the status line has to
  // word as unknown.
  const int64_t copy = volume("Copy", std::nullopt, std::nullopt);
  frame(copy, "x/d.fits");
  const auto catalogue = read();
  const Listing root = list_view(catalogue, {.node = folder_node(copy, "")});
  EXPECT_EQ(root.title, QStringLiteral("Copy"));
  EXPECT_EQ(crumb_texts(root), QStringList{QStringLiteral("Copy")});
  EXPECT_FALSE(root.up_enabled);
  // An absolute path needs a mount to start from. Without one the field stays empty for folders
  // and, further down, for files, instead of holding a relative path.
  EXPECT_FALSE(rows_of(root.rows)[0].absolute_path);
  EXPECT_TRUE(root.status.endsWith(QStringLiteral("storage last seen unknown")));
  const Listing inside = list_view(catalogue, {.node = folder_node(copy, "x")});
  EXPECT_FALSE(rows_of(inside.rows)[0].absolute_path);
}

// Files belong to an import through their scan_root_id, not through their path. Neither file lies
// below "Import/2024" and one is even on another volume, yet both are listed with the absolute
// path of their present place.
TEST_F(FolderView, AnImportListsItsFilesWhereverTheyLieNow) {
  const int64_t copy = volume("Copy", "/mnt/copy");
  const int64_t root = source(disk, "Import/2024", 3);
  frame(copy, "moved/e.fits", {.scan_root_id = root});
  frame(disk, "Astro/M31/n9/f.fits", {.scan_root_id = root});
  const Listing listing = list_view(read(), {.node = source_node(disk, "Import/2024", root)});
  EXPECT_EQ(names_of(listing.rows), (std::vector<QString>{"e.fits", "f.fits"}));
  EXPECT_EQ(rows_of(listing.rows)[0].absolute_path, "/mnt/copy/moved/e.fits");
  EXPECT_EQ(listing.eyebrow, QStringLiteral("Import provenance"));
  EXPECT_EQ(listing.title, QStringLiteral("/mnt/disk/Import/2024"));
  EXPECT_EQ(crumb_texts(listing), (QStringList{"Import sources", "Disk", "Import", "2024"}));
  // The crumbs name where the files came from, which need not exist in the catalogue as a folder,
  // so none of them can be followed.
  for (const Crumb& crumb : listing.crumbs) EXPECT_FALSE(crumb.target);
  EXPECT_FALSE(listing.up_enabled);
  EXPECT_EQ(listing.status, QStringLiteral("Historical import source - first scanned 2024-10-01 20:15 UTC, last "
                                           "scanned 2024-11-02 21:47 UTC, 3 runs. Files may now live elsewhere."));
}

// The missing-only switch needs an availability result whose scope equals the node shown. It holds
// back files that are not in the result, here notes.fits, but keeps subfolders. So n2 stays with
// its full count of one file although nothing in it is missing, whereas the metrics count just the
// two missing files.
TEST_F(FolderView, MissingOnlyListsTheMissingFilesOfItsOwnNodeAndKeepsFolderTotals) {
  const auto catalogue = read();
  const auto& items = catalogue->snapshot().items;
  // Items are identified by kind and record id together, since frames and outputs are separate
  // records whose ids may coincide. An unknown path gives an empty kind, which fits no item.
  const auto id_of = [&](const std::string& path) {
    for (const auto& item : items) {
      if (item.relative_path == path) return std::pair(item.kind, item.record_id);
    }
    return std::pair(std::string(), int64_t{0});
  };
  const Availability result{.scope = NodeKey{STORAGE_FOLDER, disk, "Astro/M31"},
                            .missing = {id_of("Astro/M31/n1/a.fits"), id_of("Astro/M31/master.xisf")}};
  const Listing listing =
      list_view(catalogue, {.node = folder_node(disk, "Astro/M31"), .missing_only = true, .availability = result});
  EXPECT_TRUE(listing.missing_applies);
  EXPECT_EQ(names_of(listing.rows), (std::vector<QString>{"n1", "n2", "master.xisf"}));
  EXPECT_EQ(rows_of(listing.rows)[1].acquisition, QString::fromStdString(plurals::files(1)));
  EXPECT_EQ(listing.metrics.files, 2);

  // Elsewhere the result does not apply and nothing is held back.
  const Listing other =
      list_view(catalogue, {.node = folder_node(disk, "Astro"), .missing_only = true, .availability = result});
  // "Astro" contains the checked folder, but the scope must be the same node. The result is
  // ignored and all six files are counted.
  EXPECT_FALSE(other.missing_applies);
  EXPECT_EQ(other.metrics.files, 6);
}

}  // namespace
