#pragma once
// Shared by the task interface tests: a themed fixture with its own catalogue and task
// runtimes (drained and deleted at the end), gated task functions, and stored results.

#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "db/ownership.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_history.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "domain/tasks/tasks.hpp"
#include "support/catalogue_hold.hpp"
#include "ui/kit_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {

using task_adapters::CallableAdapter;
using task_adapters::Context;
using task_adapters::Outcome;
using task_controller::TaskController;
using tasks::Claim;
using tasks::Progress;
using tasks::Resource;
using tasks::Result;
using tasks::Snapshot;
using tasks::Spec;
using tasks::State;

class TaskUiTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    clock::set_sleeper([this](double) {
      if (Gate* gate = sleep_gate.load()) gate->pass();
    });
    engine = db::create_db_engine(data_dir() / "corvane.sqlite3");
  }

  void TearDown() override {
    sleep_gate = nullptr;
    for (Gate* gate : gates) gate->open();
    for (auto& rt : runtimes) {
      if (!rt) continue;
      if (!rt->closed() && rt->drain(WAIT_MS).state != task_controller::DrainState::CLOSED) {
        rt->abandon();
        rt->drain(WAIT_MS);
      }
      delete rt.data();
    }
    runtimes.clear();
    engine->dispose();
    KitTest::TearDown();
  }

  TaskController& runtime() {
    runtimes.emplace_back(new TaskController(engine));
    return *runtimes.back();
  }
  TaskController& ready_runtime() {
    TaskController& rt = runtime();
    EXPECT_TRUE(wait_until([&] { return rt.is_ready(); }));
    return rt;
  }

  // A gate opened at the latest when the test ends, so every task can finish.
  Gate& gate() {
    owned_gates.push_back(std::make_unique<Gate>());
    gates.push_back(owned_gates.back().get());
    return *owned_gates.back();
  }

  // Holds the catalogue on this thread: every bookkeeping write meets a busy catalogue.
  db::ownership::ActivityLease hold_catalogue() { return test::hold_catalogue_when_free(engine->path()); }

  // Submits a task that reports once and then waits for `gate`; returns once it runs.
  std::string running(TaskController& rt, Spec spec, Gate& gate, Outcome outcome = Result(State::SUCCEEDED),
                      Progress report = Progress("", 1, "working")) {
    const std::string id =
        rt.submit(spec, new CallableAdapter([&gate, outcome, report](const Context& c) {
                    c.report(Progress(c.task_id, report.sequence, report.phase, report.current, report.total));
                    gate.pass();
                    return outcome;
                  }));
    EXPECT_TRUE(wait_until([&] {
      const Snapshot& task = rt.registry().at(id);
      return task.state == State::RUNNING && task.progress.has_value();
    }));
    return id;
  }

  // A terminal snapshot as a finished task leaves it.
  static Snapshot finished(const std::string& kind, const std::string& scope, State state = State::SUCCEEDED,
                           std::optional<std::string> reference = std::nullopt,
                           std::optional<std::string> error = std::nullopt) {
    Snapshot task{.id = tasks::new_token(), .spec = Spec({.kind = kind, .scope = scope, .owner = tasks::new_token()})};
    return task.transition(State::RUNNING)
        .transition(State::FINISHING)
        .transition(state, {.result = Result(state, reference, error)});
  }

  std::shared_ptr<db::Engine> engine;
  std::atomic<Gate*> sleep_gate = nullptr;
  std::vector<QPointer<TaskController>> runtimes;
  std::vector<Gate*> gates;
  std::vector<std::unique_ptr<Gate>> owned_gates;
};

inline Spec spec(std::string kind, std::string scope, std::vector<Claim> claims = {}) {
  return Spec({.kind = std::move(kind), .scope = std::move(scope), .claims = std::move(claims)});
}

inline const Claim EXCLUSIVE_CATALOGUE(Resource::CATALOGUE);

}  // namespace corvane::test
