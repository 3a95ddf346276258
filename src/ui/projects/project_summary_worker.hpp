#pragma once
// The project rollup off the GUI thread: one read at a time on the thread "project-summary", in
// its own catalogue session, with one repeat remembered when a read is asked for while another
// runs. Results come back as immutable rows on the GUI thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/engine.hpp"
#include "domain/projects/project_summaries.hpp"
#include "ui/kit/workers.hpp"

namespace corvane::ui::projects {

using Rollup = std::vector<project_summaries::ProjectSummary>;
// Reads the rows on the worker thread; throws on any error.
using RollupReader = std::function<Rollup()>;

// The rows the rail lists: every project but the hidden ones, in one session of `engine` (the
// process-wide catalogue when none).
RollupReader visible_projects(std::shared_ptr<db::Engine> engine = nullptr);

class ProjectSummaryWorker : public QObject {
  Q_OBJECT
 public:
  explicit ProjectSummaryWorker(RollupReader reader) : reader_(std::move(reader)) {}
  void run();

 signals:
  void finished(const corvane::ui::projects::Rollup& rows);
  void failed(const QString& error);

 private:
  RollupReader reader_;
};

class ProjectSummaryController : public QObject {
  Q_OBJECT
 public:
  explicit ProjectSummaryController(RollupReader reader, QObject* parent = nullptr);
  ~ProjectSummaryController() override;

  bool busy() const;
  // Begins a read (true), or remembers one repeat because a read is in flight (false).
  bool start();
  // Forgets the repeat and ends the read in flight, waiting for it. Safe to call twice.
  void stop();

 signals:
  void finished(const corvane::ui::projects::Rollup& rows);
  void failed(const QString& error);

 private:
  void teardown();
  void on_finished(const Rollup& rows);
  void on_failed(const QString& error);

  RollupReader reader_;
  workers::ThreadRef thread_;
  bool repeat_ = false;
  uint64_t reads_ = 0;
};

}  // namespace corvane::ui::projects

Q_DECLARE_METATYPE(corvane::ui::projects::Rollup)
