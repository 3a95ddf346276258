// The planner's workers on real threads, with the test as their owner: progress before each
// night, exactly one ending, cancel between two nights from the interface thread. Nights are
// held on a gate where a test must act during one, so nothing depends on timing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <semaphore>
#include <tuple>

#include "domain/planning/chosen_nights.hpp"
#include "ui/kit/workers.hpp"
#include "ui/planning/planning_rank_worker.hpp"
#include "ui/planning/project_schedule_worker.hpp"

namespace corvane::test {
namespace {

using ui::planning::PlanningRankWorker;
using ui::planning::ProjectScheduleWorker;

const QDate D1(2026, 2, 1);

planning_rank::RankRequest rank_request(int nights) {
  return planning_rank::RankRequest({.latitude = 48.1,
                                     .longitude = 11.6,
                                     .sqm = 20.5,
                                     .ra_deg = 83.82,
                                     .dec_deg = -5.39,
                                     .start_date = D1,
                                     .end_date = D1.addDays(nights - 1),
                                     .bands = {night::line_filter("Ha", 7.0)}});
}

project_schedule::ScheduleRequest schedule_request(int nights) {
  using namespace project_schedule;
  return ScheduleRequest(
      {.latitude = 48.1,
       .longitude = 11.6,
       .sqm = 20.5,
       .ra_deg = 83.82,
       .dec_deg = -5.39,
       .start_date = D1,
       .end_date = D1.addDays(nights - 1),
       .goals = {OpenGoal({.goal_id = 1, .kind = "filter", .label = "Ha", .target_seconds = 1, .remaining_seconds = 1,
                           .options = {AcquisitionOption({"Ha", "narrowband", {night::line_filter("Ha", 7.0)}})}})}});
}

// What the owner saw, in the order it saw it.
struct Outcome {
  std::vector<std::tuple<int, int, QString>> progress;
  int finished = 0, failed = 0, cancelled = 0;
  int nights_in_result = 0;
  QString error;
  int endings() const { return finished + failed + cancelled; }
};

int nights_of(const ui::planning::RankingResultRef& r) { return static_cast<int>(r->nights.size()); }
int nights_of(const ui::planning::ScheduleResultRef& r) { return static_cast<int>(r->nights.size()); }

// Plays the owner: the kit's thread, queued signals, a loop until the ending. `on_progress`
// runs on the interface thread with the worker; after the ending the worker is asked to cancel
// twice more, and every signal still queued is delivered before the outcome is read.
template <class Worker, class Request>
Outcome run(Request request, ChosenNights& chosen, bool cancel_first = false,
            std::function<void(Worker&, int done)> on_progress = {}) {
  Outcome out;
  QObject owner;
  ui::workers::ThreadRef thread = ui::workers::create_thread(&owner, "planner-test");
  auto* worker = new Worker(std::move(request), chosen.model());
  QPointer<Worker> alive(worker);
  QEventLoop loop;
  const auto ended = [&] {
    worker->cancel();
    worker->cancel();
    loop.quit();
  };
  QObject::connect(worker, &Worker::progress, &owner, [&](int done, int total, const QString& night) {
    out.progress.emplace_back(done, total, night);
    if (on_progress) on_progress(*worker, done);
  });
  QObject::connect(worker, &Worker::finished, &owner, [&](const auto& result) {
    ++out.finished;
    out.nights_in_result = nights_of(result);
    ended();
  });
  QObject::connect(worker, &Worker::failed, &owner, [&](const QString& error) {
    ++out.failed;
    out.error = error;
    ended();
  });
  QObject::connect(worker, &Worker::cancelled, &owner, [&] {
    ++out.cancelled;
    ended();
  });
  if (cancel_first) worker->cancel();
  ui::workers::start_worker(thread.get(), worker, &Worker::run);
  loop.exec();
  ui::workers::stop_thread(thread);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());  // deleted once its thread finished
  return out;
}

template <class Worker>
struct Runs;
template <>
struct Runs<PlanningRankWorker> {
  static auto request(int nights) { return rank_request(nights); }
};
template <>
struct Runs<ProjectScheduleWorker> {
  static auto request(int nights) { return schedule_request(nights); }
};

template <class Worker>
class PlannerWorker : public ::testing::Test {
 protected:
  Outcome run_with(int nights, bool cancel_first = false, std::function<void(Worker&, int)> on_progress = {}) {
    return run<Worker>(Runs<Worker>::request(nights), chosen, cancel_first, std::move(on_progress));
  }
  ChosenNights chosen;
};
using WorkerTypes = ::testing::Types<PlanningRankWorker, ProjectScheduleWorker>;
TYPED_TEST_SUITE(PlannerWorker, WorkerTypes);

TYPED_TEST(PlannerWorker, ProgressBeforeEveryNightThenOneFinish) {
  const Outcome out = this->run_with(90);
  ASSERT_EQ(out.progress.size(), 90U);
  for (int i = 0; i < 90; ++i) {
    EXPECT_EQ(out.progress[static_cast<size_t>(i)],
              std::make_tuple(i + 1, 90, D1.addDays(i).toString(Qt::ISODate)));
  }
  EXPECT_EQ(out.finished, 1);
  EXPECT_EQ(out.endings(), 1);
  EXPECT_EQ(out.nights_in_result, 90);
}

TYPED_TEST(PlannerWorker, CancelDuringANightStopsBeforeTheNext) {
  // Night 10 is held until the interface thread has seen its progress and asked to cancel.
  std::binary_semaphore gate{0};
  this->chosen.before_night = [&](QDate date) {
    if (date == D1.addDays(9)) gate.acquire();
  };
  const Outcome out = this->run_with(90, false, [&](TypeParam& worker, int done) {
    if (done != 10) return;
    worker.cancel();
    gate.release();
  });
  EXPECT_EQ(out.progress.size(), 10U);
  EXPECT_EQ(std::get<0>(out.progress.back()), 10);
  EXPECT_EQ(out.cancelled, 1);
  EXPECT_EQ(out.endings(), 1);
  EXPECT_EQ(this->chosen.night_calls, 10);  // the eleventh night never started
}

TYPED_TEST(PlannerWorker, CancelBeforeTheRunEndsItAtOnce) {
  const Outcome out = this->run_with(5, true);
  EXPECT_TRUE(out.progress.empty());
  EXPECT_EQ(out.cancelled, 1);
  EXPECT_EQ(out.endings(), 1);
  EXPECT_EQ(this->chosen.night_calls, 0);
}

TYPED_TEST(PlannerWorker, ModelErrorEndsTheRunWithItsText) {
  this->chosen.before_night = [](QDate date) {
    if (date == D1.addDays(2)) throw ValueError("latitude 91 lies outside [-90, 90] degrees");
  };
  const Outcome out = this->run_with(5);
  EXPECT_EQ(out.progress.size(), 3U);
  EXPECT_EQ(out.failed, 1);
  EXPECT_EQ(out.endings(), 1);
  EXPECT_EQ(out.error, "latitude 91 lies outside [-90, 90] degrees");
}

TYPED_TEST(PlannerWorker, CancelDuringTheLastNightStillFinishes) {
  std::binary_semaphore gate{0};
  this->chosen.before_night = [&](QDate) { gate.acquire(); };
  const Outcome out = this->run_with(1, false, [&](TypeParam& worker, int) {
    worker.cancel();
    gate.release();
  });
  EXPECT_EQ(out.progress.size(), 1U);
  EXPECT_EQ(out.finished, 1);
  EXPECT_EQ(out.endings(), 1);
}

TEST(PlannerWorkers, CancelIsKeptOnceSet) {
  PlanningRankWorker worker(rank_request(1));
  EXPECT_FALSE(worker.cancel_requested());
  EXPECT_EQ(worker.parent(), nullptr);
  worker.cancel();
  worker.cancel();
  EXPECT_TRUE(worker.cancel_requested());
}

}  // namespace
}  // namespace corvane::test
