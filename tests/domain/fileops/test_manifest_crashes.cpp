// A run's journal when its process is killed inside an append, and when its volume fills up.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <fstream>

#include "domain/fileops/manifest.hpp"
#include "platform/paths.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "util/log.hpp"

namespace corvane::test {
namespace {

using namespace corvane::manifest;

class JournalCrashes : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    sink_ = log::add_sink([this](const std::string& record) { records_.push_back(record); });
  }
  int logged(const std::string& text) const {
    int count = 0;
    for (const std::string& record : records_) count += record.find(text) != std::string::npos;
    return count;
  }
  std::vector<std::string> records_;

 private:
  int sink_ = 0;
};

TEST_F(JournalCrashes, AKillInsideAnAppendLosesNoEarlierLine) {
  struct Case {
    const char* point;
    int occurrence;
    int intents;     // intents flushed before the point
    bool torn;       // a fragment was left
  };
  // The script's appends: plan, intent 1, route and move 1, intent 2, failure 2, end.
  const Case cases[] = {
      {"header written, folder not flushed", 1, 0, false},
      {"half a plan block", 1, 0, true},
      {"half a line", 1, 0, true},                 // inside intent 1
      {"line written, not flushed", 2, 1, false},  // intent 1 written, not yet on the device
      {"half a line", 3, 1, true},                 // inside intent 2
      {"half a line", 5, 2, true},                 // inside the end line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " #" + std::to_string(c.occurrence));
    for (const fs::path& old : list_manifests()) fs::remove(old);
    records_.clear();
    Helper helper(QString::fromUtf8(CORVANE_FILEOPS_HELPER),
                  {"journal-stops", QString::fromStdString(data_dir().string()), c.point, QString::number(c.occurrence)});
    std::vector<std::string> reported;
    for (std::string line = helper.first_line(); !line.empty(); line = helper.first_line()) {
      if (line.starts_with("at ")) break;
      reported.push_back(line);
    }
    helper.kill();
    const std::vector<fs::path> found = list_manifests();
    ASSERT_EQ(found.size(), 1u);

    Manifest run = Manifest::open(found[0]);
    EXPECT_TRUE(run.journaled());
    EXPECT_TRUE(run.is_open());  // a run cut short stays open
    const auto reported_line = [&](const std::string& what) {
      return std::find(reported.begin(), reported.end(), what) != reported.end();
    };
    // Every line reported flushed, and every line handed to the system before the kill, reads back.
    const std::vector<OpState> ops = run.ops();
    EXPECT_EQ(static_cast<int>(ops.size()), c.intents);
    if (reported_line("flushed plan")) {
      EXPECT_EQ(run.planned().size(), 2u);
    }
    if (reported_line("flushed intent 1")) {
      EXPECT_GE(ops.size(), 1u);
    }
    if (reported_line("written move 1")) {
      ASSERT_GE(ops.size(), 1u);
      EXPECT_EQ(ops[0].outcome, "moved");
      EXPECT_EQ(run.routes().size(), 1u);
    }
    if (reported_line("written failure 2")) {
      EXPECT_EQ(run.failures().size(), 1u);
    }
    const std::string before = read_file(found[0]);
    EXPECT_EQ(before.back() != '\n', c.torn);

    // The next object repairs the torn tail before it appends; nothing earlier changes.
    Manifest next = Manifest::open(found[0]);
    next.record_unresolved(1, "unreachable", "settled later");
    const std::string after = read_file(found[0]);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after[before.size()] == '\n', c.torn);
    records_.clear();
    const auto snapshot = next.snapshot();
    EXPECT_EQ(logged("is not readable and is skipped"), c.torn ? 1 : 0);
    EXPECT_EQ(static_cast<int>(next.ops().size()), c.intents);
    EXPECT_TRUE(next.is_open());
    next.record_reconciled(0, {});
    EXPECT_FALSE(next.is_open());
  }
}

TEST_F(JournalCrashes, AFullVolumeFailsTheAppendAndTheNextAppendClosesTheFragment) {
  if (!in_private_namespace()) return;
  const fs::path volume = root() / "small";
  mount_tmpfs(volume, "256k");
  paths::set_data_dir(volume / "corvane");
  Manifest run = Manifest::create("/archive", {.evidence = true, .journal = true});
  run.record_plan({{1, 1, "/a/1.fits", "/b/1.fits", {}}});
  // Fill the volume to its last page.
  {
    std::ofstream filler(volume / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  while (true) {
    std::ofstream more(volume / "filler", std::ios::binary | std::ios::app);
    if (!more.write("x", 1) || !more.flush()) break;
  }
  // An intent longer than the room left in the file's last page: part of it lands, the rest fails.
  Intent intent;
  intent.op = run.next_op();
  intent.item = 1;
  intent.role = std::string(ROLE_PRIMARY);
  intent.frame_id = 1;
  intent.source = "/a/" + std::string(9000, 's') + ".fits";
  intent.target = "/b/1.fits";
  try {
    run.intend(intent);
    ADD_FAILURE() << "the full volume took the line";
  } catch (const OSError& e) {
    EXPECT_EQ(e.error_number(), ENOSPC);
  }
  const std::string torn = read_file(run.path());
  EXPECT_NE(torn.back(), '\n');
  fs::remove(volume / "filler");
  intent.op = run.next_op();
  run.intend(intent);
  const std::vector<OpState> ops = run.ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].intent, intent);
  EXPECT_EQ(logged(run.path().filename().string() + ": line 3 is not readable and is skipped"), 1);
  EXPECT_EQ(run.planned().size(), 1u);
  ::umount2(volume.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace corvane::test
