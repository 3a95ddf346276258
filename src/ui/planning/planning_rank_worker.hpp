#pragma once
// The night ranking away from the interface thread, for the planner's three-month calendar, on
// a thread named CALENDAR_THREAD (RANKING_THREAD for a ranking view). The owner's side is in
// planner_worker.hpp.

#include <QObject>

#include <memory>

#include "domain/planning/planning_model.hpp"
#include "domain/planning/planning_rank.hpp"
#include "ui/planning/planner_worker.hpp"

namespace corvane::ui::planning {

inline constexpr const char* CALENDAR_THREAD = "planner-calendar";
inline constexpr const char* RANKING_THREAD = "planner-ranking";

using RankingResultRef = std::shared_ptr<const corvane::planning_rank::RankingResult>;

class PlanningRankWorker : public PlannerWorker {
  Q_OBJECT
 public:
  // `model` is the per-night model (tests choose windows or errors through it).
  explicit PlanningRankWorker(corvane::planning_rank::RankRequest request,
                              corvane::planning_model::NightModel model = corvane::planning_model::standard_model());

  // On the worker's thread: the whole ranking, then exactly one of `finished`, `failed` and
  // `cancelled`.
  void run();

 signals:
  void finished(corvane::ui::planning::RankingResultRef result);

 private:
  const corvane::planning_rank::RankRequest request_;
  const corvane::planning_model::NightModel model_;
};

}  // namespace corvane::ui::planning

Q_DECLARE_METATYPE(corvane::ui::planning::RankingResultRef)
