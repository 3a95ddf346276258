// Copy evidence over a real catalogue, a real version written by the real run and the real helper:
// which rows still prove a copy after the sources, objects and devices change, how few requests
// the judgement costs, and the per-project coverage built on it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/evidence.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"

using namespace corvane;
using namespace corvane::backup_evidence;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Captures frames into a tree of the test's own, copies them with a real plan and run, then
// disturbs the disk or the catalogue and asks again which copies are still proven. A test
// captures, scans and backs up before it judges, since the evidence rows come from the run.
// judged() returns the summary and leaves in `requests` what that one judgement asked of the
// helper; asked() reads it, so it speaks of the latest judged() alone. The helper lives for the
// whole test, so its running totals have to be turned into differences.
class Evidence : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
  }
  void TearDown() override {
    helper_.reset();
    BackupTest::TearDown();
  }
  // The assertions here return from this method, not from the calling test: after a failed plan or
  // run the test body still goes on, and its later failures are a consequence.
  void back_up() {
    repo::clear_resolved();
    const backup_plan::Plan plan = backup_plan::build_plan(job());
    ASSERT_TRUE(plan.can_execute()) << (plan.errors.empty() ? "" : plan.errors.front());
    const std::string id = backup_run::execute(plan);
    ASSERT_EQ(db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); })->status,
              "complete");
  }
  // The frame is looked up by the path the catalogue holds now, so a moved file must be asked for
  // by its new path. at(0) throws when the frame has no evidence row.
  db::BackupEvidence row_of(const std::string& rel) {
    const int64_t frame = frame_id(rel);
    return db::session_scope([&](db::Session& db) {
      return db::select<db::BackupEvidence>(db, "WHERE frame_id = ?", db::Params{frame}).at(0);
    });
  }
  // The summary with the helper requests it sent.
  EvidenceSummary judged() {
    repo::clear_resolved();
    // The session's counters only add up, so they are copied first and subtracted afterwards: 8
    // listings before and 14 after leave 6. An operation first used in this judgement has nothing
    // to subtract and keeps its full count.
    const std::map<std::string, int64_t> before = helper_->session().requests();
    EvidenceSummary out = db::session_scope([](db::Session& db) { return evidence(db); });
    requests = helper_->session().requests();
    for (const auto& [operation, count] : before) requests[operation] -= count;
    return out;
  }
  int64_t asked(const std::string& operation) const {
    const auto it = requests.find(operation);
    return it == requests.end() ? 0 : it->second;
  }
  // Moves the modification time while size and bytes stay as they were, so a row that then fails
  // does so on time alone. Seven seconds also shows on file systems that store times coarsely.
  static void touch(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(7));
  }

  std::unique_ptr<backup_io::Bounded> helper_;
  std::map<std::string, int64_t> requests;
};

TEST_F(Evidence, OnlyRowsWhoseFrameSourceObjectChecksumAndDeviceStillMatchAreProof) {
  const std::vector<std::string> rels = {"n1/kept.fits",  "n1/moved.fits",   "n1/rewritten.fits", "n2/touched.fits",
                                         "n2/hashed.fits", "n2/device.fits", "n3/unlisted.fits"};
  int seed = 1;
  for (const std::string& rel : rels) capture(rel, "Light Frame", seed++);
  scan(true);
  back_up();
  // The starting point: all seven rows are proof before anything is changed, so a later refusal
  // comes from the change made to that file.
  EXPECT_EQ(judged().backed_up.size(), rels.size());

  // The organiser moved a file: the catalogue follows, the evidence still names the old path.
  fs::create_directories(tree() / "sorted");
  fs::rename(tree() / "n1/moved.fits", tree() / "sorted/moved.fits");
  // The id is taken while the catalogue still has the old path; after the UPDATE below, that path
  // no longer leads to the frame.
  const int64_t moved = frame_id("n1/moved.fits");
  db::session_scope([&](db::Session& db) {
    const auto frame = db::get<db::Frame>(db, db::Params{moved});
    std::string path = frame->relative_path;
    // Replaces just the matching part, so whatever precedes it in the stored path is kept. If the
    // part were absent, replace() would throw on npos rather than write a wrong path.
    path.replace(path.find("n1/moved.fits"), std::string("n1/moved.fits").size(), "sorted/moved.fits");
    db.exec("UPDATE frame SET relative_path = ? WHERE id = ?", db::Params{path, moved});
  });
  // First a source is touched, then a stored copy: a change on either side is enough to void the
  // row.
  touch(tree() / "n1/rewritten.fits");
  touch(row_of("n2/touched.fits").target);
  db::session_scope([&](db::Session& db) {
    // The last two catalogue cases leave both files alone. Here the frame's checksum stops
    // matching the evidence, and below the evidence names another device.
    db.exec("UPDATE frame SET file_hash = ? WHERE id = ?", db::Params{std::string(64, '0'), frame_id("n2/hashed.fits")});
    db.exec("UPDATE backup_evidence SET volume_id = 'fsuuid-elsewhere' WHERE frame_id = ?",
            db::Params{frame_id("n2/device.fits")});
  });
  // The object folder of one frame cannot be listed any more.
  const fs::path unlisted = fs::path(row_of("n3/unlisted.fits").target).parent_path();
  // A plain file takes the folder's name, so listing it fails although the path exists. The folder
  // must hold no copy of n1/kept.fits, or that row would lose its proof too.
  fs::rename(unlisted, unlisted.string() + ".away");
  test::write_file(unlisted, "not a folder");

  const EvidenceSummary summary = judged();
  struct Case {
    const char* rel;
    bool backed_up;
  };
  for (const Case& c : {Case{"n1/kept.fits", true}, Case{"n1/moved.fits", false}, Case{"n1/rewritten.fits", false},
                        Case{"n2/touched.fits", false}, Case{"n2/hashed.fits", false}, Case{"n2/device.fits", false},
                        Case{"n3/unlisted.fits", false}}) {
    SCOPED_TRACE(c.rel);
    const int64_t frame = c.rel == std::string("n1/moved.fits") ? moved : frame_id(c.rel);
    EXPECT_EQ(summary.backed_up.contains(frame), c.backed_up);
    // `records` holds evidence row ids and `backed_up` holds frame ids; the two must agree for the
    // same file.
    EXPECT_EQ(summary.records.contains(row_of(c.rel == std::string("n1/moved.fits") ? "sorted/moved.fits" : c.rel).id),
              c.backed_up);
    // Source and copy share this machine's disk: never independent.
    EXPECT_FALSE(summary.independent.contains(frame));
  }
}

TEST_F(Evidence, EachFolderIsListedAndProbedOnceAndOnlyNamesMissingFromAListingCostAStat) {
  // Even numbers go to n0 and odd ones to n1, three files in each, so a request per file would
  // show up against a request per folder.
  for (int i = 0; i < 6; ++i) capture("n" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".fits", "Light Frame", i + 1);
  scan();
  back_up();
  // The folders are gathered from the rows because the run decides where objects lie; the expected
  // counts follow from the sets, whatever their size.
  std::set<std::string> source_folders;
  std::set<std::string> object_folders;
  for (const db::BackupEvidence& row :
       db::session_scope([](db::Session& db) { return db::select<db::BackupEvidence>(db, ""); })) {
    source_folders.insert(fs::path(row.source).parent_path().string());
    object_folders.insert(fs::path(row.target).parent_path().string());
  }
  EXPECT_EQ(judged().backed_up.size(), 6U);
  // Two source folders and, say, five object folders make seven listings for twelve files. The
  // device is asked for the object folders alone, as copies and sources share a disk here.
  EXPECT_EQ(asked("scan_files"), static_cast<int64_t>(source_folders.size() + object_folders.size()));
  EXPECT_EQ(asked("volume"), static_cast<int64_t>(object_folders.size()));
  EXPECT_EQ(asked("stat"), 0);

  // A name the listing lacks (here the file became a link to where it now lies) costs one stat of
  // its own, and the link still leads to the recorded file.
  const db::BackupEvidence row = row_of("n0/f0.fits");
  const fs::path moved = fs::path(row.source).parent_path() / "kept" / "f0.fits";
  fs::create_directories(moved.parent_path());
  // The file must leave before the link can take its name. A rename keeps size and modification
  // time, so following the link still finds what the row recorded.
  fs::rename(row.source, moved);
  fs::create_symlink(moved, row.source);
  const EvidenceSummary summary = judged();
  EXPECT_EQ(asked("stat"), 1);
  EXPECT_TRUE(summary.records.contains(row.id));
  EXPECT_EQ(summary.backed_up.size(), 6U);
}

TEST_F(Evidence, ACopyOnAnotherDeviceIsIndependent) {
  if (!test::in_private_namespace()) return;
  // Mounted before the backup so that the objects are written to the new device; mounting later
  // would hide them under an empty file system.
  test::mount_tmpfs(destination(), "16m");
  capture("n1/a.fits", "Light Frame", 1);
  scan();
  back_up();
  const EvidenceSummary summary = judged();
  EXPECT_TRUE(summary.independent.contains(frame_id("n1/a.fits")));
  EXPECT_EQ(asked("volume"), 2);  // the object's folder and the source's
}

TEST_F(Evidence, CoverageCountsRawFramesPerProjectLeastCoveredFirstAndWithoutCheckingStartsNoHelper) {
  for (const char* rel : {"a/1.fits", "a/2.fits", "b/1.fits", "b/2.fits", "c/1.fits", "c/2.fits", "loose/1.fits"}) {
    capture(rel, "Light Frame", static_cast<int>(std::hash<std::string>{}(rel) % 1000));
  }
  scan();
  // loose/1.fits is put in no project and has to turn up in a row of its own with an empty name
  // and no project id.
  project("beta", {"a/1.fits", "a/2.fits"});
  project("Alpha", {"b/1.fits", "b/2.fits"});
  const int64_t gamma = project("gamma", {"c/1.fits", "c/2.fits"});
  back_up();
  // Half of gamma loses its proof.
  touch(tree() / "c/1.fits");

  {
    // A scope of its own: no helper starts without checking.
    backup_io::Bounded quiet(nullptr, nullptr, test::real_helper());
    const std::vector<Coverage> rows = db::session_scope([](db::Session& db) { return coverage(db, false); });
    EXPECT_EQ(quiet.session().process(), nullptr);
    EXPECT_EQ(quiet.session().request_count(), 0);
    ASSERT_EQ(rows.size(), 4U);
    std::vector<std::string> names;
    for (const Coverage& row : rows) {
      names.push_back(row.name);
      EXPECT_EQ(row.backed_up, 0);
    }
    // Without checking, all rows stand at zero, so the order falls back to the name, and the empty
    // one sorts first.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Alpha", "beta", "gamma"}));
  }

  const std::vector<Coverage> rows = db::session_scope([](db::Session& db) { return coverage(db); });
  ASSERT_EQ(rows.size(), 4U);
  // gamma has 1 of 2 files proven and the loose row 1 of 1. Their backed-up counts are equal, so
  // gamma leads because of what it lacks; the three full rows then follow by name.
  EXPECT_EQ(rows[0].project_id, gamma);
  EXPECT_EQ(rows[0].backed_up, 1);
  EXPECT_EQ(rows[0].files, 2);
  EXPECT_EQ(rows[1].name, "");
  EXPECT_EQ(rows[1].project_id, std::nullopt);
  EXPECT_EQ(rows[1].files, 1);
  EXPECT_EQ(rows[2].name, "Alpha");
  EXPECT_EQ(rows[3].name, "beta");
  EXPECT_EQ(rows[3].backed_up, 2);
  EXPECT_EQ(rows[3].independent, 0);
  EXPECT_EQ(rows[3].bytes, static_cast<int64_t>(fs::file_size(tree() / "a/1.fits") + fs::file_size(tree() / "a/2.fits")));
}

}  // namespace
