// Calendar retention: the classification by calendar rules, the rules' checks, and reviewed
// cleanups of real versions on a real catalogue with their journals, refusals, stops and cuts.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sstream>

#include "db/crud.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "domain/backup/backup_fixture.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/repository/verify.hpp"
#include "platform/paths.hpp"
#include "support/process.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_retention;
using test::BackupTest;
namespace fs = std::filesystem;
namespace repo = corvane::backup_repository;

namespace {

// A call that throws no Error yields "<no error>", which matches none of the expected messages, so
// a missing refusal fails the comparison instead of passing unnoticed. Exceptions of other types
// pass through and fail the test.
template <class F>
std::string refused(F&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.message();
  }
  return "<no error>";
}

// Start and finish share one instant, and the root is the same "/backups" that the test hands to
// classify, so a row counts as belonging to this destination until a case changes its root.
db::BackupRun version_row(const std::string& id, const std::string& finished, const std::string& status = "complete") {
  db::BackupRun row;
  row.id = id;
  row.name = "v" + id;
  row.root = "/backups";
  row.started_at = finished;
  row.finished_at = finished;
  row.status = status;
  return row;
}

// "id:reason,reason …" newest first.
std::vector<std::string> shown(const std::vector<Version>& versions) {
  std::vector<std::string> out;
  for (const Version& version : versions) {
    std::string text = version.id + ":";
    for (size_t i = 0; i < version.reasons.size(); ++i) text += (i ? "," : "") + version.reasons[i];
    out.push_back(text);
  }
  return out;
}

// Needs no catalogue: the rows are built in memory and classify is judged by its order and its
// reasons alone. A version can carry several reasons, because one version may fill a recent, a
// weekly and a monthly place at once.
TEST(RetentionClassification, KeepsTheNewestTheLatestSuccessfulAndOnePerRecentWeekAndMonth) {
  struct Case {
    const char* name;
    std::vector<db::BackupRun> rows;
    Policy policy;
    std::vector<std::string> expected;
  };
  std::vector<db::BackupRun> daily;
  for (int day = 1; day <= 10; ++day) {
    // Ids run one behind the day, so day 1 is "0" and day 10 is "9". Days below 10 get a leading
    // zero to keep the timestamps valid ISO text.
    daily.push_back(version_row(std::to_string(day - 1), "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T22:00:00+00:00"));
  }
  // Protection does not use up a recent place: with one version to keep, "3" is held as protected
  // and "2" is still kept as recent.
  db::BackupRun protected_row = version_row("3", "2024-03-03T00:00:00+00:00");
  protected_row.protected_ = true;
  // The run itself stays "complete"; the failed check alone turns the version into one that needs
  // attention, which also keeps it from being removed.
  db::BackupRun checked = version_row("2", "2024-03-02T00:00:00+00:00");
  checked.check_status = "failed";
  // Newer than version "1", yet it takes neither the latest_successful nor the recent place from
  // it, because it lies under another root.
  db::BackupRun elsewhere = version_row("2", "2024-03-02T00:00:00+00:00");
  elsewhere.root = "/other";
  // The Policy arguments are the switch, the last versions, weeks and months to keep, and the
  // zone. 4 and 6 March 2024 share an ISO week and 11 March opens the next, so two weeks keep "3"
  // and "2". With 3 April newest, the second weekly place goes back to 6 March over the empty
  // weeks between. 00:30 UTC on 1 March is 19:30 on 29 February in New York, so there both
  // versions fall in February and only the newer stays. 00:10+01:00 is 23:10 UTC the day before,
  // which puts "c" behind "a" and "b".
  const std::vector<Case> cases = {
      {"ten daily versions, three kept", daily, Policy(true, 3, 0, 0, "UTC"),
       {"9:latest_successful,recent", "8:recent", "7:recent", "6:expired", "5:expired", "4:expired", "3:expired",
        "2:expired", "1:expired", "0:expired"}},
      {"two in one ISO week",
       {version_row("1", "2024-03-04T12:00:00+00:00"), version_row("2", "2024-03-06T12:00:00+00:00"),
        version_row("3", "2024-03-11T12:00:00+00:00")},
       Policy(true, 1, 2, 0, "UTC"),
       {"3:latest_successful,recent,weekly", "2:weekly", "1:expired"}},
      {"weeks without backups are not counted",
       {version_row("1", "2024-03-05T12:00:00+00:00"), version_row("2", "2024-03-06T12:00:00+00:00"),
        version_row("3", "2024-04-02T12:00:00+00:00"), version_row("4", "2024-04-03T12:00:00+00:00")},
       Policy(true, 1, 2, 0, "UTC"),
       {"4:latest_successful,recent,weekly", "3:expired", "2:weekly", "1:expired"}},
      {"a week across two months",
       {version_row("1", "2024-04-29T12:00:00+00:00"), version_row("2", "2024-05-01T12:00:00+00:00")},
       Policy(true, 1, 1, 2, "UTC"),
       {"2:latest_successful,recent,weekly,monthly", "1:monthly"}},
      {"just after midnight on the first, in UTC",
       {version_row("1", "2024-02-15T12:00:00+00:00"), version_row("2", "2024-03-01T00:30:00+00:00")},
       Policy(true, 1, 0, 2, "UTC"),
       {"2:latest_successful,recent,monthly", "1:monthly"}},
      {"just after midnight on the first, in New York",
       {version_row("1", "2024-02-15T12:00:00+00:00"), version_row("2", "2024-03-01T00:30:00+00:00")},
       Policy(true, 1, 0, 2, "America/New_York"),
       {"2:latest_successful,recent,monthly", "1:expired"}},
      {"a protected newest version",
       {version_row("1", "2024-03-01T00:00:00+00:00"), version_row("2", "2024-03-02T00:00:00+00:00"), protected_row},
       Policy(true, 1, 0, 0, "UTC"),
       {"3:protected,latest_successful", "2:recent", "1:expired"}},
      {"the newest failed",
       {version_row("1", "2024-03-01T00:00:00+00:00"), version_row("2", "2024-03-02T00:00:00+00:00"),
        version_row("3", "2024-03-03T00:00:00+00:00", "failed")},
       Policy(true, 1, 0, 0, "UTC"),
       {"3:needs_attention", "2:latest_successful,recent", "1:expired"}},
      {"a failed check", {version_row("1", "2024-03-01T00:00:00+00:00"), checked, version_row("3", "2024-03-03T00:00:00+00:00")},
       Policy(true, 1, 0, 0, "UTC"),
       {"3:latest_successful,recent", "2:needs_attention", "1:expired"}},
      {"another destination", {version_row("1", "2024-03-01T00:00:00+00:00"), elsewhere}, Policy(true, 1, 0, 0, "UTC"),
       {"2:other_destination", "1:latest_successful,recent"}},
      {"rules disabled", {version_row("1", "2024-03-01T00:00:00+00:00"), version_row("2", "2024-03-02T00:00:00+00:00")},
       Policy(false, 1, 0, 0, "UTC"),
       {"2:disabled,latest_successful,recent", "1:disabled"}},
      {"no zone counts as UTC, equal instants by id",
       {version_row("a", "2024-03-01T23:30:00"), version_row("b", "2024-03-01T23:30:00+00:00"),
        version_row("c", "2024-03-02T00:10:00+01:00")},
       Policy(true, 1, 0, 0, "UTC"),
       {"b:latest_successful,recent", "a:expired", "c:expired"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are listed oldest first and handed over reversed. The last case still expects b, a,
    // c from the input c, b, a, so classify must sort by instant, with the higher id first on a
    // tie, and cannot lean on the input order.
    std::vector<db::BackupRun> shuffled(c.rows.rbegin(), c.rows.rend());
    const std::vector<Version> versions = classify(shuffled, c.policy, "/backups");
    EXPECT_EQ(shown(versions), c.expected);
    // Only "expired" as the sole reason makes a version removable. "1:disabled" stays, although no
    // rule keeps it.
    for (const Version& version : versions) EXPECT_EQ(version.removable(), version.reasons == std::vector<std::string>{"expired"});
  }
}

TEST(RetentionPolicy, RefusesAnythingButItsRangesAndKnownZones) {
  // The starting point for the cases below: it survives the round trip through JSON, so a refusal
  // later can come only from the one field that was changed.
  const Json valid = to_json(Policy(true, 7, 4, 12, "Europe/Berlin"));
  EXPECT_EQ(policy_from_json(valid), Policy(true, 7, 4, 12, "Europe/Berlin"));
  EXPECT_EQ(to_json(Policy()), parse_json(R"({"enabled": false, "keep_last": 7, "keep_weeks": 4, "keep_months": 12, "timezone": "UTC"})"));
  struct Case {
    const char* key;
    Json value;
  };
  // Types are as strict as ranges: true is no count, 1.0 is no integer although its value would
  // fit, and 1 does not stand for true.
  const std::vector<Case> cases = {{"keep_last", true}, {"keep_last", 0},     {"keep_last", 366},   {"keep_weeks", 105},
                                   {"keep_weeks", -1},  {"keep_months", 121}, {"keep_months", 1.0}, {"enabled", 1},
                                   {"timezone", 3},     {"keep_last", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    Json changed = valid;
    changed[c.key] = c.value;
    EXPECT_EQ(refused([&] { policy_from_json(changed); }), INVALID_POLICY);
  }
  // A zone of the right type but with an unknown name gets its own message naming the key, unlike
  // the number 3 above, which is refused as an invalid policy.
  Json nowhere = valid;
  nowhere["timezone"] = "Nowhere/City";
  EXPECT_EQ(refused([&] { policy_from_json(nowhere); }), "No time zone found with key Nowhere/City");
}

class Retention : public BackupTest {
 protected:
  // The base fixture must be up before anything is captured. No test passes helper_ to a call; the
  // backup and cleanup calls rely on its being alive.
  void SetUp() override {
    BackupTest::SetUp();
    capture("n1/a.fits", "Light Frame", 1);
    scan();
    helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
  }
  void TearDown() override {
    // Goes first, so that a test which left early through an ASSERT does not leave a hook
    // installed that refers to its dead locals.
    db::fault_points::install(nullptr);
    helper_.reset();
    BackupTest::TearDown();
  }
  // Each seed adds a file of its own and scans it before planning, so successive versions differ
  // in content. Returns the id of the finished run; callers must not repeat a seed within a test.
  std::string version(int seed) {
    capture("n2/x" + std::to_string(seed) + ".fits", "Light Frame", seed);
    scan();
    repo::clear_resolved();
    return backup_run::execute(backup_plan::build_plan(job()));
  }
  db::BackupRun row(const std::string& id) {
    // The result is dereferenced unchecked, so the id must name a stored run.
    return *db::session_scope([&](db::Session& db) { return db::get<db::BackupRun>(db, db::Params{id}); });
  }
  // The lines of the newest journal of `kind` (names: kind-YYYYMMDD-HHMMSS[-N].jsonl).
  std::vector<Json> journal(const std::string& kind) const {
    fs::path newest;
    std::pair<std::string, int> newest_key;
    for (const auto& item : fs::directory_iterator(paths::manifest_dir())) {
      const std::string name = item.path().stem().string();
      if (!name.starts_with(kind + "-")) continue;
      const std::string stamp = name.substr(kind.size() + 1);
      // The stamp takes 15 characters and a counter starts at position 16: "20240301-220000-2"
      // becomes ("20240301-220000", 2), and a name without a counter gets 0. The counter is
      // compared as a number, so journals of the same second sort correctly beyond 9, where text
      // would put 10 before 9.
      const std::pair<std::string, int> key{stamp.substr(0, 15), stamp.size() > 16 ? std::stoi(stamp.substr(16)) : 0};
      if (newest.empty() || key > newest_key) {
        newest = item.path();
        newest_key = key;
      }
    }
    std::vector<Json> lines;
    // Without a journal of this kind the result is empty, and the callers' size checks fail before
    // they index into it.
    if (newest.empty()) return lines;
    std::istringstream in(test::read_file(newest));
    for (std::string line; std::getline(in, line);) lines.push_back(parse_json(line));
    return lines;
  }
  size_t journals(const std::string& kind) const {
    size_t count = 0;
    for (const auto& item : fs::directory_iterator(paths::manifest_dir())) count += item.path().filename().string().starts_with(kind + "-");
    return count;
  }
  // Three versions of the job with rules that keep the newest only.
  std::vector<std::string> three_versions() {
    // A braced list is evaluated from left to right, so ids[0] is the oldest version and ids[2]
    // the newest. The tests index by that order.
    std::vector<std::string> ids = {version(2), version(3), version(4)};
    // nullopt states that no rules were read, which save accepts only while the job has none. A
    // second call for the same job would be refused as changed.
    save(job().id, Policy(true, 1, 0, 0, "UTC"), std::nullopt);
    return ids;
  }

  // Held by pointer so that a test can drop the helper before another process takes over the data
  // folder and start a new one afterwards.
  std::unique_ptr<backup_io::Bounded> helper_;
};

TEST_F(Retention, RulesAndProtectionChangeOnlyFromWhatWasRead) {
  const std::string id = version(2);
  const std::string job_id = job().id;
  EXPECT_EQ(refusal([&] { plan(job_id); }), DISABLED);  // no rules yet
  const Policy first(false, 3, 2, 1, "UTC");
  save(job_id, first, std::nullopt);
  // The same call that has just succeeded is now refused, since rules exist and the caller claims
  // to have seen none.
  EXPECT_EQ(refusal([&] { save(job_id, first, std::nullopt); }), CHANGED);
  EXPECT_EQ(refusal([&] { plan(job_id); }), DISABLED);  // rules off
  const Policy second(true, 3, 2, 1, "Europe/Berlin");
  save(job_id, second, first);
  const auto record = db::session_scope([&](db::Session& db) { return db::get<db::BackupRetention>(db, db::Params{job_id}); });
  // Two saves succeeded; the refused one between them did not raise the revision.
  EXPECT_EQ(record->revision, 2);
  EXPECT_EQ(settings(record), second);
  EXPECT_EQ(db::session_scope([](db::Session& db) { return policies(db); }), (std::map<std::string, Policy>{{job_id, second}}));
  const std::vector<Json> saved = journal(SETTINGS_KIND);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["job_id"], job_id);
  EXPECT_EQ(saved[0]["previous"], to_json(first));
  EXPECT_EQ(saved[0]["settings"], to_json(second));
  EXPECT_EQ(saved[1]["moved"], 1);

  // The new and the expected value must both be real booleans: neither 1 nor null is converted.
  EXPECT_EQ(refusal([&] { protect(id, 1, false); }), INVALID_PROTECTION);
  EXPECT_EQ(refusal([&] { protect(id, true, nullptr); }), INVALID_PROTECTION);
  protect(id, true, false);
  EXPECT_TRUE(row(id).protected_);
  // The version is protected by now, so the expected false is out of date.
  EXPECT_EQ(refusal([&] { protect(id, true, false); }), CHANGED);
  const std::vector<Json> protection = journal(PROTECTION_KIND);
  ASSERT_EQ(protection.size(), 2u);
  EXPECT_EQ(protection[0]["run_id"], id);
  EXPECT_EQ(protection[0]["previous"], false);
  EXPECT_EQ(protection[0]["protected"], true);
  EXPECT_EQ(journals(PROTECTION_KIND), 1u);  // a refusal journals nothing
}

TEST_F(Retention, ACleanupMovesOnlyTheChosenCandidatesOfAnUnchangedReview) {
  const std::vector<std::string> ids = three_versions();
  const Plan reviewed = plan(job().id);
  ASSERT_EQ(reviewed.versions.size(), 3u);
  EXPECT_EQ(reviewed.versions[0].id, ids[2]);
  EXPECT_EQ(reviewed.versions[0].reasons, (std::vector<std::string>{"latest_successful", "recent"}));
  ASSERT_EQ(reviewed.candidates().size(), 2u);
  ASSERT_EQ(reviewed.moves.size(), 2u);
  EXPECT_EQ(reviewed.moves[0].run_id, ids[1]);
  // Planning again over an unchanged state gives the same token, so it depends on what was
  // reviewed and not on when.
  EXPECT_EQ(reviewed.token, plan(job().id).token);

  struct Case {
    const char* name;
    std::vector<std::string> selected;
  };
  // A bad selection is refused as a whole: a repeated id is not reduced to one, and a kept version
  // cannot be forced into the trash by naming it.
  for (const Case& c : std::vector<Case>{{"nothing", {}}, {"twice", {ids[0], ids[0]}}, {"a kept one", {ids[2]}}, {"unknown", {"x"}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal([&] { execute(reviewed, c.selected); }), SELECTION);
  }
  // A job changed since the review, and a rule saved meanwhile.
  db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_job SET name = 'Renamed' WHERE id = ?", db::Params{job().id}); });
  EXPECT_EQ(refusal([&] { execute(reviewed, {ids[0]}); }), CHANGED);
  // Puts the name back, so that the next refusal can come only from the saved rules.
  db::session_scope([&](db::Session& db) { db.exec("UPDATE backup_job SET name = ? WHERE id = ?", db::Params{job().name, job().id}); });
  // The saved values equal the old ones, and the review is outdated all the same: the act of
  // saving counts, not a difference in the values.
  save(job().id, Policy(true, 1, 0, 0, "UTC"), Policy(true, 1, 0, 0, "UTC"));
  EXPECT_EQ(refusal([&] { execute(reviewed, {ids[0]}); }), CHANGED);

  // A stop after the first of two moves.
  const Plan fresh = plan(job().id);
  auto stop = std::make_shared<backup_trash::StopEvent>();
  // The hook sets the stop while the first move is being recorded. That move stands, and the stop
  // takes effect before the second begins.
  db::fault_points::install([&](std::string_view reached) {
    if (reached == "retention-retained-trash") stop->set();
  });
  EXPECT_THROW(execute(fresh, {ids[0], ids[1]}, stop), backup_io::OperationStopped);
  db::fault_points::install(nullptr);
  EXPECT_EQ(row(ids[1]).status, "deleted");  // newest first
  EXPECT_EQ(row(ids[0]).status, "complete");
  std::vector<Json> lines = journal(CLEANUP_KIND);
  // The header, one move, the outcome and the end line. A cleanup that runs through, as further
  // below, has no outcome line and so only three.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]["kind"], "retained-trash");
  EXPECT_EQ(lines[1]["run_id"], ids[1]);
  EXPECT_EQ(lines[2]["kind"], "outcome");
  EXPECT_EQ(lines[2]["state"], "stopped");
  EXPECT_EQ(lines[2]["completed"], 1);
  // A stop is not counted as a failure.
  EXPECT_EQ(lines[3]["failed"], 0);

  // The rest, reviewed again.
  const Plan rest = plan(job().id);
  ASSERT_EQ(rest.candidates().size(), 1u);
  std::vector<backup_activity::Activity> heard;
  const std::vector<std::string> moved = execute(rest, {ids[0]}, nullptr, [&](const backup_activity::Activity& a) { heard.push_back(a); });
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(heard.back().state, "complete");
  EXPECT_EQ(row(ids[0]).status, "deleted");
  lines = journal(CLEANUP_KIND);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["job_id"], job().id);
  EXPECT_EQ(lines[0]["policy"], to_json(Policy(true, 1, 0, 0, "UTC")));
  EXPECT_EQ(lines[0]["selected"], Json::array({to_json(rest.candidates()[0])}));
  EXPECT_EQ(lines[0]["kept"], Json::array({ids[2]}));
  // Nothing is freed, because the version is only moved: its folder still exists in the trash
  // under the returned operation id, as the last check shows.
  EXPECT_EQ(lines[0]["bytes_freed"], 0);
  EXPECT_EQ(lines[0]["destination_identity"], rest.identity);
  EXPECT_EQ(lines[1]["kind"], "retained-trash");
  EXPECT_EQ(lines[1]["operation_id"], moved[0]);
  EXPECT_EQ(lines[2]["moved"], 1);
  EXPECT_TRUE(fs::exists(destination() / repo::DIRECTORY / backup_trash::TRASH / moved[0] / backup_trash::RUN));
}

// A cleanup cut after each journal line leaves every version usable: in `runs` verifying clean,
// or in the trash, restorable; the repair brings the catalogue in line.
TEST_F(Retention, ACleanupCutAfterAMoveLosesNothing) {
  // Runs on across the rounds, so that every version of every round captures a new file.
  int seed = 10;
  for (const std::string how : {"process killed", "EIO", "helper killed"}) {
    SCOPED_TRACE(how);
    // Without this, the save with nullopt would be refused from the second round on.
    db::session_scope([](db::Session& db) { db.exec("DELETE FROM backup_retention"); });
    std::vector<std::string> ids = {version(seed++), version(seed++), version(seed++)};
    save(job().id, Policy(true, 1, 0, 0, "UTC"), std::nullopt);
    std::vector<std::string> chosen;
    for (const Version& version : plan(job().id).candidates()) chosen.push_back(version.id);
    ASSERT_GE(chosen.size(), 2u);
    // Versions of earlier rounds are back in `runs` by then and may be candidates too. Candidates
    // come newest first, so the first two are ids[1] and ids[0], while ids[2] is kept.
    chosen.resize(2);  // the newest two of this round
    if (how == "process killed") {
      // This process lets go of its helper and its catalogue before the other program works on the
      // same data folder.
      helper_.reset();
      db::init()->dispose();
      std::string out;
      EXPECT_EQ(test::run_program(CORVANE_BACKUP_TRASH_HELPER,
                                  {"retention-dies", QString::fromStdString(data_dir().string()), CORVANE_EXECUTABLE,
                                   QString::fromStdString(job().id), "retention-retained-trash",
                                   QString::fromStdString(chosen[0]), QString::fromStdString(chosen[1])},
                                  &out),
                -1)
          << out;
      helper_ = std::make_unique<backup_io::Bounded>(nullptr, nullptr, test::real_helper());
    } else if (how == "helper killed") {
      // The helper dies right after it published the first "moving" ledger.
      backup_io::Options options = test::real_helper();
      options.command = {CORVANE_KILLED_FILE_IO, "after publication"};
      // Planned before the dying helper is created, so that the review succeeds and only the
      // cleanup meets the failure. That helper lives to the end of this block, and the repair
      // below runs without it.
      const Plan reviewed = plan(job().id);
      const backup_io::Bounded killed(nullptr, nullptr, options);
      EXPECT_ANY_THROW(execute(reviewed, chosen));
      const std::vector<Json> lines = journal(CLEANUP_KIND);
      ASSERT_GE(lines.size(), 3u);
      // The line before the last is the outcome. The helper died during the first move, so none
      // counts as completed.
      EXPECT_EQ(lines[lines.size() - 2]["completed"], 0);
    } else {
      db::fault_points::install([](std::string_view reached) {
        // Thrown once the first move has reached its journal line, so the cleanup ends as failed
        // with the second version untouched.
        if (reached == "retention-retained-trash") throw OSError("[Errno 5] Input/output error", EIO);
      });
      EXPECT_EQ(refusal([&] { execute(plan(job().id), chosen); }), "[Errno 5] Input/output error");
      db::fault_points::install(nullptr);
      const std::vector<Json> lines = journal(CLEANUP_KIND);
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[lines.size() - 2]["state"], "failed");
      EXPECT_EQ(lines.back()["failed"], 1);
    }
    repo::clear_resolved();
    for (const std::string& id : chosen) {
      const fs::path folder = destination() / repo::DIRECTORY / repo::RUNS / id;
      // The folder's place decides what the repair has to do. Still in `runs`, there is nothing to
      // reconcile and the row stays complete. Gone from there, the row must end as deleted,
      // whether the cut came before or after the catalogue was updated, which is why that call's
      // result is not checked.
      if (fs::exists(folder)) {
        EXPECT_FALSE(backup_trash::reconcile(destination(), id));
        EXPECT_EQ(row(id).status, "complete");
      } else {
        backup_trash::reconcile(destination(), id);
        EXPECT_EQ(row(id).status, "deleted");
        // Proves that the trashed version is whole, and puts it back for the checks below and for
        // the next round.
        backup_trash::restore(destination(), id);
      }
      EXPECT_TRUE(backup_verify::verify(destination(), repo::inventory_path(id)).empty());
    }
    EXPECT_EQ(row(chosen[0]).status, "complete");
    // The first move had begun when the cut came (its ledger is there); the second never began.
    EXPECT_EQ(fs::directory_iterator(destination() / repo::DIRECTORY / backup_trash::TRASH) == fs::directory_iterator(), false);
    // All three versions of the round count here, including the kept one that no cleanup was asked
    // to move.
    for (const std::string& id : ids) EXPECT_TRUE(fs::exists(destination() / repo::DIRECTORY / repo::RUNS / id / repo::INVENTORY));
  }
}

}  // namespace
