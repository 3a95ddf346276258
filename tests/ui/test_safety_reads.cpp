// The page's reads ask their file questions of a helper process: its answers equal the
// in-process ones on real files, a helper that stops answering fails the read after its silence
// limit, and a shut-down cuts a blocked read off instead of waiting for the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/overview/safety.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/file_system.hpp"
#include "ui/safety/safety_page.hpp"
#include "ui/task_ui_support.hpp"

namespace corvane::test {
namespace {

using ui::safety::SafetyPage;

class SafetyReads : public TaskUiTest {
 protected:
  void SetUp() override {
    TaskUiTest::SetUp();
    disk = data_dir() / "disk";
    fs::create_directories(disk / "lights");
    write_file(disk / "lights" / "a.fits", "light a");
    write_file(disk / "lights" / "b.fits", "light b");
    ASSERT_EQ(::mkfifo((disk / "lights" / "d.fits").c_str(), 0600), 0);
    db::session_scope(engine, [&](db::Session& s) {
      db::StorageLocation location{.label = "Disk",
                                   .volume_id = storage_identity::volume_info(disk.string()).volume_id,
                                   .last_known_mount = disk.string()};
      db::insert(s, location);
      db::Project project{.name = "M 31"};
      db::insert(s, project);
      // Unchanged; rewritten since the scan; gone; a FIFO where the file was.
      frame(s, location.id, project.id, "a.fits", '1', 0);
      frame(s, location.id, project.id, "b.fits", '2', 1);
      frame(s, location.id, project.id, "c.fits", '3', 0);
      frame(s, location.id, project.id, "d.fits", '4', 0);
    });
  }

  void frame(db::Session& s, int64_t location, int64_t project, const std::string& name, char digit, int64_t grown) {
    const fs::path path = disk / "lights" / name;
    int64_t size = 7;
    std::string mtime = "1000";
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      size = static_cast<int64_t>(st.st_size);
      mtime = std::to_string(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
    }
    db::Frame row{.project_id = project,
                  .storage_location_id = location,
                  .relative_path = "lights/" + name,
                  .file_size_bytes = size + grown,
                  .file_hash = std::string(64, digit),
                  .file_mtime = mtime,
                  .frame_type = "light"};
    db::insert(s, row);
  }

  fs::path disk;
};

TEST_F(SafetyReads, TheHelpersAnswersEqualTheInProcessOnes) {
  const safety::SafetyOverview expected =
      db::session_scope(engine, [](db::Session& s) { return safety::overview(s); });
  ASSERT_EQ(expected.projects.size(), 1u);
  ASSERT_EQ(expected.volumes.size(), 1u);
  // The fixture reaches what it is meant to: a confirmed volume and a file changed since the scan.
  EXPECT_EQ(expected.volumes[0].identity_matches, std::optional<bool>(true));
  EXPECT_EQ(expected.projects[0].changed_files, 1);

  // The page's helper is the running program started with "--backup-file-io".
  SafetyPage page(ui::safety::catalogue_overview(engine));
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }));
  ASSERT_TRUE(page.report());
  EXPECT_EQ(*page.report(), expected);
  page.shutdown();
}

TEST_F(SafetyReads, ASilentHelperFailsTheReadWithTheTimeoutText) {
  SafetyPage page(ui::safety::catalogue_overview(engine));
  page.loader()->set_file_helper(backup_io::Options{10.0, {CORVANE_WORKSPACE_FILE_IO, "silent:safety_stamp:1"}, {}});
  QSignalSpy failed(&page, &SafetyPage::failed);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }));
  EXPECT_TRUE(page.error().startsWith("File access timed out after 10s (safety_stamp): ")) << page.error().toStdString();
  EXPECT_FALSE(page.report());
  page.shutdown();
}

TEST_F(SafetyReads, AShutDownKillsAHelperThatNeverAnswers) {
  SafetyPage page(ui::safety::catalogue_overview(engine));
  page.loader()->set_file_helper(
      backup_io::Options{600.0, {CORVANE_WORKSPACE_FILE_IO, "silent:safety_stamp:1"}, {}});
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  QSignalSpy failed(&page, &SafetyPage::failed);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return page.busy(); }));
  QTest::qWait(500);  // time to reach the unanswered stamp
  EXPECT_TRUE(page.busy());
  page.shutdown();  // returns only once the read thread has ended
  EXPECT_FALSE(page.busy());
  QTest::qWait(100);
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_EQ(failed.count(), 0);
  EXPECT_TRUE(page.loader()->findChildren<QThread*>().empty());
}

}  // namespace
}  // namespace corvane::test
