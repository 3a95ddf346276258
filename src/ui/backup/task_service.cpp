/*
 * Turns a backup request, or the weekly catalogue copy, into a spec, an adapter and a preparation
 * step, and hands them to the runtime, which answers with the task id. The closures outlive the
 * call that builds them, so they own what they use: copies of the request and owner, or a share of
 * the database.
 */
#include "ui/backup/task_service.hpp"

#include "db/engine.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/task_controller.hpp"

namespace corvane::ui::backup {

namespace {

using task_adapters::CallableAdapter;
using task_adapters::Context;
using task_adapters::StopEvent;

}  // namespace

// The key comes from the request alone, so the origin has no say in whether two submissions count
// as the same work.
tasks::Spec specification(const backup_tasks::Request& request, tasks::Origin origin) {
  return tasks::Spec({.kind = backup_tasks::kind(request),
                      .scope = request.name,
                      .origin = backup_tasks::origin(request, origin),
                      .deduplication_key = backup_tasks::key(request),
                      .priority = 0});
}

std::string submit(task_controller::TaskController& runtime, const backup_tasks::Request& request,
                   tasks::Origin origin) {
  const tasks::Spec spec = specification(request, origin);
  // Read here, on the calling thread, so that the adapter never has to touch the runtime from a
  // worker.
  const std::string owner = runtime.owner();
  // The adapters and the preparation run on worker threads: they capture values only.
  auto make = [request, owner] {
    return new CallableAdapter(
        [request, owner](const Context& context) { return backup_tasks::execute(request, context, owner); });
  };
  task_controller::Preparation prepare = [spec, request](const StopEvent& stop) -> std::optional<tasks::Spec> {
    return backup_tasks::prepare(spec, request, stop);
  };
  task_controller::AdapterFactory factory;
  // Other requests leave the factory empty. The first run still uses the adapter made in the call
  // below; the factory serves only later ones.
  if (request.scheduled) factory = [make]() -> task_adapters::ExecutionAdapter* { return make(); };
  return runtime.submit(spec, make(), std::move(prepare), std::move(factory));
}

std::string weekly(task_controller::TaskController& runtime, std::shared_ptr<db::Engine> database) {
  // The fixed key means that a second call while the first copy is live joins it.
  const tasks::Spec spec({.kind = "catalogue.snapshot",
                          .scope = "Catalogue",
                          .origin = tasks::Origin::STARTUP,
                          .deduplication_key = "catalogue:weekly",
                          .cancellable = false,
                          .finish_on_shutdown = true});
  auto copy = [database](const Context& context) { return backup_tasks::weekly(*database, context); };
  task_controller::Preparation prepare = [spec, database](const StopEvent& stop) -> std::optional<tasks::Spec> {
    return backup_tasks::prepare_weekly(spec, *database, stop);
  };
  return runtime.submit(spec, new CallableAdapter(std::move(copy)), std::move(prepare));
}

}  // namespace corvane::ui::backup
