// The backup run over a real catalogue, real folders and the real helper: the version it writes,
// what a second unchanged run reuses, and how failures, stops and refusals end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "db/catalogue_recovery.hpp"
#include "db/crud.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "db/snapshots.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/fileops/manifest.hpp"
#include "platform/paths.hpp"
#include "support/backup_destination.hpp"
#include "support/process.hpp"
#include "util/json_lines.hpp"
#include "util/json_rendered.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_run;
using backup_plan::Plan;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

class Runs : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    fs::copy_file(tree() / "n1/a.fits", tree() / "n1/b.fits");  // the same content twice
    capture("n2/c.fits", "Light Frame", 2);
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    previous_ = set_deliver([this](const Delivery& delivery) { delivered.push_back(delivery); });
  }
  void TearDown() override {
    set_deliver(previous_);
    helper_.reset();
    BackupTest::TearDown();
  }
  Plan plan(const backup_jobs::Job& given) {
    repo::clear_resolved();
    return backup_plan::build_plan(given);
  }
  // Runs the plan and returns the run id with the helper requests the run sent.
  std::string run(const Plan& p, const RunOptions& options = {}) {
    const std::map<std::string, int64_t> before = helper_->session().requests();
    std::string id = execute(p, options);
    requests = helper_->session().requests();
    for (const auto& [operation, count] : before) requests[operation] -= count;
    return id;
  }
  int64_t asked(const std::string& operation) const {
    const auto it = requests.find(operation);
    return it == requests.end() ? 0 : it->second;
  }
  db::BackupRun row(const std::string& id) {
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  fs::path folder_of(const std::string& id) const { return destination() / repo::DIRECTORY / repo::RUNS / id; }
  Json inventory(const std::string& id) const {
    return parse_json(test::read_file(folder_of(id) / repo::INVENTORY));
  }
  std::vector<db::BackupEvidence> evidence() {
    return db::session_scope([](db::Session& db) { return db::select<db::BackupEvidence>(db, "ORDER BY frame_id"); });
  }
  backup_jobs::Job with_catalogue() const {
    backup_jobs::Job out = job();
    out.include_catalogue = true;
    return out;
  }

  std::unique_ptr<backup_io::Bounded> helper_;
  Deliver previous_;
  std::vector<Delivery> delivered;
  std::map<std::string, int64_t> requests;
};

TEST_F(Runs, AFirstRunWritesAVerifiedVersionAndAnUnchangedSecondRunReusesEveryObject) {
  const Plan first_plan = plan(with_catalogue());
  ASSERT_TRUE(first_plan.can_execute()) << (first_plan.errors.empty() ? "" : first_plan.errors.front());
  std::optional<std::string> begun;
  std::optional<backup_activity::Activity> last;
  RunOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  const std::string first = run(first_plan, options);

  EXPECT_EQ(begun, first);
  const db::BackupRun done = row(first);
  EXPECT_EQ(done.status, "complete") << done.error.value_or("");
  EXPECT_TRUE(done.verified_at);
  EXPECT_EQ(done.file_count, 3);
  EXPECT_EQ(done.copied_files, 2);  // a.fits and b.fits share one object
  EXPECT_EQ(asked("copy"), 1 + 1);  // the catalogue copy, one run journal
  EXPECT_EQ(asked("copy_batch"), 2);  // the first object alone, the other at the end of the entries

  const Json version = inventory(first);
  EXPECT_EQ(version["status"], "complete");
  EXPECT_TRUE(version.contains("session"));
  ASSERT_EQ(version["entries"].size(), 3U);
  EXPECT_EQ(version["entries"][0]["object"], version["entries"][1]["object"]);
  EXPECT_EQ(version["entries"][0]["target_mtime_ns"], version["entries"][1]["target_mtime_ns"]);
  for (const Json& entry : version["entries"]) {
    const fs::path object = destination() / entry["object"].get<std::string>();
    EXPECT_EQ(sha256_hex(test::read_file(object)), entry["digest"]);
    EXPECT_EQ(test::read_file(object), test::read_file(entry["source"].get<std::string>()));
  }
  const std::string journal = test::read_file(folder_of(first) / repo::JOURNAL);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3);
  const fs::path catalogue = folder_of(first) / repo::CATALOGUE;
  EXPECT_EQ(sha256_hex(test::read_file(catalogue)), version["catalogue"]["digest"]);
  EXPECT_EQ(version["catalogue"]["path"], repo::DIRECTORY + std::string("/runs/") + first + "/catalogue.sqlite3");
  EXPECT_NO_THROW(db::snapshots::validate_database(catalogue));
  bool own_journal = false;
  for (const auto& item : fs::directory_iterator(folder_of(first) / repo::OPERATION_LOGS)) {
    own_journal = own_journal || item.path().filename().string().starts_with(JOURNAL_KIND);
  }
  EXPECT_TRUE(own_journal);
  // The run journal's move lines, written in batches behind the version's own lines, name every
  // entry in the version's order, and its end line closes it.
  std::optional<manifest::Manifest> run_journal;
  for (const auto& item : fs::directory_iterator(paths::manifest_dir())) {
    if (!item.path().filename().string().starts_with(JOURNAL_KIND)) continue;
    manifest::Manifest opened = manifest::Manifest::open(item.path());
    if (opened.run()["inventory"] == (folder_of(first) / repo::INVENTORY).string()) run_journal.emplace(std::move(opened));
  }
  ASSERT_TRUE(run_journal);
  const std::vector<manifest::MoveRecord> moves = run_journal->moves();
  ASSERT_EQ(moves.size(), 3U);
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i].source, version["entries"][i]["source"]);
    EXPECT_EQ(moves[i].file_hash, version["entries"][i]["digest"].get<std::string>());
  }
  ASSERT_TRUE(run_journal->ended());
  EXPECT_EQ((*run_journal->ended())["moved"], 3);

  const auto rows = evidence();
  ASSERT_EQ(rows.size(), 3U);
  for (const db::BackupEvidence& e : rows) {
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.target, repo::_inside(destination(), repo::object_path(e.digest)).string());
  }
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_EQ(delivered[0].status, "complete");
  EXPECT_EQ(delivered[0].event, first);
  EXPECT_TRUE(fs::exists(backup_reports::location(first)));
  EXPECT_FALSE(backup_reports::_interim(backup_reports::location(first)));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, "complete");
  bool logged = false;
  for (const std::string& line : logs) {
    logged = logged || line.find("backup run " + first + " complete: job=" + job().id + " files=3 copied=2 problems=none") !=
                           std::string::npos;
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(backup_verify::verify(destination(), repo::inventory_path(first)).empty());

  // Unchanged: no object is copied or read, every byte is reused.
  const Plan second_plan = plan(with_catalogue());
  last.reset();
  const std::string second = run(second_plan, options);
  EXPECT_EQ(row(second).status, "complete");
  EXPECT_EQ(row(second).copied_files, 0);
  EXPECT_EQ(asked("copy"), 1 + 2);  // the catalogue and now two run journals
  EXPECT_EQ(asked("hash"), 1 + 2);  // the staged catalogue and the two journals, no object
  ASSERT_TRUE(last);
  EXPECT_EQ(last->reused_bytes, last->reuse_total);
  EXPECT_GT(*last->reuse_total, 0);
  // The evidence rows are those of the first run, only verified again.
  std::vector<db::BackupEvidence> again = evidence();
  ASSERT_EQ(again.size(), rows.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_GE(again[i].verified_at, rows[i].verified_at);
    again[i].verified_at = rows[i].verified_at;
    EXPECT_EQ(again[i], rows[i]);
  }
}

// A recorded entry's two texts, written from its fields, are the texts of the record built as a
// value, whatever the entry holds.
TEST(RecordTexts, AreThoseOfTheRecordBuiltAsAValue) {
  const auto entry = [](std::string source, std::string relative, std::optional<int64_t> frame) {
    backup_plan::Entry out;
    out.source = std::move(source);
    out.relative = std::move(relative);
    out.digest = std::string(64, 'c');
    out.size = 5760;
    out.mtime_ns = 1700000000123456789;
    out.frame_id = frame;
    out.project = "M42";
    out.kind = "raw";
    return out;
  };
  struct Case {
    const char* name;
    backup_plan::Entry entry;
    std::string verified_at;
    int64_t target_mtime_ns;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", entry("/data/n1/a.fits", "n1/a.fits", 7), "2026-01-02T03:04:05.678901+00:00", 1});
  cases.push_back({"no frame, empty texts", entry("/data/a.json", "a.json", std::nullopt), "", 0});
  cases.back().entry.project.clear();
  cases.back().entry.kind.clear();
  cases.back().entry.present = true;
  cases.back().entry.independent = true;
  cases.push_back({"non-ASCII and escapes", entry("/data/Ω Centauri/Straße \"x\"\\\t\n\x01\x7f.fits",
                                                  "Ω Centauri/Straße.fits", 0),
                   "jetzt ☾", -5});
  cases.back().entry.project = "Ω Cen 😀";
  cases.push_back({"not UTF-8", entry("/data/M42_Stra\xdf" "e 100%.fits", "M42_Stra\xdf" "e 100%.fits", 3), "t", 2});
  cases.back().entry.kind = std::string("\0raw", 4);
  cases.push_back({"extreme numbers",
                   entry("/d/x", "x", std::numeric_limits<int64_t>::max()), "t",
                   std::numeric_limits<int64_t>::min()});
  cases.back().entry.size = std::numeric_limits<int64_t>::max();
  cases.back().entry.mtime_ns = -1;
  cases.back().entry.trusted_mtime_ns = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = backup_plan::to_json(c.entry);
    record["object"] = backup_plan::object_path(c.entry);
    record["verified_at"] = c.verified_at;
    record["target_mtime_ns"] = c.target_mtime_ns;
    std::string inventory = "before ";
    std::string journal = "before ";
    _render_record(c.entry, c.verified_at, c.target_mtime_ns, inventory, journal);
    EXPECT_EQ(inventory, "before " + json_pretty_at(record, 2));
    EXPECT_EQ(journal, "before " + json_compact_unicode(record));
  }
}

// Evidence goes to frames still at the file the entry was copied from, and to no other.
TEST_F(Runs, EvidenceIsRecordedOnlyForFramesStillAtTheSourceTheirEntryNames) {
  const backup_jobs::Job saved = job();
  const int64_t a = frame_id("n1/a.fits");
  const int64_t b = frame_id("n1/b.fits");
  const int64_t c = frame_id("n2/c.fits");
  db::session_scope([&](db::Session& db) {
    backup_jobs::save_job(db, saved);
    // b was moved since the preview; c's location lost its mount.
    db.exec("UPDATE frame SET relative_path = relative_path || '.moved' WHERE id = ?", db::Params{b});
    db.exec("INSERT INTO storage_location (label, volume_id) VALUES ('Unmounted', 'volume-unmounted')");
    db.exec("UPDATE frame SET storage_location_id = (SELECT id FROM storage_location WHERE label = 'Unmounted') "
            "WHERE id = ?",
            db::Params{c});
  });
  const auto record = [&](const Json& frame, const fs::path& source, const std::string& verified_at) {
    Json out = Json::object();
    out["frame_id"] = frame;
    out["source"] = source.string();
    out["object"] = (destination() / "object").string();
    out["digest"] = std::string(64, 'a');
    out["size"] = 2880;
    out["mtime_ns"] = 11;
    out["target_mtime_ns"] = 22;
    out["independent"] = true;
    out["verified_at"] = verified_at;
    return out;
  };
  const fs::path real = fs::canonical(tree());
  _register_evidence(saved.id, "volume-1",
                     {record(a, real / "n1/a.fits", "first"), record(b, real / "n1/b.fits", "first"),
                      record(c, real / "n2/c.fits", "first"), record(987654, real / "n1/gone.fits", "first"),
                      record(nullptr, real / "n1/a.json", "first")});
  std::vector<db::BackupEvidence> rows = evidence();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].frame_id, a);
  EXPECT_EQ(rows[0].job_id, saved.id);
  EXPECT_EQ(rows[0].source, (real / "n1/a.fits").string());
  EXPECT_EQ(rows[0].target, (destination() / "object").string());
  EXPECT_EQ(rows[0].digest, std::string(64, 'a'));
  EXPECT_EQ(rows[0].size_bytes, 2880);
  EXPECT_EQ(rows[0].source_mtime_ns, 11);
  EXPECT_EQ(rows[0].target_mtime_ns, 22);
  EXPECT_EQ(rows[0].verified_at, "first");
  EXPECT_EQ(rows[0].volume_id, "volume-1");
  EXPECT_TRUE(rows[0].independent);

  // A source named through a linked folder is the same file: the row is overwritten, valid again.
  db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_evidence SET valid = 0"); });
  fs::create_directory_symlink(real, root() / "linked");
  repo::clear_resolved();
  _register_evidence(saved.id, "volume-2", {record(a, root() / "linked" / "n1/a.fits", "second")});
  rows = evidence();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].source, (root() / "linked" / "n1/a.fits").string());
  EXPECT_EQ(rows[0].verified_at, "second");
  EXPECT_EQ(rows[0].volume_id, "volume-2");
  EXPECT_TRUE(rows[0].valid);

  // A frame named twice in one batch ends with its last record.
  Json later = record(a, real / "n1/a.fits", "fourth");
  later["size"] = 5760;
  _register_evidence(saved.id, "volume-2", {record(a, real / "n1/a.fits", "third"), later});
  rows = evidence();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].source, (real / "n1/a.fits").string());
  EXPECT_EQ(rows[0].size_bytes, 5760);
  EXPECT_EQ(rows[0].verified_at, "fourth");
}

// Objects are measured from one listing of their folder; each case is decided as a status of the
// object taken when its digest is met would decide it.
TEST_F(Runs, ObjectsRemovedOrAppearedSinceThePreviewOrSinceTheirFolderWasListedAreCopiedOrReused) {
  ASSERT_EQ(row(run(plan(job()))).status, "complete");
  const auto object_of = [&](const fs::path& source) {
    return repo::_inside(destination(), repo::object_path(sha256_hex(test::read_file(source))));
  };
  // Two new frames whose objects share a folder, found among a few candidates.
  std::map<std::string, fs::path> by_folder;
  std::vector<fs::path> pair;
  for (int seed = 100; pair.empty(); ++seed) {
    const std::string rel = "n5/x" + std::to_string(seed) + ".fits";
    capture(rel, "Light Frame", seed);
    const std::string folder = object_of(tree() / rel).parent_path().filename().string();
    if (const auto it = by_folder.find(folder); it != by_folder.end()) {
      pair = {it->second, tree() / rel};
    } else {
      by_folder.emplace(folder, tree() / rel);
    }
  }
  for (const auto& [_, candidate] : by_folder) {
    if (candidate != pair[0]) fs::remove(candidate);
  }
  scan();

  struct Case {
    const char* name;
    bool pair_absent;  // the pair's objects are gone before the preview
    std::function<void()> after_preview;
    bool during;  // the second of the pair appears once the first is copied
    int64_t copied;
    int64_t hashed;  // objects read through the helper
  };
  const fs::path old_object = object_of(tree() / "n2/c.fits");
  const auto restore_pair = [&] {
    for (const fs::path& source : pair) fs::copy_file(source, object_of(source));
  };
  const Case cases[] = {
      {"an object removed since the preview is copied again", false, [&] { fs::remove(old_object); }, false, 1, 0},
      {"objects that appeared since the preview are read and reused", true, restore_pair, false, 0, 2},
      {"an object that appeared after its folder was listed is read and reused", true, nullptr, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(row(run(plan(job()))).status, "complete");  // every object present
    if (c.pair_absent) {
      for (const fs::path& source : pair) fs::remove(object_of(source));
    }
    const Plan p = plan(job());
    if (c.after_preview) c.after_preview();
    RunOptions options;
    bool placed = false;
    options.progress = [&](int64_t, int64_t, const std::string& name) {
      if (!c.during || placed) return;
      for (size_t i = 0; i < pair.size(); ++i) {
        if (name != pair[i].filename().string()) continue;
        const fs::path& other = pair[1 - i];
        fs::copy_file(other, object_of(other));
        placed = true;
        break;
      }
    };
    const std::string id = run(p, options);
    const db::BackupRun ended = row(id);
    EXPECT_EQ(ended.status, "complete") << ended.error.value_or("");
    EXPECT_EQ(ended.copied_files, c.copied);
    EXPECT_EQ(asked("hash"), c.hashed);
    EXPECT_EQ(c.during, placed);
    const Json written = inventory(id);
    for (const Json& entry : written["entries"]) {
      EXPECT_EQ(test::read_file(destination() / entry["object"].get<std::string>()),
                test::read_file(entry["source"].get<std::string>()));
    }
  }
}

TEST_F(Runs, RefusalsWriteNothingWhileFailuresAndStopsEndTheRunWithTheirOutcome) {
  // Refusals before anything is written.
  const Plan p = plan(job());
  Plan broken = p;
  broken.errors.push_back("a problem");
  EXPECT_EQ(refusal([&] { run(broken); }), std::string(CANNOT_EXECUTE) + ": the preview found problems: a problem");
  // A destination without room: the refusal names the cause and both figures, as size texts,
  // and where both round to the same text, the exact bytes too.
  Plan full = p;
  full.database_bytes = 2 * 1048576;
  const int64_t needed = full.new_bytes();
  ASSERT_GT(needed, 5 * 1048576);
  ASSERT_LT(needed, 5 * 1048576 + 51200);  // "5.0 MB"
  const struct {
    int64_t free;
    std::string said;
  } rooms[] = {
      {2097152, "the destination has 2.0 MB free, but the backup needs 5.0 MB"},
      {needed - 1, cat("the destination has 5.0 MB (", needed - 1, " B) free, but the backup needs 5.0 MB (", needed, " B)")},
      {0, "the destination has 0 B free, but the backup needs 5.0 MB"},
  };
  for (const auto& room : rooms) {
    full.free_bytes = room.free;
    logs.clear();
    const std::string no_room = refusal([&] { run(full); });
    EXPECT_EQ(no_room, std::string(CANNOT_EXECUTE) + ": " + room.said);
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const std::string& line) {
      return line.find("backup run failed") != std::string::npos && line.find(no_room) != std::string::npos;
    })) << join(logs, "\n");
  }
  full.free_bytes = needed;
  EXPECT_TRUE(full.can_execute());
  {
    const db::named_locks::Held other =
        db::named_locks::hold_repository(backup_devices::absolute_root(destination().string()));
    EXPECT_EQ(refusal([&] { run(p); }), "Another backup operation is already running.");
  }
  backup_jobs::Job changed = job();
  changed.name = "Renamed";
  db::session_scope([&](db::Session& db) { backup_jobs::save_job(db, changed); });
  EXPECT_EQ(refusal([&] { run(p); }), JOB_CHANGED);
  db::session_scope([&](db::Session& db) {
    backup_jobs::save_job(db, job());
    backup_jobs::remove_job(db, job());
  });
  EXPECT_EQ(refusal([&] { run(p); }), RESTORE_BEFORE_RUN);
  EXPECT_EQ(db::session_scope([](db::Session& db) { return db::select<db::BackupRun>(db, ""); }).size(), 0U);
  EXPECT_FALSE(fs::exists(destination() / repo::DIRECTORY / repo::RUNS));
  db::session_scope([&](db::Session& db) { backup_jobs::restore_job(db, job().id); });

  // A stop before the first copy: the inventory stays "running", the row is "stopped".
  auto stop = std::make_shared<StopEvent>();
  stop->set();
  RunOptions stopping;
  stopping.stop = stop;
  const std::string stopped = run(plan(job()), stopping);
  EXPECT_EQ(row(stopped).status, "stopped");
  EXPECT_FALSE(row(stopped).error);
  EXPECT_EQ(inventory(stopped)["status"], "running");
  EXPECT_TRUE(fs::exists(backup_reports::location(stopped)));
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_EQ(delivered.back().status, "stopped");

  // A source touched after the preview fails the run; a job without the catalogue writes none.
  const Plan touched = plan(job());
  const fs::path c = tree() / "n2/c.fits";
  fs::last_write_time(c, fs::last_write_time(c) + std::chrono::seconds(5));
  RunOptions scheduled;
  scheduled.scheduled = true;
  const std::string failed = run(touched, scheduled);
  const db::BackupRun failed_row = row(failed);
  EXPECT_EQ(failed_row.status, "failed");
  EXPECT_NE(failed_row.error.value_or("").find(SOURCE_CHANGED + fs::canonical(c).string()), std::string::npos)
      << failed_row.error.value_or("");
  EXPECT_FALSE(failed_row.verified_at);
  EXPECT_EQ(inventory(failed)["status"], "failed");
  EXPECT_TRUE(inventory(failed)["catalogue"].is_null());
  EXPECT_FALSE(fs::exists(folder_of(failed) / repo::CATALOGUE));
  EXPECT_FALSE(fs::exists(folder_of(failed) / repo::OPERATION_LOGS));
  EXPECT_EQ(delivered.size(), 1U);  // scheduled runs are not delivered

  // The retry of the failed run reuses what it copied and completes.
  RunOptions retry;
  retry.retry_of = failed;
  const std::string retried = run(plan(job()), retry);
  EXPECT_EQ(row(retried).status, "complete") << row(retried).error.value_or("");
  EXPECT_EQ(row(retried).copied_files, 1);  // only c.fits: the shared object came before it
  EXPECT_EQ(inventory(retried)["retry_of"], failed);
}

TEST_F(Runs, AcceptedSkipsEndIncompleteAndACompleteRunLeavesItsPendingTestDespiteALostReport) {
  db::session_scope([&](db::Session& db) {
    backup_jobs::save_job(db, job());
    db::BackupSchedule schedule;
    schedule.job_id = job().id;
    schedule.test_after_backup = true;
    db::insert(db, schedule);
  });
  const auto pending = [&] {
    return db::session_scope([&](db::Session& db) { return db::get<db::BackupSchedule>(db, db::Params{job().id}); })
        ->pending_test_id;
  };

  Plan skipping = plan(job());
  skipping.skipped.push_back("/archive/gone.fits: [Errno 2] No such file or directory");
  skipping.accept_skipped = true;
  std::optional<backup_activity::Activity> last;
  RunOptions options;
  options.telemetry = [&](const backup_activity::Activity& activity) { last = activity; };
  const std::string incomplete = run(skipping, options);
  EXPECT_EQ(row(incomplete).status, "incomplete");
  EXPECT_FALSE(row(incomplete).verified_at);
  EXPECT_FALSE(row(incomplete).error);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, "complete");
  EXPECT_FALSE(pending());
  EXPECT_EQ(db::session_scope([&](db::Session& db) { return backup_jobs::retry_job(db, incomplete); }).id, job().id);

  // The reports folder cannot be written: both reports are logged as lost, the run completes.
  fs::remove_all(data_dir() / backup_reports::FOLDER);
  test::write_file(data_dir() / backup_reports::FOLDER, "not a folder");
  logs.clear();
  const std::string complete = run(plan(job()));
  EXPECT_EQ(row(complete).status, "complete");
  EXPECT_EQ(pending(), complete);
  const auto logged = [&](const std::string& text) {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("cannot persist interim backup report " + complete));
  EXPECT_TRUE(logged("cannot persist local backup report " + complete));
}

// Where the run may be killed, in the order it reaches them.
const char* const CRASH_POINTS[] = {
    "backup-recorded",          "backup-running-inventory", "backup-object-published", "backup-journal-batch",
    "backup-run-journal-batch", "backup-evidence-batch",    "backup-catalogue-staged", "backup-log-copied",
    "backup-first-end-write",   "backup-row-finished",      "backup-second-end-write"};

TEST_F(Runs, ARunKilledAtAnyPointLosesNothingAndTheNextRunCompletes) {
  const auto sources = [&] {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(tree())) {
      if (item.is_regular_file()) out[item.path().string()] = sha256_hex(test::read_file(item.path()));
    }
    return out;
  };
  const auto frames = [] { return db::session_scope([](db::Session& db) { return db::select<db::Frame>(db, "ORDER BY id"); }); };
  const std::string job_text = json_compact(backup_jobs::to_json(with_catalogue()));
  size_t runs_before = 0;
  int seed = 10;
  // Then the points of the copy loop again with two new objects that overlap: the engine dies
  // while the second is written or read back by the helper.
  // And those points once more with the whole process group killed: the helper dies with the
  // engine, in the middle of the next object's copy.
  struct Case {
    const char* point;
    bool overlap;
    bool group;
  };
  std::vector<Case> cases;
  for (const char* point : CRASH_POINTS) cases.push_back({point, false, false});
  for (const char* point : {"backup-object-published", "backup-journal-batch"}) cases.push_back({point, true, false});
  for (const char* point : {"backup-object-published", "backup-journal-batch", "backup-log-copied"}) {
    cases.push_back({point, true, true});
  }
  for (const auto& [point, overlap, group] : cases) {
    SCOPED_TRACE(std::string(point) + (overlap ? " overlapping" : "") + (group ? " with its helper" : ""));
    // A new capture each time, so every run has an object to copy.
    for (int i = 0; i < (overlap ? 2 : 1); ++i) {
      capture("n3/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
      ++seed;
    }
    scan();
    const std::map<std::string, std::string> before = sources();
    const std::vector<db::Frame> frames_before = frames();
    db::init()->dispose();
    std::string out;
    EXPECT_EQ(test::run_program(CORVANE_BACKUP_RUN_HELPER,
                                {"run-dies", QString::fromStdString(data_dir().string()), CORVANE_EXECUTABLE,
                                 QString::fromStdString(job_text), point, overlap ? "overlap" : "alone",
                                 group ? "group" : "alone"},
                                &out),
              -1)
        << out;
    backup_jobs::reconcile_interrupted();
    EXPECT_EQ(backup_jobs::reconcile_interrupted(), 0);

    EXPECT_EQ(sources(), before);
    EXPECT_EQ(frames(), frames_before);
    EXPECT_NO_THROW(db::snapshots::validate_database(db::init()->path()));
    const auto rows = db::session_scope([](db::Session& db) { return db::select<db::BackupRun>(db, "ORDER BY started_at"); });
    EXPECT_EQ(rows.size(), runs_before + 1);  // the killed run's row, never lost
    for (const db::BackupRun& r : rows) EXPECT_NE(r.status, "running") << r.id;
    const fs::path objects = destination() / repo::DIRECTORY / repo::OBJECTS;
    if (fs::exists(objects)) {
      for (const auto& item : fs::recursive_directory_iterator(objects)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file() && !name.starts_with(".")) {
          EXPECT_EQ(sha256_hex(test::read_file(item.path())), name);
        }
      }
    }
    for (const db::BackupRun& r : rows) {
      if (!fs::exists(destination() / r.inventory)) continue;
      // An inventory that holds an outcome holds its row's, also when the run died after writing it.
      const std::string written = parse_json(test::read_file(destination() / r.inventory))["status"];
      if (written != "running") {
        EXPECT_EQ(written, r.status) << r.id;
      }
      repo::clear_resolved();
      const Json version = repo::read_inventory(destination(), r.inventory);
      for (const Json& entry : version["entries"]) {
        const fs::path object = destination() / entry["object"].get<std::string>();
        ASSERT_TRUE(fs::exists(object)) << object;
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(object)), entry["size"].get<int64_t>());
      }
    }

    // The engine settles what the killed run left before it writes again: after the next run no
    // version is "running", no scratch is left, and every version checks clean.
    backup_leftovers::settle(destination());
    const std::string next = run(plan(with_catalogue()));
    EXPECT_EQ(row(next).status, "complete") << row(next).error.value_or("");
    for (const std::string& left : test::unsettled(destination())) ADD_FAILURE() << left;
    for (const std::string& problem : test::failed_checks(destination())) ADD_FAILURE() << problem;
    runs_before += 2;
  }
}

TEST_F(Runs, ACatalogueRestoredFromAVersionAndSettledAtTheNextStartKeepsEveryVersionCompleteWhereverItIsKilled) {
  // Two backups; the second's catalogue copy was taken while that version was being written, so
  // it holds the version as "running".
  const std::string first = run(plan(with_catalogue()));
  capture("n3/r.fits", "Light Frame", 77);
  scan();
  const std::string second = run(plan(with_catalogue()));
  const db::BackupRun first_row = row(first);
  const db::BackupRun second_row = row(second);
  ASSERT_EQ(second_row.status, "complete") << second_row.error.value_or("");
  const fs::path copy = destination() / inventory(second)["catalogue"]["path"].get<std::string>();
  std::map<std::string, std::string> written;
  for (const std::string& id : {first, second}) written[id] = test::read_file(folder_of(id) / repo::INVENTORY);
  const auto restore = [&](const char* point) {
    std::string out;
    const int code = test::run_program(CORVANE_BACKUP_RUN_HELPER,
                                       {"restore-dies", QString::fromStdString(data_dir().string()), CORVANE_EXECUTABLE,
                                        QString::fromStdString(copy.string()), point},
                                       &out);
    return std::pair{code, out};
  };

  // Killed in the restore itself, between the restore and the settling, and at each step of the
  // settling; then the next start (after a restore cut short, the start-up recovery restores the
  // copy once more) settles again.
  for (const char* point : {"restore-begun", "restore-rename", "restore-published", "backup-outcome-noted",
                            "backup-run-reconciled", "backup-row-adopted", ""}) {
    SCOPED_TRACE(point);
    db::init()->dispose();
    const auto [code, out] = restore(point);
    EXPECT_EQ(code, *point ? -1 : 0) << out;
    if (!db::catalogue_recovery::pending(db::init()->path()).empty()) {
      db::init()->dispose();
      const auto [again, said] = restore("");
      EXPECT_EQ(again, 0) << said;
    }
    backup_jobs::reconcile_interrupted();
    EXPECT_EQ(backup_jobs::reconcile_interrupted(), 0);

    // Both versions are complete with their files, bytes and times, as their inventories say,
    // which the settling left as they were; nothing is noted any more and both check clean.
    EXPECT_EQ(row(first), first_row);
    EXPECT_EQ(row(second), second_row);
    for (const std::string& id : {first, second}) {
      EXPECT_EQ(test::read_file(folder_of(id) / repo::INVENTORY), written[id]) << id;
      repo::clear_resolved();
      EXPECT_EQ(backup_verify::verify(destination(), repo::inventory_path(id)), std::vector<std::string>{}) << id;
    }
    EXPECT_EQ(_noted_runs(), std::vector<std::string>{});
    for (const std::string& problem : test::destination_problems(destination())) ADD_FAILURE() << problem;
    EXPECT_NO_THROW(db::snapshots::validate_database(db::init()->path()));
  }
}

}  // namespace
