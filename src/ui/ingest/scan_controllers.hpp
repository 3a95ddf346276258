#pragma once
// How the window starts, stops and follows a scan or a checksum run. Each controller works in
// one of two modes and gives the same three signals in both:
//   - unbound: one worker thread of its own ("scan" or "hash-backfill") runs the domain
//     operation in its own catalogue session (a window without a task runtime, e.g. the
//     off-screen rendering);
//   - bound (after `bind_tasks`): every start is a task of the runtime, and a
//     `CatalogueTaskService` turns that one task's events back into the three signals.
// A stop is a request answered at the operation's next stopping point, never a kill; the outcome
// always arrives through `finished` (marked stopped) or `failed`.
//
// Controllers and the service live on the GUI thread; workers run on their thread and reach the
// controller only through queued signals.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "domain/ingest/catalogue_tasks.hpp"
#include "domain/ingest/checksum_backfill.hpp"
#include "domain/ingest/scanner.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "ui/kit/workers.hpp"

namespace corvane::db {
class Engine;
class Session;
}  // namespace corvane::db
namespace corvane::task_controller {
class TaskController;
}
namespace corvane::tasks {
struct Snapshot;
struct Progress;
}  // namespace corvane::tasks

namespace corvane::ui::ingest {

// Follows one catalogue task of the runtime and reports it as progress, finished (a ScanResult
// or HashBackfillResult in the std::any) or failed. Owns no thread and never starts, joins or
// deletes the task's execution.
class CatalogueTaskService : public QObject {
  Q_OBJECT
 public:
  CatalogueTaskService(task_controller::TaskController* runtime, QObject* parent = nullptr);

  // It follows a task that is not yet terminal.
  bool busy() const;
  // Submits the request as a task (or follows the live task with its deduplication key); false
  // while busy or while the runtime admits nothing.
  bool start(const catalogue_tasks::Request& request);
  // Whether the runtime accepted the cancellation of the followed task.
  bool cancel();
  const std::optional<std::string>& task_id() const { return task_id_; }

 signals:
  void progress(int current, int total, const QString& phase);
  void finished(const std::any& result);
  void failed(const QString& error);

 private:
  void on_progress(const corvane::tasks::Progress& report);
  void on_value(const std::string& task_id, const std::any& value);
  void on_changed(const corvane::tasks::Snapshot& snapshot);

  QPointer<task_controller::TaskController> runtime_;
  std::optional<std::string> task_id_;
  std::any last_value_;
};

// The worker of an unbound controller: runs once on the controller's thread.
class CatalogueWorker : public QObject {
  Q_OBJECT
 public:
  struct Position {
    int64_t current = 0;
    int64_t total = 0;
    std::string path;
  };

  explicit CatalogueWorker(std::shared_ptr<db::Engine> engine);
  // Sets the stop flag; answered before the next file.
  void cancel();
  // The last file reported, read as one unit from any thread.
  std::optional<Position> position() const;
  // On the worker thread: the operation in a session of its own; one `finished` or `failed`.
  void run();

 signals:
  void progress(int current, int total, const QString& name);
  void finished(const std::any& result);
  void failed(const QString& error);

 protected:
  virtual std::any work(db::Session& session) = 0;
  // Remembers the position and emits progress with the file name only.
  void report(int64_t current, int64_t total, const std::string& path);
  bool stopping() const { return stop_->is_set(); }

 private:
  std::shared_ptr<db::Engine> engine_;
  std::shared_ptr<task_adapters::StopEvent> stop_ = std::make_shared<task_adapters::StopEvent>();
  mutable std::mutex mutex_;
  std::optional<Position> position_;
};

class ScanWorker : public CatalogueWorker {
  Q_OBJECT
 public:
  ScanWorker(std::shared_ptr<db::Engine> engine, QString root, bool compute_hashes = false, bool skip_xisf = false);

 protected:
  // An unbound scan is asked to stop only between files of the read, never inside the walk.
  std::any work(db::Session& session) override;

 private:
  QString root_;
  bool compute_hashes_;
  bool skip_xisf_;
};

class HashBackfillWorker : public CatalogueWorker {
  Q_OBJECT
 public:
  using CatalogueWorker::CatalogueWorker;

 protected:
  std::any work(db::Session& session) override;
};

// What differs between the scan and the checksum controller.
struct ControllerTexts {
  const char* thread_name;
  const char* other_runtime;    // binding to a second runtime
  const char* while_running;    // binding while the own thread runs
  const char* cancel_log;       // "… at file %d of %d was asked to stop: %s"
  const char* stop_log;         // nullptr: no log line at shut-down
};

// The shared shape of both controllers.
class CatalogueController : public QObject {
  Q_OBJECT
 public:
  ~CatalogueController() override;

  // Once, and only while idle: RuntimeError for a second runtime or while the own thread runs.
  // Binding the same runtime again does nothing.
  void bind_tasks(task_controller::TaskController* runtime);
  bool bound() const { return service_ != nullptr; }
  bool busy() const;
  // Asks the running work to stop and returns at once; false when nothing runs.
  bool cancel();
  // The shut-down path, safe to call twice: bound, asks the task to stop; unbound, sets the stop
  // flag and joins the thread.
  void stop();
  CatalogueTaskService* service() const { return service_; }

 signals:
  void progress(int current, int total, const QString& name);
  void failed(const QString& error);

 protected:
  CatalogueController(const ControllerTexts& texts, QObject* parent);
  bool start_work(const catalogue_tasks::Request& request, CatalogueWorker* worker);
  // Emits the typed `finished` of the controller.
  virtual void deliver(const std::any& result) = 0;

 private:
  void teardown();
  void on_worker_finished(const std::any& result);
  void on_worker_failed(const QString& error);

  ControllerTexts texts_;
  QPointer<task_controller::TaskController> runtime_;
  CatalogueTaskService* service_ = nullptr;
  workers::ThreadRef thread_;
  QPointer<CatalogueWorker> worker_;
};

class ScanController : public CatalogueController {
  Q_OBJECT
 public:
  explicit ScanController(QObject* parent = nullptr);
  // True when the scan was started or submitted; false while one runs or when the runtime
  // admits nothing. Unbound, the process-wide catalogue is used.
  bool start(const QString& root, bool compute_hashes = false, bool skip_xisf = false);

 signals:
  void finished(const corvane::scanner::ScanResult& result);

 protected:
  void deliver(const std::any& result) override;
};

class HashBackfillController : public CatalogueController {
  Q_OBJECT
 public:
  explicit HashBackfillController(QObject* parent = nullptr);
  bool start();

 signals:
  void finished(const corvane::checksum_backfill::HashBackfillResult& result);

 protected:
  void deliver(const std::any& result) override;
};

}  // namespace corvane::ui::ingest

Q_DECLARE_METATYPE(corvane::scanner::ScanResult)
Q_DECLARE_METATYPE(corvane::checksum_backfill::HashBackfillResult)
