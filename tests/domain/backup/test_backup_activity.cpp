// Operation telemetry on an injected monotonic clock: counters, time accounting, estimates,
// the throttle and the stored form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

using namespace corvane;
using namespace corvane::backup_activity;

namespace {

// Feeds a Recorder step by step and checks the Activity values that snapshot() and finish() hand
// back, then the JSON form that read_activity turns into an Activity again. On the recorder's side
// time moves only when a test changes the fixture's `now`, so seconds, rates and remaining times
// are exact numbers. Elapsed time counts from the creation of the recorder, so a test sets `now`
// first, creates the recorder next and advances the clock after that.
constexpr int64_t MIB = 1048576;

class Telemetry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads `now` at each call, so a later `now += 2` is seen at once. It holds a
    // pointer to the fixture, which is why TearDown has to put the real source back before the
    // fixture is gone.
    clock::set_monotonic_source([this] { return now; });
  }
  void TearDown() override { clock::reset_monotonic_source(); }

  Task step(const std::string& key, int64_t total, const std::string& unit = "bytes") {
    Task task;
    task.key = key;
    task.total = total;
    task.unit = unit;
    return task;
  }

  // Seconds. Each test starts from this value again because gtest builds a new fixture for every
  // TEST_F.
  double now = 1000.0;
};

}  // namespace

TEST_F(Telemetry, CompletingAStepSettlesItsAmounts) {
  Recorder recorder({step("copy", 10 * MIB), step("logs", 7, "files"), step("verify", 5 * MIB)});
  recorder.update("copy", 4 * MIB, "a.fits");
  // Completing at 4 of 10 MiB brings the total down to the 4 MiB done, so the step does not end
  // short of its total.
  recorder.complete("copy");
  recorder.update("logs", 2);
  // The file count goes the other way: 2 of 7 were reported, and completing fills done up to 7.
  recorder.complete("logs");
  // Re-planned: the planned amount is the new total, the total never below what is done.
  recorder.update("verify", 3 * MIB, std::nullopt, 2 * MIB);
  // Reporting more than planned raises the total and leaves the plan alone.
  const Activity activity = recorder.snapshot();
  EXPECT_EQ(activity.task("copy")->total, 4 * MIB);
  EXPECT_EQ(activity.task("copy")->status, "complete");
  EXPECT_EQ(activity.task("logs")->done, 7);
  EXPECT_EQ(activity.task("verify")->total, 3 * MIB);
  EXPECT_EQ(activity.planned_of("verify"), 2 * MIB);
  EXPECT_EQ(activity.planned_of("copy"), 10 * MIB);
  EXPECT_EQ(activity.active, "verify");
  // Without a new plan, 4 MiB done lifts the total from 3 to 4 MiB, and the plan stays at the 2
  // MiB given before.
  recorder.update("verify", 4 * MIB);
  EXPECT_EQ(recorder.snapshot().task("verify")->total, 4 * MIB);
  EXPECT_EQ(recorder.snapshot().planned_of("verify"), 2 * MIB);
}

TEST_F(Telemetry, WorkCountsTheRateUnitOnly) {
  Recorder bytes({step("source", 100), step("inventory", 5, "files"), step("finalize", 1, "step")});
  bytes.update("source", 40);
  EXPECT_EQ(bytes.snapshot().rate_unit(), "bytes");
  // Only the byte step counts: 40 of 100. The 5 files and the single finalize step stay out, as
  // amounts in different units cannot be added.
  EXPECT_EQ(bytes.snapshot().work(), (Work{40, 100}));
  // A preview that hashed nothing counts files.
  Recorder files({step("source", 0), step("existing", 0), step("inventory", 5, "files"), step("finalize", 1, "step")});
  files.update("inventory", 3);
  EXPECT_EQ(files.snapshot().rate_unit(), "files");
  EXPECT_EQ(files.snapshot().work(), (Work{3, 5}));
  EXPECT_FALSE(files.snapshot().rate());  // less than a second
  // 3 files over 2 seconds give the rate of 1.5 below.
  now += 2;
  EXPECT_DOUBLE_EQ(*files.snapshot().rate(), 1.5);
}

TEST_F(Telemetry, RemainingTimeWaitsForEnoughTimeAndDataAndForTheClosingStep) {
  // `seconds` pass before the only update, and `done` is in bytes. A null `finish` leaves the
  // recorder running, and an empty `expected` means that no estimate may be given.
  struct Case {
    const char* name;
    double seconds;
    int64_t done;
    bool data_complete;
    const char* finish;
    std::optional<double> expected;
  };
  // The first three rows sit on both sides of the two limits: 2.9 against 3.0 seconds, and one
  // byte under 1 MiB against exactly 1 MiB. With all data copied but finalize open there is still
  // no estimate; only the outcome "complete" gives 0.
  const Case cases[] = {
      {"too early", 2.9, 2 * MIB, false, nullptr, std::nullopt},
      {"too little data", 4.0, MIB - 1, false, nullptr, std::nullopt},
      {"enough of both", 3.0, MIB, false, nullptr, 3.0 * 3},  // 3 MiB left at 1 MiB per 3 s
      {"finalize pending", 10.0, 4 * MIB, true, nullptr, std::nullopt},
      {"complete", 10.0, 4 * MIB, true, "complete", 0.0},
      {"failed", 10.0, 4 * MIB, false, "failed", std::nullopt},
      {"stopped", 10.0, 4 * MIB, false, "stopped", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts at the same instant, so rounding left by an earlier sum such as 1000 + 2.9
    // cannot push the 3.0 second case below its limit.
    now = 1000.0;
    Recorder recorder({step("copy", 4 * MIB), step("finalize", 1, "step")});
    now += c.seconds;
    recorder.update("copy", c.done);
    if (c.data_complete) recorder.complete("copy");
    if (c.finish) recorder.finish(c.finish);
    const std::optional<double> remaining = recorder.snapshot().remaining();
    // Fatal on purpose: the check below dereferences `remaining`, which must hold a value by then.
    ASSERT_EQ(remaining.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_NEAR(*remaining, *c.expected, 1e-9);
    }
  }
}

TEST_F(Telemetry, FinishingMarksOnlyTheRunningStepsAndTimesTheActiveOne) {
  Recorder recorder({step("copy", 10), step("verify", 10), step("finalize", 1, "step")});
  now += 1.5;  // nothing active yet: no step gets this time
  recorder.update("copy", 3, "a.fits");
  now += 2.0;
  EXPECT_DOUBLE_EQ(recorder.snapshot().task("copy")->seconds, 2.0);  // the open interval, in the copy only
  now += 0.5;
  // Closes the open interval: 2.0 + 0.5 = 2.5 seconds for the copy. The elapsed 4.0 also holds the
  // 1.5 seconds in which no step was active.
  const Activity stopped = recorder.finish("stopped");
  EXPECT_EQ(stopped.state, "stopped");
  EXPECT_EQ(stopped.task("copy")->status, "stopped");
  EXPECT_DOUBLE_EQ(stopped.task("copy")->seconds, 2.5);
  EXPECT_EQ(stopped.task("verify")->status, "pending");
  EXPECT_EQ(stopped.task("finalize")->status, "pending");
  EXPECT_EQ(stopped.active, "");
  EXPECT_DOUBLE_EQ(stopped.elapsed, 4.0);

  Recorder done({step("copy", 10), step("verify", 10)});
  done.update("copy", 10);
  // The outcome "complete" does not close a step that was never completed: the copy stays
  // "running" even at 10 of 10.
  const Activity complete = done.finish("complete");
  EXPECT_EQ(complete.task("copy")->status, "running");
  EXPECT_EQ(complete.state, "complete");
  // A worse outcome later (the last inventory write failed) marks what still runs.
  EXPECT_EQ(done.finish("failed").task("copy")->status, "failed");
}

TEST_F(Telemetry, ChunksAddToTheAmountAtTheStartOfTheItem) {
  Recorder recorder({step("copy", 100)});
  recorder.update("copy", 30);
  // chunk() keeps the 30 already done as its base. The callback takes the running amount of the
  // item, not an increment, so 5 and then 12 give 30 + 12 = 42 and not 47.
  const ChunkProgress progress = recorder.chunk("copy", "b.fits");
  progress(5);
  progress(12);
  const Activity activity = recorder.snapshot();
  EXPECT_EQ(activity.task("copy")->done, 42);
  EXPECT_EQ(activity.name, "b.fits");
}

TEST_F(Telemetry, ReuseIsMeasuredOnlyWhenConfigured) {
  Recorder without({step("copy", 10)});
  EXPECT_FALSE(without.snapshot().reused_bytes);
  // Caught by hand rather than with EXPECT_THROW because the message is checked too.
  try {
    without.reuse(5);
    FAIL() << "reuse was accepted";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message(), "reuse measurement was not configured");
  }
  // The third argument is the reuse total; passing it turns the measurement on. Unlike chunk
  // progress, reuse() adds up: 120 + 30 = 150.
  Recorder with({step("copy", 10)}, nullptr, 500);
  with.reuse(120);
  with.reuse(30);
  EXPECT_EQ(with.snapshot().reused_bytes, 150);
  EXPECT_EQ(with.snapshot().reuse_total, 500);
  EXPECT_THROW(with.update("unknown", 1), KeyError);
  // Steps are looked up by key, so two with the same key are refused at creation.
  EXPECT_THROW(Recorder({step("copy", 1), step("copy", 2)}), ValueError);
}

TEST_F(Telemetry, ForcedEmitsAlwaysPassAndOthersAtMostEveryTenthOfASecond) {
  std::vector<Activity> seen;
  // The reuse total of 0 still counts as configured; without it the reuse(1) further down would
  // throw.
  Recorder recorder({step("copy", 1000), step("verify", 1000)}, [&](const Activity& a) { seen.push_back(a); }, 0);
  ASSERT_EQ(seen.size(), 1U);  // creation
  recorder.update("copy", 1);  // a new active step
  ASSERT_EQ(seen.size(), 2U);
  for (int i = 2; i <= 50; ++i) recorder.update("copy", i);  // no time passes: all throttled
  EXPECT_EQ(seen.size(), 2U);
  // 0.0625 is exact in binary. One such step stays under the tenth of a second, two make 0.125 and
  // let the next update through.
  now += 0.0625;
  recorder.update("copy", 60);
  EXPECT_EQ(seen.size(), 2U);
  now += 0.0625;
  recorder.update("copy", 70);
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen.back().task("copy")->done, 70);
  // No time passes from here on, yet reuse, complete and finish each emit: 3 + 3 = 6. Completing
  // at 70 also lowers the total from 1000 to 70.
  recorder.reuse(1);
  recorder.complete("copy");
  recorder.finish("complete");
  EXPECT_EQ(seen.size(), 6U);
  EXPECT_EQ(seen.back().state, "complete");
  // The counters never lost an update, whatever the throttle dropped.
  EXPECT_EQ(seen.back().task("copy")->total, 70);
}

TEST_F(Telemetry, TheStoredFormReadsBackEqualApartFromTheStamp) {
  Recorder recorder({step("copy", 10 * MIB), step("logs", 3, "files"), step("finalize", 1, "step")}, nullptr, 4096);
  recorder.update("copy", 2 * MIB, "Lum\u00e9.fits", 12 * MIB);
  now += 1.25;
  recorder.reuse(4096);
  recorder.complete("copy");
  const Activity finished = recorder.finish("failed");
  const Json stored = finished.serialise();
  // A monotonic reading means nothing to another process, so it is left out here and the reader
  // sets it from its own clock.
  EXPECT_FALSE(stored.contains("stamp"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : stored.items()) keys.push_back(key);
  // Compared as a list, so a changed order of the members fails as well as a missing one.
  EXPECT_EQ(keys, (std::vector<std::string>{"tasks", "active", "name", "elapsed", "state", "planned", "reused_bytes",
                                            "reuse_total"}));
  now += 50;
  const Activity read = read_activity(parse_json(json_text(stored)));
  EXPECT_TRUE(read.same(finished));
  EXPECT_DOUBLE_EQ(read.stamp, now);
  // A running record keeps its item; a finished one never names one.
  Recorder running({step("copy", 10)});
  running.update("copy", 1, "x.fits");
  EXPECT_EQ(read_activity(running.snapshot().serialise()).name, "x.fits");
  // Edited by hand, since finish() itself leaves no active step behind. The reader must drop the
  // item because the state is "failed".
  Json finished_with_item = stored;
  finished_with_item["active"] = "copy";
  finished_with_item["name"] = "x.fits";
  EXPECT_EQ(read_activity(finished_with_item).name, "");
}

TEST_F(Telemetry, TheReaderRefusesEveryBadMember) {
  const Json good = Json{{"tasks", Json::array({Json{{"key", "copy"}, {"total", 5}, {"unit", "bytes"}, {"done", 2},
                                                     {"status", "complete"}, {"seconds", 1.5}}})},
                         {"active", ""},
                         {"name", ""},
                         {"elapsed", 3},
                         {"state", "complete"},
                         {"planned", Json{{"copy", 5}}},
                         {"reused_bytes", nullptr},
                         {"reuse_total", nullptr}};
  EXPECT_NO_THROW(read_activity(good));
  Json minimal_task = good;
  // Only key and total are required; the others fall back to bytes, 0, pending and 0.0.
  minimal_task["tasks"][0] = Json{{"key", "copy"}, {"total", 5}};
  EXPECT_EQ(read_activity(minimal_task).tasks[0], (Task{"copy", 5, "bytes", 0, "pending", 0.0}));

  // Copies the good record and sets one value by its JSON pointer. A last member that does not
  // exist is created, which is how "/tasks/0/extra" adds an unknown one.
  const auto with = [&](const char* pointer, Json value) {
    Json bad = good;
    bad[Json::json_pointer(pointer)] = std::move(value);
    return bad;
  };
  // One task plus 64 more makes 65, which is over the limit.
  Json too_many = good;
  for (int i = 0; i < 64; ++i) too_many["tasks"].push_back(Json{{"key", "s" + std::to_string(i)}, {"total", 1}});
  Json no_total = good;
  no_total["tasks"][0].erase("total");
  // Each record differs from the good one in one respect, so a refusal can be traced to it.
  // Amounts must be true integers: 5.0 and `true` are refused, while seconds may have a fraction.
  // Done may not pass the total, as with 6 of 5.
  const Json cases[] = {
      Json::array(),
      too_many,
      no_total,
      with("/tasks/0/done", 6),
      with("/tasks/0/done", -1),
      with("/tasks/0/total", 5.0),
      with("/tasks/0/total", true),
      with("/tasks/0/unit", "pixels"),
      with("/tasks/0/status", "done"),
      with("/tasks/0/seconds", -0.5),
      with("/tasks/0/seconds", "1"),
      with("/tasks/0/extra", 1),
      with("/tasks/0/key", 3),
      with("/elapsed", -1),
      with("/elapsed", nullptr),
      with("/state", "paused"),
      with("/planned/copy", true),
      with("/planned/copy", -2),
      with("/planned", Json::array()),
      with("/reused_bytes", 1.5),
      with("/reuse_total", "10"),
      with("/name", 4),
  };
  for (const Json& bad : cases) {
    SCOPED_TRACE(json_text(bad));
    EXPECT_THROW(read_activity(bad), ValueError);
  }
}
