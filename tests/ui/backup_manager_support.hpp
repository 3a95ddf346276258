#pragma once
// Shared by the Backup manager page tests: a page bound to a real task runtime on the test's own
// catalogue, whose backup requests run scripted task functions instead of the engine, so that
// queueing, deduplication, cancelling and terminal states are the runtime's own.

#include <QMessageBox>
#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/backup/schedule/tasks.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/task_service.hpp"
#include "ui/task_ui_support.hpp"

namespace corvane::test {

using backup_tasks::Published;
using backup_tasks::Request;
using ui::backup::BackupManagerPage;

// A preview request of one job on one destination.
inline Request preview(const std::string& job, const std::string& root = "/mnt/backup") {
  backup_jobs::Job plan_job;
  plan_job.id = job;
  plan_job.name = "Job " + job;
  plan_job.root = root;
  return Request{.action = "preview", .root = root, .name = plan_job.name, .job_id = job, .plan = plan_job};
}

// The claim a scripted backup task holds on its destination.
inline Claim repository(const std::string& root) { return Claim(Resource::REPOSITORY, root); }

// The page's backup requests as scripted tasks: each request runs the script registered for its
// job id (by default one that succeeds), claiming the repository of its root.
class ScriptedBackups {
 public:
  using Script = std::function<Outcome(const Context&)>;

  void install(BackupManagerPage& page) {
    page.set_submitter([this](TaskController& runtime, const Request& request) {
      ++submissions;
      const Spec spec({.kind = backup_tasks::kind(request),
                       .scope = request.name,
                       .deduplication_key = backup_tasks::key(request),
                       .claims = {repository(request.root)}});
      const auto found = scripts.find(request.job_id);
      Script script = found != scripts.end() ? found->second : Script([](const Context&) { return Result(); });
      return runtime.submit(spec, new CallableAdapter(std::move(script)));
    });
  }

  // Publishes `value` as the preview's result, waits for `gate`, then ends with `outcome`.
  static Script publishing(std::any value, Gate& gate, Outcome outcome = Result(State::SUCCEEDED)) {
    return [value = std::move(value), &gate, outcome](const Context& context) {
      context.publish(std::any(Published{"result", value}));
      gate.pass();
      return outcome;
    };
  }

  std::map<std::string, Script> scripts;
  int submissions = 0;
};

// The page's open error dialogs, newest last.
inline std::vector<QMessageBox*> error_boxes(QWidget& page) {
  std::vector<QMessageBox*> found;
  for (QMessageBox* box : page.findChildren<QMessageBox*>()) {
    if (box->isVisible()) found.push_back(box);
  }
  return found;
}

}  // namespace corvane::test
