// The backup run interrupted or failing at every step where the disk or the helper can let it
// down: the helper killed or failing inside its own operations, the helper killed or an error
// raised at each of the run's own steps, a full or read-only destination, a destination that
// changes under the run, and a stop in the middle of a copy. After each, the start-up settling
// runs and the same checks hold: no source changed, no catalogue row outside the backup tables
// changed, no backup row lost or left running, a sound destination, and a next run that
// completes with objects byte-identical to their sources.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/inventory_format.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/fileops/manifest.hpp"
#include "platform/paths.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "platform/child_process.hpp"
#include "support/backup_destination.hpp"
#include "support/private_mounts.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

// Last: it defines BLOCK_SIZE, a name of the helper's own.
#include <sys/mount.h>

using namespace corvane;
using namespace corvane::backup_run;
using backup_plan::Plan;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

class RunFailures : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    capture("n2/c.fits", "Light Frame", 2);
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    previous_ = set_deliver([this](const Delivery& delivery) { delivered.push_back(delivery); });
    // Every new object overlaps with the next, small as the test's are.
    overlap_bytes_ = _set_overlap_bytes(0);
  }
  void TearDown() override {
    db::fault_points::clear();
    clock::reset_monotonic_source();
    set_deliver(previous_);
    _set_overlap_bytes(overlap_bytes_);
    helper_.reset();
    BackupTest::TearDown();
  }

  backup_jobs::Job with_catalogue() const {
    backup_jobs::Job out = job();
    out.include_catalogue = true;
    return out;
  }
  // The preview of `given`, saved first as the user's edit of the job would be.
  Plan plan(const backup_jobs::Job& given) {
    db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, given); });
    repo::clear_resolved();
    Plan out = backup_plan::build_plan(given);
    EXPECT_TRUE(out.can_execute()) << (out.errors.empty() ? "" : out.errors.front());
    return out;
  }
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  fs::path folder_of(const std::string& id) const { return destination() / repo::DIRECTORY / repo::RUNS / id; }

  // Runs `p` in a helper scope of its own (the failing helper's command when given) and returns
  // the run id, also when the run raised on its way out.
  std::string run(const Plan& p, const std::vector<std::string>& command = {}, RunOptions options = {}) {
    std::string id;
    const auto begun = options.begun;
    options.begun = [&](const std::string& given) {
      id = given;
      if (begun) begun(given);
    };
    backup_io::Options helper = test::real_helper();
    if (!command.empty()) helper.command = command;
    try {
      backup_io::Bounded scope(nullptr, nullptr, helper);
      failing_ = &scope;
      execute(p, options);
    } catch (const Error& e) {
      raised = e.message();
    }
    failing_ = nullptr;
    return id;
  }

  // What must be the same after any failure.
  struct Snapshot {
    std::map<std::string, std::string> sources;
    std::string tables;  // every table but the backup ones, row by row
    std::set<std::string> runs;
  };
  Snapshot take() {
    Snapshot out;
    for (const auto& item : fs::recursive_directory_iterator(tree())) {
      if (item.is_regular_file()) out.sources[item.path().string()] = sha256_hex(test::read_file(item.path()));
    }
    db::session_scope([&](db::Session& db) {
      for (const auto& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string name = table.text(0);
        if (name.starts_with("backup")) continue;
        out.tables += "[" + name + "]\n";
        for (const auto& r : db.query("SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
          for (size_t i = 0; i < r.size(); ++i) out.tables += (r.is_null(i) ? std::string("NULL") : r.text(i)) + "|";
          out.tables += "\n";
        }
      }
      for (const auto& r : db.query("SELECT id FROM backup_run")) out.runs.insert(r.text(0));
    });
    return out;
  }

  // The start-up settling, then every check; a second settling changes nothing.
  void settle_and_check(const Snapshot& before) {
    backup_jobs::reconcile_interrupted();
    EXPECT_EQ(backup_jobs::reconcile_interrupted(), 0);
    const Snapshot after = take();
    EXPECT_EQ(after.sources, before.sources);
    EXPECT_EQ(after.tables, before.tables);
    for (const std::string& id : before.runs) EXPECT_TRUE(after.runs.contains(id)) << "lost run " << id;
    EXPECT_NO_THROW(db::snapshots::validate_database(db::init()->path()));
    for (const db::BackupRun& r :
         db::session_scope([](db::Session& db) { return db::select<db::BackupRun>(db, ""); })) {
      EXPECT_NE(r.status, "running") << r.id;
    }
    for (const std::string& problem : test::destination_problems(destination())) ADD_FAILURE() << problem;
  }

  // A run with the real helper completes and its objects are the sources' bytes; before it the
  // engine settles what the interrupted one left, as the backup task and the dispatcher do, so
  // after it no version is "running", no scratch file is left and every version checks clean.
  void next_run_completes(bool catalogue = false) {
    backup_leftovers::settle(destination());
    const Plan p = plan(catalogue ? with_catalogue() : job());
    const std::string id = run(p);
    ASSERT_FALSE(id.empty()) << raised;
    EXPECT_EQ(row(id).status, "complete") << row(id).error.value_or("");
    repo::clear_resolved();
    const Json version = repo::read_inventory(destination(), repo::inventory_path(id));
    EXPECT_EQ(version["entries"].size(), p.entries.size());
    for (const Json& entry : version["entries"]) {
      EXPECT_EQ(test::read_file(destination() / entry["object"].get<std::string>()),
                test::read_file(entry["source"].get<std::string>()));
    }
    for (const std::string& problem : test::destination_problems(destination())) ADD_FAILURE() << problem;
    for (const std::string& left : test::unsettled(destination())) ADD_FAILURE() << left;
    for (const std::string& problem : test::failed_checks(destination())) ADD_FAILURE() << problem;
  }

  // A new capture, so the next run has an object to copy.
  void another_capture() {
    capture("n3/x" + std::to_string(seed_) + ".fits", "Light Frame", seed_);
    ++seed_;
    scan();
  }

  // The destination on a volume of its own (a tmpfs in the private namespace), reviewed with room
  // to spare, then made too small for the run (ENOSPC) or read-only (EROFS) before it starts.
  void fails_on_its_destination(int error) {
    const fs::path drive = destination().parent_path();
    // Room for the run and the preview's spare megabyte.
    test::mount_tmpfs(drive, "4m");
    fs::create_directories(destination());
    another_capture();
    const Snapshot before = take();
    const Plan p = plan(job());
    if (error == ENOSPC) {
      remount(drive, 0, "size=8k");
    } else {
      remount(drive, MS_RDONLY, "size=4m");
    }
    const std::string id = run(p);
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    const std::string number = "[Errno " + std::to_string(error) + "]";
    EXPECT_NE(failed.error.value_or("").find(number), std::string::npos) << failed.error.value_or("");
    EXPECT_EQ(backup_reports::advice(Json{{"status", "failed"}, {"error", failed.error.value_or("")}}),
              error == ENOSPC ? "space" : "failed");
    settle_and_check(before);
    remount(drive, 0, "size=64m");
    next_run_completes();
  }
  static void remount(const fs::path& folder, unsigned long flags, const std::string& options) {
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | flags, options.c_str()), 0) << errno;
  }

  std::unique_ptr<backup_io::Bounded> helper_;
  backup_io::Bounded* failing_ = nullptr;
  Deliver previous_;
  int64_t overlap_bytes_ = 0;
  std::vector<Delivery> delivered;
  std::string raised;
  int seed_ = 10;
};

std::vector<std::string> failing_helper(const std::string& point, const std::string& operation, int error = 0) {
  std::vector<std::string> out{CORVANE_KILLED_FILE_IO, point, operation};
  if (error) out.push_back(std::to_string(error));
  return out;
}

TEST_F(RunFailures, TheHelperKilledOrFailingInsideItsOperationsLosesNothing) {
  struct Case {
    const char* operation;
    const char* point;
    int error;  // 0: the helper is killed there
    bool catalogue = false;
  };
  const Case cases[] = {
      // An object's copy: once on the device, after its publication, or failing there.
      {"copy", "after scratch sync", 0},
      {"copy", "after publication", 0},
      // The catalogue's copy and a run journal's copy into the version's own folder.
      {"copy@catalogue.sqlite3", "after scratch sync", 0, true},
      {"copy@.jsonl", "after publication", 0, true},
      {"copy", "before scratch write", EIO},
      {"copy", "after publication", EIO},
      // The inventory's atomic writes and the journal's appends.
      {"atomic_json", "before publication", 0},
      {"append_json", "before scratch sync", EIO},
      // A full disk at the writes of objects and of the journal.
      {"copy", "before scratch write", ENOSPC},
      {"append_json", "before scratch write", ENOSPC},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.point + " " + std::to_string(c.error));
    another_capture();
    const Snapshot before = take();
    delivered.clear();
    const std::string id = run(plan(c.catalogue ? with_catalogue() : job()), failing_helper(c.point, c.operation, c.error));
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    EXPECT_FALSE(failed.verified_at);
    if (c.error) {
      const std::string number = "[Errno " + std::to_string(c.error) + "]";
      EXPECT_NE(failed.error.value_or("").find(number), std::string::npos) << failed.error.value_or("");
      // A failing request leaves the helper answering: the version records its outcome.
      EXPECT_EQ(parse_json(test::read_file(folder_of(id) / repo::INVENTORY))["status"], "failed");
    }
    if (c.error == ENOSPC) {
      EXPECT_EQ(backup_reports::advice(Json{{"status", "failed"}, {"error", failed.error.value_or("")}}), "space");
    }
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0].status, "failed");
    settle_and_check(before);
    next_run_completes();
  }
}

// More unchanged entries than one journal batch: a full batch of their lines goes out while the
// next entries are recorded, and what must follow it (the run journal's lines, the evidence) waits
// for its answer. A batch that fails, or whose helper dies, after it went out ends the run as one
// that failed in its turn would.
TEST_F(RunFailures, AJournalBatchSentAheadThatFailsOrWhoseHelperDiesLosesNothing) {
  for (int i = 0; i < JOURNAL_BATCH + 20; ++i) capture("many/m" + std::to_string(i) + ".fits", "Light Frame", 1000 + i);
  scan();
  next_run_completes();
  const auto lines_of = [](const fs::path& journal) {
    std::vector<Json> out;
    if (!fs::exists(journal)) return out;
    const std::string text = test::read_file(journal);
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      out.push_back(parse_json(text.substr(start, end - start)));
      start = end + 1;
    }
    return out;
  };
  const auto moves_of = [&](const std::string& id) {
    for (const auto& item : fs::directory_iterator(paths::manifest_dir())) {
      if (!item.path().filename().string().starts_with(JOURNAL_KIND)) continue;
      manifest::Manifest opened = manifest::Manifest::open(item.path());
      if (opened.run()["inventory"] == (folder_of(id) / repo::INVENTORY).string()) return opened.moves();
    }
    return std::vector<manifest::MoveRecord>{};
  };
  struct Case {
    const char* point;
    int error;  // 0: the helper is killed there
  };
  const Case cases[] = {{"before scratch sync", EIO}, {"before scratch write", ENOSPC}, {"after scratch write", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + std::to_string(c.error));
    const Snapshot before = take();
    delivered.clear();
    const std::string id = run(plan(job()), failing_helper(c.point, "append_json", c.error));
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    if (c.error) {
      const std::string number = "[Errno " + std::to_string(c.error) + "]";
      EXPECT_NE(failed.error.value_or("").find(number), std::string::npos) << failed.error.value_or("");
      EXPECT_EQ(parse_json(test::read_file(folder_of(id) / repo::INVENTORY))["status"], "failed");
    }
    // The run journal names no entry the version's journal lacks, and none of the batch that went
    // out ahead and failed.
    std::set<std::string> journaled;
    for (const Json& line : lines_of(folder_of(id) / repo::JOURNAL)) journaled.insert(line["source"].get<std::string>());
    const std::vector<manifest::MoveRecord> moves = moves_of(id);
    EXPECT_LE(moves.size(), journaled.size());
    EXPECT_LT(moves.size(), static_cast<size_t>(JOURNAL_BATCH));
    for (const manifest::MoveRecord& move : moves) EXPECT_TRUE(journaled.contains(move.source)) << move.source;
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(delivered[0].status, "failed");
    settle_and_check(before);
    next_run_completes();
  }
}

TEST_F(RunFailures, TheHelperKilledOrAnErrorRaisedAtEachStepOfTheRunLosesNothing) {
  struct Case {
    const char* point;
    bool catalogue;  // the steps of the catalogue copy only come with it
  };
  const Case cases[] = {{"backup-recorded", false},         {"backup-running-inventory", false},
                        {"backup-object-published", false}, {"backup-journal-batch", false},
                        {"backup-evidence-batch", false},   {"backup-catalogue-staged", true},
                        {"backup-log-copied", true},        {"backup-first-end-write", false},
                        {"backup-row-finished", false},     {"backup-second-end-write", false}};
  for (const auto& [point, catalogue] : cases) {
    for (const bool kill_helper : {true, false}) {
      SCOPED_TRACE(std::string(point) + (kill_helper ? " helper killed" : " EIO"));
      another_capture();
      const Snapshot before = take();
      raised.clear();
      bool fired = false;
      db::fault_points::install([&, name = std::string(point), kill_helper](std::string_view reached) {
        if (reached != name || fired) return;
        fired = true;
        if (!kill_helper) throw_os_error(EIO, name);
        platform::ChildProcess* process = failing_->session().process();
        ASSERT_NE(process, nullptr);
        process->kill();
        EXPECT_TRUE(process->wait(30));
      });
      std::string id = run(plan(catalogue ? with_catalogue() : job()));
      db::fault_points::clear();
      EXPECT_TRUE(fired);
      if (id.empty()) {  // raised before it announced its id
        for (const std::string& each : take().runs) {
          if (!before.runs.contains(each)) id = each;
        }
      }
      ASSERT_FALSE(id.empty()) << raised;
      // Whatever the run could still write says how it ended; only the steps after the last
      // destination write may still end "complete".
      const db::BackupRun ended = row(id);
      if (ended.status == "failed" && !kill_helper) {
        EXPECT_NE(ended.error.value_or(raised).find("[Errno 5]"), std::string::npos);
      }
      // An inventory that holds an outcome holds the row's: a version the catalogue calls failed
      // never reads "complete" on the destination.
      if (fs::exists(folder_of(id) / repo::INVENTORY) && ended.status != "running") {
        const std::string written = parse_json(test::read_file(folder_of(id) / repo::INVENTORY))["status"];
        if (written != "running") {
          EXPECT_EQ(written, ended.status);
        }
      }
      settle_and_check(before);
      if (ended.status != "running") {
        EXPECT_EQ(row(id).status, ended.status);  // settling leaves an ended run alone
      }
      next_run_completes();
    }
  }
}

TEST_F(RunFailures, TwoNewObjectsInFlightLoseNothingWhenTheHelperOrTheRunFailsBetweenThem) {
  // Two new captures, consecutive in the plan: the first object is synced, read back and
  // published while the second is written, so each point below meets both in flight.
  struct Case {
    const char* point;
    const char* operation;  // null: a point of the run itself
    int error;              // 0: the helper is killed there
  };
  // The run's journal batch after the first publication meets the second copy written and not
  // yet synced, as its sync waits for the next copy or its own publication.
  const Case cases[] = {
      {"backup-object-published", nullptr, 0},  {"backup-object-published", nullptr, EIO},
      {"after scratch sync", "copy", 0},        {"before publication", "copy", 0},
      {"after publication", "copy", EIO},       {"before publication", "copy", ENOSPC},
      {"backup-journal-batch", nullptr, 0},     {"backup-journal-batch", nullptr, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + (c.operation ? c.operation : "run") + " " + std::to_string(c.error));
    another_capture();
    another_capture();
    const Snapshot before = take();
    delivered.clear();
    bool fired = false;
    bool published = false;
    if (!c.operation) {
      db::fault_points::install([&, name = std::string(c.point), error = c.error](std::string_view reached) {
        if (reached == "backup-object-published") published = true;
        if (reached != name || fired || !published) return;
        fired = true;
        if (error) throw_os_error(error, name);
        platform::ChildProcess* process = failing_->session().process();
        ASSERT_NE(process, nullptr);
        process->kill();
        EXPECT_TRUE(process->wait(30));
      });
    }
    const std::string id =
        run(plan(job()), c.operation ? failing_helper(c.point, c.operation, c.error) : std::vector<std::string>{});
    db::fault_points::clear();
    if (!c.operation) {
      EXPECT_TRUE(fired);
    }
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    EXPECT_FALSE(failed.verified_at);
    if (c.error) {
      const std::string number = "[Errno " + std::to_string(c.error) + "]";
      EXPECT_NE(failed.error.value_or("").find(number), std::string::npos) << failed.error.value_or("");
    }
    settle_and_check(before);
    next_run_completes();
  }
}

TEST_F(RunFailures, SeveralNewObjectsCopiedInOneRequestLoseNothingWhenTheHelperOrTheRunFailsAmongThem) {
  // Small new objects go to the helper together, copied at once on its threads and published in
  // plan order: each point meets several of them written, synced, read back or published.
  _set_overlap_bytes(OVERLAP_BYTES);
  const size_t first_batch = _set_first_batch(4);
  struct Restore {
    size_t files;
    ~Restore() { _set_first_batch(files); }
  } restore{first_batch};
  struct Case {
    const char* point;
    const char* operation;  // null: a point of the run itself
    int error;              // 0: the helper is killed there
  };
  const Case cases[] = {
      {"before scratch write", "copy_batch", 0},   {"after scratch write", "copy_batch", 0},
      {"before scratch sync", "copy_batch", 0},    {"after scratch sync", "copy_batch", 0},
      {"before publication", "copy_batch", 0},     {"after publication", "copy_batch", 0},
      {"before scratch write", "copy_batch", EIO}, {"after scratch sync", "copy_batch", ENOSPC},
      {"before publication", "copy_batch", EIO},   {"after publication", "copy_batch", EIO},
      // The copies are synced together: killed after all were written and read back but before
      // their one sync, or after it but before any is published; the sync failing publishes none.
      {"before group sync", "copy_batch", 0},      {"after group sync", "copy_batch", 0},
      {"before group sync", "copy_batch", EIO},    {"after group sync", "copy_batch", EIO},
      {"backup-object-published", nullptr, 0},     {"backup-object-published", nullptr, EIO},
      // Between the version's journal lines of a batch and the run journal's.
      {"backup-journal-batch", nullptr, 0},        {"backup-journal-batch", nullptr, EIO},
      {"backup-run-journal-batch", nullptr, 0},    {"backup-run-journal-batch", nullptr, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + (c.operation ? c.operation : "run") + " " + std::to_string(c.error));
    for (int i = 0; i < 4; ++i) another_capture();
    const Snapshot before = take();
    const Plan p = plan(job());
    int64_t fresh = 0;  // new objects of the run
    for (const backup_plan::Entry& entry : p.entries) {
      if (!fs::exists(destination() / backup_plan::object_path(entry))) ++fresh;
    }
    ASSERT_GE(fresh, 4);
    delivered.clear();
    bool fired = false;
    if (!c.operation) {
      db::fault_points::install([&, name = std::string(c.point), error = c.error](std::string_view reached) {
        if (reached != name || fired) return;
        fired = true;
        if (error) throw_os_error(error, name);
        platform::ChildProcess* process = failing_->session().process();
        ASSERT_NE(process, nullptr);
        process->kill();
        EXPECT_TRUE(process->wait(30));
      });
    }
    const std::string id =
        run(p, c.operation ? failing_helper(c.point, c.operation, c.error) : std::vector<std::string>{});
    db::fault_points::clear();
    if (!c.operation) {
      EXPECT_TRUE(fired);
    }
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    EXPECT_FALSE(failed.verified_at);
    if (c.error) {
      const std::string number = "[Errno " + std::to_string(c.error) + "]";
      EXPECT_NE(failed.error.value_or("").find(number), std::string::npos) << failed.error.value_or("");
    }
    // What the journal holds is on the destination with the bytes its entry names.
    const fs::path journal = folder_of(id) / repo::JOURNAL;
    if (fs::exists(journal)) {
      for (const std::string& line : split(test::read_file(journal), "\n")) {
        if (line.empty()) continue;
        const Json entry = parse_json(line);
        EXPECT_EQ(sha256_hex(test::read_file(destination() / entry["object"].get<std::string>())),
                  entry["digest"].get<std::string>());
      }
    }
    settle_and_check(before);
    next_run_completes();
  }
}

TEST_F(RunFailures, ASecondNewObjectThatFailsIsReportedAfterTheFirstIsPublishedAndRecorded) {
  // The second of two new sources changes after the preview: behind the same size and time, so
  // that its copy streams another digest while the first is still in flight; or in size, so that
  // it fails its measure before its copy, with the first in flight.
  for (const bool same_stamps : {true, false}) {
    SCOPED_TRACE(same_stamps ? "other bytes" : "other size");
    another_capture();
    const fs::path first = tree() / "n3" / ("x" + std::to_string(seed_ - 1) + ".fits");
    another_capture();
    const fs::path second = tree() / "n3" / ("x" + std::to_string(seed_ - 1) + ".fits");
    const Plan p = plan(job());
    ASSERT_GE(p.entries.size(), 2U);
    const size_t last = p.entries.size() - 1;
    ASSERT_EQ(fs::path(p.entries[last].source).filename(), second.filename());
    ASSERT_EQ(fs::path(p.entries[last - 1].source).filename(), first.filename());
    int64_t copies_before = 0;  // new objects before the failing one
    for (size_t i = 0; i < last; ++i) {
      if (!fs::exists(destination() / backup_plan::object_path(p.entries[i]))) ++copies_before;
    }
    ASSERT_GE(copies_before, 1);
    const auto stamp = fs::last_write_time(second);
    std::string bytes = test::read_file(second);
    if (same_stamps) {
      bytes.back() = static_cast<char>(bytes.back() ^ 1);
    } else {
      bytes += ' ';
    }
    test::write_file(second, bytes);
    fs::last_write_time(second, stamp);
    const Snapshot before = take();
    const std::string id = run(p);
    ASSERT_FALSE(id.empty()) << raised;
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    const std::string expected = (same_stamps ? "checksum mismatch: " : SOURCE_CHANGED) + p.entries[last].source;
    EXPECT_NE(failed.error.value_or("").find(expected), std::string::npos) << failed.error.value_or("");
    // Every new object before it is published and recorded, the failed one neither.
    EXPECT_EQ(failed.copied_files, copies_before);
    EXPECT_EQ(failed.file_count, static_cast<int64_t>(last));
    EXPECT_TRUE(fs::exists(destination() / backup_plan::object_path(p.entries[last - 1])));
    EXPECT_FALSE(fs::exists(destination() / backup_plan::object_path(p.entries[last])));
    settle_and_check(before);
    next_run_completes();
  }
}

TEST_F(RunFailures, BothEndWritesFailingAfterTheOutcomeWasPublishedAreSettledAsTheRowSays) {
  // The first end write publishes "complete" and then fails; the second cannot land (its folder
  // has given way to a file) or is never tried (the helper died with the first).
  for (const bool kill_helper : {false, true}) {
    SCOPED_TRACE(kill_helper ? "helper killed" : "second write refused");
    another_capture();
    const Snapshot before = take();
    std::string id;
    fs::path aside;
    db::fault_points::install([&](std::string_view reached) {
      if (reached == "backup-first-end-write") {
        if (kill_helper) {
          platform::ChildProcess* process = failing_->session().process();
          ASSERT_NE(process, nullptr);
          process->kill();
          EXPECT_TRUE(process->wait(30));
        }
        throw_os_error(EIO, std::string(reached));
      }
      if (reached == "backup-row-finished" && !kill_helper) {
        aside = folder_of(id).string() + ".aside";
        fs::rename(folder_of(id), aside);
        test::write_file(folder_of(id), "not a folder");
      }
    });
    RunOptions options;
    options.begun = [&](const std::string& given) { id = given; };
    const Plan p = plan(job());
    run(p, {}, options);
    db::fault_points::clear();
    ASSERT_FALSE(id.empty()) << raised;
    if (!kill_helper) {
      ASSERT_FALSE(aside.empty());
      fs::remove(folder_of(id));
      fs::rename(aside, folder_of(id));
    }
    const db::BackupRun failed = row(id);
    EXPECT_EQ(failed.status, "failed");
    ASSERT_TRUE(failed.error);
    if (!kill_helper) {
      EXPECT_NE(failed.error->find("[Errno 20]"), std::string::npos) << *failed.error;
    }
    const fs::path inventory = folder_of(id) / repo::INVENTORY;
    // The fault itself: the destination calls complete what the catalogue calls failed.
    ASSERT_EQ(parse_json(test::read_file(inventory))["status"], "complete");
    EXPECT_TRUE(fs::exists(_outcome_note(id)));

    settle_and_check(before);
    const Json settled = parse_json(test::read_file(inventory));
    EXPECT_EQ(settled["status"], "failed");
    EXPECT_EQ(settled["errors"], Json::array({*failed.error}));
    EXPECT_EQ(settled["entries"].size(), p.entries.size());
    EXPECT_EQ(settled["settled"]["previous_status"], "complete");
    EXPECT_EQ(row(id), failed);  // the row the user was told about stays as it is
    EXPECT_FALSE(fs::exists(_outcome_note(id)));
    const std::string text = test::read_file(inventory);
    backup_jobs::reconcile_interrupted();
    EXPECT_EQ(test::read_file(inventory), text);
    next_run_completes();
  }
}

TEST_F(RunFailures, AStopInsideACopyEndsStoppedAndTheNextRunCompletes) {
  another_capture();
  const Snapshot before = take();
  auto stop = std::make_shared<StopEvent>();
  RunOptions options;
  options.stop = stop;
  options.telemetry = [&](const backup_activity::Activity& activity) {
    if (activity.active == "copy") stop->set();
  };
  const std::string id = run(plan(job()), {}, options);
  ASSERT_FALSE(id.empty()) << raised;
  const db::BackupRun stopped = row(id);
  EXPECT_EQ(stopped.status, "stopped");
  EXPECT_FALSE(stopped.error);
  EXPECT_LT(stopped.copied_files, 3);
  EXPECT_EQ(parse_json(test::read_file(folder_of(id) / repo::INVENTORY))["status"], "running");
  EXPECT_TRUE(fs::exists(backup_reports::location(id)));
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_EQ(delivered[0].status, "stopped");
  settle_and_check(before);
  next_run_completes();
}

TEST_F(RunFailures, AFullDestinationFailsWithNoSpaceAndTheSameVolumeGivenRoomTakesTheNextRun) {
  if (!test::in_private_namespace()) return;
  fails_on_its_destination(ENOSPC);
}

TEST_F(RunFailures, AReadOnlyDestinationFailsAndTheSameVolumeMadeWritableTakesTheNextRun) {
  if (!test::in_private_namespace()) return;
  fails_on_its_destination(EROFS);
}

TEST_F(RunFailures, ADestinationChangedDuringTheCopiesFailsTheRunAtTheNextGuard) {
  if (!test::in_private_namespace()) return;
  capture("n4/d.fits", "Light Frame", 4);
  scan();
  next_run_completes();  // binds the job to the destination's volume
  another_capture();
  const Snapshot before = take();
  // After the first file another volume takes the destination's place, and the guard's
  // interval has passed. The first file's object is there from the earlier run, so its journal
  // line still waits for its batch; the new volume is laid out as the old one, down to this
  // run's folder, so a late write to it would succeed.
  double offset = 0;
  clock::set_monotonic_source([&offset] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + offset;
  });
  std::string begun;
  bool replaced = false;
  RunOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  options.progress = [&](int64_t, int64_t, const std::string&) {
    if (replaced) return;
    replaced = true;
    test::mount_tmpfs(destination(), "1m");
    fs::create_directories(folder_of(begun));
    offset += GUARD_SECONDS + 1;
  };
  const std::string id = run(plan(job()), {}, options);
  ASSERT_TRUE(replaced);
  ASSERT_FALSE(id.empty()) << raised;
  const db::BackupRun failed = row(id);
  EXPECT_EQ(failed.status, "failed");
  EXPECT_NE(failed.error.value_or("").find("backup_destination_changed"), std::string::npos) << failed.error.value_or("");
  EXPECT_EQ(failed.file_count, 1);
  // Nothing of the run went to the volume that took the destination's place.
  EXPECT_TRUE(fs::is_empty(folder_of(id)));
  ASSERT_EQ(::umount2(destination().c_str(), MNT_DETACH), 0) << errno;
  settle_and_check(before);
  next_run_completes();
}

}  // namespace
