// Scratch removal over a repository written by the real run: which names and ages a review
// lists, the removal reviewing again under the lock, the helper's own re-check, what the journal
// keeps, and removals cut at any point.
#include <algorithm>
#include <gtest/gtest.h>

#include "db/named_locks.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance_fixture.hpp"

using namespace corvane;
using namespace corvane::backup_scratch;
using test::MaintenanceTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

const std::string HEX12 = "0123456789ab";
const std::string HEX32 = "0123456789abcdef0123456789abcdef";
const int64_t DAY = MIN_AGE_SECONDS;

class Scratch : public MaintenanceTest {
 protected:
  Plan review() {
    repo::clear_resolved();
    return plan(destination());
  }
  // A scratch file `seconds` old at `relative` below the destination.
  fs::path leave(const std::string& relative, int64_t seconds, const std::string& bytes = "partial") {
    const fs::path path = destination() / relative;
    test::write_file(path, bytes);
    age(path, seconds);
    return path;
  }
  static std::vector<std::string> relatives(const Plan& plan) {
    std::vector<std::string> out;
    for (const Fragment& fragment : plan.fragments) out.push_back(fragment.relative);
    return out;
  }
};

TEST_F(Scratch, AReviewListsTheEngineOwnScratchNamesOnceADayOld) {
  const std::string id = version();
  const std::string trashed_id = version(7);
  const std::string operation = trash(trashed_id);
  const std::string objects = ".corvane-backup/objects/ab/";
  const std::string run = ".corvane-backup/runs/" + id + "/";
  struct Case {
    std::string relative;
    int64_t age;
    bool listed;
    bool recent;
  };
  const std::vector<Case> cases = {
      {objects + "." + HEX12 + ".part", DAY + 60, true, false},
      {objects + ".1" + HEX12.substr(1) + ".part", 23 * 3600, false, true},
      {objects + "." + HEX32 + HEX32 + "." + HEX32 + ".part", DAY + 60, true, false},
      {objects + ".0123456789AB.part", DAY + 60, false, false},
      {objects + "2" + HEX12 + ".part", DAY + 60, false, false},
      {objects + "." + HEX12 + ".tmp", DAY + 60, false, false},
      {run + ".inventory.json." + HEX32 + ".part", DAY + 60, true, false},
      {run + ".verification.json." + HEX32 + ".part", DAY + 60, true, false},
      {run + ".completed.jsonl." + HEX32 + ".part", DAY + 60, false, false},
      {run + ".3" + HEX12.substr(1) + ".part", DAY + 60, true, false},
      {run + "operation-logs/.4" + HEX12.substr(1) + ".part", DAY + 60, true, false},
      {".corvane-backup/trash/" + operation + "/run/." + HEX12 + ".part", DAY + 60, false, false},
      {".corvane-backup/trash/" + operation + "/.deletion.json." + HEX32 + ".part", DAY + 60, true, false},
      {".corvane-backup/trash/" + operation + "/.deletion.json." + HEX32.substr(1) + "f.part", 3600, false, true},
      {".corvane-backup/recovery-tests/x/." + HEX12 + ".part", DAY + 60, false, false},
  };
  std::vector<std::string> expected;
  int64_t recent = 0;
  int64_t bytes = 0;
  for (const Case& c : cases) {
    leave(c.relative, c.age);
    if (c.listed) {
      expected.push_back(c.relative);
      bytes += 7;
    }
    recent += c.recent;
  }
  std::sort(expected.begin(), expected.end());
  // Each folder is listed once: the three repository folders, every object, version and trash
  // folder, and the operation logs found in a version folder.
  int64_t folders = 3;
  for (const char* area : {"objects", "runs", "trash"}) {
    for (const auto& item : fs::directory_iterator(repository() / area)) folders += item.is_directory();
  }
  for (const auto& item : fs::directory_iterator(repository() / repo::RUNS)) {
    folders += fs::is_directory(item.path() / repo::OPERATION_LOGS);
  }
  const auto listings = [&] {
    const auto& requests = helper_->session().requests();
    return requests.contains("list_tree") ? requests.at("list_tree") : 0;
  };
  const int64_t listed = listings();
  const Plan reviewed = review();
  EXPECT_EQ(listings() - listed, folders);
  EXPECT_EQ(relatives(reviewed), expected);
  EXPECT_EQ(reviewed.recent, recent);
  EXPECT_EQ(reviewed.total_bytes(), bytes);
  EXPECT_EQ(reviewed.root, destination());
  EXPECT_EQ(reviewed.token, _token(reviewed.identity, reviewed.fragments));
  // The listed scratch files block the purge until they are gone.
  EXPECT_EQ(refusal([&] { backup_cleanup::plan(destination()); }), backup_cleanup::UNSAFE);

  std::vector<backup_activity::Activity> heard;
  EXPECT_EQ(execute(reviewed, nullptr, [&](const backup_activity::Activity& a) { heard.push_back(a); }), bytes);
  EXPECT_EQ(heard.back().state, "complete");
  EXPECT_EQ(heard.back().task("scratch_delete")->done, static_cast<int64_t>(expected.size()));
  for (const Case& c : cases) EXPECT_EQ(fs::exists(destination() / c.relative), !c.listed) << c.relative;
  const std::vector<Json> lines = journal(JOURNAL_KIND);
  EXPECT_EQ(lines[0]["reversible"], false);
  EXPECT_EQ(lines[0]["fragments"].size(), expected.size());
  EXPECT_EQ(lines_of(lines, "delete-intent").size(), expected.size());
  EXPECT_EQ(lines_of(lines, "deleted").size(), expected.size());
  EXPECT_EQ(lines_of(lines, "outcome").back()["bytes_freed"], bytes);
  // Left: names the engine never writes, which the purge refuses on its own, and a ledger scratch
  // file too recent to be taken.
  fs::remove(destination() / cases[8].relative);
  fs::remove(destination() / cases[11].relative);
  fs::remove(destination() / cases[13].relative);
  EXPECT_NO_THROW(backup_cleanup::plan(destination()));

  const Plan nothing = review();
  EXPECT_TRUE(nothing.fragments.empty());
  EXPECT_EQ(refusal([&] { execute(nothing); }), NOTHING);
  EXPECT_EQ(refusal([&] { plan(root() / "no-repository"); }), NO_REPOSITORY);
}

TEST_F(Scratch, TheRemovalReviewsAgainAndTheHelperExaminesEachFileOnceMore) {
  version();
  const fs::path first = leave(".corvane-backup/objects/aa/." + HEX12 + ".part", DAY + 60);
  const fs::path second = leave(".corvane-backup/objects/bb/." + HEX12 + ".part", DAY + 60);
  const Plan reviewed = review();
  ASSERT_EQ(reviewed.fragments.size(), 2u);
  {
    const db::named_locks::Held held = db::named_locks::hold_repository(destination());
    EXPECT_EQ(refusal([&] { execute(reviewed); }), "Another backup operation is already running.");
  }
  // Touched after the review: nothing removed.
  age(second, DAY + 120);
  EXPECT_EQ(refusal([&] { execute(reviewed); }), CHANGED);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));

  // Replaced by a hard link between the fresh review and its own removal: the first one is gone.
  db::fault_points::install([&](std::string_view point) {
    if (point == "scratch-deleted") fs::create_hard_link(second, root() / "linked");
  });
  EXPECT_EQ(refusal([&] { execute(review()); }), CHANGED);
  db::fault_points::install(nullptr);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "outcome").back()["state"], "failed");
  EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "deleted").size(), 1u);
  fs::remove(root() / "linked");
  logs.clear();
  EXPECT_EQ(execute(review()), 7);
  EXPECT_FALSE(fs::exists(second));
  // Each operation leaves its start and its summary: what was found, then what was freed.
  const auto logged = [&](const std::string& text) {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("scratch review started: destination=" + destination().string()));
  EXPECT_TRUE(logged(": fragments=1 bytes=7 recent=0"));
  EXPECT_TRUE(logged("scratch cleanup started: destination=" + destination().string() + " fragments=1 bytes=7"));
  EXPECT_TRUE(logged(": freed=7"));
}

// Every removal cut at any point (the engine's process killed, the file helper killed, an
// input/output error) loses nothing: the files of every version, the trash's ledgers and a scratch
// file too young to take stay, the next review lists exactly the listed files still there, the next removal takes
// them, and the purge is no longer held back by them.
TEST_F(Scratch, RemovalsCutAtAnyPointLoseNothingAndTheNextRemovalFinishes) {
  version();
  const std::string operation = trash(version(7));
  struct Cut {
    std::string how;
    std::string point;
  };
  std::vector<Cut> cuts;
  for (const std::string how : {"process killed", "EIO"}) {
    for (const char* point : {"scratch-delete-intent", "scratch-deleted"}) cuts.push_back({how, point});
  }
  for (const char* point : {"before deletion", "after deletion"}) cuts.push_back({"helper killed", point});
  int seed = 0;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.how + " at " + cut.point);
    const std::string name = "." + std::to_string(++seed) + HEX12.substr(1) + ".part";
    // An object's and a trashed version's ledger's, in the order they are taken.
    const std::vector<fs::path> listed{
        leave(".corvane-backup/objects/aa/" + name, DAY + 60),
        leave(".corvane-backup/trash/" + operation + "/.deletion.json." + std::to_string(seed) + HEX32.substr(1) + ".part",
              DAY + 60, "longer partial")};
    const fs::path young = leave(".corvane-backup/objects/cc/" + name, 3600);
    const Plan reviewed = review();
    ASSERT_EQ(reviewed.fragments.size(), 2u);
    cut_at(cut.how, cut.point, "scratch-dies", [&] { execute(reviewed); });
    // Cut at its first file: that one is gone only when the cut came after its removal.
    const bool first_gone = cut.point == "scratch-deleted" || cut.point == "after deletion";
    EXPECT_EQ(fs::exists(listed[0]), !first_gone);
    EXPECT_TRUE(fs::exists(listed[1]));
    std::vector<std::string> left;
    int64_t bytes = 0;
    for (const Fragment& fragment : reviewed.fragments) {
      if (!fs::exists(destination() / fragment.relative)) continue;
      left.push_back(fragment.relative);
      bytes += fragment.size;
    }
    const Plan next = review();
    EXPECT_EQ(relatives(next), left);
    EXPECT_EQ(next.recent, seed);
    EXPECT_EQ(execute(next), bytes);
    for (const fs::path& path : listed) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(young));
    EXPECT_EQ(lines_of(journal(JOURNAL_KIND), "outcome").back()["state"], "complete");
    EXPECT_NO_THROW(backup_cleanup::plan(destination()));
  }
  EXPECT_EQ(ledger(operation)["state"], "deleted");
  expect_whole();
}

}  // namespace
