// A project copy killed (SIGKILL, in a second process) or failed by injection at each named
// point: the sources and the catalogue stay exactly as they were, final names hold only verified
// copies, the record stays without its end, and a new plan finds every published copy present
// and completes the rest.

#include <gtest/gtest.h>

#include "db/fault_points.hpp"
#include "domain/tidying/project_copy_fixture.hpp"
#include "platform/file_hash.hpp"
#include "support/process.hpp"

namespace corvane::test {
namespace {

class ProjectCopyCrashes : public ProjectCopyTest {
 protected:
  void SetUp() override {
    ProjectCopyTest::SetUp();
    const int64_t m31 = project("M 31");
    // Larger than one copy chunk, so a partial copy can be caught half written.
    add({.count = 3, .block = night(m31, "2024-03-01"), .filter = "Ha"}, "m31", 1'100'000);
    one({.block = night(m31, std::nullopt), .filter = "Ha"}, "m31/undated");
    add({.type = "dark", .count = 2}, "pool/darks");
    db().commit();
  }
  // Every final name below the copy holds the full copy of the source planned for it.
  void expect_only_verified_copies(const archive_backup::BackupPlan& plan, size_t partials_allowed) {
    std::map<fs::path, fs::path> source_of;
    for (const auto& item : plan.items) source_of[item.target] = item.source;
    size_t partials = 0;
    if (!fs::exists(out())) return;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().filename().string().ends_with(".corvane-part")) {
        ++partials;
        continue;
      }
      ASSERT_TRUE(source_of.contains(entry.path())) << entry.path();
      EXPECT_EQ(platform::file_hash(entry.path()), platform::file_hash(source_of.at(entry.path()))) << entry.path();
    }
    EXPECT_LE(partials, partials_allowed);
  }
};

TEST_F(ProjectCopyCrashes, AnInterruptedCopyLeavesOnlyVerifiedFilesAndIsCompletedByANewPlan) {
  const struct {
    const char* mode;  // "kill" or "fail"
    const char* point;
    int occurrence;
  } cases[] = {
      {"kill", "backup header written", 1}, {"kill", "half written", 2}, {"kill", "copy published", 2},
      {"kill", "backup end", 1},            {"fail", "backup header written", 1}, {"fail", "partial flushed", 2},
      {"fail", "copy published", 2},        {"fail", "backup end", 1},
  };
  const auto sources = files_below(raw());
  const std::string catalogue = dump();
  close();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " at " + c.point);
    fs::remove_all(out());
    for (const fs::path& old : manifest::list_manifests(manifest::ARCHIVE_BACKUP)) fs::remove(old);
    const bool kill = std::string(c.mode) == "kill";
    if (kill) {
      Helper helper(QString::fromUtf8(CORVANE_PROJECT_COPY_HELPER),
                    {"copy-stops", QString::fromStdString(data_dir().string()), QString::fromStdString(out().string()),
                     c.point, QString::number(c.occurrence)});
      EXPECT_EQ(helper.first_line(), std::string("at ") + c.point);
      helper.kill();
    } else {
      open();
      const archive_backup::BackupPlan reviewed = plan(std::nullopt);
      close();
      int seen = 0;
      db::fault_points::install([&](std::string_view reached) {
        if (reached == c.point && ++seen == c.occurrence) throw RuntimeError("injected");
      });
      EXPECT_THROW(archive_backup::execute(reviewed), RuntimeError);
      db::fault_points::clear();
    }

    EXPECT_EQ(files_below(raw()), sources);
    open();
    EXPECT_EQ(dump(), catalogue);
    const archive_backup::BackupPlan again = plan(std::nullopt);
    expect_only_verified_copies(again, kill ? 1 : 0);

    const auto runs = manifest::list_manifests(manifest::ARCHIVE_BACKUP);
    ASSERT_EQ(runs.size(), 1U);
    const manifest::Manifest interrupted = manifest::Manifest::open(runs.front());
    EXPECT_FALSE(interrupted.ended().has_value()) << "an incomplete copy";
    EXPECT_EQ(interrupted.run()["run_kind"], "archive-backup");
    std::set<fs::path> recorded;
    for (const manifest::MoveRecord& move : interrupted.moves()) recorded.insert(move.target);
    for (const auto& item : again.items) {
      if (item.status == "unplaceable") continue;
      EXPECT_EQ(item.status, fs::exists(item.target) ? "already_present" : "ready") << item.target;
      if (recorded.contains(item.target)) {
        EXPECT_EQ(item.status, "already_present") << item.target;
      }
    }

    // A kill after the last file leaves nothing to write.
    if (!again.ready_items().empty()) {
      const manifest::Manifest completed = archive_backup::execute(again);
      const auto end = completed.ended();
      ASSERT_TRUE(end.has_value());
      EXPECT_EQ((*end)["moved"], static_cast<int64_t>(again.ready_items().size()));
      EXPECT_EQ((*end)["failed"], 0);
    } else {
      EXPECT_EQ(std::string(c.point), "backup end");
    }
    const archive_backup::BackupPlan finished = plan(std::nullopt);
    EXPECT_EQ(finished.ready_items().size(), 0U);
    EXPECT_EQ(finished.already_present(), 5);
    EXPECT_EQ(dump(), catalogue);
    close();
  }
  open();
}

}  // namespace
}  // namespace corvane::test
