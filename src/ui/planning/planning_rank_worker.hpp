#pragma once
// The night ranking away from the interface thread, for the planner's three-month calendar.
//
// A parentless worker for one run. The owner builds the request on its own thread (a refused
// request never reaches a worker), puts the worker on a thread named CALENDAR_THREAD (created
// with `workers::create_thread`, started with `workers::start_worker(thread, worker,
// &PlanningRankWorker::run)`), connects each ending signal to the thread's quit, and stops the
// thread with `workers::stop_thread` after `cancel()` at shut-down. Signals reach the owner
// queued, so every `progress` arrives before the ending signal.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

#include "domain/planning/planning_model.hpp"
#include "domain/planning/planning_rank.hpp"

namespace corvane::ui::planning {

inline constexpr const char* CALENDAR_THREAD = "planner-calendar";
inline constexpr const char* RANKING_THREAD = "planner-ranking";

using RankingResultRef = std::shared_ptr<const corvane::planning_rank::RankingResult>;

class PlanningRankWorker : public QObject {
  Q_OBJECT
 public:
  // `model` is the per-night model (tests choose windows or errors through it).
  explicit PlanningRankWorker(corvane::planning_rank::RankRequest request,
                              corvane::planning_model::NightModel model = corvane::planning_model::standard_model());

  // Any thread, any number of times, before, during or after the run. Takes effect at the next
  // boundary between two nights: the night being computed is finished and dropped, and a cancel
  // after the last night has started changes nothing.
  void cancel() { cancel_.store(true); }
  bool cancel_requested() const { return cancel_.load(); }

  // On the worker's thread: the whole ranking, then exactly one of `finished`, `failed` and
  // `cancelled`.
  void run();

 signals:
  // Before each night: its number from 1, the nights of the run, its date "YYYY-MM-DD".
  void progress(int done, int total, const QString& night);
  void finished(corvane::ui::planning::RankingResultRef result);
  // The error's own text.
  void failed(const QString& error);
  void cancelled();

 private:
  const corvane::planning_rank::RankRequest request_;
  const corvane::planning_model::NightModel model_;
  std::atomic<bool> cancel_{false};
};

}  // namespace corvane::ui::planning

Q_DECLARE_METATYPE(corvane::ui::planning::RankingResultRef)
