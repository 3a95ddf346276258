#include "ui/stacking/output_workers.hpp"

#include <exception>
#include <utility>

#include "db/session.hpp"
#include "domain/stacking/output_run.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/fileops/file_operation_text.hpp"

namespace corvane::ui::stacking {

namespace {

QString file_name_of(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

// Runs `fn` in a session of its own and reports its manifest, or the worded error.
template <class Worker, class F>
void report(Worker& worker, const std::shared_ptr<db::Engine>& engine, F&& fn) {
  try {
    db::Session session(engine);
    auto shared = std::make_shared<const manifest::Manifest>(fn(session));
    emit worker.finished(shared);
  } catch (...) {
    // A file run or the check of an interrupted one holding the lock is worded like on every file task.
    emit worker.failed(fileops::describe_error(std::current_exception()));
  }
}

void register_types() {
  static const int id = qRegisterMetaType<ManifestPtr>("corvane::ui::stacking::ManifestPtr");
  (void)id;
}

}  // namespace

OutputWorker::OutputWorker(std::shared_ptr<db::Engine> engine, output_plan::OutputPlan plan)
    : engine_(std::move(engine)), plan_(std::move(plan)) {
  register_types();
}

void OutputWorker::run() {
  report(*this, engine_, [this](db::Session& session) {
    return output_run::execute(
        session, plan_,
        [this](int64_t current, int64_t total, const auto& item) {
          emit progress(current, total, file_name_of(item.target));
        },
        [stop = stop_] { return stop->load(); });
  });
}

RemovalWorker::RemovalWorker(std::shared_ptr<db::Engine> engine, output_removal::RemovalPlan plan)
    : engine_(std::move(engine)), plan_(std::move(plan)) {
  register_types();
}

void RemovalWorker::run() {
  report(*this, engine_, [this](db::Session& session) {
    return output_removal::execute_removal(session, plan_, [this](int64_t current, int64_t total, const auto& item) {
      emit progress(current, total, file_name_of(item.target));
    });
  });
}

}  // namespace corvane::ui::stacking
