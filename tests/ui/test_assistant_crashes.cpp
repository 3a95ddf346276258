// A tidy run started through the Assistant's tidy task in a second process, killed at the
// points of the durable run where a crash hurts most, within one file system and onto a memory
// file system. Then, in this process, the page's check of unfinished runs settles it: no file
// and no frame row is lost, the run is listed, and its Undo puts the tree back byte for byte.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <sys/mount.h>

#include <fstream>
#include <map>
#include <sstream>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/organizer_moves.hpp"
#include "platform/paths.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "ui/assistant/organise_page.hpp"
#include "ui/assistant/task_organise.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/fileops/reconcile_worker.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Relative path → bytes of every regular file below `folder` (none when it does not exist).
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) out[fs::relative(entry.path(), folder).string()] = bytes_of(entry.path());
  }
  return out;
}

class AssistantCrashes : public test::KitTest {
 protected:
  void TearDown() override {
    db::reset();
    if (!offsite_.empty()) ::umount2(offsite_.c_str(), MNT_DETACH);
    paths::set_data_dir(std::nullopt);
    KitTest::TearDown();
  }

  // A catalogue in `data` of two lights with companion notes and one dark below `capture`,
  // each `size` bytes; frame id → its bytes.
  std::map<int64_t, std::string> catalogue(const fs::path& data, const fs::path& capture, size_t size = 3000) {
    db::reset();
    paths::set_data_dir(data);
    std::map<int64_t, std::string> frames;
    db::session_scope(db::init(), [&](db::Session& s) {
      db::Project project{.name = "NGC 7000"};
      db::insert(s, project);
      db::ObservingSession night{.project_id = project.id, .session_date = "2026-08-07"};
      db::insert(s, night);
      for (const std::string name : {"l1", "l2", "d1"}) {
        const fs::path path = capture / (name + ".fits");
        const std::string content = std::string(size, name[1]) + name;
        test::write_file(path, content);
        if (name[0] == 'l') test::write_file(capture / (name + ".txt"), "notes of " + name);
        const db::StorageLocation location = organizer::location_for(s, path);
        const bool light = name[0] == 'l';
        db::Frame frame{.session_id = light ? std::optional<int64_t>(night.id) : std::nullopt,
                        .project_id = light ? std::optional<int64_t>(project.id) : std::nullopt,
                        .storage_location_id = location.id,
                        .relative_path = organizer::relative_to_volume(path, location),
                        .file_name = name + ".fits",
                        .frame_type = light ? "light" : "dark",
                        .exposure_seconds = 300.0,
                        .filter = light ? std::optional<std::string>("Ha") : std::nullopt,
                        .telescope = "Askar 107PHQ"};
        frame.instrument = "ToupTek 2600C";
        db::insert(s, frame);
        frames[frame.id] = content;
      }
    });
    return frames;
  }

  void run_case(const fs::path& folder, const fs::path& archive, const std::string& point, int reach) {
    const fs::path data = folder / "data";
    const fs::path capture = folder / "capture";
    const std::map<int64_t, std::string> frames = catalogue(data, capture);
    const std::map<std::string, std::string> before = files_below(capture);
    db::reset();

    {
      test::Helper helper(QString::fromUtf8(CORVANE_ASSISTANT_HELPER),
                          {"tidy-stops", QString::fromStdString(data.string()), QString::fromStdString(archive.string()),
                           QString::fromStdString(point), QString::number(reach)});
      ASSERT_EQ(helper.first_line(), "at " + point);
      helper.kill();
    }

    // A fresh page: check, then look.
    ui::assistant::OrganisePage page;
    page.reload();
    QSignalSpy checked(page.check_controller(), &ui::fileops::ReconcileController::finished);
    page.check_runs();
    ASSERT_TRUE(checked.wait(30000));
    const std::map<std::string, std::string> moved = files_below(archive);
    const std::map<std::string, std::string> left = files_below(capture);
    for (const auto& [rel, content] : before) {
      bool found = left.contains(rel) && left.at(rel) == content;
      for (const auto& [target, bytes] : moved) {
        found = found || (fs::path(target).filename() == fs::path(rel).filename() && bytes == content);
      }
      EXPECT_TRUE(found) << rel;
    }
    db::session_scope(db::init(), [&](db::Session& s) {
      for (const auto& [id, content] : frames) {
        const auto frame = db::get<db::Frame>(s, id);
        ASSERT_TRUE(frame) << id;
        const auto location = db::get<db::StorageLocation>(s, frame->storage_location_id);
        ASSERT_TRUE(location && location->last_known_mount);
        EXPECT_EQ(bytes_of(fs::path(*location->last_known_mount) / frame->relative_path), content) << id;
      }
    });
    const auto undos = page.history_rows()->findChildren<QPushButton*>("historyUndo");
    ASSERT_EQ(undos.size(), 1);
    ASSERT_TRUE(undos[0]->isEnabled());
    const auto previous = ui::kit::set_dialog_answerer([](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      return box && ui::kit::press_button(*box, QStringLiteral("Yes"));
    });
    undos[0]->click();
    ui::kit::set_dialog_answerer(previous);
    for (int i = 0; i < 3000 && page.undoing(); ++i) QTest::qWait(10);
    EXPECT_EQ(files_below(capture), before);
    // Nothing is ever deleted: a verified copy published just before the kill, whose source was
    // still in place, stays beside the original for a person to decide on. Nothing else is left.
    for (const auto& [rel, bytes] : files_below(archive)) {
      const auto original = before.find(fs::path(rel).filename().string());
      EXPECT_TRUE(point == "copy published" && original != before.end() && original->second == bytes) << rel;
    }
    page.shutdown();
  }

  fs::path offsite_;
};

TEST_F(AssistantCrashes, AKilledTidyRunIsSettledListedAndUndone) {
  if (!test::in_private_namespace()) return;
  offsite_ = root() / "offsite";
  test::mount_tmpfs(offsite_, "8m");
  const struct {
    bool across;
    const char* point;
    int reach;  // killed when the run reaches the point this often: files have moved before
  } cases[] = {{false, "intent flushed", 3}, {false, "catalogue committed", 2}, {true, "intent flushed", 3},
               {true, "copy published", 3},  {true, "catalogue committed", 2}};
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.across ? "across, " : "one file system, ") + c.point);
    const fs::path folder = root() / ("case-" + std::to_string(++serial));
    run_case(folder, c.across ? offsite_ / folder.filename() : folder / "archive", c.point, c.reach);
  }
}

TEST_F(AssistantCrashes, CopiesThatDoNotFitBlockTheMove) {
  if (!test::in_private_namespace()) return;
  offsite_ = root() / "offsite";
  test::mount_tmpfs(offsite_, "64k");
  catalogue(root() / "data", root() / "capture", 100000);
  ui::kit::WorkReporter work;
  ui::assistant::OrganiseTask task(&work);
  task.root_field()->setText(QString::fromStdString(offsite_.string()));
  task.go_to(1);
  task.start_planning();
  for (int i = 0; i < 3000 && task.planning(); ++i) QTest::qWait(10);
  ASSERT_TRUE(task.plan());
  EXPECT_EQ(task.plan()->enough_space(), false);
  EXPECT_TRUE(task.space_line()->text().startsWith("Blocked: ")) << task.space_line()->text().toStdString();
  EXPECT_TRUE(task.space_line()->text().contains(" have to be copied to another drive and only "));
  EXPECT_EQ(task.step(), 2);
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "There is nothing to move, or the check found problems. See above.");
  task.shutdown();
}

}  // namespace
