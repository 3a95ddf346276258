// How a plan reads its sources: each folder is looked up once and every file read relative to
// it. That read must answer exactly as a status of each file's full path would, before and after
// the files change.

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>

#include "domain/tidying/project_copy_fixture.hpp"
#include "platform/file_system.hpp"
#include "util/error.hpp"

namespace corvane::test {
namespace {

namespace files = platform::files;

// The full path of each name, one by one, as a plan read its sources before: the status, or the
// error number of the failure.
using Answer = std::pair<std::optional<files::Status>, int>;
std::vector<Answer> plain(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<Answer> out;
  for (const std::string& name : names) {
    try {
      out.emplace_back(files::status(folder / name, true), 0);
    } catch (const OSError& e) {
      out.emplace_back(std::nullopt, e.error_number());
    }
  }
  return out;
}

std::vector<Answer> read(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<Answer> out;
  for (const files::NameStatus& found : files::statuses_in(folder, names)) {
    if (found.status) {
      EXPECT_FALSE(found.error);
      out.emplace_back(found.status, 0);
      continue;
    }
    try {
      std::rethrow_exception(found.error);
    } catch (const OSError& e) {
      out.emplace_back(std::nullopt, e.error_number());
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

  const auto before = read(folder, names);
  ASSERT_EQ(before.size(), names.size());
  EXPECT_EQ(before, plain(folder, names));
  ASSERT_TRUE(before[0].first && before[0].first->is_regular());
  EXPECT_EQ(before[0].first->size, 4u);
  EXPECT_EQ(before[2], Answer(std::nullopt, ENOENT));
  EXPECT_TRUE(before[3].first && before[3].first->is_folder());
  EXPECT_EQ(before[4], before[0]);  // followed to its file
  EXPECT_EQ(before[5], Answer(std::nullopt, ENOENT));

  // Changed size, changed time, a file gone and one come: the next read sees each change.
  write_file(folder / "a.fits", "aaaaaaaa");
  fs::last_write_time(folder / "b.fits", fs::last_write_time(folder / "b.fits") - std::chrono::hours(30));
  fs::remove(folder / "sub");
  write_file(folder / "missing.fits", "now here");
  const auto after = read(folder, names);
  EXPECT_EQ(after, plain(folder, names));
  ASSERT_TRUE(after[0].first && after[1].first && after[2].first);
  EXPECT_EQ(after[0].first->size, 8u);
  EXPECT_NE(after[1].first->modified_ns, before[1].first->modified_ns);
  EXPECT_EQ(after[3], Answer(std::nullopt, ENOENT));

  // A folder that is not there, or is a file: every name absent with the full path's error.
  for (const auto& [elsewhere, error] : {std::pair{raw() / "nowhere", ENOENT}, std::pair{folder / "b.fits", ENOTDIR}}) {
    const auto none = read(elsewhere, {"a.fits", "b.fits"});
    EXPECT_EQ(none, plain(elsewhere, {"a.fits", "b.fits"})) << elsewhere;
    EXPECT_EQ(none, (std::vector<Answer>{{std::nullopt, error}, {std::nullopt, error}})) << elsewhere;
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
