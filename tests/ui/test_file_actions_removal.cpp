// The File browser's availability check and removal from the catalogue, offscreen over a small
// archive on disk: what the check counts and lists, the question before a removal, the safety
// copy (taken, pruned, or failing so that nothing goes), what the removal takes along, and that
// no archive file changes.

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTreeWidget>
#include <fstream>
#include <map>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/snapshots.hpp"
#include "ui/file_actions_support.hpp"
#include "ui/files/scan_roots_page.hpp"
#include "ui/kit/table_views.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::files;

namespace {

using Page = ScanRootsPage;

// Snapshot of one archive file. The defaulted comparison covers all three members, so a rewrite
// with the same bytes still shows through its new mtime, and an edit that kept size and mtime
// shows through the hash.
struct FileState {
  uintmax_t size = 0;
  fs::file_time_type mtime;
  std::string sha256;
  bool operator==(const FileState&) const = default;
};

// Pairs one catalogue volume with a real directory, so that a test can change rows and files
// independently and compare both afterwards. Tests arrange with on_disk(), act through the page,
// then read back with rows(), routine_copies() and archive_files().
class Removal : public FileBrowserTest {
 protected:
  // The volume row records the mount path; the directory itself comes into being with the first
  // on_disk() call, which archive_files() therefore needs before it.
  void SetUp() override {
    FileBrowserTest::SetUp();
    mount = data_dir() / "archive";
    disk = volume("Disk", mount.string());
  }
  // Creates the file and its catalogue row under the same relative path and returns the row's id.
  // The path is part of the content, so files at different paths get different hashes. The spec
  // describes the row and has no influence on the bytes written.
  int64_t on_disk(const std::string& path, const FrameSpec& spec = {}) {
    fs::create_directories((mount / path).parent_path());
    std::ofstream(mount / path) << "SIMPLE  = T " << path;
    return frame(disk, path, spec);
  }
  // Keyed by full path, so comparing two of these maps catches a file that was added, deleted,
  // moved or altered. Folders are skipped: one that merely became empty would go unnoticed. The
  // directory walk throws if the mount does not exist.
  std::map<std::string, FileState> archive_files() {
    std::map<std::string, FileState> out;
    for (const auto& entry : fs::recursive_directory_iterator(mount)) {
      if (!entry.is_regular_file()) continue;
      // Binary mode keeps line endings untranslated, so the hash is that of the bytes on disk.
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      out[entry.path().string()] = {entry.file_size(), entry.last_write_time(), sha256_hex(bytes)};
    }
    return out;
  }
  // Selects a constant per row and counts the results. A table name cannot be bound as an SQL
  // parameter, so it is joined into the statement; pass a literal.
  int64_t rows(const std::string& table) {
    return write([&](db::Session& s) { return static_cast<int64_t>(s.query("SELECT 1 FROM " + table).size()); });
  }
  // File names of the routine copies in the order the snapshot listing gives them. The subtree
  // test relies on the newest coming first when it takes front().
  static std::vector<std::string> routine_copies() {
    std::vector<std::string> out;
    for (const auto& copy : db::snapshots::snapshots(std::string(db::snapshots::ROUTINE)))
      out.push_back(copy.path.filename().string());
    return out;
  }
  // The check outlives trigger(), so this waits for the running flag to fall. A failed ASSERT
  // leaves this helper but not the calling test: after a timeout the test goes on with the failure
  // already recorded.
  void check(Page& page) {
    page.check_action()->trigger();
    ASSERT_TRUE(wait_until([&] { return !page.availability_running(); }));
  }

  fs::path mount;
  // Id of the volume mounted at mount, set anew for each test by SetUp().
  int64_t disk = 0;
};

TEST_F(Removal, AvailabilityCountsMissingFilesAndListsThemAlone) {
  for (const char* name : {"M31/a.fits", "M31/b.fits", "M31/c.fits", "M31/d.fits"}) on_disk(name);
  // The file goes behind the catalogue's back and its row stays: four rows against three files is
  // the "3 present, 1 missing" expected below.
  fs::remove(mount / "M31/c.fits");
  Page page;
  page.select_storage(disk, "M31");
  // Both spies have to be connected before the check starts, or its first signal would be lost.
  QSignalSpy started(page.work(), &ui::kit::WorkReporter::started);
  QSignalSpy finished(page.work(), &ui::kit::WorkReporter::finished);
  check(page);
  // Asserted, not merely expected, because the next line indexes the first emission.
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started[0][0].toString(), QStringLiteral("Checking recorded paths…"));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toString(), QStringLiteral("Availability checked: 3 present, 1 missing."));
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Availability checked: 3 present, 1 missing."));
  // Finding something missing switches the filter on without a click, which narrows the table from
  // four rows to c.fits.
  EXPECT_TRUE(page.missing_only_action()->isEnabled());
  EXPECT_TRUE(page.missing_only_action()->isChecked());
  ASSERT_EQ(page.model()->rowCount(), 1);
  EXPECT_EQ(page.model()->records()[0].as<BrowserRow>().name, QStringLiteral("c.fits"));

  // Elsewhere the result does not apply; back at the folder it applies again, switched off.
  page.select_storage(disk, "");
  EXPECT_FALSE(page.missing_only_action()->isEnabled());
  page.select_storage(disk, "M31");
  EXPECT_TRUE(page.missing_only_action()->isEnabled());
  EXPECT_FALSE(page.missing_only_action()->isChecked());
  EXPECT_EQ(page.model()->rowCount(), 4);
  // Switching the filter on by hand gives one row without a second check, so the earlier result
  // was kept while another node was selected.
  page.missing_only_action()->trigger();
  EXPECT_EQ(page.model()->rowCount(), 1);

  // A new catalogue value drops the result.
  page.reload();
  EXPECT_FALSE(page.missing_only_action()->isEnabled());
  EXPECT_EQ(page.model()->rowCount(), 4);
  // Called twice to show that a repeated shutdown does no harm.
  page.shutdown();
  page.shutdown();
}

TEST_F(Removal, AvailabilityWithoutAMountFindsNothingAndAnEmptyScopeNothingMissing) {
  // A volume without a mount offers no path to look at, so both of its rows count as missing and
  // neither as present.
  const int64_t laptop = volume("Laptop", std::nullopt);
  frame(laptop, "a.fits");
  frame(laptop, "b.fits");
  Page page;
  page.select_storage(laptop, "");
  check(page);
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Availability checked: 0 present, 2 missing."));
  // Both rows are missing, so the count is 2 whether or not the missing-only filter is on.
  EXPECT_EQ(page.model()->rowCount(), 2);

  const int64_t root = source(disk, "Empty");
  // The import was added after the page had read the catalogue; without a reload the tree would
  // have no node for it to select.
  page.reload();
  page.tree()->setCurrentItem(page.source_node(root));
  check(page);
  EXPECT_EQ(page.result_line()->text(), QStringLiteral("Availability checked: 0 present, 0 missing."));
  // A check that found nothing missing still counts as a result: the filter can be used, but it is
  // not switched on by itself as it was for c.fits.
  EXPECT_TRUE(page.missing_only_action()->isEnabled());
  EXPECT_FALSE(page.missing_only_action()->isChecked());
}

TEST_F(Removal, ASubtreeGoesWithWhatItLeavesEmptyAfterASafetyCopy) {
  const int64_t m31 = project("M 31");
  const int64_t kept = project("Kept");
  const int64_t night = session("2024-11-02", m31);
  const int64_t root = source(disk, "M31");
  // Both lights belong to the one session and the dark to none. Once the subtree goes, the session
  // has no frame left, and neither has the project "M 31"; "Kept" still holds Other/keep.fits.
  on_disk("M31/light1.fits", {.session_id = night, .scan_root_id = root});
  const int64_t assessed = on_disk("M31/light2.fits", {.session_id = night, .scan_root_id = root});
  on_disk("M31/Darks/dark.fits", {.type = "dark", .scan_root_id = root});
  on_disk("Other/keep.fits", {.project_id = kept});
  output(disk, "M31/master.xisf");
  write([&](db::Session& s) {
    // A manual status source is what makes light2 the "1 assessed frame" of the question.
    s.exec("UPDATE frame SET analysis_status_source = 'manual' WHERE id = ?", {assessed});
    // One alias for each project, so the test can tell aliases that go with their project from
    // those that must stay.
    db::ObjectAlias alias{.raw_object = "M31", .project_id = m31};
    db::insert(s, alias);
    db::ObjectAlias other{.raw_object = "Other", .project_id = kept};
    db::insert(s, other);
    db::ProjectMerge merge{.target_id = m31, .source_name = "Andromeda", .record = Json::object()};
    db::insert(s, merge);
  });
  // Five older routine copies: the removal's copy takes the place of the oldest.
  const fs::path backups = db::snapshots::backup_dir();
  // The backup folder may not exist yet, and opening an output stream does not create folders.
  fs::create_directories(backups);
  // Days 1 to 5 give names from corvane-20200101T000000 to corvane-20200105T000000; the first is
  // the one that must be gone after the removal.
  for (int day = 1; day <= 5; ++day)
    std::ofstream(backups / ("corvane-2020010" + std::to_string(day) + "T000000-routine.sqlite3")) << "old";
  // Taken once the last archive file is written and before the page exists, so the comparison at
  // the end covers everything the page does.
  const auto before = archive_files();

  Page page;
  page.select_storage(disk, "M31");
  QSignalSpy changed(&page, &Page::changed);
  // Has to exist before the trigger: the question is asked and answered while trigger() runs,
  // which is why the boxes can be read straight after it.
  Answers answers(Presses{{"Remove this selection from the catalogue?", "Yes"}});
  page.remove_action()->trigger();

  ASSERT_EQ(answers.boxes.size(), 1u);
  const QStringList lines = answers.boxes[0].text.split('\n');
  ASSERT_EQ(lines.size(), 11);
  const QString path = QString::fromStdString((mount / "M31").string());
  EXPECT_EQ(lines[0], "CORVANE will remove the catalogue entries associated with:");
  EXPECT_EQ(lines[1], path);
  EXPECT_EQ(lines[3], "• 3 frames, including 1 assessed frame");
  EXPECT_EQ(lines[4], "• 1 processing-output entry");
  EXPECT_EQ(lines[5], "• 1 session that would otherwise be empty");
  EXPECT_EQ(lines[6], "• 1 project and 1 target alias that would otherwise be empty");
  // The dark is already among the 3 frames above; this line names it again because other projects
  // may use it.
  EXPECT_TRUE(lines[8].startsWith("This includes 1 shared dark or bias frame. Its file remains on disk"));
  EXPECT_EQ(lines[10], "No file is deleted or moved. Removal follows the current storage subtree. Historical import "
                       "sources remain as provenance and may then contain no files. A verified database copy will be "
                       "made first.");
  for (int empty : {2, 7, 9}) EXPECT_TRUE(lines[empty].isEmpty());

  const std::vector<std::string> copies = routine_copies();
  // Five old copies and one new one would make six; the oldest is pruned, which leaves five.
  ASSERT_EQ(copies.size(), 5u);
  EXPECT_EQ(std::count(copies.begin(), copies.end(), "corvane-20200101T000000-routine.sqlite3"), 0);
  // The message names the copy just made, so the user knows which one to restore.
  EXPECT_EQ(page.result_line()->text(),
            "Removed " + path + " from the catalogue. No file was touched. Restore " +
                QString::fromStdString(copies.front()) + " under Database copies to bring the previous state back.");
  EXPECT_EQ(changed.count(), 1);

  // Four frames were recorded and three lay under M31; Other/keep.fits is the one left, and with
  // it the project "Kept" and its alias.
  EXPECT_EQ(rows("frame"), 1);
  EXPECT_EQ(rows("pipeline_artifact"), 0);
  EXPECT_EQ(rows("session"), 0);
  EXPECT_EQ(rows("project"), 1);
  EXPECT_EQ(rows("object_alias"), 1);
  // The merge record goes with its target project, although the question does not list it.
  EXPECT_EQ(rows("project_merge"), 0);
  EXPECT_EQ(rows("scan_root"), 1);  // a subtree leaves the imports as provenance
  EXPECT_EQ(archive_files(), before);
}

TEST_F(Removal, WithoutASafetyCopyNothingIsRemoved) {
  const int64_t root = source(disk, "M31");
  on_disk("M31/a.fits", {.scan_root_id = root});
  Page page;
  // The import node is selected, not a folder, which is why the failure message below speaks of
  // the import.
  page.tree()->setCurrentItem(page.source_node(root));
  const fs::path folder = db::snapshots::backup_dir();

  // One way for the copy to fail. The cases run in order on the same page and share the backup
  // path, so each arrange() has to deal with what the one before left there.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* error_part;
  };
  const Case cases[] = {
      {"the copy's folder cannot be made",
       [&] {
         // A plain file now occupies the folder's name, so the directory cannot be created.
         fs::remove_all(folder);
         std::ofstream(folder) << "not a folder";
       },
       ""},
      {"the copy's rows differ",
       [&] {
         // Clears away the plain file of the first case, so that the copy gets as far as the
         // comparison of its rows.
         fs::remove(folder);
         // The hook adds a project row at the moment the copy has been taken. The live database
         // then has a row more than the copy, and the comparison has to refuse it.
         db::fault_points::install([this](std::string_view point) {
           if (point == "snapshot-copied") project("written meanwhile");
         });
       },
       "lost or gained rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Answers answers(Presses{{"Remove this selection from the catalogue?", "Yes"}});
    page.remove_action()->trigger();
    // Cleared before the assertions, since a failing ASSERT would leave the test with the hook
    // still installed and its captured fixture gone.
    db::fault_points::clear();
    // Two boxes: the question answered with Yes, then the failure message.
    ASSERT_EQ(answers.boxes.size(), 2u) << answers.boxes[0].title.toStdString();
    EXPECT_EQ(answers.boxes[1].title, QStringLiteral("Could not make the required safety copy"));
    EXPECT_TRUE(answers.boxes[1].text.startsWith("The import was not removed because its safety copy failed.\n\n"));
    EXPECT_TRUE(answers.boxes[1].text.contains(QString::fromLatin1(c.error_part)));
    EXPECT_EQ(rows("frame"), 1);
    EXPECT_EQ(rows("scan_root"), 1);
  }
}

TEST_F(Removal, TheDeleteKeyRemovesTheImportOfTheNodeNotTheRow) {
  const int64_t root = source(disk, "Captures");
  // The import is recorded at "Captures" while its frames now lie under "Moved", beside one that
  // belongs to no import. Going by folder would find none or three of them; going by import finds
  // two.
  on_disk("Moved/a.fits", {.scan_root_id = root});
  on_disk("Moved/b.fits", {.scan_root_id = root});
  on_disk("Moved/other.fits");
  Page page;
  page.tree()->setCurrentItem(page.source_node(root));
  // A current row in the table gives the Delete key a second possible target; the two frames in
  // the question show that the tree node decided.
  page.table()->setCurrentIndex(page.model()->index(0, 0));
  Answers answers(Presses{{"Remove this selection from the catalogue?", "Yes"}});
  page.delete_action()->trigger();
  ASSERT_FALSE(answers.boxes.empty());
  const QStringList lines = answers.boxes[0].text.split('\n');
  EXPECT_EQ(lines[3], "• 2 frames, including 0 assessed frames");
  EXPECT_TRUE(lines[10].contains("Removal follows the recorded import"));
  EXPECT_EQ(rows("frame"), 1);
  // Removing by import takes the import record along, unlike the subtree removal above, which
  // leaves it as provenance.
  EXPECT_EQ(rows("scan_root"), 0);
}

TEST_F(Removal, NothingToRemoveAndAnAnswerOtherThanYesChangeNothing) {
  const int64_t root = source(disk, "Empty");
  on_disk("M31/a.fits");
  Page page;
  page.tree()->setCurrentItem(page.source_node(root));
  {
    // No press is scripted. The braces end this recorder before the next one starts, so each
    // counts its own boxes.
    Answers answers;
    page.on_remove();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Nothing to remove"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("This selection contains no catalogue files."));
  }
  page.select_storage(disk, "M31");
  {
    // One box and no follow-up: the question appeared, and without a Yes nothing came after it.
    Answers answers;
    page.on_remove();
    ASSERT_EQ(answers.boxes.size(), 1u);
  }
  EXPECT_EQ(rows("frame"), 1);
  // The safety copy is made after the Yes, so neither attempt may leave one behind.
  EXPECT_TRUE(routine_copies().empty());
}

}  // namespace
