#pragma once
// The one run of both planner workers: the domain call with a progress reporter that leaves it
// at the next boundary between two nights once cancel was asked, and exactly one ending. Private
// to the workers of this folder.

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "domain/planning/planning_model.hpp"
#include "util/error.hpp"

namespace corvane::ui::planning::detail {

// Thrown by the reporter to leave the domain call; caught by `run_planner` alone and never
// shown. Not an Error, so nothing between takes it for a failure of its own.
struct CancelMarker {};

// Runs `call(reporter)` and ends with exactly one of `finished(result)`, `cancelled()` or
// `failed(text)`. The reporter throws the marker before a night once `cancel` is set, else calls
// `progress(done + 1, total, "YYYY-MM-DD")`. The ending is called outside the try, so a receiver
// that throws cannot bring about a second one.
template <class Record, class Call, class Progress, class Finished, class Failed, class Cancelled>
void run_planner(const std::atomic<bool>& cancel, Call&& call, Progress&& progress, Finished&& finished,
                 Failed&& failed, Cancelled&& cancelled) {
  const auto reporter = [&](const Record& record) {
    if (cancel.load()) throw CancelMarker{};
    progress(record.done + 1, record.total, QString::fromStdString(planning_model::iso_date(record.night_date)));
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
    cancelled();
  else
    failed(QString::fromStdString(error));
}

}  // namespace corvane::ui::planning::detail
