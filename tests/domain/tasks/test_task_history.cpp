/*
 * Exercises the stored task history against a database created fresh in a test profile. Snapshots
 * go in through save() and are read back as raw rows, as payload text or through recent() and
 * decode(), so both the stored form and the rebuilt value are checked. The tests replace the clock
 * source, and some the sleeper, which makes timestamps and retry waits exact values to compare.
 * Owner lease files decide which unfinished tasks reconcile() may interrupt. The last tests hand
 * jobs to a Persistence worker on its own thread and collect its answers in a Recorder, which has
 * to outlive the worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <numeric>
#include <thread>

#include "support/errors.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "domain/tasks/task_history.hpp"
#include "support/process.hpp"
#include "support/profile.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using test::error_text;
using namespace corvane::tasks;
using namespace corvane::task_history;

namespace {

// Microseconds since the Unix epoch; the payload test shows it as 2023-11-14T22:13:20+00:00.
constexpr int64_t T0 = 1'700'000'000'000'000;
constexpr int64_t SECOND = 1'000'000;
const std::string HEX = "0123456789abcdef0123456789abcdef";

// Builds a minimal snapshot under a new id. A terminal state also gets a finish time and a
// matching result, both taken at call time, so a test that needs distinct times must set the clock
// source before calling this.
Snapshot task(const std::string& owner, State state, int64_t revision = 1) {
  Snapshot s{.id = new_token(), .spec = Spec({.kind = "catalogue.scan", .scope = "/data", .owner = owner})};
  s.state = state;
  s.revision = revision;
  if (is_terminal(state)) {
    s.finished_at = now();
    s.result = Result(state);
  }
  return s;
}

// Gives each test its own profile directory, database, History and owner token. Expected rows are
// compared as whole records, so the clock is pinned before any snapshot is made.
class TaskHistory : public test::ProfileTest {
 protected:
  // The base class goes first because data_dir() is used for the database path, and the engine
  // must exist before the History built on it.
  void SetUp() override {
    ProfileTest::SetUp();
    clock::set_source([] { return T0; });
    engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
    history.emplace(engine);
  }
  // Reverse order of SetUp: the History lets go of the engine before it is disposed, and the
  // profile goes last.
  void TearDown() override {
    history.reset();
    engine->dispose();
    ProfileTest::TearDown();
  }
  // Reads in a session of its own, so it sees what save() left in the table and not an object
  // still in memory. Empty when no row has that id.
  std::optional<db::TaskSummary> row(const std::string& id) {
    return db::session_scope(engine, [&](db::Session& s) { return db::get<db::TaskSummary>(s, db::Params{id}); });
  }
  // Sorted by id, which is unrelated to age, so an expected list has to be sorted the same way
  // before comparing.
  std::vector<std::string> stored_ids() {
    return db::session_scope(engine, [](db::Session& s) {
      std::vector<std::string> ids;
      for (const auto& r : db::select<db::TaskSummary>(s, "ORDER BY id")) ids.push_back(r.id);
      return ids;
    });
  }
  const fs::path& catalogue() const { return history->path(); }

  std::shared_ptr<db::Engine> engine;
  std::optional<History> history;
  const std::string owner = new_token();
};

}  // namespace

// History -----------------------------------------------------------------------------------

TEST_F(TaskHistory, RevisionsNeverGoBackwards) {
  // Starts at revision 3 so that there is room for a lower revision, an equal one and a higher
  // one.
  Snapshot s = task(owner, State::RUNNING, 3);
  s.started_at = now();
  history->save(s);
  const auto stored = row(s.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (db::TaskSummary{s.id, owner, "running", 3, s.created_at, std::nullopt, to_payload(s)}));

  // Neither a lower revision nor an equal one may replace the row. The second snapshot differs
  // from the stored one just in its progress, which shows that equal revisions are dropped even
  // when the content changed.
  Snapshot older = s;
  older.revision = 2;
  older.state = State::QUEUED;
  history->save(older);
  Snapshot same = s;
  same.progress = Progress(s.id, 9);
  history->save(same);
  EXPECT_EQ(row(s.id), stored);

  // Each transition adds one to the revision, 3 to 4 to 5, so this save is newer than the row and
  // replaces it, with the finish time now filled in.
  const Snapshot done = s.transition(State::FINISHING).transition(State::FAILED, {.result = Result(State::FAILED)});
  history->save(done);
  EXPECT_EQ(*row(s.id), (db::TaskSummary{s.id, owner, "failed", 5, s.created_at, done.finished_at, to_payload(done)}));
}

TEST_F(TaskHistory, AnotherOwnersRowIsNotWritten) {
  const Snapshot mine = task(owner, State::QUEUED, 0);
  history->save(mine);
  const auto before = row(mine.id);
  Snapshot theirs = mine;
  // Revision 9 is far above the stored 0, so the revision rule would let this write through; the
  // owner check alone has to refuse it and leave the row as it was.
  theirs.spec = mine.spec.with_owner(new_token());
  theirs.revision = 9;
  EXPECT_EQ(error_text([&] { history->save(theirs); }), "Task execution has a different owner");
  EXPECT_EQ(row(mine.id), before);
}

TEST_F(TaskHistory, TerminalRowsBeyondTheLimitArePrunedOldestFirst) {
  std::vector<Snapshot> done;
  for (int i = 0; i < 3; ++i) {
    // One second apart, so that oldest first has a single meaning: done[0] at T0, done[1] at T0 +
    // 1 s, done[2] at T0 + 2 s.
    clock::set_source([i] { return T0 + i * SECOND; });
    done.push_back(task(owner, State::SUCCEEDED));
    history->save(done.back());
  }
  Snapshot live = task(owner, State::RUNNING);
  history->save(live);

  // A write that changes nothing prunes nothing.
  history->save(done[0], 1);
  // Three terminal rows exceed the limit of 1, yet they stay: done[0] is already stored at this
  // revision, so the save was no write.
  EXPECT_EQ(stored_ids().size(), 4u);

  // A raised revision makes this a real write, which prunes down to two terminal rows. The running
  // task does not count towards the limit, so of the three finished ones just done[0] goes.
  live.revision += 1;
  history->save(live, 2);
  EXPECT_FALSE(row(done[0].id));
  EXPECT_TRUE(row(done[1].id) && row(done[2].id) && row(live.id));

  // The new row makes three terminal rows again, done[1], done[2] and newest, and the limit of 2
  // drops done[1]. The live row stays although it is older than newest.
  clock::set_source([] { return T0 + 10 * SECOND; });
  const Snapshot newest = task(owner, State::CANCELLED);
  history->save(newest, 2);
  std::vector<std::string> expected{done[2].id, live.id, newest.id};
  std::ranges::sort(expected);
  EXPECT_EQ(stored_ids(), expected);

  // The limit is checked even though this save repeats a stored revision and would change nothing.
  EXPECT_EQ(error_text([&] { history->save(newest, 0); }), "Task history limit must be an integer from one to 10000");
}

TEST_F(TaskHistory, RecentPagesThroughTerminalTasksNewestFirst) {
  // One value outside each bound: a limit below 1, a limit above 200 and a negative offset. The
  // limit of 200 itself is accepted further down.
  for (auto [offset, limit] : {std::pair{0, 0}, {0, 201}, {-1, 30}}) {
    EXPECT_EQ(error_text([&] { history->recent(offset, limit); }), "Invalid history page") << offset << "," << limit;
  }
  std::vector<Snapshot> done;  // oldest first
  for (int i = 0; i < 70; ++i) {
    clock::set_source([i] { return T0 + i * SECOND; });
    // Alternates the two outcomes, so a page that left out failed or succeeded tasks would show
    // gaps.
    done.push_back(task(owner, i % 2 ? State::FAILED : State::SUCCEEDED));
    history->save(done.back());
  }
  // The newest state is a queued task, which must not appear: front() below is still the last
  // finished one.
  history->save(task(owner, State::QUEUED));

  const auto page = history->recent(30, 30);
  ASSERT_EQ(page.size(), 30u);
  // Newest first with 30 skipped: page[0] is done[39] and page[29] is done[10].
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i], done[69 - 30 - i]) << i;
  // Without arguments the page starts at the newest task and holds 30 entries.
  EXPECT_EQ(history->recent().size(), 30u);
  EXPECT_EQ(history->recent().front(), done.back());
  // Of the 70 finished tasks, 60 are skipped and 10 remain, so a page past the end of the data is
  // short and not an error.
  EXPECT_EQ(history->recent(60, 200).size(), 10u);
}

// Payload -----------------------------------------------------------------------------------

TEST_F(TaskHistory, PayloadKeepsItsKeyOrderAndIntegerTypes) {
  // Sets nearly every field to something other than its default, so that a field lost or swapped
  // in the payload shows up. The fixed id lets the expected text be written out.
  Snapshot s{
      .id = HEX,
      .spec = Spec({.kind = "backup.create",
                    .scope = "Job",
                    .origin = Origin::SCHEDULE,
                    .owner = owner,
                    .deduplication_key = "backup:job",
                    .claims = {Claim(Resource::REPOSITORY, "/backup"), Claim(Resource::SOURCE, "/data", Mode::SHARED)},
                    .priority = 2,
                    .cancellable = false,
                    .lane = Lane::READ,
                    .operation_id = "op",
                    .finish_on_shutdown = true})};
  s.state = State::FAILED;
  s.revision = 7;
  // One microsecond past a whole second forces a six-digit fraction, while the finish time two
  // whole seconds later is written without one. Both forms have to come out as in the text below.
  s.started_at = iso_utc(T0 + 1);
  s.finished_at = iso_utc(T0 + 2 * SECOND);
  s.progress = Progress(HEX, 3, "Copying", 5);
  s.result = Result(State::FAILED, std::nullopt, "boom");
  history->save(s);

  // The exact text, spaces and key order included. The spec above names two claims, but three are
  // written: a shared claim on the catalogue is added at the end. Unset values are written as null
  // and not left out.
  const std::string expected =
      "{\"id\": \"" + HEX +
      "\", \"spec\": {\"kind\": \"backup.create\", \"scope\": \"Job\", \"origin\": \"schedule\", \"owner\": \"" +
      owner +
      "\", \"deduplication_key\": \"backup:job\", \"claims\": [{\"resource\": \"repository\", \"key\": \"/backup\", "
      "\"mode\": \"exclusive\"}, {\"resource\": \"source\", \"key\": \"/data\", \"mode\": \"shared\"}, {\"resource\": "
      "\"catalogue\", \"key\": \"profile\", \"mode\": \"shared\"}], \"priority\": 2, \"cancellable\": false, \"lane\": "
      "\"read\", \"operation_id\": \"op\", \"external\": false, \"finish_on_shutdown\": true}, \"state\": \"failed\", "
      "\"revision\": 7, \"created_at\": \"2023-11-14T22:13:20+00:00\", \"started_at\": "
      "\"2023-11-14T22:13:20.000001+00:00\", \"finished_at\": \"2023-11-14T22:13:22+00:00\", \"progress\": "
      "{\"task_id\": \"" +
      HEX +
      "\", \"sequence\": 3, \"phase\": \"Copying\", \"current\": 5, \"total\": null}, \"result\": {\"state\": "
      "\"failed\", \"reference\": null, \"error\": \"boom\"}, \"retry_at\": null}";
  // Takes the column as raw text, because comparing parsed objects could hide a change in key
  // order or spacing.
  const auto text = db::session_scope(engine, [&](db::Session& ses) {
    return ses.query_one("SELECT payload FROM task_summary WHERE id = ?", {s.id})->text(0);
  });
  EXPECT_EQ(text, expected);
  EXPECT_EQ(history->recent().at(0), s);

  // Null progress and result, claim order and defaults survive the round trip.
  const Snapshot plain = task(owner, State::QUEUED, 0);
  EXPECT_EQ(decode(parse_json(json_text(to_payload(plain)))), plain);
}

TEST_F(TaskHistory, DecodeRebuildsThroughTheValueRules) {
  const Snapshot base = task(owner, State::RUNNING);
  // A stored spec without a catalogue claim regains the shared one; empty progress and
  // result objects read as none; missing optional keys take their defaults.
  Json p = to_payload(base);
  // Replaces the claims with a single exclusive one, so the catalogue claim found after decoding
  // can come from the rebuild alone.
  p["spec"]["claims"] = Json::array({Json{{"resource", "storage"}, {"key", "*"}, {"mode", "exclusive"}}});
  p["progress"] = Json::object();
  p["result"] = Json::object();
  // The base task has revision 1, so reading 0 below proves that the default was used and not a
  // leftover value.
  p.erase("revision");
  p.erase("retry_at");
  p["spec"].erase("priority");
  const Snapshot s = decode(p);
  EXPECT_EQ(s.spec.claims,
            (std::vector<Claim>{storage_claim(std::nullopt), Claim(Resource::CATALOGUE, "profile", Mode::SHARED)}));
  EXPECT_FALSE(s.progress);
  EXPECT_FALSE(s.result);
  EXPECT_EQ(s.revision, 0);
  EXPECT_EQ(s.spec.priority, 0);

  // One damaged payload: spoil edits a good payload in place, and why names the case in a failure
  // message.
  struct Case {
    const char* why;
    std::function<void(Json&)> spoil;
  };
  // The cases fall into missing required keys, unknown keys at each level, unknown names for
  // states and lanes, and wrong JSON types. A key may have to be present even when its value is
  // null: the base task has no progress, yet erasing that key is refused. Numbers are judged by
  // type and not by value, so 1.0 is no revision and true is no priority.
  const Case cases[] = {
      {"missing id", [](Json& j) { j.erase("id"); }},
      {"missing progress", [](Json& j) { j.erase("progress"); }},
      {"missing spec lane", [](Json& j) { j["spec"].erase("lane"); }},
      {"unknown snapshot key", [](Json& j) { j["colour"] = "red"; }},
      {"unknown spec key", [](Json& j) { j["spec"]["colour"] = "red"; }},
      {"unknown progress key",
       [](Json& j) {
         j["progress"] = Json{{"task_id", "t"}, {"sequence", 1}, {"colour", 1}};
       }},
      {"progress without sequence",
       [](Json& j) {
         j["progress"] = Json{{"task_id", "t"}};
       }},
      {"result without error",
       [](Json& j) {
         j["result"] = Json{{"state", "failed"}, {"reference", nullptr}};
       }},
      {"claim without mode",
       [](Json& j) {
         j["spec"]["claims"] = Json::array({Json{{"resource", "source"}, {"key", "/a"}}});
       }},
      {"unknown state", [](Json& j) { j["state"] = "paused"; }},
      {"unknown lane", [](Json& j) { j["spec"]["lane"] = "fast"; }},
      {"a float revision", [](Json& j) { j["revision"] = 1.0; }},
      {"a boolean priority", [](Json& j) { j["spec"]["priority"] = true; }},
      {"a fractional sequence",
       [](Json& j) {
         j["progress"] = Json{{"task_id", "t"}, {"sequence", 1.5}};
       }},
      {"a live result",
       [](Json& j) {
         // All three keys are present, so the refusal comes from the state: a result may not carry
         // a state that is still running.
         j["result"] = Json{{"state", "running"}, {"reference", nullptr}, {"error", nullptr}};
       }},
  };
  for (const auto& c : cases) {
    // Starts each case from a new payload, so one case's damage cannot cause the next one's
    // exception.
    Json spoiled = to_payload(base);
    c.spoil(spoiled);
    EXPECT_THROW(decode(spoiled), ValueError) << c.why;
  }
}

// Owner leases and reconcile ----------------------------------------------------------------

TEST_F(TaskHistory, OwnerLeaseIsExclusiveAndLeavesItsFile) {
  // The lock file lies in a directory beside the catalogue, named after the catalogue file plus a
  // suffix, with one file for each owner token.
  const fs::path path = owner_path(catalogue(), owner);
  EXPECT_EQ(path, fs::path(catalogue().string() + ".task-owners") / (owner + ".lock"));
  EXPECT_EQ(error_text([&] { owner_lease(catalogue(), "ABC"); }), "Invalid runtime owner token");
  {
    // The inner block limits the life of the lease; leaving it releases the hold before the checks
    // that follow.
    const OwnerLease lease = owner_lease(catalogue(), owner);
    EXPECT_EQ(test::read_file(path), "0");
    // The lease is exclusive within one process too, not just between processes. The exception
    // carries the token, so a caller can tell whose lease is taken.
    try {
      owner_lease(catalogue(), owner);
      ADD_FAILURE() << "a second hold in one process must be refused";
    } catch (const OwnerBusy& busy) {
      EXPECT_EQ(busy.token(), owner);
    }
  }
  // Releasing leaves the file in place. Reconcile depends on this: a file that exists but is not
  // held marks an owner that has exited, while an owner without a file is left alone.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_NO_THROW(owner_lease(catalogue(), owner));
}

TEST_F(TaskHistory, ReconcileInterruptsOnlyTasksOfExitedOwners) {
  // Four kinds of owner: dead took a lease and let it go, live is held by a second process, absent
  // never had a lease file, and mine is held by this process.
  const std::string dead = new_token(), live = new_token(), absent = new_token(), mine = new_token();
  { const OwnerLease once = owner_lease(catalogue(), dead); }
  // A real second process holds this lock, so the check works across process borders.
  test::Helper other({"hold-file-lock", QString::fromStdString(owner_path(catalogue(), live).string())});
  // Waits for the helper's message that it has the lock; reconciling earlier could find the
  // owner's lease free.
  ASSERT_EQ(other.first_line(), "held");
  const OwnerLease own = owner_lease(catalogue(), mine);

  // These three cover what an interruption must carry over: progress, an earlier result with a
  // reference, and a task that never started.
  Snapshot running = task(dead, State::RUNNING, 4);
  running.started_at = iso_utc(T0 - 5 * SECOND);
  running.progress = Progress(running.id, 2, "Reading", 3, 9);
  Snapshot finishing = task(dead, State::FINISHING, 6);
  finishing.result = Result(State::FAILED, "backup-run:" + HEX, "disk full");
  const Snapshot queued = task(dead, State::QUEUED, 0);
  const std::vector<Snapshot> interrupted{running, finishing, queued};

  // The owner is dead here as well, but an external task is exempt from the interruption.
  Snapshot external = task(dead, State::RUNNING);
  external.spec = Spec({.kind = "backup.create", .scope = "Job", .owner = dead, .external = true});
  // Each entry has a different reason to be left alone: already finished, external, owner alive
  // elsewhere, owner without a lease file, owner in this process, and an owner that is no valid
  // token. The order matters, since index 2 is used again at the end.
  const std::vector<Snapshot> untouched{task(dead, State::SUCCEEDED), external,
                                        task(live, State::RUNNING),   task(absent, State::RUNNING),
                                        task(mine, State::STOPPING),  task("not-a-token", State::RUNNING)};
  for (const auto& s : interrupted) history->save(s);
  for (const auto& s : untouched) history->save(s);
  std::vector<db::TaskSummary> before;
  for (const auto& s : untouched) before.push_back(*row(s.id));

  // Moves the clock so that the finish time set by reconcile() differs from the creation time.
  clock::set_source([] { return T0 + 30 * SECOND; });
  EXPECT_EQ(history->reconcile(), 3);

  for (const auto& s : interrupted) {
    const auto r = row(s.id);
    // Builds the expected row from the original: the state changes, the revision rises by one (4
    // to 5, 6 to 7, 0 to 1) and the finish time is set. The rest, progress included, stays.
    Snapshot expected = s;
    expected.state = State::INTERRUPTED;
    expected.revision = s.revision + 1;
    expected.finished_at = iso_utc(T0 + 30 * SECOND);
    // A reference from an earlier result is kept so the task still points at its run, but the old
    // error, here "disk full", gives way to the interruption text.
    expected.result = Result(State::INTERRUPTED, s.result ? s.result->reference : std::nullopt,
                             "Runtime owner exited; fresh submission required");
    EXPECT_EQ(*r, (db::TaskSummary{s.id, dead, "interrupted", s.revision + 1, s.created_at, expected.finished_at,
                                   to_payload(expected)}))
        << to_text(s.state);
  }
  for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(row(untouched[i].id), before[i]) << i;

  // The second process has ended: its owner is gone too.
  EXPECT_EQ(other.finish(), 0);
  // One, not four: the three tasks interrupted before are terminal now, so just the task of the
  // ended helper is left to interrupt.
  EXPECT_EQ(history->reconcile(), 1);
  EXPECT_EQ(row(untouched[2].id)->state, "interrupted");
}

// Settings ----------------------------------------------------------------------------------

TEST_F(TaskHistory, SettingsRangesAndTexts) {
  // Puts the setting into one of three forms and loads it in a second session: a null pointer
  // leaves no row, the text "NULL" stores an SQL null, and anything else is stored as it stands.
  // Writing the SQL directly allows values that save() would not produce.
  const auto load_stored = [&](const char* json) {
    db::session_scope(engine, [&](db::Session& s) {
      s.exec("DELETE FROM app_setting");
      if (json) {
        s.exec("INSERT INTO app_setting (key, value) VALUES ('task_execution', ?)",
               {std::string_view(json) == "NULL" ? db::Value() : db::Value(std::string(json))});
      }
    });
    return db::session_scope(engine, [](db::Session& s) { return load(s); });
  };
  const std::string concurrency = "Task concurrency must be an integer from one to four";
  const std::string limit = "Task history limit must be an integer from one to 10000";
  // Either loaded is set or error is; an empty loaded means that load() has to throw with that
  // text.
  struct Case {
    const char* stored;
    std::optional<Settings> loaded;
    std::string error;
  };
  // No row, a null and an empty object give the defaults 2 and 200, and a missing key takes its
  // default separately. Types are strict, so true and 2.0 are refused although they could be read
  // as numbers in range. The largest unsigned 64-bit number does not fit a signed one and must
  // still end in the range message.
  const Case cases[] = {
      {nullptr, Settings(2, 200), ""},
      {"NULL", Settings(2, 200), ""},
      {"{}", Settings(2, 200), ""},
      {"{\"max_parallel\": 3}", Settings(3, 200), ""},
      {"{\"max_parallel\": 1, \"history_limit\": 10000}", Settings(1, 10000), ""},
      {"{\"max_parallel\": 5, \"history_limit\": 200}", {}, concurrency},
      {"{\"max_parallel\": 0}", {}, concurrency},
      {"{\"max_parallel\": true}", {}, concurrency},
      {"{\"max_parallel\": 2.0}", {}, concurrency},
      {"{\"history_limit\": 0}", {}, limit},
      {"{\"history_limit\": 10001}", {}, limit},
      {"{\"history_limit\": 1.5}", {}, limit},
      {"{\"history_limit\": 18446744073709551615}", {}, limit},
      {"{\"max_parallel\": 2, \"colour\": 1}", {}, "Unexpected task execution setting: colour"},
      {"[2, 200]", {}, "Task execution settings must be an object"},
  };
  for (const auto& c : cases) {
    const char* label = c.stored ? c.stored : "no row";
    if (c.loaded) {
      EXPECT_EQ(load_stored(c.stored), *c.loaded) << label;
    } else {
      EXPECT_EQ(error_text([&] { load_stored(c.stored); }), c.error) << label;
    }
  }
  // The constructor applies the same ranges, so settings out of range cannot be built in code
  // either.
  EXPECT_EQ(error_text([] { Settings(5); }), concurrency);
  EXPECT_EQ(error_text([] { Settings(2, 0); }), limit);

  // The second save must replace the first: one row remains, and it holds 4.
  db::session_scope(engine, [](db::Session& s) { save(s, Settings(3, 50)); });
  db::session_scope(engine, [](db::Session& s) { save(s, Settings(4, 50)); });
  const auto rows =
      db::session_scope(engine, [](db::Session& s) { return s.query("SELECT key, value FROM app_setting"); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text(0), "task_execution");
  EXPECT_EQ(rows[0].text(1), "{\"max_parallel\": 4, \"history_limit\": 50}");
}

// Persistence worker ------------------------------------------------------------------------

namespace {

// Collects what the worker reports, on the worker's thread.
class Recorder {
 public:
  Persistence::Callbacks callbacks() {
    return {[this](const Delivery& d) {
              std::lock_guard lock(mutex_);
              deliveries_.push_back(d);
              changed_.notify_all();
            },
            [this] {
              std::lock_guard lock(mutex_);
              ++stops_;
              changed_.notify_all();
            }};
  }
  // Waits until `n` jobs were answered.
  void wait_for(size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return deliveries_.size() >= n; });
  }
  // Hands out a copy made under the lock, so the test can read it while the worker adds more.
  std::vector<Delivery> deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  int stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivery> deliveries_;
  int stops_ = 0;
};

// Fails with `error` on the first `failures` calls, then answers `value`.
Persistence::Job failing(int failures, std::function<void()> error, std::shared_ptr<std::atomic<int>> calls) {
  // The counter is raised before the comparison: with failures = 2, calls 1 and 2 throw and call 3
  // returns 42. The error function has to throw, or the job would go on to the answer. The shared
  // counter lets the test read the number of attempts afterwards.
  return [failures, error, calls]() -> std::any {
    if (++*calls <= failures) error();
    return 42;
  };
}

void busy() { throw db::CatalogueBusy(); }
// Hides the lock error inside another exception, so the worker has to follow the nested causes to
// see that a retry makes sense.
void locked_inside() {
  try {
    throw db::OperationalError("database is locked");
  } catch (...) {
    std::throw_with_nested(RuntimeError("storing the task failed"));
  }
}
void invalid() { throw ValueError("bad value"); }

}  // namespace

TEST_F(TaskHistory, BusyCatalogueIsRetriedEightTimesWithGrowingWaits) {
  std::vector<double> waits;  // the worker's only, read after it ended
  // Records each wait instead of sleeping, so the test takes no real time for them.
  clock::set_sleeper([&](double s) { waits.push_back(s); });
  struct Case {
    const char* why;
    int failures;
    std::function<void()> error;
    int calls;
    bool ok;
    std::vector<double> waits;
  };
  // Doubles from 0.05 and is capped at 1.0: after 0.8 would come 1.6, which becomes 1.0. Eight
  // attempts have seven waits between them, as nothing is waited for after the last.
  const std::vector<double> seven{0.05, 0.1, 0.2, 0.4, 0.8, 1.0, 1.0};
  const Case cases[] = {
      {"busy seven times, then stored", 7, busy, 8, true, seven},
      {"busy on all eight attempts", 100, busy, 8, false, seven},
      {"SQLite's lock error in the cause chain", 2, locked_inside, 3, true, {0.05, 0.1}},
      {"any other error is not retried", 1, invalid, 1, false, {}},
  };
  for (const auto& c : cases) {
    waits.clear();
    Recorder recorder;
    auto calls = std::make_shared<std::atomic<int>>(0);
    {
      // The worker lives just in this block; leaving it ends the thread, and after that waits and
      // the answers can be read without a race.
      Persistence worker(*history, owner, recorder.callbacks());
      worker.enqueue({"queued", "t", 0}, failing(c.failures, c.error, calls));
      // A second job shows that the worker goes on after a job that failed for good.
      worker.enqueue({"bootstrap"}, [] { return std::any(std::string("next")); });
      worker.finish();
    }
    const auto answers = recorder.deliveries();
    ASSERT_EQ(answers.size(), 2u) << c.why;
    EXPECT_EQ(answers[0].key, (JobKey{"queued", "t", 0})) << c.why;
    EXPECT_EQ(answers[0].ok(), c.ok) << c.why;
    if (c.ok) {
      EXPECT_EQ(std::any_cast<int>(answers[0].value), 42) << c.why;
    } else {
      EXPECT_FALSE(answers[0].value.has_value()) << c.why;
    }
    EXPECT_EQ(calls->load(), c.calls) << c.why;
    EXPECT_EQ(waits, c.waits) << c.why;
    EXPECT_EQ(std::any_cast<std::string>(answers[1].value), "next") << c.why;
    EXPECT_EQ(recorder.stops(), 1) << c.why;
  }
  EXPECT_DOUBLE_EQ(std::accumulate(seven.begin(), seven.end(), 0.0), 3.55);
  // The key's text reads like a tuple: strings in quotes, numbers bare, and a trailing comma when
  // there is a single element.
  EXPECT_EQ(JobKey({"queued", "t", 0}).text(), "('queued', 't', 0)");
  EXPECT_EQ(JobKey({"bootstrap"}).text(), "('bootstrap',)");
}

TEST_F(TaskHistory, WorkerRunsJobsInOrderUnderItsLeaseAndTheSharedActivity) {
  Recorder recorder;
  std::optional<Persistence> worker;
  worker.emplace(*history, owner, recorder.callbacks());
  const Snapshot s = task(owner, State::QUEUED, 0);
  const std::string path = catalogue().string();
  const std::string me = owner;
  // The job captures copies of the history and the snapshot, because it runs later on the worker's
  // thread.
  worker->enqueue({"queued", s.id, 0}, [h = *history, s] {
    h.save(s);
    return std::any();
  });
  // Runs on the worker's thread and reports what holds there. Taking the owner's lease has to fail
  // with OwnerBusy, since the worker itself holds it while it runs jobs.
  worker->enqueue({"values", "facts"}, [path, me] {
    bool lease_held = false;
    try {
      owner_lease(path, me);
    } catch (const OwnerBusy&) {
      lease_held = true;
    }
    return std::any(std::make_tuple(threads::current_name(), db::ownership::share_depth(), lease_held));
  });
  // Finishing closes the queue to new jobs, so the late one is refused, but the two already queued
  // still run and are answered.
  worker->finish();
  EXPECT_THROW(worker->enqueue({"late"}, [] { return std::any(); }), RuntimeError);
  worker->join();
  EXPECT_TRUE(worker->ended());

  const auto answers = recorder.deliveries();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].ok()) << answers[0].error_text();
  EXPECT_EQ(row(s.id)->state, "queued");
  const auto [name, depth, lease_held] = std::any_cast<std::tuple<std::string, int, bool>>(answers[1].value);
  EXPECT_EQ(name, "task-history");
  // A depth above zero means that the job ran inside a shared activity on the catalogue.
  EXPECT_GT(depth, 0);
  EXPECT_TRUE(lease_held);
  EXPECT_EQ(recorder.stops(), 1);
  EXPECT_NO_THROW(owner_lease(catalogue(), owner)) << "the lease ends with the worker";
}

TEST_F(TaskHistory, WorkerWaitsOutAnotherWriterAndReportsALeaseHeldElsewhere) {
  // Another thread of this process writes the catalogue exclusively; the worker's first
  // wait lets it finish.
  std::promise<void> taken, release;
  // Holds the catalogue exclusively until released. The two promises fix the order: the worker is
  // not started before the activity is taken, and the activity does not end before the worker has
  // had to wait.
  std::thread writer([&] {
    auto activity = db::ownership::activity(catalogue(), true);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  std::vector<double> waits;
  // Runs on the worker's thread in place of a sleep. The first wait releases the writer and joins
  // it, so the next attempt is sure to find the catalogue free. A promise can be set just once,
  // hence the check for the first wait.
  clock::set_sleeper([&](double s) {
    if (waits.empty()) {
      release.set_value();
      writer.join();
    }
    waits.push_back(s);
  });

  std::optional<OwnerLease> elsewhere;
  Recorder recorder;
  Persistence worker(*history, owner, recorder.callbacks());
  const Snapshot s = task(owner, State::QUEUED, 0);
  worker.enqueue({"queued", s.id, 0}, [h = *history, s] {
    h.save(s);
    return std::any();
  });
  recorder.wait_for(1);
  EXPECT_TRUE(recorder.deliveries()[0].ok()) << recorder.deliveries()[0].error_text();
  // Exactly one wait: the first attempt met the writer and the second succeeded.
  EXPECT_EQ(waits, std::vector<double>{0.05});
  EXPECT_TRUE(row(s.id));
  // Ends this worker before waits is cleared and used for the second part.
  worker.finish();
  worker.join();

  // A lease that another holder has is the job's error, without retries; the next job tries
  // again.
  waits.clear();
  const std::string token = new_token();
  elsewhere = owner_lease(catalogue(), token);
  Recorder second;
  Persistence blocked(*history, token, second.callbacks());
  blocked.enqueue({"bootstrap"}, [] { return std::any(1); });
  // Waits for the refusal before the lease is released; otherwise the first job might find it free
  // and succeed.
  second.wait_for(1);
  elsewhere.reset();
  blocked.enqueue({"bootstrap"}, [] { return std::any(2); });
  second.wait_for(2);
  const auto answers = second.deliveries();
  // The lease conflict arrives as a stored exception in the delivery, with its type kept, so
  // rethrowing it gives back OwnerBusy and the token.
  EXPECT_FALSE(answers[0].ok());
  try {
    std::rethrow_exception(answers[0].error);
  } catch (const OwnerBusy& e) {
    EXPECT_EQ(e.token(), token);
  } catch (...) {
    ADD_FAILURE() << "expected OwnerBusy";
  }
  EXPECT_TRUE(answers[1].ok());
  // No waits at all: a held lease is not treated like a busy catalogue, and the second job
  // succeeded because it tried for the lease anew.
  EXPECT_TRUE(waits.empty());
}
