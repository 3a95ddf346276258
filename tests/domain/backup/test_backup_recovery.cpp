// Recovery over a real catalogue, a real version written by the real run and the real helper: the
// plan's refusals and problems, what a recovery writes and reuses, how failures, stops and a held
// lock end it, and that a recovery killed at any point (the engine, the helper, or a failing disk)
// never leaves a partial file under a target's name and completes bit-exact when planned again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/named_locks.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/verify.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_recovery;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// Every test here starts from three light frames in two folders, scanned into the catalogue and
// saved as one version. A test usually goes through plan(), which reads that version's inventory,
// then recover(), which carries the plan out, and compares the result with entries(), the
// journal's lines and the row of the recovery. version_ names the inventory in use, so a test that
// captures more files must scan, call back_up() again and store its result there.
class Recovery : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    capture("n1/b.fits", "Light Frame", 2);
    capture("n2/c.fits", "Light Frame", 3);
    scan();
    // Made before back_up(), so the helper is in place while the version is written, and held by
    // the fixture so that it is still there for the test's own recoveries.
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    version_ = back_up();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp(). The fixture's members are destroyed only after
    // TearDown(), so without this reset the helper would outlive whatever the base class takes
    // down.
    helper_.reset();
    BackupTest::TearDown();
  }
  // Runs a whole backup of the fixture's job and returns where its inventory lies, relative to the
  // destination. entries() and the plans join the two again.
  std::string back_up() {
    repo::clear_resolved();
    const backup_plan::Plan plan = backup_plan::build_plan(job());
    // An EXPECT and not an ASSERT, because a fatal GoogleTest assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(plan.can_execute());
    return repo::inventory_path(backup_run::execute(plan));
  }
  // Read from disk at each call, so the result follows version_ and whatever a test has since done
  // to the inventory.
  Json entries() const { return parse_json(test::read_file(destination() / version_))["entries"]; }
  // The entry's field for the capture at `rel`.
  std::string of(const std::string& rel, const char* field) const {
    for (const Json& entry : entries()) {
      // Matches by the end of the source path, and the first match wins, so `rel` has to be long
      // enough to tell the captures apart, such as "n1/a.fits".
      if (entry["source"].get<std::string>().ends_with(rel)) return entry[field].get<std::string>();
    }
    // A mistyped name ends the test here instead of yielding an empty field, which would turn into
    // a path to the destination itself.
    throw std::runtime_error("no entry for " + rel);
  }
  fs::path object(const std::string& rel) const { return destination() / of(rel, "object"); }
  // The root is made canonical because the plan's targets and messages are compared with this path
  // as text. The restore folder itself may not exist yet, so it is appended afterwards and not
  // resolved. Valid only for recoveries into restore().
  fs::path target(const std::string& rel) const { return fs::canonical(root()) / "restore" / of(rel, "relative"); }
  // Leaving `selected` out plans the whole version, while a set of relatives narrows the plan to
  // those entries. With `verify` on the objects are read, otherwise they are only measured.
  RecoveryPlan plan(const fs::path& into, bool verify = false,
                    const std::optional<std::set<std::string>>& selected = std::nullopt) {
    repo::clear_resolved();
    PlanOptions options;
    options.verify_sources = verify;
    options.selected = selected;
    return recovery_plan(destination(), version_, into, options);
  }
  fs::path restore() const { return root() / "restore"; }
  static std::vector<Json> lines(const fs::path& journal) {
    std::vector<Json> out;
    for (const std::string& line : split(test::read_file(journal), "\n")) {
      // The journal holds one JSON value per line. Splitting after the last line's newline leaves
      // an empty piece, which is not JSON and has to be passed over.
      if (!line.empty()) out.push_back(parse_json(line));
    }
    return out;
  }
  static std::vector<std::string> kinds(const std::vector<Json>& journal) {
    std::vector<std::string> out;
    for (const Json& line : journal) out.push_back(line["kind"].get<std::string>());
    return out;
  }
  db::BackupRecovery history(const std::string& id) {
    // The result is dereferenced unchecked, so the id must be that of a recovery whose row was
    // written, normally the one handed to the `begun` callback.
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRecovery>(db, db::Params{id}); });
  }
  std::vector<db::BackupRecovery> histories() {
    // Ordered by start, so that back() is the latest recovery.
    return db::session_scope([](db::Session& db) { return db::select<db::BackupRecovery>(db, "ORDER BY started_at"); });
  }
  // Every recovered file equals its source, byte for byte.
  void expect_bit_exact(const fs::path& into) {
    for (const Json& entry : entries()) {
      // canonical() fails on a path that does not exist, so the recovery must have created `into`
      // before this is called.
      const fs::path file = fs::canonical(into) / entry["relative"].get<std::string>();
      // A fatal assertion in a helper leaves only the helper: the loop stops at the first absent
      // file, but the calling test goes on.
      ASSERT_TRUE(fs::exists(file)) << file;
      // Digests are compared instead of the contents, so a failure prints two short strings and
      // not two binary files.
      EXPECT_EQ(sha256_hex(test::read_file(file)), sha256_hex(test::read_file(entry["source"].get<std::string>())))
          << file;
    }
  }

  std::unique_ptr<backup_io::Bounded> helper_;
  std::string version_;
};

// The stages build on each other: an empty target, then identical copies in it, then one replaced
// by a foreign file, and at last damaged objects. Moving a stage changes what the next one finds.
TEST_F(Recovery, ThePlanRefusesTheDestinationAndNamesEveryProblemOfItsTargetsAndObjects) {
  EXPECT_EQ(refusal([&] { plan(destination() / "inside"); }), INSIDE_DESTINATION);
  EXPECT_EQ(refusal([&] { plan(destination()); }), INSIDE_DESTINATION);

  // Nothing there yet: every item is new and needs its bytes.
  const RecoveryPlan fresh = plan(restore());
  ASSERT_TRUE(fresh.errors.empty()) << fresh.errors.front();
  EXPECT_EQ(fresh.items.size(), 3U);
  EXPECT_EQ(fresh.total_files, 3);
  // Counts three times the size of one capture, which holds because the three frames differ in
  // content but not in size. The damaged objects further down lean on the same fact.
  EXPECT_EQ(fresh.required_bytes(), static_cast<int64_t>(3 * fs::file_size(tree() / "n1/a.fits")));
  EXPECT_TRUE(fresh.free_bytes);
  // The limit is inclusive: free space equal to the need is enough, and one byte less is not. Only
  // the copied plan's free_bytes changes, so no disk has to be filled.
  for (const auto& [free, can] : {std::pair{fresh.required_bytes(), true}, std::pair{fresh.required_bytes() - 1, false}}) {
    RecoveryPlan limited = fresh;
    limited.free_bytes = free;
    EXPECT_EQ(limited.can_execute(), can) << free;
  }

  // Identical copies already there: nothing needed, every item present.
  for (const char* rel : {"n1/a.fits", "n1/b.fits", "n2/c.fits"}) {
    fs::create_directories(target(rel).parent_path());
    fs::copy_file(tree() / rel, target(rel));
  }
  const RecoveryPlan again = plan(restore(), true);
  EXPECT_TRUE(again.errors.empty());
  EXPECT_EQ(again.required_bytes(), 0);
  for (const RecoveryItem& item : again.items) EXPECT_TRUE(item.present) << item.target;

  // Another file at a target blocks the plan and stays as it is.
  test::write_file(target("n1/b.fits"), "someone else's file");
  const RecoveryPlan blocked = plan(restore());
  ASSERT_EQ(blocked.errors.size(), 1U);
  // The message is the target's full path, a colon and the reason. The other two targets still
  // hold identical copies and add no error.
  EXPECT_EQ(blocked.errors[0], target("n1/b.fits").string() + ": " + DIFFERENT_FILE);
  EXPECT_FALSE(blocked.can_execute());
  EXPECT_EQ(test::read_file(target("n1/b.fits")), "someone else's file");

  // Objects: a truncated one is caught by its size, a damaged one of the right size only when read.
  const fs::path elsewhere = root() / "elsewhere";
  const std::string bytes = test::read_file(object("n1/a.fits"));
  // One byte short, so comparing sizes is enough to catch it.
  test::write_file(object("n1/a.fits"), bytes.substr(0, bytes.size() - 1));
  // Filled with 'x' up to the length of a.fits, which is also the right length for c.fits. Its
  // size therefore gives nothing away and only its contents are wrong.
  test::write_file(object("n2/c.fits"), std::string(bytes.size(), 'x'));
  struct Case {
    bool verify;
    std::string rel;
    std::string problem;  // empty: none
  };
  // The truncated object is reported as UNEXPECTED_SIZE when measured but as OBJECT_DAMAGED when
  // read. The one of the right size passes when measured, which the tests of damaged objects below
  // rely on to get an executable plan.
  for (const Case& c : {Case{false, "n1/a.fits", UNEXPECTED_SIZE}, Case{true, "n1/a.fits", OBJECT_DAMAGED},
                        Case{false, "n2/c.fits", ""}, Case{true, "n2/c.fits", OBJECT_DAMAGED}}) {
    SCOPED_TRACE(c.rel + (c.verify ? " verified" : " measured"));
    // Selecting a single entry keeps the other damaged object out of the plan, so at most one
    // error is expected in each case.
    const RecoveryPlan p = plan(elsewhere, c.verify, std::set<std::string>{of(c.rel, "relative")});
    if (c.problem.empty()) {
      EXPECT_TRUE(p.errors.empty());
      EXPECT_EQ(p.items.size(), 1U);
    } else {
      ASSERT_EQ(p.errors.size(), 1U);
      EXPECT_TRUE(p.errors[0].ends_with(": " + c.problem)) << p.errors[0];
      // An object with a problem is left out of the items as well as being named in the errors.
      EXPECT_TRUE(p.items.empty());
    }
  }
  EXPECT_FALSE(fs::exists(elsewhere));  // planning writes nothing
}

TEST_F(Recovery, TargetsDifferingOnlyByCaseAndOverlongWindowsScratchNamesAreProblems) {
  capture("n3/Case.fits", "Light Frame", 4);
  // The two captures differ only in the case of one letter, so the tree has to be on a file system
  // that keeps such names apart.
  capture("n3/case.fits", "Light Frame", 5);
  scan();
  version_ = back_up();
  const RecoveryPlan p = plan(restore());
  // The clashing pair gives one error, not one for each of its files.
  ASSERT_EQ(p.errors.size(), 1U);
  EXPECT_TRUE(p.errors[0].starts_with(MULTIPLE_FILES)) << p.errors[0];
  // Both sides are case-folded, so the check holds whichever of the two spellings the message
  // names.
  EXPECT_EQ(casefold(p.errors[0]), casefold(MULTIPLE_FILES + target("n3/case.fits").string()));

  // Windows rules: the target alone fits in 259 characters (255), its folder and a scratch name
  // do not.
  const std::string relative = of("n1/a.fits", "relative");
  const std::string base = fs::canonical(root()).string();
  // The folder name fills what is left of 255 characters after the base, the relative and the two
  // separators. With a base of 20 and a relative of 40 it gets 255 - 1 - 40 - 20 - 1 = 193
  // letters, and 20 + 1 + 193 + 1 + 40 is 255 again.
  const fs::path into = fs::path(base) / std::string(255 - 1 - relative.size() - base.size() - 1, 'd');
  ASSERT_EQ((into / relative).string().size(), 255U);
  PlanOptions windows;
  windows.windows_rules = true;
  windows.selected = std::set<std::string>{relative};
  repo::clear_resolved();
  // Called directly because the fixture's plan() has no parameter for the Windows rules.
  const RecoveryPlan long_plan = recovery_plan(destination(), version_, into, windows);
  ASSERT_EQ(long_plan.errors.size(), 1U);
  EXPECT_EQ(long_plan.errors[0], (into / relative).string() + ": " + repo::PATH_TOO_LONG);
  EXPECT_TRUE(long_plan.items.empty());
  // The same path passes with the rules off, so the refusal comes from them and not from the path
  // itself.
  windows.windows_rules = false;
  EXPECT_TRUE(recovery_plan(destination(), version_, into, windows).errors.empty());
}

TEST_F(Recovery, ARecoveryJournalsAndRecordsEveryFileAndASecondOneReusesThem) {
  const RecoveryPlan p = plan(restore());
  ASSERT_TRUE(p.can_execute());
  std::optional<std::string> begun;
  std::vector<int64_t> done;
  RecoverOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  options.progress = [&](int64_t count, int64_t total, const std::string&) {
    // Pushing the counts into `done` lets the test check below that progress came once per file
    // and in order: 1, 2, 3.
    EXPECT_EQ(total, 3);
    done.push_back(count);
  };
  const manifest::Manifest journal = recover(p, options);
  EXPECT_EQ(journal.run()["status"], "complete");
  EXPECT_EQ(journal.run()["copied_files"], 3);
  EXPECT_EQ(journal.run()["reused_files"], 0);
  ASSERT_TRUE(begun);
  EXPECT_EQ(journal.run()["session_id"], *begun);
  EXPECT_EQ(done, (std::vector<int64_t>{1, 2, 3}));
  expect_bit_exact(restore());
  // Each recovered file carries the modification time the version recorded for it, not the
  // time of the recovery.
  for (const Json& entry : entries()) {
    const fs::path file = fs::canonical(restore()) / entry["relative"].get<std::string>();
    EXPECT_EQ(backup_io::stat(file).mtime_ns, entry["mtime_ns"].get<int64_t>()) << file;
  }

  const std::vector<Json> written = lines(journal.path());
  // The order is part of the check: the run's header, the link to its row, one "move" per file,
  // the end, and the session line last. The indexes used below (0, 2, 5 and 6) depend on it.
  EXPECT_EQ(kinds(written),
            (std::vector<std::string>{"run", "recovery-history", "move", "move", "move", "end", SESSION_LINE_KIND}));
  EXPECT_EQ(written[0]["run_kind"], JOURNAL_KIND);
  EXPECT_EQ(written[0]["backup_id"], p.backup_id.value());
  EXPECT_EQ(written[0]["selected_files"], 3);
  EXPECT_EQ(written[0]["preview"], preview(p));
  EXPECT_EQ(written[2]["operation"], "copy_verify");
  EXPECT_EQ(written[5]["moved"], 3);
  EXPECT_EQ(written[5]["failed"], 0);
  EXPECT_EQ(written[6]["status"], "complete");
  EXPECT_EQ(written[6]["session"], *begun);
  const db::BackupRecovery row = history(*begun);
  EXPECT_EQ(row.status, "complete");
  EXPECT_EQ(row.kind, "recovery");
  EXPECT_EQ(row.copied_files, 3);
  ASSERT_TRUE(row.details);
  ASSERT_EQ(row.details->size(), 3U);
  for (const Json& detail : *row.details) EXPECT_EQ(detail["result"], "copied");
  // A detail names its file relative to the plan's root with forward slashes, so that part of the
  // record does not depend on where the root lies.
  EXPECT_EQ((*row.details)[0]["relative"], p.items[0].target.lexically_relative(p.root).generic_string());

  // Planned again: everything is there, nothing is copied.
  const RecoveryPlan second = plan(restore());
  EXPECT_EQ(second.required_bytes(), 0);
  const manifest::Manifest reused = recover(second);
  EXPECT_EQ(reused.run()["reused_files"], 3);
  EXPECT_EQ(reused.run()["copied_files"], 0);
  const db::BackupRecovery reused_row = history(reused.run()["session_id"].get<std::string>());
  for (const Json& detail : *reused_row.details) EXPECT_EQ(detail["result"], "reused");

  // Another holder of the target's lock refuses at once.
  const db::named_locks::Held other = db::named_locks::hold_repository(backup_devices::absolute_root(p.root.string()));
  const size_t before = histories().size();
  EXPECT_EQ(refusal([&] { recover(second); }), "Another backup operation is already running.");
  // The refusal comes before any row is written, so a recovery that never got the lock leaves no
  // trace in the history.
  EXPECT_EQ(histories().size(), before);
}

TEST_F(Recovery, ADamagedObjectFailsAtItsCopyAfterTheEarlierFilesAndAStopKeepsWhatWasRecovered) {
  // The last entry's object damaged at its right size: planning without reading does not see it.
  const Json all = entries();
  const Json& last = all.back();
  const fs::path damaged = destination() / last["object"].get<std::string>();
  test::write_file(damaged, std::string(static_cast<size_t>(last["size"].get<int64_t>()), 'x'));
  const RecoveryPlan p = plan(restore());
  ASSERT_TRUE(p.can_execute());
  std::optional<std::string> begun;
  RecoverOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  // The raised message has no type in front, while the error stored in the row carries the prefix
  // "ValueError: ".
  EXPECT_EQ(refusal([&] { recover(p, options); }), "checksum mismatch: " + p.items.back().source.string());
  const db::BackupRecovery failed = history(*begun);
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.copied_files, 2);
  EXPECT_EQ(failed.error, "ValueError: checksum mismatch: " + p.items.back().source.string());
  EXPECT_FALSE(fs::exists(p.items.back().target));
  // Written as i + 1 < size() to leave out the last item, whose copy failed, without subtracting
  // from an unsigned size that could be zero.
  for (size_t i = 0; i + 1 < p.items.size(); ++i) EXPECT_TRUE(fs::exists(p.items[i].target));
  std::vector<Json> written = lines(failed.manifest);
  // The failing file gets a "failed" line in the place of its "move", and the end and session
  // lines still follow, so the journal is closed as after a success.
  EXPECT_EQ(kinds(written), (std::vector<std::string>{"run", "recovery-history", "move", "move", "failed", "end",
                                                      SESSION_LINE_KIND}));
  EXPECT_EQ(written[4]["target"], p.items.back().target.string());
  EXPECT_EQ(written[5]["failed"], 1);

  // A stop after the first file: that file stays, the row is "stopped", the journal is closed.
  const fs::path other = root() / "other";
  const RecoveryPlan q = plan(other, false, std::set<std::string>{of("n1/a.fits", "relative"), of("n1/b.fits", "relative")});
  auto stop = std::make_shared<StopEvent>();
  RecoverOptions stopping;
  stopping.stop = stop;
  stopping.begun = [&](const std::string& id) { begun = id; };
  // Progress is reported once a file is done, so setting the stop here lets the first file finish
  // and ends the recovery before the second is published.
  stopping.progress = [&](int64_t, int64_t, const std::string&) { stop->set(); };
  EXPECT_THROW(recover(q, stopping), backup_io::OperationStopped);
  const db::BackupRecovery stopped = history(*begun);
  EXPECT_EQ(stopped.status, "stopped");
  EXPECT_EQ(stopped.copied_files, 1);
  EXPECT_TRUE(fs::exists(q.items[0].target));
  EXPECT_FALSE(fs::exists(q.items[1].target));
  written = lines(stopped.manifest);
  // Guards the index size() - 2 below, which would wrap around on a shorter journal.
  ASSERT_GE(written.size(), 2U);
  EXPECT_EQ(written[written.size() - 2]["kind"], "end");
  EXPECT_EQ(written.back()["kind"], SESSION_LINE_KIND);
  EXPECT_EQ(written.back()["status"], "stopped");
}

TEST_F(Recovery, ARecoveryWhoseEndCannotBeRecordedKeepsItsFirstErrorInItsRowAndTheLog) {
  // A full data folder: the journal's end line and the row's end both fail.
  const auto full_at_the_end = [] {
    // The hook stays installed until clear() is called. Each part below installs it after planning
    // and clears it before reading the history, so that only the recovery runs under it.
    db::fault_points::install([](std::string_view reached) {
      if (reached == "recovery-journal-ending" || reached == "recovery-history-ending") {
        throw_os_error(ENOSPC, std::string(reached));
      }
    });
  };
  const auto logged = [&](const std::string& text) {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };

  // The last object damaged at its right size: its copy fails with a checksum mismatch.
  const Json last = entries().back();
  test::write_file(destination() / last["object"].get<std::string>(),
                   std::string(static_cast<size_t>(last["size"].get<int64_t>()), 'x'));
  const RecoveryPlan p = plan(restore());
  ASSERT_TRUE(p.can_execute());
  std::optional<std::string> begun;
  RecoverOptions options;
  options.begun = [&](const std::string& id) { begun = id; };
  full_at_the_end();
  const std::string mismatch = "checksum mismatch: " + p.items.back().source.string();
  // Two more errors occur while the recovery is being ended, yet the caller gets the checksum
  // mismatch, the one that came first.
  EXPECT_EQ(refusal([&] { recover(p, options); }), mismatch);
  db::fault_points::clear();
  ASSERT_TRUE(begun);
  const db::BackupRecovery failed = history(*begun);
  EXPECT_EQ(failed.status, "running");  // its end could not be recorded
  // The error is in the row although recording the end failed, so it is stored separately from the
  // end and before it.
  EXPECT_EQ(failed.error, "ValueError: " + mismatch);
  EXPECT_TRUE(logged("recovery " + *begun + " failed: ValueError: " + mismatch));
  EXPECT_TRUE(logged("cannot end the journal of recovery " + *begun));
  EXPECT_TRUE(logged("cannot record the end of recovery " + *begun));
  // 28 is ENOSPC, the code thrown by the hook, so the failures at the end are logged as well as
  // the first one.
  EXPECT_TRUE(logged("[Errno 28]"));

  // Nothing failed but the end: the end's failure is the recovery's, and the row holds no error.
  const RecoveryPlan q = plan(root() / "other", false, std::set<std::string>{of("n1/a.fits", "relative")});
  full_at_the_end();
  // `options` is reused on purpose: its callback overwrites `begun`, so the row read below is the
  // one of this second recovery.
  EXPECT_NE(refusal([&] { recover(q, options); }).find("[Errno 28]"), std::string::npos);
  db::fault_points::clear();
  const db::BackupRecovery ended = history(*begun);
  EXPECT_EQ(ended.status, "running");
  EXPECT_FALSE(ended.error);
  EXPECT_TRUE(fs::exists(q.items[0].target));
}

TEST_F(Recovery, AFileNamedInLatin1BacksUpChecksAndRecoversUnderItsOwnBytesThroughTheHelper) {
  // Latin-1 bytes, which the scan catalogues as they are; the folder is not UTF-8 either.
  const std::string name = "M42_Stra\xdf" "e_001.fits";
  capture("N\xe4" "chte/" + name, "Light Frame", 7);
  scan();
  // Makes sure that the backup and the recovery below go through the helper, since a run without
  // it would not test how these bytes cross the process boundary.
  ASSERT_NE(backup_io::current(), nullptr);
  version_ = back_up();
  const Json* entry = nullptr;
  const Json all = entries();
  // Iterates by reference, because `entry` keeps the address of an element of `all` and is used
  // until the end of the test.
  for (const Json& each : all) {
    if (each["source"].get<std::string>() == (tree() / ("N\xe4" "chte/" + name)).string()) entry = &each;
  }
  ASSERT_NE(entry, nullptr) << json_pretty(all);
  EXPECT_TRUE((*entry)["relative"].get<std::string>().ends_with("/N\xe4" "chte/" + name));
  EXPECT_EQ(backup_verify::verify(destination(), version_), std::vector<std::string>{});

  const RecoveryPlan p = plan(restore(), true);
  ASSERT_TRUE(p.can_execute()) << (p.errors.empty() ? "" : p.errors.front());
  recover(p);
  expect_bit_exact(restore());
  const fs::path recovered = fs::canonical(restore()) / (*entry)["relative"].get<std::string>();
  // Compared byte for byte, so a name converted to UTF-8 or with a replacement character would
  // fail here.
  EXPECT_EQ(recovered.filename().string(), name);
  EXPECT_EQ(test::read_file(recovered), test::read_file(tree() / ("N\xe4" "chte/" + name)));
}

// No file under a target's name is ever partial: it is absent or equals its source.
void expect_whole_or_absent(const RecoveryPlan& p) {
  for (const RecoveryItem& item : p.items) {
    if (fs::exists(item.target)) {
      // Checked against the digest in the plan, so the check needs no source file.
      EXPECT_EQ(sha256_hex(test::read_file(item.target)), item.digest) << item.target;
    }
  }
}

TEST_F(Recovery, ARecoveryKilledAtAnyPointLeavesWholeFilesAndCompletesBitExactWhenPlannedAgain) {
  const QString helper = QString::fromStdString(std::string(CORVANE_EXECUTABLE) + "|--backup-file-io");
  // Numbers the target folders across all the loops below, so no case finds files that an earlier
  // one recovered.
  int round = 0;
  // The engine's process killed at its own points.
  for (const char* point : {"recovery-journal-created", "recovery-history-begun", "recovery-file-published",
                            "recovery-history-finished"}) {
    SCOPED_TRACE(point);
    const fs::path into = root() / ("engine-" + std::to_string(round++));
    const size_t before = histories().size();
    // The child process opens the same data folder, so this process lets go of its database first.
    db::init()->dispose();
    std::string out;
    EXPECT_EQ(test::run_program(CORVANE_RECOVERY_HELPER,
                                {"recover-dies", QString::fromStdString(data_dir().string()), helper,
                                 QString::fromStdString(destination().string()), QString::fromStdString(version_),
                                 QString::fromStdString(into.string()), point},
                                &out),
              -1)
        << out;
    const std::vector<db::BackupRecovery> rows = histories();
    // At the first point the journal exists but the row need not yet, so the history is checked
    // only from the second point on.
    if (std::string(point) != "recovery-journal-created") {
      ASSERT_EQ(rows.size(), before + 1);
      // A killed process cannot record its own end, so the row stays "running" unless the kill
      // came after the row was finished.
      EXPECT_EQ(rows.back().status, std::string(point) == "recovery-history-finished" ? "complete" : "running");
    }
    const RecoveryPlan again = plan(into);
    expect_whole_or_absent(again);
    ASSERT_TRUE(again.can_execute()) << (again.errors.empty() ? "" : again.errors.front());
    // Succeeds only if the killed process no longer holds the lock on this target, so the test
    // covers the lock's release too.
    recover(again);
    expect_bit_exact(into);
  }
  // The helper alone killed, or failing with an input/output error, around the scratch file:
  // with one file in its first request, and with all files in flight in one request, all written
  // before the first of them is synced.
  for (const size_t first_batch : {size_t{1}, size_t{8}}) {
    const size_t previous_batch = backup_run::_set_first_batch(first_batch);
    struct Restore {
      size_t files;
      // Puts the previous batch size back when the scope ends, even if a fatal assertion returns
      // from the test early. The setting is shared by the process and would otherwise carry over
      // into other tests.
      ~Restore() { backup_run::_set_first_batch(files); }
    } restore_batch{previous_batch};
    for (const char* point :
         {"after scratch write", "before scratch sync", "after scratch sync", "before publication", "after publication"}) {
      for (const bool eio : {false, true}) {
        SCOPED_TRACE(std::string(point) + (eio ? " (EIO)" : " (killed)") + " first request of " +
                     std::to_string(first_batch));
        const fs::path into = root() / ("helper-" + std::to_string(round++));
        const RecoveryPlan first = plan(into);
        std::optional<std::string> begun;
        {
          backup_io::Options killed{backup_io::TIMEOUT, {CORVANE_KILLED_FILE_IO, point}, {}};
          // The extra argument makes the same program fail the request with an input/output error
          // instead of dying at that point.
          if (eio) killed.command.push_back("eio");
          backup_io::Bounded dying(nullptr, nullptr, killed);
          RecoverOptions options;
          options.begun = [&](const std::string& id) { begun = id; };
          EXPECT_THROW(recover(first, options), Error);
        }
        ASSERT_TRUE(begun);
        const db::BackupRecovery row = history(*begun);
        // "failed" and not "running" as above: here the engine survives its helper and can record
        // the end.
        EXPECT_EQ(row.status, "failed");
        if (eio) {
          EXPECT_NE(row.error.value_or("").find("[Errno 5]"), std::string::npos) << row.error.value_or("");
        }
        // Checked before planning again, so the state is the one the failure left and not one that
        // later work has tidied.
        expect_whole_or_absent(first);
        const RecoveryPlan again = plan(into);
        expect_whole_or_absent(again);
        ASSERT_TRUE(again.can_execute()) << (again.errors.empty() ? "" : again.errors.front());
        recover(again);
        expect_bit_exact(into);
      }
    }
  }
}

}  // namespace
