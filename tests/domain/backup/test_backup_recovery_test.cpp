// Recovery tests over a real catalogue, a real version with its catalogue copy written by the real
// run and the real helper: the sample's fixed order, the review's refusals and space, the test
// folder and its per-file results, how a damaged FITS copy, a changed inventory and an existing
// folder end it, and a test killed at any point.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery_test.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/headers/readers_fixtures.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_recovery_test;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;
using backup_recovery::RecoveryItem;

namespace {

// A record of `n` entries; entry i has the relative "f<i>" and the given (project, kind) groups.
Json record(int n, const std::vector<std::pair<std::string, std::string>>& groups = {}) {
  // The id is fixed because it goes into the hash that orders the entries. Another id would give
  // another order, though the tests work theirs out with order().
  Json out = {{"id", "0123456789abcdef0123456789abcdef"}, {"entries", Json::array()}};
  for (int i = 0; i < n; ++i) {
    Json entry = {{"relative", "f" + std::to_string(i)}};
    if (!groups.empty()) {
      // Groups are handed out in turn. With three groups, f0 and f3 get the first, f1 and f4 the
      // second, f2 and f5 the third.
      const auto& [project, kind] = groups[static_cast<size_t>(i) % groups.size()];
      // An empty project leaves the key out altogether, which gives an entry that belongs to no
      // project.
      if (!project.empty()) entry["project"] = project;
      entry["kind"] = kind;
    }
    out["entries"].push_back(entry);
  }
  return out;
}

// The text of the error `fn` raises, or "<no error>".
template <class F>
std::string refused(F&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.message();
  }
  return "<no error>";
}

// The entries' relatives in the fixed order of the version.
std::vector<std::string> order(const Json& value) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const Json& entry : value["entries"]) {
    const std::string relative = entry["relative"].get<std::string>();
    // The key is the SHA-256 of the version's id, a colon and the relative, so the order looks
    // random but is the same for the same version. Worked out here separately from sample(), so
    // the tests do not compare that function with itself.
    keyed.emplace_back(sha256_hex(value["id"].get<std::string>() + ":" + relative), relative);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> out;
  for (const auto& [key, relative] : keyed) out.push_back(relative);
  return out;
}

TEST(RecoveryTestSample, WalksTheFixedOrderByRotationOrByGroupAndRefusesBadSizes) {
  // Asking for 20 of 3 entries gives all of them and is no error.
  EXPECT_EQ(sample(record(3), Json(20)), (std::set<std::string>{"f0", "f1", "f2"}));
  const Json five = record(5);
  const std::vector<std::string> fixed = order(five);
  struct Case {
    int64_t rotation;
    std::set<std::string> expected;
  };
  // The window starts at rotation times size, modulo the number of entries. With 5 entries and a
  // size of 2, rotation 1 starts at 2, rotation 2 starts at 4 and wraps round to 0, and rotation 7
  // starts at 14 mod 5 = 4, the same as rotation 2.
  for (const Case& c : {Case{0, {fixed[0], fixed[1]}}, Case{1, {fixed[2], fixed[3]}}, Case{2, {fixed[4], fixed[0]}},
                        Case{7, {fixed[4], fixed[0]}}}) {
    EXPECT_EQ(sample(five, Json(2), c.rotation), c.expected) << c.rotation;
  }
  // A version without entries has nothing to rotate through, so the result is an empty set
  // whatever the rotation.
  EXPECT_TRUE(sample(record(0), Json(2), 3).empty());

  // Three groups: the first entry of each of the first two groups met in the fixed order.
  const Json grouped = record(6, {{"M31", "raw"}, {"M31", "companion"}, {"", "raw"}});
  const std::vector<std::string> walk = order(grouped);
  std::set<std::string> expected;
  std::set<std::string> met;
  for (const std::string& relative : walk) {
    // Gets the group back from the name, as record() assigned it: "f4" gives 4 % 3 = 1.
    const int index = std::stoi(relative.substr(1)) % 3;
    // insert() reports true only for the first entry of a group, so a second entry of a group
    // already met is never taken, and the size test stops at two.
    if (met.insert(std::to_string(index)).second && expected.size() < 2) expected.insert(relative);
  }
  EXPECT_EQ(sample(grouped, Json(2)), expected);
  EXPECT_EQ(sample(grouped, Json(2)), sample(grouped, Json(2)));
  // Four is more than the three groups, so the sample has to go on to second entries once each
  // group has given one.
  EXPECT_EQ(sample(grouped, Json(4)).size(), 4U);

  // The number must be a whole one within range. true and "3" are there because a lenient
  // conversion could read them as 1 and 3.
  for (const Json& count : {Json(0), Json(5001), Json(true), Json(2.5), Json("3")}) {
    EXPECT_EQ(refused([&] { sample(five, count); }), INVALID_SAMPLE) << count.dump();
  }
  EXPECT_EQ(refused([&] { sample(five, Json(2), -1); }), INVALID_ROTATION);
  PlanOptions half;
  half.mode = "half";
  // Neither path exists, yet the error is about the mode, so the mode is checked before the
  // version is looked up.
  EXPECT_EQ(refused([&] { plan("/nowhere", "x", "/nowhere", half); }), INVALID_MODE);
}

TEST(RecoveryTestSample, KnowsFitsByName) {
  // Only the ending counts, in any case of letters and also with a .gz or .fz after it.
  // "a.fits.txt" ends in something else, and a bare "fits" has no dot.
  for (const auto& [name, fits] : std::vector<std::pair<std::string, bool>>{
           {"a.fits", true}, {"a.FIT", true}, {"a.fts", true}, {"a.fit.gz", true}, {"a.fits.gz", true},
           {"a.fits.fz", true}, {"a.jpg", false}, {"a.fits.txt", false}, {"fits", false}, {"a.xisf", false}}) {
    EXPECT_EQ(is_fits(name), fits) << name;
  }
}

// Every test here starts from a complete version of four files (two plain FITS frames, a
// compressed one and a picture) together with a copy of the catalogue. planned() makes the review,
// execute() carries it out in a new folder under tests(), and history() reads the row it leaves.
// rewrite() alters the stored inventory in place, which also invalidates plans made before it.
class RecoveryTests : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/b.fits", "Light Frame", 2);
    test::fixtures::write_compressed_fits(tree() / "n2/b.fits.fz", {{"IMAGETYP", std::string("Light Frame")}}, 8, 8);
    // Lies beside a.fits under the same stem and is saved with the version though it is not FITS.
    // It stands for files that a test copies and hashes but does not open as FITS.
    test::write_file(tree() / "n1/a.jpg", "a preview picture");
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    version_ = back_up();
  }
  void TearDown() override {
    // Released before the base class cleans up, since members are destroyed only after TearDown().
    helper_.reset();
    BackupTest::TearDown();
  }
  std::string back_up() {
    repo::clear_resolved();
    backup_jobs::Job with_catalogue = job();
    // The job saves no catalogue copy unless asked here, and the tests need one in the version to
    // cover its part of a plan.
    with_catalogue.include_catalogue = true;
    const backup_plan::Plan plan = backup_plan::build_plan(with_catalogue);
    EXPECT_TRUE(plan.can_execute()) << (plan.errors.empty() ? "" : plan.errors.front());
    return repo::inventory_path(backup_run::execute(plan));
  }
  fs::path inventory_file() const { return destination() / version_; }
  void rewrite(const std::function<void(Json&)>& change) {
    Json value = parse_json(test::read_file(inventory_file()));
    change(value);
    // Replaces the inventory under its own name. The new text differs from what an earlier plan
    // saw, even if only one field has changed.
    test::write_file(inventory_file(), json_pretty(value));
  }
  TestPlan planned(const std::string& mode = "full", bool catalogue = true) {
    repo::clear_resolved();
    PlanOptions options;
    options.mode = mode;
    options.include_catalogue = catalogue;
    return plan(destination(), version_, tests(), options);
  }
  // Only a path: the fixture does not create the folder, so a test can tell whether the review
  // did.
  fs::path tests() const { return root() / "backup-tests"; }
  db::BackupRecovery history(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRecovery>(db, db::Params{id}); });
  }

  std::unique_ptr<backup_io::Bounded> helper_;
  std::string version_;
};

TEST_F(RecoveryTests, TheReviewNeedsACompleteVersionSomethingToTestAndRoomForItAll) {
  const TestPlan full = planned();
  ASSERT_TRUE(full.recovery.errors.empty()) << full.recovery.errors.front();
  EXPECT_EQ(full.recovery.items.size(), 4U);  // a.fits, a.jpg, b.fits, b.fits.fz
  ASSERT_TRUE(full.catalogue);
  EXPECT_EQ(full.root().parent_path(), fs::canonical(root()) / "backup-tests");
  EXPECT_TRUE(full.root().filename().string().starts_with(FOLDER_PREFIX));
  // The folder's name is the prefix and eight more characters, which keep the tests under one
  // parent apart.
  EXPECT_EQ(full.root().filename().string().size(), std::string(FOLDER_PREFIX).size() + 8);
  EXPECT_FALSE(fs::exists(tests()));  // the review creates no folder
  // The need is the files, the catalogue copy and a reserve of 1048576 bytes (1 MiB).
  EXPECT_EQ(full.required_bytes(), full.recovery.required_bytes() + full.catalogue->size + 1048576);
  // Exactly the needed space is enough and one byte less is not. The free space sits in the nested
  // recovery plan, while the sum it is measured against also counts the catalogue and the reserve.
  for (const auto& [free, can] : {std::pair{full.required_bytes(), true}, std::pair{full.required_bytes() - 1, false}}) {
    TestPlan limited = full;
    limited.recovery.free_bytes = free;
    EXPECT_EQ(limited.can_execute(), can) << free;
  }
  // The default sample size is at least four, so a sample of this small version is the whole of
  // it.
  EXPECT_EQ(planned("sample").recovery.items.size(), 4U);

  // Without entries, the catalogue copy alone can be tested; without both there is nothing.
  rewrite([](Json& value) {
    value["entries"] = Json::array();
    value["planned_files"] = 0;
  });
  EXPECT_TRUE(planned().can_execute());
  EXPECT_FALSE(planned("full", false).can_execute());
  // The entries are still empty from the rewrite above, but the status is what gets reported, and
  // as a raised refusal rather than as a plan that cannot execute.
  for (const char* status : {"incomplete", "running", "failed", "stopped"}) {
    rewrite([&](Json& value) { value["status"] = status; });
    EXPECT_EQ(refusal([&] { planned(); }), REQUIRES_COMPLETE) << status;
  }
}

TEST_F(RecoveryTests, ATestCopiesVerifiesAndReadsEveryFileIntoItsOwnFolderAndRecordsIt) {
  const TestPlan p = planned();
  ASSERT_TRUE(p.can_execute());
  std::optional<std::string> begun;
  ExecuteOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  std::optional<backup_activity::Activity> last;
  // Each call overwrites the one before, so `last` ends up as the final state reported.
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  const std::string id = execute(p, options);
  EXPECT_EQ(begun, id);
  // A passed test read all it planned to read: no step ends short of its amount.
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->state, "complete");
  for (const backup_activity::Task& task : last->tasks) {
    // A skipped step never does its amount, so comparing done with total would be wrong for it.
    if (task.status == "skipped") continue;
    EXPECT_EQ(task.done, task.total) << task.key;
  }
  EXPECT_TRUE(fs::exists(p.root() / CATALOGUE_NAME));
  const db::BackupRecovery row = history(id);
  EXPECT_EQ(row.kind, "test");
  EXPECT_EQ(row.mode, "full");
  EXPECT_EQ(row.status, "complete") << row.error.value_or("");
  EXPECT_EQ(row.catalogue_status, "complete");
  // Three of the four copied files are FITS, the compressed b.fits.fz among them. The picture
  // counts as copied only.
  EXPECT_EQ(row.fits_files, 3);
  EXPECT_EQ(row.copied_files, 4);
  EXPECT_FALSE(row.scheduled);
  ASSERT_TRUE(row.details);
  std::map<std::string, Json> by_name;
  for (const Json& detail : *row.details) {
    // The file name alone is enough as a key because the four names differ, even though a.fits and
    // b.fits lie in different folders.
    by_name[fs::path(detail["relative"].get<std::string>()).filename().string()] = detail;
    EXPECT_EQ(detail["checksum"], "complete");
    const fs::path copy = p.root() / detail["relative"].get<std::string>();
    EXPECT_EQ(sha256_hex(test::read_file(copy)), detail["digest"]);
  }
  EXPECT_EQ(by_name["a.jpg"]["fits"], "skipped");
  // A file that was not opened as FITS has no count of its HDUs at all, rather than a count of
  // zero.
  EXPECT_FALSE(by_name["a.jpg"].contains("fits_hdus"));
  for (const char* name : {"a.fits", "b.fits", "b.fits.fz"}) {
    EXPECT_EQ(by_name[name]["fits"], "complete") << name;
    EXPECT_GE(by_name[name]["fits_hdus"].get<int64_t>(), 1) << name;
  }
  std::vector<Json> written;
  for (const std::string& line : split(test::read_file(row.manifest), "\n")) {
    if (!line.empty()) written.push_back(parse_json(line));
  }
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0]["run_kind"], JOURNAL_KIND);
  EXPECT_EQ(written[0]["mode"], "full");
  EXPECT_EQ(written[0]["catalogue_selected"], true);
  EXPECT_EQ(written[0]["selected_files"], 4);
  EXPECT_EQ(written.back()["kind"], SESSION_LINE_KIND);
  EXPECT_EQ(written.back()["catalogue"], "complete");
  EXPECT_EQ(written.back()["fits_files"], 3);
  // Five moves for four files: the catalogue copy is journalled as one too.
  EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const Json& l) { return l["kind"] == "move"; }), 5);

  // The planned folder now exists: the same plan is refused, and the folder stays.
  EXPECT_EQ(refusal([&] { execute(p); }), FOLDER_EXISTS);
  EXPECT_TRUE(fs::exists(p.root() / CATALOGUE_NAME));
}

TEST_F(RecoveryTests, AChangedInventoryIsRefusedAndADamagedFitsCopyFailsTheTestAsItsLastRecord) {
  const TestPlan before = planned();
  // Only the name changes and every entry stays valid, yet the plan is refused: it is bound to the
  // inventory it was made from. The refusal comes before the folder is created.
  rewrite([](Json& value) { value["name"] = "renamed"; });
  EXPECT_EQ(refusal([&] { execute(before); }), INVENTORY_CHANGED);
  EXPECT_FALSE(fs::exists(before.root()));

  // A capture whose header no longer matches its CHECKSUM, saved as it is by a new version.
  const fs::path bad = tree() / "n9/z.fits";
  capture("n9/z.fits", "Light Frame", 9);
  {
    fitsfile* f = nullptr;
    int status = 0;
    // fits_open_diskfile takes the path literally, without CFITSIO's extended file name syntax, so
    // no character in the path can be read as a filter.
    fits_open_diskfile(&f, bad.c_str(), READWRITE, &status);
    fits_write_chksum(f, &status);
    fits_close_file(f, &status);
    // One check is enough for all three calls, because CFITSIO functions pass an earlier error on
    // through `status`.
    ASSERT_EQ(status, 0);
  }
  std::string bytes = test::read_file(bad);
  const size_t at = bytes.find("'Ha");
  ASSERT_NE(at, std::string::npos);
  // Turns the header value 'Ha into 'Hb. The length stays the same, so the file still has a valid
  // layout and only its CHECKSUM no longer fits.
  bytes[at + 2] = 'b';
  test::write_file(bad, bytes);
  scan();
  // The change was made before the backup, so the version's digest belongs to the altered bytes.
  // The copy therefore passes its checksum, and only reading it as FITS finds the damage.
  version_ = back_up();
  const TestPlan p = planned("full", false);
  ASSERT_TRUE(p.can_execute());
  std::optional<std::string> begun;
  ExecuteOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  EXPECT_EQ(refusal([&] { execute(p, options); }), "FITS CHECKSUM verification failed");
  const db::BackupRecovery row = history(*begun);
  EXPECT_EQ(row.status, "failed");
  EXPECT_TRUE(row.error.value_or("").ends_with(": FITS CHECKSUM verification failed")) << row.error.value_or("");
  // The plan was made without the catalogue, which the row shows as "skipped", unlike the
  // "pending" of a test that failed before reaching it.
  EXPECT_EQ(row.catalogue_status, "skipped");
  ASSERT_TRUE(row.details);
  // The last six characters are the length of "z.fits".
  EXPECT_EQ(row.details->back()["relative"].get<std::string>().substr(row.details->back()["relative"].get<std::string>().size() - 6), "z.fits");
  EXPECT_EQ(row.details->back()["fits"], "failed");
  // The bad file is the last item, so there is a detail for every item, the failed one included.
  EXPECT_EQ(row.details->size(), p.recovery.items.size());
}

TEST_F(RecoveryTests, ATestKilledAtAnyPointStaysRunningAndLeavesOnlyWholeFiles) {
  const QString helper = QString::fromStdString(std::string(CORVANE_EXECUTABLE) + "|--backup-file-io");
  int round = 0;
  for (const char* point : {"recovery-test-journal-created", "recovery-test-history-begun",
                            "recovery-test-file-published", "recovery-test-history-finished"}) {
    SCOPED_TRACE(point);
    const fs::path parent = root() / ("tests-" + std::to_string(round++));
    // The child opens the same data folder, so the database is closed here first and opened again
    // by the query below.
    db::init()->dispose();
    std::string out;
    EXPECT_EQ(test::run_program(CORVANE_RECOVERY_HELPER,
                                {"test-dies", QString::fromStdString(data_dir().string()), helper,
                                 QString::fromStdString(destination().string()), QString::fromStdString(version_),
                                 QString::fromStdString(parent.string()), point},
                                &out),
              -1)
        << out;
    // Only tests are selected, oldest first, so back() is the row of the child just killed, if it
    // got as far as writing one.
    const auto rows = db::session_scope(
        [](db::Session& db) { return db::select<db::BackupRecovery>(db, "WHERE kind = 'test' ORDER BY started_at"); });
    if (std::string(point) != "recovery-test-journal-created") {
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back().status, std::string(point) == "recovery-test-history-finished" ? "complete" : "running");
    }
    // Every file under its own name in the test folder is whole.
    const Json entries = parse_json(test::read_file(destination() / version_))["entries"];
    // The earliest kill can come before the parent folder exists, and directory_iterator would
    // throw on a missing path.
    if (fs::exists(parent)) {
      // The child made its own plan, so the name of its test folder is not known here and each
      // folder found is checked.
      for (const auto& folder : fs::directory_iterator(parent)) {
        for (const Json& entry : entries) {
          const fs::path copy = folder.path() / entry["relative"].get<std::string>();
          if (fs::exists(copy)) {
            EXPECT_EQ(sha256_hex(test::read_file(copy)), entry["digest"]) << copy;
          }
        }
      }
    }
  }

  // The helper alone killed, or failing with an input/output error, while a copy's scratch file is
  // written: the test fails before any file record, nothing partial carries a file's name.
  for (const bool eio : {false, true}) {
    SCOPED_TRACE(eio ? "EIO" : "killed");
    const TestPlan p = planned();
    std::optional<std::string> begun;
    {
      backup_io::Options dying_helper{backup_io::TIMEOUT, {CORVANE_KILLED_FILE_IO, "after scratch write"}, {}};
      if (eio) dying_helper.command.push_back("eio");
      backup_io::Bounded dying(nullptr, nullptr, dying_helper);
      ExecuteOptions options;
      options.begun = [&](const std::string& id) { begun = id; };
      EXPECT_THROW(execute(p, options), Error);
    }
    ASSERT_TRUE(begun);
    const db::BackupRecovery row = history(*begun);
    EXPECT_EQ(row.status, "failed");
    // The files come before the catalogue, and the failure hit during the first of them, so the
    // catalogue copy was never reached.
    EXPECT_EQ(row.catalogue_status, "pending");
    EXPECT_TRUE(row.details->empty());
    if (eio) {
      EXPECT_NE(row.error.value_or("").find("[Errno 5] Input/output error"), std::string::npos) << row.error.value_or("");
    }
    // Stricter than the check after a killed engine: the failure precedes the first publication,
    // so no target may exist, not even a whole one.
    for (const RecoveryItem& item : p.recovery.items) EXPECT_FALSE(fs::exists(item.target)) << item.target;
  }
}

}  // namespace
