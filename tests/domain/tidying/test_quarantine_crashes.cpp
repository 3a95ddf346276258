// Quarantine and return runs stopped in a helper process at every named point of the durable run
// (killed there, or failed there by an injected input/output error), some across onto a memory
// file system, then one reconciliation pass: no file and no frame row is lost, every run is
// settled, the catalogue names where each file lies, and exactly the frames whose file lies in
// the quarantine tree carry the stamp.

#include <gtest/gtest.h>

#include <QStringList>
#include <cctype>
#include <map>

#include "domain/fileops/manifest.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/tidying/quarantine_fixture.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

struct StopCase {
  const char* kind;  // "quarantine" or "restore"
  const char* point;
  int occurrence;
  bool fail;    // raise at the point instead of being killed there
  bool tmpfs;   // the quarantine tree is on a memory file system
};

class QuarantineCrashes : public test::QuarantineTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  // Three lights, two with companions: rejects below "in" for a quarantine, stamped keepers in
  // the quarantine tree for a return.
  void lights(bool restore) {
    const std::string stamp = "2024-05-01T10:00:00+00:00";
    const std::string folder = restore ? "archive/Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha/" : "in/";
    const std::vector<test::LineVerdict> lines{{"Ha", restore, 7.0}};
    const std::optional<std::string> stamped = restore ? std::optional(stamp) : std::nullopt;
    ids_ = {light({.path = folder + "a.fits", .lines = lines, .quarantined_at = stamped, .companions = {"a.xml"}}),
            light({.path = folder + "b.fits", .lines = lines, .quarantined_at = stamped}),
            light({.path = folder + "c.fits", .lines = lines, .quarantined_at = stamped, .companions = {"c_thn.jpg"}})};
    for (const auto& entry : fs::recursive_directory_iterator(disk())) {
      if (entry.is_regular_file()) bytes_[entry.path().filename().string()] = test::read_file(entry.path());
    }
  }
  // Where each file lies now, by name.
  std::map<std::string, std::vector<fs::path>> places() const {
    std::map<std::string, std::vector<fs::path>> out;
    for (const auto& entry : fs::recursive_directory_iterator(disk())) {
      if (entry.is_regular_file()) out[entry.path().filename().string()].push_back(entry.path());
    }
    return out;
  }
  fs::path catalogued_file(int64_t id) {
    const auto row = db().query(
        "SELECT l.last_known_mount, f.relative_path FROM frame AS f JOIN storage_location AS l"
        " ON l.id = f.storage_location_id WHERE f.id = ?",
        {id});
    EXPECT_EQ(row.size(), 1u);
    return storage_paths::path_on_volume(row.at(0).text(0), row.at(0).text(1)).value_or("");
  }

  std::vector<int64_t> ids_;
  std::map<std::string, std::string> bytes_;
};

bool below(const fs::path& path, const fs::path& folder) {
  const auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

TEST_P(QuarantineCrashes, NothingIsLostAndTheStampFollowsTheFile) {
  const StopCase c = GetParam();
  if (c.tmpfs && !test::in_private_namespace()) return;
  const bool restore = std::string(c.kind) == "restore";
  if (c.tmpfs) test::mount_tmpfs(archive(), "4m");
  lights(restore);
  // A return goes to another folder, so from the memory file system it leaves that system too.
  const fs::path root = restore ? disk() / "back" : archive();
  const auto rows = [&] { return std::get<int64_t>(*db().scalar("SELECT COUNT(*) FROM frame")); };
  const int64_t rows_before = rows();
  db().commit();
  session_.reset();
  engine_->dispose();
  {
    test::Helper helper(QString::fromUtf8(CORVANE_QUARANTINE_HELPER),
                        {"quarantine-stops", QString::fromStdString(data_dir().string()), c.kind, c.point,
                         QString::number(c.occurrence), QString::fromStdString(root.string()),
                         c.fail ? "fail" : "kill"});
    const std::string first = helper.first_line();
    if (c.fail) {
      EXPECT_TRUE(first == "ok" || first.starts_with("error ")) << first;
      helper.finish();
    } else {
      EXPECT_EQ(first, std::string("at ") + c.point);
      helper.kill();
    }
  }
  engine_ = db::create_db_engine(data_dir() / "corvane.sqlite3");
  session_.emplace(engine_);
  const reconcile::Report report = reconcile::run(db());
  EXPECT_FALSE(report.busy);
  EXPECT_FALSE(report.error) << *report.error;

  // Every file with its bytes. A stop between a verified copy on the other file system and the
  // removal of its source leaves both: the reconciliation deletes nothing and leaves that run
  // to a person; every other run is settled.
  const auto now = places();
  bool doubled = false;
  for (const auto& [name, content] : bytes_) {
    ASSERT_TRUE(now.contains(name)) << name << " is lost";
    ASSERT_LE(now.at(name).size(), 2u) << name;
    doubled = doubled || now.at(name).size() == 2;
    for (const fs::path& place : now.at(name)) EXPECT_EQ(test::read_file(place), content) << place;
  }
  if (doubled) {
    EXPECT_TRUE(c.tmpfs);
    EXPECT_EQ(reconcile::open_runs().size(), 1u);
    EXPECT_TRUE(reconcile::needs_a_person());
  } else {
    EXPECT_TRUE(reconcile::open_runs().empty());
  }
  EXPECT_EQ(rows(), rows_before);
  const fs::path tree = archive() / "Quarantine";
  for (const int64_t id : ids_) {
    const fs::path file = catalogued_file(id);
    EXPECT_TRUE(fs::exists(file)) << "frame " << id << " names " << file;
    EXPECT_EQ(column(id, "quarantined_at") != "NULL", below(file, tree)) << file;
  }
  // A second pass finds nothing more to settle.
  const reconcile::Report again = reconcile::run(db());
  EXPECT_FALSE(again.changed());
  EXPECT_EQ(again.runs, doubled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Points, QuarantineCrashes,
    ::testing::ValuesIn(std::vector<StopCase>{
        {"quarantine", "intent flushed", 1, false, false},
        {"quarantine", "transfer done", 2, false, false},
        {"quarantine", "route and move lines written", 1, false, false},
        {"quarantine", "catalogue committed", 1, false, false},
        {"quarantine", "catalogue committed", 2, false, false},
        {"quarantine", "before the checkpoint", 1, false, false},
        {"quarantine", "before the end line", 1, false, false},
        {"restore", "intent flushed", 2, false, false},
        {"restore", "transfer done", 1, false, false},
        {"restore", "catalogue committed", 1, false, false},
        {"restore", "before the end line", 1, false, false},
        {"quarantine", "partial created", 1, false, true},
        {"quarantine", "partial flushed", 2, false, true},
        {"quarantine", "copy confirmed", 1, false, true},
        {"quarantine", "copy published", 1, false, true},
        {"quarantine", "source removed", 1, false, true},
        {"quarantine", "catalogue committed", 2, false, true},
        {"restore", "partial flushed", 1, false, true},
        {"restore", "source removed", 2, false, true},
        {"quarantine", "intent flushed", 1, true, false},
        {"quarantine", "transfer done", 1, true, false},
        {"quarantine", "catalogue committed", 1, true, false},
        {"restore", "transfer done", 2, true, false},
        {"quarantine", "copy published", 1, true, true},
        {"quarantine", "source removed", 1, true, true},
        {"restore", "copy confirmed", 1, true, true}}),
    [](const ::testing::TestParamInfo<StopCase>& info) {
      std::string name = std::string(info.param.kind) + "_" + info.param.point + "_" +
                         std::to_string(info.param.occurrence) + (info.param.fail ? "_failed" : "_killed") +
                         (info.param.tmpfs ? "_tmpfs" : "");
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });
