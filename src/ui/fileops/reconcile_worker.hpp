#pragma once
// A check of interrupted file runs away from the interface thread. `ReconcileController` owns
// the thread "reconcile", runs one pass at a time and hands the `Report` back on its own thread;
// only the immutable report (or a text) crosses threads. A pass cannot be asked to stop: `stop`
// waits for it.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "domain/fileops/reconcile.hpp"
#include "ui/kit/workers.hpp"

namespace corvane::db {
class Engine;
class Session;
}  // namespace corvane::db

namespace corvane::ui::fileops {

inline constexpr const char* RECONCILE_THREAD = "reconcile";

// The pass a worker runs with its session (the reconciliation itself unless a test gives another).
using Pass = std::function<reconcile::Report(db::Session&)>;

class ReconcileWorker : public QObject {
  Q_OBJECT
 public:
  explicit ReconcileWorker(std::shared_ptr<db::Engine> engine = nullptr, Pass pass = {});
  // On the worker thread: one pass in its own catalogue session; `finished` after the commit,
  // else `failed` with "<kind>: <message>".
  void run();

 signals:
  void finished(const corvane::reconcile::Report& report);
  void failed(const QString& error);

 private:
  std::shared_ptr<db::Engine> engine_;
  Pass pass_;
};

class ReconcileController : public QObject {
  Q_OBJECT
 public:
  explicit ReconcileController(QObject* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr,
                               Pass pass = {});
  ~ReconcileController() override;

  // A pass's thread exists and runs.
  bool busy() const;
  // False while busy; else starts a pass.
  bool start();
  // Joins and drops the thread; nothing without one; safe twice.
  void stop();

 signals:
  // After the pass's thread was joined.
  void finished(const corvane::reconcile::Report& report);
  void failed(const QString& error);

 private:
  void teardown();
  void on_finished(const corvane::reconcile::Report& report);
  void on_failed(const QString& error);

  std::shared_ptr<db::Engine> engine_;
  Pass pass_;
  workers::ThreadRef thread_;
  ReconcileWorker* worker_ = nullptr;
};

}  // namespace corvane::ui::fileops

Q_DECLARE_METATYPE(corvane::reconcile::Report)
