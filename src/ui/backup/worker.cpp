/*
 * Runs one task inside a helper scope and turns its outcome into one signal. `run` keeps the
 * result or the exception until the scope is gone, then sorts the exception by type into stopped,
 * access failed or failed. While the task runs, `WorkerProgress` forwards its reports as signals
 * of the same worker.
 */
#include "ui/backup/worker.hpp"

#include <QAbstractButton>
#include <QCoreApplication>

#include <exception>
#include <utility>

#include "db/errors.hpp"
#include "domain/backup/schedule/tasks.hpp"

namespace corvane::ui::backup {

namespace {

constexpr const char* CONTEXT = "BackupWorker";

// An error of the program's own with an empty message falls back to its kind, so the page does not
// get a blank text.
std::string error_text(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->message().empty() ? own->kind() : own->message();
  return error.what();
}

}  // namespace

// The cast drops the fraction: 29.9 seconds reads as 29. The path is appended after the
// replacement, so braces in a file name stay as they are.
QString access_message(const backup_io::FileAccessTimeout& error) {
  return QCoreApplication::translate(
             CONTEXT, "A file access stopped responding after {seconds} seconds. Check the source drive and backup destination.")
             .replace(QStringLiteral("{seconds}"), QString::number(static_cast<qint64>(error.seconds()))) +
         QLatin1Char('\n') + QString::fromStdString(error.path());
}

void WorkerProgress::operator()(int64_t current, int64_t total, const std::string& name) const {
  emit worker_->progress(current, total, QString::fromStdString(name));
}

void WorkerProgress::activity(const backup_activity::Activity& value) const { emit worker_->activity(value); }

backup_activity::Callback WorkerProgress::activity_callback() const {
  // Copies the reporter, so the callback may outlive that object, though not the worker it points
  // to.
  return [progress = *this](const backup_activity::Activity& value) { progress.activity(value); };
}

Worker::Worker(Task task, std::shared_ptr<task_adapters::StopEvent> stop, std::optional<backup_io::Options> options)
    : task_(std::move(task)), stop_(std::move(stop)), options_(std::move(options)) {}

void Worker::run() {
  // The flag is set before the work starts, so a second call returns without emitting anything,
  // even after a failure.
  if (std::exchange(ran_, true)) return;
  // Each outcome is emitted only after the scope has closed the helper.
  std::any result;
  std::exception_ptr error;
  try {
    const backup_io::Waiting waiting = [this](const std::string& operation, const std::string& path, double silence) {
      emit this->waiting(QString::fromStdString(operation), QString::fromStdString(path), silence);
    };
    // Leaving the try block destroys `scope`, and a throwing task does so before the handler below
    // is entered.
    auto scope = backup_io::bounded(stop_, waiting, options_ ? *options_ : backup_tasks::helper_options());
    WorkerProgress progress(this);
    result = task_(progress);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    emit finished(result);
    return;
  }
  try {
    // Handlers are tried from the top, so `std::exception` has to stay below the specific types or
    // it would take those derived from it.
    std::rethrow_exception(error);
  } catch (const backup_io::OperationStopped&) {
    emit stopped();
  } catch (const backup_io::FileAccessTimeout& timeout) {
    emit access_failed(access_message(timeout));
  } catch (const db::BackupBusy&) {
    emit failed(QCoreApplication::translate(CONTEXT, DESTINATION_IN_USE));
  } catch (const std::exception& other) {
    emit failed(QString::fromStdString(error_text(other)));
  } catch (...) {
    // Without this an exception of a foreign type would leave the thread's entry with no outcome
    // emitted.
    emit failed(QStringLiteral("unknown error"));
  }
}

// An empty text clears both.
void explain(QAbstractButton* button, const QString& text) {
  button->setToolTip(text);
  button->setAccessibleDescription(text);
}

}  // namespace corvane::ui::backup
