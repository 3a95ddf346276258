#pragma once
// Submits backup operations to the application's task runtime: the request's spec (kind, scope,
// origin, deduplication key), the adapter that runs it, its preparation, and for scheduled
// requests a factory of fresh adapters so that a deferred task can run again. Also the weekly
// catalogue snapshot submitted at start. GUI thread only.

#include <memory>
#include <string>

#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/tasks.hpp"

namespace corvane::db {
class Engine;
}
namespace corvane::task_controller {
class TaskController;
}

namespace corvane::ui::backup {

// The request's spec before preparation.
corvane::tasks::Spec specification(const backup_tasks::Request& request,
                                   corvane::tasks::Origin origin = corvane::tasks::Origin::MANUAL);

// Submits the request and returns its task id (the live task's id when one has the same key).
std::string submit(task_controller::TaskController& runtime, const backup_tasks::Request& request,
                   corvane::tasks::Origin origin = corvane::tasks::Origin::MANUAL);

// Submits the start-up task "catalogue.snapshot" and returns its task id.
std::string weekly(task_controller::TaskController& runtime, std::shared_ptr<db::Engine> database);

}  // namespace corvane::ui::backup
