#pragma once
// The acquisition roadmap away from the interface thread, for the planner's roadmap view.
//
// The twin of PlanningRankWorker (see there for the owner's side), on a thread named
// SCHEDULE_THREAD, carrying a ScheduleRequest and ending with a ScheduleResult.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

#include "domain/planning/planning_model.hpp"
#include "domain/planning/project_schedule.hpp"

namespace corvane::ui::planning {

inline constexpr const char* SCHEDULE_THREAD = "planner-schedule";

using ScheduleResultRef = std::shared_ptr<const corvane::project_schedule::ScheduleResult>;

class ProjectScheduleWorker : public QObject {
  Q_OBJECT
 public:
  explicit ProjectScheduleWorker(
      corvane::project_schedule::ScheduleRequest request,
      corvane::planning_model::NightModel model = corvane::planning_model::standard_model());

  // Any thread, any number of times; takes effect at the next boundary between two nights.
  void cancel() { cancel_.store(true); }
  bool cancel_requested() const { return cancel_.load(); }

  // On the worker's thread: the whole roadmap, then exactly one of `finished`, `failed` and
  // `cancelled`.
  void run();

 signals:
  void progress(int done, int total, const QString& night);
  void finished(corvane::ui::planning::ScheduleResultRef result);
  void failed(const QString& error);
  void cancelled();

 private:
  const corvane::project_schedule::ScheduleRequest request_;
  const corvane::planning_model::NightModel model_;
  std::atomic<bool> cancel_{false};
};

}  // namespace corvane::ui::planning

Q_DECLARE_METATYPE(corvane::ui::planning::ScheduleResultRef)
