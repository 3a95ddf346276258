#pragma once
// What both planner workers share: the cancel flag, the signals of a run and the run itself, a
// domain call with a progress reporter that leaves it at the next boundary between two nights
// once cancel was asked. Each worker adds its request, its domain call and its `finished`.
//
// A worker is parentless and used for one run. The owner builds the request on its own thread
// (a refused request never reaches a worker), puts the worker on a thread of its own (created
// with `workers::create_thread(owner, name)`, started with `workers::start_worker(thread,
// worker, &Worker::run)`), connects each ending signal to the thread's quit, and at shut-down
// calls `cancel()` before `workers::stop_thread`. Signals reach the owner queued, so every
// `progress` arrives before the ending signal.

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "domain/planning/planning_model.hpp"
#include "util/error.hpp"

namespace corvane::ui::planning {

class PlannerWorker : public QObject {
  Q_OBJECT
 public:
  // Any thread, any number of times, before, during or after the run. Takes effect at the next
  // boundary between two nights: the night being computed is finished and dropped, and a cancel
  // after the last night has started changes nothing.
  void cancel() { cancel_.store(true); }
  bool cancel_requested() const { return cancel_.load(); }

 signals:
  // Before each night: its number from 1, the nights of the run, its date "YYYY-MM-DD".
  void progress(int done, int total, const QString& night);
  // The error's own text.
  void failed(const QString& error);
  void cancelled();

 protected:
  PlannerWorker() = default;

  // Runs `call(reporter)` and ends with exactly one of `finished(result)`, `cancelled` or
  // `failed`. The ending is emitted outside the try, so a receiver that throws cannot bring
  // about a second one.
  template <class Call, class Finished>
  void run_nights(Call&& call, Finished&& finished) {
    const planning_model::ProgressCallback reporter = [this](const planning_model::NightProgress& night) {
      if (cancel_.load()) throw CancelMarker{};
      emit progress(night.done + 1, night.total, QString::fromStdString(planning_model::iso_date(night.night_date)));
    };
    using Result = std::decay_t<decltype(call(reporter))>;
    std::shared_ptr<const Result> result;
    bool stopped = false;
    std::string error;
    try {
      result = std::make_shared<const Result>(call(reporter));
    } catch (const CancelMarker&) {
      stopped = true;
    } catch (...) {
      error = message_or_kind(std::current_exception());
    }
    if (result)
      finished(std::move(result));
    else if (stopped)
      emit cancelled();
    else
      emit failed(QString::fromStdString(error));
  }

 private:
  // Thrown by the reporter to leave the domain call, caught by `run_nights` alone and never
  // shown. Not an Error, so nothing between takes it for a failure of its own.
  struct CancelMarker {};

  std::atomic<bool> cancel_{false};
};

}  // namespace corvane::ui::planning
