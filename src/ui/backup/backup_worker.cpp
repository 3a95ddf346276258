/*
 * Turns the progress and activity calls of a running operation into signals of its worker, and
 * gives buttons their explanations.
 */
#include "ui/backup/backup_worker.hpp"

#include <QAbstractButton>

namespace corvane::ui::backup {

void WorkerProgress::operator()(int64_t current, int64_t total, const std::string& name) const {
  emit worker_->progress(current, total, QString::fromStdString(name));
}

void WorkerProgress::activity(const backup_activity::Activity& value) const { emit worker_->activity(value); }

// Captures a copy of this object, so the callback does not depend on the original's lifetime.
backup_activity::Callback WorkerProgress::activity_callback() const {
  return [progress = *this](const backup_activity::Activity& value) { progress.activity(value); };
}

Worker::Worker(Task task, std::shared_ptr<task_adapters::StopEvent> stop, std::optional<backup_io::Options> options)
    : task_(std::move(task)), stop_(std::move(stop)), options_(std::move(options)) {}

void Worker::run() {}

// The same text also reaches screen readers.
void explain(QAbstractButton* button, const QString& text) {
  button->setToolTip(text);
  button->setAccessibleDescription(text);
}

}  // namespace corvane::ui::backup
