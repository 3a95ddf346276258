#pragma once
// The one decision whether an action that starts task work may run now. A `TaskAvailability`
// asks the task runtime about a representative spec, adds the page's own named reasons and
// conditions, enables or disables all its targets together and explains itself in an
// `AvailabilityNotice`, with a link to the task that blocks. It decides again whenever the
// runtime changes and at the moment a bound action is invoked, so an old callback never acts
// on work that is no longer admissible. The runtime's answer is advisory: the operation's own
// checks when it runs stay the final word. GUI thread only.

#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_text.hpp"
#include "domain/tasks/tasks.hpp"
#include "ui/kit/states.hpp"

namespace corvane::ui::tasks {

using corvane::task_controller::TaskController;
using corvane::tasks::Spec;

// Why an action cannot run, and a link to the task that holds what it needs. Hidden until it
// has a reason to show. Reasons and task ids are outside text: always shown literally.
class AvailabilityNotice : public QWidget {
  Q_OBJECT
 public:
  explicit AvailabilityNotice(QWidget* parent = nullptr);

  // Shows the reasons, one per line, and a link to the first task id (none when empty). The
  // notice is visible only with at least one reason, the link only with a task.
  void present(const QStringList& reasons, const QStringList& task_ids = {});
  // The task the link points at; empty for none.
  const QString& task_id() const { return task_id_; }

  QLabel* reason;
  QToolButton* link;

 signals:
  void task_requested(const QString& task_id);

 private:
  QString task_id_;
};

// The task request a binding asks the runtime about: none (no runtime question), a fixed Spec, or a
// function asked at every decision that may answer none.
class SpecSource {
 public:
  SpecSource() = default;
  SpecSource(std::nullptr_t) {}  // NOLINT: reads as "no spec" at call sites
  SpecSource(Spec spec);         // NOLINT
  template <class F>
  requires std::is_invocable_r_v<std::optional<Spec>, F&> &&
      (!std::same_as<std::decay_t<F>, Spec>)&&(!std::same_as<std::decay_t<F>, SpecSource>)
          SpecSource(F function)  // NOLINT
      : function_(std::move(function)) {}

  std::optional<Spec> operator()() const { return function_ ? function_() : std::nullopt; }

 private:
  std::function<std::optional<Spec>()> function_;
};

class TaskAvailability : public QObject {
  Q_OBJECT
 public:
  // Reason texts of the page's own, asked at every decision.
  using Conditions = std::function<QStringList()>;

  // `targets`: widgets and actions (anything with an "enabled" property), in a fixed order.
  // The binding is a child of `parent`, or of the notice when none is given. It decides once
  // here and again on the runtime's changed, ready, policy_changed, persistence_changed and
  // admission_changed. ValueError "Keep the availability notice outside the disabled subtree"
  // when a target widget is the notice or contains it; ValueError for a missing notice or a
  // target without an enabled state.
  TaskAvailability(TaskController* runtime, SpecSource spec, std::vector<QObject*> targets, AvailabilityNotice* notice,
                   Conditions conditions = {}, QObject* parent = nullptr);

  // A non-empty text sets the named reason (a present key keeps its place, a new one goes
  // last); an empty text removes it. Then decides again.
  void set_reason(const QString& key, const QString& text);

  // Decides now: enables or disables every target, presents the reasons and the blocking
  // tasks on the notice, emits `changed`, and returns whether the action may run.
  bool refresh();

  // Decides again, and only when allowed calls `callback(args…)`. Answers whether it was
  // called (void callbacks) or its result, absent when it was not called.
  template <class F, class... Args>
  auto invoke(F&& callback, Args&&... args) {
    using R = std::invoke_result_t<F, Args...>;
    if constexpr (std::is_void_v<R>) {
      if (!refresh()) return false;
      std::invoke(std::forward<F>(callback), std::forward<Args>(args)...);
      return true;
    } else {
      if (!refresh()) return std::optional<R>();
      return std::optional<R>(std::invoke(std::forward<F>(callback), std::forward<Args>(args)...));
    }
  }

  // Connects `signal` to a receiver owned by this binding that calls `invoke(callback)`: the
  // connection ends with the binding, and every emission passes the decision first.
  template <class Sender, class Signal, class Callback>
  QMetaObject::Connection connect(const Sender* sender, Signal signal, Callback callback) {
    return QObject::connect(sender, signal, receiver_,
                            [this, callback = std::move(callback)]() mutable { invoke(callback); });
  }

  bool allowed() const { return allowed_; }
  // The reasons of the last decision, in the order shown.
  const QStringList& reasons() const { return reasons_; }
  AvailabilityNotice* notice() const { return notice_; }
  const corvane::task_text::TaskText& text() const { return text_; }

 signals:
  void changed();

 private:
  QPointer<TaskController> runtime_;
  SpecSource spec_;
  std::vector<QPointer<QObject>> targets_;
  QPointer<AvailabilityNotice> notice_;
  Conditions conditions_;
  std::vector<std::pair<QString, QString>> named_;
  corvane::task_text::TaskText text_;
  QObject* receiver_;
  QStringList reasons_;
  bool allowed_ = false;
};

// A blocked action whose button is bound to the runtime: the notice stands in the row where
// the kit's own reason label would be (position 1, after the leading stretch), and
// `set_blocked` sets or clears the named reason "validation".
class AvailableAction : public kit::BlockedAction {
  Q_OBJECT
 public:
  AvailableAction(QAbstractButton* button, TaskController* runtime, SpecSource spec,
                  TaskAvailability::Conditions conditions = {}, QWidget* parent = nullptr);
  void set_blocked(const QString& reason = {}) override;

  AvailabilityNotice* notice;
  TaskAvailability* availability;
};

}  // namespace corvane::ui::tasks
