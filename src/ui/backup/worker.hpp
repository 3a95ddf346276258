#pragma once
// The Backup manager's unit of background work: one task, run once on a thread of its own inside
// a helper scope, so a drive that stops answering costs a killed helper process and a message,
// never a frozen window. Results, telemetry and texts reach the page as plain values through
// queued signals.

#include <QObject>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/backup/helper/io.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/tasks/task_adapters.hpp"

class QAbstractButton;

namespace corvane::ui::backup {

class Worker;

// What a task receives: calling it reports coarse progress, `activity` publishes telemetry. It
// may be copied into the callbacks of backup operations; it must not outlive its worker's run.
class WorkerProgress {
 public:
  explicit WorkerProgress(Worker* worker) : worker_(worker) {}
  void operator()(int64_t current, int64_t total, const std::string& name) const;
  void activity(const backup_activity::Activity& value) const;
  // `activity` as the telemetry callback of a backup operation.
  backup_activity::Callback activity_callback() const;

 private:
  Worker* worker_;
};

class Worker : public QObject {
  Q_OBJECT
 public:
  using Task = std::function<std::any(WorkerProgress&)>;

  // `stop` ends the work at the helper's next wait; `options` choose the helper (default: the
  // one every backup task starts).
  explicit Worker(Task task, std::shared_ptr<task_adapters::StopEvent> stop = nullptr,
                  std::optional<backup_io::Options> options = std::nullopt);

  // The thread's entry: runs the task once and emits exactly one of finished, failed, stopped
  // or access_failed, always after the helper is closed.
  void run();

 signals:
  void finished(const std::any& result);
  void failed(const QString& message);
  void progress(qint64 current, qint64 total, const QString& name);
  void activity(const corvane::backup_activity::Activity& value);
  void stopped();
  void waiting(const QString& operation, const QString& path, double seconds);
  void access_failed(const QString& message);

 private:
  Task task_;
  std::shared_ptr<task_adapters::StopEvent> stop_;
  std::optional<backup_io::Options> options_;
  bool ran_ = false;
};

// The refusal of a task that found its destination locked by another backup operation.
inline constexpr const char* DESTINATION_IN_USE =
    "Another backup operation already uses this destination. Try again after it finishes.";
// The message of a helper that stayed silent past its deadline: whole seconds and the path.
QString access_message(const backup_io::FileAccessTimeout& error);

// The text as both tooltip and accessible description of `button`.
void explain(QAbstractButton* button, const QString& text);

}  // namespace corvane::ui::backup
