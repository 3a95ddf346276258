/*
 * Drives TaskController against a real catalogue file and checks its in-memory task states, its
 * signals and the rows it stores. Submitted tasks run in CallableAdapters on worker threads, while
 * bookkeeping writes are answered later through the event loop, so the tests wait on states or
 * signal counts before they look. Two tools fix the timing: a Gate holds a task function or a
 * retry sleep, and an exclusive hold on the catalogue makes writes fail or wait. Release the hold
 * before opening a retry gate, or the retry meets a busy catalogue again. The fixture records each
 * runtime's signals and drains the runtimes before it disposes of the engine.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "support/catalogue_hold.hpp"
#include "support/profile.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::tasks;
using namespace corvane::task_controller;
using task_adapters::CallableAdapter;

namespace {

// Both values are in microseconds, the unit of clock::now_us, so T0 + 60 * SECOND is one minute
// after T0.
constexpr int64_t T0 = 1'800'000'000'000'000;
constexpr int64_t SECOND = 1'000'000;
// A well-formed 32-digit id that serves as an owner other than the runtime under test, and as the
// run id in report references.
const std::string HEX = "0123456789abcdef0123456789abcdef";

// Returns the message of the expected exception type E. A call that does not throw gives a marker
// text, so the comparison fails and shows it; an exception of another type passes through and
// fails the test by itself.
template <class E, class F>
std::string refusal(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.message();
  }
  return "<no refusal>";
}

// Keeps the order of the blocks, so comparing with a vector checks their order and that no further
// reason is present.
std::vector<std::string> codes(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.code);
  return out;
}

Outcome success(std::string reference) { return Result(State::SUCCEEDED, std::move(reference)); }

Spec spec(std::string scope, std::vector<Claim> claims = {}) {
  return Spec({.kind = "catalogue.scan", .scope = std::move(scope), .claims = std::move(claims)});
}

// Everything a runtime signalled.
struct Signals {
  // Holds state changes and ready in one sequence, so a test can tell which came first; the other
  // signals go to their own lists.
  std::vector<std::string> events;
  std::vector<Snapshot> changed;
  std::vector<Progress> progress;
  std::vector<std::pair<std::string, std::string>> failed;
  std::vector<task_history::Settings> policies;
  std::vector<std::tuple<std::string, std::any, std::string>> values;
  std::vector<std::pair<int64_t, std::vector<Snapshot>>> histories;
  std::vector<std::tuple<int64_t, std::any, std::string>> reports;
  std::vector<std::string> stop_requests;
  // Counts persistence_changed. Tests wait for an exact count to know that earlier bookkeeping is
  // done before they make the catalogue busy.
  int answers = 0;
  int admission = 0;
  bool ready = false;
  bool finished = false;

  // The lambdas keep this object's address, so it must not move or die while the runtime can still
  // signal.
  void attach(TaskController& rt) {
    QObject::connect(&rt, &TaskController::changed, [this](const Snapshot& s) {
      changed.push_back(s);
      events.push_back(std::string("changed ") + std::string(to_text(s.state)) + " " + s.spec.scope);
    });
    QObject::connect(&rt, &TaskController::progress, [this](const Progress& p) { progress.push_back(p); });
    QObject::connect(&rt, &TaskController::persistence_failed,
                     [this](const std::string& id, const std::string& text) { failed.emplace_back(id, text); });
    QObject::connect(&rt, &TaskController::persistence_changed, [this] { ++answers; });
    QObject::connect(&rt, &TaskController::ready, [this] {
      ready = true;
      events.push_back("ready");
    });
    QObject::connect(&rt, &TaskController::policy_changed,
                     [this](const task_history::Settings& s) { policies.push_back(s); });
    QObject::connect(&rt, &TaskController::admission_changed, [this] { ++admission; });
    QObject::connect(
        &rt, &TaskController::values_loaded,
        [this](const std::string& k, const std::any& v, const std::string& e) { values.emplace_back(k, v, e); });
    QObject::connect(&rt, &TaskController::history_loaded,
                     [this](int64_t g, const std::vector<Snapshot>& rows) { histories.emplace_back(g, rows); });
    QObject::connect(&rt, &TaskController::report_loaded,
                     [this](int64_t r, const std::any& v, const std::string& e) { reports.emplace_back(r, v, e); });
    QObject::connect(&rt, &TaskController::external_stop_requested,
                     [this](const std::string& id) { stop_requests.push_back(id); });
    QObject::connect(&rt, &TaskController::shutdown_finished, [this] { finished = true; });
  }
  // Finds the first answer for a key, or null when none came yet. The pointer goes into a vector
  // that later answers may reallocate, so look it up again after running the event loop instead of
  // keeping it.
  const std::tuple<std::string, std::any, std::string>* value(const std::string& key) const {
    for (const auto& v : values) {
      if (std::get<0>(v) == key) return &v;
    }
    return nullptr;
  }
};

class TaskRuntime : public test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // Replaces the real retry delay: sleeps are counted and return at once, or block on a gate
    // when a test has set one. The sleeper runs off the test thread, hence the atomic members.
    clock::set_sleeper([this](double) {
      ++sleeps;
      if (test::Gate* gate = sleep_gate.load()) gate->pass();
    });
    engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
  }

  // The order matters. The gate pointer is cleared first, since it points to a local of a finished
  // test. Each runtime that still exists is drained, or abandoned and drained again if its writes
  // cannot finish, before it is deleted; the engine goes after them because runtimes use it.
  void TearDown() override {
    sleep_gate = nullptr;
    for (auto& [rt, sig] : runtimes) {
      // A test may have deleted the runtime itself; the QPointer is null then.
      if (!rt) continue;
      if (!rt->closed() && rt->drain(test::WAIT_MS).state != DrainState::CLOSED) {
        rt->abandon();
        rt->drain(test::WAIT_MS);
      }
      delete rt.data();
    }
    runtimes.clear();
    engine->dispose();
    ProfileTest::TearDown();
  }

  // A runtime on the test's catalogue, with its signals recorded.
  TaskController& runtime(std::shared_ptr<db::Engine> on = nullptr) {
    // Signals are attached before control returns to the event loop, so even the bootstrap's
    // answers are recorded. The position in runtimes is the index that sig takes.
    auto* rt = new TaskController(on ? on : engine);
    runtimes.emplace_back(rt, std::make_unique<Signals>());
    runtimes.back().second->attach(*rt);
    return *rt;
  }
  Signals& sig(size_t index = 0) { return *runtimes.at(index).second; }
  TaskController& ready_runtime() {
    TaskController& rt = runtime();
    // EXPECT is needed because ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(test::wait_until([&] { return rt.is_ready(); }));
    return rt;
  }

  // Reads the state in memory, which may be ahead of what row finds in the catalogue; several
  // tests compare the two to show that a write is still missing.
  State state(const TaskController& rt, const std::string& id) { return rt.registry().at(id).state; }
  std::optional<db::TaskSummary> row(const std::string& id) {
    return db::session_scope(engine, [&](db::Session& s) { return db::get<db::TaskSummary>(s, db::Params{id}); });
  }
  // Holds the catalogue exclusively on this thread: every bookkeeping write meets a busy
  // catalogue until it is released.
  db::ownership::ActivityLease hold_catalogue() { return test::hold_catalogue_when_free(engine->path()); }

  std::shared_ptr<db::Engine> engine;
  std::atomic<int> sleeps = 0;
  // Clear this before opening the gate it points to, so that later sleeps do not reach for a gate
  // that is about to go away.
  std::atomic<test::Gate*> sleep_gate = nullptr;
  // The Signals sit behind a unique_ptr so that their addresses, captured by the connections,
  // survive growth of the vector.
  std::vector<std::pair<QPointer<TaskController>, std::unique_ptr<Signals>>> runtimes;
};

// A task function that reports once (so the test sees it running), then waits for the gate.
CallableAdapter* gated(test::Gate& gate, Outcome outcome) {
  // The gate is captured by reference and must outlive the run; the outcome is copied. The adapter
  // is returned without a parent, as submit demands.
  return new CallableAdapter([&gate, outcome](const Context& c) {
    c.report(Progress(c.task_id, 1, "working"));
    gate.pass();
    return outcome;
  });
}

CallableAdapter* returning(Outcome outcome) {
  return new CallableAdapter([outcome](const Context&) { return outcome; });
}

// A task that runs until it is asked to stop.
CallableAdapter* until_stopped() {
  return new CallableAdapter([](const Context& c) -> Outcome {
    c.report(Progress(c.task_id, 1, "working"));
    while (!c.stop->wait(30)) {
    }
    // Leaves by an exception once the stop is set, so the task ends as cancelled and the success
    // below is not reached.
    c.checkpoint();
    return success("never");
  });
}

}  // namespace

TEST_F(TaskRuntime, TaskSubmittedBeforeBootstrapIsStoredWaitsUntilReady) {
  test::Gate retry;
  sleep_gate = &retry;
  // Taken before the runtime exists, so that the bootstrap's first attempt is sure to find the
  // catalogue busy.
  auto held = hold_catalogue();
  TaskController& rt = runtime();
  ASSERT_TRUE(retry.arrived(1));  // the bootstrap met the busy catalogue and waits to retry

  const Spec request = spec("/data");
  EXPECT_EQ(codes(rt.availability(request)), std::vector<std::string>{"policy_loading"});
  const std::string id = rt.submit(request, returning(success("scan-root:1")));
  EXPECT_FALSE(rt.is_ready());
  EXPECT_EQ(codes(rt.waiting_reasons(id)), (std::vector<std::string>{"policy_loading", "persistence_pending"}));
  // Even an explicit pump must not start a task while the policy is unknown.
  rt.pump();
  EXPECT_EQ(state(rt, id), State::QUEUED);

  // The catalogue is freed before the sleeping retry wakes, so the next attempt succeeds.
  held.release();
  sleep_gate = nullptr;
  retry.open();
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::SUCCEEDED; }));
  const auto& events = sig().events;
  const auto ready_at = std::ranges::find(events, "ready");
  const auto running_at = std::ranges::find(events, "changed running /data");
  ASSERT_NE(running_at, events.end());
  // If ready had not been signalled, ready_at would be the end iterator and this comparison would
  // fail too.
  EXPECT_LT(ready_at, running_at);
  EXPECT_EQ(sig().policies, std::vector<task_history::Settings>{task_history::Settings()});
  EXPECT_EQ(row(id)->state, "succeeded");
}

// A task's claims are given up when its terminal state is stored, not when its function returns.
// The second task claims a folder inside the first one's, /data/m31/night under /data/m31, so it
// shows whether the claim is still held.
TEST_F(TaskRuntime, FailedTerminalWriteKeepsTheClaimsUntilItIsRetried) {
  TaskController& rt = ready_runtime();
  const Claim source(Resource::SOURCE, "/data/m31");
  test::Gate first_gate, second_gate;
  const auto first = rt.submit(spec("/data/m31", {source}), gated(first_gate, success("scan-root:1")));
  ASSERT_TRUE(test::wait_until([&] { return sig().progress.size() == 1; }));
  const auto second = rt.submit(spec("/data/m31/night", {source}), gated(second_gate, success("scan-root:2")));
  // bootstrap, first queued, start, progress, second queued
  ASSERT_TRUE(test::wait_until([&] { return sig().answers == 5; }));
  EXPECT_EQ(codes(rt.waiting_reasons(second)), std::vector<std::string>{"resource"});

  auto held = hold_catalogue();
  first_gate.open();
  ASSERT_TRUE(test::wait_until([&] { return sig().failed.size() == 2; }));  // finishing, terminal
  EXPECT_EQ(sig().failed[1].first, first);
  EXPECT_EQ(sleeps, 14);  // seven waits per write: eight attempts each
  // The function has returned and its result is known in memory, but the stored row still says
  // running, because neither later write got through.
  EXPECT_EQ(state(rt, first), State::FINISHING);
  EXPECT_EQ(rt.registry().at(first).result, Result(State::SUCCEEDED, "scan-root:1"));
  EXPECT_TRUE(rt.registry().held().contains(first));
  EXPECT_EQ(codes(rt.waiting_reasons(first)), std::vector<std::string>{"persistence_failed"});
  EXPECT_EQ(codes(rt.waiting_reasons(second)), std::vector<std::string>{"resource"});
  EXPECT_EQ(rt.persistence_errors().size(), 2u);
  EXPECT_FALSE(rt.persistence_errors()[0].empty());
  EXPECT_EQ(row(first)->state, "running");

  held.release();
  // Retries both kept writes. Storing the terminal one frees the claim, and that lets the second
  // task start.
  rt.retry_persistence();
  ASSERT_TRUE(
      test::wait_until([&] { return state(rt, first) == State::SUCCEEDED && state(rt, second) == State::RUNNING; }));
  EXPECT_TRUE(rt.persistence_errors().empty());
  EXPECT_EQ(row(first)->state, "succeeded");
  EXPECT_EQ(task_history::decode(row(first)->payload).result, Result(State::SUCCEEDED, "scan-root:1"));
  second_gate.open();
  ASSERT_TRUE(test::wait_until([&] { return state(rt, second) == State::SUCCEEDED; }));
}

TEST_F(TaskRuntime, EveryProgressReportIsSignalledButWritesAreThrottled) {
  auto readings = std::make_shared<std::atomic<int>>(0);
  // Time moves 0.015 s per reading and not with the wall clock, so a slow machine cannot stretch
  // the reports over a longer span and let a second progress write through. The source is set
  // before the runtime is created, and the shared pointer keeps the counter alive for readings
  // after the test body.
  clock::set_monotonic_source([readings] { return 100.0 + 0.015 * (*readings)++; });  // 20 reports: 0.3 s
  TaskController& rt = ready_runtime();
  test::Gate gate;
  const auto id = rt.submit(spec("/data"), new CallableAdapter([&gate](const Context& c) {
                              for (int i = 1; i <= 20; ++i) c.report(Progress(c.task_id, i, "reading", i, 20));
                              // Sequence 20 was already reported, and a repeated number does not
                              // count as progress; the last recorded message therefore stays
                              // "reading".
                              c.report(Progress(c.task_id, 20, "late"));  // does not rise: dropped
                              gate.pass();
                              return success("scan-root:3");
                            }));
  ASSERT_TRUE(test::wait_until([&] { return sig().progress.size() == 20; }));
  ASSERT_TRUE(test::wait_until([&] { return sig().answers == 4; }));  // bootstrap, queued, start, one progress
  EXPECT_EQ(row(id)->payload["progress"]["sequence"], 1);
  // Counted while the gate still holds the task, so snapshots of its later states cannot add to
  // the 20.
  const auto with_progress =
      std::ranges::count_if(sig().changed, [](const Snapshot& s) { return s.progress.has_value(); });
  EXPECT_EQ(with_progress, 20);

  gate.open();
  // Four answers came before the gate opened; finishing and terminal make six. A stored write for
  // each report would give far more.
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::SUCCEEDED && sig().answers >= 6; }));
  EXPECT_EQ(sig().answers, 6);  // then finishing and terminal only
  EXPECT_EQ(sig().progress.back(), Progress(id, 20, "reading", 20, 20));
}

// A deferral asks for another run, which takes a new adapter. With no factory to make one, the
// task ends as failed at once and does not wait for its retry time.
TEST_F(TaskRuntime, DeferralWithoutARetryFactoryFails) {
  TaskController& rt = ready_runtime();
  const auto id = rt.submit(spec("/data"), returning(Deferral{iso_utc(clock::now_us() + 60 * SECOND), "Waiting"}));
  ASSERT_TRUE(test::wait_until([&] { return rt.registry().at(id).terminal(); }));
  EXPECT_EQ(rt.registry().at(id).result,
            Result(State::FAILED, std::nullopt, "This execution cannot be retried automatically"));
}

TEST_F(TaskRuntime, DeferralWithARetryFactoryQueuesTheTaskAgainAndPreparesItAgain) {
  auto now = std::make_shared<std::atomic<int64_t>>(T0);
  // The test sets the time by hand, so the one-minute backoff passes without waiting. The source
  // shares ownership of the value because the clock may be read during TearDown, after this
  // function has returned.
  clock::set_source([now] { return now->load(); });
  TaskController& rt = ready_runtime();
  std::atomic<int> preparations = 0;
  int fresh_adapters = 0;
  QPointer<CallableAdapter> first = returning(Deferral{iso_utc(T0 + 60 * SECOND), "Waiting for the disk"});
  // The preparation runs before each start and returns the spec to use, here adding a claim that
  // the submitted spec lacks. The factory supplies the adapter for the second run, since an
  // adapter can execute only once.
  const auto id = rt.submit(
      spec("/data"), first,
      [&](const StopEvent&) -> std::optional<Spec> {
        ++preparations;
        return spec("/data", {Claim(Resource::SOURCE, "/data")});
      },
      [&]() -> ExecutionAdapter* {
        ++fresh_adapters;
        return returning(success("scan-root:9"));
      });
  ASSERT_TRUE(test::wait_until([&] {
    const Snapshot& s = rt.registry().at(id);
    return s.state == State::QUEUED && s.retry_at.has_value();
  }));
  // Back in the queue, the task has no result, and the deferral's text becomes its progress
  // message with sequence 0.
  const Snapshot& waiting = rt.registry().at(id);
  EXPECT_EQ(waiting.progress, Progress(id, 0, "Waiting for the disk"));
  EXPECT_EQ(waiting.result, std::nullopt);
  EXPECT_EQ(codes(rt.waiting_reasons(id)), (std::vector<std::string>{"persistence_pending", "retry_backoff"}));
  EXPECT_EQ(row(id)->state, "queued");
  // The used adapter is deleted through the event loop, so its end has to be waited for.
  EXPECT_TRUE(test::wait_until([&] { return first.isNull(); }));
  EXPECT_EQ(fresh_adapters, 1);
  EXPECT_EQ(preparations, 1);

  // One second past the retry time of T0 + 60 s. The pump makes the runtime look at the new time
  // now, and the task is prepared a second time before it runs.
  now->store(T0 + 61 * SECOND);
  rt.pump();
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::SUCCEEDED; }));
  EXPECT_EQ(preparations, 2);
  EXPECT_EQ(rt.registry().at(id).result, Result(State::SUCCEEDED, "scan-root:9"));
  EXPECT_EQ(rt.registry().at(id).spec.claims.front(), Claim(Resource::SOURCE, "/data"));
}

// Once the runtime is closing, a deferral may not put the task back in the queue, or the drain
// could not end. It finishes as cancelled and no new adapter is made.
TEST_F(TaskRuntime, DeferralWhileClosingEndsCancelled) {
  TaskController& rt = ready_runtime();
  test::Gate gate;
  int fresh_adapters = 0;
  Spec request({.kind = "backup.create", .scope = "Nightly", .cancellable = false});
  const auto id = rt.submit(request, gated(gate, Deferral{iso_utc(clock::now_us() + 60 * SECOND), "Later"}), {},
                            [&]() -> ExecutionAdapter* {
                              ++fresh_adapters;
                              return returning(success("x"));
                            });
  // The task must be running before shutdown, because shutdown cancels an ordinary task that is
  // still queued.
  ASSERT_TRUE(test::wait_until([&] { return sig().progress.size() == 1; }));
  rt.shutdown();
  EXPECT_EQ(state(rt, id), State::RUNNING);  // not cancellable: it runs to its end
  gate.open();
  EXPECT_EQ(rt.drain(test::WAIT_MS).state, DrainState::CLOSED);
  EXPECT_EQ(rt.registry().at(id).result, Result(State::CANCELLED));
  EXPECT_EQ(row(id)->state, "cancelled");
  EXPECT_EQ(fresh_adapters, 0);
}

// Four tasks cover the ways through a shutdown: a running one that can stop, a running one that
// cannot, a queued one that is cancelled, and a queued one marked to finish, which still runs
// afterwards.
TEST_F(TaskRuntime, ShutdownStopsWhatCanStopFinishesTheRestAndDrains) {
  TaskController& rt = ready_runtime();
  test::Gate keep_gate;
  const auto stoppable = rt.submit(spec("stoppable"), until_stopped());
  const auto keeps = rt.submit(Spec({.kind = "catalogue.snapshot", .scope = "keeps", .cancellable = false}),
                               gated(keep_gate, success("/copies/a.sqlite3")));
  ASSERT_TRUE(test::wait_until([&] { return sig().progress.size() == 2; }));
  const auto waiting = rt.submit(spec("waiting"), returning(success("w")));
  const auto finishing = rt.submit(
      Spec({.kind = "catalogue.snapshot", .scope = "finishing", .finish_on_shutdown = true}), returning(success("f")));
  // The two running tasks use up the limit, so both others stay queued for capacity alone when
  // shutdown is called.
  ASSERT_TRUE(test::wait_until([&] {
    return codes(rt.waiting_reasons(waiting)) == std::vector<std::string>{"capacity"} &&
           codes(rt.waiting_reasons(finishing)) == std::vector<std::string>{"capacity"};
  }));

  std::map<std::string, std::string> stored_at_finish;
  // The rows are read inside the signal, which proves that the final states were already stored
  // when shutdown_finished was sent.
  QObject::connect(&rt, &TaskController::shutdown_finished, [&] {
    for (const auto& id : {stoppable, keeps, waiting, finishing}) stored_at_finish[id] = row(id)->state;
  });
  rt.shutdown();
  // A repeated shutdown changes nothing: admission_changed is still counted once.
  rt.shutdown();
  EXPECT_EQ(sig().admission, 1);
  EXPECT_FALSE(rt.accepting());
  // These states are checked before the event loop runs again, so they show what shutdown does by
  // itself.
  EXPECT_EQ(state(rt, waiting), State::CANCELLED);
  EXPECT_EQ(state(rt, stoppable), State::STOPPING);
  EXPECT_EQ(state(rt, keeps), State::RUNNING);
  EXPECT_EQ(state(rt, finishing), State::QUEUED);
  EXPECT_EQ(refusal<RuntimeError>([&] { rt.submit(spec("late"), returning(success("l"))); }),
            "Task admission has stopped");
  EXPECT_EQ(refusal<RuntimeError>([&] { rt.update_settings(task_history::Settings(3)); }), "Runtime is closing");
  EXPECT_EQ(refusal<RuntimeError>([&] { rt.load_history(1); }), "Runtime is closing");

  // The slot given up by the stopped task lets this one run, although new submissions are refused.
  ASSERT_TRUE(test::wait_until([&] { return state(rt, finishing) == State::SUCCEEDED; }));
  // With a zero time-out drain reports how things stand: one function is still executing, so the
  // runtime is busy and not stalled.
  const DrainStatus busy = rt.drain(0);
  EXPECT_EQ(busy.state, DrainState::BUSY);
  EXPECT_EQ(busy.executing, std::vector<std::string>{keeps});
  EXPECT_FALSE(sig().finished);

  keep_gate.open();
  EXPECT_EQ(rt.drain(test::WAIT_MS).state, DrainState::CLOSED);
  EXPECT_TRUE(rt.closed());
  EXPECT_EQ(stored_at_finish,
            (std::map<std::string, std::string>{
                {stoppable, "cancelled"}, {keeps, "succeeded"}, {waiting, "cancelled"}, {finishing, "succeeded"}}));
}

TEST_F(TaskRuntime, DrainStallsOnFailedWritesUntilTheCallerRetries) {
  TaskController& rt = ready_runtime();
  const auto id = rt.submit(spec("/data"), until_stopped());
  // The progress write must be done before the catalogue is held, so that the three errors below
  // come from the shutdown alone.
  ASSERT_TRUE(test::wait_until([&] { return sig().answers == 4; }));  // bootstrap, queued, start, progress
  auto held = hold_catalogue();
  // The drain gives up when nothing executes any more and the remaining writes have failed. It
  // returns STALLED and leaves the choice between a retry and abandon to the caller.
  const DrainStatus stalled = rt.drain(test::WAIT_MS);
  EXPECT_EQ(stalled.state, DrainState::STALLED);
  EXPECT_EQ(stalled.errors.size(), 3u);  // stopping, finishing, terminal
  EXPECT_TRUE(stalled.executing.empty());
  EXPECT_FALSE(rt.closed());
  EXPECT_EQ(state(rt, id), State::FINISHING);
  EXPECT_EQ(row(id)->state, "running");

  held.release();
  rt.retry_persistence();
  EXPECT_EQ(rt.drain(test::WAIT_MS).state, DrainState::CLOSED);
  EXPECT_EQ(row(id)->state, "cancelled");
}

// Giving up the failed writes lets the runtime close, at the price of a row that still says
// running. The next runtime on the same catalogue finds that row while it starts and stores it as
// interrupted.
TEST_F(TaskRuntime, AbandonedWritesAreLoggedAndTheNextRuntimeInterruptsTheTask) {
  std::vector<std::string> records;
  log::add_sink([&](const std::string& r) { records.push_back(r); });
  {
    TaskController& rt = ready_runtime();
    const auto id = rt.submit(spec("/data"), until_stopped());
    ASSERT_TRUE(test::wait_until([&] { return sig().answers == 4; }));
    auto held = hold_catalogue();
    ASSERT_EQ(rt.drain(test::WAIT_MS).state, DrainState::STALLED);
    rt.abandon();
    EXPECT_EQ(rt.drain(test::WAIT_MS).state, DrainState::CLOSED);
    // Released before the row is read and before the next runtime starts, whose bootstrap has to
    // write to the catalogue.
    held.release();
    EXPECT_EQ(row(id)->state, "running");
    // Exactly one record must name the terminal write of this task, so an abandoned result leaves
    // a trace in the log.
    const auto logged = std::ranges::count_if(records, [&](const std::string& r) {
      return r.find("task persistence abandoned at exit (('terminal', '" + id) != std::string::npos;
    });
    EXPECT_EQ(logged, 1);

    // The first runtime is closed by now. This one gets index 1, and a plain sig() still refers to
    // the first.
    TaskController& next = runtime();
    ASSERT_TRUE(test::wait_until([&] { return next.is_ready(); }));
    const auto stored = task_history::decode(row(id)->payload);
    EXPECT_EQ(stored.state, State::INTERRUPTED);
    EXPECT_EQ(stored.result->error, task_history::INTERRUPTED_ERROR);
  }
}

// A refused submission throws and registers no task. A duplicate is no error: it returns the id of
// the task that already has the key, and its own adapter is dropped.
TEST_F(TaskRuntime, SubmissionRefusalsAndDuplicates) {
  TaskController& rt = ready_runtime();
  QObject parent;
  auto* owned = returning(success("x"));
  owned->setParent(&parent);
  EXPECT_EQ(refusal<ValueError>([&] { rt.submit(spec("/a"), owned); }),
            "Adapter must be unowned and belong to the GUI thread");
  Spec external({.kind = "backup.create", .scope = "Nightly", .external = true});
  QPointer<CallableAdapter> refused = returning(success("x"));
  EXPECT_EQ(refusal<ValueError>([&] { rt.submit(external, refused); }),
            "Local execution requires this runtime's ownership");
  Spec foreign({.kind = "backup.create", .scope = "Nightly", .owner = HEX});
  EXPECT_EQ(refusal<ValueError>([&] { rt.submit(foreign, returning(success("x"))); }),
            "Local execution requires this runtime's ownership");
  EXPECT_TRUE(rt.snapshots().empty());
  // The runtime also disposes of an adapter it refused, so the caller must not delete or reuse it
  // after submit has thrown.
  EXPECT_TRUE(test::wait_until([&] { return refused.isNull(); }));

  test::Gate gate;
  // The gate keeps the first task alive while the same key is submitted again.
  Spec keyed({.kind = "catalogue.scan", .scope = "/data", .deduplication_key = "scan:/data"});
  const auto id = rt.submit(keyed, gated(gate, success("scan-root:1")));
  // The submitted spec named no owner; the runtime fills in its own.
  EXPECT_EQ(rt.registry().at(id).spec.owner, rt.owner());
  std::atomic<bool> duplicate_ran = false;
  QPointer<CallableAdapter> duplicate = new CallableAdapter([&](const Context&) {
    duplicate_ran = true;
    return success("dup");
  });
  EXPECT_EQ(rt.submit(keyed, duplicate), id);
  EXPECT_TRUE(test::wait_until([&] { return duplicate.isNull(); }));
  gate.open();
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::SUCCEEDED; }));
  EXPECT_FALSE(duplicate_ran);
  EXPECT_EQ(rt.snapshots().size(), 1u);
}

// A mirrored task is run by another owner. This runtime shows it and respects its claims, but can
// only ask for its stop.
TEST_F(TaskRuntime, MirroredTasksHoldClaimsAndACancelBeforeTheStartIsStoredNeverStarts) {
  TaskController& rt = ready_runtime();
  const Claim source(Resource::SOURCE, "/data");
  Snapshot mirrored{.id = new_token(),
                    .spec = Spec({.kind = "backup.create",
                                  .scope = "Nightly",
                                  .origin = Origin::WINDOWS,
                                  .owner = HEX,
                                  .claims = {source},
                                  .external = true})};
  mirrored.state = State::RUNNING;
  mirrored.revision = 3;
  rt.observe(mirrored);
  // Revision 2 arrives after revision 3 and is ignored, so a late message cannot turn a running
  // task back into a queued one.
  Snapshot older = mirrored;
  older.state = State::QUEUED;
  older.revision = 2;
  rt.observe(older);
  EXPECT_EQ(state(rt, mirrored.id), State::RUNNING);
  EXPECT_TRUE(rt.registry().held().contains(mirrored.id));
  EXPECT_EQ(codes(rt.waiting_reasons(mirrored.id)), std::vector<std::string>{"external_owner"});
  // Cancelling only sends external_stop_requested with the id; the state stays RUNNING until the
  // owner reports a change.
  EXPECT_TRUE(rt.cancel(mirrored.id));
  EXPECT_EQ(sig().stop_requests, std::vector<std::string>{mirrored.id});
  EXPECT_EQ(state(rt, mirrored.id), State::RUNNING);

  std::atomic<bool> ran = false;
  const auto id = rt.submit(spec("/data", {source}), new CallableAdapter([&](const Context&) {
                              ran = true;
                              return success("x");
                            }));
  // Seeing "resource" alone also means that the queued write is stored, so the next write to meet
  // the held catalogue is the start.
  ASSERT_TRUE(test::wait_until([&] { return codes(rt.waiting_reasons(id)) == std::vector<std::string>{"resource"}; }));

  test::Gate retry;
  sleep_gate = &retry;
  auto held = hold_catalogue();
  Snapshot done = mirrored;
  done.state = State::SUCCEEDED;
  done.revision = 4;
  rt.observe(done);  // frees the claim; the pump starts the local task at once
  EXPECT_FALSE(rt.registry().held().contains(mirrored.id));
  EXPECT_EQ(state(rt, id), State::RUNNING);
  ASSERT_TRUE(retry.arrived(1));  // its "start" write waits on the busy catalogue
  // The state is already RUNNING, but the function waits until the start is stored. A cancel in
  // this gap sends the task to FINISHING, and the function is not called at all.
  EXPECT_TRUE(rt.cancel(id));
  EXPECT_EQ(state(rt, id), State::FINISHING);
  held.release();
  sleep_gate = nullptr;
  retry.open();
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::CANCELLED; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(row(id)->state, "cancelled");
}

// Reads share two slots. With a and b held at their gates, c has to queue, which makes it possible
// to repeat a key that is running and one that is waiting.
TEST_F(TaskRuntime, CatalogueReadsRunTwoAtATime) {
  TaskController& rt = runtime();
  std::atomic<int> running = 0, most = 0;
  auto read = [&](test::Gate& gate, int value) {
    // The returned lambda runs after read has returned: value is copied for that reason, while
    // gate refers to the Gate declared in the test.
    return [&, value]() -> std::any {
      const int now = ++running;
      most = std::max(most.load(), now);
      gate.pass();
      --running;
      return value;
    };
  };
  test::Gate a, b, c, c_again, a_again;
  rt.read_catalogue_values("a", read(a, 1));
  rt.read_catalogue_values("b", read(b, 2));
  rt.read_catalogue_values("c", read(c, 3));
  ASSERT_TRUE(a.arrived(1));
  ASSERT_TRUE(b.arrived(1));
  rt.read_catalogue_values("a", read(a_again, 10));  // running: ignored
  rt.read_catalogue_values("c", read(c_again, 30));  // queued: replaced, keeps its place
  EXPECT_EQ(c.arrivals(), 0);

  a.open();
  ASSERT_TRUE(test::wait_until([&] { return sig().value("a") != nullptr; }));
  // This read starts while b is still held, so it took the slot that a left and the peak stays at
  // two.
  ASSERT_TRUE(c_again.arrived(1));
  b.open();
  c_again.open();
  ASSERT_TRUE(test::wait_until([&] { return sig().values.size() == 3; }));
  EXPECT_EQ(std::any_cast<int>(std::get<1>(*sig().value("a"))), 1);
  EXPECT_EQ(std::any_cast<int>(std::get<1>(*sig().value("b"))), 2);
  // The answer is 30 and not 3: the second read for c replaced the one that was waiting, which the
  // arrival counts below confirm was not run.
  EXPECT_EQ(std::any_cast<int>(std::get<1>(*sig().value("c"))), 30);
  EXPECT_EQ(std::get<2>(*sig().value("c")), "");
  EXPECT_EQ(most, 2);
  EXPECT_EQ(c.arrivals() + a_again.arrivals(), 0);
}

// Reads and writes treat failure differently. A failed read is answered at once with an empty
// value and the error text, and is not kept. A failed write sends no value; it stays among the
// persistence errors until a retry succeeds.
TEST_F(TaskRuntime, ValueLanesAnswerReadsAtOnceAndKeepFailedWritesForRetry) {
  TaskController& rt = ready_runtime();
  rt.read_values("policy", []() -> std::any { throw RuntimeError("no policy"); });
  ASSERT_TRUE(test::wait_until([&] { return sig().value("policy") != nullptr; }));
  EXPECT_FALSE(std::get<1>(*sig().value("policy")).has_value());
  EXPECT_EQ(std::get<2>(*sig().value("policy")), "no policy");
  EXPECT_TRUE(rt.persistence_errors().empty());

  auto held = hold_catalogue();
  rt.write_values("limit", [engine = engine]() -> std::any {
    db::session_scope(engine, [](db::Session& s) { task_history::save(s, task_history::Settings(3)); });
    return 3;
  });
  ASSERT_TRUE(test::wait_until([&] { return sig().failed.size() == 1; }));
  // The id is empty because this write belongs to no task.
  EXPECT_EQ(sig().failed[0].first, "");
  EXPECT_EQ(sig().value("limit"), nullptr);
  EXPECT_EQ(rt.persistence_errors().size(), 1u);

  held.release();
  rt.retry_persistence();
  ASSERT_TRUE(test::wait_until([&] { return sig().value("limit") != nullptr; }));
  EXPECT_EQ(std::any_cast<int>(std::get<1>(*sig().value("limit"))), 3);
  EXPECT_TRUE(rt.persistence_errors().empty());
}

TEST_F(TaskRuntime, SettingsAndHistoryPagesAnswerOnlyTheCurrentGeneration) {
  TaskController& rt = ready_runtime();
  const auto id = rt.submit(spec("/data"), returning(Result(State::FAILED, std::nullopt, "no disk")));
  ASSERT_TRUE(test::wait_until([&] { return state(rt, id) == State::FAILED; }));
  const int before = sig().answers;
  rt.load_history(1, -1);  // would fail with "Invalid history page"; superseded before it does
  rt.load_history(2);
  // Both requests are answered, the superseded one too, yet only generation 2 delivers rows and
  // the bad page of generation 1 leaves no error behind.
  ASSERT_TRUE(test::wait_until([&] { return sig().answers == before + 2; }));
  ASSERT_EQ(sig().histories.size(), 1u);
  EXPECT_EQ(sig().histories[0].first, 2);
  EXPECT_EQ(sig().histories[0].second, std::vector<Snapshot>{rt.registry().at(id)});
  EXPECT_TRUE(sig().failed.empty());
  EXPECT_TRUE(rt.persistence_errors().empty());

  rt.update_settings(task_history::Settings(3, 50));
  EXPECT_TRUE(rt.settings_pending());
  // The first policy came from the bootstrap, so the change is the second. It is announced after
  // the write, and the registry then uses 3 as its limit.
  ASSERT_TRUE(test::wait_until([&] { return sig().policies.size() == 2; }));
  EXPECT_EQ(sig().policies[1], task_history::Settings(3, 50));
  EXPECT_EQ(rt.settings(), task_history::Settings(3, 50));
  EXPECT_EQ(rt.registry().limit(), 3);
  EXPECT_FALSE(rt.settings_pending());
  EXPECT_EQ(db::session_scope(engine, [](db::Session& s) { return task_history::load(s); }),
            task_history::Settings(3, 50));
}

// A reference of the wrong kind, a missing one and a missing loader are refused by an exception at
// the call. A catalogue mismatch is reported later through report_loaded, with an empty value and
// a text.
TEST_F(TaskRuntime, ReportsNeedARunReferenceALoaderAndTheCurrentCatalogue) {
  TaskController& rt = ready_runtime();
  EXPECT_EQ(refusal<ValueError>([&] { rt.load_report(1, "scan-root:4"); }), "Unsupported task report reference");
  EXPECT_EQ(refusal<ValueError>([&] { rt.load_report(1, std::nullopt); }), "Unsupported task report reference");
  EXPECT_EQ(refusal<RuntimeError>([&] { rt.load_report(2, "backup-run:" + HEX); }),
            "Backup and recovery reports are not available in this version");

  // The loader belongs to the class and not to one runtime, so it is cleared at the end to keep it
  // out of other tests. It returns its arguments, which shows how the reference is split at the
  // colon.
  TaskController::set_report_loader([](const std::string& kind, const std::string& id, const auto&) {
    return std::any(Json{{"kind", kind}, {"id", id}});
  });
  rt.load_report(3, "recovery-run:" + HEX);  // this runtime's engine is not the application's
  ASSERT_TRUE(test::wait_until([&] { return sig().reports.size() == 1; }));
  EXPECT_EQ(std::get<0>(sig().reports[0]), 3);
  EXPECT_FALSE(std::get<1>(sig().reports[0]).has_value());
  EXPECT_EQ(std::get<2>(sig().reports[0]), "Task report belongs to a different catalogue");

  ASSERT_EQ(rt.drain(test::WAIT_MS).state, DrainState::CLOSED);
  engine->dispose();  // one live engine per catalogue file: the application's takes over
  TaskController& current = runtime(db::init(engine->path()));
  current.load_report(4, "backup-run:" + HEX);
  ASSERT_TRUE(test::wait_until([&] { return sig(1).reports.size() == 1; }));
  EXPECT_EQ(std::get<2>(sig(1).reports[0]), "");
  EXPECT_EQ(std::any_cast<Json>(std::get<1>(sig(1).reports[0])), (Json{{"kind", "backup-run"}, {"id", HEX}}));
  TaskController::set_report_loader({});
}

// application_tasks returns the same runtime for the same engine and refuses another engine until
// that runtime is closed.
TEST_F(TaskRuntime, ApplicationRuntimeIsReplacedOnlyAfterItDrained) {
  TaskController* first = application_tasks(engine);
  // This runtime was not made by the fixture, so it is entered by hand for TearDown to drain and
  // delete. Its Signals are not attached, as no signal is checked here.
  runtimes.emplace_back(first, std::make_unique<Signals>());
  EXPECT_EQ(application_tasks(engine), first);
  EXPECT_EQ(first->parent(), QCoreApplication::instance());
  auto other = db::create_db_engine(data_dir() / "other.sqlite3");
  EXPECT_EQ(refusal<RuntimeError>([&] { application_tasks(other); }), "Drain task runtime before switching catalogues");
  ASSERT_EQ(first->drain(test::WAIT_MS).state, DrainState::CLOSED);
  TaskController* second = application_tasks(other);
  runtimes.emplace_back(second, std::make_unique<Signals>());
  EXPECT_NE(second, first);
  EXPECT_EQ(second->engine(), other);
  ASSERT_EQ(second->drain(test::WAIT_MS).state, DrainState::CLOSED);
  // Deleted before its engine is disposed of, since TearDown handles only the fixture's own
  // engine; it finds a null QPointer here and skips the entry.
  delete second;
  other->dispose();
}
