#pragma once
// How the task runtime runs a task's work. `ExecutionAdapter` is the contract: the runtime
// configures it with the admitted spec, starts it, may cancel it, and learns from its signals
// the progress, published values, outcome and the moment the execution has really ended.
// `CallableAdapter` runs one value-only function and one cleanup, once, on a thread of its own
// named "task-<id>". Also here: what a task function sees of the runtime (`Context`, its stop
// event, `checkpoint` and `Cancelled`).
//
// Adapters live on the GUI thread and emit every signal there; the function and the cleanup
// run on the worker thread and reach the adapter only through queued calls.

#include <QObject>
#include <QThread>

#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "domain/tasks/tasks.hpp"

namespace corvane::task_adapters {

using tasks::Deferral;
using tasks::Progress;
using tasks::Result;
using tasks::Spec;

// What a task ends with: a terminal Result, or a Deferral asking to run again later.
using Outcome = std::variant<Result, Deferral>;

// A thread-safe one-way flag: set once, seen by every thread.
class StopEvent {
 public:
  void set();
  bool is_set() const;
  // Waits until set or until `seconds` passed; returns whether it is set.
  bool wait(double seconds) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// Raised by `checkpoint` when a stop was asked: the task stops at a safe boundary and ends
// cancelled, without an error.
class Cancelled : public Error {
 public:
  Cancelled() : Error("Cancelled") {}
  std::string kind() const override { return "Cancelled"; }
};

// What a task function receives on its worker thread. `report` and `publish` may be called
// from that thread only while the function runs.
struct Context {
  std::string task_id;
  std::shared_ptr<StopEvent> stop;
  // Sends a progress report (its sequence must rise from report to report).
  std::function<void(const Progress&)> report;
  // Sends a value to the runtime's `value` signal; does nothing by default.
  std::function<void(std::any)> publish = [](std::any) {};
  // Task request as admitted (after preparation).
  std::optional<Spec> spec;

  // Raises Cancelled when a stop was asked.
  void checkpoint() const;
};

// The contract between the runtime and a task's execution. After `start`, exactly one outcome
// (possibly followed by one revised, failed outcome when cleanup fails) and then exactly one
// `joined`, which comes only after the execution's thread has ended and cleaned up. Every
// signal carries the task id. Made without a parent; the runtime adopts it.
class ExecutionAdapter : public QObject {
  Q_OBJECT
 public:
  ExecutionAdapter() = default;

  // Receives the admitted spec before `start`, on the GUI thread.
  virtual void configure(const Spec& spec);
  virtual void start(const std::string& task_id) = 0;
  // Only asks: sets a thread-safe stop channel, never terminates a thread.
  virtual void cancel() = 0;

 signals:
  void progress(const corvane::tasks::Progress& report);
  void outcome(const std::string& task_id, const corvane::task_adapters::Outcome& outcome);
  void joined(const std::string& task_id);
  void value(const std::string& task_id, const std::any& value);
};

// Runs `function` and then `cleanup` once on a worker thread "task-<id>" (a child of the
// adapter). A stop asked before the function returned turns a success or a deferral into a
// cancelled result (a success keeps its reference); Cancelled from the function means
// cancelled; any other error means failed with its text (or its kind when the text is empty).
// A failing cleanup sends a second, failed outcome. Destroying a running adapter asks it to stop
// and waits for its thread.
class CallableAdapter : public ExecutionAdapter {
  Q_OBJECT
 public:
  using Function = std::function<Outcome(const Context&)>;
  using Cleanup = std::function<void()>;

  // ValueError "A task function is required" for an empty function.
  explicit CallableAdapter(Function function, Cleanup cleanup = {});
  ~CallableAdapter() override;

  // RuntimeError "Admission cannot change after execution starts" once started.
  void configure(const Spec& spec) override;
  // RuntimeError "An adapter can execute only once" on a second call.
  void start(const std::string& task_id) override;
  void cancel() override;

  const std::shared_ptr<StopEvent>& stop_event() const { return stop_; }

 private:
  void check_joined();

  Function function_;
  Cleanup cleanup_;
  std::shared_ptr<StopEvent> stop_ = std::make_shared<StopEvent>();
  QThread* thread_ = nullptr;
  std::optional<std::string> task_id_;
  std::optional<Spec> spec_;
  bool joined_ = false;
};

}  // namespace corvane::task_adapters

Q_DECLARE_METATYPE(corvane::task_adapters::Outcome)
Q_DECLARE_METATYPE(corvane::tasks::Progress)
Q_DECLARE_METATYPE(std::any)
