/*
 * Runs callables through CallableAdapter on its worker thread and checks what comes back as
 * signals. Except in the destruction test, a Recorder is attached before start and notes progress,
 * values, outcomes and the final joined in one list, so both content and order can be compared.
 * The test thread runs the event loop through test::wait_until until joined has arrived, and reads
 * the results after that. Where a cancel or a second call must meet a running function, a
 * test::Gate holds the function inside the worker until the test has acted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "util/thread_name.hpp"

using namespace corvane;
using namespace corvane::tasks;
using namespace corvane::task_adapters;

namespace {

// Everything an adapter said, in the order it said it.
struct Recorder {
  std::vector<std::string> events;
  std::vector<Outcome> outcomes;
  std::vector<Progress> reports;
  std::vector<int> values;
  bool joined = false;

  // Call this before start, or early signals are missed. The connections name no receiver object,
  // so Qt runs each lambda directly in the emitting thread and does not drop it when the recorder
  // goes away: the recorder has to stay alive until the last signal, which is why the tests wait
  // for joined.
  void attach(ExecutionAdapter& adapter) {
    QObject::connect(&adapter, &ExecutionAdapter::progress, [this](const Progress& p) {
      events.push_back("progress");
      reports.push_back(p);
    });
    QObject::connect(&adapter, &ExecutionAdapter::value, [this](const std::string& id, const std::any& v) {
      events.push_back("value " + id);
      // The cast throws std::bad_any_cast for anything but an int, so functions used with this
      // recorder may publish ints only.
      values.push_back(std::any_cast<int>(v));
    });
    QObject::connect(&adapter, &ExecutionAdapter::outcome, [this](const std::string& id, const Outcome& o) {
      events.push_back("outcome " + id);
      outcomes.push_back(o);
    });
    QObject::connect(&adapter, &ExecutionAdapter::joined, [this](const std::string& id) {
      events.push_back("joined " + id);
      joined = true;
    });
  }
};

Outcome success(std::string reference) { return Result(State::SUCCEEDED, std::move(reference)); }

}  // namespace

// Each case gives a function, an optional cleanup and the exact outcomes expected. A cancel turns
// success and deferral into CANCELLED, keeping a success's reference, but a real failure stays
// FAILED. A cleanup that throws adds a second outcome after the first instead of replacing it.
TEST(CallableAdapter, OutcomesFollowTheFunctionTheStopAndTheCleanup) {
  struct Case {
    const char* name;
    bool cancel_while_running;
    std::function<Outcome(const Context&)> function;
    std::function<void()> cleanup;
    std::vector<Outcome> expected;
  };
  const Case cases[] = {
      {"success", false, [](const Context&) { return success("scan-root:7"); }, {}, {success("scan-root:7")}},
      {"success after cancel keeps its reference",
       true,
       [](const Context&) { return success("scan-root:7"); },
       {},
       {Result(State::CANCELLED, "scan-root:7")}},
      {"failure after cancel stays failed",
       true,
       [](const Context&) -> Outcome { return Result(State::FAILED, std::nullopt, "disk full"); },
       {},
       {Result(State::FAILED, std::nullopt, "disk full")}},
      {"deferral after cancel",
       true,
       [](const Context&) -> Outcome {
         return Deferral{"2030-01-01T00:00:00+00:00", "later"};
       },
       {},
       {Result(State::CANCELLED)}},
      {"deferral",
       false,
       [](const Context&) -> Outcome {
         return Deferral{"2030-01-01T00:00:00+00:00", "later"};
       },
       {},
       {Deferral{"2030-01-01T00:00:00+00:00", "later"}}},
      {"checkpoint after cancel",
       true,
       [](const Context& c) -> Outcome {
         // The cancel has already been made when the gate lets this function go on, so checkpoint
         // leaves it by an exception and the success below is not reached.
         c.checkpoint();
         return success("never");
       },
       {},
       {Result(State::CANCELLED)}},
      {"error with an empty text names its kind",
       false,
       [](const Context&) -> Outcome { throw ValueError(""); },
       {},
       {Result(State::FAILED, std::nullopt, "ValueError")}},
      {"error text",
       false,
       [](const Context&) -> Outcome { throw std::runtime_error("card reader gone"); },
       {},
       {Result(State::FAILED, std::nullopt, "card reader gone")}},
      {"failing cleanup after success",
       false,
       [](const Context&) { return success("/reports/a.pdf"); },
       [] { throw OSError("cleanup broke"); },
       {success("/reports/a.pdf"), Result(State::FAILED, "/reports/a.pdf", "cleanup broke")}},
      {"failing cleanup after failure",
       false,
       [](const Context&) -> Outcome { return Result(State::FAILED, std::nullopt, "first"); },
       [] { throw OSError("second"); },
       {Result(State::FAILED, std::nullopt, "first"), Result(State::FAILED, std::nullopt, "second")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Gate gate;
    auto function = c.function;
    const bool hold = c.cancel_while_running;
    CallableAdapter adapter(
        [&gate, function, hold](const Context& context) {
          // Keeps the function from returning before the cancel: the test sees the arrival,
          // cancels, and only then opens the gate. Without this the function could finish first
          // and the case would test a plain success.
          if (hold) gate.pass();
          return function(context);
        },
        c.cleanup);
    Recorder seen;
    seen.attach(adapter);
    adapter.start("t1");
    if (hold) {
      ASSERT_TRUE(gate.arrived(1));
      adapter.cancel();
      gate.open();
    }
    ASSERT_TRUE(test::wait_until([&] { return seen.joined; }));
    EXPECT_EQ(seen.outcomes, c.expected);
    EXPECT_EQ(seen.events.back(), "joined t1");
    // One event per outcome plus joined, with no progress or value in these cases. A failing
    // cleanup after success gives 2 outcomes and so 3 events.
    EXPECT_EQ(seen.events.size(), c.expected.size() + 1);
  }
}

// A cancel made before start is remembered. The run still goes through its normal end, one
// CANCELLED outcome and then joined, so an owner waiting for joined is not left hanging.
TEST(CallableAdapter, CancelBeforeStartNeverCallsTheFunction) {
  std::atomic<bool> called = false;
  CallableAdapter adapter([&](const Context&) {
    called = true;
    return success("x");
  });
  Recorder seen;
  seen.attach(adapter);
  adapter.cancel();
  adapter.start("t2");
  ASSERT_TRUE(test::wait_until([&] { return seen.joined; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(seen.outcomes, std::vector<Outcome>{Result(State::CANCELLED)});
}

TEST(CallableAdapter, ContextCarriesTheRunAndSignalsKeepTheirOrder) {
  const Spec spec({.kind = "catalogue.scan", .scope = "/data"});
  struct Seen {
    std::string thread, task_id;
    std::optional<Spec> spec;
  };
  // Filled on the worker thread and read by the test after joined, so the two threads do not touch
  // it at the same time.
  auto seen_inside = std::make_shared<Seen>();
  CallableAdapter adapter([seen_inside](const Context& c) {
    seen_inside->thread = threads::current_name();
    seen_inside->task_id = c.task_id;
    seen_inside->spec = c.spec;
    // Progress and values alternate on purpose: delivering one kind in a batch before the other
    // would change the event list compared below.
    c.report(Progress(c.task_id, 1, "reading", 1, 2));
    c.publish(41);
    c.report(Progress(c.task_id, 2, "reading", 2, 2));
    c.publish(42);
    return success("scan-root:1");
  });
  Recorder seen;
  seen.attach(adapter);
  adapter.configure(spec);
  adapter.start("0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(test::wait_until([&] { return seen.joined; }));
  const std::string id = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(seen_inside->thread, "task-" + id);
  EXPECT_EQ(seen_inside->task_id, id);
  EXPECT_EQ(seen_inside->spec, spec);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"progress", "value " + id, "progress", "value " + id,
                                                   "outcome " + id, "joined " + id}));
  EXPECT_EQ(seen.reports.back(), Progress(id, 2, "reading", 2, 2));
  EXPECT_EQ(seen.values, (std::vector<int>{41, 42}));
}

// The gate keeps the first run inside its function, so both refused calls meet an adapter that is
// certainly executing. The run then ends normally, which shows that the refusals did not disturb
// it.
TEST(CallableAdapter, ExecutesOnceAndAdmissionIsFixedOnceStarted) {
  test::Gate gate;
  std::atomic<int> calls = 0;
  CallableAdapter adapter([&](const Context&) {
    ++calls;
    gate.pass();
    return success("r");
  });
  Recorder seen;
  seen.attach(adapter);
  adapter.start("t3");
  ASSERT_TRUE(gate.arrived(1));
  const Spec spec({.kind = "k", .scope = "s"});
  try {
    adapter.configure(spec);
    ADD_FAILURE() << "configure after start was accepted";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Admission cannot change after execution starts");
  }
  try {
    adapter.start("t3");
    ADD_FAILURE() << "a second start was accepted";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "An adapter can execute only once");
  }
  gate.open();
  ASSERT_TRUE(test::wait_until([&] { return seen.joined; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.outcomes, std::vector<Outcome>{success("r")});
}

// The adapter leaves its scope while its function still loops. The gate and the flag are declared
// outside that scope because the worker uses them until the destructor has waited for it.
TEST(CallableAdapter, DestroyingARunningAdapterStopsAndWaitsForItsThread) {
  test::Gate entered;
  std::atomic<bool> finished = false;
  {
    CallableAdapter adapter([&](const Context& c) -> Outcome {
      // A zero time-out counts the arrival and returns at once; nobody opens this gate.
      entered.pass(0);
      while (!c.stop->wait(30)) {
      }
      finished = true;
      c.checkpoint();
      return success("never");
    });
    adapter.start("t4");
    ASSERT_TRUE(entered.arrived(1));
  }
  // Checked without running the event loop, so the flag can be set here only if the destructor
  // both asked for the stop and waited for the thread.
  EXPECT_TRUE(finished);
}
