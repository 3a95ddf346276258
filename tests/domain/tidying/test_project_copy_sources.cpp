// How a plan reads its sources: each folder is looked up once and every file read relative to
// it. That read must answer exactly as a status of each file's full path would, before and after
// the files change.

#include <gtest/gtest.h>

#include "domain/tidying/project_copy_fixture.hpp"
#include "platform/file_system.hpp"

namespace corvane::test {
namespace {

namespace files = platform::files;

// The full path of each name, one by one, as a plan read its sources before.
std::vector<std::optional<files::Status>> plain(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<std::optional<files::Status>> out;
  for (const std::string& name : names) {
    try {
      out.push_back(files::status_if_exists(folder / name, true));
    } catch (const std::exception&) {
      out.emplace_back();
    }
  }
  return out;
}

class ProjectCopySources : public ProjectCopyTest {};

TEST_F(ProjectCopySources, FolderReadAgreesWithFullPathsAsFilesChange) {
  const fs::path folder = raw() / "night";
  write_file(folder / "a.fits", "aaaa");
  write_file(folder / "b.fits", "bb");
  fs::create_directories(folder / "sub");
  fs::create_symlink(folder / "a.fits", folder / "link.fits");
  fs::create_symlink(folder / "gone.fits", folder / "dangling.fits");
  const std::vector<std::string> names{"a.fits", "b.fits", "missing.fits", "sub", "link.fits", "dangling.fits", "", ".."};

  const auto before = files::statuses_in(folder, names);
  ASSERT_EQ(before.size(), names.size());
  EXPECT_EQ(before, plain(folder, names));
  ASSERT_TRUE(before[0] && before[0]->is_regular());
  EXPECT_EQ(before[0]->size, 4u);
  EXPECT_FALSE(before[2]);
  EXPECT_TRUE(before[3] && before[3]->is_folder());
  EXPECT_EQ(before[4], before[0]);  // followed to its file
  EXPECT_FALSE(before[5]);

  // Changed size, changed time, a file gone and one come: the next read sees each change.
  write_file(folder / "a.fits", "aaaaaaaa");
  fs::last_write_time(folder / "b.fits", fs::last_write_time(folder / "b.fits") - std::chrono::hours(30));
  fs::remove(folder / "sub");
  write_file(folder / "missing.fits", "now here");
  const auto after = files::statuses_in(folder, names);
  EXPECT_EQ(after, plain(folder, names));
  ASSERT_TRUE(after[0] && after[1] && after[2]);
  EXPECT_EQ(after[0]->size, 8u);
  EXPECT_NE(after[1]->modified_ns, before[1]->modified_ns);
  EXPECT_FALSE(after[3]);

  // A folder that is not there, or is a file: every name absent, as through full paths.
  for (const fs::path& elsewhere : {raw() / "nowhere", folder / "b.fits"}) {
    const auto none = files::statuses_in(elsewhere, {"a.fits", "b.fits"});
    EXPECT_EQ(none, plain(elsewhere, {"a.fits", "b.fits"})) << elsewhere;
    EXPECT_EQ(none, (std::vector<std::optional<files::Status>>{std::nullopt, std::nullopt})) << elsewhere;
  }
}

TEST_F(ProjectCopySources, PlanAgreesWithTheOneByOneRead) {
  // Sources in two folders, one file missing, one catalogued without size, one changed since.
  const int64_t m31 = project("M 31");
  const int64_t block = night(m31, "2024-03-01");
  const auto lights = add({.count = 3, .block = block, .filter = "Ha"}, "m31/a");
  const auto more = add({.count = 2, .block = block, .filter = "OIII"}, "m31/b");
  const int64_t flat = one({.type = "flat", .block = block, .filter = "Ha"}, "m31/a");
  fs::remove(raw() / db::get<db::Frame>(db(), lights[1])->relative_path);
  db().exec("UPDATE frame SET file_size_bytes = 0 WHERE id = ?", {more[0]});
  write_file(raw() / db::get<db::Frame>(db(), more[1])->relative_path, std::string(500, 'x'));

  const auto summary = [](const archive_backup::BackupPlan& p) {
    std::vector<std::string> out;
    for (const auto& item : p.items) {
      out.push_back(std::to_string(item.frame_id) + " " + item.status + " " + std::to_string(item.size_bytes) + " " +
                    item.target.string());
    }
    return out;
  };
  const auto fast = summary(plan(std::set<int64_t>{m31}));
  // Any installed seam sends every status read through its full path.
  files::install_seam({[](files::Call, const fs::path&) { return 0; }});
  const auto one_by_one = summary(plan(std::set<int64_t>{m31}));
  files::clear_seam();
  EXPECT_EQ(fast, one_by_one);

  const auto planned = plan(std::set<int64_t>{m31});
  EXPECT_EQ(item_of(planned, lights[1]).status, "source_missing");
  EXPECT_EQ(item_of(planned, lights[0]).status, "ready");
  EXPECT_EQ(item_of(planned, flat).status, "ready");
  EXPECT_EQ(item_of(planned, more[0]).size_bytes,
            static_cast<int64_t>(fs::file_size(raw() / db::get<db::Frame>(db(), more[0])->relative_path)));
  EXPECT_EQ(planned.items.size(), 6u);

  // Each target is the root joined with its relative target, to the character, however the root
  // was written.
  // Planning writes nothing, so even the top folder can be a root here.
  for (const fs::path& root : {out(), out() / "", fs::path(out().string() + "/./"), fs::path("/")}) {
    const auto below = archive_backup::build_plan(db(), std::set<int64_t>{m31}, root);
    for (const auto& item : below.items) {
      if (item.status == "unplaceable") continue;
      EXPECT_EQ(item.target.native(), (below.root / item.relative_target).native()) << root;
    }
  }
}

}  // namespace
}  // namespace corvane::test
