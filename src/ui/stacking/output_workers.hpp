#pragma once
// The two runs of the stacking tab off the interface thread: writing a reviewed output
// ("stacking-output") and removing a reviewed recorded output ("stacking-removal"). Each worker is
// a plain object moved to its thread; it holds one immutable plan, opens its own catalogue
// session there and reports through queued signals. A run started ends with `finished` (its
// manifest) or `failed` (a worded text); an output run can be asked to stop between two files.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "db/engine.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/output_removal.hpp"

namespace corvane::ui::stacking {

// The manifest of a finished run, shared read-only with the interface thread.
using ManifestPtr = std::shared_ptr<const manifest::Manifest>;

class OutputWorker : public QObject {
  Q_OBJECT

 public:
  OutputWorker(std::shared_ptr<db::Engine> engine, output_plan::OutputPlan plan);
  // Runs the output on the current thread.
  void run();
  // Asks the running output to stop before its next file; safe from any thread.
  void request_stop() { stop_->store(true); }

 signals:
  // Position from 1, the number of files, the target's file name.
  void progress(qint64 current, qint64 total, const QString& name);
  void finished(const corvane::ui::stacking::ManifestPtr& manifest);
  void failed(const QString& text);

 private:
  std::shared_ptr<db::Engine> engine_;
  output_plan::OutputPlan plan_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

class RemovalWorker : public QObject {
  Q_OBJECT

 public:
  RemovalWorker(std::shared_ptr<db::Engine> engine, output_removal::RemovalPlan plan);
  void run();

 signals:
  void progress(qint64 current, qint64 total, const QString& name);
  void finished(const corvane::ui::stacking::ManifestPtr& manifest);
  void failed(const QString& text);

 private:
  std::shared_ptr<db::Engine> engine_;
  output_removal::RemovalPlan plan_;
};

}  // namespace corvane::ui::stacking

Q_DECLARE_METATYPE(corvane::ui::stacking::ManifestPtr)
